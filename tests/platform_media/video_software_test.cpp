/*
 * Drives a software video system through its display, surface, device and viewport calls and
 * checks result codes, pixel values and the frames handed to a presenter. Most tests share a
 * fixture: Open builds the system and enters an exclusive display mode, and only then can Primary
 * make a surface chain. Pixels are written by blits and read back through locks, while the
 * presenter counts what flips deliver. Teardown releases the display and expects no live objects,
 * so a test must release the surfaces, viewports and devices it was given. The last two tests
 * stand apart and check call recording and the replaceable default system.
 */
#include "platform_media/video_software.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// A display in 640x480 at the given depth, exclusive, with its system.
class SoftwareVideo : public ::testing::Test {
protected:
    // The exclusive level has to come before the mode, since SetDisplayMode answers
    // VIDEO_ERR_NOEXCLUSIVEMODE without it. The enumeration is moved into the system, so a test
    // that changes budgets or driver caps does so before calling this.
    void Open(VideoEnumeration e = video_DefaultEnumeration(0, 0), uint32_t bits = 16)
    {
        system = std::make_unique<SoftwareVideoSystem>(std::move(e), &presenter);
        system->SetRecorder(&recorder);
        ASSERT_EQ(system->CreateDisplay(nullptr, &display), VIDEO_OK);
        ASSERT_EQ(display->SetCooperativeLevel(nullptr, VIDEO_COOP_FULLSCREEN | VIDEO_COOP_EXCLUSIVE), VIDEO_OK);
        ASSERT_EQ(display->SetDisplayMode(640, 480, bits), VIDEO_OK);
    }

    // Sizes are in pixels, and the caller releases the result. Failure is checked with EXPECT
    // because a gtest ASSERT can only stand in a function returning void.
    VideoSurface* Offscreen(uint32_t w, uint32_t h, VideoPixelFormat f = video_FormatRGB565(), uint32_t caps = 0)
    {
        VideoSurfaceDesc d;
        d.flags = VIDEO_SD_CAPS | VIDEO_SD_WIDTH | VIDEO_SD_HEIGHT | VIDEO_SD_PIXELFORMAT;
        // Zero caps select a plain system-memory surface, the kind that stays valid when
        // LoseSurfaces is called.
        d.caps = caps ? caps : VIDEO_CAPS_OFFSCREENPLAIN | VIDEO_CAPS_SYSTEMMEMORY;
        d.width = w;
        d.height = h;
        d.format = f;
        VideoSurface* s = nullptr;
        EXPECT_EQ(display->CreateSurface(d, &s), VIDEO_OK);
        return s;
    }

    // Passes no width, height or format, so the chain follows the display mode: 640 wide after
    // Open. The caller releases only the primary; the back buffers belong to the chain.
    VideoSurface* Primary(uint32_t backBuffers)
    {
        VideoSurfaceDesc d;
        d.flags = VIDEO_SD_CAPS | VIDEO_SD_BACKBUFFERCOUNT;
        d.caps = VIDEO_CAPS_PRIMARYSURFACE | VIDEO_CAPS_FLIP | VIDEO_CAPS_COMPLEX | VIDEO_CAPS_3DDEVICE |
                 VIDEO_CAPS_VIDEOMEMORY;
        d.backBufferCount = backBuffers;
        VideoSurface* s = nullptr;
        EXPECT_EQ(display->CreateSurface(d, &s), VIDEO_OK);
        return s;
    }

    // Takes its own lock, so the surface must not be locked already, and unlocks before returning.
    static uint32_t Pixel(VideoSurface* s, uint32_t x, uint32_t y)
    {
        VideoSurfaceDesc d;
        EXPECT_EQ(s->Lock(&d, VIDEO_LOCK_WAIT), VIDEO_OK);
        // Rows are stepped by pitch, not by width, because rows may be padded. With a pitch of 16
        // at 16 bits, pixel (2, 3) lies at 3 * 16 + 2 * 2 = byte 52.
        const uint8_t* p =
            static_cast<const uint8_t*>(d.pixels) + size_t(y) * size_t(d.pitch) + size_t(x) * (d.format.bitCount / 8);
        // Starts at zero because a 16-bit pixel fills only two of the four bytes; the others must
        // not disturb the comparison.
        uint32_t v = 0;
        std::memcpy(&v, p, d.format.bitCount / 8);
        EXPECT_EQ(s->Unlock(), VIDEO_OK);
        return v;
    }

