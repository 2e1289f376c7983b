/*
 * Feeds raw input to language_ReadInfo with a zeroed record, then checks every text field of the
 * result and aborts on the first broken rule. An empty readme or font name is accepted.
 */
#include "shell/languages.h"

#include "foundation/error_reporter.h"

#include <cstdlib>
#include <cstring>

namespace {
uint32_t silent(const char*) { return 1; }
} // namespace

// Every field stays terminated, and a font or readme name never leads out
// of its folder.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    log_SetOutput(silent);
    LanguageRecord record{};
    language_ReadInfo(data, size, &record);
    // The zero must lie inside each array, because the string calls further down would otherwise
    // run past the field.
    if (!std::memchr(record.name, 0, sizeof record.name) || !std::memchr(record.readme, 0, sizeof record.readme))
        std::abort();
    if (record.readme[0] && !language_IsBareFileName(record.readme))
        std::abort();
    for (const auto& font : record.font) {
        if (!std::memchr(font, 0, sizeof font))
            std::abort();
        if (font[0] && std::strncmp(font, LANGUAGE_FONT_FOLDER, std::strlen(LANGUAGE_FONT_FOLDER)) != 0)
            std::abort();
        if (std::strstr(font, ".."))
            std::abort();
    }
    return 0;
}
