// The loader window's pictures: blend and flatten arithmetic, loading the
// background and logos from the sample folder, and the painted loader frame
// against a reference image (at most 1 off per channel).
#include "app/loader_images.h"
#include "app/program_entry.h"
#include "foundation/package_handler.h"
#include "mkdata/sample_folder.h"
#include "support/sample_game.h"
#include "renderer/tga.h"
#include "platform_media/window.h"
#include "shell_media/loader_window.h"
#include "shell/main_package.h"
#include "shell_media/main_window.h"
#include "shell/package_build.h"
#include "support/canvas.h"
#include "support/game_folder.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// A picture held in a vector.
struct Picture {
    std::vector<uint8_t> bytes;
    Image image{};
    Picture(uint32_t format, uint32_t width, uint32_t height, std::vector<uint8_t> pixels) : bytes(std::move(pixels))
    {
        const uint32_t pitch = width * image_BytesPerPixel(format);
        bytes.resize(size_t(pitch) * height);
        image = Image{format, width, pitch, height, bytes.data(), nullptr, 0};
    }
};

TEST(LoaderBlend, EachByteIsOldTimesTheRestPlusNewTimesAlphaOver256)
{
    struct Case {
        uint8_t old, colour, alpha, want;
    };
    // Worked by hand: (old * (255 - alpha) + colour * alpha) / 256, truncated.
    const Case cases[] = {
        {200, 0, 128, 99},    // 25400 / 256 = 99.2
        {100, 255, 128, 177}, // 45340 / 256 = 177.1
        {50, 100, 128, 74},   // 19150 / 256 = 74.8
        {10, 200, 255, 199},  // opaque still loses the top 1/256: 51000 / 256
        {10, 200, 0, 9},      // transparent darkens by one: 2550 / 256
        {255, 255, 255, 254}, {0, 0, 77, 0},
    };
    for (const Case& c : cases) {
        Picture picture(IMAGE_FORMAT_BGR24, 1, 1, {c.old, c.old, c.old});
        // Alpha first, then the colour bytes in the 24-bit picture's order.
        Picture logo(IMAGE_FORMAT_ABGR32, 1, 1, {c.alpha, c.colour, c.colour, c.colour});
        ASSERT_TRUE(windows_BlendImage(&logo.image, &picture.image, 0, 0));
        for (int b = 0; b < 3; ++b)
            EXPECT_EQ(picture.bytes[b], c.want) << int(c.old) << " " << int(c.colour) << " " << int(c.alpha);
    }
    // The channels keep their places: blue, green, red both sides.
    Picture picture(IMAGE_FORMAT_BGR24, 1, 1, {200, 100, 50});
    Picture logo(IMAGE_FORMAT_ABGR32, 1, 1, {128, 0, 255, 100});
    ASSERT_TRUE(windows_BlendImage(&logo.image, &picture.image, 0, 0));
    EXPECT_EQ(picture.bytes, (std::vector<uint8_t>{99, 177, 74}));
}

