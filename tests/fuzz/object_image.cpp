// An object image as a package member holds it: built into an object, whose
// level must then keep every index inside what was loaded, then marked,
// registered and deleted without leaving a block behind (the engine is set
// up once for every input).
#include "scene/engine.h"
#include "scene/images.h"
#include "scene/objects.h"
#include "scene_draw/textures.h"
#include "support/fuzz_engine.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!fuzz_EngineReady())
        return 0;
    uint32_t handle = 0;
    GE_OBJECT* object = nullptr;
    if (ge_ObjectCreate(&handle) && ge_ObjectGetPointer(&object, handle) &&
        ge_ObjectBuild(object, data, uint32_t(size))) {
        const GE_OBJECT_DATA& level = *object->lod;
        if (level.vertexCount > GE_IMAGE_MAX_VERTICES || level.normalCount > GE_IMAGE_MAX_VERTICES)
            std::abort();
        for (uint32_t i = 0; i < level.triangleCount; ++i) {
            const GE_TRIANGLE& t = level.triangles[i];
            for (int k = 0; k < 3; ++k)
                if (t.vertex[k] >= level.vertexCount || t.normal[k] >= level.normalCount)
                    std::abort();
            if (t.textureName > level.textureNameCount)
                std::abort();
        }
        for (uint32_t i = 0; i < level.textureNameCount; ++i)
            if (!ge_TextureNameAt(level.textureNames, level.textureNamesSize, i))
                std::abort();
        ge_InitObject(object);
        ge_ObjectMarkTrianglesByFlag(handle);
        ge_ObjectComputePlanes(handle);
    }
    fuzz_EngineEmpty();
    return 0;
}
