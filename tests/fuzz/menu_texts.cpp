#include "app/device_setup.h"

#include "foundation/error_reporter.h"

#include <cstdlib>
#include <string>

namespace {
uint32_t silent(const char*) { return 1; }
} // namespace

// Any "menu.txt" gives texts no longer than the file and message texts
// without bar characters.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    log_SetOutput(silent);
    DialogTexts texts;
    dlgtext_ParseTexts(data, size, &texts);
    for (const auto& [key, value] : texts.text)
        if (key.size() + value.size() > size)
            std::abort();
    std::string text, caption;
    for (int32_t number : {0, 1, 21})
        if (dlgtext_FindMessage(data, size, number, &text, &caption) && text.find('|') != std::string::npos)
            std::abort();
    return 0;
}
