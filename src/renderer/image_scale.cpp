// The image record's size changes: nearest-pixel resizes and resamples,
// box-filtered halvings and shrinks, and the area-sampled scale to 16-bit
// pixels.
#include "renderer/image.h"

#include "foundation/error_reporter.h"
#include "renderer/image_detail.h"

#include <cmath>
#include <cstring>

using namespace image_detail;

namespace {

// The source index nearest to the centre of destination index i, sampling
// at ratio source pixels per destination pixel.
uint32_t nearest(uint32_t i, float ratio, uint32_t limit)
{
    uint32_t index = uint32_t(std::floor((float(i) + 0.5f) * ratio));
    return index < limit ? index : limit - 1;
}

struct ChannelSums {
    uint64_t a = 0, r = 0, g = 0, b = 0;
};

// The channel sums of the size x size pixels whose top-left one is (x, y).
ChannelSums sumBlock(const Image& source, uint32_t x, uint32_t y, uint32_t size)
{
    ChannelSums sums;
    for (uint32_t dy = 0; dy < size; ++dy)
        for (uint32_t dx = 0; dx < size; ++dx) {
            ImagePixel p{};
            readImagePixel(source, pixelAt(source, x + dx, y + dy), p);
            sums.a += p.a, sums.r += p.r, sums.g += p.g, sums.b += p.b;
        }
    return sums;
}

// Alpha x 1.25 keeps cut-out edges solid; what stays below 100 is cut.
uint8_t cutOutAlpha(uint64_t sum)
{
    uint32_t alpha = uint32_t(float(sum) * 1.25f) >> 2;
    if (alpha > 255)
        alpha = 255;
    if (alpha < 100)
        alpha = 0;
    return uint8_t(alpha);
}

// Each pixel of the result is the mean of a block of 2^shift x 2^shift source
// pixels (with cutOut, a 2 x 2 block whose alpha follows cutOutAlpha).
void averageBlocks(Image& result, const Image& source, uint32_t shift, bool cutOut)
{
    if (!result.width || !result.height)
        return;
    uint32_t s = 2 * shift;
    for (uint32_t y = 0; y < result.height; ++y)
        for (uint32_t x = 0; x < result.width; ++x) {
            ChannelSums sums = sumBlock(source, x << shift, y << shift, 1u << shift);
            uint8_t alpha = cutOut ? cutOutAlpha(sums.a) : uint8_t(sums.a >> s);
            image_WritePixel(pixelAt(result, x, y), result.format, alpha, uint8_t(sums.r >> s), uint8_t(sums.g >> s),
                             uint8_t(sums.b >> s));
        }
}

// The 2 x 2 box filter of the halving copy forms; an odd last column or row is
// dropped. Indices cannot be averaged: a palettised image keeps the top-left
// index of each block and its palette.
uint32_t halveInto(Image* destination, const Image& source, bool cutOut)
{
    if (image_IsPalettised(source.format))
        return image_ShrinkCopy(destination, &source, 1);
    Image result{};
    if (!allocateLike(&result, source, source.format, source.width / 2, source.height / 2, false)) {
        LOG_TRACE();
        return 0;
    }
    averageBlocks(result, source, 1, cutOut);
    *destination = result;
    return 1;
}

} // namespace

uint32_t image_ResizeCopy(Image* destination, const Image* source)
{
    if (!checkCopy(destination, source))
        return 0;
    uint32_t width = destination->width;
    uint32_t height = destination->height;
    Image result{};
    if (!allocateLike(&result, *source, source->format, width, height, true)) {
        LOG_TRACE();
        return 0;
    }
    if (source->width && source->height) {
        uint32_t bytes = image_BytesPerPixel(source->format);
        float xRatio = 1.0f / (float(width) / float(source->width));
        float yRatio = 1.0f / (float(height) / float(source->height));
        for (uint32_t y = 0; y < height; ++y) {
            uint32_t sy = nearest(y, yRatio, source->height);
            for (uint32_t x = 0; x < width; ++x) {
                uint32_t sx = nearest(x, xRatio, source->width);
                std::memcpy(pixelAt(result, x, y), pixelAt(*source, sx, sy), bytes);
            }
        }
    }
    *destination = result;
    return 1;
}