TEST(LoaderBlend, PlacesTheLogoAtItsCornerAndLeavesOutWhatFallsOutside)
{
    // A 2 x 2 logo of four opaque pixels 10, 20, 30, 40 (all channels).
    std::vector<uint8_t> logoBytes;
    for (uint8_t v : {10, 20, 30, 40})
        logoBytes.insert(logoBytes.end(), {255, v, v, v});
    Picture logo(IMAGE_FORMAT_ABGR32, 2, 2, logoBytes);
    struct Case {
        int32_t x, y;
        uint8_t want[4]; // the picture's four pixels afterwards (first byte)
    };
    // Opaque: v * 255 / 256 truncated, 10 -> 9, 20 -> 19, 30 -> 29, 40 -> 39;
    // pixels the logo does not cover stay 1.
    const Case cases[] = {
        {0, 0, {9, 19, 29, 39}}, {1, 1, {1, 1, 1, 9}}, {-1, -1, {39, 1, 1, 1}},
        {1, -1, {1, 29, 1, 1}},  {2, 0, {1, 1, 1, 1}}, {-2, 0, {1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        Picture picture(IMAGE_FORMAT_BGR24, 2, 2, std::vector<uint8_t>(12, 1));
        ASSERT_TRUE(windows_BlendImage(&logo.image, &picture.image, c.x, c.y));
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(picture.bytes[size_t(i) * 3], c.want[i]) << c.x << "," << c.y << " pixel " << i;
    }
}

TEST(LoaderBlend, RefusesPicturesOfOtherLayouts)
{
    LogCapture log;
    Picture picture(IMAGE_FORMAT_BGR24, 1, 1, {1, 2, 3});
    Picture wrongLogo(IMAGE_FORMAT_BGRA32, 1, 1, {1, 2, 3, 4});
    Picture logo(IMAGE_FORMAT_ABGR32, 1, 1, {255, 9, 9, 9});
    Picture wrongPicture(IMAGE_FORMAT_BGRX32, 1, 1, {1, 2, 3, 0});
    EXPECT_FALSE(windows_BlendImage(&wrongLogo.image, &picture.image, 0, 0));
    EXPECT_FALSE(windows_BlendImage(&logo.image, &wrongPicture.image, 0, 0));
    EXPECT_FALSE(windows_BlendImage(nullptr, &picture.image, 0, 0));
    EXPECT_EQ(picture.bytes, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_FALSE(windows_FlattenImage(&wrongLogo.image, 0, 0, 0));
    EXPECT_EQ(wrongLogo.image.format, uint32_t(IMAGE_FORMAT_BGRA32));
    EXPECT_EQ(log.count("Needs a 32 bit picture"), 4);
}

TEST(LoaderFlatten, BlendsOverTheColourAndBecomesA24BitPictureWithPaddedRows)
{
    // Background red 192, green 64, blue 0; the picture's bytes are blue,
    // green, red after the alpha.
    Picture logo(IMAGE_FORMAT_ABGR32, 2, 2,
                 {0, 10, 20, 30, 255, 100, 150, 200,  // transparent, opaque
                  128, 0, 0, 0, 128, 255, 255, 255}); // half over black, half over white
    ASSERT_TRUE(windows_FlattenImage(&logo.image, 192, 64, 0));
    EXPECT_EQ(logo.image.format, uint32_t(IMAGE_FORMAT_BGR24));
    EXPECT_EQ(logo.image.pitch, 8u); // 6 bytes rounded up to 8
    const std::vector<uint8_t> want = {
        0,   63,  191, 99,
        149, 199, 0,   0, // 64 * 255 / 256 = 63; 192 * 255 / 256 = 191; 100 * 255 / 256 = 99 ...
        0,   31,  95,  127,
        159, 222, 0,   0, // 64 * 127 / 256 = 31; 192 * 127 / 256 = 95; (192 * 127 + 255 * 128) / 256 = 222
    };
    EXPECT_EQ(std::vector<uint8_t>(logo.bytes.begin(), logo.bytes.begin() + 16), want);

    for (auto [width, pitch] : {std::pair{1u, 4u}, {3u, 12u}, {4u, 12u}, {5u, 16u}}) {
        Picture p(IMAGE_FORMAT_ABGR32, width, 1, {});
        ASSERT_TRUE(windows_FlattenImage(&p.image, 0, 0, 0));
        EXPECT_EQ(p.image.pitch, pitch) << width;
    }
}

TEST(LoaderBitmap, TakesOnly24And32BitPicturesAndGivesBlueGreenRedUnused)
{
    LogCapture log;
    Picture bgr(IMAGE_FORMAT_BGR24, 2, 1, {1, 2, 3, 4, 5, 6});
    WindowBitmap* bitmap = windows_CreateBitmap(&bgr.image);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->width, 2u);
    EXPECT_EQ(bitmap->height, 1u);
    EXPECT_EQ(bitmap->pitch, 8u);
    EXPECT_EQ(std::vector<uint8_t>(bitmap->pixels, bitmap->pixels + 8), (std::vector<uint8_t>{1, 2, 3, 0, 4, 5, 6, 0}));
    loader_FreeBitmap(bitmap);

    Picture argb(IMAGE_FORMAT_ABGR32, 1, 1, {9, 1, 2, 3});
    bitmap = windows_CreateBitmap(&argb.image);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(bitmap->pixels, bitmap->pixels + 4), (std::vector<uint8_t>{1, 2, 3, 0}));
    loader_FreeBitmap(bitmap);

    Picture rgb565(IMAGE_FORMAT_RGB565, 1, 1, {0, 0});
    EXPECT_EQ(windows_CreateBitmap(&rgb565.image), nullptr);
    EXPECT_TRUE(log.contains("Only 24 and 32 bit pictures"));
}

// The sample folder with its main package open, as at start-up.
class LoaderImages : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(copySampleGameFolder("."));
        openPackage(SAMPLE_MAIN_PACKAGE);
    }
    void TearDown() override
    {
        loader_FreeImages();
        windows_SetPaintHook(nullptr);
        delete main_PakHandler;
        main_PakHandler = nullptr;
    }
    void openPackage(const char* name)
    {
        delete main_PakHandler;
        auto* package = new UGP007_PakFileHandler();
        ASSERT_EQ(package->Init(name, 0, 1, 4096), 0u);
        main_PakHandler = package;
    }
    // The sample background's own colour at a pixel (blue, green, red).
    static void backgroundAt(uint32_t x, uint32_t y, uint8_t bgr[3])
    {
        const bool band = y >= 140 && y < 210;
        bgr[0] = uint8_t(96 + y * 128 / 384);
        bgr[1] = uint8_t(x * 96 / 512 + (band ? 64 : 0));
        bgr[2] = uint8_t(band ? 48 : 16);
    }
    static const uint8_t* pixel(const WindowBitmap* b, uint32_t x, uint32_t y)
    {
        return b->pixels + size_t(y) * b->pitch + size_t(x) * 4;
    }

    GameFolder folder;
    LogCapture log;
};

