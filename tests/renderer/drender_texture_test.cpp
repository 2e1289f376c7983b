/*
 * Checks how the device layer turns images into textures, finds, updates, measures, frees and
 * restores them. A texture has a system surface, which receives the image's pixels, and a video
 * surface, which is loaded from it; when the video surface is lost, the system copy fills it
 * again. Records are kept in a list and looked up by texture pointer or name. Mip-map limit, keyed
 * and translucent are settings that apply to textures created afterwards, so the fixture resets
 * them around each test. Most checks read the record or lock a surface to compare single 16-bit
 * pixels.
 */
#include "drender_fixture.h"
#include "renderer/image.h"

#include <cstdint>

namespace {

// An image over its own buffers, filled with one 16-bit value unless told otherwise.
struct TestImage {
    // A pitch of 0 means tightly packed rows. A larger one leaves padding bytes of 0 after each
    // row.
    TestImage(uint32_t format, uint32_t width, uint32_t height, uint32_t pitch = 0, uint16_t value = 0x1234)
    {
        uint32_t bytes = image_BytesPerPixel(format);
        // Format and pitch must be set before the loops, because Pixel() computes its addresses
        // from them.
        image.format = format;
        image.width = width;
        image.height = height;
        image.pitch = pitch ? pitch : width * bytes;
        pixels.assign(size_t(image.pitch) * height, 0);
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x)
                image_WritePixel(Pixel(x, y), format, 0xFF, 0, 0, 0);
        // For 2-byte formats the fill value replaces what image_WritePixel wrote. Other formats
        // keep the written pixel.
        if (bytes == 2)
            for (uint32_t y = 0; y < height; ++y)
                for (uint32_t x = 0; x < width; ++x)
                    std::memcpy(Pixel(x, y), &value, 2);
        // The image borrows the buffers of this object, so it must not be used after the object is
        // gone or its vectors are resized.
        image.pixels = pixels.data();
        if (format == IMAGE_FORMAT_PAL8) {
            palette.assign(256 * 3, 0);
            image.palette = palette.data();
            image.colourCount = 256;
        }
    }
    uint8_t* Pixel(uint32_t x, uint32_t y)
    {
        return pixels.data() + size_t(y) * image.pitch + size_t(x) * image_BytesPerPixel(image.format);
    }
    Image image{};
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> palette;
};

// The 16-bit value at (x, y) of a surface.
uint16_t surfaceWord(VideoSurface* surface, uint32_t x, uint32_t y)
{
    // Works for 16-bit surfaces only. The row offset uses the pitch that the lock reports, which
    // can be larger than the width times 2.
    VideoSurfaceDesc d;
    EXPECT_EQ(surface->Lock(&d, VIDEO_LOCK_WAIT | VIDEO_LOCK_READONLY), VIDEO_OK);
    uint16_t v = 0;
    std::memcpy(&v, static_cast<uint8_t*>(d.pixels) + size_t(y) * size_t(d.pitch) + size_t(x) * 2, 2);
    surface->Unlock();
    return v;
}

// The creation settings are reset on both sides of a test, so that neither an earlier test nor
// this one can influence another.
class TextureTest : public DRenderTest {
protected:
    void SetUp() override
    {
        DRenderTest::SetUp();
        drender_TextureSetMipMapLevels(0);
        drender_TextureSetKeyed(0);
        drender_TextureSetTranslucent(0);
    }

    void TearDown() override
    {
        drender_TextureSetMipMapLevels(0);
        drender_TextureSetKeyed(0);
        drender_TextureSetTranslucent(0);
        DRenderTest::TearDown();
    }

    // A device like the default one with other texture formats or caps.
    void InstallDevice(std::vector<VideoPixelFormat> formats, uint32_t extraCaps = 0)
    {
        // The formats replace the default list, while the extra caps are added to those the
        // hardware device already has.
        VideoEnumeration e = video_DefaultEnumeration(0, 0);
        e.drivers[0].devices[0].textureFormats = std::move(formats);
        e.drivers[0].devices[0].hardware.textureCaps |= extraCaps;
        Install(std::move(e));
    }
};

