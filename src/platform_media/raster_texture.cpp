// Texture storage of the software rasterizer: every source format is widened
// once, at load time, to 32-bit ARGB by repeating each channel's top bits, so
// a full channel (0x1F of 5 bits) becomes 0xFF and white stays white.
#include "platform_media/raster.h"

#include <algorithm>

namespace raster {

namespace {

// Copies the top bits into the low ones left empty by the shift: 16 becomes 128 | 4 = 132, and 31
// becomes 248 | 7 = 255. The argument must be below 32, or the result spills into the next
// channel.
uint32_t widen5(uint32_t c) { return (c << 3) | (c >> 2); }
uint32_t widen6(uint32_t c) { return (c << 2) | (c >> 4); }

uint32_t toArgb(uint32_t p, TextureFormat format)
{
    switch (format) {
    case TextureFormat::Rgb565:
        return 0xFF000000u | widen5((p >> 11) & 31) << 16 | widen6((p >> 5) & 63) << 8 | widen5(p & 31);
    case TextureFormat::Rgb555:
        return 0xFF000000u | widen5((p >> 10) & 31) << 16 | widen5((p >> 5) & 31) << 8 | widen5(p & 31);
    case TextureFormat::Argb1555:
        return ((p & 0x8000) ? 0xFF000000u : 0u) | widen5((p >> 10) & 31) << 16 | widen5((p >> 5) & 31) << 8 |
               widen5(p & 31);
    case TextureFormat::Argb4444:
        // Multiplying a four-bit value by 0x11 repeats its digit: 0xA becomes 0xAA.
        return ((p >> 12) & 15) * 0x11u << 24 | ((p >> 8) & 15) * 0x11u << 16 | ((p >> 4) & 15) * 0x11u << 8 |
               (p & 15) * 0x11u;
    case TextureFormat::Argb8888: return p;
    }
    return p;
}

// The bits a colour key compares: the colour, never the alpha.
uint32_t keyMask(TextureFormat format)
{
    switch (format) {
    case TextureFormat::Rgb565: return 0xFFFF;
    case TextureFormat::Rgb555:
    // Bit 15 stays out of the comparison, so with a key of 0 both 0x0000 and 0x8000 match.
    case TextureFormat::Argb1555: return 0x7FFF;
    case TextureFormat::Argb4444: return 0x0FFF;
    case TextureFormat::Argb8888: return 0xFFFFFF;
    }
    return 0xFFFFFFFF;
}

} // namespace

bool Texture::create(int32_t width, int32_t height, int32_t levels)
{
    // Refused sizes return before any member changes, so an earlier texture stays usable.
    if (width < 1 || height < 1 || width > 32768 || height > 32768 || levels < 1)
        return false;
    m_width = width;
    m_height = height;
    // A texture drawn into anew every frame is created again at the same
    // size: its block is kept, so no frame maps fresh memory.
    m_offsets.clear();
    m_levels.clear();
    size_t total = 0;
    int32_t w = width, h = height;
    for (int32_t i = 0; i < levels; ++i) {
        m_levels.push_back(Size{w, h});
        m_offsets.push_back(total);
        // The extra column and row hold the wrapped copies that mirrorLevel() writes: a 4x2 level
        // takes 5 * 3 = 15 texels.
        total += static_cast<size_t>(w + 1) * static_cast<size_t>(h + 1);
        // The chain ends at 1x1 even if more levels were asked for: 4x2 with ten levels gives 4x2,
        // 2x1 and 1x1.
        if (w == 1 && h == 1)
            break;
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
    m_all.assign(total, 0xFF000000u);
    return true;
}

// A y equal to the level's height is valid and gives the border row. The pointer holds only until
// create() lays out the storage again.
uint32_t* Texture::levelRow(size_t index, int32_t y)
{
    const size_t stride = static_cast<size_t>(m_levels[index].width) + 1;
    return m_all.data() + m_offsets[index] + static_cast<size_t>(y) * stride;
}

// Each row's first texel again after its last, and the first row again
// below the last.
void Texture::mirrorLevel(size_t index)
{
    const Size& level = m_levels[index];
    const size_t width = static_cast<size_t>(level.width);
    for (int32_t y = 0; y < level.height; ++y) {
        uint32_t* row = levelRow(index, y);
        row[width] = row[0];
    }
    // The right column must be filled first: this copy takes width + 1 texels, so the bottom right
    // corner receives texel (0, 0) too.
    const uint32_t* first = levelRow(index, 0);
    std::copy(first, first + width + 1, levelRow(index, level.height));
}

// Only stores the key, in the source format's bits; load() applies it, so levels already loaded
// keep their texels.
void Texture::setColourKey(bool enabled, uint32_t sourceValue)
{
    m_keyed = enabled;
    m_key = sourceValue;
}

bool Texture::load(int32_t index, const void* pixels, int32_t pitch, TextureFormat format)
{
    if (index < 0 || index >= levels() || !pixels)
        return false;
    const Size& level = m_levels[static_cast<size_t>(index)];
    const uint32_t mask = keyMask(format);
    const uint32_t key = m_key & mask;
    const bool wide = format == TextureFormat::Argb8888;
    for (int32_t y = 0; y < level.height; ++y) {
        // The pitch counts bytes, and widening y first keeps the product from overflowing 32 bits.
        const auto* row = static_cast<const uint8_t*>(pixels) + static_cast<ptrdiff_t>(y) * pitch;
        uint32_t* out = levelRow(static_cast<size_t>(index), y);
        for (int32_t x = 0; x < level.width; ++x) {
            uint32_t p;
            if (wide) {
                const uint8_t* b = row + x * 4;
                // Assembling single bytes, lowest first, lets rows start at any address.
                p = b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
            } else {
                const uint8_t* b = row + x * 2;
                p = b[0] | b[1] << 8;
            }
            // A keyed texel loses its colour as well as its alpha.
            out[x] = m_keyed && (p & mask) == key ? 0u : toArgb(p, format);
        }
    }
    mirrorLevel(static_cast<size_t>(index));
    return true;
}

// Each level is averaged from the one before, so level 0 must be loaded first; anything loaded
// into later levels is overwritten.
void Texture::buildMipChain()
{
    for (size_t i = 1; i < m_levels.size(); ++i) {
        const Size src = m_levels[i - 1];
        const Size dst = m_levels[i];
        for (int32_t y = 0; y < dst.height; ++y) {
            // The clamp matters once a side is down to 1: both rows are then the same one. With an
            // odd height such as 5, the last row is left out.
            const int32_t y0 = std::min(y * 2, src.height - 1), y1 = std::min(y * 2 + 1, src.height - 1);
            const uint32_t* row0 = levelRow(i - 1, y0);
            const uint32_t* row1 = levelRow(i - 1, y1);
            uint32_t* out = levelRow(i, y);
            for (int32_t x = 0; x < dst.width; ++x) {
                const int32_t x0 = std::min(x * 2, src.width - 1), x1 = std::min(x * 2 + 1, src.width - 1);
                const uint32_t t[4] = {row0[x0], row0[x1], row1[x0], row1[x1]};
                uint32_t mixed = 0;
                for (int shift = 0; shift < 32; shift += 8) {
                    // Starting at 2 rounds to nearest: two white texels and two keyed ones give (2
                    // + 510) / 4 = 128 in every channel. The largest sum, 1022, still gives 255,
                    // so nothing carries into the next channel.
                    uint32_t sum = 2;
                    for (uint32_t v : t)
                        sum += (v >> shift) & 0xFF;
                    mixed |= (sum / 4) << shift;
                }
                out[x] = mixed;
            }
        }
        mirrorLevel(i);
    }
}

} // namespace raster
