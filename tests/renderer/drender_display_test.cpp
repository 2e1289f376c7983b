/*
 * Drives the display through its whole life: opening, setting a mode, drawing and flipping,
 * changing the mode, and shutting down. drender_Init must succeed before drender_InitDisplayMode,
 * and drender_ExitDisplayMode leaves the display open so that another mode can be set. A recorder
 * keeps the driver calls in order and can make a chosen one fail, while the presenter counts the
 * frames that reach the screen. Many tests vary the flags word, which selects colour depth, back
 * buffers, z-buffer and texture memory, and compare the surfaces or calls that result.
 */
#include "drender_fixture.h"
#include "shell/window_handle.h"

namespace {

TEST_F(DRenderTest, HeadlessStartClearFlipAndReadTheColourBackFromTheFront)
{
    // In these flags 0x04 asks for 16-bit colour and 0x08 for deep colour. The colour is written
    // as a raw pixel without conversion, so the value read back must match bit for bit.
    struct Case {
        uint32_t flags;
        uint32_t colour; // raw pixel of the mode's format
        uint32_t bitDepth;
        std::vector<uint32_t> bits, shifts; // red, green, blue, alpha
    } cases[] = {
        {0x16, 0xF81F, 16, {5, 6, 5, 0}, {11, 5, 0, 0}},
        {0x1A, 0x00FF8040, 32, {8, 8, 8, 0}, {16, 8, 0, 0}},
        {0x19, 0x00123456, 32, {8, 8, 8, 0}, {16, 8, 0, 0}},
    };
    for (const Case& c : cases) {
        // Installing the enumeration again gives each row a display that has not been started.
        Install(video_DefaultEnumeration(0, 0));
        Start(640, 480, c.flags);
        EXPECT_EQ(drender_IsInitiated(), 1);
        ASSERT_EQ(drender_ClearBackBuffer(nullptr, c.colour), 1);
        ASSERT_EQ(drender_Flip(), 1);
        DRENDER_SCREEN s{};
        ASSERT_EQ(drender_LockFrontBuffer(&s), 1);
        ASSERT_NE(s.pixels, nullptr);
        EXPECT_EQ(s.width, 640u);
        EXPECT_EQ(s.height, 480u);
        EXPECT_EQ(s.bitDepth, c.bitDepth);
        EXPECT_EQ((std::vector<uint32_t>{s.redBits, s.greenBits, s.blueBits, s.alphaBits}), c.bits);
        EXPECT_EQ((std::vector<uint32_t>{s.redShift, s.greenShift, s.blueShift, s.alphaShift}), c.shifts);
        // The four points include three corners and the centre. A wrong pitch would shift the
        // lower rows and show up there, even if the first row were right.
        for (auto [x, y] : {std::pair{0u, 0u}, std::pair{639u, 0u}, std::pair{320u, 240u}, std::pair{639u, 479u}})
            EXPECT_EQ(ReadPixel(s, x, y), c.colour) << c.flags << " " << x << "," << y;
        EXPECT_EQ(drender_UnlockFrontBuffer(), 1);
        // The back buffer now holds an older frame, black from start-up.
        ASSERT_EQ(drender_LockBackBuffer(&s), 1);
        EXPECT_EQ(ReadPixel(s, 5, 5), 0u);
        EXPECT_EQ(drender_UnlockBackBuffer(), 1);
        DRENDER_SCREEN screen{};
        // drender_GetScreen describes the mode only. Pixels are available through the lock calls,
        // hence the null pointer here.
        ASSERT_EQ(drender_GetScreen(&screen), 1);
        EXPECT_EQ(screen.bitDepth, c.bitDepth);
        EXPECT_EQ(screen.pixels, nullptr);
        EXPECT_GE(presenter.presents, 4u); // three start-up flips and ours
        EXPECT_EQ(presenter.lastBitCount, c.bitDepth);
    }
}

TEST_F(DRenderTest, ShutDownReleasesEverythingAndGoesBackToTheDesktop)
{
    Start(800, 600, 0x1A);
    // The three lists are requested first so that shutdown has names, modes and formats to free
    // besides the surfaces. Checking for live objects beforehand keeps the later zero from being
    // trivial.
    char* names = nullptr;
    uint16_t* modes = nullptr;
    DRENDER_PIXELFORMAT* formats = nullptr;
    ASSERT_EQ(drender_GetDevices(&names), 1);
    ASSERT_EQ(drender_GetDisplayModes(&modes, 0, 0), 1);
    ASSERT_EQ(drender_GetTexturePixelFormats(&formats), 5u);
    EXPECT_GT(system->LiveObjects(), 0u);
    EXPECT_EQ(drender_Exit(), 1);
    EXPECT_EQ(system->LiveObjects(), 0u);
    EXPECT_EQ(mem_RootHead(), nullptr);
    // One restore means the desktop mode came back exactly once, not once for each released
    // object.
    EXPECT_EQ(presenter.restores, 1u);
    EXPECT_EQ(drender_IsInitiated(), 0);
    VideoDisplay* display = nullptr;
    EXPECT_EQ(drender_GetDirectDraw(&display), 0);
    // And it starts again.
    Start(640, 480, 0x16);
}

TEST_F(DRenderTest, StartUpCallsInOrder)
{
    ASSERT_EQ(drender_Init(nullptr, 0), 1);
    // Cleared after drender_Init, so the expected list holds only what setting the mode calls.
    recorder.Clear();
    ASSERT_EQ(drender_InitDisplayMode(640, 480, 0), 1);
    std::vector<std::string> expected = {
        "SetDisplayMode 640x480x16",
        "CreateSurface primary 0x0 caps=0x6218 backbuffers=2",
        "GetAttachedSurface primary 0x4",
    };
    // The chain has one front and two back buffers. Three rounds of clear and flip blacken each of
    // them, so no old memory contents can appear on the screen.
    for (int i = 0; i < 3; ++i) {
        expected.push_back("Blt back colorfill 0x0");
        expected.push_back("Flip wait novsync");
    }
    // The order matters: the z-buffer is attached to the back buffer before the 3D device is
    // created on it, and the viewport must belong to the device before it can be set and made
    // current. Texture memory is queried last, when the surfaces have already taken their share.
    for (const char* call :
         {"CreateSurface zbuffer 640x480 caps=0x24000 backbuffers=0", "AddAttachedSurface back zbuffer",
          "Create3DDevice", "CreateViewport", "AddViewport", "SetViewport 0 0 640 480", "SetCurrentViewport",
          "SetRenderTarget", "EnumTextureFormats", "GetAvailableVidMem 0x10005000", "GetAvailableVidMem 0x5000"})
        expected.push_back(call);
    EXPECT_EQ(recorder.calls, expected);

    recorder.Clear();
    ASSERT_EQ(drender_ExitDisplayMode(), 1);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"RestoreDisplayMode"}));
    EXPECT_EQ(drender_IsInitiated(), 0);
    // The display object survives leaving the mode, which is why drender_InitDisplayMode can be
    // called again without another drender_Init.
    EXPECT_EQ(system->LiveObjects(), 1u); // only the display
}

