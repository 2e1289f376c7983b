// A status query as anyone may send it to the game server's port: the whole
// input is the query text (up to its first zero byte, as the server cuts it).
// The callbacks write as much as their buffers take, so the answer's ceiling
// is tested; every packet and the whole answer must stay within it.
#include "server/query.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

uint32_t g_total = 0;

uint32_t measure(void*, const char* text, uint32_t length)
{
    if (length >= QUERY_BUFFER_SIZE || std::strlen(text) < length)
        __builtin_trap();
    g_total += length;
    return 1;
}

void fill(char* buffer, uint32_t size, void* user)
{
    // Keys and values of varying lengths, some over a packet long.
    uint32_t seed = *static_cast<uint32_t*>(user);
    uint32_t used = 0;
    for (uint32_t i = 0; used + 1 < size; ++i) {
        uint32_t valueLength = (seed * (i + 7)) % 1600;
        int n = std::snprintf(buffer + used, size - used, "\\k%u\\", i);
        if (n < 0 || uint32_t(n) >= size - used)
            break;
        used += uint32_t(n);
        for (uint32_t v = 0; v < valueLength && used + 1 < size; ++v)
            buffer[used++] = char('a' + (v + i) % 26);
        buffer[used] = '\0';
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A receive buffer of the server: 1400 bytes read and a terminator.
    char text[1401] = {};
    size_t n = size < 1400 ? size : 1400;
    if (n)
        std::memcpy(text, data, n);
    uint32_t seed = n ? data[0] * 131u + data[n - 1] : 1;
    auto responder = std::make_unique<QueryResponder>();
    query_Init(responder.get(), nullptr);
    QueryCallbacks callbacks{&fill, &fill, &fill, &fill, &seed};
    query_SetCallbacks(responder.get(), &callbacks);
    g_total = 0;
    query_Answer(responder.get(), text, &measure, nullptr);
    if (g_total > QUERY_REPLY_LIMIT)
        __builtin_trap();
    return 0;
}
