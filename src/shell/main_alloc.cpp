#include "shell/main_alloc.h"

#include "foundation/error_reporter.h"
#include "foundation/memory.h"

#include <cstdint>
#include <limits>

namespace {

void* allocate(size_t size)
{
    // The manager counts block sizes in 32 bits; a larger request must fail,
    // not come back as a short block.
    if (size > std::numeric_limits<uint32_t>::max() - 4096) {
        LOG_ERROR("Couldn't allocate memory");
        return nullptr;
    }
    return mem_Alloc(nullptr, uint32_t(size), 1);
}

} // namespace

void* main_New(size_t size) { return allocate(size); }

void* main_NewArray(size_t size) { return allocate(size); }

void main_Delete(void* pointer)
{
    if (pointer)
        mem_Free(pointer);
}

void main_DeleteArray(void* pointer)
{
    if (pointer)
        mem_Free(pointer);
}
