// A world image, or (first byte 1) an XOR delta applied onto the sample
// oval's base image as a lighting variant is: the world built from it keeps
// every object in a cell of its grid and every index inside what was loaded,
// and goes without leaving a block behind (the engine is set up once for
// every input).
#include "scene/engine.h"
#include "scene/images.h"
#include "scene/package_index.h"
#include "scene/worlds.h"
#include "scene_draw/package_index_sample.h"
#include "scene_draw/textures.h"
#include "support/fuzz_engine.h"

#include <cstdlib>
#include <vector>

namespace {

void check(const GE_WORLD& world)
{
    const GE_GRID& grid = *world.grid;
    const uint64_t cells = uint64_t(grid.cellsAcross) * grid.cellsDown;
    if (!cells || cells > GE_IMAGE_MAX_CELLS)
        std::abort();
    for (uint64_t c = 0; c < cells; ++c)
        for (const GE_OBJECT* o = grid.cells[c].staticObjects; o; o = o->next) {
            const GE_OBJECT_DATA& l = *o->lod;
            if (o->cell != &grid.cells[c] || l.vertexCount > GE_IMAGE_MAX_VERTICES)
                std::abort();
            for (uint32_t i = 0; i < l.triangleCount; ++i)
                for (int k = 0; k < 3; ++k)
                    if (l.triangles[i].vertex[k] >= l.vertexCount || l.triangles[i].normal[k] >= l.normalCount ||
                        l.triangles[i].textureName > grid.textureNameCount)
                        std::abort();
            for (uint32_t i = 0; i < l.spriteCount; ++i)
                if (l.sprites[i].textureName > grid.textureNameCount)
                    std::abort();
        }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || !fuzz_EngineReady())
        return 0;
    std::vector<uint8_t> image;
    if (data[0] == 1) {
        static const std::vector<uint8_t> base = pi_SampleTrackWorld(1);
        image = base;
        const uint32_t covered = pi_RleXorDecode(data + 1, uint32_t(size - 1), image.data(), uint32_t(image.size()));
        if (covered > image.size())
            std::abort();
    } else {
        image.assign(data + 1, data + size);
    }
    uint32_t handle = 0;
    GE_WORLD* world = nullptr;
    if (ge_WorldCreate(&handle) && ge_WorldGetPointer(&world, handle)) {
        static const uint8_t empty = 0;
        if (ge_WorldLoad(world, image.empty() ? &empty : image.data(), uint32_t(image.size()))) {
            check(*world);
            ge_WorldIndexTextures(world);
        } else if (world->grid) {
            std::abort();
        }
    }
    fuzz_EngineEmpty();
    return 0;
}
