#include "foundation/lzss.h"

#include "foundation/error_reporter.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

const char kCorrupt[] = "Fatal! buffer overrun possible due to corrupt data";

constexpr uint32_t N = LZSS_RING_SIZE;
constexpr uint32_t F = LZSS_MAX_MATCH;
constexpr uint32_t START = N - F; // 4078: first write position of the window
constexpr uint32_t MASK = N - 1;

static_assert(std::endian::native == std::endian::little, "the first differing byte of a word is its lowest");

// The packer codes at each position either a literal (9 bits with its flag)
// or a match of 3 to 18 bytes (17 bits), whatever its length and offset. A
// parse that always takes the longest match (as the packer did before, with
// a tree of every key in the window) is one of the parses a block of
// positions allows; the packer finds the cheapest of them by dynamic
// programming, so its output is never longer. To keep that parse among the
// choices, the positions it visits get the exact longest match and the
// blocks end where it ends a token; every other position offers the match
// of the position before it, one byte on (what a literal there would leave).
//
// Positions are counted on a line of kLead blanks followed by the input: the
// window starts blank, and an input that starts with blanks may match there.
constexpr uint32_t kLead = F;
// How far back a match may start. The stream could reach N back, but the
// longest-match parse is the same parse only where its matches are the same
// length, so the window is the one it had: the tree held the START positions
// before the next, the rest of the ring being its lookahead.
constexpr uint32_t kWindow = START;
// Each level chains the positions by a hash of their first k bytes. A
// position's longest match shares the first k bytes with it on every level
// whose k it reaches, so the longest match lies on the chain of the highest
// level holding a position that really shares those k bytes, and is no
// longer than the next level's k less one: the walk ends on reaching that.
// Few levels keep each position's upkeep small; the game's data rarely walk
// far on the lowest.
constexpr uint32_t kLevelKeys[] = {3, 6, 18};
constexpr uint32_t kLevelCount = std::size(kLevelKeys);
constexpr uint32_t kHashBits = 12;
constexpr uint32_t kHashSize = 1u << kHashBits;
// A parse block spans at least this many positions and at most F - 1 more.
constexpr uint32_t kBlock = 4096;
constexpr uint32_t kBlockRoom = kBlock + F;
// Bytes read past any position: the key and the word loads beyond it.
constexpr uint32_t kReach = 24;
// The line's first and last bytes copied with zeros after them, so that
// keys near either end load whole words.
constexpr uint32_t kEdgeBytes = 96;
constexpr uint32_t kEdgeLine = kEdgeBytes - kReach - kLead;
constexpr uint32_t kLiteralBits = 9, kMatchBits = 17;
constexpr uint32_t kShortest = LZSS_THRESHOLD + 1;
static_assert(kLevelKeys[0] == kShortest && kLevelKeys[kLevelCount - 1] == F);

struct PackTables {
    uint32_t* heads;    // kLevelCount x kHashSize: the newest position of each hash
    uint32_t* chains;   // kLevelCount x N: each position's older one of the same hash
    uint32_t* cost;     // kBlockRoom + 1: bits from a block position to the block's end
    uint16_t* distance; // kBlockRoom: of each block position's match
    uint8_t* length;    // kBlockRoom: of that match, then the parse's step there
    uint8_t* first;     // kEdgeBytes
    uint8_t* last;      // kEdgeBytes
};

// Where each table lies in the work block: one after the other, the widest
// entries first so that each lies aligned.
constexpr size_t kChainsAt = size_t(kLevelCount) * kHashSize * 4;
constexpr size_t kCostAt = kChainsAt + size_t(kLevelCount) * N * 4;
constexpr size_t kDistanceAt = kCostAt + (kBlockRoom + 1) * 4;
constexpr size_t kLengthAt = kDistanceAt + kBlockRoom * 2;
constexpr size_t kFirstAt = kLengthAt + kBlockRoom;
constexpr size_t kLastAt = kFirstAt + kEdgeBytes;
constexpr size_t kTablesBytes = kLastAt + kEdgeBytes;
static_assert(kTablesBytes <= LZSS_WORK_BYTES, "the work block holds the tables");

