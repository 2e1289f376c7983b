#include "foundation/lzss.h"

#include "foundation/error_reporter.h"

#include <array>
#include <bit>
#include <cstring>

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

// Where two keys in the window first differ after their common first byte,
// F when they are equal: word compares, as long matches fill most data.
inline uint32_t keysDifferAt(const uint8_t* a, const uint8_t* b)
{
    static_assert(F == 18, "two words and a byte cover a key after its first byte");
    uint64_t x, y;
    std::memcpy(&x, a + 1, 8);
    std::memcpy(&y, b + 1, 8);
    if (x != y)
        return 1 + uint32_t(std::countr_zero(x ^ y)) / 8;
    std::memcpy(&x, a + 9, 8);
    std::memcpy(&y, b + 9, 8);
    if (x != y)
        return 9 + uint32_t(std::countr_zero(x ^ y)) / 8;
    return a[17] == b[17] ? F : 17;
}

inline bool keysEqual(const uint8_t* a, const uint8_t* b) { return a[0] == b[0] && keysDifferAt(a, b) == F; }

// Where a walk starts. A tree's keys that begin with the same bytes lie
// together in its order, so the walk of any key that begins with them passes
// through the topmost of them, and every node above that one matches fewer of
// the key's bytes: starting there gives the same walk below it and the same
// longest match. The topmost node of each first two bytes is kept exactly
// (a table by the pair), that of the first four where the quad's slot of a
// smaller table is free for it; a flag on each top says which it is, so the
// tree's changes find the tops they move without looking them up.
constexpr uint16_t kNoTop = 0xFFFF;
constexpr uint32_t kQuadBits = 13;
static_assert(LZSS_TOPS_COUNT == 65536 + (1u << kQuadBits), "a slot per pair and the quads' slots");
constexpr uint8_t kPairTop = 1, kQuadTop = 2;

// The first two and four bytes of the key at p, the first byte highest, so
// that they order as their keys do.
inline uint32_t pairAt(const uint8_t* ring, uint32_t p) { return uint32_t(ring[p]) << 8 | ring[p + 1]; }

inline uint32_t quadAt(const uint8_t* ring, uint32_t p)
{
    uint32_t v;
    std::memcpy(&v, ring + p, 4);
    return __builtin_bswap32(v);
}

inline uint16_t* quadSlot(const LzssState* s, uint32_t quad)
{
    return s->tops + 65536 + ((quad * 2654435761u) >> (32 - kQuadBits));
}

inline void setPairTop(LzssState* s, uint32_t pair, uint32_t node)
{
    s->tops[pair] = uint16_t(node);
    if (node != kNoTop)
        s->topFlags[node] |= kPairTop;
}

inline void setQuadTop(LzssState* s, uint16_t* slot, uint32_t node)
{
    *slot = uint16_t(node);
    if (node != kNoTop)
        s->topFlags[node] |= kQuadTop;
}

// The topmost node at or under y whose head (as headOf gives it) is `head`,
// kNoTop if none: the keys under y are searched by their heads alone.
template <uint32_t (*headOf)(const uint8_t*, uint32_t)>
uint32_t topUnder(const LzssState* s, uint32_t y, uint32_t head)
{
    while (y != LZSS_NONE) {
        const uint32_t at = headOf(s->ring, y);
        if (at == head)
            return y;
        y = head < at ? s->lesser[y] : s->greater[y];
    }
    return kNoTop;
}

void initTree(LzssState* s)
{
    for (uint32_t i = N + 1; i < LZSS_GREATER_COUNT; ++i)
        s->greater[i] = LZSS_NONE;
    for (uint32_t i = 0; i < N; ++i)
        s->parents[i] = LZSS_NONE;
    std::memset(s->tops, 0xFF, LZSS_TOPS_COUNT * sizeof s->tops[0]);
    std::memset(s->topFlags, 0, N);
}

