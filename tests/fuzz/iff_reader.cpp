// The IFF reader over arbitrary bytes: every hunk is also walked as subhunks.
#include "foundation/iff.h"

#include <cstddef>
#include <cstdint>

namespace {
uint32_t walkSubhunks(void*, uint32_t, uint32_t size, const uint8_t* data)
{
    volatile uint8_t sink = 0;
    if (size)
        sink = data[size - 1];
    (void)sink;
    return 1;
}

uint32_t walkHunk(void*, uint32_t id, uint32_t size, const uint8_t* data)
{
    iff_ParseSubhunks(data, size, &walkSubhunks, nullptr);
    return id != 0; // a zero id stops the parse, so the stop path runs too
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0xFFFFFFFFu)
        return 0;
    uint32_t type =
        size >= 12 ? (uint32_t(data[8]) << 24 | uint32_t(data[9]) << 16 | uint32_t(data[10]) << 8 | data[11]) : 0;
    iff_Parse(data, uint32_t(size), type, &walkHunk, nullptr);
    return 0;
}
