// The 2D drawing calls and the texture handles of the 2D back end.
#include "geodraw_fixture.h"
#include "renderer/frame_present.h"
#include "renderer/gfx_draw.h"
#include "renderer/image.h"
#include "shell/system_screen.h"

#include <vector>

namespace {

class GfxDrawTest : public GeoDrawTest {
protected:
    void SetUp() override
    {
        GeoDrawTest::SetUp();
        ASSERT_EQ(gfx_InitPlatform(), 1);
        sys_SetScreenSize(640, 480);
    }

    void TearDown() override
    {
        sys_SetScreenSize(0, 0);
        GeoDrawTest::TearDown();
    }

    // Restarts the device layer on a device with the given texture rules.
    void Restart(uint32_t width, uint32_t height, uint32_t textureCaps)
    {
        gfx_ExitPlatform();
        drender_Exit();
        VideoEnumeration e = video_DefaultEnumeration(0, 0);
        for (VideoDeviceSpec& d : e.drivers[0].devices)
            d.hardware.textureCaps |= textureCaps;
        Install(std::move(e));
        Start(width, height);
        ASSERT_EQ(gfx_InitPlatform(), 1);
    }

    // An image of one colour in a 32-bit format with alpha.
    struct TestImage {
        std::vector<uint8_t> pixels;
        Image image{};
        TestImage(uint32_t w, uint32_t h, uint32_t format = IMAGE_FORMAT_BGR24)
        {
            const uint32_t bytes = image_BytesPerPixel(format);
            pixels.assign(size_t(w) * h * bytes, 0x80);
            image = Image{format, w, w * bytes, h, pixels.data(), nullptr, 0};
        }
    };
};

const GFX_COLOUR kWhite{255, 255, 255, 255};

TEST_F(GfxDrawTest, LinesFillTheBufferExactlyAndHitPixelCentres)
{
    std::vector<float> points(2 * 1002, 10.0f);
    EXPECT_EQ(gfx_LineDisplayPlatform(points.data(), &kWhite, 1), 1); // one point: nothing, success
    EXPECT_TRUE(Strips().empty());
    ASSERT_EQ(gfx_LineDisplayPlatform(points.data(), &kWhite, 1001), 1);
    EXPECT_EQ(Strips().size(), 1u);
    gfx_LinesReset();
    EXPECT_EQ(gfx_LineDisplayPlatform(points.data(), &kWhite, 1002), 0);
    EXPECT_TRUE(log.contains("gfx_LineDisplayPlatform: LineBuffer Full."));
    EXPECT_TRUE(Strips().empty());

    Restart(1024, 768, 0);
    sys_SetScreenSize(1024, 768);
    const float point[4] = {320, 240, 0, 0};
    const GFX_COLOUR colours[2] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    ASSERT_EQ(gfx_LineGouraudDisplayPlatform(point, colours, 2), 1);
    std::vector<VideoTLVertex> strip = Strips().at(0);
    EXPECT_FLOAT_EQ(strip[0].x, 511.5f);
    EXPECT_FLOAT_EQ(strip[0].y, 383.5f);
    EXPECT_EQ(strip[0].diffuse, 0x04010203u);
    EXPECT_EQ(strip[1].diffuse, 0x08050607u);
    // Rectangles take no half-pixel offset.
    const GFX_RECT rect{320, 240, 10, 10};
    const GFX_COLOUR four[4] = {kWhite, kWhite, kWhite, kWhite};
    ASSERT_EQ(gfx_PolygonGouraudDisplayPlatform(&rect, four, 0), 1);
    EXPECT_FLOAT_EQ(Queued().at(0).vertices[0].x, 512.0f);
    EXPECT_FLOAT_EQ(Queued().at(0).vertices[0].y, 384.0f);
}

TEST_F(GfxDrawTest, RectanglesClampTheLayerBlendWhenTranslucentAndStopAtTheLimit)
{
    const GFX_RECT rect{0, 0, 20, 10};
    GFX_COLOUR colours[4] = {kWhite, kWhite, kWhite, kWhite};
    ASSERT_EQ(gfx_PolygonGouraudDisplayPlatform(&rect, colours, 12), 1);
    colours[2].a = 128;
    ASSERT_EQ(gfx_PolygonTransGouraudDisplayPlatform(&rect, colours, 3), 1);
    const GFX_POINT16 corners[4] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const GFX_COLOUR faint{10, 20, 30, 40};
    ASSERT_EQ(gfx_Polygon4DrawPlatform(corners, &faint, 1), 1);
    std::vector<GFX_PRIMITIVE> q = Queued();
    ASSERT_EQ(q.size(), 3u);
    EXPECT_EQ(q[0].layer, 7u);
    EXPECT_EQ(q[0].blend, uint32_t(GFX_BLEND_OPAQUE));
    // Translucent quads are alpha blended, not added: text must not turn into boxes.
    EXPECT_EQ(q[1].blend, uint32_t(GFX_BLEND_ALPHA));
    EXPECT_EQ(q[2].blend, uint32_t(GFX_BLEND_ALPHA));
    EXPECT_EQ(q[2].vertices[0].diffuse, 0x280A141Eu);
    EXPECT_FLOAT_EQ(q[0].vertices[2].x, 20.0f);
    EXPECT_FLOAT_EQ(q[0].vertices[2].y, 10.0f);

    for (uint32_t i = 3; i < GFX_MAX_PRIMITIVES; ++i)
        ASSERT_EQ(gfx_PolygonGouraudDisplayPlatform(&rect, colours, 0), 1);
    EXPECT_EQ(gfx_PolygonGouraudDisplayPlatform(&rect, colours, 0), 0);
    EXPECT_TRUE(log.contains("gfx_PolygonTransGouraudDisplayPlatform: Maximum number of primitives already reached"));

    // A queue that stays full is told once: more refusals in the frame and
    // a next frame that fills again add nothing; after a frame with room the
    // next overflow is told again.
    const auto fill = [&] {
        gfx_PrimitivesReset();
        for (uint32_t i = 0; i < GFX_MAX_PRIMITIVES + 5; ++i)
            gfx_PolygonGouraudDisplayPlatform(&rect, colours, 0);
    };
    for (int frame = 0; frame < 3; ++frame)
        fill();
    EXPECT_EQ(log.count("Maximum number of primitives"), 1);
    gfx_PrimitivesReset();
    gfx_PrimitivesReset();
    fill();
    EXPECT_EQ(log.count("Maximum number of primitives"), 2);

    // Without the shell's screen size nothing is queued.
    gfx_PrimitivesReset();
    sys_SetScreenSize(0, 0);
    EXPECT_EQ(gfx_Polygon4DrawPlatform(corners, &faint, 1), 0);
    EXPECT_TRUE(log.contains("gfx_Polygon4DrawPlatform: SystemScreen width or height invalid"));
    EXPECT_TRUE(Queued().empty());
}

TEST_F(GfxDrawTest, TexturesGrowToTheDeviceRulesAndThePaddingNeverShows)
{
    Restart(640, 480, VIDEO_TEXCAPS_SQUAREONLY);
    TestImage picture(100, 20);
    GFX_HANDLE_PC* handle = nullptr;
    ASSERT_EQ(gfx_TextureCreatePlatform(&handle, &picture.image), 1);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->width, 100);
    EXPECT_EQ(handle->height, 20);
    EXPECT_EQ(handle->paddingX, 28);
    EXPECT_EQ(handle->paddingY, 108);
    const DRENDER_TEXTURE* record = drender_TextureGetRecord(handle->texture);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->width, 128u);
    EXPECT_EQ(record->height, 128u);

    // The sprite takes the source size; mirroring exchanges the sides' u.
    const GFX_SPRITE sprite{2, 0, 100, 50, 0, 0, GFX_SPRITE_MIRROR_X};
    ASSERT_EQ(gfx_PolygonTexturedDisplayPlatform(&handle, &sprite, &kWhite), 1);
    const GFX_PRIMITIVE p = Queued().at(0);
    EXPECT_EQ(p.texture, handle->texture);
    EXPECT_EQ(p.blend, uint32_t(GFX_BLEND_OPAQUE));
    EXPECT_FLOAT_EQ(p.vertices[0].u, 0.78125f);
    EXPECT_FLOAT_EQ(p.vertices[1].u, 0.0f);
    EXPECT_FLOAT_EQ(p.vertices[2].v, 0.15625f);
    EXPECT_FLOAT_EQ(p.vertices[2].x, 200.0f);
    EXPECT_FLOAT_EQ(p.vertices[2].y, 70.0f);

    EXPECT_EQ(gfx_TextureCreatePlatform(&handle, &picture.image), 0);
    EXPECT_TRUE(log.contains("gfx_TextureCreatePlatform: Texture already created"));
    gfx_TextureFreePlatform(&handle);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(texture_Count(), 0u);

    // Only the power-of-two rule: a tall thin image widens until 8 : 1.
    Restart(640, 480, 0);
    TestImage thin(4, 64);
    ASSERT_EQ(gfx_TextureCreatePlatform(&handle, &thin.image), 1);
    record = drender_TextureGetRecord(handle->texture);
    EXPECT_EQ(record->width, 8u);
    EXPECT_EQ(record->height, 64u);
}

