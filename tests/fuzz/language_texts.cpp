#include "shell/prefs.h"

#include <cstdlib>

// Every slot reads as a terminated string whatever the file holds.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    uint32_t count = prefs_SetLanguageTexts(data, size);
    if (count > size / 2 + 1)
        std::abort();
    size_t total = 0;
    for (uint32_t n = 0; n <= PREFS_TEXT_COUNT; ++n) {
        const char16_t* text = prefs_Text(n);
        while (*text++)
            ++total;
    }
    if (total > size / 2)
        std::abort();
    return 0;
}
