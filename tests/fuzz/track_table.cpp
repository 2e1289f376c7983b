/*
 * Any table that track_ReadTable accepts must come back from track_WriteTable as exactly the input
 * bytes, in full length.
 */
#include "foundation/memory.h"
#include "shell/track_table.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    uint32_t count = 0;
    TrackEntry* table = track_ReadTable(data, size, &count);
    if (table && track_WriteTable(table, count) != std::vector<uint8_t>(data, data + size))
        std::abort();
    mem_Free(table);
    return 0;
}
