// Font files, measuring, the font back end's texts and printing.
#include "foundation/byte_io.h"
#include "font_fixture.h"
#include "geodraw_fixture.h"
#include "renderer/font.h"
#include "renderer/font_sample.h"
#include "renderer/gfx_draw.h"
#include "renderer/image.h"
#include "renderer/tga.h"
#include "shell/prefs.h"
#include "shell/system_screen.h"
#include "support/temp_dir.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>

namespace {

// A glyph of one coverage value all over.
FontGlyphDesc block(uint8_t width, uint8_t height, int8_t bearing = 0, int8_t advance = 1, uint8_t top = 0,
                    uint8_t coverage = 15)
{
    FontGlyphDesc g;
    g.width = width;
    g.height = height;
    g.bearing = bearing;
    g.advance = advance;
    g.top = top;
    g.coverage.assign(size_t(width) * height, coverage);
    return g;
}

// 'A'..'C' through a delta range (glyphs 0..2), 'x'..'z' through the map
// (glyphs 3..5), and the given kerning pairs.
FontDesc smallFont(std::vector<FONT_KERN> kerns = {})
{
    FontDesc d;
    d.ranges = {{'C', 'A', uint16_t(-int32_t('A')), FONT_NO_MAP}, {'z', 'x', 0, 0}};
    d.glyphMap = {5, 4, 3};
    d.kerns = std::move(kerns);
    d.glyphs = {block(4, 6, 0, 1, 1), block(5, 6, 0, 1, 2), block(3, 6, -3, 2),
                block(2, 2),          block(3, 3),          block(2, 4, 0, -2)};
    return d;
}

class FontFileTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (uint32_t n = 0; n < FONT_SLOTS; ++n)
            font_Free(n);
        EXPECT_EQ(mem_RootHead(), nullptr);
        mem_FreeAll();
    }
    LogCapture log;
};

TEST_F(FontFileTest, GlyphsComeThroughTheDeltaAndTheMap)
{
    std::vector<uint8_t> file = font_Write(smallFont());
    ASSERT_TRUE(font_LoadImage(1, file.data(), file.size()));
    const FONT* f = font_Get(1);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(font_GlyphIndex(f, 'A'), 0u);
    EXPECT_EQ(font_GlyphIndex(f, 'C'), 2u);
    EXPECT_EQ(font_GlyphIndex(f, 'x'), 5u);
    EXPECT_EQ(font_GlyphIndex(f, 'z'), 3u);
    EXPECT_EQ(font_GlyphAt(f, 1).width, 5);
    EXPECT_EQ(font_GlyphAt(f, 1).top, 2);
    for (uint16_t missing : {uint16_t('@'), uint16_t('D'), uint16_t('w'), uint16_t(0x100)}) {
        log.clear();
        EXPECT_EQ(font_GlyphIndex(f, missing), uint32_t(FONT_NO_GLYPH)) << missing;
        EXPECT_TRUE(log.contains("Glyph not found")) << missing;
    }
    EXPECT_TRUE(log.contains("U+0100 in font 1"));
    // Once per font and character: a text drawn every frame does not fill the log.
    log.clear();
    EXPECT_EQ(font_GlyphIndex(f, 'D'), uint32_t(FONT_NO_GLYPH));
    EXPECT_FALSE(log.contains("Glyph not found"));
    const std::vector<std::pair<uint32_t, uint16_t>> missing = font_MissingGlyphs();
    EXPECT_EQ(missing.size(), 4u);
    EXPECT_TRUE(std::find(missing.begin(), missing.end(), std::pair<uint32_t, uint16_t>(1, 'w')) != missing.end());
    // The same character in a font loaded afresh is reported again.
    ASSERT_TRUE(font_LoadImage(1, file.data(), file.size()));
    EXPECT_TRUE(font_MissingGlyphs().empty());
    EXPECT_EQ(font_GlyphIndex(font_Get(1), 'D'), uint32_t(FONT_NO_GLYPH));
    EXPECT_TRUE(log.contains("U+0044 in font 1"));
}

