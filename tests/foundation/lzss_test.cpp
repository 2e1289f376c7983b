#include "foundation/lzss.h"

#include "support/log_capture.h"
#include "support/package_members.h"
#include "support/sample_bytes.h"
#include "support/sample_game.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// A packer's tables, filled with junk first: a pack must not depend on
// what the memory held before.
struct State {
    std::vector<uint8_t> work = std::vector<uint8_t>(LZSS_WORK_BYTES, 0xA5);
    LzssState s{work.data(), 0};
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

// Unpacks with the group decoder and with the item-by-item one, each into a
// buffer of exactly the expected size (ASan catches any write beyond), and
// checks both give the same answer and, when they accept, the same bytes.
bool unpack(const std::vector<uint8_t>& in, size_t expected, std::vector<uint8_t>* out, const std::string& name = "")
{
    LogCapture log;
    std::vector<uint8_t> fast(expected, 0xEE), careful(expected, 0xEE), portable(expected, 0xEE);
    bool ok = lzss_Unpack(in.data(), in.size(), fast.data(), expected);
    bool carefulOk = lzss_UnpackCareful(in.data(), in.size(), careful.data(), expected);
    bool portableOk = lzss_UnpackPortable(in.data(), in.size(), portable.data(), expected);
    *out = std::move(fast);
    EXPECT_EQ(ok, carefulOk) << name << ", expecting " << expected << " bytes from " << in.size();
    EXPECT_EQ(portableOk, carefulOk) << name << ", expecting " << expected << " bytes from " << in.size();
    if (ok && carefulOk) {
        EXPECT_EQ(*out, careful) << name << ", expecting " << expected << " bytes from " << in.size();
    }
    if (portableOk && carefulOk) {
        EXPECT_EQ(portable, careful) << name << ", expecting " << expected << " bytes from " << in.size();
    }
    // Each refusal is reported once.
    EXPECT_EQ(log.count("Fatal! buffer overrun possible due to corrupt data"),
              (ok ? 0 : 1) + (carefulOk ? 0 : 1) + (portableOk ? 0 : 1))
        << name;
    return ok;
}

// Writes a stream item by item; a match is given by how far back from the
// next output byte it starts (1 .. 4096), which may lie before the first one.
class StreamWriter {
public:
    StreamWriter& literals(const std::string& text)
    {
        for (char c : text) {
            flag(true);
            m_stream.push_back(uint8_t(c));
            ++m_length;
        }
        return *this;
    }
    StreamWriter& match(size_t distance, uint32_t length)
    {
        flag(false);
        uint32_t position = uint32_t(LZSS_RING_SIZE - LZSS_MAX_MATCH + m_length - distance) & (LZSS_RING_SIZE - 1);
        m_stream.push_back(uint8_t(position));
        m_stream.push_back(uint8_t(((position >> 4) & 0xF0) | (length - LZSS_THRESHOLD - 1)));
        m_length += length;
        return *this;
    }
    const std::vector<uint8_t>& stream() const { return m_stream; }
    size_t length() const { return m_length; } // of the unpacked data

private:
    void flag(bool literal)
    {
        if (m_items % 8 == 0) {
            m_flagAt = m_stream.size();
            m_stream.push_back(0);
        }
        if (literal)
            m_stream[m_flagAt] |= uint8_t(1u << (m_items % 8));
        ++m_items;
    }
    std::vector<uint8_t> m_stream;
    size_t m_flagAt = 0;
    size_t m_items = 0;
    size_t m_length = 0;
};

// The window as a ring of 4096 bytes, blanks but for a zero tail, written
// from position 4078 on: a third opinion on what a valid stream unpacks to.
std::vector<uint8_t> unpackThroughRing(const std::vector<uint8_t>& stream)
{
    std::vector<uint8_t> ring(LZSS_RING_SIZE, ' ');
    std::fill(ring.end() - LZSS_MAX_MATCH, ring.end(), uint8_t(0));
    uint32_t r = LZSS_RING_SIZE - LZSS_MAX_MATCH;
    std::vector<uint8_t> out;
    auto put = [&](uint8_t c) {
        out.push_back(c);
        ring[r] = c;
        r = (r + 1) % LZSS_RING_SIZE;
    };
    for (size_t in = 0; in < stream.size();) {
        uint32_t flags = stream[in++];
        for (int item = 0; item < 8 && in < stream.size(); ++item, flags >>= 1) {
            if (flags & 1) {
                put(stream[in++]);
                continue;
            }
            uint32_t position = stream[in] | ((stream[in + 1] & 0xF0u) << 4);
            uint32_t length = (stream[in + 1] & 0x0Fu) + LZSS_THRESHOLD + 1;
            in += 2;
            for (uint32_t k = 0; k < length; ++k)
                put(ring[(position + k) % LZSS_RING_SIZE]);
        }
    }
    return out;
}

// Rows of pixels as pictures hold them: runs of one colour of 3 or 4 bytes,
// of every length, between noise, with rows a window back repeating.
std::vector<uint8_t> pictureRows(size_t size, uint32_t seed)
{
    std::vector<uint8_t> out;
    uint32_t state = seed;
    auto next = [&] { return (state = state * 1664525u + 1013904223u) >> 8; };
    while (out.size() < size) {
        const uint32_t kind = next() % 4;
        if (kind == 0) {
            for (uint32_t k = next() % 40; k > 0; --k)
                out.push_back(uint8_t(next()));
        } else if (kind == 3 && out.size() > 5000) {
            const size_t from = out.size() - 4096 + next() % 64;
            for (uint32_t k = next() % 300; k > 0; --k)
                out.push_back(out[from + k % 64]);
        } else {
            const uint32_t width = kind == 1 ? 3 : 4;
            uint8_t pixel[4] = {uint8_t(next()), uint8_t(next() % 2), uint8_t(next()), 0};
            for (uint32_t k = next() % 200; k > 0; --k)
                out.push_back(pixel[k % width]);
        }
    }
    out.resize(size);
    return out;
}

uint64_t fnv1a(const std::vector<uint8_t>& bytes)
{
    uint64_t hash = 1469598103934665603ull;
    for (uint8_t b : bytes)
        hash = (hash ^ b) * 1099511628211ull;
    return hash;
}

// The packer the game used before: a tree of every key in the window, each
// key walking it from the root, and at each position the longest match (the
// first node on the way to reach it) or a literal. Its stream is one of the
// parses the packer chooses among, so the packer's is never longer.
class LongestMatchPacker {
public:
    std::vector<uint8_t> pack(const std::vector<uint8_t>& input)
    {
        std::fill(m_parent.begin(), m_parent.end(), kNone);
        std::fill(m_greater.begin() + kN + 1, m_greater.end(), kNone);
        std::fill(m_ring.begin(), m_ring.end(), uint8_t(0));
        std::fill(m_ring.begin(), m_ring.begin() + kStart, uint8_t(' '));
        std::vector<uint8_t> out, code(1, 0);
        size_t in = 0;
        uint32_t s = 0, r = kStart, len = 0;
        while (len < kF && in < input.size())
            m_ring[r + len++] = input[in++];
        for (uint32_t i = 1; i <= kF; ++i)
            insert(r - i);
        insert(r);
        uint8_t mask = 1;
        do {
            m_matchLength = std::min(m_matchLength, len);
            if (m_matchLength <= LZSS_THRESHOLD) {
                m_matchLength = 1;
                code[0] |= mask;
                code.push_back(m_ring[r]);
            } else {
                code.push_back(uint8_t(m_matchPosition));
                code.push_back(uint8_t(((m_matchPosition >> 4) & 0xF0) | (m_matchLength - LZSS_THRESHOLD - 1)));
            }
            mask = uint8_t(mask << 1);
            if (mask == 0) {
                out.insert(out.end(), code.begin(), code.end());
                code.assign(1, 0);
                mask = 1;
            }
            const uint32_t last = m_matchLength;
            for (uint32_t i = 0; i < last; ++i) {
                remove(s);
                if (in < input.size()) {
                    m_ring[s] = input[in++];
                    if (s < kF - 1)
                        m_ring[s + kN] = m_ring[s];
                } else {
                    --len;
                }
                s = (s + 1) % kN;
                r = (r + 1) % kN;
                if (len)
                    insert(r);
            }
        } while (len > 0);
        if (code.size() > 1)
            out.insert(out.end(), code.begin(), code.end());
        return out;
    }

private:
    static constexpr uint32_t kN = LZSS_RING_SIZE, kF = LZSS_MAX_MATCH, kStart = kN - kF, kNone = kN;