TEST_F(LoaderImages, LogosGoRightToLeftAlongTheBottomAndMissingPublishersAreSkipped)
{
    ASSERT_TRUE(windows_LoadLoaderImages());
    EXPECT_TRUE(log.contains("Loading window background and logos"));
    const WindowBitmap* background = loader_GetBitmap(LOADER_BITMAP_BACKGROUND);
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(background->width, 512u);
    EXPECT_EQ(background->height, 384u);
    // The sample has only the primary publisher.
    EXPECT_EQ(loader_GetBitmap(LOADER_BITMAP_SECONDARY_PUBLISHER), nullptr);
    EXPECT_STREQ(loader_GetPublisherUrl(LOADER_PUBLISHER_SECONDARY), "");
    EXPECT_STREQ(loader_GetPublisherUrl(LOADER_PUBLISHER_PRIMARY), "http://www.example.com/");
    for (uint32_t which : {LOADER_BITMAP_PRIMARY_PUBLISHER, LOADER_BITMAP_MAKER_LOGO, LOADER_BITMAP_SECOND_LOGO})
        EXPECT_NE(loader_GetBitmap(which), nullptr) << which;
    EXPECT_EQ(loader_GetBitmap(LOADER_BITMAP_MAKER_LOGO)->width, 96u);

    // The primary publisher's 80 x 40 logo: x = 512 - 4 - 82 = 426, y = 384 -
    // 40 - 4 = 340; its inside is (230, 180, 20) at alpha 224. The maker's 96
    // x 40 logo follows at 426 - 98 = 328.
    struct Spot {
        uint32_t x, y;
        uint8_t red, green, blue, alpha;
    };
    const Spot spots[] = {
        {426 + 40, 340 + 20, 230, 180, 20, 224},
        {328 + 48, 340 + 20, 200, 40, 40, 224},
        {426 + 5, 340 + 0, 255, 255, 255, 224}, // the white frame
        {426, 340, 0, 0, 0, 0},                 // a cut-off corner
    };
    for (const Spot& s : spots) {
        uint8_t bg[3];
        backgroundAt(s.x, s.y, bg);
        const uint8_t colour[3] = {s.blue, s.green, s.red};
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(pixel(background, s.x, s.y)[c], uint8_t((bg[c] * (255 - s.alpha) + colour[c] * s.alpha) / 256))
                << s.x << "," << s.y << " channel " << c;
    }
    // Left of the logos, and above them, the background is untouched.
    for (auto [x, y] : {std::pair{327u, 360u}, {466u, 339u}}) {
        uint8_t bg[3];
        backgroundAt(x, y, bg);
        EXPECT_EQ(std::memcmp(pixel(background, x, y), bg, 3), 0) << x << "," << y;
    }
    // The logos are flattened over the button face for the dialog.
    const WindowBitmap* second = loader_GetBitmap(LOADER_BITMAP_SECOND_LOGO);
    EXPECT_EQ(pixel(second, 0, 0)[0], uint8_t(192 * 255 / 256)); // a cut-off corner
    EXPECT_EQ(pixel(second, 32, 32)[1], uint8_t((192 * 31 + 160 * 224) / 256));

    loader_FreeImages();
    EXPECT_EQ(loader_GetBitmap(LOADER_BITMAP_BACKGROUND), nullptr);
    EXPECT_STREQ(loader_GetPublisherUrl(LOADER_PUBLISHER_PRIMARY), "");
}