PackTables packTables(uint8_t* work)
{
    PackTables t;
    t.heads = reinterpret_cast<uint32_t*>(work);
    t.chains = reinterpret_cast<uint32_t*>(work + kChainsAt);
    t.cost = reinterpret_cast<uint32_t*>(work + kCostAt);
    t.distance = reinterpret_cast<uint16_t*>(work + kDistanceAt);
    t.length = work + kLengthAt;
    t.first = work + kFirstAt;
    t.last = work + kLastAt;
    return t;
}

inline uint64_t loadWord(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

inline uint32_t loadHalf(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// How many of the first F bytes at a and b agree.
inline uint32_t commonLength(const uint8_t* a, const uint8_t* b)
{
    static_assert(F == 18, "two words and a half word cover a key");
    uint64_t x = loadWord(a) ^ loadWord(b);
    if (x)
        return uint32_t(std::countr_zero(x)) / 8;
    x = loadWord(a + 8) ^ loadWord(b + 8);
    if (x)
        return 8 + uint32_t(std::countr_zero(x)) / 8;
    const uint32_t y = loadHalf(a + 16) ^ loadHalf(b + 16);
    return y ? 16 + uint32_t(std::countr_zero(y)) / 8 : F;
}

// A hash of the first k bytes of a key given as its words (the first byte
// lowest), one per level.
template <uint32_t K>
inline uint32_t keyHash(uint64_t w0, uint64_t w1, uint32_t w2)
{
    constexpr uint64_t kMix0 = 0x9E3779B97F4A7C15ull, kMix1 = 0xC2B2AE3D27D4EB4Full, kMix2 = 0x165667B19E3779F9ull;
    uint64_t h;
    if constexpr (K <= 8)
        h = (w0 << (64 - 8 * K)) * kMix0;
    else if constexpr (K <= 16)
        h = w0 * kMix0 ^ (w1 << (128 - 8 * K)) * kMix1;
    else
        h = w0 * kMix0 ^ w1 * kMix1 ^ uint64_t(w2) * kMix2;
    return uint32_t(h >> (64 - kHashBits));
}

struct Found {
    uint32_t length; // 0 when none
    uint32_t distance;
};

// The match finder over one input. Table entries are line positions plus
// `base`, which each pack moves past the last one's, so entries of earlier
// packs lie out of the window and the tables need no clearing.
class Finder {
public:
    Finder(const PackTables& t, const uint8_t* input, uint32_t inputLength, uint32_t base)
        : m_t(t), m_input(input), m_end(kLead + inputLength), m_base(base)
    {
        m_lastStart = m_end > kEdgeLine ? m_end - kEdgeLine : 0;
        for (uint32_t i = 0; i < kEdgeBytes; ++i) {
            m_t.first[i] = lineByte(i);
            m_t.last[i] = lineByte(m_lastStart + i);
        }
    }

    // Where the line's bytes from x on can be read kReach wide.
    const uint8_t* at(uint32_t x) const
    {
        if (x < kLead) [[unlikely]]
            return m_t.first + x;
        if (x + kReach <= m_end) [[likely]]
            return m_input + (x - kLead);
        return m_t.last + (x - m_lastStart);
    }

    // The key's hash on every level (those whose keys do not fit before the
    // end are not used).
    void hashes(const uint8_t* key, uint32_t* h) const
    {
        const uint64_t w0 = loadWord(key), w1 = loadWord(key + 8);
        const uint32_t w2 = loadHalf(key + 16);
        [&]<size_t... Level>(std::index_sequence<Level...>) {
            ((h[Level] = keyHash<kLevelKeys[Level]>(w0, w1, w2)), ...);
        }(std::make_index_sequence<kLevelCount>{});
    }

    void insert(uint32_t x, const uint32_t* h)
    {
        const uint32_t entry = m_base + x;
        for (uint32_t level = 0; level < kLevelCount && x + kLevelKeys[level] <= m_end; ++level) {
            uint32_t* head = m_t.heads + level * kHashSize + h[level];
            m_t.chains[level * N + (entry & MASK)] = *head;
            *head = entry;
        }
    }

    // The longest match of the key at x no longer than limit; `tried` is a
    // distance to try first (0: none), which may save walking.
    Found longest(uint32_t x, const uint8_t* key, const uint32_t* h, uint32_t limit, uint32_t tried) const
    {
        Found best{0, 0};
        if (tried)
            best = {std::min(commonLength(key, at(x - tried)), limit), tried};
        const uint32_t entry = m_base + x;
        for (uint32_t level = kLevelCount; level-- > 0;) {
            const uint32_t k = kLevelKeys[level];
            if (k > limit)
                continue;
            const uint32_t cap = level + 1 < kLevelCount ? std::min(limit, kLevelKeys[level + 1] - 1) : limit;
            if (best.length >= cap)
                break;
            bool shared = false;
            for (uint32_t u = m_t.heads[level * kHashSize + h[level]]; entry - u <= kWindow;
                 u = m_t.chains[level * N + (u & MASK)]) {
                const uint32_t length = commonLength(key, at(u - m_base));
                if (length < k)
                    continue; // another key of the same hash
                shared = true;
                if (length > best.length) {
                    best = {std::min(length, limit), entry - u};
                    if (best.length >= cap)
                        break;
                }
            }
            if (shared)
                break;
        }
        return best;
    }

private:
    uint8_t lineByte(uint32_t x) const { return x < kLead ? uint8_t(' ') : x < m_end ? m_input[x - kLead] : 0; }

    PackTables m_t;
    const uint8_t* m_input;
    uint32_t m_end, m_lastStart, m_base;
};

// Writes items in groups of a flag byte and up to eight items, each group
// whole when there is room for it.
class GroupWriter {
public:
    GroupWriter(uint8_t* output, size_t room) : m_output(output), m_room(room) {}

    bool literal(uint8_t c)
    {
        m_code[0] |= m_mask;
        m_code[m_codeLength++] = c;
        return next();
    }
    bool match(uint32_t position, uint32_t length)
    {
        m_code[m_codeLength++] = uint8_t(position);
        m_code[m_codeLength++] = uint8_t(((position >> 4) & 0xF0) | (length - (LZSS_THRESHOLD + 1)));
        return next();
    }
    bool finish() { return m_codeLength == 1 || flush(); }
    size_t length() const { return m_length; }

private:
    bool next()
    {
        m_mask = uint8_t(m_mask << 1);
        return m_mask != 0 || flush();
    }
    bool flush()
    {
        if (m_codeLength > m_room - m_length)
            return false;
        std::memcpy(m_output + m_length, m_code, m_codeLength);
        m_length += m_codeLength;
        m_code[0] = 0;
        m_codeLength = 1;
        m_mask = 1;
        return true;
    }

    uint8_t* m_output;
    size_t m_room, m_length = 0;
    uint8_t m_code[17] = {};
    uint32_t m_codeLength = 1;
    uint8_t m_mask = 1;
};

// The cheapest parse of block positions [0, count), each position offering
// a literal, its match or that match a byte shorter (which lets the next
// match start a byte earlier: shorter still gained nothing on the game's
// data), then its items written. A tie goes to the longer step: fewer items
// to unpack.
bool parseBlock(const PackTables& t, const uint8_t* input, uint32_t firstLine, uint32_t count, GroupWriter* writer)
{
    t.cost[count] = 0;
    for (uint32_t j = count; j-- > 0;) {
        uint32_t best = kLiteralBits + t.cost[j + 1], step = 1;
        // A match found may reach past the block's end, which the parse
        // may not.
        const uint32_t longest = std::min<uint32_t>(t.length[j], count - j);
        if (longest > kShortest) {
            const uint32_t bits = kMatchBits + t.cost[j + longest - 1];
            if (bits <= best) {
                best = bits;
                step = longest - 1;
            }
        }
        if (longest >= kShortest) {
            const uint32_t bits = kMatchBits + t.cost[j + longest];
            if (bits <= best) {
                best = bits;
                step = longest;
            }
        }
        t.cost[j] = best;
        t.length[j] = uint8_t(step);
    }
    for (uint32_t j = 0; j < count;) {
        const uint32_t step = t.length[j];
        const uint32_t at = firstLine - kLead + j; // in the input
        if (step == 1 ? !writer->literal(input[at])
                      : !writer->match((START + at - t.distance[j]) & MASK, step))
            return false;
        j += step;
    }
    return true;
}

} // namespace

bool lzss_Pack(LzssState* s, const uint8_t* input, size_t inputLength, uint8_t* output, size_t* capacity)
{
    if (!s || !s->work || !capacity || (!input && inputLength) || (!output && *capacity)) {
        LOG_NULL_ARG();
        return false;
    }
    if (inputLength == 0) {
        LOG_ERROR("no inputdata");
        return false;
    }
    // Entries of the last pack lie more than a window before this one's.
    constexpr uint32_t kGap = N + 1;
    constexpr uint32_t kLargest = UINT32_MAX - 2 * kGap - kLead;
    if (inputLength > kLargest) {
        LOG_ERROR("input too large to pack");
        return false;
    }
    const PackTables t = packTables(s->work);
    const uint32_t lineLength = kLead + uint32_t(inputLength);
    if (s->epoch == 0 || s->epoch > UINT32_MAX - lineLength - kGap) {
        std::memset(t.heads, 0, size_t(kLevelCount) * kHashSize * 4);
        s->epoch = kGap;
    }
    const uint32_t base = s->epoch;
    s->epoch = base + lineLength + kGap;

    Finder finder(t, input, uint32_t(inputLength), base);
    GroupWriter writer(output, *capacity);
    uint32_t h[kLevelCount];
    for (uint32_t x = 0; x < kLead; ++x) {
        finder.hashes(finder.at(x), h);
        finder.insert(x, h);
    }
    // The longest-match parse's next position, and the block's first.
    uint32_t greedy = kLead, blockStart = kLead;
    Found before{0, 0}; // the match of the position before
    for (uint32_t x = kLead; x < lineLength; ++x) {
        const uint8_t* key = finder.at(x);
        finder.hashes(key, h);
        const uint32_t limit = std::min(F, lineLength - x);
        Found found{0, 0};
        if (x == greedy) {
            found = finder.longest(x, key, h, limit, before.length > kShortest ? before.distance : 0);
            greedy = x + (found.length >= kShortest ? found.length : 1);
        } else if (before.length > kShortest) {
            // One byte on, a match shorter than F (or than the input's end
            // allowed) is a byte shorter; one of F may still be F.
            found = before;
            found.length = before.length < F ? before.length - 1
                                             : std::min(commonLength(key, finder.at(x - before.distance)), limit);
        }
        finder.insert(x, h);
        const uint32_t j = x - blockStart;
        t.length[j] = uint8_t(found.length);
        t.distance[j] = uint16_t(found.distance);
        before = found;
        if (x + 1 == greedy && (greedy - blockStart >= kBlock || greedy == lineLength)) {
            if (!parseBlock(t, input, blockStart, greedy - blockStart, &writer))
                return false;
            blockStart = greedy;
        }
    }
    if (!writer.finish())
        return false;
    *capacity = writer.length();
    return true;
}

namespace {

// Reaches back before the first output byte: into the blanks the window
// starts with (its last 18 bytes start as zero). Only the first window's
// worth of output can do this, so it stays a byte at a time.
void copyFromClearedWindow(uint8_t* output, size_t out, size_t distance, uint32_t length)
{
    for (uint32_t k = 0; k < length; ++k) {
        ptrdiff_t at = ptrdiff_t(out + k) - ptrdiff_t(distance);
        output[out + k] = at >= 0 ? output[at] : at >= -ptrdiff_t(START) ? uint8_t(' ') : uint8_t(0);
    }
}

// The window is the output itself: window position p, seen from the next
// write position, lies `distance` bytes back in the output (1 .. 4096).
inline size_t matchDistance(size_t out, uint32_t position)
{
    size_t distance = (uint32_t(START + out) - position) & MASK;
    return distance == 0 ? N : distance;
}

// One item at a time with every bound checked, from a group start (*in, *out)
// to the end of the stream. Leaves the position it stopped at.
bool unpackCarefully(const uint8_t* input, size_t inputLength, size_t* inPosition, uint8_t* output,
                     size_t expectedLength, size_t* outPosition)
{
    size_t in = *inPosition, out = *outPosition;
    bool ok = false;
    while (in < inputLength) {
        uint32_t flags = input[in++];
        for (int item = 0; item < 8; ++item, flags >>= 1) {
            if (flags & 1) {
                if (in >= inputLength)
                    goto end;
                if (out >= expectedLength)
                    goto done;
                output[out++] = input[in++];
                continue;
            }
            if (inputLength - in < 2)
                goto end;
            uint32_t b0 = input[in], b1 = input[in + 1];
            in += 2;
            uint32_t position = b0 | ((b1 & 0xF0) << 4);
            uint32_t length = (b1 & 0x0F) + LZSS_THRESHOLD + 1;
            if (length > expectedLength - out)
                goto done;
            size_t distance = matchDistance(out, position);
            uint8_t* dst = output + out;
            if (distance <= out) {
                const uint8_t* src = dst - distance;
                if (distance >= length) {
                    std::memcpy(dst, src, length);
                } else {
                    for (uint32_t k = 0; k < length; ++k)
                        dst[k] = src[k];
                }
            } else {
                copyFromClearedWindow(output, out, distance, length);
            }
            out += length;
        }
    }
end:
    ok = out == expectedLength && in == inputLength;
done:
    *inPosition = in;
    *outPosition = out;
    return ok;
}

// A whole group needs at most a flag byte and eight two-byte matches; every
// item start is read 16 bytes wide (a literal's copy) and its two match
// bytes are read whatever the item is.
constexpr size_t kGroupInput = 1 + 8 * 2 + 16;
// A whole group writes at most eight longest matches, and a wide copy may
// store up to 32 bytes from any item's start: room for both.
constexpr size_t kGroupOutput = 8 * LZSS_MAX_MATCH + 32;

inline void copy8(uint8_t* dst, const uint8_t* src) { std::memcpy(dst, src, 8); }
inline void copy16(uint8_t* dst, const uint8_t* src) { std::memcpy(dst, src, 16); }

// Copies a match that starts fewer than 16 bytes back, where a wide load
// would read bytes this copy has yet to write; writes up to 24 bytes.
inline void copyNearMatch(uint8_t* dst, size_t distance, uint32_t length)
{
    const uint8_t* src = dst - distance;
    if (distance >= 8) {
        copy8(dst, src);
        copy8(dst + 8, src + 8);
        copy8(dst + 16, src + 16);
    } else if (distance == 1) {
        uint64_t run = uint64_t(src[0]) * 0x0101010101010101ull;
        std::memcpy(dst, &run, 8);
        std::memcpy(dst + 8, &run, 8);
        std::memcpy(dst + 16, &run, 8);
    } else {
        for (uint32_t k = 0; k < length; ++k)
            dst[k] = src[k];
    }
}

} // namespace

bool lzss_UnpackCareful(const uint8_t* input, size_t inputLength, uint8_t* output, size_t expectedLength)
{
    if ((!input && inputLength) || (!output && expectedLength)) {
        LOG_NULL_ARG();
        return false;
    }
    size_t in = 0, out = 0;
    if (unpackCarefully(input, inputLength, &in, output, expectedLength, &out))
        return true;
    LOG_ERROR(kCorrupt);
    return false;
}

namespace {

// Decodes whole groups from (*in, *out) while the input and the output have
// room for the largest group, so that no item inside needs a bounds check of
// its own; in the first window (Early) until the output is a window long,
// after which no match can reach back before it.
template <bool Early>
[[gnu::noinline]] void unpackGroups(const uint8_t* input, size_t inputLength, size_t* inPosition, uint8_t* output,
                                    size_t expectedLength, size_t* outPosition)
{
    size_t in = *inPosition, out = *outPosition;
    while (inputLength - in >= kGroupInput && expectedLength - out >= kGroupOutput && (!Early || out < N)) {
        uint32_t flags = input[in++];
        if (flags == 0xFF) {
            // Eight literals, as stored data comes out: one copy.
            copy8(output + out, input + in);
            in += 8;
            out += 8;
            continue;
        }
        // Mixed groups take every item the same way, a literal being a copy
        // of one byte from the input, so that which kind comes next costs no
        // guess: only matches reaching fewer than 16 bytes back (or, in the
        // first window, before the output) leave the common path.
#pragma GCC unroll 8
        for (int item = 0; item < 8; ++item) {
            // The kind selects by masks, not branches: a compiler would
            // otherwise bring back the branch on the flag bit.
            const uint32_t literal = (flags >> item) & 1;
            const size_t matchMask = size_t(literal) - 1; // all ones for a match
            const uint32_t b0 = input[in], b1 = input[in + 1];
            const uint32_t position = b0 | ((b1 & 0xF0) << 4);
            const uint32_t length = 1 + (((b1 & 0x0F) + LZSS_THRESHOLD) & uint32_t(matchMask));
            const size_t distance = ((uint32_t(START + out) - position - 1) & MASK) + 1; // 1 .. 4096
            const bool near = Early ? (distance < 16) | (distance > out) : distance < 16;
            if (matchMask & near) [[unlikely]] {
                if (!Early || distance <= out)
                    copyNearMatch(output + out, distance, length);
                else
                    copyFromClearedWindow(output, out, distance, length);
            } else {
                const uintptr_t fromInput = reinterpret_cast<uintptr_t>(input + in);
                const uintptr_t fromOutput = reinterpret_cast<uintptr_t>(output) + out - distance;
                const uint8_t* src = reinterpret_cast<const uint8_t*>(fromInput ^ ((fromInput ^ fromOutput) & matchMask));
                copy16(output + out, src);
                if (length > 16) [[unlikely]]
                    copy16(output + out + 16, src + 16);
            }
            in += 2 - literal;
            out += length;
        }
    }
    *inPosition = in;
    *outPosition = out;
}

#if defined(__x86_64__)

// The same groups with byte shuffles (SSSE3), every item the same way and
// without a branch on its kind or distance. The 16 bytes before the next
// write are kept in a register, so that a match reaching fewer than 16 bytes
// back (runs and the short repeats of pictures: most matches in the game's
// data) spreads its pattern from there rather than load what the items
// before it have only just stored, which would wait for the stores to
// retire. A literal copies 32 bytes of the input and a match from further
// back 32 bytes of the output; each item reads 32 bytes from its start.
constexpr size_t kWideGroupInput = 1 + 8 * 2 + 32;

// Row d (1..15): where each of the 32 bytes a match d back writes comes from
// in the 16 bytes before it; then which bytes the loads give (row 0: all).
struct alignas(16) SpreadRow {
    uint8_t first[16], second[16], loaded[16];
};

// Row L (1..18): the 16 bytes before the next write after an item of L
// bytes, taken from those before it and the item's two halves.
struct alignas(16) TailRow {
    uint8_t before[16], first[16], second[16];
};

constexpr uint8_t kShuffleZero = 0x80;

constexpr std::array<SpreadRow, 16> spreadRows()
{
    std::array<SpreadRow, 16> rows{};
    for (uint32_t i = 0; i < 16; ++i) {
        rows[0].first[i] = rows[0].second[i] = kShuffleZero;
        rows[0].loaded[i] = 0xFF;
    }
    for (uint32_t d = 1; d < 16; ++d)
        for (uint32_t i = 0; i < 16; ++i) {
            rows[d].first[i] = uint8_t(16 - d + i % d);
            rows[d].second[i] = uint8_t(16 - d + (16 + i) % d);
            rows[d].loaded[i] = 0;
        }
    return rows;
}

constexpr std::array<TailRow, LZSS_MAX_MATCH + 1> tailRows()
{
    std::array<TailRow, LZSS_MAX_MATCH + 1> rows{};
    for (uint32_t length = 0; length <= LZSS_MAX_MATCH; ++length)
        for (uint32_t i = 0; i < 16; ++i) {
            const int32_t at = int32_t(length) - 16 + int32_t(i); // from the item's start
            rows[length].before[i] = at < 0 ? uint8_t(16 + at) : kShuffleZero;
            rows[length].first[i] = at >= 0 && at < 16 ? uint8_t(at) : kShuffleZero;
            rows[length].second[i] = at >= 16 ? uint8_t(at - 16) : kShuffleZero;
        }
    return rows;
}

constexpr std::array<SpreadRow, 16> kSpreadRows = spreadRows();
constexpr std::array<TailRow, LZSS_MAX_MATCH + 1> kTailRows = tailRows();

[[gnu::target("ssse3")]] inline __m128i load16(const void* from)
{
    return _mm_loadu_si128(static_cast<const __m128i*>(from));
}

[[gnu::target("ssse3")]] inline __m128i row16(const uint8_t* row)
{
    return _mm_load_si128(reinterpret_cast<const __m128i*>(row));
}

// The 16 bytes before output + out, the cleared window's blanks where they
// lie before the output.
[[gnu::target("ssse3")]] __m128i tailAt(const uint8_t* output, size_t out)
{
    if (out >= 16)
        return load16(output + out - 16);
    uint8_t bytes[32];
    std::memset(bytes, ' ', 16);
    if (out)
        std::memcpy(bytes + 16, output, out);
    return load16(bytes + out);
}

// One item of a group; AllMatches where the group's flag byte says so, which
// leaves the literal's choices out (most groups of the game's data).
template <bool Early, bool AllMatches>
[[gnu::always_inline, gnu::target("ssse3")]] inline void spreadItem(const uint8_t* input, size_t& in, uint8_t* output,
                                                                     size_t& out, uint32_t literal, __m128i& tail)
{
    const size_t matchMask = AllMatches ? ~size_t(0) : size_t(literal) - 1;
    const uint32_t b0 = input[in], b1 = input[in + 1];
    const uint32_t position = b0 | ((b1 & 0xF0) << 4);
    const uint32_t length =
        AllMatches ? (b1 & 0x0F) + LZSS_THRESHOLD + 1 : 1 + (((b1 & 0x0F) + LZSS_THRESHOLD) & uint32_t(matchMask));
    const size_t distance = ((uint32_t(START + out) - position - 1) & MASK) + 1;
    uint8_t* dst = output + out;
    // In the first window a match from 16 bytes back or more may reach
    // before the output: byte by byte.
    if (Early && (matchMask & (distance > out) & (distance >= 16))) [[unlikely]] {
        copyFromClearedWindow(output, out, distance, length);
        tail = tailAt(output, out + length);
    } else {
        const size_t nearMask = size_t(0) - (matchMask & (distance < 16));
        // Literals and near matches load from the input (a near match's
        // loads go unused), far matches from the output.
        const uintptr_t fromInput = reinterpret_cast<uintptr_t>(input + in);
        const uintptr_t fromOutput = reinterpret_cast<uintptr_t>(dst) - distance;
        const uintptr_t from = fromInput ^ ((fromInput ^ fromOutput) & matchMask & ~nearMask);
        const SpreadRow& spread = kSpreadRows[distance & nearMask];
        const __m128i first =
            _mm_or_si128(_mm_shuffle_epi8(tail, row16(spread.first)),
                         _mm_and_si128(load16(reinterpret_cast<const void*>(from)), row16(spread.loaded)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), first);
        // Loaded after the store above: a match 16 to 31 bytes back reads
        // what it has just written.
        const __m128i second =
            _mm_or_si128(_mm_shuffle_epi8(tail, row16(spread.second)),
                         _mm_and_si128(load16(reinterpret_cast<const void*>(from + 16)), row16(spread.loaded)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 16), second);
        const TailRow& next = kTailRows[length];
        tail = _mm_or_si128(
            _mm_or_si128(_mm_shuffle_epi8(tail, row16(next.before)), _mm_shuffle_epi8(first, row16(next.first))),
            _mm_shuffle_epi8(second, row16(next.second)));
    }
    in += AllMatches ? 2 : 2 - literal;
    out += length;
}

template <bool Early>
[[gnu::noinline, gnu::target("ssse3")]] void unpackGroupsSpread(const uint8_t* input, size_t inputLength,
                                                                 size_t* inPosition, uint8_t* output,
                                                                 size_t expectedLength, size_t* outPosition)
{
    size_t in = *inPosition, out = *outPosition;
    __m128i tail = tailAt(output, out);
    while (inputLength - in >= kWideGroupInput && expectedLength - out >= kGroupOutput && (!Early || out < N)) {
        uint32_t flags = input[in++];
        if (flags == 0xFF) {
            const __m128i literals = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(input + in));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(output + out), literals);
            tail = _mm_alignr_epi8(literals, tail, 8);
            in += 8;
            out += 8;
        } else if (flags == 0) {
#pragma GCC unroll 8
            for (int item = 0; item < 8; ++item)
                spreadItem<Early, true>(input, in, output, out, 0, tail);
        } else {
#pragma GCC unroll 8
            for (int item = 0; item < 8; ++item)
                spreadItem<Early, false>(input, in, output, out, (flags >> item) & 1, tail);
        }
    }
    *inPosition = in;
    *outPosition = out;
}

