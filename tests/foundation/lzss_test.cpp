#include "foundation/lzss.h"

#include "support/log_capture.h"
#include "support/sample_bytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// A packer's window and trees, filled with junk first: a pack must not
// depend on what the memory held before.
struct State {
    std::vector<uint8_t> ring = std::vector<uint8_t>(LZSS_RING_BYTES, 0xA5);
    std::vector<uint32_t> lesser = std::vector<uint32_t>(LZSS_LESSER_COUNT, 0x5A5A);
    std::vector<uint32_t> greater = std::vector<uint32_t>(LZSS_GREATER_COUNT, 0x5A5A);
    std::vector<uint32_t> parents = std::vector<uint32_t>(LZSS_PARENT_COUNT, 0x5A5A);
    LzssState s{ring.data(), lesser.data(), greater.data(), parents.data(), 0, 0};
};

std::vector<uint8_t> pack(State& st, const std::vector<uint8_t>& in, size_t capacity)
{
    std::vector<uint8_t> out(capacity);
    size_t length = capacity;
    if (!lzss_Pack(&st.s, in.data(), in.size(), out.data(), &length))
        return {};
    out.resize(length);
    return out;
}

std::vector<uint8_t> packAll(const std::vector<uint8_t>& in)
{
    State st;
    return pack(st, in, in.size() + in.size() / 8 + 16);
}

bool unpack(const std::vector<uint8_t>& in, size_t expected, std::vector<uint8_t>* out)
{
    out->assign(expected, 0xEE);
    return lzss_Unpack(in.data(), in.size(), out->data(), expected);
}

TEST(Lzss, PacksToTheKnownStream)
{
    struct Known {
        const char* input;
        std::vector<uint8_t> stream;
    };
    const Known cases[] = {
        // Three literals: one flag byte with three bits set.
        {"abc", {0x07, 'a', 'b', 'c'}},
        // A literal, then a match of 9 that overlaps its own output, taken
        // from window position 4078 where the first byte went.
        {"aaaaaaaaaa", {0x01, 'a', 0xEE, 0xF6}},
    };
    for (const auto& c : cases) {
        auto packed = packAll(sample::bytes(c.input));
        EXPECT_EQ(packed, c.stream) << c.input;
        std::vector<uint8_t> back;
        ASSERT_TRUE(unpack(c.stream, std::strlen(c.input), &back));
        EXPECT_EQ(back, sample::bytes(c.input));
    }
}

TEST(Lzss, FailsWhenThePackedStreamDoesNotFit)
{
    State st;
    LogCapture log;
    EXPECT_TRUE(pack(st, sample::bytes("abc"), 3).empty());
    EXPECT_TRUE(log.lines().empty()); // not fitting is no error worth a report
    EXPECT_EQ(pack(st, sample::bytes("abc"), 4).size(), 4u);
}

TEST(Lzss, RefusesEmptyInput)
{
    State st;
    LogCapture log;
    uint8_t out[4];
    size_t capacity = sizeof out;
    EXPECT_FALSE(lzss_Pack(&st.s, out, 0, out, &capacity));
    EXPECT_TRUE(log.contains("no inputdata"));
}

TEST(Lzss, RoundTripsEveryKindOfData)
{
    for (const auto& c : sample::roundTripCases()) {
        if (c.data.empty())
            continue;
        auto packed = packAll(c.data);
        ASSERT_FALSE(packed.empty()) << c.name;
        std::vector<uint8_t> back;
        ASSERT_TRUE(unpack(packed, c.data.size(), &back)) << c.name;
        EXPECT_EQ(back, c.data) << c.name;
    }
    // Runs shrink to about an eighth: 18-byte matches at 2 bytes each.
    EXPECT_LT(packAll(sample::run(100000, 0)).size(), 100000u / 8);
}

TEST(Lzss, SameInputPacksToSameBytesWhateverWasPackedBefore)
{
    auto small = sample::bytes("short");
    auto fresh = packAll(small);
    State reused;
    pack(reused, sample::mixed(50000, 3), 60000);
    EXPECT_EQ(pack(reused, small, 100), fresh);
    EXPECT_EQ(pack(reused, small, 100), fresh);
}

TEST(Lzss, UnpacksEdgeStreams)
{
    struct Stream {
        const char* name;
        std::vector<uint8_t> stream;
        std::vector<uint8_t> expected;
    };
    std::vector<uint8_t> eight = sample::bytes("ABCDEFGH");
    std::vector<uint8_t> nine = sample::bytes("ABCDEFGHI");
    const Stream cases[] = {
        {"ends after a complete group", {0xFF, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'}, eight},
        {"last group holds one item", {0xFF, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 0x01, 'I'}, nine},
        // Position 4060 lies in the blanks the window starts with.
        {"match into the starting blanks", {0x00, 0xDC, 0xF2}, sample::bytes("     ")},
        // A run of one byte: a match one behind its own output.
        {"overlapping run", {0x01, 'z', 0xEE, 0xFF}, sample::run(19, 'z')},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> out;
        EXPECT_TRUE(unpack(c.stream, c.expected.size(), &out)) << c.name;
        EXPECT_EQ(out, c.expected) << c.name;
    }
}

TEST(Lzss, RefusesCorruptStreamsWithoutWritingPastTheOutput)
{
    struct Bad {
        const char* name;
        std::vector<uint8_t> stream;
        size_t expected;
    };
    const Bad cases[] = {
        {"stray byte behind the last item", {0x07, 'a', 'b', 'c', 'd'}, 3},
        {"one byte short", {0x07, 'a', 'b', 'c'}, 4},
        {"literal past the end", {0x07, 'a', 'b', 'c'}, 2},
        {"match past the end", {0x01, 'z', 0xEE, 0xFF}, 10},
        {"half a match", {0x01, 'z', 0xEE}, 1},
        {"nothing for a wanted byte", {}, 1},
    };
    for (const auto& c : cases) {
        LogCapture log;
        // Room for exactly the expected bytes: ASan catches any write beyond.
        std::vector<uint8_t> out(c.expected);
        EXPECT_FALSE(lzss_Unpack(c.stream.data(), c.stream.size(), out.data(), out.size())) << c.name;
        EXPECT_TRUE(log.contains("Fatal! buffer overrun possible due to corrupt data")) << c.name;
    }
}

} // namespace
