// Typed text arrives as UTF-8 from the window system; any bytes must convert.
#include "platform_media/input.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size); // stops at the first zero byte
    uint8_t out[64];
    const uint32_t n = platform::sysinput_Utf8ToLatin1(text.c_str(), out, sizeof(out));
    if (n > sizeof(out))
        __builtin_trap();
    return 0;
}
