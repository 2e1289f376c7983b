// Screenshots, their numbering, the frame saver, the pixel operations of the
// imprint and the text queue.
#include "geodraw_fixture.h"
#include "foundation/strings.h"
#include "platform/files.h"
#include "foundation/file_handler.h"
#include "renderer/font_sample.h"
#include "renderer/snapshot.h"
#include "renderer/tga_sample.h"
#include "shell/main_package.h"
#include "renderer/tga.h"
#include "shell/config.h"
#include "support/debug_font.h"
#include "support/run_program.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <optional>

namespace {

class SnapshotTest : public GeoDrawTest {
protected:
    void SetUp() override
    {
        GeoDrawTest::SetUp();
        previous = std::filesystem::current_path();
        ASSERT_EQ(files::setCurrentFolder(folder.str().c_str()), files::ERR_NONE);
        ASSERT_TRUE(config_Open());
        snapshot_Reset();
        snapshot_SetImprint(0);
    }

    void TearDown() override
    {
        snapshot_Reset();
        snapshot_SetImprint(1);
        config_Close();
        std::filesystem::current_path(previous);
        GeoDrawTest::TearDown();
    }

    // Fills the visible picture (16-bit 565) with one word, or the odd
    // columns with a second.
    static void FillScreen(uint16_t word, std::optional<uint16_t> oddColumns = std::nullopt)
    {
        DRENDER_SCREEN s;
        ASSERT_EQ(drender_LockFrontBuffer(&s), 1);
        ASSERT_EQ(s.bitDepth, 16u);
        for (uint32_t y = 0; y < s.height; ++y)
            for (uint32_t x = 0; x < s.width; ++x) {
                const uint16_t w = x % 2 && oddColumns ? *oddColumns : word;
                std::memcpy(static_cast<uint8_t*>(s.pixels) + size_t(y) * s.pitch + x * 2, &w, 2);
            }
        drender_UnlockFrontBuffer();
    }

    Image* Load(const std::string& name)
    {
        std::vector<unsigned char> bytes = folder.read(name);
        return tga_Decode(nullptr, bytes.data(), bytes.size());
    }

