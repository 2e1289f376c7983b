// The LAN highscore server's byte stream taken apart into messages: read in
// whole asks, one byte at a time, and split once at every byte (as two
// segments arrive), all must give the same messages, and no ask may reach
// past the message buffer.
#include "frontend/highscore_client.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

struct Seen {
    std::vector<std::string> messages; // type and text
    bool bad = false;
};

// Reads of at most `most` bytes; none reaches across `cut`.
Seen readAll(const uint8_t* data, size_t size, uint32_t most, size_t cut = 0)
{
    Seen seen;
    HighscoreReader reader;
    uint32_t inBuffer = 0;
    size_t at = 0;
    while (at < size && !seen.bad) {
        const uint32_t wanted = reader.Wanted();
        if (wanted == 0 || inBuffer + wanted > HIGHSCORE_MESSAGE_SIZE)
            __builtin_trap();
        uint32_t count = wanted < most ? wanted : most;
        if (count > size - at)
            count = uint32_t(size - at);
        if (at < cut && count > cut - at)
            count = uint32_t(cut - at);
        for (uint32_t i = 0; i < count; ++i)
            reader.Space()[i] = data[at + i];
        at += count;
        inBuffer += count;
        switch (reader.Took(count)) {
        case HighscoreReader::NEED_MORE: break;
        case HighscoreReader::MESSAGE:
            seen.messages.push_back(std::to_string(reader.Type()) + ":" + reader.Text());
            if (reader.Text().find('\0') != std::string::npos)
                __builtin_trap();
            inBuffer = 0;
            break;
        case HighscoreReader::BAD_LENGTH: seen.bad = true; break;
        }
    }
    return seen;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Seen whole = readAll(data, size, HIGHSCORE_MESSAGE_SIZE);
    const Seen bytes = readAll(data, size, 1);
    if (whole.messages != bytes.messages || whole.bad != bytes.bad)
        __builtin_trap();
    if (size <= 4096)
        for (size_t cut = 1; cut < size; ++cut) {
            const Seen split = readAll(data, size, HIGHSCORE_MESSAGE_SIZE, cut);
            if (whole.messages != split.messages || whole.bad != split.bad)
                __builtin_trap();
        }
    return 0;
}
