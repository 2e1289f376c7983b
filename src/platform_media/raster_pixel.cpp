// Draw-call set-up, texture sampling and the clear and read helpers of the
// software rasterizer.
#include "platform_media/raster.h"
#include "platform_media/raster_detail.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace raster {

namespace detail {

namespace {

// Counts only the arguments the operation reads: SelectArg1 with the texture in a2 gives false, as
// does any operation without a case here. setUpPipeline() relies on this to leave unread textures
// unbound.
bool usesTexture(TextureOp op, TextureArg a1, TextureArg a2)
{
    switch (op) {
    case TextureOp::SelectArg1: return a1 == TextureArg::Texture;
    case TextureOp::SelectArg2: return a2 == TextureArg::Texture;
    case TextureOp::Modulate: return a1 == TextureArg::Texture || a2 == TextureArg::Texture;
    case TextureOp::Disable: break;
    }
    return false;
}

// Maps any texel index, negative ones included, into 0 .. size - 1. The size must be positive,
// since the mirror and general wrap paths divide by it.
int32_t rasterPixelAddress(int32_t i, int32_t size, Address mode)
{
    switch (mode) {
    case Address::Clamp: return i < 0 ? 0 : (i >= size ? size - 1 : i);
    case Address::Mirror: {
        // The pattern repeats every two sizes, the second half reversed. With size 4 the period is
        // 8: index 5 gives 7 - 5 = 2, and index -1 becomes 7, then 0.
        const int32_t period = size * 2;
        int32_t m = i % period;
        if (m < 0)
            m += period;
        return m >= size ? period - 1 - m : m;
    }
    case Address::Wrap: break;
    }
    // Masking also wraps negative indices in two's complement: -1 & 7 is 7 for size 8.
    if ((size & (size - 1)) == 0)
        return i & (size - 1);
    const int32_t m = i % size;
    // The remainder takes the sign of i, so with size 6 index -1 leaves -1 and needs the size
    // added to reach 5.
    return m < 0 ? m + size : m;
}

// Texture coordinates in 1/256 texel of one level.
struct TexelCoord {
    int32_t u, v;
};

uint32_t samplePoint(const Texture::Level& level, const Stage& stage, TexelCoord c)
{
    // The shift rounds down rather than towards zero, so a coordinate of -1 falls in texel -1 and
    // is then addressed by the stage's mode, not merged into texel 0.
    const int32_t x = rasterPixelAddress(c.u >> 8, level.width, stage.addressU);
    const int32_t y = rasterPixelAddress(c.v >> 8, level.height, stage.addressV);
    return level.texels[static_cast<size_t>(y) * static_cast<size_t>(level.stride) + static_cast<size_t>(x)];
}

// Bilinear filtering between the four texel centres around the sample
// point, with 8-bit weights that always sum to 256 so a flat texture stays
// exact.
__m128i sampleBilinear(const Texture::Level& level, const Stage& stage, TexelCoord c)
{
    // Texel centres lie at 128 in these units, so taking half a texel off makes the whole part the
    // left or upper neighbour and the low eight bits the weight. For c.u = 300, fu is 172: texels
    // 0 and 1, fraction 172.
    const int32_t fu = c.u - 128, fv = c.v - 128;
    const int32_t x0 = rasterPixelAddress(fu >> 8, level.width, stage.addressU);
    // Each neighbour is addressed on its own, after the + 1, so at an edge Wrap pairs the last
    // column with the first and Clamp repeats the edge texel.
    const int32_t x1 = rasterPixelAddress((fu >> 8) + 1, level.width, stage.addressU);
    const int32_t y0 = rasterPixelAddress(fv >> 8, level.height, stage.addressV);
    const int32_t y1 = rasterPixelAddress((fv >> 8) + 1, level.height, stage.addressV);
    const uint32_t* row0 = level.texels + static_cast<size_t>(y0) * static_cast<size_t>(level.stride);
    const uint32_t* row1 = level.texels + static_cast<size_t>(y1) * static_cast<size_t>(level.stride);
    return bilinear(row0[x0], row0[x1], row1[x0], row1[x1], fu & 255, fv & 255);
}

// Returns the colour unpacked for either filter, so that sampleTexture() can blend two levels
// before packing once.
__m128i sampleLevel(const Texture& texture, int32_t index, const Stage& stage, Filter filter, float u, float v)
{
    const Texture::Level level = texture.level(index);
    TexelCoord c;
    if (texture.powerOfTwo()) {
        // Every level is an exact halving: one conversion at the top level,
        // shifted down, so all levels (and the span fast path) agree.
        c.u = floorToInt(u * static_cast<float>(texture.width()) * 256.0f) >> index;
        c.v = floorToInt(v * static_cast<float>(texture.height()) * 256.0f) >> index;
    } else {
        // The shift above holds only for exact halvings, so other sizes scale by the level's own
        // dimensions.
        c.u = floorToInt(u * static_cast<float>(level.width) * 256.0f);
        c.v = floorToInt(v * static_cast<float>(level.height) * 256.0f);
    }
    if (filter == Filter::Linear)
        return sampleBilinear(level, stage, c);
    return unpack(samplePoint(level, stage, c));
}

} // namespace

// The lod is in 1/256 of a level: 256 means level 1, and zero or less means magnification, which
// uses level 0 with magFilter.
uint32_t sampleTexture(const Texture& texture, const Stage& stage, float u, float v, int32_t lod)
{
    const int32_t last = texture.levels() - 1;
    if (lod <= 0 || stage.mipFilter == MipFilter::None || last == 0) {
        const Filter filter = lod <= 0 ? stage.magFilter : stage.minFilter;
        return pack(sampleLevel(texture, 0, stage, filter, u, v));
    }
    if (stage.mipFilter == MipFilter::Point) {
        // Rounds to the nearest level: a lod of 383 still gives level 1, 384 gives level 2.
        const int32_t level = std::min((lod + 128) >> 8, last);
        return pack(sampleLevel(texture, level, stage, stage.minFilter, u, v));
    }
    // A lod of 640 splits into level 2 and fraction 128, halfway to level 3.
    int32_t level = lod >> 8, frac = lod & 255;
    // Dropping the fraction at the last level makes the return below happen before level + 1,
    // which does not exist there, is sampled.
    if (level >= last) {
        level = last;
        frac = 0;
    }
    const __m128i a = sampleLevel(texture, level, stage, stage.minFilter, u, v);
    if (frac == 0)
        return pack(a);
    const __m128i b = sampleLevel(texture, level + 1, stage, stage.minFilter, u, v);
    return pack(lerp256(a, b, frac));
}

// Returns false when there is nothing to draw, possibly with p partly filled. Depth and texture
// fields are written only when usable and otherwise keep what p held, so p should come in fresh
// rather than from an earlier draw.
bool setUpPipeline(Pipeline& p, const Target& target, const DepthBuffer* depth, const State& state)
{
    if (!target.pixels || target.width <= 0 || target.height <= 0)
        return false;
    p.pixels = static_cast<uint8_t*>(target.pixels);
    p.pitch = target.pitch;
    p.format = target.format;
    p.pixelBytes = target.format == TargetFormat::Rgb565 ? 2 : 4;
    p.clipLeft = std::max(0, state.clip.left);
    p.clipTop = std::max(0, state.clip.top);
    p.clipRight = std::min(target.width, state.clip.right);
    p.clipBottom = std::min(target.height, state.clip.bottom);
    if (p.clipLeft >= p.clipRight || p.clipTop >= p.clipBottom)
        return false;

    if (state.zEnable && depth && depth->data && (depth->bits == 16 || depth->bits == 24 || depth->bits == 32)) {
        p.depth = static_cast<uint8_t*>(depth->data);
        p.depthPitch = depth->pitch;
        p.depthBits = depth->bits;
        p.depthBytes = depth->bits == 16 ? 2 : 4;
        p.zFunc = state.zFunc;
        p.zWrite = state.zWrite;
        const uint32_t bias = static_cast<uint32_t>(std::clamp(state.zBias, 0, 16));
        // The bias counts steps of a 16-bit depth, scaled up for finer buffers: 3 becomes 3 << 8 =
        // 768 at 24 bits. The check on bits above keeps the shift from being negative.
        p.depthBias = bias << (depth->bits - 16);
    }

    p.flat = state.shade == Shade::Flat;
    p.stageCount = 0;
    for (int i = 0; i < 2; ++i) {
        const Stage& st = state.stages[i];
        // The first disabled stage ends the chain, so stage 1 is ignored when stage 0 is disabled.
        if (st.colourOp == TextureOp::Disable)
            break;
        p.stages[i] = st;
        p.stageCount = i + 1;
        const bool textured = usesTexture(st.colourOp, st.colourArg1, st.colourArg2) ||
                              usesTexture(st.alphaOp, st.alphaArg1, st.alphaArg2);
        if (textured && st.texture && st.texture->valid()) {
            p.stageTexture[i] = st.texture;
            // The lod matters only if it can change what sampleTexture() does: choose between
            // different filters, or pick among several levels.
            p.needLod[i] =
                st.minFilter != st.magFilter || (st.mipFilter != MipFilter::None && st.texture->levels() > 1);
        }
    }
    p.specular = state.specular;
    p.fog = state.fog;
    p.fogColour = _mm_and_si128(kRgbMask(), unpack(state.fogColour));
    p.alphaTest = state.alphaTest;
    p.alphaFunc = state.alphaFunc;
    p.alphaRef = state.alphaRef;
    p.blend = state.alphaBlend;
    p.srcBlend = state.srcBlend;
    p.destBlend = state.destBlend;
    p.colourKey = state.colourKey;
    // Must follow all the assignments above, because the choice of span routine is made from the
    // finished p.
    p.span = prepareFastSpan(p);
    if (!p.span)
        p.span = genericSpan;
    return true;
}

} // namespace detail

