#include "foundation/lzss.h"

#include "foundation/error_reporter.h"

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

bool lzss_Unpack(const uint8_t* input, size_t inputLength, uint8_t* output, size_t expectedLength)
{
    if ((!input && inputLength) || (!output && expectedLength)) {
        LOG_NULL_ARG();
        return false;
    }
    size_t in = 0, out = 0;
    while (in < inputLength) {
        uint32_t flags = input[in++];
        for (int item = 0; item < 8; ++item, flags >>= 1) {
            if (flags & 1) {
                if (in >= inputLength)
                    goto end;
                if (out >= expectedLength)
                    goto corrupt;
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
                goto corrupt;
            // The window is the output itself: window position p, seen from the
            // next write position, lies `distance` bytes back in the output.
            uint32_t writePosition = uint32_t((START + out) & MASK);
            size_t distance = (writePosition - position) & MASK;
            if (distance == 0)
                distance = N;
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
                // Reaches back before the first output byte: into the blanks
                // the window starts with (its last 18 bytes start as zero).
                for (uint32_t k = 0; k < length; ++k) {
                    ptrdiff_t at = ptrdiff_t(out + k) - ptrdiff_t(distance);
                    dst[k] = at >= 0 ? output[at] : at >= -ptrdiff_t(START) ? uint8_t(' ') : uint8_t(0);
                }
            }
            out += length;
        }
    }
end:
    if (out == expectedLength && in == inputLength)
        return true;
corrupt:
    LOG_ERROR(kCorrupt);
    return false;
}
