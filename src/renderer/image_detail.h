// What the image module's files (image.cpp, image_scale.cpp) share: the
// checks of a whole-image operation's arguments, the fresh destination, the
// pixel addresses, and the in-place forms over the copy forms.
#pragma once
#include "foundation/byte_io.h"
#include "foundation/error_reporter.h"
#include "renderer/image.h"

#include <cstddef>
#include <cstdint>

namespace image_detail {

// The source of a whole-image operation: a record with a known format and a
// pixel buffer behind every row it claims.
bool checkSource(const Image* source);
// The arguments of a "Copy" form: a destination record and a sound source.
bool checkCopy(Image* destination, const Image* source);
// Gives the destination a zero-filled buffer for its preset width and height in
// the given format, and a copy of the source's palette when palettised.
bool allocateLike(Image* destination, const Image& source, uint32_t format, uint32_t width, uint32_t height,
                  bool copyPalette);

// The 16-bit formats keep little-endian words.
inline void putWord(uint8_t* p, uint32_t w) { ByteWriter(p, 2).u16le(uint16_t(w)); }

inline const uint8_t* pixelAt(const Image& image, uint32_t x, uint32_t y)
{
    return image.pixels + size_t(y) * image.pitch + size_t(x) * image_BytesPerPixel(image.format);
}

inline uint8_t* pixelAt(Image& image, uint32_t x, uint32_t y)
{
    return image.pixels + size_t(y) * image.pitch + size_t(x) * image_BytesPerPixel(image.format);
}

// Reads a pixel of an image; a palette index the palette does not hold (or a
// palettised image without palette, as a conversion to format 1 leaves) reads
// as transparent black rather than past the palette.
inline void readImagePixel(const Image& image, const uint8_t* address, ImagePixel& out)
{
    if (image.format == IMAGE_FORMAT_PAL8 && (!image.palette || *address >= image.colourCount)) {
        out = {0, 0, 0, 0};
        return;
    }
    image_ReadPixel(address, image.palette, image.format, out);
}

// The in-place forms: the copy form builds a fresh record (with what it takes
// preset) from the image, which replaces the old buffers only on success.
template <typename CopyFn>
uint32_t inPlace(Image* image, Image fresh, CopyFn copy)
{
    if (!image) {
        LOG_NULL_ARG();
        return 0;
    }
    uint32_t result = copy(&fresh, image);
    if (!result) {
        LOG_TRACE();
        return 0;
    }
    image_FreeData(image);
    *image = fresh;
    return result;
}

// A fresh record with the size a resizing copy form takes preset.
inline Image sized(uint32_t width, uint32_t height)
{
    Image fresh{};
    fresh.width = width;
    fresh.height = height;
    return fresh;
}

} // namespace image_detail
