#include "platform/heap.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdlib>

namespace platform {

namespace {

// Blocks below this come from the heap and are reused once freed; a whole
// screen's 16-bit frame and a large picture stay under it.
constexpr int kMapThreshold = 32 * 1024 * 1024;
// The heap's free top goes back to the system only past this.
constexpr int kTrimThreshold = 256 * 1024 * 1024;

} // namespace

void heap_KeepFreedMemory()
{
    mallopt(M_MMAP_THRESHOLD, kMapThreshold);
    mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
}

void heap_Prepare(size_t bytes)
{
    if (bytes >= size_t(kMapThreshold))
        bytes = size_t(kMapThreshold) - 4096; // a mapped block would go back when freed
    auto* block = static_cast<volatile unsigned char*>(std::malloc(bytes));
    if (!block)
        return;
    for (size_t at = 0; at < bytes; at += 4096)
        block[at] = 0;
    std::free(const_cast<unsigned char*>(block));
}

void* heap_MapPages(size_t bytes)
{
    if (bytes == 0)
        return nullptr;
    void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return block == MAP_FAILED ? nullptr : block;
}

void heap_UnmapPages(void* block, size_t bytes)
{
    if (block && bytes)
        munmap(block, bytes);
}

} // namespace platform