    // The display goes first, because it counts as a live object itself. Either pointer may be
    // null here: one test never builds a system, and another releases its display early.
    void TearDown() override
    {
        if (display)
            display->Release();
        if (system) {
            EXPECT_EQ(system->LiveObjects(), 0u);
        }
    }

    // The system keeps pointers to the presenter and the recorder. Members are destroyed in
    // reverse order, so these two must stay declared above it to outlive it.
    HeadlessPresenter presenter;
    VideoRecorder recorder;
    std::unique_ptr<SoftwareVideoSystem> system;
    // Holds one reference that TearDown gives back. A test that releases it earlier must set it to
    // null, or it would be released twice.
    VideoDisplay* display = nullptr;
};

// Callback for EnumDisplayModes; context is the caller's vector. Each description is copied, and
// returning 1 lets the enumeration go on to the next mode.
int collectMode(const VideoSurfaceDesc* d, void* context)
{
    static_cast<std::vector<VideoSurfaceDesc>*>(context)->push_back(*d);
    return 1;
}

TEST_F(SoftwareVideo, DefaultEnumerationOffersBothDepthsAtEverySizeAndTheDesktop)
{
    // The third value says whether the desktop adds a size to the seven standard ones. 1920x1080
    // is new and gives (7 + 1) * 2 = 16 modes; 1024x768 is already listed and 0x0 names no
    // desktop, so both give 14.
    for (auto [dw, dh, extra] : {std::tuple{1920u, 1080u, 1u}, std::tuple{1024u, 768u, 0u}, std::tuple{0u, 0u, 0u}}) {
        VideoEnumeration e = video_DefaultEnumeration(dw, dh);
        ASSERT_EQ(e.drivers.size(), 1u);
        const VideoDriverSpec& d = e.drivers[0];
        EXPECT_EQ(d.modes.size(), (7 + extra) * 2) << dw;
        for (const VideoSurfaceDesc& m : d.modes) {
            if (m.format.bitCount == 16)
                EXPECT_EQ(m.format, video_FormatRGB565());
            else
                EXPECT_EQ(m.format, video_FormatXRGB8888());
            // The pitch of a mode is in bytes without padding: 640 pixels at 16 bits make 1280.
            EXPECT_EQ(m.pitch, int32_t(m.width * m.format.bitCount / 8));
        }
        ASSERT_EQ(d.devices.size(), 1u);
        EXPECT_EQ(d.devices[0].name, VIDEO_SOFTWARE_DEVICE_NAME);
        EXPECT_NE(d.devices[0].hardware.flags, 0u);
        std::vector<uint32_t> depths;
        for (const VideoPixelFormat& z : d.devices[0].zBufferFormats)
            depths.push_back(z.zBitDepth);
        EXPECT_EQ(depths, (std::vector<uint32_t>{16, 24}));
        EXPECT_EQ(d.devices[0].textureFormats.size(), 5u);
    }
}

