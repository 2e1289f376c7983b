// The software 3D device: scenes, states, texture interfaces, palettes and
// draws reaching the rasterizer with the device's target, z-buffer and clip.
#include "platform_media/video_software.h"
#include "support/scoped_env.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Drives the software 3D device through its interfaces and checks return codes, states and the
// pixels that reach the surfaces. Open builds the chain that the tests rely on: system, display,
// flip chain, optional z-buffer, device and viewport. Draws then go through Square into the back
// buffer, and Fill and Pixel write and read surfaces through locks. The fixture's pointers are
// shared state: back is borrowed from the chain, the others are owned and released by TearDown,
// which ends by checking that the system has no live objects left. A test that calls Open again
// must first release those objects and clear the pointers.
class SoftwareDevice : public ::testing::Test {
protected:
    // Returns nothing because the ASSERT_ macros need a void function. TextureSurface and Pixel
    // return values, so they use EXPECT_ instead. The size member must be set before the call,
    // since the mode, z-buffer and viewport are all made from it.
    void Open(uint32_t bits, bool zBuffer, std::vector<VideoPixelFormat> textureFormats = {})
    {
        VideoEnumeration e = video_DefaultEnumeration(0, 0);
        // An empty list means the default formats are kept. The replacement has to happen here,
        // before the enumeration is moved into the system.
        if (!textureFormats.empty())
            e.drivers[0].devices[0].textureFormats = std::move(textureFormats);
        // The requested mode becomes the only one on offer, so SetDisplayMode below finds exactly
        // this size and depth.
        e.drivers[0].modes = {video_ModeDesc(size, size, bits)};
        system = std::make_unique<SoftwareVideoSystem>(std::move(e), &presenter);
        ASSERT_EQ(system->CreateDisplay(nullptr, &display), VIDEO_OK);
        ASSERT_EQ(display->SetCooperativeLevel(nullptr, VIDEO_COOP_FULLSCREEN | VIDEO_COOP_EXCLUSIVE), VIDEO_OK);
        ASSERT_EQ(display->SetDisplayMode(size, size, bits), VIDEO_OK);
        VideoSurfaceDesc d;
        d.flags = VIDEO_SD_CAPS | VIDEO_SD_BACKBUFFERCOUNT;
        d.caps = VIDEO_CAPS_PRIMARYSURFACE | VIDEO_CAPS_FLIP | VIDEO_CAPS_COMPLEX | VIDEO_CAPS_3DDEVICE |
                 VIDEO_CAPS_VIDEOMEMORY;
        d.backBufferCount = 1;
        ASSERT_EQ(display->CreateSurface(d, &primary), VIDEO_OK);
        ASSERT_EQ(primary->GetAttachedSurface(VIDEO_CAPS_BACKBUFFER, &back), VIDEO_OK);
        back->Release(); // the chain keeps it
        // The depth buffer is attached before the device is created on the back buffer. A device
        // opened this way is expected to start with VIDEO_RS_ZENABLE at 1, and one opened without
        // it at 0.
        if (zBuffer) {
            VideoSurfaceDesc z;
            z.flags = VIDEO_SD_CAPS | VIDEO_SD_WIDTH | VIDEO_SD_HEIGHT | VIDEO_SD_PIXELFORMAT;
            z.caps = VIDEO_CAPS_ZBUFFER;
            z.width = z.height = size;
            z.format = video_FormatZ(16, 0);
            VideoSurface* zs = nullptr;
            ASSERT_EQ(display->CreateSurface(z, &zs), VIDEO_OK);
            ASSERT_EQ(back->AddAttachedSurface(zs), VIDEO_OK);
            // The attachment keeps the z-buffer alive, so the local reference can go and TearDown
            // need not know about it.
            zs->Release();
        }
        const VideoGuid* guid = &system_guid;
        // The identifier is taken from a fresh default enumeration because e was moved away above.
        // guid already points at system_guid, so the bytes must be in place before Create3DDevice
        // reads them.
        std::memcpy(system_guid.bytes, video_DefaultEnumeration(0, 0).drivers[0].devices[0].guid.bytes, 16);
        ASSERT_EQ(display->Create3DDevice(guid, back, &device), VIDEO_OK);
        ASSERT_EQ(display->CreateViewport(&viewport), VIDEO_OK);
        ASSERT_EQ(device->AddViewport(viewport), VIDEO_OK);
        VideoViewportData v;
        v.width = v.height = size;
        ASSERT_EQ(viewport->SetViewport(v), VIDEO_OK);
        ASSERT_EQ(device->SetCurrentViewport(viewport), VIDEO_OK);
    }

