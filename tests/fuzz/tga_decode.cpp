// TGA decoding of arbitrary bytes, and what the game does next with a picture:
// encoding, conversion and the whole-image operations on whatever shape,
// format and palette the decoder let through.
#include "renderer/image.h"
#include "renderer/tga.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// Runs the image operations in a chain on a copy, so the decoded source stays intact for the crop,
// blit and scaling that read it later.
void exercise(const Image& source, const uint8_t* data, size_t size)
{
    // Parameters come from the input itself, seven bytes apart and wrapping round: with 10 bytes,
    // param(2) reads data[4].
    auto param = [&](size_t i) -> uint32_t { return size ? data[(i * 7) % size] : 0; };
    Image work{};
    if (!image_Copy(&work, &source))
        return;
    image_Halve(&work);
    // The added 1 keeps the new size above zero, at most 19 by 13.
    image_Resize(&work, param(1) % 19 + 1, param(2) % 13 + 1);
    image_SetCanvas(&work, work.width + param(3) % 5, work.height + param(4) % 5);
    image_Transpose(&work);
    image_Shrink(&work, param(5) % 3);
    image_HalveAlpha(&work);
    Image crop{};
    // Offsets run from -128 to 127 and sizes from 0 to 8, so empty and out-of-bounds crops are
    // tried too.
    if (image_Crop(&crop, &source, int32_t(param(6)) - 128, int32_t(param(7)) - 128, param(8) % 9, param(9) % 9)) {
        image_Blit(&crop, int32_t(param(10)) - 128, int32_t(param(11)) - 128, &source);
        image_ReleaseBuffers(&crop);
    }
    Image filtered{};
    filtered.width = param(12) % 17;
    filtered.height = param(13) % 17;
    if (image_ScaleTo565(&filtered, &source))
        image_ReleaseBuffers(&filtered);
    image_ScaleColours(&work, 1.5f, 0.5f, 2.0f);
    image_ReleaseBuffers(&work);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Image* image = tga_Decode(nullptr, data, size);
    if (!image)
        return 0;
    std::vector<uint8_t> encoded;
    tga_EncodeBytes(image, encoded);
    Image converted{};
    converted.format = IMAGE_FORMAT_BGRA32;
    if (image_ConvertCopy(&converted, image))
        image_ReleaseBuffers(&converted);
    // The 64-bit product cannot wrap; 64 by 64 is still exercised, 65 by 64 is not.
    if (uint64_t(image->width) * image->height <= 4096)
        exercise(*image, data, size);
    image_Free(image);
    return 0;
}
