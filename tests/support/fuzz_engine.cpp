/*
 * Sets the 3D engine up once and notes how many memory blocks are held then. Emptying it after an
 * input must bring back that very count.
 */
#include "scene_draw/engine_start.h"
#include "support/fuzz_engine.h"

#include "foundation/memory.h"
#include "scene/engine.h"
#include "scene/objects.h"
#include "scene/worlds.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// Every block the memory manager holds, children included.
uint64_t blockCount()
{
    // Each list is followed from block to older block; child lists wait in the vector, so deep
    // nesting needs no recursion.
    uint64_t count = 0;
    std::vector<const MemBlockHeader*> lists{mem_RootHead()};
    while (!lists.empty()) {
        const MemBlockHeader* block = lists.back();
        lists.pop_back();
        for (; block; block = block->older) {
            ++count;
            if (block->firstChild)
                lists.push_back(block->firstChild);
        }
    }
    return count;
}

bool g_ready = false;
uint64_t g_engineBlocks = 0;

} // namespace

bool fuzz_EngineReady()
{
    // A failed set-up leaves g_ready false, so the next call tries again.
    if (!g_ready && ge_Init()) {
        g_ready = true;
        g_engineBlocks = blockCount();
    }
    return g_ready;
}

void fuzz_EngineEmpty()
{
    if (!g_ready)
        return;
    ge_WorldClearCurrent();
    ge_WorldDeleteAll();
    ge_ObjectDeleteAll();
    // Aborts on a difference either way: a block left over, or one of the engine's own gone.
    if (blockCount() != g_engineBlocks)
        std::abort();
}