    // The caller owns the returned surface and must release it. A non-zero levels asks for a mip
    // chain, so a 4 x 4 texture with 2 levels has a second one of 2 x 2; with 0 no mip flags are
    // set at all.
    VideoSurface* TextureSurface(uint32_t w, uint32_t h, VideoPixelFormat f, uint32_t memory, uint32_t levels = 0)
    {
        VideoSurfaceDesc d;
        d.flags = VIDEO_SD_CAPS | VIDEO_SD_WIDTH | VIDEO_SD_HEIGHT | VIDEO_SD_PIXELFORMAT;
        d.caps = VIDEO_CAPS_TEXTURE | memory;
        if (levels) {
            d.flags |= VIDEO_SD_MIPMAPCOUNT;
            d.mipMapCount = levels;
            d.caps |= VIDEO_CAPS_MIPMAP | VIDEO_CAPS_COMPLEX;
        }
        d.width = w;
        d.height = h;
        d.format = f;
        VideoSurface* s = nullptr;
        EXPECT_EQ(display->CreateSurface(d, &s), VIDEO_OK);
        return s;
    }

    // Copies the low bytes of value into each pixel, as many as the format has: two for 16-bit
    // colour, one for a palette index. Rows are stepped by the pitch, which may be wider than the
    // pixels. Only the given level is written, so mip levels need their own call.
    static void Fill(VideoSurface* s, uint32_t value)
    {
        VideoSurfaceDesc d;
        ASSERT_EQ(s->Lock(&d, VIDEO_LOCK_WAIT), VIDEO_OK);
        uint32_t bytes = d.format.bitCount / 8;
        for (uint32_t y = 0; y < d.height; ++y)
            for (uint32_t x = 0; x < d.width; ++x)
                std::memcpy(static_cast<uint8_t*>(d.pixels) + size_t(y) * size_t(d.pitch) + x * bytes, &value, bytes);
        ASSERT_EQ(s->Unlock(), VIDEO_OK);
    }

    // Reads through a lock, which must wait for draws still queued on the surface. Starting from
    // zero leaves the unread high bytes clear, so a 16-bit pixel compares directly with a value
    // such as 0xF800.
    static uint32_t Pixel(VideoSurface* s, uint32_t x, uint32_t y)
    {
        VideoSurfaceDesc d;
        EXPECT_EQ(s->Lock(&d, VIDEO_LOCK_WAIT), VIDEO_OK);
        uint32_t v = 0;
        std::memcpy(&v, static_cast<uint8_t*>(d.pixels) + size_t(y) * size_t(d.pitch) + x * (d.format.bitCount / 8),
                    d.format.bitCount / 8);
        s->Unlock();
        return v;
    }

    // A square of one colour and depth covering (x0, y0) to (x1, y1).
    VideoResult Square(float x0, float y0, float x1, float y1, float z, uint32_t colour)
    {
        const VideoTLVertex v[4] = {{x0, y0, z, 1, colour, 0xFF000000u, 0, 0},
                                    {x1, y0, z, 1, colour, 0xFF000000u, 1, 0},
                                    {x1, y1, z, 1, colour, 0xFF000000u, 1, 1},
                                    {x0, y1, z, 1, colour, 0xFF000000u, 0, 1}};
        // Two triangles share the diagonal from corner 0 to corner 2. Texture coordinates run from
        // 0 to 1 across the square, so a 4 x 4 texture on a 4 x 4 square lands texel for pixel.
        const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        return device->DrawIndexedPrimitive(VIDEO_PT_TRIANGLELIST, VIDEO_FVF_TLVERTEX, v, 4, indices, 6, 0);
    }

    // Takes colour and alpha from the vertices alone, so a test can predict pixels from the colour
    // it passes to Square. The stage keeps this setting for later draws.
    void Untextured()
    {
        device->SetTextureStageState(0, VIDEO_TSS_COLOROP, VIDEO_TOP_SELECTARG1);
        device->SetTextureStageState(0, VIDEO_TSS_COLORARG1, VIDEO_TA_DIFFUSE);
        device->SetTextureStageState(0, VIDEO_TSS_ALPHAOP, VIDEO_TOP_SELECTARG1);
        device->SetTextureStageState(0, VIDEO_TSS_ALPHAARG1, VIDEO_TA_DIFFUSE);
    }

    // Null checks let this run after a partly failed Open, or before any Open at all. The pointers
    // are not cleared here, so a test that calls it directly must do that itself before the
    // fixture calls it again.
    void TearDown() override
    {
        if (viewport)
            viewport->Release();
        if (device)
            device->Release();
        if (primary)
            primary->Release();
        if (display)
            display->Release();
        if (system) {
            // Releasing primary must also have freed the back buffer and z-buffer that hang from
            // it. A reference that a test forgot to drop shows up here as a non-zero count.
            EXPECT_EQ(system->LiveObjects(), 0u);
        }
    }