uint32_t image_Resize(Image* image, uint32_t width, uint32_t height)
{
    return inPlace(image, sized(width, height), image_ResizeCopy);
}

bool image_ResampleInto(Image* destination, const Image* source)
{
    if (!checkSource(source) || !checkSource(destination))
        return false;
    // Direct colour cannot be written as palette indices (there is no
    // quantiser): refused rather than leaving the old pixels and claiming success.
    if (image_IsPalettised(destination->format) && !image_IsPalettised(source->format)) {
        LOG_ERROR("Image mode is not supported");
        return false;
    }
    if (!destination->width || !destination->height || !source->width || !source->height)
        return true;
    bool indices = image_IsPalettised(destination->format) && image_IsPalettised(source->format);
    if (indices && destination->palette && source->palette) {
        // Never more entries than the destination's palette holds.
        uint32_t count =
            source->colourCount < destination->colourCount ? source->colourCount : destination->colourCount;
        std::memcpy(destination->palette, source->palette, size_t(count) * 3);
    }
    float xRatio = float(source->width) / float(destination->width);
    float yRatio = float(source->height) / float(destination->height);
    for (uint32_t y = 0; y < destination->height; ++y) {
        uint32_t sy = nearest(y, yRatio, source->height);
        for (uint32_t x = 0; x < destination->width; ++x) {
            uint32_t sx = nearest(x, xRatio, source->width);
            const uint8_t* from = pixelAt(*source, sx, sy);
            uint8_t* to = pixelAt(*destination, x, y);
            if (indices) {
                *to = *from;
                continue;
            }
            ImagePixel p;
            readImagePixel(*source, from, p);
            image_WritePixel(to, destination->format, p.a, p.r, p.g, p.b);
        }
    }
    return true;
}

uint32_t image_HalveCopy(Image* destination, const Image* source)
{
    if (!checkCopy(destination, source))
        return 0;
    return halveInto(destination, *source, false);
}

uint32_t image_Halve(Image* image) { return inPlace(image, Image{}, image_HalveCopy); }

bool image_ShrinkCopy(Image* destination, const Image* source, uint32_t shift)
{
    if (!checkCopy(destination, source))
        return false;
    uint32_t width = shift < 32 ? source->width >> shift : 0;
    uint32_t height = shift < 32 ? source->height >> shift : 0;
    bool palettised = image_IsPalettised(source->format);
    Image result{};
    if (!allocateLike(&result, *source, source->format, width, height, palettised)) {
        LOG_TRACE();
        return false;
    }
    if (palettised) {
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x)
                *pixelAt(result, x, y) = *pixelAt(*source, x << shift, y << shift);
    } else {
        averageBlocks(result, *source, shift, false);
    }
    *destination = result;
    return true;
}

uint32_t image_Shrink(Image* image, uint32_t shift)
{
    return inPlace(image, Image{}, [shift](Image* destination, const Image* source) {
        return image_ShrinkCopy(destination, source, shift);
    });
}

uint32_t image_HalveAlphaCopy(Image* destination, const Image* source)
{
    if (!checkCopy(destination, source))
        return 0;
    return halveInto(destination, *source, true);
}

uint32_t image_HalveAlpha(Image* image) { return inPlace(image, Image{}, image_HalveAlphaCopy); }

