#include "race/records.h"

#include <cstdlib>

// A best-time image either loads whole or not at all; what loads writes back
// the same bytes (the two texts are always terminated).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    records_Reset();
    std::vector<uint8_t> before = records_WriteImage();
    if (!records_ReadImage(data, size)) {
        if (records_WriteImage() != before)
            std::abort();
        return 0;
    }
    std::vector<uint8_t> expected(data, data + size);
    expected[176800 + 63] = 0;
    expected[176864 + 63] = 0;
    if (records_WriteImage() != expected)
        std::abort();
    return 0;
}
