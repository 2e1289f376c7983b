// LZSS packing with a 4096-byte window, producing the packed stream of our
// packed files and package members: groups of one flag byte (bit set:
// literal) and up to eight items, a match being two bytes of 12-bit window
// position and 4-bit length - 3.
#pragma once
#include <cstddef>
#include <cstdint>

enum : uint32_t {
    LZSS_RING_SIZE = 4096,
    LZSS_MAX_MATCH = 18,
    LZSS_THRESHOLD = 2, // matches this long or shorter go out as literals
    LZSS_WORK_BYTES = 125 * 1024, // the packer's match finder and parse tables (laid out in lzss.cpp)
};

// The tables one packer works in. The file handler owns one set and packs
// without allocating; packing is therefore not re-entrant on one set. `work`
// is LZSS_WORK_BYTES aligned to 8 and may hold anything at first; `epoch`
// starts at 0 (a fresh set) and is the packer's own from then on.
struct LzssState {
    uint8_t* work;
    uint32_t epoch;
};

// Packs input into output: the cheapest parse the matches found allow, never
// longer than taking the longest match at each position. *capacity is the
// room in output on entry and the packed length on success. Fails on empty
// input ("no inputdata" reported), on input of nearly 4 GiB or more ("input
// too large to pack") and, without a report, when the packed stream would
// not fit.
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
