// LZSS packing with a 4096-byte window and one binary search tree per first
// byte (a walk starting at the topmost key that shares the first two or four
// bytes with the new one), producing the packed stream of our packed files and package members:
// groups of one flag byte (bit set: literal) and up to eight items, a match
// being two bytes of 12-bit window position and 4-bit length - 3.
#pragma once
#include <cstddef>
#include <cstdint>

enum : uint32_t {
    LZSS_RING_SIZE = 4096,
    LZSS_MAX_MATCH = 18,
    LZSS_THRESHOLD = 2, // matches this long or shorter go out as literals
    LZSS_NONE = LZSS_RING_SIZE,
    LZSS_RING_BYTES = LZSS_RING_SIZE + LZSS_MAX_MATCH - 1, // 4113: window plus the mirrored head
    LZSS_LESSER_COUNT = LZSS_RING_SIZE + 1,                // 4097
    LZSS_GREATER_COUNT = LZSS_RING_SIZE + 1 + 256,         // 4353: plus one root per first byte
    LZSS_PARENT_COUNT = LZSS_RING_SIZE + 1,                // 4097
    LZSS_TOPS_COUNT = 65536 + 8192,                        // a slot per first two bytes, 8192 for the first four
};

// The window and trees one packer works in. The file handler owns one set and
// packs without allocating; packing is therefore not re-entrant on one set.
struct LzssState {
    uint8_t* ring;     // LZSS_RING_BYTES
    uint32_t* lesser;  // LZSS_LESSER_COUNT
    uint32_t* greater; // LZSS_GREATER_COUNT
    uint32_t* parents; // LZSS_PARENT_COUNT
    uint16_t* tops;     // LZSS_TOPS_COUNT
    uint8_t* topFlags;  // LZSS_RING_SIZE
    uint32_t matchPosition;
    uint32_t matchLength;
};

// Packs input into output. *capacity is the room in output on entry and the
// packed length on success. Fails on empty input ("no inputdata" reported) and,
// without a report, when the packed stream would not fit.
bool lzss_Pack(LzssState* state, const uint8_t* input, size_t inputLength, uint8_t* output, size_t* capacity);

// Unpacks a whole stream into exactly expectedLength bytes. Corrupt or
// truncated streams are reported and refused; output is never written past
// expectedLength. Needs no state: the window is read back from the output.
// Away from the ends of both buffers it decodes whole groups with one bounds
// check each and stores wider than a match (with byte shuffles where the
// processor has them); what a refused stream leaves in output beyond the
// bytes already unpacked is unspecified.
bool lzss_Unpack(const uint8_t* input, size_t inputLength, uint8_t* output, size_t expectedLength);

// lzss_Unpack for a stream read from a file: a refusal names the file and is
// reported as `kind` (LOG_KIND_ERROR, or LOG_KIND_WARNING where the reader
// handles a damaged file itself, skipping it or keeping it aside).
bool lzss_UnpackFile(const uint8_t* input, size_t inputLength, uint8_t* output, size_t expectedLength,
                     const char* name, const char* kind);

// The same decoding one item at a time with every bound checked: the answer
// and the bytes lzss_Unpack must agree with, kept for tests and fuzzing.
bool lzss_UnpackCareful(const uint8_t* input, size_t inputLength, uint8_t* output, size_t expectedLength);

// lzss_Unpack as on a processor without byte shuffles (SSSE3), for tests
// and fuzzing on one that has them.
bool lzss_UnpackPortable(const uint8_t* input, size_t inputLength, uint8_t* output, size_t expectedLength);