// A mode started (or changed to) while the player's vsync is on clears its
// chain without waiting three retraces, and the frames after it wait again.
TEST_F(DRenderTest, StartUpBlackFramesSkipTheRetraceAndVSyncStaysOn)
{
    ASSERT_EQ(drender_Init(nullptr, 0), 1);
    // Vsync is switched on before any mode exists, so the setting has to be stored and carried
    // into the mode.
    ASSERT_EQ(drender_SetVSync(1), 1);
    recorder.Clear();
    ASSERT_EQ(drender_InitDisplayMode(640, 480, 0), 1);
    std::vector<std::string> flips;
    for (const std::string& call : recorder.calls)
        if (call.rfind("Flip", 0) == 0)
            flips.push_back(call);
    EXPECT_EQ(flips, std::vector<std::string>(3, "Flip wait novsync"));
    recorder.Clear();
    ASSERT_EQ(drender_Flip(), 1);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"Flip wait"}));
}

TEST_F(DRenderTest, FlagsZeroMeanSixteenBitsTwoBackBuffersAndA16BitZBuffer)
{
    Start(640, 480, 0);
    uint32_t w = 0, h = 0, flags = 0;
    ASSERT_EQ(drender_GetCurrentDisplayMode(&w, &h, &flags), 1);
    // The reported flags are the ones actually used: a request of 0 comes back as 0x16, not as 0.
    EXPECT_EQ((std::vector<uint32_t>{w, h, flags}), (std::vector<uint32_t>{640, 480, 0x16}));
    EXPECT_EQ(recorder.Matching("CreateSurface primary")[0], "CreateSurface primary 0x0 caps=0x6218 backbuffers=2");
    EXPECT_EQ(AttachedZFormat().zBitDepth, 16u);
}

