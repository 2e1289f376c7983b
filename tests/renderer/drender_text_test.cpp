/*
 * Checks the text printer of the device layer by comparing the quads it draws with expected
 * corners. The fixture makes a font from a debug image and opens a scene, after which each print
 * shows up in the recorder as one DrawIndexedPrimitive line per character. Position, alignment,
 * scale and blend mode live in the font's state and carry over from one print to the next, so the
 * tests set them again where a case needs it. Tests that install another device must end the scene
 * first, then start the layer, make a font and begin a scene again.
 */
#include "geodraw_fixture.h"
#include "foundation/file_handler.h"
#include "renderer/tga.h"
#include "support/debug_font.h"
#include "support/temp_dir.h"

namespace {

// The font needs a running device and the scene comes after it. The recorder is cleared last, so
// Draws() starts out empty for the test body.
class TextTest : public GeoDrawTest {
protected:
    void SetUp() override
    {
        GeoDrawTest::SetUp();
        ASSERT_EQ(drender_CreateFont(&font.image), 1);
        ASSERT_EQ(gd_BeginDraw(), 1);
        recorder.Clear();
    }

    std::vector<std::string> Draws() const { return recorder.Matching("DrawIndexedPrimitive"); }

    // Builds the line the recorder writes for one glyph. The leading numbers are the same for each
    // glyph, so a test varies only position and size: QuadAt(99.5, 49.5) ends in "at 99.5,49.5 to
    // 107.5,57.5".
    static std::string QuadAt(float x, float y, float w = 8, float h = 8)
    {
        char b[128];
        std::snprintf(b, sizeof b, "DrawIndexedPrimitive 4 0x1C4 4 6 0x18 at %g,%g to %g,%g", double(x), double(y),
                      double(x + w), double(y + h));
        return b;
    }

    DebugFontImage font;
};

TEST_F(TextTest, AFontStartsWithItsInitialState)
{
    const DRENDER_TEXTSTATE* t = drender_TextGetState();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->align, 1u);
    EXPECT_EQ(t->proportional, 0u);
    EXPECT_EQ(t->scale, 1.0f);
    EXPECT_EQ(t->colourMode, 1u);
    EXPECT_EQ(t->colour1, 0xFFFFFFFFu);
    EXPECT_EQ(t->blendMode, 0u);
    EXPECT_EQ(t->cellWidth, 8u);
    // A cell is a sixteenth of the image in each direction: 128 / 16 = 8.
    EXPECT_EQ(t->cellHeight, 8u);
    EXPECT_EQ(t->textureWidth, 128u);
    // A 1-5-5-5 texture, the device's first 16-bit format with alpha and 5-bit colours.
    VideoSurfaceDesc d;
    t->videoSurface->GetSurfaceDesc(&d);
    EXPECT_EQ(d.format, video_FormatARGB1555());
}

TEST_F(TextTest, GlyphWidths)
{
    // A glyph is as wide as its rightmost used column plus one, so 'b' with columns 2 and 7 is 8
    // wide. The row plays no part. Where no column beyond 0 is used the width is 2, as for the
    // space.
    font.ClearCell('a');
    font.Set('a', 0, 3, 1); // only column 0: as wide as an empty glyph
    font.ClearCell('b');
    font.Set('b', 7, 6, 1);
    font.Set('b', 2, 1, 1);
    // Widths are measured when the font is made, so changes to the image count only after a new
    // creation.
    ASSERT_EQ(drender_CreateFont(&font.image), 1); // replaces the first font
    const DRENDER_TEXTSTATE* t = drender_TextGetState();
    struct Case {
        unsigned char glyph;
        uint32_t width;
    } cases[] = {{'0', 6}, {'1', 5}, {' ', 2}, {'a', 2}, {'b', 8}, {'I', 5}, {'.', 4}};
    for (const Case& c : cases)
        EXPECT_EQ(t->glyphWidths[c.glyph], c.width) << c.glyph;
}