TEST_F(GfxDrawTest, AHundredTexturesLiveAtOnceAndKeyedPicturesBlend)
{
    TestImage picture(8, 8);
    std::vector<GFX_HANDLE_PC*> handles(GFX_MAX_TEXTURES + 1, nullptr);
    for (uint32_t i = 0; i < GFX_MAX_TEXTURES; ++i)
        ASSERT_EQ(gfx_TextureCreatePlatform(&handles[i], &picture.image), 1) << i;
    EXPECT_EQ(gfx_TextureCreatePlatform(&handles.back(), &picture.image), 0);
    EXPECT_TRUE(log.contains("gfx_TextureCreatePlatform: Texture handles overflowed!"));
    gfx_TextureFreePlatform(&handles[5]);
    EXPECT_EQ(gfx_TextureCreatePlatform(&handles.back(), &picture.image), 1);

    // A palettised picture whose entry 0 is magenta is keyed: it is drawn blended.
    gfx_TextureFreePlatform(&handles.back());
    std::vector<uint8_t> pixels(64, 1), palette = {255, 0, 255, 10, 20, 30};
    pixels[0] = 0;
    Image keyed{IMAGE_FORMAT_PAL8, 8, 8, 8, pixels.data(), palette.data(), 2};
    ASSERT_EQ(gfx_TextureCreatePlatform(&handles.back(), &keyed), 1);
    EXPECT_TRUE(handles.back()->flags & GFX_HANDLE_TRANSPARENT);
    uint32_t format = 0;
    ASSERT_EQ(gfx_TextureGetFormat(&format, &handles.back()), 1);
    EXPECT_EQ(format, uint32_t(IMAGE_FORMAT_ARGB1555));
    const GFX_SPRITE sprite{0, 0, 320, 240, 16, 16, GFX_SPRITE_CENTRE_X | GFX_SPRITE_CENTRE_Y};
    ASSERT_EQ(gfx_PolygonTexturedDisplayPlatform(&handles.back(), &sprite, &kWhite), 1);
    const GFX_PRIMITIVE p = Queued().at(0);
    EXPECT_EQ(p.blend, uint32_t(GFX_BLEND_ALPHA));
    EXPECT_FLOAT_EQ(p.vertices[0].x, 312.0f);
    EXPECT_FLOAT_EQ(p.vertices[0].y, 232.0f);
    // Exit frees them all.
    gfx_ExitPlatform();
    EXPECT_EQ(texture_Count(), 0u);
}