// Hangs position r into the tree of its first byte and leaves the longest
// earlier match of its 18-byte key in the state. An equal key replaces the
// older position, which leaves the tree.
//
// *equalBefore is the position whose equal key the insert before this one
// replaced (LZSS_NONE if none). Inside a long match the next position's key
// most often equals the one after it: when that position is still in the
// tree with an equal key, the walk from the root would end there (the keys in
// a tree are distinct and only an equal key reaches the full length), so it
// is replaced at once, with the same tree and match the walk would give.
void insertNode(LzssState* s, uint32_t r, uint32_t* equalBefore)
{
    uint8_t* ring = s->ring;
    uint32_t* lesser = s->lesser;
    uint32_t* greater = s->greater;
    uint32_t* parents = s->parents;
    const uint8_t* key = ring + r;
    greater[r] = lesser[r] = LZSS_NONE;
    uint32_t p = (*equalBefore + 1) & MASK;
    if (*equalBefore != LZSS_NONE && parents[p] != LZSS_NONE && keysEqual(key, ring + p)) {
        s->matchPosition = p;
        s->matchLength = F;
    } else {
        const uint32_t pair = pairAt(ring, r);
        const uint32_t quad = quadAt(ring, r);
        uint16_t* slot = quadSlot(s, quad);
        uint32_t* child;
        s->topFlags[r] = 0;
        if (s->tops[pair] == kNoTop) {
            // No key begins with these two bytes: the walk from the root
            // matches no more than the first, every step decided by the
            // second, and ends at a leaf. A literal goes out.
            p = N + 1 + key[0];
            child = greater;
            const uint32_t second = key[1];
            while (child[p] != LZSS_NONE) {
                p = child[p];
                if (second > ring[p + 1]) {
                    child = greater;
                } else {
                    child = lesser;
                    asm("" : "+r"(child));
                }
            }
            child[p] = r;
            parents[r] = p;
            setPairTop(s, pair, r);
            if (*slot == kNoTop)
                setQuadTop(s, slot, r);
            s->matchLength = 0;
            *equalBefore = LZSS_NONE;
            return;
        }
        // From the top of the quad where it is known, else of the pair; the
        // quad's top, met on the way, takes a free slot.
        bool claim = false;
        if (*slot != kNoTop && quadAt(ring, *slot) == quad) {
            p = *slot;
        } else {
            p = s->tops[pair];
            claim = *slot == kNoTop;
        }
        uint32_t matchLength = 0;
        for (;;) {
            const uint8_t* other = ring + p;
            const uint32_t i = keysDifferAt(key, other);
            if (i >= F)
                break;
            if (i > matchLength) {
                if (claim && i >= 4) {
                    setQuadTop(s, slot, p);
                    claim = false;
                }
                s->matchPosition = p;
                matchLength = i;
            }
            // A branch, not a select: the processor walks on along the way
            // it guesses while the bytes of the node are still loading, where
            // a select would make every step wait for them.
            if (key[i] >= other[i]) {
                child = greater;
            } else {
                child = lesser;
                asm("" : "+r"(child));
            }
            if (child[p] == LZSS_NONE) {
                child[p] = r;
                parents[r] = p;
                if (claim)
                    setQuadTop(s, slot, r);
                s->matchLength = matchLength;
                *equalBefore = LZSS_NONE;
                return;
            }
            p = child[p];
        }
        s->matchPosition = p;
        s->matchLength = F;
    }
    // r takes the place of p, whose key is the same, and its tops.
    const uint8_t tops = s->topFlags[p];
    s->topFlags[r] = tops;
    if (tops) [[unlikely]] {
        s->topFlags[p] = 0;
        if (tops & kPairTop)
            s->tops[pairAt(ring, r)] = uint16_t(r);
        if (tops & kQuadTop)
            *quadSlot(s, quadAt(ring, r)) = uint16_t(r);
    }
    *equalBefore = p;
    parents[r] = parents[p];
    lesser[r] = lesser[p];
    greater[r] = greater[p];
    parents[lesser[p]] = r;
    parents[greater[p]] = r;
    if (greater[parents[p]] == p)
        greater[parents[p]] = r;
    else
        lesser[parents[p]] = r;
    parents[p] = LZSS_NONE;
}

