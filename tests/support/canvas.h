// A small colour and depth buffer for rasterizer tests, with a guard border
// of canary pixels around the drawable area so a stray write shows up.
#pragma once
#include "platform_media/raster.h"

#include <cstdint>
#include <string>
#include <vector>

class Canvas {
public:
    Canvas(int32_t width, int32_t height, raster::TargetFormat format, int32_t depthBits = 16);

    raster::Target target;
    raster::DepthBuffer depth;

    uint32_t pixel(int32_t x, int32_t y) const { return raster::readPixel(target, x, y); }
    // The raw stored value (565 or 32-bit word).
    uint32_t raw(int32_t x, int32_t y) const;
    uint32_t depthAt(int32_t x, int32_t y) const;
    void clear(uint32_t argb, float z = 1.0f);
    // True when every canary byte around the target and depth buffer is intact.
    bool guardsIntact() const;

    // Writes the target as a binary PPM (P6), or reads one; false on failure.
    bool writePpm(const std::string& path) const;

private:
    static constexpr int32_t kBorder = 8;
    static constexpr uint8_t kCanary = 0xA5;
    int32_t m_bytes;
    int32_t m_width, m_height;
    std::vector<uint8_t> m_pixels, m_depth;
    int32_t m_pitch, m_depthPitch;
};

// An RGB image read from a binary PPM, for reference comparisons.
struct PpmImage {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;
};
bool readPpm(const std::string& path, PpmImage& out);