TEST_F(TextTest, PrintDrawsEachCharacterAndMovesOn)
{
    ASSERT_EQ(drender_TextPrintf(100, 50, "%d %d", 3, 10), 1);
    // Quads sit half a pixel up and left of the pen: 100 becomes 99.5. The space is drawn as a
    // quad too, and four characters of 8 move x from 100 to 132.
    EXPECT_EQ(Draws(), (std::vector<std::string>{QuadAt(99.5f, 49.5f), QuadAt(107.5f, 49.5f), QuadAt(115.5f, 49.5f),
                                                 QuadAt(123.5f, 49.5f)}));
    EXPECT_EQ(drender_TextGetState()->x, 132u);
    EXPECT_EQ(drender_TextGetState()->y, 50u);
    // The next print goes on from there.
    recorder.Clear();
    ASSERT_EQ(drender_TextPrint("A"), 1);
    EXPECT_EQ(Draws(), std::vector<std::string>{QuadAt(131.5f, 49.5f)});
}

TEST_F(TextTest, FormatsTheTextKnows)
{
    struct Case {
        const char* format;
        int result;
        // The refused formats draw nothing at all: "AB%5d" does not even leave the quads for A and
        // B. A precision is accepted with f but not with x, and an empty text counts as success.
        size_t quads;
    } cases[] = {
        {"%s=%.2f%c", 1, 7}, // "X=1.50Y"
        {"AB%5d", 0, 0},     // a field width stops the print where it stands
        {"AB%%", 0, 0},      {"AB%", 0, 0}, {"%.2x", 0, 0}, {"", 1, 0},
    };
    for (const Case& c : cases) {
        recorder.Clear();
        // One argument list serves all rows. Arguments beyond what a format uses are ignored.
        EXPECT_EQ(drender_TextPrintf(0, 0, c.format, "X", 1.5, 'Y'), c.result) << c.format;
        EXPECT_EQ(Draws().size(), c.quads) << c.format;
    }
}

TEST_F(TextTest, TabsNewlinesAndAlignment)
{
    struct Case {
        const char* text;
        uint32_t align;
        std::vector<std::string> quads;
        // Whatever the alignment, x ends at the print position plus the width of the last line:
        // "ABC" right-aligned at 10 starts at 10 - 24 = -14 but leaves x at 34. A new line goes
        // down 10, the cell height plus 2.
        uint32_t x, y; // the position afterwards
    } cases[] = {
        {"A\nB", 1, {QuadAt(9.5f, 19.5f), QuadAt(9.5f, 29.5f)}, 18, 30},
        {"\nA\n\nB", 1, {QuadAt(9.5f, 19.5f), QuadAt(9.5f, 29.5f)}, 18, 30}, // empty lines move nothing
        {"A\tB", 1, {QuadAt(9.5f, 19.5f), QuadAt(31.5f, 19.5f)}, 40, 20},    // the next multiple of 32
        {"ABC", 2, {QuadAt(-14.5f, 19.5f), QuadAt(-6.5f, 19.5f), QuadAt(1.5f, 19.5f)}, 34, 20},
        {"AB", 3, {QuadAt(1.5f, 19.5f), QuadAt(9.5f, 19.5f)}, 26, 20},
    };
    for (const Case& c : cases) {
        // The alignment stays in the font state, so each row sets its own.
        ASSERT_TRUE(drender_TextSetAlign(c.align));
        recorder.Clear();
        // The text itself serves as the format, which works because none of the rows contains a
        // percent sign.
        ASSERT_EQ(drender_TextPrintf(10, 20, c.text), 1) << c.text;
        EXPECT_EQ(Draws(), c.quads) << c.text;
        EXPECT_EQ(drender_TextGetState()->x, c.x) << c.text;
        EXPECT_EQ(drender_TextGetState()->y, c.y) << c.text;
    }
}

TEST_F(TextTest, RightAlignedTextEndsAtItsPosition)
{
    ASSERT_TRUE(drender_TextSetAlign(DRENDER_ALIGN_RIGHT));
    // Four glyphs of 8 start at 600 - 32 = 568, which puts the last one at 592.
    ASSERT_EQ(drender_TextPrintf(600, 0, "%d", 1234), 1);
    std::vector<std::string> draws = Draws();
    ASSERT_EQ(draws.size(), 4u);
    EXPECT_EQ(draws.back(), QuadAt(591.5f, -0.5f)); // the last glyph ends at 600 (less the half-pixel bias)
    // The stored position still moves right by the width, 600 + 32, so a following print does not
    // start at the right edge of this one.
    EXPECT_EQ(drender_TextGetState()->x, 632u);
}