TEST_F(DRenderTest, ZeroSizeTakesTheDriversDefaultMode)
{
    // The flags ask for deep colour, but with a size of 0 the driver's default mode decides, and
    // that one has 16 bits.
    Start(0, 0, 0x1A); // the default mode keeps its own depth
    uint32_t w = 0, h = 0, flags = 0;
    ASSERT_EQ(drender_GetCurrentDisplayMode(&w, &h, &flags), 1);
    EXPECT_EQ(w, 640u);
    DRENDER_SCREEN s{};
    ASSERT_EQ(drender_GetScreen(&s), 1);
    EXPECT_EQ(s.bitDepth, 16u);
}

TEST_F(DRenderTest, ZBufferIsChosenByTheFlags)
{
    // The order of this list is part of the test. The (24, 8) entry stands before (16, 8), so
    // taking the first stencil format would give the wrong answer for 0x80.
    std::vector<VideoPixelFormat> formats = {video_FormatZ(16, 0), video_FormatZ(24, 0), video_FormatZ(32, 0),
                                             video_FormatZ(15, 1), video_FormatZ(24, 8), video_FormatZ(16, 8)};
    VideoPixelFormat notZ = video_FormatZ(8, 0);
    // Without its flags this entry is no z-buffer format. It is put first so that a search that
    // ignores the flags would meet it at once.
    notZ.flags = 0;
    formats.insert(formats.begin(), notZ);
    struct Case {
        uint32_t extraFlags;
        uint32_t depth, stencil;
    } cases[] = {
        {0x00, 16, 0},
        {0x40, 24, 0},
        {0x80, 16, 8}, // the smallest depth with stencil
        {0xC0, 24, 8}, // the first deep one with stencil
    };
    for (const Case& c : cases) {
        InstallDrivers(
            {testDriver("Display", true, 0, {video_ModeDesc(640, 480, 16)}, {testDevice("D", true, 1, formats)})});
        // 0x15 asks for a 16-bit mode with a z-buffer. The extra bits refine the choice: 0x40
        // wants a deep format and 0x80 wants stencil.
        Start(640, 480, 0x15 | c.extraFlags);
        VideoPixelFormat z = AttachedZFormat();
        EXPECT_EQ(z.zBitDepth, c.depth) << c.extraFlags;
        EXPECT_EQ(z.stencilBitDepth, c.stencil) << c.extraFlags;
    }
    // Depths 16, 24 and 32 without stencil.
    InstallDrivers(
        {testDriver("Display", true, 0, {video_ModeDesc(640, 480, 16)},
                    {testDevice("D", true, 1, {video_FormatZ(32, 0), video_FormatZ(24, 0), video_FormatZ(16, 0)})})});
    ASSERT_EQ(drender_Init(nullptr, 0), 1);
    // 0x55 is 0x15 with the deep bit, which this list can satisfy. 0x95 adds the stencil bit
    // instead, and since no format has stencil the start fails rather than going on without it.
    ASSERT_EQ(drender_InitDisplayMode(640, 480, 0x55), 1);
    log.clear();
    ASSERT_EQ(drender_ExitDisplayMode(), 1);
    EXPECT_EQ(drender_InitDisplayMode(640, 480, 0x95), 0);
    EXPECT_TRUE(log.contains("drender_InitDisplayMode: Couldn't find a suitable z-bufferformat."));
}

