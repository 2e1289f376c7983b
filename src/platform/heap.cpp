#include "platform/heap.h"

#include <malloc.h>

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

} // namespace platform
