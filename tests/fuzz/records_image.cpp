#include "race/records.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// A best-time image either loads whole or not at all; what loads writes back
// the same bytes (the two texts are always terminated).
//
// An input of the block's size is the image. A longer one than three bytes
// is laid over the default block at the offset its first three bytes give,
// so that the search reaches the value checks of every table rather than
// stopping at the size.
//
// The default block is made once: an input that loads puts it back before
// the next, one that is refused must have left it as it was.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::vector<uint8_t> defaults = [] {
        records_Reset();
        return records_WriteImage();
    }();
    static RecordBlock* const defaultBlock = [] {
        auto* copy = new RecordBlock;
        std::memcpy(copy, records_GetTable(nullptr), sizeof *copy);
        return copy;
    }();
    static bool changed = false;
    if (changed) {
        records_Reset();
        records_GetTable(nullptr);
        changed = false;
    }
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
        if (std::memcmp(records_GetTable(nullptr), defaultBlock, sizeof *defaultBlock) != 0)
            std::abort();
        return 0;
    }
    changed = true;
    image[176800 + 63] = 0;
    image[176864 + 63] = 0;
    if (records_WriteImage() != image)
        std::abort();
    return 0;
}