TEST_F(TextureTest, ANameIsSharedAndCreationSettingsAreKept)
{
    Start();
    TestImage a(IMAGE_FORMAT_RGB565, 16, 16);
    VideoTexture* first = nullptr;
    VideoTexture* second = nullptr;
    drender_TextureSetKeyed(1);
    ASSERT_EQ(drender_CreateTexture(&first, &a.image, "Data\\car.tga"), 1);
    // The setting is changed between the two calls to show that the second one returns the
    // existing texture and does not apply new settings to it.
    drender_TextureSetKeyed(0);
    ASSERT_EQ(drender_CreateTexture(&second, &a.image, "Data\\car.tga"), 1);
    EXPECT_EQ(first, second);
    EXPECT_EQ(drender_TextureCount(), 1u);
    EXPECT_EQ(drender_TextureIsKeyed(first), 1u);
    EXPECT_EQ(drender_TextureFind("Data\\car.tga"), first);
    EXPECT_EQ(drender_TextureFind("DATA\\CAR.TGA"), nullptr); // case matters
    EXPECT_EQ(drender_TextureFind(nullptr), nullptr);

    // Unnamed textures are never found by name, and each is a new one.
    VideoTexture* unnamed = nullptr;
    ASSERT_EQ(drender_CreateTexture(&unnamed, &a.image, nullptr), 1);
    EXPECT_NE(unnamed, first);
    EXPECT_EQ(drender_TextureFind(""), nullptr);

    // One free removes the texture although two creations returned it: shared names are not
    // counted. Of the two textures listed, the unnamed one remains.
    drender_TextureFree(first);
    // A pointer that is no longer in the list reads as not keyed and has no record.
    EXPECT_EQ(drender_TextureIsKeyed(first), 0u);
    EXPECT_EQ(drender_TextureGetRecord(first), nullptr);
    drender_TextureFree(first); // not in the list any more: nothing happens
    EXPECT_EQ(drender_TextureCount(), 1u);
}

TEST_F(TextureTest, SerialsFollowTheCount)
{
    Start();
    TestImage a(IMAGE_FORMAT_RGB565, 8, 8);
    VideoTexture* t[4] = {};
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(drender_CreateTexture(&t[i], &a.image, nullptr), 1);
    // The serial is the number of textures listed at creation. Three get 0, 1 and 2; after one is
    // freed the count is 2, so the next also gets 2.
    drender_TextureFree(t[1]);
    ASSERT_EQ(drender_CreateTexture(&t[3], &a.image, nullptr), 1);
    EXPECT_EQ(drender_TextureGetRecord(t[0])->serial, 0u);
    EXPECT_EQ(drender_TextureGetRecord(t[2])->serial, 2u);
    EXPECT_EQ(drender_TextureGetRecord(t[3])->serial, 2u); // serials can repeat
    // List order is creation order.
    EXPECT_EQ(drender_TextureGetRecord(t[0])->next, drender_TextureGetRecord(t[2]));
    EXPECT_EQ(drender_TextureGetRecord(t[2])->next, drender_TextureGetRecord(t[3]));
    drender_TextureFreeAll();
    EXPECT_EQ(drender_TextureCount(), 0u);
    EXPECT_EQ(drender_TextureGetRecord(t[0]), nullptr);
}