    void insert(uint32_t r)
    {
        uint32_t p = kN + 1 + m_ring[r];
        m_lesser[r] = m_greater[r] = kNone;
        m_matchLength = 0;
        for (bool greater = true;;) {
            std::vector<uint32_t>& child = greater ? m_greater : m_lesser;
            if (child[p] == kNone) {
                child[p] = r;
                m_parent[r] = p;
                return;
            }
            p = child[p];
            uint32_t i = 1;
            while (i < kF && m_ring[r + i] == m_ring[p + i])
                ++i;
            if (i > m_matchLength) {
                m_matchPosition = p;
                m_matchLength = i;
                if (i >= kF)
                    break;
            }
            greater = m_ring[r + i] >= m_ring[p + i];
        }
        // An equal key: r takes p's place.
        m_parent[r] = m_parent[p];
        m_lesser[r] = m_lesser[p];
        m_greater[r] = m_greater[p];
        m_parent[m_lesser[p]] = r;
        m_parent[m_greater[p]] = r;
        (m_greater[m_parent[p]] == p ? m_greater : m_lesser)[m_parent[p]] = r;
        m_parent[p] = kNone;
    }

    void remove(uint32_t p)
    {
        if (m_parent[p] == kNone)
            return;
        uint32_t q;
        if (m_lesser[p] == kNone) {
            q = m_greater[p];
        } else if (m_greater[p] == kNone) {
            q = m_lesser[p];
        } else {
            q = m_lesser[p];
            if (m_greater[q] != kNone) {
                while (m_greater[q] != kNone)
                    q = m_greater[q];
                m_greater[m_parent[q]] = m_lesser[q];
                m_parent[m_lesser[q]] = m_parent[q];
                m_lesser[q] = m_lesser[p];
                m_parent[m_lesser[p]] = q;
            }
            m_greater[q] = m_greater[p];
            m_parent[m_greater[p]] = q;
        }
        m_parent[q] = m_parent[p];
        (m_greater[m_parent[p]] == p ? m_greater : m_lesser)[m_parent[p]] = q;
        m_parent[p] = kNone;
    }