TEST_F(SoftwareVideo, ModesAreEnumeratedInListOrderAndOnlyListedModesCanBeSet)
{
    VideoEnumeration e;
    e.drivers.resize(1);
    // The larger mode stands first on purpose, so a system that sorted its modes would fail the
    // check on modes[0].
    e.drivers[0].modes = {video_ModeDesc(800, 600, 32), video_ModeDesc(640, 480, 16)};
    e.drivers[0].localVideoMemory = 8u << 20;
    system = std::make_unique<SoftwareVideoSystem>(std::move(e), &presenter);
    ASSERT_EQ(system->CreateDisplay(nullptr, &display), VIDEO_OK);
    std::vector<VideoSurfaceDesc> modes;
    ASSERT_EQ(display->EnumDisplayModes(collectMode, &modes), VIDEO_OK);
    ASSERT_EQ(modes.size(), 2u);
    EXPECT_EQ(modes[0].width, 800u);
    // The mode is in the list, so the missing exclusive level is the only reason to refuse it.
    // This is why the test does not use Open.
    EXPECT_EQ(display->SetDisplayMode(640, 480, 16), VIDEO_ERR_NOEXCLUSIVEMODE);
    ASSERT_EQ(display->SetCooperativeLevel(nullptr, VIDEO_COOP_FULLSCREEN | VIDEO_COOP_EXCLUSIVE), VIDEO_OK);
    // 640x480 and 32 bits both occur in the list, but not together; width, height and depth must
    // match one entry.
    EXPECT_EQ(display->SetDisplayMode(640, 480, 32), VIDEO_ERR_INVALIDMODE);
    EXPECT_EQ(display->SetDisplayMode(800, 600, 32), VIDEO_OK);
}

TEST_F(SoftwareVideo, LockGivesPitchAndRefusesASecondLock)
{
    Open();
    VideoSurface* s = Offscreen(13, 5); // 26 bytes a row, padded
    VideoSurfaceDesc d;
    ASSERT_EQ(s->Lock(&d, VIDEO_LOCK_WAIT), VIDEO_OK);
    EXPECT_GE(d.pitch, 26);
    // Together with the 26 bytes needed, a multiple of 8 means a pitch of at least 32.
    EXPECT_EQ(d.pitch % 8, 0);
    EXPECT_EQ(d.width, 13u);
    EXPECT_NE(d.pixels, nullptr);
    VideoSurfaceDesc again;
    EXPECT_EQ(s->Lock(&again, VIDEO_LOCK_WAIT), VIDEO_ERR_SURFACEBUSY);
    EXPECT_EQ(s->Blt(nullptr, nullptr, nullptr, VIDEO_BLT_COLORFILL, 1), VIDEO_ERR_SURFACEBUSY);
    EXPECT_EQ(s->Unlock(), VIDEO_OK);
    // The refused second lock left nothing to undo, so one Unlock was enough and this one finds no
    // lock.
    EXPECT_EQ(s->Unlock(), VIDEO_ERR_NOTLOCKED);
    s->Release();
}

TEST_F(SoftwareVideo, ColourFillCoversTheRectangleOnly)
{
    Open();
    VideoSurface* s = Offscreen(8, 8);
    // Left, top, right, bottom, with right and bottom excluded: x 2 to 4 on row 3 only. The pixels
    // just outside still read 0, the value a new surface starts with.
    VideoRect r{2, 3, 5, 4};
    ASSERT_EQ(s->Blt(&r, nullptr, nullptr, VIDEO_BLT_COLORFILL, 0x1234), VIDEO_OK);
    EXPECT_EQ(Pixel(s, 2, 3), 0x1234u);
    EXPECT_EQ(Pixel(s, 4, 3), 0x1234u);
    EXPECT_EQ(Pixel(s, 5, 3), 0u);
    EXPECT_EQ(Pixel(s, 2, 4), 0u);
    // One column past the right edge, a negative left side, and a width of zero. Such rectangles
    // are refused, not clipped.
    for (VideoRect bad : {VideoRect{0, 0, 9, 1}, VideoRect{-1, 0, 2, 2}, VideoRect{3, 3, 3, 4}})
        EXPECT_EQ(s->Blt(&bad, nullptr, nullptr, VIDEO_BLT_COLORFILL, 1), VIDEO_ERR_INVALIDRECT);
    s->Release();
}