TEST_F(FontFileTest, MeasuringFollowsKerningBearingsAndAdvances)
{
    struct Case {
        const char16_t* text;
        int32_t width, extent;
        uint32_t top;
    };
    const Case cases[] = {
        {u"", 0, 0, 0xFFFF},          {u"A", 5, 7, 1}, {u"AB", 11, 8, 1},
        {u"C", 3 + 3 + 2, 6, 0},      // a negative first bearing counts as its size
        {u"AC", 5 - 3 + 3 + 2, 7, 0}, // later it is taken as it is
        {u"x", 2 - 2 + 4, 4, 0},      // a last advance below 0 widens by twice its size
    };
    std::vector<uint8_t> file = font_Write(smallFont());
    ASSERT_TRUE(font_LoadImage(1, file.data(), file.size()));
    for (const Case& c : cases) {
        int32_t width = -1, extent = -1;
        uint32_t top = 0;
        ASSERT_TRUE(font_TextMeasureW(1, c.text, &width, &extent, &top));
        EXPECT_EQ(width, c.width) << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
        EXPECT_EQ(extent, c.extent);
        EXPECT_EQ(top, c.top);
    }
    // "AB" with the pair ('B' << 16 | 'A', -2) measures 2 narrower.
    file = font_Write(smallFont({{uint32_t('B') << 16 | 'A', -2}}));
    ASSERT_TRUE(font_LoadImage(2, file.data(), file.size()));
    int32_t width = 0, extent = 0;
    ASSERT_TRUE(font_TextMeasure(2, "AB", &width, &extent, nullptr));
    EXPECT_EQ(width, 9);
    // An 8-bit text is measured up to its 255th character.
    std::string longText(300, 'A');
    ASSERT_TRUE(font_TextMeasure(1, longText.c_str(), &width, &extent, nullptr));
    EXPECT_EQ(width, 255 * 5);
}

TEST_F(FontFileTest, EveryKerningPairIsFound)
{
    for (uint32_t count = 1; count <= 9; ++count) {
        std::vector<FONT_KERN> kerns;
        for (uint32_t i = 0; i < count; ++i)
            kerns.push_back({uint32_t('A' + i) << 16 | 'x', -int32_t(i + 1)});
        std::vector<uint8_t> file = font_Write(smallFont(kerns));
        ASSERT_TRUE(font_LoadImage(1, file.data(), file.size()));
        for (uint32_t i = 0; i < count; ++i)
            EXPECT_EQ(font_Kerning(font_Get(1), uint16_t('A' + i), 'x'), -int32_t(i + 1)) << count << " " << i;
        EXPECT_EQ(font_Kerning(font_Get(1), 'A', 'y'), 0);
    }
}

TEST_F(FontFileTest, KerningIsSoughtAlongTheFilesOwnProbes)
{
    // Pairs at indices 1..7 behind the key-0 one; the header's start index and
    // probe count say which of them the search can reach.
    std::vector<FONT_KERN> kerns;
    for (uint32_t i = 0; i < 7; ++i)
        kerns.push_back({uint32_t('A' + i) << 16 | 'x', -int32_t(i + 1)});
    const std::vector<uint8_t> written = font_Write(smallFont(kerns));
    ByteReader header(written.data() + 12, 6);
    EXPECT_EQ(header.u16le(), 8u);
    EXPECT_EQ(header.u16le(), 4u);
    EXPECT_EQ(header.u16le(), 3u);
    struct Case {
        uint16_t start, steps;
        std::vector<uint32_t> found; // indices of the pairs the search finds
    } cases[] = {
        {4, 3, {1, 2, 3, 4, 5, 6, 7}}, // as written
        {4, 2, {2, 4, 6}},
        {1, 1, {1}}, // one probe at index 1: the first stored pair is never reached
        {2, 2, {1, 2, 3}},
        {8, 4, {1, 2, 3, 4, 5, 6, 7}}, // probes past the table move down
        {0, 0, {}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> file = written;
        ByteWriter fields(file.data() + 14, 4);
        fields.u16le(c.start);
        fields.u16le(c.steps);
        ASSERT_TRUE(font_LoadImage(1, file.data(), file.size()));
        for (uint32_t i = 1; i <= 7; ++i) {
            const bool found = std::find(c.found.begin(), c.found.end(), i) != c.found.end();
            EXPECT_EQ(font_Kerning(font_Get(1), uint16_t('A' + i - 1), 'x'), found ? -int32_t(i) : 0)
                << c.start << "/" << c.steps << " pair " << i;
        }
    }
}

TEST_F(FontFileTest, TheSampleFontsKernAVByTheirOwnSearch)
{
    for (const auto& [name, file] : font_SampleFiles()) {
        ASSERT_TRUE(font_LoadImage(1, file.data(), file.size())) << name;
        // The adjustment as a plain scan of the stored pairs finds it.
        ByteReader header(file.data() + 12, 12);
        const uint32_t count = header.u16le();
        header.skip(6);
        ByteReader pairs(file.data() + header.u32le(), size_t(count) * 8);
        int32_t stored = 0;
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t key = pairs.u32le();
            const int32_t adjustment = pairs.i32le();
            if (key == (uint32_t('V') << 16 | 'A'))
                stored = adjustment;
        }
        EXPECT_LT(stored, 0) << name;
        int32_t av = 0, a = 0, v = 0, extent = 0;
        ASSERT_TRUE(font_TextMeasure(1, "AV", &av, &extent, nullptr));
        ASSERT_TRUE(font_TextMeasure(1, "A", &a, &extent, nullptr));
        ASSERT_TRUE(font_TextMeasure(1, "V", &v, &extent, nullptr));
        EXPECT_EQ(av, a + v + stored) << name;
    }
}

