// Light maps of any size: every whole 24-byte entry is read, a remainder is
// ignored, and the writer gives the whole entries back byte for byte.
#include "foundation/memory.h"
#include "race/camera_ground.h"
#include "race/gfx_content.h"

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > UINT32_MAX)
        return 0;
    uint32_t count = 7;
    CAM_LIGHT* lights = content_LightMapRead(data, uint32_t(size), &count);
    if (count != size / 24 || (lights != nullptr) != (count != 0))
        std::abort();
    const std::vector<uint8_t> back = content_LightMapWrite(lights, count);
    if (back.size() != size_t(count) * 24 || (count && std::memcmp(back.data(), data, back.size()) != 0))
        std::abort();
    mem_Free(lights);
    return 0;
}
