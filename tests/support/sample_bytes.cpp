/*
 * Builds byte patterns that come out the same on every run, since each random choice follows from
 * fixed constants or the given seed. mixed() cuts its blocks from one buffer of text() and one of
 * noise(), and roundTripCases() gathers the patterns into a table.
 */
#include "support/sample_bytes.h"

#include <algorithm>

namespace sample {

std::vector<uint8_t> text(size_t size)
{
    static const char words[] = "The quick brown fox jumps over the lazy dog. Cars.Bin Tracks.Bin Drivers.Bin "
                                "gear ratio brake balance anti-roll bar damper toe camber ride height tyres. ";
    std::vector<uint8_t> out(size);
    uint32_t state = 7;
    size_t at = 0;
    for (size_t i = 0; i < size; ++i) {
        // The state moves on only at a space. When the new state divides by 5, the space gives way
        // to a jump to some place in the words, often inside one, so the text does not simply
        // repeat. The modulus leaves out the closing null.
        if (words[at] == '\0' || (words[at] == ' ' && (state = state * 1103515245u + 12345u) % 5 == 0))
            at = (state >> 8) % (sizeof words - 1);
        out[i] = uint8_t(words[at++]);
        if (words[at] == '\0')
            at = 0;
    }
    return out;
}

std::vector<uint8_t> noise(size_t size, uint32_t seed)
{
    std::vector<uint8_t> out(size);
    // A xorshift state of 0 would stay 0 for good; the added 1 makes seed 0 start from 1.
    uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
    for (size_t i = 0; i < size; ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        out[i] = uint8_t(state >> 24);
    }
    return out;
}

std::vector<uint8_t> run(size_t size, uint8_t value) { return std::vector<uint8_t>(size, value); }

std::vector<uint8_t> mixed(size_t size, uint32_t seed)
{
    std::vector<uint8_t> out;
    out.reserve(size);
    std::vector<uint8_t> t = text(64 * 1024);
    std::vector<uint8_t> n = noise(64 * 1024, seed);
    uint32_t turn = 0;
    while (out.size() < size) {
        // The shift leaves 12 bits, so blocks run from 1024 to 5119 bytes: turn 0 gives 1024, turn
        // 1 gives 1024 + 2531 = 3555.
        size_t block = 1024 + (turn * 2654435761u >> 20) % 6144;
        // The last block is cut so that the result has exactly the size asked for.
        block = std::min(block, size - out.size());
        // A start below 32768 plus at most 5119 bytes stays inside the 65536-byte buffers.
        size_t from = (turn * 40503u) % (32 * 1024);
        switch (turn % 3) {
        case 0: out.insert(out.end(), t.begin() + from, t.begin() + from + block); break;
        case 1: out.insert(out.end(), n.begin() + from, n.begin() + from + block); break;
        default: out.insert(out.end(), block, uint8_t(0)); break;
        }
        ++turn;
    }
    return out;
}

std::vector<uint8_t> bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

std::vector<Case> roundTripCases()
{
    return {
        {"empty", {}},
        {"one byte", {0x42}},
        {"text", text(5000)},
        {"noise", noise(3000)},
        {"long runs",
         [] {
             auto v = run(40000, 'x');
             auto z = run(30000, 0);
             v.insert(v.end(), z.begin(), z.end());
             return v;
         }()},
        {"1 MiB mixed", mixed(1 << 20)},
    };
}

} // namespace sample