// The ink of a text is the rows its glyphs cover, not their cells: blank
// rows above or below the ink, or a blank glyph, do not count.
TEST_F(FontFileTest, InkRowsLeaveOutTheCellsBlankRows)
{
    FontDesc d;
    d.ranges = {{'C', 'A', uint16_t(-int32_t('A')), FONT_NO_MAP}};
    // 'A' inks rows 2..3 of a cell from row 1 to 6; 'B' row 1 of one from
    // row 3 to 5, in its second column only; 'C' nothing.
    FontGlyphDesc a = block(2, 5, 0, 1, 1, 0), b = block(3, 2, 0, 1, 3, 0), c = block(2, 4, 0, 1, 0, 0);
    std::fill(a.coverage.begin() + 2, a.coverage.begin() + 6, uint8_t(15));
    b.coverage[3 + 1] = 4;
    d.glyphs = {a, b, c};
    std::vector<uint8_t> file = font_Write(d);
    ASSERT_TRUE(font_LoadImage(1, file.data(), file.size()));
    struct Case {
        const char16_t* text;
        int32_t first, end;
    };
    const Case cases[] = {{u"A", 2, 4}, {u"B", 4, 5}, {u"AB", 2, 5}, {u"C", 0, 0}, {u"CB", 4, 5}, {u"", 0, 0}};
    for (const Case& k : cases) {
        int32_t first = -1, end = -1;
        ASSERT_TRUE(font_TextInkRows(1, k.text, &first, &end));
        EXPECT_EQ(first, k.first) << int(k.text[0]) << " " << int(k.text[0] ? k.text[1] : 0);
        EXPECT_EQ(end, k.end) << int(k.text[0]) << " " << int(k.text[0] ? k.text[1] : 0);
    }
    int32_t first = 0, end = 0;
    EXPECT_FALSE(font_TextInkRows(4, u"A", &first, &end));
}

TEST_F(FontFileTest, DamagedFilesAreRefusedWithAReport)
{
    const std::vector<uint8_t> good = font_Write(smallFont({{1, 1}, {2, 2}}));
    const uint32_t rangeOffset = 32, mapOffset = rangeOffset + 16, kernOffset = mapOffset + 6;
    const uint32_t glyphOffset = kernOffset + 24; // the two pairs behind the key-0 one
    auto put32 = [](std::vector<uint8_t>& f, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            f[at + i] = uint8_t(v >> (8 * i));
    };
    auto put16 = [](std::vector<uint8_t>& f, size_t at, uint16_t v) {
        f[at] = uint8_t(v);
        f[at + 1] = uint8_t(v >> 8);
    };
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
    };
    const Case cases[] = {
        {"cut inside the header", [](std::vector<uint8_t>& f) { f.resize(20); }},
        {"cut inside the bitmaps", [](std::vector<uint8_t>& f) { f.erase(f.end() - 300, f.end()); }},
        {"no ranges", [&](std::vector<uint8_t>& f) { put32(f, 0, 0); }},
        {"huge range count", [&](std::vector<uint8_t>& f) { put32(f, 0, 0x40000000); }},
        {"range table beyond the end", [&](std::vector<uint8_t>& f) { put32(f, 4, uint32_t(f.size())); }},
        {"map index beyond the map", [&](std::vector<uint8_t>& f) { put16(f, rangeOffset + 14, 0xFFF0); }},
        {"mapped glyph without its record", [&](std::vector<uint8_t>& f) { put16(f, mapOffset, 900); }},
        {"delta reaching past the glyphs", [&](std::vector<uint8_t>& f) { put16(f, rangeOffset + 4, 100); }},
        {"kerning pairs beyond the end", [&](std::vector<uint8_t>& f) { put16(f, 12, 0xFFFF); }},
        {"kerning pairs out of order", [&](std::vector<uint8_t>& f) { put32(f, kernOffset, 7); }},
        {"glyph rows beyond the end", [&](std::vector<uint8_t>& f) { put32(f, glyphOffset + 8, 0x7FFFFFF0); }},
        {"bitmap base beyond the end", [&](std::vector<uint8_t>& f) { put32(f, 28, 0xFFFFFFF0); }},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = good;
        c.damage(bad);
        log.clear();
        EXPECT_FALSE(font_LoadImage(3, bad.data(), bad.size())) << c.what;
        EXPECT_TRUE(log.contains("Font file refused")) << c.what;
        EXPECT_EQ(font_Get(3), nullptr) << c.what;
    }
    EXPECT_TRUE(font_LoadImage(3, good.data(), good.size()));
}

