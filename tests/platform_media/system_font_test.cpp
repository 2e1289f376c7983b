// The small system font: glyph placement, colour byte order and clipping at
// every edge of the picture.
#include "platform_media/system_font.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace platform;

// Pixels of a w x h picture of the given pixel size inside a canary border.
struct Sheet {
    static constexpr int32_t kBorder = 16;
    static constexpr uint8_t kCanary = 0xA5;
    int32_t width, height, bytes, pitch;
    std::vector<uint8_t> memory;
    Sheet(int32_t w, int32_t h, int32_t b)
        : width(w), height(h), bytes(b), pitch(w * b + 4), memory(size_t(pitch) * size_t(h) + 2 * kBorder, kCanary)
    {
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w * b; ++x)
                row(y)[x] = 0;
    }
    uint8_t* pixels() { return memory.data() + kBorder; }
    uint8_t* row(int32_t y) { return pixels() + size_t(y) * size_t(pitch); }
    bool lit(int32_t x, int32_t y) { return row(y)[x * bytes] != 0; }
    bool canariesIntact()
    {
        for (int32_t i = 0; i < kBorder; ++i)
            if (memory[size_t(i)] != kCanary || memory[memory.size() - 1 - size_t(i)] != kCanary)
                return false;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = width * bytes; x < pitch; ++x)
                if (row(y)[x] != kCanary)
                    return false;
        return true;
    }
    std::string picture()
    {
        std::string s;
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x)
                s += lit(x, y) ? '#' : '.';
            s += '\n';
        }
        return s;
    }
};

TEST(SystemFont, DrawsGlyphsSixPixelsApartInBlueGreenRedOrder)
{
    Sheet sheet(12, 7, 4);
    sysfont_DrawText(sheet.pixels(), sheet.pitch, sheet.width, sheet.height, 4, 0, 0, "1a", 30, 20, 10);
    EXPECT_EQ(sheet.picture(), "..#.........\n"
                               ".##.........\n"
                               "..#....###..\n"
                               "..#.......#.\n"
                               "..#....####.\n"
                               "..#...#...#.\n"
                               ".###...####.\n");
    EXPECT_EQ(sheet.row(0)[2 * 4], 10);
    EXPECT_EQ(sheet.row(0)[2 * 4 + 1], 20);
    EXPECT_EQ(sheet.row(0)[2 * 4 + 2], 30);
    EXPECT_EQ(sheet.row(0)[2 * 4 + 3], 0); // the unused byte stays
    EXPECT_EQ(sysfont_TextWidth("1a"), 12);
    EXPECT_EQ(sysfont_TextWidth(""), 0);
    EXPECT_EQ(sysfont_GlyphRows(' '), nullptr);
    EXPECT_NE(sysfont_GlyphRows('a'), sysfont_GlyphRows('A'));
    // A notice names the last race's file whole: every mark of its name is drawn.
    for (const char c : std::string("Recordings/$Temp$.RC"))
        EXPECT_NE(sysfont_GlyphRows(c), nullptr) << c;
}

TEST(SystemFont, ClipsAtEveryEdge)
{
    struct Case {
        int32_t x, y, bytes;
    };
    const Case cases[] = {{-3, -3, 3}, {4, 4, 3}, {-100, 0, 4}, {0, 100, 4}, {2, -6, 4}, {-2, 2, 3}};
    for (const Case& c : cases) {
        Sheet sheet(6, 6, c.bytes);
        sysfont_DrawText(sheet.pixels(), sheet.pitch, sheet.width, sheet.height, c.bytes, c.x, c.y, "#W8", 255, 255,
                         255);
        EXPECT_TRUE(sheet.canariesIntact()) << c.x << "," << c.y;
    }
    // A wrong pixel size or a pitch too small for the width draws nothing.
    Sheet sheet(6, 6, 4);
    sysfont_DrawText(sheet.pixels(), sheet.pitch, sheet.width, sheet.height, 2, 0, 0, "8", 255, 255, 255);
    sysfont_DrawText(sheet.pixels(), 8, sheet.width, sheet.height, 4, 0, 0, "8", 255, 255, 255);
    EXPECT_EQ(sheet.picture().find('#'), std::string::npos);
}

} // namespace
