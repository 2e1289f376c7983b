/*
 * Feeds arbitrary bytes to record_ReadHeader under both firstHuman values and aborts if an
 * accepted header is too short or lacks its leading 'B'.
 */
#include "shell/recordings.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (uint32_t firstHuman = 0; firstHuman < 2; ++firstHuman) {
        RecordEntry e;
        std::memset(&e, 0, sizeof e);
        uint32_t ok = record_ReadHeader(data, size, &e, firstHuman);
        if (ok && (size < RECORD_HEADER_SIZE || data[0] != 'B'))
            std::abort();
        // Holds after a refusal too: both names must contain a terminator.
        if (std::memchr(e.name, 0, sizeof e.name) == nullptr ||
            std::memchr(e.playerName, 0, sizeof e.playerName) == nullptr)
            std::abort();
    }
    return 0;
}