    TempDir config;
    ScopedEnv xdg{"XDG_CONFIG_HOME", config.str().c_str()};
    TempDir folder;
    std::filesystem::path previous;
};

TEST_F(SnapshotTest, ShotsAreNumberedAndNeverReplaceAFile)
{
    FillScreen(0x07E0);
    ASSERT_TRUE(snapshot_TakeNext());
    EXPECT_TRUE(std::filesystem::exists(folder / "VRAX2_Shot00001.TGA"));
    EXPECT_STREQ(config_GetString("SnapshotTo", ""), "VRAX2_Shot00002.TGA");
    EXPECT_TRUE(log.contains("Saving snapshot as 'VRAX2_Shot00001.TGA"));
    EXPECT_TRUE(log.contains("Saved correctly"));

    // A file that has the next name is kept; the shot takes the number after.
    folder.write("VRAX2_Shot00002.TGA", std::string("mine"));
    ASSERT_TRUE(snapshot_TakeNext());
    EXPECT_EQ(folder.read("VRAX2_Shot00002.TGA"), std::vector<unsigned char>({'m', 'i', 'n', 'e'}));
    EXPECT_TRUE(std::filesystem::exists(folder / "VRAX2_Shot00003.TGA"));
    EXPECT_STREQ(config_GetString("SnapshotTo", ""), "VRAX2_Shot00004.TGA");
    char name[SNAP_NAME_SIZE] = "VRAX2_Shot00009.TGA";
    ASSERT_EQ(snapshot_Take(name), 1u);
    EXPECT_TRUE(std::filesystem::exists(folder / "VRAX2_Shot00009.TGA"));

    // A shot that cannot be written gives 0, and the number stays.
    config_SetString("SnapshotTo", "Missing\\Shot00001.TGA");
    log.clear();
    EXPECT_FALSE(snapshot_TakeNext());
    EXPECT_STREQ(config_GetString("SnapshotTo", ""), "Missing\\Shot00001.TGA");
    EXPECT_FALSE(log.contains("Saved correctly"));
    // No temporary file is left behind.
    size_t files = 0;
    for (auto& e : std::filesystem::directory_iterator(folder.path()))
        files += e.path().filename().string()[0] == '.' ? 100 : 1;
    EXPECT_EQ(files, 4u);
}

// A screen's picture is taken the given presents after it changed, and not
// while a fade is over it: the presents under the fade go by, and the first
// one after it takes the picture. A change while one waits starts the wait
// again.
TEST_F(SnapshotTest, AScreenPictureWaitsForItsPresentsAndForTheFadeToEnd)
{
    static bool settled = false;
    FillScreen(0x07E0);
    snapshot_SetScreenPictures("Screen0000.tga");
    snapshot_SetScreenSettled([]() -> uint32_t { return settled ? 1u : 0u; });
    snapshot_ScreenChanged(3);
    snapshot_Presented();
    snapshot_Presented();
    snapshot_ScreenChanged(2);
    snapshot_Presented();
    for (int i = 0; i < 5; ++i)
        snapshot_Presented(); // faded
    EXPECT_FALSE(std::filesystem::exists(folder / "Screen0000.tga"));
    EXPECT_TRUE(snapshot_ScreenPictureDue()) << "an idle screen is shown on until it is taken";
    settled = true;
    snapshot_Presented();
    EXPECT_TRUE(std::filesystem::exists(folder / "Screen0000.tga"));
    EXPECT_FALSE(snapshot_ScreenPictureDue());
    snapshot_Presented();
    EXPECT_FALSE(std::filesystem::exists(folder / "Screen0001.tga")) << "one picture a change";
    snapshot_ScreenChanged(1);
    snapshot_Presented();
    EXPECT_TRUE(std::filesystem::exists(folder / "Screen0001.tga"));
    snapshot_SetScreenSettled(nullptr);
    snapshot_SetScreenPictures(nullptr);
}

TEST_F(SnapshotTest, ASixteenBitScreenIsSavedAsTwentyFourBitsThatOtherProgramsRead)
{
    FillScreen(0x07E0);
    char name[SNAP_NAME_SIZE] = "Green00001.TGA";
    ASSERT_EQ(snapshot_Take(name), 1u);
    Image* shot = Load(name);
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->width, 640u);
    EXPECT_EQ(shot->height, 480u);
    EXPECT_EQ(image_BitsPerPixel(shot->format), 24u);
    // With the imprint switch off the picture is the screen, every pixel.
    uint32_t others = 0;
    for (uint32_t y = 0; y < shot->height; ++y)
        for (uint32_t x = 0; x < shot->width; ++x) {
            uint8_t r, g, b;
            snapshot_GetPixel(shot, x, y, &r, &g, &b);
            others += r != 0 || g != 252 || b != 0;
        }
    EXPECT_EQ(others, 0u);
    image_Free(shot);
    if (!programAvailable("convert"))
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    ASSERT_EQ(
        runProgram({"convert", (folder / name).string(), "-depth", "8", "rgba:" + (folder / "out.rgba").string()}), 0);
    std::vector<unsigned char> rgba = folder.read("out.rgba");
    ASSERT_EQ(rgba.size(), size_t(640) * 480 * 4);
    EXPECT_EQ(std::vector<unsigned char>(rgba.begin(), rgba.begin() + 4), (std::vector<unsigned char>{0, 252, 0, 255}));
}