TEST_F(DRenderTest, ModesAreLookedUpByExactDepth)
{
    InstallDrivers({testDriver(
        "Display", true, 0, {video_ModeDesc(640, 480, 16), video_ModeDesc(1024, 768, 24), video_ModeDesc(800, 600, 32)},
        {testDevice("D", true, 1)})});
    ASSERT_EQ(drender_Init(nullptr, 0), 1);
    log.clear();
    // The size exists only with 24 bits while 0x19 asks for 32, so nothing close is substituted.
    // The second request fails the same way, because 800x600 exists only with 32 bits. A mode that
    // isn't found is not logged, so the return value is the only sign.
    EXPECT_EQ(drender_InitDisplayMode(1024, 768, 0x19), 0);
    EXPECT_EQ(drender_InitDisplayMode(800, 600, 0x15), 0);
    EXPECT_EQ(drender_InitDisplayMode(800, 600, 0x11), 0); // no colour depth asked for
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(drender_InitDisplayMode(800, 600, 0x19), 1);
}

TEST_F(DRenderTest, DemandingAZBufferWithoutAskingForOneIsRefusedAfterTheChain)
{
    ASSERT_EQ(drender_Init(nullptr, 0), 1);
    log.clear();
    // 0x20 demands a z-buffer and 0x10 asks for one; 0x25 has only the first. The primary chain
    // already exists when this is refused, so drender_ExitDisplayMode has to run before the next
    // attempt.
    EXPECT_EQ(drender_InitDisplayMode(640, 480, 0x25), 0);
    EXPECT_EQ(recorder.Matching("CreateSurface primary").size(), 1u);
    EXPECT_TRUE(recorder.Matching("CreateSurface zbuffer").empty());
    EXPECT_TRUE(log.lines().empty());
    ASSERT_EQ(drender_ExitDisplayMode(), 1);
    EXPECT_EQ(drender_InitDisplayMode(640, 480, 0x35), 1);
    EXPECT_EQ(recorder.Matching("CreateSurface zbuffer").size(), 1u);
    ASSERT_EQ(drender_ExitDisplayMode(), 1);
    EXPECT_EQ(drender_InitDisplayMode(640, 480, 0x05), 1); // no z-buffer at all
    // The count is still 1 from the 0x35 start, because the recorder was not cleared. The 0x05
    // start added none.
    EXPECT_EQ(recorder.Matching("CreateSurface zbuffer").size(), 1u);
}