void image_AreaSample(const uint8_t* pixels, uint32_t pitch, uint32_t width, uint32_t height, float x0, float y0,
                      float bandWidth, float bandHeight, float rgb[3])
{
    // Weight of the cell at offset t of a band: the covered part of the first
    // and last cells, 1 in between.
    auto cell = [](float start, float t, float band, int64_t& index) -> float {
        index = int64_t(start + t);
        if (t == 0.0f)
            return 1.0f - (start + t - float(index));
        if (band <= t + 1.0f)
            return band - t;
        return 1.0f;
    };
    float sum[3] = {0.0f, 0.0f, 0.0f};
    float total = 0.0f;
    for (float t = 0.0f; t < bandHeight;) {
        int64_t row;
        float wy = cell(y0, t, bandHeight, row);
        for (float s = 0.0f; s < bandWidth;) {
            int64_t column;
            float wx = cell(x0, s, bandWidth, column);
            float w = wx * wy;
            if (row >= 0 && row < int64_t(height) && column >= 0 && column < int64_t(width)) {
                const uint8_t* p = pixels + size_t(row) * pitch + size_t(column) * 3;
                sum[0] += w * float(p[0]);
                sum[1] += w * float(p[1]);
                sum[2] += w * float(p[2]);
            }
            total += w;
            // A step too small to move the offset would never end the walk.
            if (s + wx <= s)
                break;
            s += wx;
        }
        if (t + wy <= t)
            break;
        t += wy;
    }
    for (int i = 0; i < 3; ++i)
        rgb[i] = total != 0.0f ? sum[i] / total : sum[i];
}

void image_ScaleFiltered16(const uint8_t* sourcePixels, uint32_t sourcePitch, uint32_t sourceWidth,
                           uint32_t sourceHeight, uint8_t* destinationPixels, uint32_t destinationPitch,
                           uint32_t destinationWidth, uint32_t destinationHeight, uint32_t is565)
{
    auto channel = [](float v) -> uint32_t {
        if (!(v > 0.0f))
            return 0;
        if (v > 255.0f)
            return 255;
        return uint32_t(v);
    };
    float yStep = 1.0f / float(destinationHeight);
    float xStep = 1.0f / float(destinationWidth);
    for (uint32_t r = 0; r < destinationHeight; ++r) {
        float y0 = (float(r) * float(sourceHeight)) * yStep;
        float y1 = (float(r + 1) * float(sourceHeight)) * yStep;
        uint8_t* out = destinationPixels + size_t(r) * destinationPitch;
        for (uint32_t c = 0; c < destinationWidth; ++c) {
            float x0 = (float(c) * float(sourceWidth)) * xStep;
            float x1 = (float(c + 1) * float(sourceWidth)) * xStep;
            float rgb[3];
            image_AreaSample(sourcePixels, sourcePitch, sourceWidth, sourceHeight, x0, y0, x1 - x0, y1 - y0, rgb);
            uint32_t red = channel(rgb[0]), green = channel(rgb[1]), blue = channel(rgb[2]);
            uint32_t word = is565 ? (red >> 3) << 11 | (green & 0xFC) << 3 | blue >> 3
                                  : (red >> 3) << 10 | (green & 0xF8) << 2 | blue >> 3;
            putWord(out + size_t(c) * 2, word);
        }
    }
}

bool image_ScaleTo565(Image* destination, const Image* source)
{
    if (!checkCopy(destination, source))
        return false;
    // The filter reads R, G, B bytes: it works on a converted copy, so the
    // source keeps its own format, alpha and colour key.
    Image rgb{};
    rgb.format = IMAGE_FORMAT_RGB24;
    if (!image_ConvertCopy(&rgb, source)) {
        LOG_TRACE();
        return false;
    }
    Image result{};
    if (!allocateLike(&result, rgb, IMAGE_FORMAT_RGB565, destination->width, destination->height, false)) {
        image_ReleaseBuffers(&rgb);
        LOG_TRACE();
        return false;
    }
    image_ScaleFiltered16(rgb.pixels, rgb.pitch, rgb.width, rgb.height, result.pixels, result.pitch, result.width,
                          result.height, 1);
    image_ReleaseBuffers(&rgb);
    *destination = result;
    return true;
}
