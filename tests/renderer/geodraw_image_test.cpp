// Whole frames drawn through the device layer and the software device,
// against reference images in tests/data/renderer, at most 1 off per channel.
// Set VRAX_UPDATE_REFERENCE=1 to rewrite the references (and look at every
// changed one before committing it).
#include "geodraw_fixture.h"
#include "support/canvas.h"
#include "support/debug_font.h"

#include <cstdlib>
#include <fstream>

namespace {

class FrameImageTest : public GeoDrawTest {
protected:
    void SetUp() override {} // each test picks its screen

    void StartScreen(uint32_t width, uint32_t height, uint32_t depth)
    {
        VideoEnumeration e = video_DefaultEnumeration(0, 0);
        e.drivers[0].modes = {video_ModeDesc(width, height, depth)};
        Install(std::move(e));
        Start(width, height, (depth == 32 ? 0x8 : 0x4) | 0x12);
    }

    static void CompareWithReference(const std::string& name)
    {
        uint32_t w = 0, h = 0;
        std::vector<uint32_t> got = BackBuffer(&w, &h);
        const std::string path = std::string(VRAX_TEST_DATA_DIR) + "/renderer/" + name + ".ppm";
        const char* update = std::getenv("VRAX_UPDATE_REFERENCE");
        if (update && std::string(update) == "1") {
            std::ofstream f(path, std::ios::binary);
            f << "P6\n" << w << " " << h << "\n255\n";
            for (uint32_t p : got) {
                const char rgb[3] = {char(p >> 16), char(p >> 8), char(p)};
                f.write(rgb, 3);
            }
            ASSERT_TRUE(f.good());
            return;
        }
        PpmImage ref;
        ASSERT_TRUE(readPpm(path, ref)) << path;
        ASSERT_EQ(uint32_t(ref.width), w);
        ASSERT_EQ(uint32_t(ref.height), h);
        int bad = 0;
        for (uint32_t i = 0; i < got.size(); ++i)
            for (int ch = 0; ch < 3; ++ch) {
                int g = int((got[i] >> (16 - 8 * ch)) & 0xFF), want = ref.rgb[size_t(i) * 3 + size_t(ch)];
                if (std::abs(g - want) > 1 && ++bad <= 5)
                    ADD_FAILURE() << name << " pixel " << i % w << "," << i / w << " channel " << ch << ": " << g
                                  << " against " << want;
            }
        EXPECT_EQ(bad, 0) << name;
    }
};

TEST_F(FrameImageTest, LoadingBarAtHalfWay)
{
    StartScreen(160, 120, 16);
    ASSERT_EQ(gd_BeginDraw(), 1);
    ASSERT_EQ(gd_ClearBack(0x20, 0x40, 0x80, 1), 1);
    ASSERT_EQ(gd_DrawLoadingIndicator(0.5f), 1);
    ASSERT_EQ(gd_EndDraw(), 1);
    CompareWithReference("loading_bar16");

    // The bar: 2 rows high at the bottom, 80 pixels wide, dark to light.
    uint32_t w = 0, h = 0;
    std::vector<uint32_t> p = BackBuffer(&w, &h);
    auto at = [&](uint32_t x, uint32_t y) { return p[size_t(y) * w + x] & 0xFFFFFF; };
    EXPECT_EQ(at(0, 117), 0x214184u);    // the clear colour, widened from 565
    EXPECT_EQ(at(0, 118) >> 16, 0x31u);  // 0x30 and a little of the gradient, 5 bits widened
    EXPECT_EQ(at(79, 119) >> 16, 0xADu); // 0x30 + 0x80 x 79 / 80 = 174, 5 bits widened
    EXPECT_EQ(at(80, 119), 0x214184u);
}

TEST_F(FrameImageTest, DebugTextLine)
{
    StartScreen(128, 24, 32);
    DebugFontImage font;
    ASSERT_EQ(drender_CreateFont(&font.image), 1);
    ASSERT_EQ(gd_BeginDraw(), 1);
    ASSERT_EQ(gd_ClearBack(0x10, 0x10, 0x30, 1), 1);
    ASSERT_EQ(gd_DrawDebug(), 1);
    ASSERT_TRUE(drender_TextSetColourMode(2));
    ASSERT_TRUE(drender_TextSetColours(0xFFFF40, 0xFF4020));
    ASSERT_EQ(drender_TextPrintf(4, 4, "LAP %d/%d", 2, 3), 1);
    ASSERT_TRUE(drender_TextSetColourMode(1));
    ASSERT_TRUE(drender_TextSetColour(0x40FF40));
    ASSERT_TRUE(drender_TextSetProportional(1));
    ASSERT_EQ(drender_TextPrintf(4, 14, "FPS: %.1f", 59.5), 1);
    ASSERT_EQ(gd_EndDraw(), 1);
    CompareWithReference("debug_text32");

    // Texels land on pixels: 'L' printed at (4, 4) has its stroke in column 1
    // of its cell, so pixel (4, 4) keeps the background and (5, 4) is lit,
    // near colour 1 at the top of the top-to-bottom gradient.
    uint32_t w = 0, h = 0;
    std::vector<uint32_t> p = BackBuffer(&w, &h);
    EXPECT_EQ(p[4 * w + 4] & 0xFFFFFF, 0x101030u);
    EXPECT_EQ(p[4 * w + 5] >> 16 & 0xFF, 0xFFu);
    EXPECT_GE(p[4 * w + 5] >> 8 & 0xFF, 0xF0u);
    EXPECT_EQ(p[4 * w + 6] & 0xFFFFFF, 0x101030u);
}

// Proportional glyphs keep every column of their cell wherever the pen
// lands: a 'T' keeps its one-pixel stem (a squeezed cell lost it, leaving
// only the bar) at each of the pen's places on the line.
TEST_F(FrameImageTest, ProportionalGlyphsKeepTheirThinStrokes)
{
    StartScreen(128, 24, 32);
    DebugFontImage font;
    ASSERT_EQ(drender_CreateFont(&font.image), 1);
    ASSERT_EQ(gd_BeginDraw(), 1);
    ASSERT_EQ(gd_ClearBack(0, 0, 0, 1), 1);
    ASSERT_EQ(gd_DrawDebug(), 1);
    ASSERT_TRUE(drender_TextSetProportional(1));
    ASSERT_EQ(drender_TextPrintf(3, 4, "TTTTTTTT"), 1);
    ASSERT_EQ(gd_EndDraw(), 1);
    uint32_t w = 0, h = 0;
    std::vector<uint32_t> p = BackBuffer(&w, &h);
    // Each 'T' is 6 wide and the pen moves 7: its stem stands in its third
    // column, lit in every row below the bar.
    for (uint32_t t = 0; t < 8; ++t) {
        uint32_t lit = 0;
        for (uint32_t y = 5; y < 11; ++y)
            for (uint32_t x = 3 + 7 * t; x < 3 + 7 * t + 6; ++x)
                lit += (p[size_t(y) * w + x] & 0xFFFFFF) != 0 ? 1u : 0u;
        EXPECT_EQ(lit, 6u) << "T number " << t;
    }
}

TEST_F(FrameImageTest, TexturedQuadsSampleTheTextureList)
{
    StartScreen(160, 120, 16);
    ASSERT_EQ(gfx_InitPlatform(), 1);
    // 2 x 2 texels: red, green / blue, white.
    const uint16_t texels[4] = {0xF800, 0x07E0, 0x001F, 0xFFFF};
    Image image{IMAGE_FORMAT_RGB565, 2, 4, 2, reinterpret_cast<uint8_t*>(const_cast<uint16_t*>(texels)), nullptr, 0};
    VideoTexture* texture = nullptr;
    ASSERT_EQ(drender_CreateTexture(&texture, &image, "checker"), 1);
    GFX_PRIMITIVE q = Quad(0, 0, 0, GFX_BLEND_OPAQUE, texture);
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
        q.vertices[i].x *= 0.4f; // 4 x 4 pixels
        q.vertices[i].y *= 0.4f;
        q.vertices[i].u = uv[i][0];
        q.vertices[i].v = uv[i][1];
    }
    ASSERT_EQ(gfx_DisplayPrimPlatform(&q), 1);
    gd_Set2DTextureFilter(0); // point sampling
    ASSERT_EQ(gd_BeginDraw(), 1);
    ASSERT_EQ(gd_ClearBack(0, 0, 0, 0), 1);
    ASSERT_EQ(gd_Draw2D(), 1);
    ASSERT_EQ(gd_EndDraw(), 1);
    gd_Set2DTextureFilter(3);
    uint32_t w = 0, h = 0;
    std::vector<uint32_t> p = BackBuffer(&w, &h);
    auto at = [&](uint32_t x, uint32_t y) { return p[size_t(y) * w + x] & 0xFFFFFF; };
    // Pixel centres 0..3 sample u 0, 0.25, 0.5, 0.75: two pixels a texel.
    EXPECT_EQ(at(1, 1), 0xFF0000u);
    EXPECT_EQ(at(2, 1), 0x00FF00u);
    EXPECT_EQ(at(1, 2), 0x0000FFu);
    EXPECT_EQ(at(3, 3), 0xFFFFFFu);
    EXPECT_EQ(at(4, 0), 0u);

    // Surfaces lost and a mode set again: the texture comes back from its system copy.
    system->LoseSurfaces();
    ASSERT_EQ(drender_ChangeDisplayMode(160, 120, 0x16), 1);
    ASSERT_EQ(gfx_DisplayPrimPlatform(&q), 1);
    ASSERT_EQ(gd_BeginDraw(), 1);
    ASSERT_EQ(gd_ClearBack(0, 0, 0, 0), 1);
    ASSERT_EQ(gd_Draw2D(), 1);
    ASSERT_EQ(gd_EndDraw(), 1);
    p = BackBuffer(&w, &h);
    EXPECT_EQ(at(3, 3), 0xFFFFFFu);
}

} // namespace