void deleteNode(LzssState* s, uint32_t p)
{
    uint32_t* lesser = s->lesser;
    uint32_t* greater = s->greater;
    uint32_t* parents = s->parents;
    const uint8_t* ring = s->ring;
    uint32_t q;
    if (parents[p] == LZSS_NONE)
        return;
    if (lesser[p] == LZSS_NONE) {
        q = greater[p];
    } else if (greater[p] == LZSS_NONE) {
        q = lesser[p];
    } else {
        q = lesser[p];
        if (greater[q] != LZSS_NONE) {
            uint8_t spineTops = 0;
            do {
                spineTops |= s->topFlags[q];
                q = greater[q];
            } while (greater[q] != LZSS_NONE);
            // q rises above the right spine it ends: where the top of its
            // pair or quad lay on that spine, q is that top now.
            if (spineTops) [[unlikely]] {
                const uint32_t pair = pairAt(ring, q), quad = quadAt(ring, q);
                for (uint32_t y = lesser[p]; y != q; y = greater[y]) {
                    const uint8_t tops = s->topFlags[y];
                    if ((tops & kPairTop) && pairAt(ring, y) == pair) {
                        s->topFlags[y] &= uint8_t(~kPairTop);
                        setPairTop(s, pair, q);
                    }
                    if ((tops & kQuadTop) && quadAt(ring, y) == quad) {
                        s->topFlags[y] &= uint8_t(~kQuadTop);
                        setQuadTop(s, quadSlot(s, quad), q);
                    }
                }
            }
            greater[parents[q]] = lesser[q];
            parents[lesser[q]] = parents[q];
            lesser[q] = lesser[p];
            parents[lesser[p]] = q;
        }
        greater[q] = greater[p];
        parents[greater[p]] = q;
    }
    parents[q] = parents[p];
    if (greater[parents[p]] == p)
        greater[parents[p]] = q;
    else
        lesser[parents[p]] = q;
    parents[p] = LZSS_NONE;
    // The keys p topped are all under the node now in its place.
    const uint8_t tops = s->topFlags[p];
    if (tops) [[unlikely]] {
        s->topFlags[p] = 0;
        if (tops & kPairTop) {
            const uint32_t pair = pairAt(ring, p);
            setPairTop(s, pair, topUnder<pairAt>(s, q, pair));
        }
        if (tops & kQuadTop) {
            const uint32_t quad = quadAt(ring, p);
            setQuadTop(s, quadSlot(s, quad), topUnder<quadAt>(s, q, quad));
        }
    }
}

} // namespace

bool lzss_Pack(LzssState* s, const uint8_t* input, size_t inputLength, uint8_t* output, size_t* capacity)
{
    if (!s || !capacity || (!input && inputLength) || (!output && *capacity)) {
        LOG_NULL_ARG();
        return false;
    }
    if (inputLength == 0) {
        LOG_ERROR("no inputdata");
        return false;
    }
    uint8_t* ring = s->ring;
    const size_t room = *capacity;
    size_t outLength = 0;
    size_t in = 0;

    initTree(s);
    // Bytes of the window not yet written take part in the tree order, so they
    // start the same on every pack: the same input always packs the same.
    std::memset(ring, 0, LZSS_RING_BYTES);
    std::memset(ring, ' ', START);
    uint32_t sPos = 0, r = START;
    uint32_t len = 0;
    while (len < F && in < inputLength)
        ring[r + len++] = input[in++];
    uint32_t equalBefore = LZSS_NONE;
    for (uint32_t i = 1; i <= F; ++i)
        insertNode(s, r - i, &equalBefore);
    insertNode(s, r, &equalBefore);

    uint8_t code[17];
    code[0] = 0;
    uint32_t codeLength = 1;
    uint8_t mask = 1;
    do {
        if (s->matchLength > len)
            s->matchLength = len;
        if (s->matchLength <= LZSS_THRESHOLD) {
            s->matchLength = 1;
            code[0] |= mask;
            code[codeLength++] = ring[r];
        } else {
            code[codeLength++] = uint8_t(s->matchPosition);
            code[codeLength++] = uint8_t(((s->matchPosition >> 4) & 0xF0) | (s->matchLength - (LZSS_THRESHOLD + 1)));
        }
        mask = uint8_t(mask << 1);
        if (mask == 0) {
            if (codeLength > room - outLength)
                return false;
            std::memcpy(output + outLength, code, codeLength);
            outLength += codeLength;
            code[0] = 0;
            codeLength = 1;
            mask = 1;
        }
        uint32_t last = s->matchLength;
        uint32_t i = 0;
        for (; i < last && in < inputLength; ++i) {
            uint8_t c = input[in++];
            deleteNode(s, sPos);
            ring[sPos] = c;
            if (sPos < F - 1)
                ring[sPos + N] = c;
            sPos = (sPos + 1) & MASK;
            r = (r + 1) & MASK;
            insertNode(s, r, &equalBefore);
        }
        while (i++ < last) {
            deleteNode(s, sPos);
            sPos = (sPos + 1) & MASK;
            r = (r + 1) & MASK;
            if (--len)
                insertNode(s, r, &equalBefore);
        }
    } while (len > 0);
    if (codeLength > 1) {
        if (codeLength > room - outLength)
            return false;
        std::memcpy(output + outLength, code, codeLength);
        outLength += codeLength;
    }
    *capacity = outLength;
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