bool canSpread()
{
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}

#else
bool canSpread() { return false; }
#endif

bool unpackFast(const uint8_t* input, size_t inputLength, uint8_t* output, size_t expectedLength, bool spread)
{
    size_t in = 0, out = 0;
#if defined(__x86_64__)
    if (spread && canSpread()) {
        unpackGroupsSpread<true>(input, inputLength, &in, output, expectedLength, &out);
        unpackGroupsSpread<false>(input, inputLength, &in, output, expectedLength, &out);
        return unpackCarefully(input, inputLength, &in, output, expectedLength, &out);
    }
#endif
    unpackGroups<true>(input, inputLength, &in, output, expectedLength, &out);
    unpackGroups<false>(input, inputLength, &in, output, expectedLength, &out);
    return unpackCarefully(input, inputLength, &in, output, expectedLength, &out);
}

} // namespace

bool lzss_Unpack(const uint8_t* input, size_t inputLength, uint8_t* output, size_t expectedLength)
{
    return lzss_UnpackFile(input, inputLength, output, expectedLength, nullptr, LOG_KIND_ERROR);
}

bool lzss_UnpackFile(const uint8_t* input, size_t inputLength, uint8_t* output, size_t expectedLength,
                     const char* name, const char* kind)
{
    if ((!input && inputLength) || (!output && expectedLength)) {
        LOG_NULL_ARG();
        return false;
    }
    if (unpackFast(input, inputLength, output, expectedLength, true))
        return true;
    log_ReportAt(kind ? kind : LOG_KIND_ERROR, __LINE__, __FILE__, kCorrupt, name ? name : log_EmptyText);
    return false;
}

bool lzss_UnpackPortable(const uint8_t* input, size_t inputLength, uint8_t* output, size_t expectedLength)
{
    if ((!input && inputLength) || (!output && expectedLength)) {
        LOG_NULL_ARG();
        return false;
    }
    if (unpackFast(input, inputLength, output, expectedLength, false))
        return true;
    LOG_ERROR(kCorrupt);
    return false;
}
