/*
 * Holds a colour and a depth buffer in memory for the rasterizer to draw into, each inside a
 * border of known bytes. The constructor lays out both buffers and aims target and depth at the
 * first inner pixel, so drawing code sees an ordinary surface. Tests then read pixels back, check
 * the border, or exchange images as PPM files.
 */
#include "support/canvas.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

Canvas::Canvas(int32_t width, int32_t height, raster::TargetFormat format, int32_t depthBits)
    : m_bytes(format == raster::TargetFormat::Rgb565 ? 2 : 4), m_width(width), m_height(height)
{
    // Rows carry a border on each side and there are border rows above and
    // below, all filled with canaries.
    m_pitch = (width + 2 * kBorder) * m_bytes;
    // For a 565 canvas 10 pixels wide a row is (10 + 16) * 2 = 52 bytes, and the inner area starts
    // 8 * 52 + 16 = 432 bytes in. target and depth point into these vectors, so they must not be
    // resized afterwards.
    m_pixels.assign(static_cast<size_t>(m_pitch) * static_cast<size_t>(height + 2 * kBorder), kCanary);
    const int32_t depthBytes = depthBits == 16 ? 2 : 4;
    m_depthPitch = (width + 2 * kBorder) * depthBytes;
    m_depth.assign(static_cast<size_t>(m_depthPitch) * static_cast<size_t>(height + 2 * kBorder), kCanary);
    target.pixels = m_pixels.data() + static_cast<size_t>(kBorder) * m_pitch + kBorder * m_bytes;
    target.pitch = m_pitch;
    target.width = width;
    target.height = height;
    target.format = format;
    depth.data = m_depth.data() + static_cast<size_t>(kBorder) * m_depthPitch + kBorder * depthBytes;
    depth.pitch = m_depthPitch;
    depth.bits = depthBits;
    clear(0xFF000000u);
}

uint32_t Canvas::raw(int32_t x, int32_t y) const
{
    const uint8_t* p = static_cast<const uint8_t*>(target.pixels) + static_cast<ptrdiff_t>(y) * m_pitch + x * m_bytes;
    // Starts at zero because a 565 pixel fills just two of the four bytes.
    uint32_t v = 0;
    std::memcpy(&v, p, static_cast<size_t>(m_bytes));
    return v;
}

uint32_t Canvas::depthAt(int32_t x, int32_t y) const
{
    const int32_t bytes = depth.bits == 16 ? 2 : 4;
    const uint8_t* p = static_cast<const uint8_t*>(depth.data) + static_cast<ptrdiff_t>(y) * m_depthPitch + x * bytes;
    uint32_t v = 0;
    std::memcpy(&v, p, static_cast<size_t>(bytes));
    return v;
}

void Canvas::clear(uint32_t argb, float z)
{
    raster::clearColour(target, raster::Rect{}, argb);
    raster::clearDepth(target, depth, raster::Rect{}, z);
}

bool Canvas::guardsIntact() const
{
    // Walks the whole buffer in bytes, borders included, and skips the drawable rectangle. Colour
    // and depth need separate calls because their pixel sizes can differ.
    auto check = [&](const std::vector<uint8_t>& buffer, int32_t pitch, int32_t bytes) {
        for (int32_t y = 0; y < m_height + 2 * kBorder; ++y)
            for (int32_t x = 0; x < (m_width + 2 * kBorder) * bytes; ++x) {
                const bool inside =
                    y >= kBorder && y < kBorder + m_height && x >= kBorder * bytes && x < (kBorder + m_width) * bytes;
                if (!inside && buffer[static_cast<size_t>(y) * pitch + x] != kCanary)
                    return false;
            }
        return true;
    };
    return check(m_pixels, m_pitch, m_bytes) && check(m_depth, m_depthPitch, depth.bits == 16 ? 2 : 4);
}

bool Canvas::writePpm(const std::string& path) const
{
    std::ofstream out(path, std::ios::binary);
    if (!out)
        return false;
    out << "P6\n" << m_width << " " << m_height << "\n255\n";
    for (int32_t y = 0; y < m_height; ++y)
        for (int32_t x = 0; x < m_width; ++x) {
            const uint32_t c = pixel(x, y);
            const char rgb[3] = {static_cast<char>(c >> 16), static_cast<char>(c >> 8), static_cast<char>(c)};
            out.write(rgb, 3);
        }
    return static_cast<bool>(out);
}

bool readPpm(const std::string& path, PpmImage& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::string magic;
    int maxValue = 0;
    in >> magic >> out.width >> out.height >> maxValue;
    // The header ends with a single whitespace byte that >> leaves in the stream; unread, it would
    // shift each colour byte by one.
    in.get();
    // The size is checked before it is used to allocate. On failure out may already hold the width
    // and height read.
    if (magic != "P6" || maxValue != 255 || out.width <= 0 || out.height <= 0 || out.width > 4096 || out.height > 4096)
        return false;
    out.rgb.resize(static_cast<size_t>(out.width) * static_cast<size_t>(out.height) * 3);
    in.read(reinterpret_cast<char*>(out.rgb.data()), static_cast<std::streamsize>(out.rgb.size()));
    // A file with too few pixel bytes sets the fail state, so a truncated image gives false.
    return static_cast<bool>(in);
}