TEST_F(DRenderTest, SubViewportMustLieOnTheScreen)
{
    Start();
    // Right and bottom edges may touch the screen border but not cross it: 540 + 100 = 640 passes,
    // 600 + 100 = 700 and 400 + 81 = 481 do not. 10 + 0xFFFFFFF8 would wrap to 2 in 32 bits and
    // look valid, so the sum needs a wider type or another form of comparison.
    struct Case {
        DRENDER_RECT rect;
        int result;
    } cases[] = {
        {{600, 0, 100, 100}, 0},   {{0, 400, 10, 81}, 0}, {{10, 0, 0xFFFFFFF8u, 1}, 0}, // would wrap in 32 bits
        {{540, 380, 100, 100}, 1}, {{0, 0, 640, 480}, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(drender_SetViewPort(&c.rect), c.result) << c.rect.x << " " << c.rect.width;
    DRENDER_RECT part{100, 50, 200, 100};
    ASSERT_EQ(drender_SetViewPort(&part), 1);
    // The viewport has to be made current again after its rectangle changes, so this is the last
    // call of a successful change.
    EXPECT_EQ(recorder.calls.back(), "SetCurrentViewport");
    EXPECT_EQ(recorder.Matching("SetViewport").back(), "SetViewport 100 50 200 100");
    // Without a rectangle the full screen is restored.
    ASSERT_EQ(drender_SetViewPort(), 1);
    EXPECT_EQ(recorder.Matching("SetViewport").back(), "SetViewport 0 0 640 480");
    recorder.FailNext("SetViewport", VIDEO_ERR_INVALIDPARAMS);
    EXPECT_EQ(drender_SetViewPort(&part), 0);
    EXPECT_TRUE(log.contains("drender_SetViewPort: SetViewport failed."));
    ASSERT_EQ(drender_ExitDisplayMode(), 1);
    // The rectangle itself is valid; it is refused because no mode is active any more.
    EXPECT_EQ(drender_SetViewPort(&part), 0);
}

TEST_F(DRenderTest, EachStartUpStepReportsItsFailureAndARetryAfterExitWorks)
{
    // Rows follow the start-up order, so a failing step is reached only after the earlier ones
    // succeeded. The text depends on the step as well as on the code: running out of memory reads
    // "UNKNOWN ERROR" for the viewport, but has its DDERR name when drivers are enumerated.
    struct Case {
        // Results are used up one per call. A leading VIDEO_OK lets the first CreateSurface, the
        // primary chain, succeed so that the second one, the z-buffer, fails.
        std::vector<std::pair<const char*, VideoResult>> failures;
        const char* message;
        const char* text;
        // Null means that the step leaves no message for the player, only the log lines.
        const char* userMessage = nullptr; // for the error box
    } cases[] = {
        {{{"SetDisplayMode", VIDEO_ERR_INVALIDMODE}},
         "drender_InitDisplayMode: SetDisplayMode failed.",
         "DDERR_INVALIDMODE",
         "Out of VideoMemory. Try a lower resolution."},
        {{{"CreateSurface", VIDEO_ERR_OUTOFVIDEOMEMORY}},
         "drender_InitDisplayMode: CreateSurface Primary failed.",
         "DDERR_OUTOFVIDEOMEMORY",
         "Out of VideoMemory. Try a lower resolution."},
        {{{"GetAttachedSurface", VIDEO_ERR_NOTFOUND}},
         "drender_InitDisplayMode: GetAttachedSurface failed.",
         "DDERR_NOTFOUND"},
        {{{"CreateSurface", VIDEO_OK}, {"CreateSurface", VIDEO_ERR_OUTOFVIDEOMEMORY}},
         "drender_InitDisplayMode: CreateSurface Z Buffer failed.",
         "DDERR_OUTOFVIDEOMEMORY",
         "Couldn't create Z-Buffer. Try a lower resolution."},
        {{{"AddAttachedSurface", VIDEO_ERR_SURFACEALREADYATTACHED}},
         "drender_InitDisplayMode: Attach Z Buffer failed.",
         "DDERR_SURFACEALREADYATTACHED",
         "Couldn't create Z-Buffer. Try a lower resolution."},
        {{{"Create3DDevice", VIDEO_ERR_INVALID_DEVICE}},
         "drender_InitDisplayMode: D3D CreateDevice failed.",
         "D3DERR_INVALID_DEVICE",
         "ERROR. Try to set 'default-settings' in the Device-Setup."},
        {{{"CreateViewport", VIDEO_ERR_OUTOFMEMORY}},
         "drender_InitDisplayMode: CreateViewport failed.",
         "UNKNOWN ERROR",
         "ERROR. Try to set 'default-settings' in the Device-Setup."},
        {{{"AddViewport", VIDEO_ERR_VIEWPORTHASNODEVICE}},
         "drender_InitDisplayMode: AddViewport failed.",
         "D3DERR_VIEWPORTHASNODEVICE",
         "ERROR. Try to set 'default-settings' in the Device-Setup."},
        {{{"SetViewport", VIDEO_ERR_VIEWPORTHASNODEVICE}},
         "drender_InitDisplayMode: SetViewport failed.",
         "D3DERR_VIEWPORTHASNODEVICE"},
        {{{"SetCurrentViewport", VIDEO_ERR_NOCURRENTVIEWPORT}},
         "drender_InitDisplayMode: SetCurrentViewport failed.",
         "D3DERR_NOCURRENTVIEWPORT"},
        {{{"SetRenderTarget", VIDEO_ERR_INVALID_DEVICE}},
         "drender_InitDisplayMode: SetRenderTarget failed.",
         "D3DERR_INVALID_DEVICE",
         "ERROR. Try to set 'default-settings' in the Device-Setup."},
        {{{"EnumTextureFormats", VIDEO_ERR_INVALID_DEVICE}},
         "drender_InitDisplayMode: Enumerate TextureFormats failed.",
         "D3DERR_INVALID_DEVICE"},
        {{{"GetAvailableVidMem", VIDEO_ERR_GENERIC}}, "drender_AvailableLocalTextureMemory: failed.", "DDERR_GENERIC"},
    };
    for (const Case& c : cases) {
        Install(video_DefaultEnumeration(0, 0));
        ASSERT_EQ(drender_Init(nullptr, 0), 1);
        log.clear();
        // The stored message would otherwise carry over from the row before and hide a step that
        // sets none.
        windows_ClearErrorMessage();
        for (auto [call, result] : c.failures)
            recorder.FailNext(call, result);
        EXPECT_EQ(drender_InitDisplayMode(640, 480, 0x16), 0) << c.message;
        EXPECT_TRUE(log.contains(c.message)) << c.message;
        EXPECT_TRUE(log.contains(c.text)) << c.message;
        EXPECT_EQ(drender_IsInitiated(), 0);
        const char* shown = windows_GetErrorMessage();
        // EXPECT_STREQ treats null and an empty string as different, so both sides are mapped to
        // "" when there is no message.
        EXPECT_STREQ(shown ? shown : "", c.userMessage ? c.userMessage : "") << c.message;
        recorder.failures.clear();
        // The shell's way on: leave the mode, try once more.
        ASSERT_EQ(drender_ExitDisplayMode(), 1);
        EXPECT_EQ(drender_InitDisplayMode(640, 480, 0x56), 1) << c.message;
    }
}

TEST_F(DRenderTest, OpeningFailuresAreReported)
{
    struct Case {
        const char* call;
        const char* message;
    } cases[] = {
        {"CreateDisplay", "drender_Init: DirectDrawCreate failed."},
        {"SetCooperativeLevel", "drender_Init: SetCooperativeLevel failed."},
    };
    for (const Case& c : cases) {
        Install(video_DefaultEnumeration(0, 0));
        // Enumeration creates a display of its own. Running it first makes the injected
        // CreateDisplay failure hit drender_Init and not the enumeration.
        ASSERT_EQ(drender_Enum(&list), 1);
        log.clear();
        recorder.FailNext(c.call, VIDEO_ERR_GENERIC);
        EXPECT_EQ(drender_Init(nullptr, 0), 0);
        EXPECT_TRUE(log.contains(c.message));
        // Without an open display, setting a mode is refused too.
        EXPECT_EQ(drender_InitDisplayMode(640, 480, 0), 0);
    }
    log.clear();
    uint32_t w = 0;
    // Height and flags are passed as null, and the call still has to return 0 with a warning
    // rather than fill in anything.
    EXPECT_EQ(drender_GetCurrentDisplayMode(&w, nullptr, nullptr), 0);
    EXPECT_TRUE(log.contains("Warning!"));
    EXPECT_TRUE(log.contains("drender_GetCurrentDisplayMode: DRender not initiated"));
}

TEST_F(DRenderTest, ChangingTheModeKeepsTheDeviceAndFallsBackToTheDefault)
{
    Start();
    ASSERT_EQ(drender_ChangeDisplayMode(800, 600, 0x1A), 1);
    uint32_t w = 0, h = 0, flags = 0;
    drender_GetCurrentDisplayMode(&w, &h, &flags);
    EXPECT_EQ((std::vector<uint32_t>{w, h, flags}), (std::vector<uint32_t>{800, 600, 0x1A}));
    DRENDER_PIXELFORMAT* formats = nullptr;
    // A second enumeration that appended to the list would give 10 formats.
    EXPECT_EQ(drender_GetTexturePixelFormats(&formats), 5u); // not enumerated twice
    EXPECT_EQ(formats[0].redShift, 11u);                     // 565 first, as the device lists them
    EXPECT_EQ(formats[4].alphaShift, 24u);

    log.clear();
    // No such mode exists, yet the call returns 1 because the default mode was set in its place.
    // Callers that depend on the size have to ask for the current mode afterwards.
    ASSERT_EQ(drender_ChangeDisplayMode(123, 45, 0x16), 1);
    EXPECT_TRUE(log.contains("drender_ChangeDisplayMode: Couldn't change DisplayMode"));
    drender_GetCurrentDisplayMode(&w, &h, &flags);
    EXPECT_EQ((std::vector<uint32_t>{w, h, flags}), (std::vector<uint32_t>{640, 480, 0x16}));
    DRENDER_SCREEN s{};
    // Locking shows that the new surfaces really have the fallback size, not just the stored
    // numbers.
    ASSERT_EQ(drender_LockBackBuffer(&s), 1);
    EXPECT_EQ(s.width, 640u);
    drender_UnlockBackBuffer();

    InstallDrivers({testDriver("Display", true, 0, {video_ModeDesc(800, 600, 32)}, {testDevice("D", true, 1)})});
    Start(800, 600, 0x1A);
    recorder.FailNext("SetDisplayMode", VIDEO_ERR_GENERIC);
    // Two failures are queued because the change tries twice: once for the requested mode and once
    // for the default. Only when both fail does the call return 0.
    recorder.FailNext("SetDisplayMode", VIDEO_ERR_GENERIC);
    log.clear();
    EXPECT_EQ(drender_ChangeDisplayMode(800, 600, 0x1A), 0);
    EXPECT_TRUE(log.contains("drender_ChangeDisplayMode: Couldn't set default DisplayMode"));
}

TEST_F(DRenderTest, StartTextureMemoryIsLocalUnlessNonLocalIsAllowed)
{
    // Starts at 1 so that the check can see the call write 0 when no mode is active.
    uint32_t start = 1;
    EXPECT_EQ(drender_GetStartTextureMemory(&start), 0);
    EXPECT_EQ(start, 0u);
    Start(640, 480, 0x16);
    uint32_t local = 0;
    ASSERT_EQ(drender_GetStartTextureMemory(&local), 1);
    // Chain of three 640 x 480 x 2 buffers and a 16-bit z-buffer came off local memory.
    EXPECT_EQ(local, VIDEO_DEFAULT_LOCAL_MEMORY - 4u * 640u * 480u * 2u);
    ASSERT_EQ(drender_ExitDisplayMode(), 1);
    // 0x116 is the same mode with 0x100 added, which allows non-local memory. The surfaces take
    // the same share as before, so the total is the earlier local figure plus the non-local
    // amount.
    ASSERT_EQ(drender_InitDisplayMode(640, 480, 0x116), 1);
    uint32_t total = 0;
    ASSERT_EQ(drender_GetStartTextureMemory(&total), 1);
    EXPECT_EQ(total, local + VIDEO_DEFAULT_NONLOCAL_MEMORY);
}

TEST_F(DRenderTest, AccessorsHandOutTheObjectsOfTheMode)
{
    Video3DDevice* device = nullptr;
    EXPECT_EQ(drender_GetD3DDevice(&device), 0);
    Start();
    VideoDisplay* dd = nullptr;
    VideoDisplay* d3d = nullptr;
    VideoSurface* front = nullptr;
    VideoSurface* back = nullptr;
    EXPECT_EQ(drender_GetD3DDevice(&device), 1);
    EXPECT_EQ(drender_GetDirectDraw(&dd), 1);
    EXPECT_EQ(drender_GetDirect3D(&d3d), 1);
    EXPECT_EQ(drender_GetFrontBuffer(&front), 1);
    EXPECT_EQ(drender_GetBackBuffer(&back), 1);
    // Both accessors return one and the same object, so the two pointers must not be treated as
    // separate displays.
    EXPECT_EQ(dd, d3d);
    EXPECT_NE(front, back);
    VideoSurface* target = nullptr;
    ASSERT_EQ(device->GetRenderTarget(&target), VIDEO_OK);
    EXPECT_EQ(target, back);
    // GetRenderTarget hands out a reference of its own, which the caller gives back. The pointers
    // from the drender accessors are not released here.
    target->Release();
    // A null output pointer is refused with 0, even while a mode is active.
    EXPECT_EQ(drender_GetD3DDevice(nullptr), 0);
    EXPECT_EQ(drender_GetScreen(nullptr), 0);
}

} // namespace