    uint32_t size = 32; // of the display mode, for Open()
    // Declared before system, which is given its address: members are destroyed in reverse order,
    // so the presenter outlives the system.
    HeadlessPresenter presenter;
    std::unique_ptr<SoftwareVideoSystem> system;
    VideoGuid system_guid;
    VideoDisplay* display = nullptr;
    VideoSurface* primary = nullptr;
    VideoSurface* back = nullptr;
    Video3DDevice* device = nullptr;
    VideoViewport* viewport = nullptr;
};

TEST_F(SoftwareDevice, ScenesAndDrawChecks)
{
    Open(16, false);
    EXPECT_EQ(device->EndScene(), VIDEO_ERR_SCENE_NOT_IN_SCENE);
    EXPECT_EQ(Square(0, 0, 4, 4, 0, 0xFFFFFFFF), VIDEO_ERR_SCENE_NOT_IN_SCENE);
    ASSERT_EQ(device->BeginScene(), VIDEO_OK);
    EXPECT_EQ(device->BeginScene(), VIDEO_ERR_SCENE_IN_SCENE);
    // All three corners are the same point. The last draw with them still returns VIDEO_OK, so a
    // triangle without area is not an error.
    VideoTLVertex v[3] = {};
    const uint16_t indices[3] = {0, 1, 2};
    EXPECT_EQ(device->DrawPrimitive(VIDEO_PT_TRIANGLELIST, 0x142, v, 3, 0), VIDEO_ERR_INVALIDVERTEXFORMAT);
    EXPECT_EQ(device->DrawPrimitive(0, VIDEO_FVF_TLVERTEX, v, 3, 0), VIDEO_ERR_INVALIDPRIMITIVETYPE);
    EXPECT_EQ(device->DrawPrimitive(7, VIDEO_FVF_TLVERTEX, v, 3, 0), VIDEO_ERR_INVALIDPRIMITIVETYPE);
    EXPECT_EQ(device->DrawPrimitive(VIDEO_PT_TRIANGLELIST, VIDEO_FVF_TLVERTEX, nullptr, 3, 0), VIDEO_ERR_INVALIDPARAMS);
    EXPECT_EQ(device->DrawIndexedPrimitive(VIDEO_PT_TRIANGLELIST, VIDEO_FVF_TLVERTEX, v, 3, nullptr, 3, 0),
              VIDEO_ERR_INVALIDPARAMS);
    EXPECT_EQ(device->DrawIndexedPrimitive(VIDEO_PT_TRIANGLELIST, VIDEO_FVF_TLVERTEX, v, 3, indices, 3, 0), VIDEO_OK);
    // Losing the surfaces does not close the scene: the draw reports the lost surface, yet
    // EndScene still succeeds.
    system->LoseSurfaces();
    EXPECT_EQ(Square(0, 0, 4, 4, 0, 0xFFFFFFFF), VIDEO_ERR_SURFACELOST);
    EXPECT_EQ(device->EndScene(), VIDEO_OK);
}

TEST_F(SoftwareDevice, StatesStartAsTheInterfaceDefinesThem)
{
    for (bool z : {false, true}) {
        // On the first pass nothing is open and this does nothing. On the second it releases the
        // device without a z-buffer, and the next line clears the pointers so that none is
        // released twice.
        TearDown();
        viewport = nullptr, device = nullptr, primary = nullptr, display = nullptr;
        Open(16, z);
        uint32_t value = 0;
        ASSERT_EQ(device->GetRenderState(VIDEO_RS_ZENABLE, &value), VIDEO_OK);
        EXPECT_EQ(value, z ? 1u : 0u);
        ASSERT_EQ(device->GetTextureStageState(0, VIDEO_TSS_COLOROP, &value), VIDEO_OK);
        EXPECT_EQ(value, uint32_t(VIDEO_TOP_MODULATE));
        ASSERT_EQ(device->GetTextureStageState(1, VIDEO_TSS_COLOROP, &value), VIDEO_OK);
        EXPECT_EQ(value, uint32_t(VIDEO_TOP_DISABLE));
    }
    // The render-state addressing modes are stage 0's.
    ASSERT_EQ(device->SetRenderState(VIDEO_RS_TEXTUREADDRESS, VIDEO_ADDRESS_CLAMP), VIDEO_OK);
    // The second state names only V and comes after the general one, so U must keep the clamp
    // while V turns to wrap. Different values on the two axes show that they are stored apart.
    ASSERT_EQ(device->SetRenderState(VIDEO_RS_TEXTUREADDRESSV, VIDEO_ADDRESS_WRAP), VIDEO_OK);
    uint32_t u = 0, v = 0;
    device->GetTextureStageState(0, VIDEO_TSS_ADDRESSU, &u);
    device->GetTextureStageState(0, VIDEO_TSS_ADDRESSV, &v);
    EXPECT_EQ(u, uint32_t(VIDEO_ADDRESS_CLAMP));
    EXPECT_EQ(v, uint32_t(VIDEO_ADDRESS_WRAP));
    // The limits themselves are already out of range; valid states and stages lie below them.
    EXPECT_EQ(device->SetRenderState(VIDEO_RS_COUNT, 0), VIDEO_ERR_INVALIDPARAMS);
    EXPECT_EQ(device->SetTextureStageState(VIDEO_MAX_STAGES, VIDEO_TSS_COLOROP, 0), VIDEO_ERR_INVALIDPARAMS);
}

