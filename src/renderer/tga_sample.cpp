#include "renderer/tga_sample.h"

#include "platform_media/system_font.h"
#include "renderer/image.h"
#include "renderer/tga.h"

namespace {

// A picture held in a vector, encoded as TGA.
struct Picture {
    Image image{};
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> palette;

    Picture(uint32_t format, uint32_t width, uint32_t height)
    {
        uint32_t bytes = image_BytesPerPixel(format);
        pixels.assign(size_t(width) * height * bytes, 0);
        image = Image{format, width, width * bytes, height, pixels.data(), nullptr, 0};
    }
    uint8_t* at(uint32_t x, uint32_t y)
    {
        return pixels.data() + size_t(y) * image.pitch + size_t(x) * (image.pitch / image.width);
    }
    bool encode(std::vector<uint8_t>& out)
    {
        image.pixels = pixels.data();
        image.palette = palette.empty() ? nullptr : palette.data();
        image.colourCount = uint32_t(palette.size() / 3);
        return tga_EncodeBytes(&image, out);
    }
};

} // namespace

// The loader background: a dark blue-to-teal wash with a lighter band.
bool tga_SampleBackground(std::vector<uint8_t>& out)
{
    Picture p(IMAGE_FORMAT_BGR24, 512, 384);
    for (uint32_t y = 0; y < 384; ++y)
        for (uint32_t x = 0; x < 512; ++x) {
            uint8_t* px = p.at(x, y);
            bool band = y >= 140 && y < 210;
            px[0] = uint8_t(96 + y * 128 / 384);             // blue
            px[1] = uint8_t(x * 96 / 512 + (band ? 64 : 0)); // green
            px[2] = uint8_t(band ? 48 : 16);                 // red
        }
    // The title in large white letters across the band.
    const char title[] = "VRAX 2";
    const uint32_t scale = 8, advance = 6 * scale;
    uint32_t x0 = (512 - (sizeof title - 1) * advance) / 2, y0 = 175 - 7 * scale / 2;
    for (size_t i = 0; i + 1 < sizeof title; ++i) {
        const uint8_t* rows = platform::sysfont_GlyphRows(title[i]);
        for (uint32_t y = 0; rows && y < 7 * scale; ++y)
            for (uint32_t x = 0; x < 5 * scale; ++x)
                if (rows[y / scale] & (0x10 >> (x / scale))) {
                    uint8_t* px = p.at(x0 + uint32_t(i) * advance + x, y0 + y);
                    px[0] = px[1] = px[2] = 255;
                }
    }
    return p.encode(out);
}

// A logo with alpha: a filled rounded badge of one colour with a frame.
bool tga_SampleLogo(std::vector<uint8_t>& out, uint32_t width, uint32_t height, uint8_t r, uint8_t g, uint8_t b)
{
    Picture p(IMAGE_FORMAT_BGRA32, width, height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* px = p.at(x, y);
            bool corner = (x < 3 || x >= width - 3) && (y < 3 || y >= height - 3);
            bool frame = x < 2 || y < 2 || x >= width - 2 || y >= height - 2;
            px[0] = frame ? 255 : b;
            px[1] = frame ? 255 : g;
            px[2] = frame ? 255 : r;
            px[3] = corner ? 0 : 224;
        }
    return p.encode(out);
}

// The debug text font: 256 glyph cells of 16 x 12 in a 16 x 16 grid, index 0
// the transparent key colour (magenta), index 1 white. Characters without a
// glyph of their own show an open box.
bool tga_SampleDebugFont(std::vector<uint8_t>& out)
{
    const uint32_t cw = 16, ch = 12;
    Picture p(IMAGE_FORMAT_PAL8, cw * 16, ch * 16);
    p.palette.assign(256 * 3, 0);
    p.palette[0] = 255;
    p.palette[2] = 255;
    for (int i = 1; i < 256; ++i)
        p.palette[i * 3] = p.palette[i * 3 + 1] = p.palette[i * 3 + 2] = 255;
    static const uint8_t kBox[7] = {0x1F, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1F};
    for (uint32_t c = 33; c < 127; ++c) {
        // The debug font draws small letters as capitals.
        const uint8_t* rows = platform::sysfont_GlyphRows(char(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c));
        if (!rows)
            rows = kBox;
        // Column 0 of a cell stays empty: the width measure ignores it.
        uint32_t x0 = (c % 16) * cw + 1, y0 = (c / 16) * ch + 2;
        for (uint32_t y = 0; y < 7; ++y)
            for (uint32_t x = 0; x < 5; ++x)
                if (rows[y] & (0x10 >> x))
                    *p.at(x0 + x, y0 + y) = 1;
    }
    return p.encode(out);
}

bool tga_SampleMenuBackground(std::vector<uint8_t>& out, uint32_t variant)
{
    // Dark: the menus' grey texts (half white, a little less on a 16-bit
    // display) stand on them at a contrast of 4.5:1 or more everywhere,
    // the floor's squares a shade darker than the wash, not lighter.
    static const uint8_t tints[4][3] = {{8, 4, 24}, {22, 6, 6}, {4, 18, 10}, {14, 14, 14}}; // B, G, R
    const uint8_t* tint = tints[variant % 4];
    Picture p(IMAGE_FORMAT_BGR24, 640, 480);
    for (uint32_t y = 0; y < 480; ++y)
        for (uint32_t x = 0; x < 640; ++x) {
            uint8_t* px = p.at(x, y);
            const uint32_t wash = (x + y) * 8 / (640 + 480);
            const bool floor = y >= 400 && ((x / 40 + y / 20) & 1);
            for (int c = 0; c < 3; ++c)
                px[c] = uint8_t(tint[c] + wash - (floor ? 3 : 0));
        }
    return p.encode(out);
}

bool tga_SampleChampagne(std::vector<uint8_t>& out)
{
    Picture p(IMAGE_FORMAT_BGRA32, 16, 16);
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 16; ++x) {
            uint8_t* px = p.at(x, y);
            const int dx = int(x) * 2 - 15, dy = int(y) * 2 - 15;
            const int d2 = dx * dx + dy * dy; // up to 450
            px[0] = 200;
            px[1] = 240;
            px[2] = 250;
            px[3] = uint8_t(d2 >= 225 ? 0 : 255 - d2 * 255 / 225);
        }
    return p.encode(out);
}
