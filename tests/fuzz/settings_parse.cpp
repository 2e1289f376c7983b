// The settings file parser: whatever it reads, of a whole file or of the
// lines that read in a damaged one, must format and parse back to the same
// document.
#include "platform/settings.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    platform::SettingsDocument doc;
    std::string error;
    platform::settings_Parse(reinterpret_cast<const char*>(data), size, doc, &error);
    std::string text = platform::settings_Format(doc);
    platform::SettingsDocument again;
    if (!platform::settings_Parse(text.data(), text.size(), again, &error))
        std::abort();
    if (platform::settings_Format(again) != text)
        std::abort();
    return 0;
}