TEST_F(FontFileTest, InitialsTakeCapitalsElseSmallLetters)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Jenny Hart", "JH"},    {"jenny hart", "je"}, {"jenny Hart", "H"},
        {"J. R. R. Tolk", "JR"}, {"42 !", ""},         {"", ""},
    };
    for (const auto& [name, initials] : cases) {
        char out[3] = {'?', '?', '?'};
        font_Initials(name, out);
        EXPECT_STREQ(out, initials) << name;
    }
}

// The back end on a device in a display mode with the sample fonts loaded.
class FontDrawTest : public GeoDrawTest {
protected:
    void SetUp() override
    {
        GeoDrawTest::SetUp();
        ASSERT_EQ(gfx_InitPlatform(), 1);
        sys_SetScreenSize(640, 480);
        fontTest_LoadSamples();
    }

    void TearDown() override
    {
        fontTest_Release();
        sys_SetScreenSize(0, 0);
        GeoDrawTest::TearDown();
    }

    static void PrerenderCharacters(uint32_t font, const char* text) { fontTest_PrerenderCharacters(font, text); }
};

TEST_F(FontDrawTest, TextSlotsAreCountedAndTheirPixelsCarryCoverage)
{
    std::vector<FONT_HANDLE_PC*> texts(FONT_PRERENDERED_TEXTS + 1, nullptr);
    for (uint32_t i = 0; i < FONT_RENDERED_TEXTS; ++i)
        ASSERT_EQ(font_TextNewPlatform(&texts[i], 4, 4, 10, 10), 1);
    EXPECT_EQ(font_TextNewPlatform(&texts.back(), 4, 4, 10, 10), 0);
    EXPECT_TRUE(log.contains("font_TextNewPlatform: Maximum Rendered Texts reached"));
    for (uint32_t i = 0; i < FONT_PRERENDERED_TEXTS; ++i)
        ASSERT_EQ(font_TextNewPlatform(&texts[i], 4, 4, FONT_PRERENDER_POSITION, 0), 1);
    EXPECT_EQ(font_TextNewPlatform(&texts.back(), 4, 4, FONT_PRERENDER_POSITION, 0), 0);
    EXPECT_TRUE(log.contains("font_TextNewPlatform: Maximum PreRendered Texts reached"));
    EXPECT_EQ(font_TextNewPlatform(&texts.back(), 0, 4, 0, 0), 0);
    EXPECT_TRUE(log.contains("font_TextNewPlatform: uwTextLength or uwTextHeight == 0"));
    font_TextsFreeAllPlatform();
    EXPECT_EQ(font_TextCount(), 0u);

    // One glyph of two columns and two rows: high nibble first.
    FONT_HANDLE_PC* text = nullptr;
    ASSERT_EQ(font_TextNewPlatform(&text, 3, 2, 0, 0), 1);
    const uint8_t bitmap[FONT_BITMAP_PITCH + 1] = {0xF3};
    const FONT_GLYPH_RECT rect{1, 2, 1};
    ASSERT_EQ(font_TextGlyphPlatform(&text, 1, &rect, bitmap), 1);
    const Image& image = *text->image;
    EXPECT_EQ(image.width, 4u);
    EXPECT_EQ(image.height, 3u);
    auto pixel = [&](uint32_t x, uint32_t y) {
        return uint16_t(image.pixels[y * image.pitch + x * 2] | image.pixels[y * image.pitch + x * 2 + 1] << 8);
    };
    EXPECT_EQ(pixel(0, 0), 0x0FFF);
    EXPECT_EQ(pixel(1, 1), 0xFFFF);
    EXPECT_EQ(pixel(2, 1), 0x3FFF);
    EXPECT_EQ(pixel(3, 1), 0x0FFF);
    ASSERT_EQ(font_TextCompletePlatform(&text), 1);
    EXPECT_NE(text->texture, nullptr);
}