using namespace detail;

namespace {

// Right and bottom are exclusive. A box with right <= left or bottom <= top is empty, and the
// loops over it simply do not run.
struct Box {
    int32_t left, top, right, bottom;
};

// Sets pixels left .. right - 1 of a row (of unknown alignment) to value.
template <typename T>
void fillRow(uint8_t* row, int32_t left, int32_t right, T value)
{
    // Copying from a prepared line with memcpy avoids aligned stores of T. A run of 100 pixels
    // takes one copy of 64 and one of 36.
    T line[64];
    std::fill(std::begin(line), std::end(line), value);
    for (int32_t x = left; x < right; x += 64) {
        const int32_t n = std::min(64, right - x);
        std::memcpy(row + static_cast<ptrdiff_t>(x) * static_cast<ptrdiff_t>(sizeof(T)), line,
                    static_cast<size_t>(n) * sizeof(T));
    }
}

Box cut(const Target& target, const Rect& rect)
{
    return {std::max(0, rect.left), std::max(0, rect.top), std::min(target.width, rect.right),
            std::min(target.height, rect.bottom)};
}

} // namespace

void clearColour(const Target& target, const Rect& rect, uint32_t argb)
{
    if (!target.pixels)
        return;
    const Box box = cut(target, rect);
    const int32_t bytes = target.format == TargetFormat::Rgb565 ? 2 : 4;
    // One pixel's bytes, repeated along each row.
    uint8_t pixel[4];
    // The colour is converted once by the same writeTarget() format code; only the first two bytes
    // are used for Rgb565.
    writeTarget(target.format, pixel, argb);
    for (int32_t y = box.top; y < box.bottom; ++y) {
        uint8_t* row = static_cast<uint8_t*>(target.pixels) + static_cast<ptrdiff_t>(y) * target.pitch;
        if (bytes == 2) {
            uint16_t v;
            std::memcpy(&v, pixel, 2);
            fillRow(row, box.left, box.right, v);
        } else {
            uint32_t v;
            std::memcpy(&v, pixel, 4);
            fillRow(row, box.left, box.right, v);
        }
    }
}