TEST_F(TextureTest, MipMapLevels)
{
    Start();
    struct Case {
        // The maximum set before creation. The chain stops when the smaller side reaches 4: 256 x
        // 256 gives 256, 128, 64, 32, 16, 8, 4, which is 7 levels, and 256 x 128 gives 6. A 2 x 2
        // image still counts 1.
        uint32_t width, height, maximum;
        const char* name;
        // 0 means that no chain was made. A maximum of 1 has the same effect as 0, and two rows
        // get 0 because of their names alone.
        uint32_t levels;
        uint32_t bytes; // the texture and its chain
    } cases[] = {
        {256, 256, 12, nullptr, 7, 2 * (65536 + 16384 + 4096 + 1024 + 256 + 64 + 16)},
        {256, 128, 12, nullptr, 6, 2 * (32768 + 8192 + 2048 + 512 + 128 + 32)}, // the smaller side decides
        {256, 128, 3, nullptr, 3, 2 * (32768 + 8192 + 2048)},
        {256, 128, 12, "track\\nomip_sky", 0, 2 * 32768},
        {256, 128, 12, "multi_flag", 0, 2 * 32768},
        {256, 128, 1, nullptr, 0, 2 * 32768},
        {256, 128, 0, nullptr, 0, 2 * 32768},
        {2, 2, 12, nullptr, 1, 2 * 4},
    };
    // No texture is freed between the rows, so the total size at the end must be the sum of them
    // all.
    uint32_t total = 0;
    for (const Case& c : cases) {
        drender_TextureSetMipMapLevels(c.maximum);
        TestImage a(IMAGE_FORMAT_RGB565, c.width, c.height);
        VideoTexture* t = nullptr;
        ASSERT_EQ(drender_CreateTexture(&t, &a.image, c.name), 1);
        const DRENDER_TEXTURE* r = drender_TextureGetRecord(t);
        EXPECT_EQ(r->mipMapLevels, c.levels) << c.width << "x" << c.height << " " << c.maximum;
        EXPECT_EQ(drender_TextureSize(t), c.bytes);
        total += c.bytes;
        // The surfaces hold that many levels.
        uint32_t levels = 1;
        VideoSurface* s = r->systemSurface;
        VideoSurface* next = nullptr;
        while (s->GetAttachedSurface(VIDEO_CAPS_TEXTURE | VIDEO_CAPS_MIPMAP, &next) == VIDEO_OK) {
            // The query returned a counted reference. It can be released at once because the chain
            // itself keeps the level alive.
            next->Release();
            s = next;
            ++levels;
        }
        // A texture without a chain still has its one top surface.
        EXPECT_EQ(levels, c.levels ? c.levels : 1);
    }
    EXPECT_EQ(drender_TextureTotalSize(), total);
}

TEST_F(TextureTest, LevelsBelowTheTopAreHalvings)
{
    Start();
    drender_TextureSetMipMapLevels(12);
    // 8 x 8: left half one colour, right half another.
    TestImage a(IMAGE_FORMAT_RGB565, 8, 8);
    // Columns 4 to 7 turn blue. The border falls between two pairs of columns, so halving never
    // mixes the two colours and the expected values stay exact.
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 4; x < 8; ++x) {
            uint16_t blue = 0x001F;
            std::memcpy(a.Pixel(x, y), &blue, 2);
        }
    VideoTexture* t = nullptr;
    ASSERT_EQ(drender_CreateTexture(&t, &a.image, nullptr), 1);
    const DRENDER_TEXTURE* r = drender_TextureGetRecord(t);
    // The two levels are 8 x 8 and 4 x 4.
    ASSERT_EQ(r->mipMapLevels, 2u);
    // The video surface got both levels through the load.
    VideoSurface* level = nullptr;
    ASSERT_EQ(r->videoSurface->GetAttachedSurface(VIDEO_CAPS_TEXTURE | VIDEO_CAPS_MIPMAP, &level), VIDEO_OK);
    level->Release();
    EXPECT_EQ(surfaceWord(r->videoSurface, 7, 7), 0x001F);
    // Column 1 of the small level comes from columns 2 and 3, in the left half; column 2 comes
    // from columns 4 and 5, in the blue half.
    EXPECT_EQ(surfaceWord(level, 1, 3), 0x1234);
    EXPECT_EQ(surfaceWord(level, 2, 0), 0x001F);
}