TEST_F(SnapshotTest, TheFrameSaverWritesTheMeanOfEachGroupScaledDown)
{
    snapshot_SetFrameOptions(4, 2);
    // (200, 100, 40) in 565 keeps its value exactly.
    const uint16_t colour = uint16_t((200 >> 3) << 11 | (100 >> 2) << 5 | (40 >> 3));
    char name[SNAP_NAME_SIZE] = "Frame00001.TGA";
    for (int frame = 0; frame < 8; ++frame) {
        FillScreen(frame % 2 ? colour : 0);
        ASSERT_EQ(snapshot_SaveFrame(name), 1u) << frame;
        const bool written = frame % 4 == 3;
        EXPECT_EQ(std::filesystem::exists(folder / name), written) << frame;
        if (!written)
            continue;
        Image* saved = Load(name);
        ASSERT_NE(saved, nullptr);
        EXPECT_EQ(saved->width, 320u);
        EXPECT_EQ(saved->height, 240u);
        for (auto [x, y] : {std::pair{0u, 0u}, std::pair{319u, 239u}, std::pair{100u, 50u}}) {
            uint8_t r, g, b;
            ASSERT_TRUE(snapshot_GetPixel(saved, x, y, &r, &g, &b));
            EXPECT_EQ(r, 100);
            EXPECT_EQ(g, 50);
            EXPECT_EQ(b, 20);
        }
        image_Free(saved);
        str_IncrementNumber(name);
    }
    // Mix and scale below 1 count as 1: every frame is a shot.
    snapshot_SetFrameOptions(0, -3);
    ASSERT_EQ(snapshot_SaveFrame(name), 1u);
    EXPECT_TRUE(std::filesystem::exists(folder / name));
}

// The 16-bit scaler takes every step-th pixel of every step-th row; a
// target it cannot fill from the source, or a picture not of 16 bits, is
// refused; new sizes rebuild its tables.
TEST_F(SnapshotTest, TheSixteenBitScalerTakesEveryStepthPixel)
{
    uint16_t source[6][6];
    for (uint16_t y = 0; y < 6; ++y)
        for (uint16_t x = 0; x < 6; ++x)
            source[y][x] = uint16_t(y * 16 + x);
    Image from{IMAGE_FORMAT_RGB565, 6, 12, 6, reinterpret_cast<uint8_t*>(source), nullptr, 0};
    struct Case {
        uint32_t width, height, step, result;
    };
    const Case cases[] = {{3, 3, 2, 1}, {2, 2, 3, 1}, {2, 3, 2, 1}, {4, 3, 2, 0}, {1, 1, 0, 0}};
    for (const Case& c : cases) {
        uint16_t target[4][4] = {};
        Image to{IMAGE_FORMAT_RGB565, c.width, 8, c.height, reinterpret_cast<uint8_t*>(target), nullptr, 0};
        ASSERT_EQ(snapshot_Scale16(&to, &from, c.step), c.result) << c.width << "x" << c.height << " / " << c.step;
        for (uint32_t y = 0; c.result && y < c.height; ++y)
            for (uint32_t x = 0; x < c.width; ++x)
                EXPECT_EQ(target[y][x], source[y * c.step][x * c.step]) << x << "," << y << " / " << c.step;
    }
    uint8_t wide[4 * 2 * 2] = {};
    Image deep{IMAGE_FORMAT_BGRX32, 2, 8, 2, wide, nullptr, 0};
    EXPECT_FALSE(snapshot_Scale16(&deep, &from, 2));
    EXPECT_FALSE(snapshot_ScaleTables(8, 2, 2, 12, 0, 3));
}

// A single frame scaled down is the mean of each s x s cell, also on a
// 16-bit screen, and a size that does not divide by s is rounded up (the
// edge cells are still divided by s x s).
TEST_F(SnapshotTest, TheFrameSaverScalesASingleFrameToTheMeanOfEachCell)
{
    struct Case {
        int32_t scale;
        uint32_t width, height;
        uint32_t x, y;
        uint8_t green;
    };
    // Columns alternate black and green (252), the odd ones green: picking a
    // corner would keep 0.
    const Case cases[] = {
        {2, 320, 240, 17, 33, 126},
        {3, 214, 160, 10, 10, 252 * 3 / 9},   // columns 30-32: one green of three
        {3, 214, 160, 213, 159, 252 * 3 / 9}, // the last cell holds only column 639 (green) of rows 477-479
    };
    for (const Case& c : cases) {
        snapshot_SetFrameOptions(1, c.scale);
        FillScreen(0, 0x07E0);
        char name[SNAP_NAME_SIZE] = "Scaled00001.TGA";
        ASSERT_EQ(snapshot_SaveFrame(name), 1u) << c.scale;
        Image* saved = Load(name);
        ASSERT_NE(saved, nullptr);
        EXPECT_EQ(saved->width, c.width) << c.scale;
        EXPECT_EQ(saved->height, c.height) << c.scale;
        uint8_t r, g, b;
        ASSERT_TRUE(snapshot_GetPixel(saved, c.x, c.y, &r, &g, &b));
        EXPECT_NEAR(g, c.green, 1) << c.scale << " at " << c.x << "," << c.y;
        image_Free(saved);
    }
}

