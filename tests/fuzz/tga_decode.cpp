// TGA decoding of arbitrary bytes, and what the game does next with a picture:
// conversion and encoding.
#include "renderer/image.h"
#include "renderer/tga.h"

#include <cstddef>
#include <cstdint>
#include <vector>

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
    image_Free(image);
    return 0;
}