TEST_F(TextureTest, PixelsGoRowByRowWithEachPitch)
{
    Start();
    // 2 x 2 pixels of 2 bytes in rows of 12 bytes; the surface's rows are 8 bytes.
    TestImage a(IMAGE_FORMAT_RGB565, 2, 2, 12);
    const uint16_t values[2][2] = {{0x1111, 0x2222}, {0x3333, 0x4444}};
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 2; ++x)
            std::memcpy(a.Pixel(x, y), &values[y][x], 2);
    VideoTexture* t = nullptr;
    ASSERT_EQ(drender_CreateTexture(&t, &a.image, nullptr), 1);
    const DRENDER_TEXTURE* r = drender_TextureGetRecord(t);
    VideoSurfaceDesc d;
    ASSERT_EQ(r->systemSurface->GetSurfaceDesc(&d), VIDEO_OK);
    // The test proves something only if the pitches differ. With equal ones, a copy in one block
    // would pass as well.
    ASSERT_NE(uint32_t(d.pitch), a.image.pitch);
    // Both copies are checked: the system surface for the row copy, the video surface for the load
    // that follows.
    for (VideoSurface* s : {r->systemSurface, r->videoSurface})
        for (uint32_t y = 0; y < 2; ++y)
            for (uint32_t x = 0; x < 2; ++x)
                EXPECT_EQ(surfaceWord(s, x, y), values[y][x]) << x << "," << y;

    // An update goes the same way, and only with the texture's own format.
    const uint16_t fresh = 0x5555;
    std::memcpy(a.Pixel(1, 1), &fresh, 2);
    VideoTexture* handle = t;
    ASSERT_EQ(drender_UpdateTexture(&handle, &a.image), 1);
    EXPECT_EQ(surfaceWord(r->videoSurface, 1, 1), 0x5555);
    // Also 2 bytes per pixel and the same size, so the refusal rests on the pixel layout alone.
    // The texture keeps its contents.
    TestImage other(IMAGE_FORMAT_XRGB1555, 2, 2);
    log.clear();
    EXPECT_EQ(drender_UpdateTexture(&handle, &other.image), 0);
    EXPECT_TRUE(log.contains("drender_UpdateTexture: Texture surface doesn't match the image"));
    EXPECT_EQ(surfaceWord(r->videoSurface, 1, 1), 0x5555);
    // An image of another size is refused too, but without a log line.
    TestImage larger(IMAGE_FORMAT_RGB565, 4, 4);
    log.clear();
    EXPECT_EQ(drender_UpdateTexture(&handle, &larger.image), 0);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(TextureTest, RefusedImages)
{
    Start();
    struct Case {
        uint32_t format, width, height;
        bool noPixels, noPalette;
        const char* message; // null: refused without a message
    } cases[] = {
        {IMAGE_FORMAT_RGB565, 16, 16, true, false, "drender_CreateTexture: Image doesn't contain a bitmap"},
        {IMAGE_FORMAT_RGB565, 4096, 16, false, false, "drender_CreateTexture: Image::ulWidth > MaxTextureWidth"},
        {IMAGE_FORMAT_RGB565, 16, 4096, false, false, "drender_CreateTexture: Image::ulHeight > MaxTextureHeight"},
        {IMAGE_FORMAT_RGB565, 24, 16, false, false, "drender_CreateTexture: Not a Power of 2 Image"},
        {IMAGE_FORMAT_PAL8, 16, 16, false, true, "drender_CreateTexture: Image doesn't contain a palette"},
        // No 8-8-8-8 format with alpha at shift 0 on the default device.
        {IMAGE_FORMAT_ABGR32, 16, 16, false, false, "drender_CreateTexture: Couldn't find a matching textureformat"},
        {IMAGE_FORMAT_RESERVED, 16, 16, false, false, "drender_CreateTexture: Couldn't find a matching textureformat"},
    };
    for (const Case& c : cases) {
        // The buffer is built with a real 4-byte format and relabelled afterwards, so the reserved
        // format reaches drender_CreateTexture with valid pixels behind it.
        TestImage a(c.format == IMAGE_FORMAT_RESERVED ? IMAGE_FORMAT_XRGB32 : c.format, c.width, c.height);
        a.image.format = c.format;
        if (c.noPixels)
            a.image.pixels = nullptr;
        if (c.noPalette)
            a.image.palette = nullptr;
        // Starts as a pointer that is not null, to prove that a refused creation clears the
        // caller's handle.
        VideoTexture* t = reinterpret_cast<VideoTexture*>(&a); // overwritten with null
        log.clear();
        EXPECT_EQ(drender_CreateTexture(&t, &a.image, nullptr), 0) << c.message;
        EXPECT_EQ(t, nullptr);
        // Exactly one line: the checks stop at the first reason found.
        EXPECT_EQ(log.lines().size(), 1u) << c.message;
        EXPECT_TRUE(log.contains(c.message)) << c.message;
    }
    EXPECT_EQ(drender_TextureCount(), 0u);
}

