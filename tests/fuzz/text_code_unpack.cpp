// The text-code unpacker over arbitrary bytes, into a small and a large
// buffer; whatever unpacks must pack back to the same text.
#include "foundation/text_code.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    char small[8];
    textcode_UnpackCase(data, uint32_t(size), small, sizeof small, size ? data[0] : 0);
    std::vector<char> text(size * 2 + 2);
    uint32_t written = textcode_Unpack(data, uint32_t(size), text.data(), uint32_t(text.size()));
    if (written) {
        std::vector<uint8_t> packed(textcode_PackedSize(written - 1));
        uint32_t used = textcode_Pack(text.data(), packed.data(), uint32_t(packed.size()));
        std::vector<char> again(written);
        if (!used || textcode_Unpack(packed.data(), used, again.data(), written) != written ||
            std::memcmp(again.data(), text.data(), written) != 0)
            __builtin_trap();
    }
    return 0;
}