TEST_F(LoaderImages, ASecondPublisherComesFirstAndItsAddressStopsAtTheLineEnd)
{
    std::vector<uint8_t> logo;
    {
        // A 10 x 4 opaque black logo as a TGA of our own.
        std::vector<uint8_t> pixels(10 * 4 * 4, 0);
        for (size_t i = 3; i < pixels.size(); i += 4)
            pixels[i] = 255;
        Image image{IMAGE_FORMAT_BGRA32, 10, 40, 4, pixels.data(), nullptr, 0};
        ASSERT_TRUE(tga_EncodeBytes(&image, logo));
    }
    ASSERT_TRUE(package_Write(LOADER_SECONDARY_PUBLISHER_FILE,
                            {{"Logo.TGA", logo}, {"URL.TXT", package_TextBytes("https://second.example/\tx\r\n")}}, 0));
    ASSERT_TRUE(windows_LoadLoaderImages());
    EXPECT_STREQ(loader_GetPublisherUrl(LOADER_PUBLISHER_SECONDARY), "https://second.example/");
    const WindowBitmap* background = loader_GetBitmap(LOADER_BITMAP_BACKGROUND);
    // The secondary at x = 508 - 12 = 496 (rows 376..379) is black but for
    // its 1/256; the primary moves left to 496 - 82 = 414.
    EXPECT_LE(pixel(background, 500, 377)[0], 1);
    uint8_t bg[3];
    backgroundAt(420, 350, bg);
    EXPECT_NE(std::memcmp(pixel(background, 420, 350), bg, 3), 0);
    backgroundAt(413, 350, bg);
    EXPECT_EQ(std::memcmp(pixel(background, 413, 350), bg, 3), 0);
}

TEST_F(LoaderImages, TheAddressIsTheFirstLineCutToItsBuffer)
{
    struct Case {
        std::string file, want;
    };
    const Case cases[] = {
        {"http://a.example/\r\nsecond line", "http://a.example/"},
        {"http://b.example/", "http://b.example/"}, // no line end at all
        {"\r\nhttp://c.example/", ""},
        {std::string(600, 'x'), std::string(LOADER_URL_SIZE - 1, 'x')},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(package_Write(LOADER_PRIMARY_PUBLISHER_FILE, {{"URL.TXT", package_TextBytes(c.file)}}, 0));
        ASSERT_TRUE(windows_LoadLoaderImages());
        EXPECT_EQ(loader_GetPublisherUrl(LOADER_PUBLISHER_PRIMARY), c.want) << c.file;
        // Without its logo the publisher has no bitmap, and the load goes on.
        EXPECT_EQ(loader_GetBitmap(LOADER_BITMAP_PRIMARY_PUBLISHER), nullptr);
        EXPECT_NE(loader_GetBitmap(LOADER_BITMAP_MAKER_LOGO), nullptr);
    }
}

TEST_F(LoaderImages, AMissingBackgroundFailsWithTheTrace)
{
    ASSERT_TRUE(package_Write("Data/Other.dta", {{"Data\\Menu\\ZQ_Logo.TGA", {}}}, 0));
    openPackage("Data/Other.dta");
    log.clear();
    EXPECT_FALSE(windows_LoadLoaderImages());
    EXPECT_TRUE(log.contains("Called by module ->"));
    EXPECT_EQ(loader_GetBitmap(LOADER_BITMAP_BACKGROUND), nullptr);
    PaintCanvas canvas{nullptr, 0, 0, 0};
    EXPECT_FALSE(loader_Draw(&canvas));
}

