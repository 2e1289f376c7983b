// The race director given anything from any client: a run of records, a
// byte (low two bits: the client 1 to 4; bit 2: that client joins the
// server afresh; bit 3: it leaves; bit 4: a second passes), a u16 length
// and that many bytes, handed to the director as that client's message.
#include "server/director.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

uint32_t discard(void*, uint32_t, const uint8_t*, uint32_t, uint32_t) { return 0; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static AprotServer server{};
    static Director director{};
    DirectorSettings settings;
    settings.maxPlayers = 4;
    settings.trackCount = 3;
    settings.carCount = 8;
    settings.send = discard;
    director_Start(&director, &server, settings);
    double now = 1.0;
    for (uint32_t c = 1; c <= 4; ++c)
        director_Joined(&director, c);
    size_t at = 0;
    while (size - at >= 3) {
        const uint8_t op = data[at];
        size_t length = size_t(data[at + 1] | data[at + 2] << 8);
        at += 3;
        if (length > size - at)
            length = size - at;
        const std::vector<uint8_t> message(data + at, data + at + length);
        at += length;
        const uint32_t client = 1 + (op & 3);
        if (op & 4)
            director_Joined(&director, client);
        if (op & 8)
            director_Left(&director, client);
        if (op & 16)
            now += 1.0;
        director_Message(&director, client, message.data(), uint32_t(message.size()));
        director_Tick(&director, now);
    }
    director_Tick(&director, now + 100.0);
    director_Stop(&director);
    return 0;
}
