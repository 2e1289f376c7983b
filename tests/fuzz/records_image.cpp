#include "race/records.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// A best-time image either loads whole or not at all; what loads writes back
// the same bytes (the two texts are always terminated).
//
// An input of the block's size is the image (the seed runs give whole
// images). A longer one than three bytes is laid over the default block at
// the offset its first three bytes give, so that the search reaches the
// value checks of every table rather than stopping at the size.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::vector<uint8_t> defaults = [] {
        records_Reset();
        return records_WriteImage();
    }();
    // The block as the last input left it: a refused image must not change
    // it. Copied after each image that loads rather than filled with the
    // defaults again, which cost more than the load.
    static RecordBlock* const expected = [] {
        auto* copy = new RecordBlock;
        std::memcpy(copy, records_GetTable(nullptr), sizeof *copy);
        return copy;
    }();
    // One buffer for every input: a block's worth allocated for each would
    // cost more than the reading.
    static std::vector<uint8_t> image(RECORDS_FILE_SIZE);
    const uint8_t* input = image.data();
    size_t inputSize = RECORDS_FILE_SIZE;
    if (size == RECORDS_FILE_SIZE) {
        std::memcpy(image.data(), data, size);
    } else if (size > 3) {
        const size_t offset = (size_t(data[0]) | size_t(data[1]) << 8 | size_t(data[2]) << 16) % RECORDS_FILE_SIZE;
        std::memcpy(image.data(), defaults.data(), RECORDS_FILE_SIZE);
        std::memcpy(image.data() + offset, data + 3, std::min(size - 3, size_t(RECORDS_FILE_SIZE) - offset));
    } else {
        input = data; // too short for anything but a refusal
        inputSize = size;
    }
    if (!records_ReadImage(input, inputSize)) {
        if (std::memcmp(records_GetTable(nullptr), expected, sizeof *expected) != 0)
            std::abort();
        return 0;
    }
    std::memcpy(expected, records_GetTable(nullptr), sizeof *expected);
    image[176800 + 63] = 0;
    image[176864 + 63] = 0;
    static std::vector<uint8_t> written;
    records_WriteImage(&written);
    if (written != image)
        std::abort();
    return 0;
}

// The search works on overlays: whole images (a block's size) cost libFuzzer
// a copy of fresh pages for every input and reach no check an overlay does
// not. A whole image among the seeds is cut to an overlay at the offset of
// its first bytes.
extern "C" size_t vrax_FuzzMaxLen() { return 4096; }