TEST_F(LoaderImages, ThePaintedFrameHasTheBackgroundTheVersionAndTheProgress)
{
    ASSERT_TRUE(windows_LoadLoaderImages());
    char version[MAIN_VERSION_SIZE];
    std::memcpy(version, main_VersionText, sizeof version);
    std::strcpy(main_VersionText, "Version 3.2");
    // Outside a loader run more than the minimum time has passed, so the
    // stage's share is shown as it is.
    windows_SetProgress(50);
    ASSERT_EQ(windows_GetProgress(), 50u);
    windows_SetPaintHook(windows_PaintProgress);

    const int32_t pitch = LOADER_WIDTH * 4;
    std::vector<uint8_t> frame(size_t(pitch) * LOADER_HEIGHT, 0xEE);
    PaintCanvas canvas{frame.data(), LOADER_WIDTH, LOADER_HEIGHT, pitch};
    ASSERT_TRUE(loader_Draw(&canvas));
    std::memcpy(main_VersionText, version, sizeof version);

    auto white = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        int n = 0;
        for (int32_t y = y0; y < y1; ++y)
            for (int32_t x = x0; x < x1; ++x) {
                const uint8_t* p = &frame[size_t(y) * pitch + size_t(x) * 4];
                n += p[0] == 255 && p[1] == 255 && p[2] == 255;
            }
        return n;
    };
    // The version text sits on the bottom edge at the left (the background
    // there has no white), "Loaded: 50%" 32 from the top, left of where the
    // setup button's dialog covers the window, so it stays visible.
    EXPECT_GT(white(0, 376, 66, 383), 40);
    EXPECT_EQ(white(0, 383, 66, 384), 0);
    const int32_t dialogLeft = int32_t(LOADER_WIDTH) - LOADER_BUTTON_MARGIN - LOADER_BUTTON_WIDTH;
    const int32_t textRight = dialogLeft - LOADER_PROGRESS_GAP;
    EXPECT_GT(white(textRight - 66, 32, textRight, 39), 40);
    EXPECT_EQ(white(dialogLeft, 32, LOADER_WIDTH, 39), 0);
    EXPECT_EQ(white(0, 0, 512, 32), 0);

    const std::string path = std::string(VRAX_TEST_DATA_DIR) + "/shell/loader_frame.ppm";
    const char* update = std::getenv("VRAX_UPDATE_REFERENCE");
    if (update && std::string(update) == "1") {
        std::ofstream f(path, std::ios::binary);
        f << "P6\n" << LOADER_WIDTH << " " << LOADER_HEIGHT << "\n255\n";
        for (size_t i = 0; i < size_t(LOADER_WIDTH) * LOADER_HEIGHT; ++i) {
            const char rgb[3] = {char(frame[i * 4 + 2]), char(frame[i * 4 + 1]), char(frame[i * 4])};
            f.write(rgb, 3);
        }
        ASSERT_TRUE(f.good());
        return;
    }
    PpmImage ref;
    ASSERT_TRUE(readPpm(path, ref)) << path;
    ASSERT_EQ(ref.width, int32_t(LOADER_WIDTH));
    ASSERT_EQ(ref.height, int32_t(LOADER_HEIGHT));
    int bad = 0;
    for (size_t i = 0; i < size_t(LOADER_WIDTH) * LOADER_HEIGHT; ++i)
        for (int c = 0; c < 3; ++c) {
            const int got = frame[i * 4 + 2 - size_t(c)], want = ref.rgb[i * 3 + size_t(c)];
            if (std::abs(got - want) > 1 && ++bad <= 5)
                ADD_FAILURE() << "pixel " << i % LOADER_WIDTH << "," << i / LOADER_WIDTH << " channel " << c << ": "
                              << got << " against " << want;
        }
    EXPECT_EQ(bad, 0);
}

TEST_F(LoaderImages, NothingIsWrittenOnceAllIsLoaded)
{
    std::vector<uint8_t> frame(size_t(LOADER_WIDTH) * LOADER_HEIGHT * 4, 0);
    PaintCanvas canvas{frame.data(), LOADER_WIDTH, LOADER_HEIGHT, LOADER_WIDTH * 4};
    windows_SetProgress(100);
    windows_PaintProgress(&canvas);
    EXPECT_EQ(std::count(frame.begin(), frame.end(), 0), ptrdiff_t(frame.size()));
    windows_SetProgress(5);
    windows_PaintProgress(&canvas);
    // " 5%": the blank keeps the place of the tens.
    EXPECT_GT(std::count(frame.begin(), frame.end(), 255), 0);
    windows_SetProgress(0);
}

TEST_F(LoaderImages, ARepaintInLoaderModeShowsTheLoaderHeadless)
{
    ASSERT_TRUE(windows_LoadLoaderImages());
    ASSERT_TRUE(windows_Create(LOADER_WIDTH, LOADER_HEIGHT));
    windows_SetCursorMode(CURSOR_MODE_LOADER);
    static int painted = 0;
    painted = 0;
    windows_SetPaintHook([](PaintCanvas* canvas) {
        ++painted;
        EXPECT_EQ(canvas->width, int32_t(LOADER_WIDTH));
    });
    windows_SetLoaderPainter(windows_PaintLoader);
    platform::window_PostEvent(platform::WindowEvent{platform::WINDOW_EVENT_PAINT, 0, 0, 0});
    EXPECT_EQ(windows_PumpMessages(), 1u);
    EXPECT_GE(painted, 1);
    windows_SetLoaderPainter(nullptr);
    windows_Destroy();
    platform::window_Quit();
}

} // namespace