TEST_F(SoftwareVideo, BlitCopiesBetweenSurfacesOfOneFormatAndWithinOne)
{
    Open();
    VideoSurface* a = Offscreen(4, 4);
    VideoSurface* b = Offscreen(4, 4);
    // Same size as the others, so only the pixel format can cause the refusal below.
    VideoSurface* deep = Offscreen(4, 4, video_FormatXRGB8888());
    VideoRect one{0, 0, 1, 1}, two{0, 0, 2, 1};
    a->Blt(&one, nullptr, nullptr, VIDEO_BLT_COLORFILL, 0xAAAA);
    VideoRect to{3, 3, 4, 4};
    ASSERT_EQ(b->Blt(&to, a, &one, VIDEO_BLT_WAIT, 0), VIDEO_OK);
    EXPECT_EQ(Pixel(b, 3, 3), 0xAAAAu);
    EXPECT_EQ(b->Blt(nullptr, deep, nullptr, VIDEO_BLT_WAIT, 0), VIDEO_ERR_UNSUPPORTEDFORMAT);
    // A 1x1 source for a 2x1 destination would need stretching, which this system does not do.
    EXPECT_EQ(b->Blt(&two, a, &one, VIDEO_BLT_WAIT, 0), VIDEO_ERR_UNSUPPORTED);
    // Overlapping copy within one surface reads the pixels as they were.
    VideoRect row{0, 0, 3, 1}, shifted{1, 0, 4, 1};
    // Row 0 is now set, set, 0, 0. Moving x 0-2 to x 1-3 must give set, set, set, 0; a plain
    // left-to-right copy would read pixels it had just written and smear the colour into x = 3.
    a->Blt(&two, nullptr, nullptr, VIDEO_BLT_COLORFILL, 0x0101);
    ASSERT_EQ(a->Blt(&shifted, a, &row, VIDEO_BLT_WAIT, 0), VIDEO_OK);
    EXPECT_EQ(Pixel(a, 1, 0), 0x0101u);
    EXPECT_EQ(Pixel(a, 2, 0), 0x0101u);
    EXPECT_EQ(Pixel(a, 3, 0), 0u);
    a->Release();
    b->Release();
    deep->Release();
}

TEST_F(SoftwareVideo, FlipMovesTheBackBufferToTheFrontAndPresentsIt)
{
    // Runs with one and with two back buffers, since a longer chain must not delay what is shown.
    for (uint32_t backs : {1u, 2u}) {
        Open();
        VideoSurface* primary = Primary(backs);
        VideoSurface* back = nullptr;
        ASSERT_EQ(primary->GetAttachedSurface(VIDEO_CAPS_BACKBUFFER, &back), VIDEO_OK);
        back->Release(); // the chain keeps it
        std::vector<uint32_t> shown;
        for (uint32_t colour : {0x1111u, 0x2222u, 0x3333u}) {
            // The same back pointer is drawn to after every flip, so a flip exchanges the contents
            // and leaves the pointers in their roles.
            ASSERT_EQ(back->Blt(nullptr, nullptr, nullptr, VIDEO_BLT_COLORFILL, colour), VIDEO_OK);
            ASSERT_EQ(primary->Flip(VIDEO_FLIP_WAIT | VIDEO_FLIP_NOVSYNC), VIDEO_OK);
            shown.push_back(Pixel(primary, 10, 10));
        }
        EXPECT_EQ(shown, (std::vector<uint32_t>{0x1111, 0x2222, 0x3333})) << backs;
        EXPECT_EQ(presenter.presents, 3u);
        EXPECT_EQ(presenter.vsyncPresents, 0u);
        EXPECT_EQ(presenter.lastWidth, 640u);
        // Only the front of the chain can be flipped.
        EXPECT_EQ(back->Flip(VIDEO_FLIP_WAIT), VIDEO_ERR_NOTFLIPPABLE);
        primary->Release();
        display->Release();
        // Keeps TearDown, and the next pass through Open, from meeting a released display.
        display = nullptr;
        EXPECT_EQ(system->LiveObjects(), 0u);
        // Clears the counters; otherwise the second pass would count 6 presents instead of 3.
        presenter = HeadlessPresenter();
    }
}

