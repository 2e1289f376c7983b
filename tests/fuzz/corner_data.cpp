// Per-corner texture pairs of a car body level, as the car package holds
// them: the level's triangle count comes from the first byte, the rest is
// the data. Stored pairs must be the file's floats, bit for bit; the object
// goes whole (the engine is set up once for every input).
#include "foundation/byte_io.h"
#include "foundation/memory.h"
#include "scene/engine.h"
#include "scene/objects.h"
#include "support/fuzz_engine.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || !fuzz_EngineReady())
        return 0;
    uint32_t body = 0;
    GE_OBJECT* object = nullptr;
    if (ge_ObjectCreate(&body) && ge_ObjectGetPointer(&object, body)) {
        auto* level = static_cast<GE_OBJECT_DATA*>(mem_Alloc(nullptr, sizeof(GE_OBJECT_DATA), 1));
        std::memset(level, 0, sizeof *level);
        level->triangleCount = data[0];
        level->vertexCount = data[0] % 7;
        object->lod = level;
        const uint32_t bytes = uint32_t(size - 1);
        const uint32_t stored = ge_ObjectSetLODCornerData(body, 0, data + 1, bytes);
        if (stored != (bytes != 0 && bytes == level->triangleCount * 24u))
            std::abort();
        ByteReader in(data + 1, bytes);
        for (uint32_t i = 0; stored && i < level->cornerCount; ++i) {
            const uint32_t u = in.u32le(), v = in.u32le();
            if (std::memcmp(&level->corners[i].u, &u, 4) || std::memcmp(&level->corners[i].v, &v, 4))
                std::abort();
        }
    }
    fuzz_EngineEmpty();
    return 0;
}
