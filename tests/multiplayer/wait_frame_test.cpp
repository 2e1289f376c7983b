// The wait for the next network race as a player sees it: its frame drawn
// on the software device at the smallest display and a larger one, its font
// read from a package as the game reads FontMono16x12, and the picture read
// back glyph by glyph against the font's own cells. The words come out as
// the lines say them, not one solid box per character.
#include "multiplayer/wait_words.h"

#include "foundation/package_handler.h"
#include "renderer/geodraw_fixture.h"
#include "renderer/geodraw.h"
#include "renderer/gfx.h"
#include "renderer/image.h"
#include "renderer/tga.h"
#include "renderer/tga_sample.h"
#include "shell/package_build.h"
#include "shell/system_screen.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

namespace {

// The game's form of the font's path, as the sample folder holds it.
const char kFontMember[] = "Data\\Fonts\\FontMono16x12.TGA";

// One glyph cell of the font: which of its pixels are ink.
struct Cell {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> ink; // row by row
    bool at(uint32_t x, uint32_t y) const { return ink[size_t(y) * width + x] != 0; }
};

// A glyph's ink with the empty columns and rows round it cut away; empty
// for a glyph without ink.
struct Trimmed {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> ink;
    bool operator==(const Trimmed&) const = default;
};

template <class Ink> Trimmed trim(uint32_t width, uint32_t height, Ink ink)
{
    uint32_t left = width, right = 0, top = height, bottom = 0;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            if (ink(x, y)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    Trimmed t;
    if (left > right)
        return t;
    t.width = right - left + 1;
    t.height = bottom - top + 1;
    for (uint32_t y = top; y <= bottom; ++y)
        for (uint32_t x = left; x <= right; ++x)
            t.ink.push_back(ink(x, y) ? 1 : 0);
    return t;
}

class WaitFrame : public DRenderTest {
protected:
    void SetUp() override
    {
        DRenderTest::SetUp();
        std::vector<uint8_t> font;
        ASSERT_TRUE(tga_SampleDebugFont(font));
        const std::string path = (dir / "Main.dta").string();
        ASSERT_TRUE(package_Write(path.c_str(), {{kFontMember, font}}, 0));
        ASSERT_EQ(package->Init(path.c_str(), 0, 1, 4096), 0u);
        // The font's cells, read as the renderer reads them.
        Image* image = tga_Load(package.get(), kFontMember, nullptr);
        ASSERT_NE(image, nullptr);
        ASSERT_EQ(image->format, uint32_t(IMAGE_FORMAT_PAL8));
        const uint32_t cw = image->width / 16, ch = image->height / 16;
        for (uint32_t g = 0; g < 256; ++g) {
            Cell& cell = cells[g];
            cell.width = cw;
            cell.height = ch;
            for (uint32_t y = 0; y < ch; ++y)
                for (uint32_t x = 0; x < cw; ++x)
                    cell.ink.push_back(image->pixels[size_t((g / 16) * ch + y) * image->pitch + (g % 16) * cw + x]);
        }
        image_Free(image);
    }

    void TearDown() override
    {
        drender_TextExit();
        gfx_ExitPlatform();
        gd_Exit();
        sys_SetScreenSize(0, 0);
        package.reset();
        DRenderTest::TearDown();
    }

    void StartDisplay(uint32_t width, uint32_t height)
    {
        drender_TextExit();
        gfx_ExitPlatform();
        gd_Exit();
        drender_Exit();
        Install(video_DefaultEnumeration(0, 0));
        gd_Init();
        Start(width, height);
        ASSERT_EQ(gfx_InitPlatform(), 1);
        sys_SetScreenSize(width, height);
    }

    Trimmed glyph(unsigned char c) const
    {
        const Cell& cell = cells[c];
        return trim(cell.width, cell.height, [&cell](uint32_t x, uint32_t y) { return cell.at(x, y); });
    }

    // The shown picture as ink: a pixel brighter than half (the words are
    // white on black), above the activity bar along the lower edge.
    struct Picture {
        uint32_t width = 0, height = 0;
        std::vector<uint8_t> ink;
        bool at(uint32_t x, uint32_t y) const { return ink[size_t(y) * width + x] != 0; }
    };
    static Picture Shown()
    {
        Picture p;
        DRENDER_SCREEN s{};
        EXPECT_EQ(drender_LockFrontBuffer(&s), 1);
        const std::vector<uint32_t> pixels = screenPixels(s);
        drender_UnlockFrontBuffer();
        p.width = s.width;
        p.height = s.height * 472 / 480;
        for (uint32_t y = 0; y < p.height; ++y)
            for (uint32_t x = 0; x < p.width; ++x) {
                const uint32_t c = pixels[size_t(y) * s.width + x];
                const uint32_t sum = ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF);
                p.ink.push_back(sum > 3 * 128 ? 1 : 0);
            }
        return p;
    }

    // A line of the picture as it reads: the rows of one line of text.
    struct Band {
        uint32_t top, bottom; // rows, bottom excluded
    };
    static std::vector<Band> Bands(const Picture& p)
    {
        std::vector<Band> bands;
        for (uint32_t y = 0; y < p.height; ++y) {
            bool any = false;
            for (uint32_t x = 0; x < p.width && !any; ++x)
                any = p.at(x, y);
            if (any && (bands.empty() || bands.back().bottom != y))
                bands.push_back({y, y + 1});
            else if (any)
                bands.back().bottom = y + 1;
        }
        return bands;
    }

    // What a line reads: its glyphs split where two or more columns stand
    // empty (a glyph's own columns stand at most one apart), a blank where
    // the gap is as wide as a space; each glyph read as the character whose
    // cell holds the same ink, the one the line says where several do
    // (small letters are drawn as capitals), '#' for a solid box and '?'
    // for anything else. The columns of ink from the first to the last go
    // to `span`.
    std::string Read(const Picture& p, const Band& band, const std::string& says, uint32_t* span) const
    {
        std::vector<std::pair<uint32_t, uint32_t>> runs; // first and last column
        for (uint32_t x = 0; x < p.width; ++x) {
            bool any = false;
            for (uint32_t y = band.top; y < band.bottom && !any; ++y)
                any = p.at(x, y);
            if (!any)
                continue;
            if (!runs.empty() && x - runs.back().second <= 2)
                runs.back().second = x;
            else
                runs.push_back({x, x});
        }
        *span = runs.empty() ? 0 : runs.back().second - runs.front().first + 1;
        std::string expected;
        for (char c : says)
            if (c != ' ')
                expected += c;
        std::string read;
        for (size_t i = 0; i < runs.size(); ++i) {
            const uint32_t first = runs[i].first, last = runs[i].second;
            if (i > 0 && first - runs[i - 1].second > 6)
                read += ' ';
            const Trimmed seen = trim(last - first + 1, band.bottom - band.top, [&](uint32_t x, uint32_t y) {
                return p.at(first + x, band.top + y);
            });
            const bool solid = std::all_of(seen.ink.begin(), seen.ink.end(), [](uint8_t v) { return v != 0; });
            const char wanted = i < expected.size() ? expected[i] : 0;
            char as = solid && seen.width > 2 && seen.height > 2 ? '#' : '?';
            if (wanted && glyph(static_cast<unsigned char>(wanted)) == seen)
                as = wanted;
            for (int c = 33; c < 127 && as == '?'; ++c)
                if (glyph(static_cast<unsigned char>(c)) == seen)
                    as = char(c);
            read += as;
        }
        return read;
    }

    // The columns a line's ink spans as the font lays it out: each glyph's
    // measured width and a column between, from the first glyph's first
    // ink to the last one's last. Where that ink begins, from the start of
    // the run, goes to `lead`; the run's width, by which it is centred (the
    // glyphs' widths alone), to `run`.
    uint32_t Span(const std::string& text, uint32_t* lead, uint32_t* run) const
    {
        const DRENDER_TEXTSTATE* font = drender_TextGetState();
        uint32_t pen = 0, first = 0, last = 0;
        *run = 0;
        bool any = false;
        for (unsigned char c : text) {
            const Trimmed g = glyph(c);
            if (!g.ink.empty()) {
                uint32_t left = cells[c].width;
                for (uint32_t y = 0; y < cells[c].height; ++y)
                    for (uint32_t x = 0; x < cells[c].width; ++x)
                        if (cells[c].at(x, y))
                            left = std::min(left, x);
                if (!any)
                    first = pen + left;
                last = pen + left + g.width - 1;
                any = true;
            }
            pen += font->glyphWidths[c] + 1;
            *run += font->glyphWidths[c];
        }
        *lead = first;
        return any ? last - first + 1 : 0;
    }

    TempDir dir;
    // The memory manager's: closed before the fixture checks it is empty.
    std::unique_ptr<UGP007_PakFileHandler> package = std::make_unique<UGP007_PakFileHandler>();
    Cell cells[256];
};

TEST_F(WaitFrame, TheWaitsWordsReadBackFromItsPicture)
{
    MultiWaitStatus status;
    multi_WaitStatusRead(&status, "\\hostname\\Loop Race\\racing\\0\\numplayers\\3\\maxplayers\\8"
                                  "\\player_0\\Ann\\ready_0\\1\\player_1\\Bo\\ready_1\\0\\player_2\\Cy\\ready_2\\0");
    std::string lines[MULTI_WAIT_LINES];
    multi_WaitLines(status, "127.0.0.1:27000", "Ann", lines);
    ASSERT_EQ(lines[2], "Still waiting for: Bo, Cy");
    for (const auto& [width, height] : {std::pair{640u, 480u}, std::pair{1024u, 768u}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        StartDisplay(width, height);
        // A font of the display before: the wait leaves it as it is.
        ASSERT_TRUE(multi_WaitFontLoad(package.get()));
        ASSERT_NE(drender_TextGetState(), nullptr);
        const DRENDER_TEXTSTATE* before = drender_TextGetState();
        EXPECT_TRUE(multi_WaitFontLoad(package.get()));
        EXPECT_EQ(drender_TextGetState(), before);
        // Two frames, as the wait shows them one after the other.
        ASSERT_TRUE(multi_WaitFrame(lines));
        ASSERT_TRUE(multi_WaitFrame(lines));
        const Picture picture = Shown();
        const std::vector<Band> bands = Bands(picture);
        std::vector<std::string> shown;
        for (const std::string& line : lines)
            if (!line.empty())
                shown.push_back(line);
        ASSERT_EQ(bands.size(), shown.size()) << "one band of ink per line of words";
        for (size_t i = 0; i < bands.size(); ++i) {
            uint32_t span = 0;
            std::string upper;
            for (char c : shown[i])
                upper += char(std::toupper(static_cast<unsigned char>(c)));
            const std::string read = Read(picture, bands[i], shown[i], &span);
            std::string readUpper;
            for (char c : read)
                readUpper += char(std::toupper(static_cast<unsigned char>(c)));
            EXPECT_EQ(read.find('#'), std::string::npos) << "solid boxes in line " << i << ": " << read;
            // Letters leave most of their line dark; a row of boxes, one a
            // character a column apart, fills it.
            uint32_t inked = 0;
            for (uint32_t y = bands[i].top; y < bands[i].bottom; ++y)
                for (uint32_t x = 0; x < width; ++x)
                    inked += picture.at(x, y) ? 1u : 0u;
            EXPECT_LT(double(inked), 0.6 * double(span) * double(bands[i].bottom - bands[i].top))
                << "line " << i << " is a row of solid boxes";
            EXPECT_EQ(readUpper, upper) << "line " << i;
            uint32_t lead = 0, run = 0;
            const uint32_t expected = Span(shown[i], &lead, &run);
            EXPECT_NEAR(double(span), double(expected), 1.0) << "line " << i;
            // Centred on the display by the run's width.
            uint32_t left = width;
            for (uint32_t y = bands[i].top; y < bands[i].bottom; ++y)
                for (uint32_t x = 0; x < width; ++x)
                    if (picture.at(x, y))
                        left = std::min(left, x);
            EXPECT_NEAR(double(left), double(width / 2) - double(run) / 2.0 + double(lead), 1.5) << "line " << i;
        }
    }
}

// A package without the font: the wait says so and shows its bar alone.
TEST_F(WaitFrame, WithoutItsFontTheWaitShowsTheBarAlone)
{
    StartDisplay(640, 480);
    const std::string path = (dir / "Empty.dta").string();
    ASSERT_TRUE(package_Write(path.c_str(), {{"Data\\Other.txt", package_TextBytes("x")}}, 0));
    UGP007_PakFileHandler empty;
    ASSERT_EQ(empty.Init(path.c_str(), 0, 1, 4096), 0u);
    EXPECT_FALSE(multi_WaitFontLoad(&empty));
    EXPECT_TRUE(log.contains("The wait for the next race shows no words: its font")) << ::testing::PrintToString(log.lines());
    std::string lines[MULTI_WAIT_LINES] = {"Next race", "", "", ""};
    ASSERT_TRUE(multi_WaitFrame(lines));
    EXPECT_TRUE(Bands(Shown()).empty());
}

} // namespace