TEST_F(SoftwareDevice, DrawsGoThroughTheDepthBufferAndTheViewport)
{
    Open(32, true);
    Untextured();
    ASSERT_EQ(device->BeginScene(), VIDEO_OK);
    // The buffer's starting depths are not relied on: with this comparison the full square writes
    // 1.0 whatever was there.
    device->SetRenderState(VIDEO_RS_ZFUNC, VIDEO_CMP_ALWAYS);
    ASSERT_EQ(Square(0, 0, 32, 32, 1.0f, 0xFF000000), VIDEO_OK); // depth cleared to far
    device->SetRenderState(VIDEO_RS_ZFUNC, VIDEO_CMP_LESSEQUAL);
    ASSERT_EQ(Square(0, 0, 16, 16, 0.2f, 0xFFFF0000), VIDEO_OK);
    // 0.5 is farther than the 0.2 already stored, so the less-or-equal test rejects it and red
    // stays. A draw that is wholly hidden still returns VIDEO_OK.
    ASSERT_EQ(Square(0, 0, 16, 16, 0.5f, 0xFF00FF00), VIDEO_OK); // behind: hidden
    EXPECT_EQ(Pixel(back, 8, 8) & 0xFFFFFF, 0xFF0000u);
    // A viewport of the right half clips the next draw.
    VideoViewportData half;
    half.x = 16;
    half.width = 16;
    half.height = 32;
    // The viewport is already current on the device, so changing it is enough to affect the next
    // draw, even in the middle of a scene.
    ASSERT_EQ(viewport->SetViewport(half), VIDEO_OK);
    ASSERT_EQ(Square(0, 20, 32, 32, 0.0f, 0xFF0000FF), VIDEO_OK);
    // Both sampled points lie inside the square and would pass the depth test at 0.0, so only the
    // viewport can explain why x = 8 stays black and x = 24 turns blue.
    EXPECT_EQ(Pixel(back, 8, 24) & 0xFFFFFF, 0u);
    EXPECT_EQ(Pixel(back, 24, 24) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(device->EndScene(), VIDEO_OK);
}

// The bounds gathered from BeginDrawnBounds hold every pixel drawn, a pixel
// to spare, within the clip; a vertex that is not a number may draw
// anywhere; nothing drawn is an empty rectangle, and nothing is gathered
// after the take.
TEST_F(SoftwareDevice, DrawnBoundsHoldWhatTheDrawsWrote)
{
    Open(16, false);
    Untextured();
    ASSERT_EQ(device->BeginScene(), VIDEO_OK);
    auto take = [this] {
        // Starts at -1 so that an empty result of zeros proves the call wrote the rectangle.
        VideoRect r{-1, -1, -1, -1};
        EXPECT_EQ(device->TakeDrawnBounds(&r), VIDEO_OK);
        return std::vector<int32_t>{r.left, r.top, r.right, r.bottom};
    };
    ASSERT_EQ(device->BeginDrawnBounds(), VIDEO_OK);
    EXPECT_EQ(take(), (std::vector<int32_t>{0, 0, 0, 0}));
    ASSERT_EQ(device->BeginDrawnBounds(), VIDEO_OK);
    ASSERT_EQ(Square(4.5f, 6, 10, 8.25f, 0.5f, 0xFFFFFFFF), VIDEO_OK);
    ASSERT_EQ(Square(12, 2, 13, 3, 0.5f, 0xFFFFFFFF), VIDEO_OK);
    // One rectangle covers both squares. The least x is 4.5, floored to 4 and less 1 gives 3; the
    // least y is 2, giving 1. The greatest x is 13, plus 2 gives 15; the greatest y is 8.25,
    // rounded up to 9 and plus 2 gives 11. Right and bottom are exclusive, which is why their
    // margin is 2.
    EXPECT_EQ(take(), (std::vector<int32_t>{3, 1, 15, 11}));
    ASSERT_EQ(Square(0, 0, 2, 2, 0.5f, 0xFFFFFFFF), VIDEO_OK);
    ASSERT_EQ(device->BeginDrawnBounds(), VIDEO_OK);
    EXPECT_EQ(take(), (std::vector<int32_t>{0, 0, 0, 0})) << "a draw before the begin is not gathered";
    // The clip cuts the bounds; off the clip nothing counts.
    VideoViewportData half;
    half.x = 16;
    half.width = 16;
    half.height = 32;
    ASSERT_EQ(viewport->SetViewport(half), VIDEO_OK);
    ASSERT_EQ(device->BeginDrawnBounds(), VIDEO_OK);
    ASSERT_EQ(Square(10, 10, 20, 12, 0.5f, 0xFFFFFFFF), VIDEO_OK);
    // Unclipped, the bounds would be 9, 9, 22, 14. The viewport starts at x = 16, so only the left
    // edge moves.
    EXPECT_EQ(take(), (std::vector<int32_t>{16, 9, 22, 14}));
    ASSERT_EQ(device->BeginDrawnBounds(), VIDEO_OK);
    ASSERT_EQ(Square(std::nanf(""), 10, 20, 12, 0.5f, 0xFFFFFFFF), VIDEO_OK);
    // One bad coordinate widens the result to the whole viewport, although the other corners are
    // ordinary numbers.
    EXPECT_EQ(take(), (std::vector<int32_t>{16, 0, 32, 32}));
    EXPECT_EQ(device->EndScene(), VIDEO_OK);
}

TEST_F(SoftwareDevice, TextureInterfacesLoadAndDraw)
{
    Open(16, false);
    VideoSurface* system16 = TextureSurface(4, 4, video_FormatRGB565(), VIDEO_CAPS_SYSTEMMEMORY, 2);
    VideoSurface* video16 = TextureSurface(4, 4, video_FormatRGB565(), VIDEO_CAPS_VIDEOMEMORY, 2);
    VideoSurface* other = TextureSurface(4, 4, video_FormatRGB555(), VIDEO_CAPS_SYSTEMMEMORY);
    Fill(system16, 0xF800);
    VideoSurface* level = nullptr;
    ASSERT_EQ(system16->GetAttachedSurface(VIDEO_CAPS_TEXTURE | VIDEO_CAPS_MIPMAP, &level), VIDEO_OK);
    // The texture's chain keeps the level, so the pointer stays good for the Fill below as long as
    // the top surface lives.
    level->Release();
    Fill(level, 0x001F);
    VideoTexture *from = nullptr, *to = nullptr, *wrong = nullptr;
    ASSERT_EQ(system16->GetTexture(&from), VIDEO_OK);
    ASSERT_EQ(video16->GetTexture(&to), VIDEO_OK);
    ASSERT_EQ(other->GetTexture(&wrong), VIDEO_OK);
    // The interfaces keep their surfaces.
    system16->Release();
    video16->Release();
    other->Release();
    EXPECT_EQ(to->Load(wrong), VIDEO_ERR_WRONGTEXTUREFORMAT);
    ASSERT_EQ(to->Load(from), VIDEO_OK);
    // Numbers follow the order in which the interfaces were obtained: from first, then to. Loading
    // does not change them.
    EXPECT_EQ(SoftwareVideoSystem::TextureNumber(to), SoftwareVideoSystem::TextureNumber(from) + 1);

    ASSERT_EQ(device->BeginScene(), VIDEO_OK);
    ASSERT_EQ(device->SetTexture(0, to), VIDEO_OK);
    to->Release(); // the device holds it
    // With the default modulate operation and white vertices, the texture's colour comes through
    // unchanged.
    device->SetTextureStageState(0, VIDEO_TSS_COLORARG2, VIDEO_TA_DIFFUSE);
    ASSERT_EQ(Square(0, 0, 4, 4, 0, 0xFFFFFFFF), VIDEO_OK);
    EXPECT_EQ(Pixel(back, 1, 1), 0xF800u);
    // Drawn small, the mip level shows when mip-mapping is on.
    device->SetTextureStageState(0, VIDEO_TSS_MIPFILTER, VIDEO_TFP_POINT);
    // Four texels now fall on two pixels in each direction, which selects the 2 x 2 level. That
    // level was filled with blue and the top with red, so the colour tells which one was sampled.
    ASSERT_EQ(Square(8, 8, 10, 10, 0, 0xFFFFFFFF), VIDEO_OK);
    EXPECT_EQ(Pixel(back, 9, 9), 0x001Fu);
    // A lost texture draws nothing.
    system->LoseSurfaces();
    // Only the flip chain is brought back, so the draw has a valid target and succeeds while the
    // texture remains lost.
    ASSERT_EQ(primary->Restore(), VIDEO_OK);
    ASSERT_EQ(Square(16, 16, 20, 20, 0, 0xFFFFFFFF), VIDEO_OK);
    EXPECT_EQ(Pixel(back, 17, 17), 0u);
    EXPECT_EQ(device->EndScene(), VIDEO_OK);
    ASSERT_EQ(device->SetTexture(0, nullptr), VIDEO_OK);
    from->Release();
    wrong->Release();
}

// A texture loaded from its system-memory copy holds the same bytes until
// either surface is written: a lock, a fill or a blit on one leaves the
// other as it was, with mip levels as with the top.
TEST_F(SoftwareDevice, ALoadedTextureAndItsSourceKeepTheirOwnPixelsOnceEitherIsWritten)
{
    Open(16, false);
    VideoSurface* system16 = TextureSurface(4, 4, video_FormatRGB565(), VIDEO_CAPS_SYSTEMMEMORY, 2);
    VideoSurface* video16 = TextureSurface(4, 4, video_FormatRGB565(), VIDEO_CAPS_VIDEOMEMORY, 2);
    VideoSurface *systemLevel = nullptr, *videoLevel = nullptr;
    ASSERT_EQ(system16->GetAttachedSurface(VIDEO_CAPS_TEXTURE | VIDEO_CAPS_MIPMAP, &systemLevel), VIDEO_OK);
    ASSERT_EQ(video16->GetAttachedSurface(VIDEO_CAPS_TEXTURE | VIDEO_CAPS_MIPMAP, &videoLevel), VIDEO_OK);
    VideoTexture *from = nullptr, *to = nullptr;
    ASSERT_EQ(system16->GetTexture(&from), VIDEO_OK);
    ASSERT_EQ(video16->GetTexture(&to), VIDEO_OK);
    Fill(system16, 0xF800);
    Fill(systemLevel, 0x001F);
    ASSERT_EQ(to->Load(from), VIDEO_OK);
    // The source written again: the texture keeps what it was loaded with.
    Fill(system16, 0x07E0);
    Fill(systemLevel, 0x07E0);
    // Reading both levels shows that each one was separated from its source, not just the top.
    EXPECT_EQ(Pixel(video16, 1, 1), 0xF800u);
    EXPECT_EQ(Pixel(videoLevel, 1, 1), 0x001Fu);
    ASSERT_EQ(device->BeginScene(), VIDEO_OK);
    ASSERT_EQ(device->SetTexture(0, to), VIDEO_OK);
    device->SetTextureStageState(0, VIDEO_TSS_COLORARG2, VIDEO_TA_DIFFUSE);
    ASSERT_EQ(Square(0, 0, 4, 4, 0, 0xFFFFFFFF), VIDEO_OK);
    EXPECT_EQ(Pixel(back, 1, 1), 0xF800u);
    // Loaded again, then the texture written: the source keeps its own.
    ASSERT_EQ(to->Load(from), VIDEO_OK);
    const VideoRect corner{0, 0, 2, 2};
    ASSERT_EQ(video16->Blt(&corner, nullptr, nullptr, VIDEO_BLT_COLORFILL, 0x001F), VIDEO_OK);
    EXPECT_EQ(Pixel(video16, 0, 0), 0x001Fu);
    EXPECT_EQ(Pixel(video16, 3, 3), 0x07E0u);
    // The source is still green where the texture was filled with blue, so the fill did not reach
    // through to it.
    EXPECT_EQ(Pixel(system16, 0, 0), 0x07E0u);
    // A blit from the source while both hold one block copies what it read.
    ASSERT_EQ(to->Load(from), VIDEO_OK);
    const VideoRect left{0, 0, 2, 4}, right{2, 0, 4, 4};
    Fill(systemLevel, 0x07E0);
    ASSERT_EQ(system16->Blt(&left, nullptr, nullptr, VIDEO_BLT_COLORFILL, 0xF800), VIDEO_OK);
    ASSERT_EQ(to->Load(from), VIDEO_OK);
    // Source and destination are different halves of what may be one block of memory. The texture
    // has to get its own copy before it is written, while the read still sees the red left half;
    // the source's right half must stay green.
    ASSERT_EQ(video16->Blt(&right, system16, &left, VIDEO_BLT_WAIT, 0), VIDEO_OK);
    EXPECT_EQ(Pixel(video16, 3, 3), 0xF800u);
    EXPECT_EQ(Pixel(system16, 3, 3), 0x07E0u);
    ASSERT_EQ(Square(0, 0, 4, 4, 0, 0xFFFFFFFF), VIDEO_OK);
    EXPECT_EQ(Pixel(back, 3, 1), 0xF800u);
    EXPECT_EQ(device->EndScene(), VIDEO_OK);
    ASSERT_EQ(device->SetTexture(0, nullptr), VIDEO_OK);
    systemLevel->Release();
    videoLevel->Release();
    from->Release();
    to->Release();
    system16->Release();
    video16->Release();
}

TEST_F(SoftwareDevice, PalettisedTexturesDrawThroughTheirPalette)
{
    VideoPixelFormat pal8;
    pal8.flags = VIDEO_PF_RGB | VIDEO_PF_PALETTEINDEXED8;
    pal8.bitCount = 8;
    // A 32-bit display is used so that the palette's 8-bit channels read back exactly; 16-bit
    // colour would cut 0x123456 down.
    Open(32, false, {pal8, video_FormatRGB565()});
    VideoSurface* s = TextureSurface(4, 4, pal8, VIDEO_CAPS_SYSTEMMEMORY);
    // Each pixel is one byte here, so this writes palette index 3, the only entry given a colour
    // below.
    Fill(s, 3);
    VideoPaletteEntry entries[256] = {};
    entries[3] = {0x12, 0x34, 0x56, 0};
    VideoPalette* palette = nullptr;
    EXPECT_EQ(display->CreatePalette(0, entries, &palette), VIDEO_ERR_INVALIDPARAMS);
    ASSERT_EQ(display->CreatePalette(VIDEO_PAL_8BIT | VIDEO_PAL_ALLOW256, entries, &palette), VIDEO_OK);
    ASSERT_EQ(s->SetPalette(palette), VIDEO_OK);
    VideoSurface* direct = TextureSurface(4, 4, video_FormatRGB565(), VIDEO_CAPS_SYSTEMMEMORY);
    // A palette belongs only on an indexed surface; one with direct colour refuses it.
    EXPECT_EQ(direct->SetPalette(palette), VIDEO_ERR_INVALIDPIXELFORMAT);
    direct->Release();
    palette->Release(); // the surface keeps it
    VideoTexture* t = nullptr;
    ASSERT_EQ(s->GetTexture(&t), VIDEO_OK);
    s->Release();
    ASSERT_EQ(device->BeginScene(), VIDEO_OK);
    device->SetTexture(0, t);
    device->SetTextureStageState(0, VIDEO_TSS_COLORARG2, VIDEO_TA_DIFFUSE);
    ASSERT_EQ(Square(0, 0, 4, 4, 0, 0xFFFFFFFF), VIDEO_OK);
    EXPECT_EQ(Pixel(back, 2, 2) & 0xFFFFFF, 0x123456u);
    device->EndScene();
    device->SetTexture(0, nullptr);
    t->Release();
}

// Without a count named, the frames of a small display are drawn on one
// thread (on several they would cost more CPU than they save); a count the
// setting names holds whatever the size, and naming none again goes back.
TEST_F(SoftwareDevice, ASmallDisplayDrawsOnOneThreadUnlessACountIsNamed)
{
    // Set up before Open, so that a thread count in the environment of whoever runs the tests
    // cannot decide the result.
    const ScopedEnv env("VRAX2_RASTER_THREADS", nullptr);
    Open(16, false);
    EXPECT_EQ(system->RasterThreads(), 1);
    system->SetRasterThreads(3);
    EXPECT_EQ(system->RasterThreads(), 3);
    // Zero stands for no named count, so the choice falls back to the size of the display.
    system->SetRasterThreads(0);
    EXPECT_EQ(system->RasterThreads(), 1);
}

// The same scene on one thread and on several: draws queued on the pool
// must land before every lock, blit, texture upload and flip that follows
// them, and after those before them, so each read-back is the same to the
// bit. A texture released while draws that sample it are queued must
// outlive them (the address sanitizer watches that).
TEST_F(SoftwareDevice, DrawsOnEveryThreadCountKeepTheirOrder)
{
    // Builds and tears down a whole device for each thread count, so no state carries over between
    // runs. It returns a value and therefore checks with EXPECT_.
    auto run = [&](int32_t threads) {
        size = 96; // several bands of rows
        Open(16, true);
        system->SetRasterThreads(threads);
        std::vector<std::vector<uint8_t>> readBacks;
        // Returns with the surface still locked, so the caller can write through the returned
        // pixels and must call Unlock itself. Only width * 2 bytes of each row are kept, since
        // padding up to the pitch is not part of the picture.
        auto readBack = [&](VideoSurface* s) {
            VideoSurfaceDesc d;
            EXPECT_EQ(s->Lock(&d, VIDEO_LOCK_WAIT), VIDEO_OK);
            std::vector<uint8_t> bytes;
            for (uint32_t y = 0; y < d.height; ++y) {
                const uint8_t* row = static_cast<const uint8_t*>(d.pixels) + size_t(y) * size_t(d.pitch);
                bytes.insert(bytes.end(), row, row + d.width * 2);
            }
            readBacks.push_back(bytes);
            return d;
        };
        VideoSurface* textureSurface = TextureSurface(8, 8, video_FormatRGB565(), VIDEO_CAPS_SYSTEMMEMORY);
        Fill(textureSurface, 0xF81F);
        VideoTexture* texture = nullptr;
        EXPECT_EQ(textureSurface->GetTexture(&texture), VIDEO_OK);
        VideoSurface* z = nullptr;
        EXPECT_EQ(back->GetAttachedSurface(VIDEO_CAPS_ZBUFFER, &z), VIDEO_OK);
        VideoRect whole{0, 0, 96, 96};
        EXPECT_EQ(back->Blt(&whole, nullptr, nullptr, VIDEO_BLT_COLORFILL, 0x2104), VIDEO_OK);
        // 0xFFFF is the farthest value of the 16-bit buffer, so the squares that follow are nearer
        // than what is stored.
        EXPECT_EQ(z->Blt(&whole, nullptr, nullptr, VIDEO_BLT_COLORFILL, 0xFFFF), VIDEO_OK);
        z->Release();
        EXPECT_EQ(device->BeginScene(), VIDEO_OK);
        device->SetTexture(0, texture);
        device->SetTextureStageState(0, VIDEO_TSS_COLORARG2, VIDEO_TA_DIFFUSE);
        device->SetRenderState(VIDEO_RS_SRCBLEND, VIDEO_BLEND_SRCALPHA);
        device->SetRenderState(VIDEO_RS_DESTBLEND, VIDEO_BLEND_INVSRCALPHA);
        for (int32_t i = 0; i < 6; ++i) {
            const float at = float(i * 11);
            // Odd squares are blended and even ones opaque. Each overlaps the one before and is
            // nearer, with depths from 0.9 down to 0.4, so a blended square drawn out of turn
            // would mix with the wrong colour.
            device->SetRenderState(VIDEO_RS_ALPHABLENDENABLE, i % 2);
            Square(at, at * 0.5f, at + 40, at * 0.5f + 50, 0.9f - 0.1f * float(i), 0x80FFFFFFu - uint32_t(i) * 0x1020);
        }
        // A 2D block written through a lock between draws.
        VideoSurfaceDesc d = readBack(back);
        for (uint32_t y = 30; y < 70; ++y)
            for (uint32_t x = 20; x < 60; ++x) {
                // Gives a pattern that varies with both axes, cut to 16 bits: x = 20, y = 30 gives
                // 42290, while x = 59, y = 69 gives 124736, which wraps to 59200. A misplaced or
                // overwritten pixel then shows.
                const uint16_t v = uint16_t(x * 0x0841u + y);
                std::memcpy(static_cast<uint8_t*>(d.pixels) + size_t(y) * size_t(d.pitch) + x * 2, &v, 2);
            }
        back->Unlock();
        device->SetRenderState(VIDEO_RS_ALPHABLENDENABLE, 1);
        // Blended over the block just written, so the result depends on the lock's writes landing
        // before this draw.
        Square(10, 10, 90, 90, 0.05f, 0x60FFFFFFu);
        // A new upload of the texture, then draws that sample it; the
        // surface is dropped while they are queued.
        Fill(textureSurface, 0x07E0);
        textureSurface->Release();
        Square(0, 40, 96, 96, 0.0f, 0xA0FFFFFFu);
        device->SetTexture(0, nullptr);
        // The surface, the device's binding and now the interface have all been let go, so from
        // here only the queued draws can keep the texels alive.
        texture->Release();
        Untextured();
        Square(50, 0, 96, 30, 0.0f, 0x90204080u);
        EXPECT_EQ(device->EndScene(), VIDEO_OK);
        EXPECT_EQ(primary->Flip(VIDEO_FLIP_WAIT), VIDEO_OK);
        readBack(primary);
        primary->Unlock();
        viewport->Release();
        device->Release();
        primary->Release();
        display->Release();
        // Cleared because the next run fills them again and TearDown would otherwise release them
        // a second time.
        viewport = nullptr;
        device = nullptr;
        primary = nullptr;
        display = nullptr;
        EXPECT_EQ(system->LiveObjects(), 0u);
        return readBacks;
    };
    // The single-threaded run is the reference. It holds two read-backs: the back buffer midway
    // through the scene and the primary surface after the flip.
    const auto one = run(1);
    ASSERT_EQ(one.size(), 2u);
    for (const int32_t threads : {2, 3, 8, 13}) {
        const auto many = run(threads);
        // Stops before the loop indexes a read-back that does not exist.
        ASSERT_EQ(many.size(), one.size());
        for (size_t i = 0; i < one.size(); ++i)
            EXPECT_TRUE(many[i] == one[i]) << threads << " threads, read-back " << i;
    }
}

} // namespace
