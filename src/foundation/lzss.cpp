#include "foundation/lzss.h"

#include "foundation/error_reporter.h"

#include <bit>
#include <cstring>

namespace {

const char kCorrupt[] = "Fatal! buffer overrun possible due to corrupt data";

constexpr uint32_t N = LZSS_RING_SIZE;
constexpr uint32_t F = LZSS_MAX_MATCH;
constexpr uint32_t START = N - F; // 4078: first write position of the window
constexpr uint32_t MASK = N - 1;

void initTree(LzssState* s)
{
    for (uint32_t i = N + 1; i < LZSS_GREATER_COUNT; ++i)
        s->greater[i] = LZSS_NONE;
    for (uint32_t i = 0; i < N; ++i)
        s->parents[i] = LZSS_NONE;
}

// Hangs position r into the tree of its first byte and leaves the longest
// earlier match of its 18-byte key in the state. An equal key replaces the
// older position, which leaves the tree.
void insertNode(LzssState* s, uint32_t r)
{
    uint8_t* ring = s->ring;
    uint32_t* lesser = s->lesser;
    uint32_t* greater = s->greater;
    uint32_t* parents = s->parents;
    const uint8_t* key = ring + r;
    int cmp = 1;
    uint32_t p = N + 1 + key[0];
    greater[r] = lesser[r] = LZSS_NONE;
    s->matchLength = 0;
    for (;;) {
        uint32_t* child = cmp >= 0 ? greater : lesser;
        if (child[p] == LZSS_NONE) {
            child[p] = r;
            parents[r] = p;
            return;
        }
        p = child[p];
        uint32_t i = 1;
        const uint8_t* other = ring + p;
        for (; i < F; ++i) {
            cmp = int(key[i]) - int(other[i]);
            if (cmp != 0)
                break;
        }
        if (i > s->matchLength) {
            s->matchPosition = p;
            s->matchLength = i;
            if (i >= F)
                break;
        }
    }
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
            do {
                q = greater[q];
            } while (greater[q] != LZSS_NONE);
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
    for (uint32_t i = 1; i <= F; ++i)
        insertNode(s, r - i);
    insertNode(s, r);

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
            insertNode(s, r);
        }
        while (i++ < last) {
            deleteNode(s, sPos);
            sPos = (sPos + 1) & MASK;
            r = (r + 1) & MASK;
            if (--len)
                insertNode(s, r);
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

bool unpackFast(const uint8_t* input, size_t inputLength, uint8_t* output, size_t expectedLength)
{
    size_t in = 0, out = 0;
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
    if (unpackFast(input, inputLength, output, expectedLength))
        return true;
    log_ReportAt(kind ? kind : LOG_KIND_ERROR, __LINE__, __FILE__, kCorrupt, name ? name : log_EmptyText);
    return false;
}