TEST_F(TextTest, ProportionalSpacingAndScale)
{
    ASSERT_TRUE(drender_TextSetProportional(1));
    ASSERT_EQ(drender_TextPrintf(0, 0, "10"), 1);
    // '1' is 5 wide and '0' 6; each quad is one pixel less high than the cell,
    // and the pen moves a pixel more than the glyph.
    EXPECT_EQ(Draws(), (std::vector<std::string>{QuadAt(-0.5f, -0.5f, 5, 7), QuadAt(5.5f, -0.5f, 6, 7)}));
    // The stored x adds the glyph widths alone, 5 + 6 = 11, without the extra pixel the pen takes
    // after each glyph.
    EXPECT_EQ(drender_TextGetState()->x, 11u);

    // Proportional spacing has to go off first, or the fixed step of 8 * 2 = 16 would not apply.
    ASSERT_TRUE(drender_TextSetProportional(0));
    ASSERT_TRUE(drender_TextSetScale(2.0f));
    recorder.Clear();
    ASSERT_EQ(drender_TextPrintf(0, 0, "AB"), 1);
    // The scale widens the spacing, not the glyphs.
    EXPECT_EQ(Draws(), (std::vector<std::string>{QuadAt(-0.5f, -0.5f), QuadAt(15.5f, -0.5f)}));
    EXPECT_EQ(drender_TextGetState()->x, 32u);

    ASSERT_TRUE(drender_TextSetScale(1.0f));
    // These factors stretch the glyph itself: 8 * 2 wide and 8 * 0.5 high.
    ASSERT_TRUE(drender_TextSetSpacing(2.0f, 0.5f));
    recorder.Clear();
    ASSERT_EQ(drender_TextPrintf(0, 0, "A"), 1);
    EXPECT_EQ(Draws(), std::vector<std::string>{QuadAt(-0.5f, -0.5f, 16, 4)});
}