TEST_F(FontDrawTest, MenuPrintingOffsetsTheTextAndDropsAShadowBelowIt)
{
    PrerenderCharacters(2, "AV");
    // A list that ends at once is done without work.
    const uint16_t empty[] = {FONT_STRINGS};
    EXPECT_EQ(menu_TextsPrerender(empty), 1);
    FONT_STATE state{4, 0, 100, 50, FONT_ALIGN_LEFT, FONT_FLAG_OFFSET | FONT_FLAG_SHADOW, 2};
    const GFX_COLOUR colour{200, 100, 50, 180};
    ASSERT_EQ(menu_Print(&state, "A", &colour), 1);
    std::vector<GFX_PRIMITIVE> q = Queued();
    ASSERT_EQ(q.size(), 2u);
    // The sample glyph's text starts at pen 1.
    EXPECT_FLOAT_EQ(q[0].vertices[0].x, 99.0f);
    EXPECT_FLOAT_EQ(q[0].vertices[0].y, 49.0f);
    EXPECT_EQ(q[0].layer, 4u);
    EXPECT_EQ(q[0].vertices[0].diffuse, 0xB4C86432u);
    EXPECT_EQ(q[0].blend, uint32_t(GFX_BLEND_ALPHA));
    EXPECT_FLOAT_EQ(q[1].vertices[0].x, 101.0f);
    EXPECT_FLOAT_EQ(q[1].vertices[0].y, 51.0f);
    EXPECT_EQ(q[1].layer, 3u);
    EXPECT_EQ(q[1].vertices[0].diffuse, 0xB4000000u);
    EXPECT_EQ(state.x, 100);
    EXPECT_EQ(state.y, 50);
    EXPECT_EQ(state.layer, 4);

    // Kerning pulls 'V' in by the pair's amount; right alignment ends at x.
    gfx_PrimitivesReset();
    state = FONT_STATE{0, 0, 300, 50, FONT_ALIGN_RIGHT, 0, 2};
    ASSERT_TRUE(font_Print(&state, "AV", &colour));
    q = Queued();
    ASSERT_EQ(q.size(), 2u);
    int32_t width = 0, extent = 0;
    font_TextMeasure(2, "AV", &width, &extent, nullptr);
    EXPECT_FLOAT_EQ(q[0].vertices[0].x, float(300 - width));
    EXPECT_FLOAT_EQ(q[1].vertices[0].x, float(300 - width + 10 + 2 - 2));
    EXPECT_EQ(state.align, FONT_ALIGN_RIGHT);
}

// The back buffer's pixels in a rectangle as R, G, B bytes.
std::vector<uint8_t> screenRgb(uint32_t x0, uint32_t y0, uint32_t w, uint32_t h)
{
    DRENDER_SCREEN s;
    std::vector<uint8_t> rgb;
    if (!drender_LockBackBuffer(&s))
        return rgb;
    for (uint32_t y = y0; y < y0 + h; ++y)
        for (uint32_t x = x0; x < x0 + w; ++x) {
            ImagePixel p{};
            image_ReadPixel(static_cast<uint8_t*>(s.pixels) + size_t(y) * s.pitch + size_t(x) * 2, nullptr,
                            IMAGE_FORMAT_RGB565, p);
            rgb.insert(rgb.end(), {p.r, p.g, p.b});
        }
    drender_UnlockBackBuffer();
    return rgb;
}

