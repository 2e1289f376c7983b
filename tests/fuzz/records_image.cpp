#include "race/records.h"

#include <algorithm>
#include <cstdlib>

// A best-time image either loads whole or not at all; what loads writes back
// the same bytes (the two texts are always terminated).
//
// An input of the block's size is the image. A longer one than three bytes
// is laid over the default block at the offset its first three bytes give,
// so that the search reaches the value checks of every table rather than
// stopping at the size.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    records_Reset();
    const std::vector<uint8_t> before = records_WriteImage();
    std::vector<uint8_t> image(data, data + size);
    if (size != RECORDS_FILE_SIZE && size > 3) {
        const size_t offset = (size_t(data[0]) | size_t(data[1]) << 8 | size_t(data[2]) << 16) % RECORDS_FILE_SIZE;
        image = before;
        const size_t n = std::min(size - 3, size_t(RECORDS_FILE_SIZE) - offset);
        std::copy(data + 3, data + 3 + n, image.begin() + long(offset));
    }
    if (!records_ReadImage(image.data(), image.size())) {
        if (records_WriteImage() != before)
            std::abort();
        return 0;
    }
    image[176800 + 63] = 0;
    image[176864 + 63] = 0;
    if (records_WriteImage() != image)
        std::abort();
    return 0;
}