TEST_F(SoftwareVideo, FlipWithoutRetraceWaitsWhenTheDriverCannotSkipIt)
{
    VideoEnumeration e = video_DefaultEnumeration(0, 0);
    // Cleared before Open, because the system takes the enumeration over there.
    e.drivers[0].hardware.caps2 &= ~VIDEO_CAPS2_FLIPNOVSYNC;
    Open(std::move(e));
    system->SetPresentation(false, 1280, 960);
    VideoSurface* primary = Primary(1);
    ASSERT_EQ(primary->Flip(VIDEO_FLIP_WAIT | VIDEO_FLIP_NOVSYNC), VIDEO_OK);
    // The flip asked not to wait, but without the driver cap the request is dropped and the
    // present counts as a synchronised one.
    EXPECT_EQ(presenter.vsyncPresents, 1u);
    primary->Release();
}

// Keeps every frame in order, so a test can compare one flip with the next.
class FramePresenter : public VideoPresenter {
public:
    void Present(const VideoFrame& f) override { frames.push_back(f); }
    std::vector<VideoFrame> frames;
};

TEST_F(SoftwareVideo, FramesCarryThePresentationWish)
{
    FramePresenter frames;
    Open();
    system->SetPresenter(&frames);
    VideoSurface* primary = Primary(1);
    // A window size of 0x0 falls back to the display mode, hence the width of 640 in the first
    // frame.
    system->SetPresentation(false, 0, 0);
    primary->Flip(VIDEO_FLIP_WAIT);
    // Takes effect at the next flip; the surfaces need not be made again.
    system->SetPresentation(false, 1280, 960);
    primary->Flip(VIDEO_FLIP_WAIT);
    ASSERT_EQ(frames.frames.size(), 2u);
    EXPECT_FALSE(frames.frames[0].fullScreen);
    EXPECT_EQ(frames.frames[0].windowWidth, 640u);
    EXPECT_EQ(frames.frames[1].windowWidth, 1280u);
    EXPECT_EQ(frames.frames[1].windowHeight, 960u);
    EXPECT_TRUE(frames.frames[1].waitForVSync);
    EXPECT_EQ(frames.frames[1].format, video_FormatRGB565());
    primary->Release();
}

TEST_F(SoftwareVideo, OnePrimaryAtATimeAndOnlyInADisplayMode)
{
    Open();
    VideoSurface* primary = Primary(2);
    VideoSurfaceDesc d;
    d.flags = VIDEO_SD_CAPS;
    d.caps = VIDEO_CAPS_PRIMARYSURFACE;
    VideoSurface* second = nullptr;
    EXPECT_EQ(display->CreateSurface(d, &second), VIDEO_ERR_PRIMARYSURFACEALREADYEXISTS);
    // Released first, so the refusal after RestoreDisplayMode can only come from the missing mode
    // and not from an existing primary.
    primary->Release();
    ASSERT_EQ(display->RestoreDisplayMode(), VIDEO_OK);
    EXPECT_EQ(presenter.restores, 1u);
    EXPECT_EQ(display->CreateSurface(d, &second), VIDEO_ERR_WRONGMODE);
}