TEST_F(TextureTest, FormatsByPixelLayout)
{
    // Only 565 and 4444 offered: the 8-8-8-8 image with alpha finds nothing, 4444 finds its own.
    InstallDevice({video_FormatRGB565(), video_FormatARGB4444()});
    Start();
    TestImage argb(IMAGE_FORMAT_BGRA32, 8, 8);
    TestImage a4444(IMAGE_FORMAT_ARGB4444, 8, 8);
    VideoTexture* t = nullptr;
    // The layer does not fall back to 4444, although that format has alpha too. An image is
    // matched to its own layout, not converted.
    EXPECT_EQ(drender_CreateTexture(&t, &argb.image, nullptr), 0);
    EXPECT_TRUE(log.contains("Couldn't find a matching textureformat"));
    ASSERT_EQ(drender_CreateTexture(&t, &a4444.image, nullptr), 1);
    VideoSurfaceDesc d;
    drender_TextureGetRecord(t)->videoSurface->GetSurfaceDesc(&d);
    EXPECT_EQ(d.format, video_FormatARGB4444());
    EXPECT_EQ(drender_TextureGetRecord(t)->bytesPerPixel, 2u);
}

TEST_F(TextureTest, SquareOnlyDeviceRefusesQuietly)
{
    // Keeps the default formats, so the shape of the image is the one thing the device objects to.
    InstallDevice(video_DefaultEnumeration(0, 0).drivers[0].devices[0].textureFormats, VIDEO_TEXCAPS_SQUAREONLY);
    Start();
    TestImage a(IMAGE_FORMAT_RGB565, 64, 32);
    VideoTexture* t = nullptr;
    log.clear();
    EXPECT_EQ(drender_CreateTexture(&t, &a.image, nullptr), 0);
    EXPECT_TRUE(log.lines().empty());
    // The query returns the capability flag itself, not 1.
    EXPECT_EQ(drender_TextureSquareOnly(), uint32_t(VIDEO_TEXCAPS_SQUAREONLY));
}

TEST_F(TextureTest, PalettisedTexturesCarryTheirPalette)
{
    VideoPixelFormat pal8;
    pal8.flags = VIDEO_PF_RGB | VIDEO_PF_PALETTEINDEXED8;
    pal8.bitCount = 8;
    InstallDevice({video_FormatRGB565(), pal8});
    Start();
    TestImage a(IMAGE_FORMAT_PAL8, 16, 16);
    // Changes the first byte of palette entry 5 and points the first pixel at that entry.
    a.palette[3 * 5] = 200;
    a.pixels[0] = 5;
    VideoTexture* t = nullptr;
    recorder.Clear();
    ASSERT_EQ(drender_CreateTexture(&t, &a.image, nullptr), 1);
    EXPECT_EQ(recorder.Matching("CreatePalette"), std::vector<std::string>{"CreatePalette 0x44"});
    // One palette object is created but set twice.
    EXPECT_EQ(recorder.Matching("SetPalette").size(), 2u);
}

TEST_F(TextureTest, RefusedWithoutADevice)
{
    // The layer has not been started here; the fixture has only installed the video system.
    TestImage a(IMAGE_FORMAT_RGB565, 8, 8);
    VideoTexture* t = nullptr;
    EXPECT_EQ(drender_CreateTexture(&t, &a.image, nullptr), 0);
    EXPECT_TRUE(log.contains("drender_CreateTexture: DRender not initiated"));
    EXPECT_EQ(drender_UpdateTexture(&t, &a.image), 0);
    EXPECT_TRUE(log.contains("drender_UpdateTexture: DRender not initiated"));
    EXPECT_EQ(drender_RestoreTextures(), 0);
    EXPECT_TRUE(log.contains("drender_RestoreTextures: DRender not initiated"));
    log.clear();
    // Each query must return 0 and log one warning of its own, hence the count of 7 below.
    uint32_t (*caps[])() = {drender_TexturePowerOfTwoOnly, drender_TextureSquareOnly, drender_TextureMinWidth,
                            drender_TextureMinHeight,      drender_TextureMaxWidth,   drender_TextureMaxHeight,
                            drender_WideSurfaces};
    for (auto cap : caps)
        EXPECT_EQ(cap(), 0u);
    EXPECT_EQ(log.count("Warning!"), 7);
    EXPECT_TRUE(log.contains("drender_WideSurfaces: DRender not initiated"));
}