    // The window with its head mirrored after it; a tree root per first byte.
    std::vector<uint8_t> m_ring = std::vector<uint8_t>(kN + kF - 1);
    std::vector<uint32_t> m_lesser = std::vector<uint32_t>(kN + 1);
    std::vector<uint32_t> m_greater = std::vector<uint32_t>(kN + 1 + 256);
    std::vector<uint32_t> m_parent = std::vector<uint32_t>(kN + 1);
    uint32_t m_matchPosition = 0, m_matchLength = 0;
};

// Bytes where the same few-byte beginnings keep coming back with new
// endings and going out of the window: long chains of keys that share their
// first bytes and no more, where a longest match is easily missed.
std::vector<uint8_t> churningHeads(size_t size, uint32_t seed)
{
    std::vector<uint8_t> out;
    uint32_t state = seed;
    auto next = [&] { return (state = state * 1103515245u + 12345u) >> 16; };
    while (out.size() < size) {
        const uint32_t head = next() % 6;
        out.push_back(uint8_t('a' + head % 3));
        out.push_back(uint8_t('a' + head / 3));
        for (uint32_t k = next() % 7; k > 0; --k)
            out.push_back(uint8_t('a' + next() % 4));
    }
    out.resize(size);
    return out;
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

// Every file and package member packed from now on holds these streams.
// They changed when the packer began choosing the cheapest parse of the
// longest matches instead of taking the longest match at each position; the
// lengths that parse gave are beside them, and no stream got longer.
TEST(Lzss, PacksThePinnedBytes)
{
    struct Known {
        const char* name;
        std::vector<uint8_t> data;
        size_t length;
        uint64_t hash;
        size_t longestMatchLength;
    };
    const Known cases[] = {
        {"picture rows", pictureRows(60000, 7), 13496, 0x9f06634d8e71a45cull, 13498},
        {"picture rows, another seed", pictureRows(20000, 99), 4329, 0x7cfcb5f9cfb8585cull, 4330},
        {"text", sample::text(30000), 4655, 0xd67321be9251c5d7ull, 4658},
        {"mixed", sample::mixed(50000, 3), 23497, 0xd77f24cdd46521e0ull, 23500},
        {"run", sample::run(9000, 0), 1064, 0x671a3dd66bd0f69dull, 1064},
    };
    State st;
    LongestMatchPacker reference;
    for (const auto& c : cases) {
        const auto packed = pack(st, c.data, c.data.size() + c.data.size() / 8 + 16);
        EXPECT_EQ(packed.size(), c.length) << c.name;
        EXPECT_EQ(fnv1a(packed), c.hash) << c.name;
        EXPECT_EQ(reference.pack(c.data).size(), c.longestMatchLength) << c.name;
        std::vector<uint8_t> back;
        ASSERT_TRUE(unpack(packed, c.data.size(), &back, c.name));
        EXPECT_EQ(back, c.data) << c.name;
    }
}

// Packs, checks the stream is no longer than the longest-match packer's and
// unpacks it with every decoder.
void expectPacksNoLongerAndBack(State& st, LongestMatchPacker& reference, const std::vector<uint8_t>& data,
                                const std::string& name)
{
    const auto packed = pack(st, data, data.size() + data.size() / 8 + 16);
    ASSERT_FALSE(packed.empty()) << name;
    EXPECT_LE(packed.size(), reference.pack(data).size()) << name;
    std::vector<uint8_t> back;
    ASSERT_TRUE(unpack(packed, data.size(), &back, name));
    EXPECT_EQ(back, data) << name;
    EXPECT_EQ(unpackThroughRing(packed), data) << name;
}

// Data repeating after exactly `period` bytes of noise: matches from as far
// back as the window reaches, and just beyond it.
std::vector<uint8_t> repeatedNoise(size_t period, size_t size)
{
    std::vector<uint8_t> out = sample::noise(period, uint32_t(period));
    while (out.size() < size)
        out.push_back(out[out.size() - period]);
    out.resize(size);
    return out;
}

// A short match where one byte later a longer one starts, again and again:
// the longest match at each position is not the cheapest parse.
std::vector<uint8_t> overlappingMatches(size_t size)
{
    std::vector<uint8_t> out = sample::noise(64, 9);
    const std::vector<uint8_t> stock = sample::noise(4000, 10);
    uint32_t state = 5;
    while (out.size() < size) {
        state = state * 1664525u + 1013904223u;
        const size_t from = (state >> 8) % (stock.size() - 40);
        // Three bytes that ended an earlier piece, then a piece of the stock.
        out.insert(out.end(), out.end() - 3, out.end());
        out.insert(out.end(), stock.begin() + ptrdiff_t(from), stock.begin() + ptrdiff_t(from + 5 + state % 30));
    }
    out.resize(size);
    return out;
}

TEST(Lzss, NeverPacksLongerThanTheLongestMatchPackerAndRoundTrips)
{
    struct Case {
        std::string name;
        std::vector<uint8_t> data;
    };
    std::vector<Case> cases = {
        {"one byte", sample::bytes("x")},
        {"two bytes", sample::bytes("xy")},
        {"a run", sample::run(70000, 0)},
        {"a run of blanks, as the window starts", sample::run(5000, ' ')},
        {"blanks then text, matching the window's start", sample::bytes("   abc   abc      abcabc")},
        {"a blank", sample::bytes(" ")},
        {"incompressible", sample::noise(30000, 5)},
        {"text", sample::text(40000)},
        {"mixed", sample::mixed(200000, 11)},
        {"picture rows", pictureRows(120000, 3)},
        {"churning heads", churningHeads(100000, 1)},
        {"churning heads, another seed", churningHeads(9000, 77)},
        {"short matches before long ones", overlappingMatches(50000)},
    };
    // Lengths about the window's size, the lookahead's and the parse's
    // blocks, where positions wrap, blocks end and the input ends inside the
    // lookahead.
    for (size_t length : {17u, 18u, 19u, 35u, 4077u, 4078u, 4079u, 4095u, 4096u, 4097u, 4113u, 4114u, 4115u, 8192u,
                          8193u, 8210u, 12400u}) {
        cases.push_back({"picture rows of " + std::to_string(length), pictureRows(length, uint32_t(length))});
        cases.push_back({"churning heads of " + std::to_string(length), churningHeads(length, uint32_t(length))});
    }
    // Rows repeating from about a window back, where matches reaching
    // further back than the longest-match packer's window (4,078, where the
    // stream reaches 4,096) would change its parse: these packed a byte
    // longer when the packer looked that far.
    for (uint32_t seed : {259u, 529u, 1156u})
        cases.push_back({"picture rows, seed " + std::to_string(seed), pictureRows(9000, seed)});
    cases.push_back({"picture rows, seed 855", pictureRows(14000, 855)});
    for (size_t period : {4076u, 4077u, 4078u, 4095u, 4096u, 4097u})
        cases.push_back({"noise repeating after " + std::to_string(period), repeatedNoise(period, 3 * period)});
    LongestMatchPacker reference;
    State st;
    for (const auto& c : cases)
        expectPacksNoLongerAndBack(st, reference, c.data, c.name);
}

// The game's own data: every member of the sample folder's packages.
TEST(Lzss, NeverPacksTheSampleMembersLongerThanTheLongestMatchPacker)
{
    TempDir dir;
    ASSERT_TRUE(copySampleGameFolder(dir / "game"));
    size_t packages = 0;
    bool damaged = false;
    const auto members = packageMembers((dir / "game").string(), &packages, &damaged);
    ASSERT_FALSE(damaged);
    ASSERT_GT(packages, 10u);
    ASSERT_GT(members.size(), 1000u);
    LongestMatchPacker reference;
    State st;
    size_t packedTotal = 0, longestMatchTotal = 0;
    for (size_t i = 0; i < members.size(); ++i) {
        const auto& data = members[i];
        const auto packed = pack(st, data, data.size() + data.size() / 8 + 16);
        ASSERT_FALSE(packed.empty()) << "member " << i;
        const size_t longestMatch = reference.pack(data).size();
        EXPECT_LE(packed.size(), longestMatch) << "member " << i << " of " << data.size() << " bytes";
        packedTotal += packed.size();
        longestMatchTotal += longestMatch;
        std::vector<uint8_t> back(data.size());
        ASSERT_TRUE(lzss_Unpack(packed.data(), packed.size(), back.data(), back.size())) << "member " << i;
        EXPECT_EQ(back, data) << "member " << i;
    }
    EXPECT_LT(packedTotal, longestMatchTotal);
}

// Each pack moves the tables' positions on; where they would pass the end
// of their range the tables start afresh, and the bytes stay the same.
TEST(Lzss, PacksTheSameBytesWhereTheTablesPositionsWrap)
{
    const auto data = pictureRows(30000, 21);
    const auto fresh = packAll(data);
    State st;
    for (uint32_t left : {0u, 1u, 4096u, 20000u, 40000u, 100000u}) {
        st.s.epoch = UINT32_MAX - left;
        EXPECT_EQ(pack(st, data, data.size() + 4096), fresh) << left;
        EXPECT_EQ(pack(st, data, data.size() + 4096), fresh) << left << ", the pack after";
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
        // Room for exactly the expected bytes: ASan catches any write beyond.
        for (auto* decode : {lzss_Unpack, lzss_UnpackCareful, lzss_UnpackPortable}) {
            LogCapture log;
            std::vector<uint8_t> out(c.expected);
            EXPECT_FALSE(decode(c.stream.data(), c.stream.size(), out.data(), out.size())) << c.name;
            EXPECT_TRUE(log.contains("Fatal! buffer overrun possible due to corrupt data")) << c.name;
        }
    }
}

// Streams long enough for whole groups to take the fast way, built around
// what the wide copies must not get wrong.
TEST(Lzss, GroupDecoderAgreesWithItemDecoderOnCraftedStreams)
{
    struct Crafted {
        const char* name;
        StreamWriter writer;
    };
    std::vector<Crafted> cases;
    auto add = [&](const char* name) -> StreamWriter& { return cases.push_back({name, {}}), cases.back().writer; };
    {
        auto& w = add("distance-1 runs of every length");
        w.literals("z");
        for (uint32_t round = 0; round < 4; ++round)
            for (uint32_t length = 3; length <= LZSS_MAX_MATCH; ++length)
                w.match(1, length).literals(round % 2 ? "" : "y");
    }
    {
        auto& w = add("overlapping matches at every short distance");
        for (size_t distance = 2; distance < 40; ++distance) {
            w.literals(std::string(distance, char('a' + distance % 26)).replace(0, 1, "#"));
            for (uint32_t length = 3; length <= LZSS_MAX_MATCH; length += 5)
                w.match(distance, length);
        }
    }
    {
        // Before the first byte: blanks, the zero tail, and matches that run
        // from the cleared window on into the output.
        auto& w = add("matches into the cleared window");
        w.match(4090, 18).match(19, 18).match(4096, 18).match(4078, 18).match(100, 18).literals("abcdefgh");
        for (size_t distance = 120; distance > 70; distance -= 3)
            w.match(distance, 18).literals("x");
        w.literals("0123456789").match(4096, 18).match(4080, 9);
        for (int k = 0; k < 40; ++k)
            w.match(k % 2 ? 4096 : 4077, 18);
    }
    {
        // Mostly inside the output once it passes a whole window.
        auto& w = add("matches a whole window back");
        w.literals("start");
        while (w.length() < 9000)
            w.match(w.length() % 7 + 1, 18).literals("q").match(4096, 17).match(4095, 16).literals("rs");
    }
    {
        // Whole groups of the longest matches up to the last byte, where the
        // wide copies come closest to the end of the output.
        auto& w = add("longest matches to the end");
        w.literals("abcdefghijklmnopqrst");
        for (int round = 0; round < 10; ++round)
            for (size_t distance : {1, 20, 9, 16, 8})
                for (int k = 0; k < 16; ++k)
                    w.match(distance, 18);
    }
    {
        // A match fewer than 16 bytes back spreads its pattern from the
        // bytes before it as the items before it left them: after a group
        // of literals, a single literal, a match of every length, near or
        // far, each followed by matches of every short distance and length.
        auto& w = add("short distances after every kind of item");
        w.literals("0123456789abcdefghijklmnopqrstuv");
        for (uint32_t before = 0; before < 20; ++before) {
            for (size_t distance = 1; distance < 17; ++distance) {
                if (before == 0)
                    w.literals("ABCDEFGH");
                else if (before == 1)
                    w.literals("!");
                else if (before < 18)
                    w.match(before % 2 ? 5 : 40, before + 1);
                else
                    w.match(before == 18 ? 1 : 4096, 18);
                w.match(distance, 3 + uint32_t(distance + before) % 16).literals(std::string(before % 3, '.'));
            }
        }
    }
    {
        // In the first bytes the short distances reach before the output,
        // into the blanks the window starts with.
        auto& w = add("short distances into the starting blanks");
        w.match(5, 4).literals("a").match(15, 18).match(3, 7).literals("bc").match(1, 18).match(14, 9);
        for (int k = 0; k < 30; ++k)
            w.match(size_t(k % 15 + 1), 18).literals("d");
    }
    {
        // Every flag byte, literal runs of every length, matches of every
        // length from anywhere in the window.
        auto& w = add("items in random order");
        uint32_t state = 12345;
        auto next = [&] { return (state = state * 1664525u + 1013904223u) >> 8; };
        while (w.length() < 20000) {
            if (next() % 3 == 0) {
                w.literals(std::string(1, char(next())));
            } else {
                size_t distance = next() % 4 == 0 ? next() % 20 + 1 : next() % LZSS_RING_SIZE + 1;
                w.match(distance, next() % 16 + 3);
            }
        }
    }
    for (const auto& c : cases) {
        const auto& stream = c.writer.stream();
        const size_t length = c.writer.length();
        std::vector<uint8_t> out;
        EXPECT_TRUE(unpack(stream, length, &out, c.name)) << c.name;
        EXPECT_EQ(out, unpackThroughRing(stream)) << c.name;
        // Less or more than the stream holds: refused the same way, with the
        // output's end at every place within the last groups.
        for (size_t less = 1; less <= 200; ++less)
            EXPECT_FALSE(unpack(stream, length - less, &out, c.name)) << c.name << ", " << less << " short";
        EXPECT_FALSE(unpack(stream, length + 1, &out, c.name)) << c.name;
    }
}

// Where the stream or the output ends decides where the fast way hands over;
// a packed stream cut anywhere, or unpacked into any length, must be refused
// at the same item, and damage anywhere must not be read differently.
TEST(Lzss, GroupDecoderAgreesWithItemDecoderAtEveryCutAndLength)
{
    auto data = sample::mixed(2500, 5);
    for (size_t at = 0; at < data.size(); at += 97)
        std::fill(data.begin() + at, data.begin() + std::min(at + 30, data.size()), uint8_t(at));
    const auto whole = packAll(data);
    ASSERT_FALSE(whole.empty());
    std::vector<uint8_t> out;
    ASSERT_TRUE(unpack(whole, data.size(), &out, "whole"));
    ASSERT_EQ(out, data);
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        std::vector<uint8_t> part(whole.begin(), whole.begin() + ptrdiff_t(cut));
        EXPECT_FALSE(unpack(part, data.size(), &out, "cut")) << "cut at " << cut;
    }
    for (size_t length = 0; length < data.size() + 200; ++length) {
        if (length != data.size()) {
            EXPECT_FALSE(unpack(whole, length, &out, "length")) << "length " << length;
        }
    }
    for (size_t at = 0; at < whole.size(); ++at) {
        for (uint8_t flip : {0x01, 0x10, 0xFF}) {
            auto damaged = whole;
            damaged[at] ^= flip;
            unpack(damaged, data.size(), &out, "damaged at " + std::to_string(at));
        }
    }
}

} // namespace