// The first and last columns of a band of the screen that are at least half
// lit (-1, -1 when none is).
std::pair<int32_t, int32_t> litColumns(uint32_t y0, uint32_t h)
{
    const uint32_t w = 640;
    const std::vector<uint8_t> rgb = screenRgb(0, y0, w, h);
    int32_t first = -1, last = -1;
    for (uint32_t x = 0; x < w && rgb.size() == size_t(w) * h * 3; ++x)
        for (uint32_t y = 0; y < h; ++y) {
            const uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
            if (std::max({p[0], p[1], p[2]}) >= 128) {
                if (first < 0)
                    first = int32_t(x);
                last = int32_t(x);
                break;
            }
        }
    return {first, last};
}

// A text is drawn over the width it measures, whatever its glyphs' bearings:
// what follows it in the same print stands where a print of its own at the
// measured width would put it, and its first glyph where the measure puts
// it. A first glyph's bearing used to move the measure but not the print,
// so an aligned text with one missed its place.
TEST_F(FontDrawTest, ATextIsDrawnOverTheWidthItMeasures)
{
    FontDesc d;
    d.ranges = {{'C', 'A', uint16_t(-int32_t('A')), FONT_NO_MAP}};
    d.glyphs = {block(4, 6), block(5, 6, 2), block(3, 6, -3)}; // 'B' bears +2, 'C' -3
    std::vector<uint8_t> file = font_Write(d);
    ASSERT_TRUE(font_LoadImage(3, file.data(), file.size()));
    PrerenderCharacters(3, "ABC");
    struct Case {
        const char* text;
        int32_t width;    // measured
        int32_t firstPen; // where the first glyph stands, from the text's start
    };
    const Case cases[] = {
        {"A", 4 + 1, 0},
        {"B", 2 + 5 + 1, 2}, // a positive first bearing moves the first glyph
        {"C", 3 + 3 + 1, 3}, // a negative first bearing counts as its size
        {"BA", 2 + 5 + 1 + 4 + 1, 2},
        {"CA", 3 + 3 + 1 + 4 + 1, 3},
        {"ACA", 4 + 1 - 3 + 3 + 1 + 4 + 1, 0}, // later a bearing is taken as it is
    };
    const GFX_COLOUR white{255, 255, 255, 255};
    auto draw = [&](const std::string& text, int32_t x) {
        FONT_STATE state{0, 0, uint16_t(x), 20, FONT_ALIGN_LEFT, 0, 3};
        EXPECT_EQ(gd_BeginDraw(), 1);
        EXPECT_EQ(gd_ClearBack(0, 0, 0, 1), 1);
        EXPECT_TRUE(font_Print(&state, text.c_str(), &white)) << text;
        EXPECT_EQ(gd_Draw2D(), 1);
        EXPECT_EQ(gd_EndDraw(), 1);
        return litColumns(12, 24);
    };
    const int32_t x = 100;
    for (const Case& c : cases) {
        int32_t width = 0, extent = 0;
        ASSERT_TRUE(font_TextMeasure(3, c.text, &width, &extent, nullptr));
        EXPECT_EQ(width, c.width) << c.text;
        EXPECT_EQ(draw(c.text, x).first, draw("A", x + c.firstPen).first) << c.text;
        EXPECT_EQ(draw(std::string(c.text) + "A", x).second, draw("A", x + width).second) << c.text;
    }
}

// The first and last rows of the screen's top band that differ from the
// cleared colour (its last pixel's, as nothing is drawn there).
std::pair<int32_t, int32_t> touchedRows(uint32_t h)
{
    const uint32_t w = 640;
    const std::vector<uint8_t> rgb = screenRgb(0, 0, w, h);
    int32_t first = -1, last = -1;
    const uint8_t* background = rgb.empty() ? nullptr : &rgb[rgb.size() - 3];
    for (uint32_t y = 0; y < h && rgb.size() == size_t(w) * h * 3; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
            if (p[0] != background[0] || p[1] != background[1] || p[2] != background[2]) {
                if (first < 0)
                    first = int32_t(y);
                last = int32_t(y);
                break;
            }
        }
    return {first, last};
}