TEST_F(TextTest, BlendModesSetTheirStates)
{
    struct Case {
        uint32_t mode;
        // The states specific to the mode, in the order they are sent. Opaque text turns blending
        // off and sends no blend factors.
        std::vector<std::string> states;
    } cases[] = {
        {DRENDER_BLEND_OPAQUE, {rsLine(VIDEO_RS_ALPHABLENDENABLE, 0)}},
        {DRENDER_BLEND_ADDITIVE,
         {rsLine(VIDEO_RS_ALPHABLENDENABLE, 1), rsLine(VIDEO_RS_SRCBLEND, VIDEO_BLEND_ONE),
          rsLine(VIDEO_RS_DESTBLEND, VIDEO_BLEND_ONE)}},
        {DRENDER_BLEND_ALPHA,
         {rsLine(VIDEO_RS_ALPHABLENDENABLE, 1), rsLine(VIDEO_RS_SRCBLEND, VIDEO_BLEND_SRCALPHA),
          rsLine(VIDEO_RS_DESTBLEND, VIDEO_BLEND_INVSRCALPHA)}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(drender_TextSetBlendMode(c.mode));
        recorder.Clear();
        ASSERT_EQ(drender_TextPrintf(0, 0, "A"), 1);
        std::vector<std::string> expected = c.states;
        // These two follow in every mode: text ignores the depth already in the z-buffer.
        expected.push_back(rsLine(VIDEO_RS_ZFUNC, VIDEO_CMP_ALWAYS));
        expected.push_back(rsLine(VIDEO_RS_SHADEMODE, VIDEO_SHADE_GOURAUD));
        EXPECT_EQ(recorder.Matching("SetRenderState"), expected);
        // The trailing space keeps out longer call names that begin with SetTexture.
        EXPECT_EQ(recorder.Matching("SetTexture ").size(), 1u);
    }
}

TEST_F(TextTest, SettersRefuseValuesOutOfRange)
{
    EXPECT_FALSE(drender_TextSetProportional(2));
    EXPECT_FALSE(drender_TextSetAlign(0));
    EXPECT_FALSE(drender_TextSetAlign(4));
    EXPECT_FALSE(drender_TextSetBlendMode(3));
    EXPECT_FALSE(drender_TextSetColourMode(4));
    // The limits are inclusive: 640 and 480 are accepted, one more is refused.
    EXPECT_FALSE(drender_TextSetPosition(641, 0));
    EXPECT_FALSE(drender_TextSetPosition(0, 481));
    EXPECT_TRUE(drender_TextSetPosition(640, 480));
    EXPECT_TRUE(drender_TextSetColoursRGB(1, 2, 3, 4, 5, 6));
    // Red goes to the third byte and blue to the lowest; the top byte stays 0.
    EXPECT_EQ(drender_TextGetState()->colour1, 0x010203u);
    EXPECT_EQ(drender_TextGetState()->colour2, 0x040506u);
    EXPECT_TRUE(drender_TextSetColourRGB(9, 8, 7));
    EXPECT_EQ(drender_TextGetState()->colour1, 0x090807u);

    // Without a font every setter and print refuses, silently.
    drender_TextExit();
    // Cleared after the font is gone, so the check for an empty log covers just the refusals.
    log.clear();
    EXPECT_FALSE(drender_TextSetScale(1.0f));
    EXPECT_FALSE(drender_TextSetAlign(1));
    EXPECT_FALSE(drender_TextSetColour(0));
    EXPECT_FALSE(drender_TextSetPosition(0, 0));
    EXPECT_EQ(drender_TextPrintf(0, 0, "A"), 0);
    EXPECT_TRUE(log.lines().empty());
    EXPECT_TRUE(Draws().empty());
}

TEST_F(TextTest, FontsTheDeviceCannotHold)
{
    struct Case {
        // The font needs a 16-bit format with alpha. 565 is passed over for 4444 in the first row,
        // and in the second 8888 has alpha but too many bits, so no font is made.
        std::vector<VideoPixelFormat> formats;
        bool magenta, palettised;
        bool made;
        VideoPixelFormat format;
    } cases[] = {
        {{video_FormatRGB565(), video_FormatARGB4444()}, true, true, true, video_FormatARGB4444()},
        {{video_FormatRGB565(), video_FormatARGB8888()}, true, true, false, {}},
        {{video_FormatARGB1555()}, false, true, false, {}},
        {{video_FormatARGB1555()}, true, false, false, {}},
    };
    for (const Case& c : cases) {
        // Install shuts the layer down, so the open scene has to end before the device is
        // replaced.
        gd_EndDraw();
        VideoEnumeration e = video_DefaultEnumeration(0, 0);
        e.drivers[0].devices[0].textureFormats = c.formats;
        Install(std::move(e));
        Start();
        DebugFontImage image;
        // Byte 1 is the green of palette entry 0. Magenta needs it at 0, so a value of 1 is enough
        // to spoil the colour key.
        if (!c.magenta)
            image.palette[1] = 1;
        if (!c.palettised)
            image.image.format = IMAGE_FORMAT_RGB565;
        EXPECT_EQ(drender_CreateFont(&image.image), c.made ? 1 : 0);
        // A failed creation leaves no state behind; the pointer must be null before anything reads
        // through it.
        ASSERT_EQ(drender_TextGetState() != nullptr, c.made);
        if (c.made) {
            VideoSurfaceDesc d;
            drender_TextGetState()->videoSurface->GetSurfaceDesc(&d);
            EXPECT_EQ(d.format, c.format);
        }
        // Opens a scene again, so that the next round has one to end.
        ASSERT_EQ(gd_BeginDraw(), 1);
    }
}

TEST_F(TextTest, ASquareOnlyDeviceGetsASquareFontTexture)
{
    gd_EndDraw();
    VideoEnumeration e = video_DefaultEnumeration(0, 0);
    e.drivers[0].devices[0].hardware.textureCaps |= VIDEO_TEXCAPS_SQUAREONLY;
    Install(std::move(e));
    Start();
    // 256 x 128: cells of 16 x 8.
    Image wide = font.image;
    // All pixels are 0 because only the sizes matter here. The buffer belongs to the test and
    // outlives the creation.
    std::vector<uint8_t> pixels(256 * 128, 0);
    wide.width = wide.pitch = 256;
    wide.pixels = pixels.data();
    ASSERT_EQ(drender_CreateFont(&wide), 1);
    EXPECT_EQ(drender_TextGetState()->textureWidth, 256u);
    // The texture grows to 256 x 256, but the cells are still measured on the 256 x 128 image.
    EXPECT_EQ(drender_TextGetState()->textureHeight, 256u);
    EXPECT_EQ(drender_TextGetState()->cellWidth, 16u);
    ASSERT_EQ(gd_BeginDraw(), 1);
}

TEST_F(TextTest, TheFontComesBackAfterALoss)
{
    system->LoseSurfaces();
    recorder.Clear();
    ASSERT_EQ(drender_RestoreTextures(), 1);
    EXPECT_EQ(drender_TextGetState()->videoSurface->IsLost(), VIDEO_OK);
    // A restored surface has no contents, so a single blit fills it again.
    EXPECT_EQ(recorder.Matching("Blt").size(), 1u);

    system->LoseSurfaces();
    system->SetRestoreResult(VIDEO_ERR_GENERIC);
    log.clear();
    EXPECT_EQ(drender_RestoreTextures(), 1); // the font's failure does not change the result
    EXPECT_TRUE(log.contains("RestoreTexture: Couldn't Restore Surface for DRenderFont."));
    // The single form does report the failure, unlike the call above. The surface stays lost, and
    // the next call succeeds once restoring works again.
    EXPECT_FALSE(drender_RestoreTexture());
    system->SetRestoreResult(VIDEO_OK);
    EXPECT_TRUE(drender_RestoreTexture());
}

TEST_F(TextTest, AFontLoadsFromAPicture)
{
    TempDir dir;
    UGP007_FileHandler files;
    std::string path = (dir / "debug.tga").string();
    ASSERT_EQ(tga_Save(&files, path.c_str(), &font.image, nullptr), 1u);
    // Drops the fixture's font, so that the state seen below can come only from the file.
    drender_TextExit();
    ASSERT_EQ(drender_TextLoadFont(&files, path.c_str()), 1);
    ASSERT_NE(drender_TextGetState(), nullptr);
    EXPECT_EQ(drender_TextGetState()->glyphWidths[static_cast<unsigned char>('0')], 6u);

    log.clear();
    EXPECT_EQ(drender_TextLoadFont(&files, (dir / "missing.tga").string().c_str()), 0);
    EXPECT_TRUE(log.contains(LOG_CALLED_BY));
    EXPECT_EQ(drender_TextLoadFont(&files, nullptr), 0);
    // A picture that is not palettised makes no font and leaves none.
    Image direct = font.image;
    // The copy of the font image gets its own buffer, with a pitch of 128 * 2 = 256 bytes, and
    // gives up the palette it would otherwise share.
    std::vector<uint8_t> pixels(128 * 128 * 2, 0);
    direct.format = IMAGE_FORMAT_RGB565;
    direct.pitch = 256;
    direct.pixels = pixels.data();
    direct.palette = nullptr;
    direct.colourCount = 0;
    std::string directPath = (dir / "direct.tga").string();
    ASSERT_EQ(tga_Save(&files, directPath.c_str(), &direct, nullptr), 1u);
    EXPECT_EQ(drender_TextLoadFont(&files, directPath.c_str()), 0);
    // The font loaded earlier in this test is gone as well.
    EXPECT_EQ(drender_TextGetState(), nullptr);
}

TEST_F(TextTest, BareDrawingOperations)
{
    VideoTLVertex v[4] = {};
    EXPECT_EQ(drender_DrawTriangle(v), 1);
    EXPECT_EQ(drender_DrawQuad(v), 1);
    DRENDER_SPRITE sprite{2, 10, 20, 30, 40, 0xFF0000FF, 0xFFFF0000, drender_TextGetState()->texture, 2};
    EXPECT_EQ(drender_DrawSprite(&sprite), 1);
    EXPECT_EQ(recorder.Matching("Draw").size(), 3u);
    // The four sprite edges are given as top, left, bottom, right: 10, 20, 30, 40 become a quad
    // from (20, 10) to (40, 30), without the half-pixel shift that text has.
    EXPECT_EQ(Draws().back(), QuadAt(20, 10, 20, 20));
    sprite.colourMode = 4;
    EXPECT_EQ(drender_DrawSprite(&sprite), 0);
    // Colour mode 3 is in range, so the refusal that follows is due to the blend mode alone.
    sprite.colourMode = 3;
    sprite.blendMode = 3;
    EXPECT_EQ(drender_DrawSprite(&sprite), 0);
}

} // namespace