TEST_F(SoftwareVideo, VideoMemoryComesFromTheBudgetAndGoesBack)
{
    VideoEnumeration e = video_DefaultEnumeration(0, 0);
    e.drivers[0].localVideoMemory = 1u << 20;
    e.drivers[0].nonLocalVideoMemory = 1u << 20;
    Open(std::move(e));
    // Returns the free bytes of the memory pools that the given caps allow.
    auto freeOf = [&](uint32_t caps) {
        uint32_t total = 0, free = 0;
        EXPECT_EQ(display->GetAvailableVidMem(caps, &total, &free), VIDEO_OK);
        return free;
    };
    const uint32_t local = VIDEO_CAPS_VIDEOMEMORY | VIDEO_CAPS_LOCALVIDMEM;
    // Names no pool, so both count: 1 MiB local plus 1 MiB non-local gives 2 MiB.
    const uint32_t textures = VIDEO_CAPS_TEXTURE | VIDEO_CAPS_VIDEOMEMORY;
    EXPECT_EQ(freeOf(local), 1u << 20);
    EXPECT_EQ(freeOf(textures), 2u << 20);
    // 256 x 256 x 2 bytes = 128 KiB each.
    std::vector<VideoSurface*> made;
    // Eight times 128 KiB is exactly the 1 MiB of local memory.
    for (int i = 0; i < 8; ++i)
        made.push_back(Offscreen(256, 256, video_FormatRGB565(), VIDEO_CAPS_TEXTURE | local));
    EXPECT_EQ(freeOf(local), 0u);
    VideoSurfaceDesc d;
    d.flags = VIDEO_SD_CAPS | VIDEO_SD_WIDTH | VIDEO_SD_HEIGHT | VIDEO_SD_PIXELFORMAT;
    d.caps = VIDEO_CAPS_TEXTURE | local;
    d.width = d.height = 256;
    d.format = video_FormatRGB565();
    VideoSurface* more = nullptr;
    // Non-local memory is still empty, but a request that names local memory does not spill over
    // into it.
    EXPECT_EQ(display->CreateSurface(d, &more), VIDEO_ERR_OUTOFVIDEOMEMORY);
    d.caps = textures; // may go to non-local memory
    ASSERT_EQ(display->CreateSurface(d, &more), VIDEO_OK);
    VideoSurfaceDesc got;
    more->GetSurfaceDesc(&got);
    EXPECT_TRUE(got.caps & VIDEO_CAPS_NONLOCALVIDMEM);
    // Local memory is full, so what is left is the non-local 1 MiB less this one texture: 896 KiB.
    EXPECT_EQ(freeOf(textures), (1u << 20) - (128u << 10));
    more->Release();
    for (VideoSurface* s : made)
        s->Release();
    EXPECT_EQ(freeOf(textures), 2u << 20);
}

TEST_F(SoftwareVideo, TextureFormatsOutsideTheDeviceListAreRefused)
{
    Open();
    VideoPixelFormat odd = video_FormatRGB565();
    // Swaps the red and blue masks but keeps 16 bits and the green mask, so the format check has
    // to compare masks and not only the depth.
    odd.redMask = 0x001F;
    odd.blueMask = 0xF800;
    VideoSurfaceDesc d;
    d.flags = VIDEO_SD_CAPS | VIDEO_SD_WIDTH | VIDEO_SD_HEIGHT | VIDEO_SD_PIXELFORMAT;
    d.caps = VIDEO_CAPS_TEXTURE | VIDEO_CAPS_SYSTEMMEMORY;
    d.width = d.height = 8;
    d.format = odd;
    VideoSurface* s = nullptr;
    EXPECT_EQ(display->CreateSurface(d, &s), VIDEO_ERR_INVALIDPIXELFORMAT);
    for (VideoPixelFormat f : {video_FormatRGB565(), video_FormatRGB555(), video_FormatARGB1555(),
                               video_FormatARGB4444(), video_FormatARGB8888()}) {
        d.format = f;
        ASSERT_EQ(display->CreateSurface(d, &s), VIDEO_OK);
        s->Release();
    }
}