// Pages put the next line of a text its measured extent less two pixels
// below the last. With every sample font two such lines, as drawn (the
// texture's filtering smears a glyph's last row into the one below), keep a
// clear row between them: the glyph cells once ended at their ink, and the
// lines touched or drew over each other.
TEST_F(FontDrawTest, TheSampleFontsLinesAtThePagesStepStandClear)
{
    const char line[] = "AWgjy_|[]";
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> files = font_SampleFiles();
    ASSERT_EQ(files.size(), 5u);
    for (uint32_t slot = 1; slot <= files.size(); ++slot) {
        const std::string& name = files[slot - 1].first;
        const std::vector<uint8_t>& file = files[slot - 1].second;
        const uint16_t none[] = {FONT_STRINGS};
        menu_TextsRelease(none);
        ASSERT_TRUE(font_LoadImage(slot, file.data(), file.size())) << name;
        PrerenderCharacters(slot, line);
        int32_t width = 0, extent = 0;
        ASSERT_TRUE(font_TextMeasure(slot, line, &width, &extent, nullptr)) << name;
        const int32_t step = extent - 2;
        auto draw = [&](int32_t y) {
            FONT_STATE state{2, 0, 20, uint16_t(y), FONT_ALIGN_LEFT, 0, uint16_t(slot)};
            const GFX_COLOUR white{255, 255, 255, 255};
            EXPECT_EQ(gd_BeginDraw(), 1);
            EXPECT_EQ(gd_ClearBack(30, 60, 120, 1), 1);
            EXPECT_TRUE(font_Print(&state, line, &white)) << name;
            EXPECT_EQ(gd_Draw2D(), 1);
            EXPECT_EQ(gd_EndDraw(), 1);
            return touchedRows(120);
        };
        const auto upper = draw(10), lower = draw(10 + step);
        ASSERT_GE(upper.first, 0) << name;
        ASSERT_GE(lower.first, 0) << name;
        EXPECT_LT(upper.second + 1, lower.first) << name << ": the lines at a step of " << step;
    }
}

TEST_F(FontDrawTest, AFontTwoLineMatchesItsReferencePicture)
{
    const char line[] = "Lap 3/5 [AV] ok!";
    PrerenderCharacters(2, line);
    FONT_STATE state{2, 0, 8, 6, FONT_ALIGN_LEFT, FONT_FLAG_SHADOW, 2};
    const GFX_COLOUR yellow{255, 220, 40, 255};
    ASSERT_EQ(gd_BeginDraw(), 1);
    ASSERT_EQ(gd_ClearBack(30, 60, 120, 1), 1);
    ASSERT_EQ(menu_Print(&state, line, &yellow), 1);
    ASSERT_EQ(gd_Draw2D(), 1);
    ASSERT_EQ(gd_EndDraw(), 1);
    const uint32_t w = 220, h = 28;
    std::vector<uint8_t> rgb = screenRgb(0, 0, w, h);
    ASSERT_EQ(rgb.size(), size_t(w) * h * 3);

    // The reference lies beside the tests; VRAX_WRITE_REFERENCE writes it anew.
    const std::string reference = std::string(VRAX_TEST_DATA_DIR) + "/renderer/font2_line.tga";
    std::vector<uint8_t> bgr(rgb.size());
    for (size_t i = 0; i < rgb.size(); i += 3) {
        bgr[i] = rgb[i + 2];
        bgr[i + 1] = rgb[i + 1];
        bgr[i + 2] = rgb[i];
    }
    Image picture{IMAGE_FORMAT_BGR24, w, w * 3, h, bgr.data(), nullptr, 0};
    if (std::getenv("VRAX_WRITE_REFERENCE")) {
        std::vector<uint8_t> file;
        ASSERT_TRUE(tga_EncodeBytes(&picture, file));
        std::ofstream(reference, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), file.size());
    }
    std::ifstream in(reference, std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Image* expected = tga_Decode(nullptr, file.data(), file.size());
    ASSERT_NE(expected, nullptr);
    ASSERT_EQ(expected->width, w);
    ASSERT_EQ(expected->height, h);
    // Tolerance: one step of a 5- or 6-bit channel.
    int worst = 0;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            ImagePixel p{};
            image_ReadPixel(expected->pixels + size_t(y) * expected->pitch + size_t(x) * 3, nullptr, expected->format,
                            p);
            const uint8_t* got = &rgb[(size_t(y) * w + x) * 3];
            worst = std::max({worst, std::abs(p.r - got[0]), std::abs(p.g - got[1]), std::abs(p.b - got[2])});
        }
    image_Free(expected);
    EXPECT_LE(worst, 8);
}

} // namespace