TEST_F(SnapshotTest, LogosBlendByTheirAlphaAndTextDarkensItsGround)
{
    std::vector<uint8_t> pixels(4 * 4 * 3, 100), logoPixels(2 * 2 * 4);
    Image target{IMAGE_FORMAT_BGR24, 4, 12, 4, pixels.data(), nullptr, 0};
    // B, G, R, A: an opaque 200 grey, a half-transparent red, two clear.
    const uint8_t logoBytes[16] = {200, 200, 200, 255, 0, 0, 255, 128, 9, 9, 9, 0, 9, 9, 9, 0};
    std::memcpy(logoPixels.data(), logoBytes, 16);
    Image logo{IMAGE_FORMAT_BGRA32, 2, 8, 2, logoPixels.data(), nullptr, 0};
    snapshot_BlendLogo(&logo, &target, 1, 1);
    uint8_t r, g, b;
    snapshot_GetPixel(&target, 1, 1, &r, &g, &b);
    EXPECT_EQ(r, 199); // (100 x 0 + 255 x 200) / 256
    snapshot_GetPixel(&target, 2, 1, &r, &g, &b);
    EXPECT_EQ(r, (100 * 127 + 128 * 255) / 256);
    EXPECT_EQ(g, 100 * 127 / 256);
    snapshot_GetPixel(&target, 1, 2, &r, &g, &b);
    EXPECT_EQ(r, 100 * 255 / 256);
    snapshot_GetPixel(&target, 0, 0, &r, &g, &b);
    EXPECT_EQ(r, 100);

    // 32-bit screens take the pixel operations too.
    std::vector<uint8_t> wide(4 * 4 * 4, 80);
    Image screen32{IMAGE_FORMAT_BGRX32, 4, 16, 4, wide.data(), nullptr, 0};
    ASSERT_TRUE(snapshot_DarkenPixel(&screen32, 3, 3));
    ASSERT_TRUE(snapshot_GetPixel(&screen32, 3, 3, &r, &g, &b));
    EXPECT_EQ(b, 40);
    EXPECT_FALSE(snapshot_GetPixel(&screen32, 4, 0, &r, &g, &b));

    // A text of the snap font: lit glyph pixels white, the rest halved.
    DebugFontImage font; // 8 x 8 cells
    std::vector<uint8_t> ground(40 * 12 * 3, 200);
    Image picture{IMAGE_FORMAT_BGR24, 40, 120, 12, ground.data(), nullptr, 0};
    const uint32_t width = snapshot_DrawText(&font.image, &picture, 30, 1, "1");
    EXPECT_EQ(width, snapshot_TextWidth(&font.image, "1"));
    EXPECT_EQ(width, 8u + 2u);
    uint32_t white = 0, dark = 0;
    for (uint32_t y = 0; y < 12; ++y)
        for (uint32_t x = 0; x < 40; ++x) {
            snapshot_GetPixel(&picture, x, y, &r, &g, &b);
            white += r == 255;
            dark += r == 100;
        }
    EXPECT_GT(white, 0u);
    EXPECT_EQ(white + dark, width * 9);
}