TEST_F(SoftwareVideo, MipMapChainHalvesDownItsLevels)
{
    Open();
    VideoSurfaceDesc d;
    d.flags = VIDEO_SD_CAPS | VIDEO_SD_WIDTH | VIDEO_SD_HEIGHT | VIDEO_SD_PIXELFORMAT | VIDEO_SD_MIPMAPCOUNT;
    d.caps = VIDEO_CAPS_TEXTURE | VIDEO_CAPS_SYSTEMMEMORY | VIDEO_CAPS_MIPMAP | VIDEO_CAPS_COMPLEX;
    d.width = 16;
    d.height = 4;
    // Five is the full chain for 16x4. Each side halves and stops at 1, and the longer side needs
    // 16, 8, 4, 2, 1; a sixth level is refused at the end.
    d.mipMapCount = 5;
    d.format = video_FormatARGB4444();
    VideoSurface* top = nullptr;
    ASSERT_EQ(display->CreateSurface(d, &top), VIDEO_OK);
    std::vector<std::pair<uint32_t, uint32_t>> sizes;
    VideoSurface* level = top;
    for (;;) {
        VideoSurfaceDesc got;
        level->GetSurfaceDesc(&got);
        sizes.emplace_back(got.width, got.height);
        VideoSurface* next = nullptr;
        // The last level has nothing attached, and that failure is what ends the walk.
        if (level->GetAttachedSurface(VIDEO_CAPS_TEXTURE | VIDEO_CAPS_MIPMAP, &next) != VIDEO_OK)
            break;
        // The lookup added a reference. It can go at once because the chain holds its levels while
        // top lives.
        next->Release();
        level = next;
    }
    EXPECT_EQ(sizes, (std::vector<std::pair<uint32_t, uint32_t>>{{16, 4}, {8, 2}, {4, 1}, {2, 1}, {1, 1}}));
    top->Release();
    d.mipMapCount = 6;
    EXPECT_EQ(display->CreateSurface(d, &top), VIDEO_ERR_INVALIDPARAMS);
}

TEST_F(SoftwareVideo, LostSurfacesRefuseWorkUntilRestored)
{
    Open();
    VideoSurface* primary = Primary(1);
    VideoSurface* system_ = Offscreen(4, 4);
    VideoSurfaceDesc d;
    // Locked on purpose before the loss, to show what becomes of an open lock.
    ASSERT_EQ(primary->Lock(&d, VIDEO_LOCK_WAIT), VIDEO_OK);
    system->LoseSurfaces();
    EXPECT_EQ(primary->IsLost(), VIDEO_ERR_SURFACELOST);
    EXPECT_EQ(system_->IsLost(), VIDEO_OK); // system memory survives
    // The surface is both lost and locked here, and the loss is the error reported.
    EXPECT_EQ(primary->Flip(VIDEO_FLIP_WAIT), VIDEO_ERR_SURFACELOST);
    EXPECT_EQ(primary->Unlock(), VIDEO_ERR_SURFACELOST);
    // Makes Restore fail with this code until it is set back. The surface stays lost meanwhile, so
    // the later Restore has real work to do.
    system->SetRestoreResult(VIDEO_ERR_GENERIC);
    EXPECT_EQ(primary->Restore(), VIDEO_ERR_GENERIC);
    system->SetRestoreResult(VIDEO_OK);
    ASSERT_EQ(primary->Restore(), VIDEO_OK);
    EXPECT_EQ(primary->Unlock(), VIDEO_ERR_NOTLOCKED); // the loss dropped the lock
    EXPECT_EQ(primary->Flip(VIDEO_FLIP_WAIT), VIDEO_OK);
    // A chain made for another mode cannot come back.
    ASSERT_EQ(display->SetDisplayMode(800, 600, 16), VIDEO_OK);
    // The mode change alone loses the 640x480 chain, with no call to LoseSurfaces.
    EXPECT_EQ(primary->IsLost(), VIDEO_ERR_SURFACELOST);
    EXPECT_EQ(primary->Restore(), VIDEO_ERR_WRONGMODE);
    system_->Release();
    primary->Release();
}

