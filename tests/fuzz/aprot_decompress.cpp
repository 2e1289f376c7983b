// The byte-repeat expansion over arbitrary bytes: it never writes past the
// body's room, and whatever packs shorter expands back to itself.
#include "network/aprot.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0x10000)
        return 0;
    // Exactly the room a data packet's body has, so a write past it shows.
    std::vector<uint8_t> body(APROT_BODY_SIZE);
    if (aprot_Decompress(body.data(), data, uint32_t(size), APROT_BODY_SIZE) > APROT_BODY_SIZE)
        __builtin_trap();

    std::vector<uint8_t> packed(size + size / 8 + 1);
    uint32_t packedLength = aprot_Compress(packed.data(), data, uint32_t(size));
    if (packedLength && packedLength < size) {
        std::vector<uint8_t> back(size);
        if (aprot_Decompress(back.data(), packed.data(), packedLength, uint32_t(size)) != size ||
            std::memcmp(back.data(), data, size) != 0)
            __builtin_trap();
    }
    return 0;
}