TEST_F(SnapshotTest, TheImprintPutsLogosAndTextAlongTheEdges)
{
    std::vector<uint8_t> font, maker, line;
    ASSERT_TRUE(snapshot_SampleFont(font));
    ASSERT_TRUE(tga_SampleLogo(maker, 40, 20, 200, 40, 40));
    ASSERT_TRUE(tga_SampleLogo(line, 24, 24, 40, 160, 40));
    folder.write("Data/Menu/SnapFont.TGA", font);
    folder.write("Data/Menu/OBLO_Logo.TGA", maker);
    folder.write("Data/Menu/ZQ_Logo.TGA", line);
    UGP007_FileHandler loose;
    main_PakHandler = &loose;
    std::vector<uint8_t> pixels(320 * 240 * 3, 128);
    Image picture{IMAGE_FORMAT_BGR24, 320, 960, 240, pixels.data(), nullptr, 0};
    snapshot_SetImprint(1);
    snapshot_Imprint(&picture);
    // Where it says the imprint lies: two logos and two texts, and every
    // pixel it changed in one of them (a screen text is checked against
    // these); none while the switch is off.
    const std::vector<SnapshotBox> boxes = snapshot_ImprintBoxes(320, 240);
    snapshot_SetImprint(0);
    EXPECT_TRUE(snapshot_ImprintBoxes(320, 240).empty());
    snapshot_SetImprint(1);
    main_PakHandler = nullptr;
    EXPECT_TRUE(snapshot_ImprintBoxes(320, 240).empty()) << "no package open";
    ASSERT_EQ(boxes.size(), 4u);
    std::vector<uint32_t> inBox(boxes.size(), 0);
    uint32_t outside = 0;
    for (uint32_t y = 0; y < 240; ++y)
        for (uint32_t x = 0; x < 320; ++x) {
            uint8_t r, g, b;
            snapshot_GetPixel(&picture, x, y, &r, &g, &b);
            if (r == 128 && g == 128 && b == 128)
                continue;
            bool found = false;
            for (size_t i = 0; i < boxes.size(); ++i)
                if (int32_t(x) >= boxes[i].left && int32_t(x) < boxes[i].right && int32_t(y) >= boxes[i].top &&
                    int32_t(y) < boxes[i].bottom) {
                    ++inBox[i];
                    found = true;
                }
            outside += found ? 0 : 1;
        }
    EXPECT_EQ(outside, 0u);
    for (size_t i = 0; i < boxes.size(); ++i)
        EXPECT_GT(inBox[i], 0u) << "box " << i;
    auto changed = [&](uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
        uint32_t n = 0;
        for (uint32_t y = y0; y < y1; ++y)
            for (uint32_t x = x0; x < x1; ++x) {
                uint8_t r, g, b;
                snapshot_GetPixel(&picture, x, y, &r, &g, &b);
                n += r != 128 || g != 128 || b != 128;
            }
        return n;
    };
    // The maker's logo sits on the baseline, centred above its text, at the
    // bottom left; the line's logo in the upper right corner; the middle
    // stays untouched.
    const uint32_t g = 10, baseline = 240 - 4 - (g + 4);
    EXPECT_GT(changed(4, baseline - 20, 160, baseline), 600u);
    EXPECT_GT(changed(4, 240 - g - 6, 160, 240), 100u);
    EXPECT_GT(changed(320 - 4 - 24 - 20, 4, 316, 4 + 24 + 6 + g + 1), 400u);
    EXPECT_EQ(changed(100, 60, 220, 180), 0u);
}

TEST_F(SnapshotTest, TheTextQueueIsPrintedByTheDebugPassAndStaysInItsBuffer)
{
    DebugFontImage font;
    ASSERT_EQ(drender_CreateFont(&font.image), 1);
    ASSERT_EQ(snapshot_Printf(10, 20, "%d laps", 3), 1u);
    ASSERT_EQ(snapshot_TextColour(0xFF0000), 1u);
    EXPECT_GT(snapshot_TextQueued(), 0u);
    ASSERT_EQ(gd_BeginDraw(), 1);
    recorder.Clear();
    ASSERT_EQ(gd_DrawDebug(), 1);
    ASSERT_EQ(gd_EndDraw(), 1);
    // One quad a character of "3 laps".
    EXPECT_EQ(recorder.Matching("DrawIndexedPrimitive").size(), 6u);
    EXPECT_EQ(snapshot_TextQueued(), 0u);

    EXPECT_EQ(snapshot_Printf(0, 0, "%d%n", 3, nullptr), 0u);
    EXPECT_EQ(snapshot_TextQueued(), 0u);
    const std::string line(1000, 'x');
    uint32_t accepted = 0;
    for (int i = 0; i < 40; ++i)
        accepted += snapshot_Printf(0, 0, "%s", line.c_str());
    EXPECT_EQ(accepted, 16u);
    EXPECT_LE(snapshot_TextQueued(), uint32_t(SNAP_TEXTQUEUE_SIZE));
    drender_TextExit();
}

} // namespace