TEST_F(TextureTest, CapsCombineTheDeviceAndTheSetLimits)
{
    Start();
    EXPECT_EQ(drender_TexturePowerOfTwoOnly(), 1u);
    EXPECT_EQ(drender_TextureSquareOnly(), 0u);
    EXPECT_EQ(drender_TextureMaxWidth(), 2048u);
    EXPECT_EQ(drender_WideSurfaces(), uint32_t(VIDEO_CAPS2_WIDESURFACES));
    // The tighter of device and set limit wins: the width falls from 2048 to 512, and the minimum
    // height rises from 1 to 4. The other two answers do not move.
    drender_SetTextureMaxWidth(512);
    drender_SetTextureMinHeight(4);
    EXPECT_EQ(drender_TextureMaxWidth(), 512u);
    EXPECT_EQ(drender_TextureMaxHeight(), 2048u);
    EXPECT_EQ(drender_TextureMinHeight(), 4u);
    EXPECT_EQ(drender_TextureMinWidth(), 1u);
    // Puts back limits that no longer narrow what the device reports.
    drender_SetTextureMaxWidth(65535);
    drender_SetTextureMinHeight(1);
}

TEST_F(TextureTest, OutOfTextureMemory)
{
    VideoEnumeration e = video_DefaultEnumeration(0, 0);
    // 3,145,728 bytes in all. The texture needs 1024 * 1024 * 2 = 2,097,152 of them, and front and
    // back buffer take 1,228,800 even at 2 bytes a pixel, so it cannot fit.
    e.drivers[0].localVideoMemory = 3u << 20;
    // Without a non-local pool there is no other place the texture could go.
    e.drivers[0].nonLocalVideoMemory = 0;
    Install(std::move(e));
    Start(640, 480, 0x16);
    TestImage a(IMAGE_FORMAT_RGB565, 1024, 1024);
    VideoTexture* t = nullptr;
    log.clear();
    EXPECT_EQ(drender_CreateTexture(&t, &a.image, nullptr), 0);
    EXPECT_TRUE(log.contains("drender_CreateTexture: Couldn't Create Texture Surface"));
    EXPECT_TRUE(log.contains("drender_CreateTexture: TotalTheoreticalTextureSize:  "));
    EXPECT_TRUE(log.contains("drender_CreateTexture: AvailableLocalVideoMemory:  "));
    // Besides the log, the failure leaves a message for the user, which the fixture clears at
    // tear-down.
    EXPECT_STREQ(windows_GetErrorMessage(), "Out of VideoMemory. Try a lower resolution.");
    EXPECT_EQ(drender_TextureCount(), 0u);
}

TEST_F(TextureTest, LostTexturesComeBackFromTheirSystemCopy)
{
    Start();
    TestImage a(IMAGE_FORMAT_RGB565, 8, 8);
    VideoTexture* t = nullptr;
    ASSERT_EQ(drender_CreateTexture(&t, &a.image, nullptr), 1);
    // The record stays valid through the losses, the restores and the mode change below, so it is
    // fetched once.
    const DRENDER_TEXTURE* r = drender_TextureGetRecord(t);

    system->LoseSurfaces();
    EXPECT_EQ(r->videoSurface->IsLost(), VIDEO_ERR_SURFACELOST);
    recorder.Clear();
    ASSERT_EQ(drender_RestoreTextures(), 1);
    EXPECT_EQ(r->videoSurface->IsLost(), VIDEO_OK);
    // One load from the system surface brings the pixels back; the caller's image is not needed
    // again.
    EXPECT_EQ(recorder.Matching("Load").size(), 1u);
    EXPECT_EQ(surfaceWord(r->videoSurface, 3, 3), 0x1234);

    // A mode change loses them too; the change brings them back.
    ASSERT_EQ(drender_ChangeDisplayMode(800, 600, 0x16), 1);
    EXPECT_EQ(r->videoSurface->IsLost(), VIDEO_OK);

    // A restore that fails is reported and the next texture is tried.
    system->LoseSurfaces();
    system->SetRestoreResult(VIDEO_ERR_GENERIC);
    log.clear();
    // The result stays 1 even though this texture could not be restored, so the failure shows only
    // in the log.
    EXPECT_EQ(drender_RestoreTextures(), 1);
    EXPECT_TRUE(log.contains("drender_RestoreTexture: Couldn't Restore Surface for texture."));
    // The surface is still lost from the failed attempt, so the call below has real work to do.
    system->SetRestoreResult(VIDEO_OK);
    EXPECT_TRUE(drender_RestoreTexture()); // the blit form
    EXPECT_EQ(surfaceWord(r->videoSurface, 3, 3), 0x1234);
}

} // namespace