// An indicator frame draws only its bar over what the back buffer held and
// shows it at once.
TEST_F(GfxDrawTest, IndicatorFramesDrawOnlyTheBarAndFlip)
{
    ASSERT_EQ(gd_BeginDraw(), 1);
    ASSERT_EQ(gd_ClearBack(0x40, 0x40, 0x40, 1), 1);
    ASSERT_EQ(gd_EndDraw(), 1);
    recorder.Clear();
    EXPECT_EQ(gfx_DrawLoadingIndicatorPlatform(0.5f), 1);
    EXPECT_EQ(recorder.Matching("Flip").size(), 1u);
    EXPECT_EQ(recorder.Matching("DrawIndexedPrimitive").size(), 1u) << "the bar, no clearing quad";
    DRENDER_SCREEN s;
    ASSERT_EQ(drender_LockFrontBuffer(&s), 1);
    auto at = [&s](uint32_t x, uint32_t y) {
        return static_cast<const uint16_t*>(s.pixels)[size_t(y) * (s.pitch / 2) + x];
    };
    const uint16_t grey = at(10, 10), bar = at(100, 479), past = at(400, 479);
    drender_UnlockFrontBuffer();
    EXPECT_NE(bar, grey);
    EXPECT_EQ(past, grey) << "the old picture beside the bar";
    recorder.Clear();
    EXPECT_EQ(gfx_DrawAliveIndicatorPlatform(), 1);
    EXPECT_EQ(recorder.Matching("Flip").size(), 1u);
    EXPECT_EQ(gfx_DrawLoadingIndicatorPlatform(2.0f), 1);
    ASSERT_EQ(gd_BeginDraw(), 1);
    EXPECT_EQ(gfx_DrawAliveIndicatorPlatform(), 0) << "a frame is already open";
}

// The activity bar is the frame of a wait on the network: the program's
// frame function paces it like any loop's frame, so a waiting screen does
// not spin a core. The loading bar shows progress at once.
std::vector<uint32_t> g_presents;

uint32_t recordPresents(uint32_t work, uint32_t argument)
{
    if (work != FRAME_WORK_PRESENT)
        return 0;
    g_presents.push_back(argument);
    return uint32_t(frame_Show());
}

TEST_F(GfxDrawTest, TheActivityBarsFrameIsPacedAndTheLoadingBarsIsNot)
{
    FrameHooks hooks;
    hooks.frame = recordPresents;
    framehooks_Set(&hooks);
    g_presents.clear();
    EXPECT_EQ(gfx_DrawAliveIndicatorPlatform(), 1);
    EXPECT_EQ(gfx_DrawLoadingIndicatorPlatform(0.5f), 1);
    framehooks_Set(nullptr);
    EXPECT_EQ(g_presents, (std::vector<uint32_t>{FRAME_PRESENT_PACED, FRAME_PRESENT_UNPACED}));
}

} // namespace