// The rectangle is cut to the target's size, not the depth buffer's, so the depth buffer must
// cover at least that area.
void clearDepth(const Target& target, const DepthBuffer& depth, const Rect& rect, float z)
{
    if (!depth.data || (depth.bits != 16 && depth.bits != 24 && depth.bits != 32))
        return;
    // A scratch pipeline carrying just the depth fields, so that quantiseDepth() and writeDepth()
    // can be used here.
    Pipeline p;
    p.depth = static_cast<uint8_t*>(depth.data);
    p.depthBits = depth.bits;
    p.depthBytes = depth.bits == 16 ? 2 : 4;
    const uint32_t value = quantiseDepth(p, z);
    const Box box = cut(target, rect);
    for (int32_t y = box.top; y < box.bottom; ++y) {
        uint8_t* row = p.depth + static_cast<ptrdiff_t>(y) * depth.pitch;
        if (p.depthBytes == 2) {
            fillRow(row, box.left, box.right, static_cast<uint16_t>(value));
        } else if (p.depthBits == 32) {
            fillRow(row, box.left, box.right, value);
        } else {
            // 24-bit depth occupies four bytes a pixel but is not filled as whole 32-bit values;
            // each pixel goes through writeDepth().
            for (int32_t x = box.left; x < box.right; ++x)
                writeDepth(p, row + static_cast<ptrdiff_t>(x) * p.depthBytes, value);
        }
    }
}

// Gives 0 for a position outside the target or a target without pixels, so callers need not check
// bounds first.
uint32_t readPixel(const Target& target, int32_t x, int32_t y)
{
    if (!target.pixels || x < 0 || y < 0 || x >= target.width || y >= target.height)
        return 0;
    const int32_t bytes = target.format == TargetFormat::Rgb565 ? 2 : 4;
    return readTarget(target.format, static_cast<const uint8_t*>(target.pixels) +
                                         static_cast<ptrdiff_t>(y) * target.pitch + static_cast<ptrdiff_t>(x) * bytes);
}

} // namespace raster
