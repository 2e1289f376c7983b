// Damage members of any size against a vertex count from the first four
// bytes: read exactly when the member holds 12 bytes a vertex, else refused.
#include "foundation/memory.h"
#include "race/gfx_content.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4 || size > UINT32_MAX)
        return 0;
    uint32_t count = 0;
    std::memcpy(&count, data, 4);
    const uint8_t* member = data + 4;
    const uint32_t bytes = uint32_t(size - 4);
    float* read = content_CarDamageRead(member, bytes, count);
    const bool whole = count != 0 && uint64_t(count) * 12 == bytes;
    if ((read != nullptr) != whole)
        std::abort();
    if (read && std::memcmp(read, member, bytes) != 0)
        std::abort();
    mem_Free(read);
    return 0;
}