TEST_F(SoftwareVideo, ViewportMustFitTheRenderTargetAndBelongToADevice)
{
    Open();
    VideoSurface* primary = Primary(1);
    VideoSurface* back = nullptr;
    primary->GetAttachedSurface(VIDEO_CAPS_BACKBUFFER, &back);
    back->Release(); // the chain keeps it as long as the primary lives
    // Taken from a fresh enumeration, which works because the device's guid is the same in each
    // one.
    VideoGuid copy = video_DefaultEnumeration(0, 0).drivers[0].devices[0].guid;
    Video3DDevice* device = nullptr;
    VideoGuid wrong{};
    EXPECT_EQ(display->Create3DDevice(&wrong, primary, &device), VIDEO_ERR_INVALID_DEVICE);
    ASSERT_EQ(display->Create3DDevice(&copy, primary, &device), VIDEO_OK);
    VideoViewport* viewport = nullptr;
    ASSERT_EQ(display->CreateViewport(&viewport), VIDEO_OK);
    VideoViewportData v;
    v.width = 640;
    v.height = 480;
    // The order matters: a viewport joins a device, then receives its data, and only then can
    // become current. The calls made too early each show their own error.
    EXPECT_EQ(viewport->SetViewport(v), VIDEO_ERR_VIEWPORTHASNODEVICE);
    ASSERT_EQ(device->AddViewport(viewport), VIDEO_OK);
    EXPECT_EQ(device->SetCurrentViewport(viewport), VIDEO_ERR_VIEWPORTDATANOTSET);
    EXPECT_EQ(viewport->SetViewport(v), VIDEO_OK);
    EXPECT_EQ(device->SetCurrentViewport(viewport), VIDEO_OK);
    EXPECT_EQ(device->SetRenderTarget(back), VIDEO_OK);
    // 600 + 100 = 700 passes the right edge of the 640-wide target.
    v.x = 600;
    v.width = 100;
    EXPECT_EQ(viewport->SetViewport(v), VIDEO_ERR_INVALIDPARAMS);
    // Released in any order: the device keeps what it uses alive.
    primary->Release();
    viewport->Release();
    device->Release();
}

TEST(VideoRecorderTest, RecordsCallsAndHandsOutQueuedFailuresOnce)
{
    HeadlessPresenter presenter;
    VideoRecorder recorder;
    SoftwareVideoSystem system(video_DefaultEnumeration(0, 0), &presenter);
    system.SetRecorder(&recorder);
    // The queued failure belongs to the next call of that name and is used up by it, so the first
    // CreateDisplay fails and the second succeeds.
    recorder.FailNext("CreateDisplay", VIDEO_ERR_OUTOFMEMORY);
    VideoDisplay* display = nullptr;
    EXPECT_EQ(system.CreateDisplay(nullptr, &display), VIDEO_ERR_OUTOFMEMORY);
    ASSERT_EQ(system.CreateDisplay(nullptr, &display), VIDEO_OK);
    display->SetCooperativeLevel(nullptr, VIDEO_COOP_FULLSCREEN | VIDEO_COOP_EXCLUSIVE);
    display->SetDisplayMode(800, 600, 32);
    // Failed calls are recorded too, hence CreateDisplay twice. The level is written as the
    // combined flags in hex, the mode as width x height x depth.
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"CreateDisplay", "CreateDisplay", "SetCooperativeLevel 0x11",
                                                        "SetDisplayMode 800x600x32"}));
    EXPECT_EQ(recorder.Matching("CreateDisplay").size(), 2u);
    display->Release();
    EXPECT_EQ(system.LiveObjects(), 0u);
}

TEST(VideoSystemTest, DefaultSystemIsSoftwareAndCanBeReplaced)
{
    VideoSystem* first = video_System();
    ASSERT_NE(first, nullptr);
    VideoDisplay* display = nullptr;
    ASSERT_EQ(first->CreateDisplay(nullptr, &display), VIDEO_OK);
    // Released while the system that made it is still installed, since the next install replaces
    // that system.
    display->Release();
    // With no drivers listed, even the null guid that asks for the default finds nothing to open.
    VideoEnumeration none;
    video_Install(std::make_unique<SoftwareVideoSystem>(none, nullptr));
    EXPECT_EQ(video_System()->CreateDisplay(nullptr, &display), VIDEO_ERR_INVALIDDIRECTDRAWGUID);
    // Null does not leave the program without a system; video_System still answers with one, so
    // later tests do not inherit the empty one.
    video_Install(nullptr);
    EXPECT_NE(video_System(), nullptr);
}

} // namespace
