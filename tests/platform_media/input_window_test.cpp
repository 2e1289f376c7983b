#include "platform_media/input.h"
#include "platform_media/window.h"
#include "platform_media/flip_changed.h"
#include "platform_media/window_changed.h"
#include "platform_media/window_detail.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(PlatformKeys, ScanCodesFollowThePcNumbering)
{
    struct Case {
        SDL_Scancode sdl;
        uint32_t code;
    } cases[] = {
        {SDL_SCANCODE_ESCAPE, 1},   {SDL_SCANCODE_RETURN, 28},    {SDL_SCANCODE_UP, 200},
        {SDL_SCANCODE_DOWN, 208},   {SDL_SCANCODE_LEFT, 203},     {SDL_SCANCODE_RIGHT, 205},
        {SDL_SCANCODE_A, 30},       {SDL_SCANCODE_KP_ENTER, 156}, {SDL_SCANCODE_KP_MINUS, 74},
        {SDL_SCANCODE_KP_PLUS, 78}, {SDL_SCANCODE_HOME, 199},     {SDL_SCANCODE_DELETE, 211},
        {SDL_SCANCODE_RCTRL, 157},  {SDL_SCANCODE_F12, 88},       {SDL_SCANCODE_UNKNOWN, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::sysinput_ScanCodeFromSdl(c.sdl), c.code) << c.sdl;
        if (c.code) {
            EXPECT_EQ(platform::sysinput_SdlFromScanCode(c.code), c.sdl);
        }
    }
    EXPECT_EQ(platform::sysinput_ScanCodeFromSdl(-1), 0u);
    EXPECT_EQ(platform::sysinput_ScanCodeFromSdl(SDL_NUM_SCANCODES), 0u);
}

TEST(PlatformKeys, Utf8BecomesLatin1)
{
    struct Case {
        const char* utf8;
        std::vector<uint8_t> latin1;
    } cases[] = {
        {"abc", {'a', 'b', 'c'}},
        {"\xC3\xA9", {0xE9}},               // é
        {"\xC3\xBF\xC2\xA0", {0xFF, 0xA0}}, // ÿ and a no-break space
        {"\xE2\x82\xAC"
         "x",
         {'x'}},                  // the euro sign has no Latin-1 form
        {"\xF0\x9F\x98\x80", {}}, // nor has an emoji
        {"\xC3", {}},             // cut short
        {"\x80"
         "a",
         {'a'}},          // stray continuation byte
        {"\xC1\xA9", {}}, // overlong form
    };
    for (const Case& c : cases) {
        uint8_t out[16];
        const uint32_t n = platform::sysinput_Utf8ToLatin1(c.utf8, out, sizeof(out));
        EXPECT_EQ(std::vector<uint8_t>(out, out + n), c.latin1) << c.utf8;
    }
    uint8_t two[2];
    EXPECT_EQ(platform::sysinput_Utf8ToLatin1("abcd", two, 2), 2u);
}

TEST(PlatformWindow, HeadlessWindowPresentsAndSizes)
{
    ASSERT_EQ(platform::window_Init(), 1u);
    ASSERT_EQ(platform::window_Create("VRAX 2", 64, 48), 1u);
    EXPECT_STREQ(SDL_GetWindowTitle(platform::window_SdlWindow()), "VRAX 2");
    EXPECT_EQ(platform::window_IsHeadless(), 1u);
    EXPECT_EQ(platform::window_HasFocus(), 1u);
    EXPECT_EQ(platform::window_CaptureMouse(1), 1u);
    std::vector<uint16_t> pixels(64 * 48, 0xF800);
    EXPECT_EQ(platform::window_Present(pixels.data(), 64 * 2, 64, 48, 16), 1u);
    std::vector<uint32_t> wide(32 * 16, 0xFF00FF00u);
    EXPECT_EQ(platform::window_Present(wide.data(), 32 * 4, 32, 16, 32), 1u);
    EXPECT_EQ(platform::window_Present(wide.data(), 8, 32, 16, 32), 0u); // pitch too small
    EXPECT_EQ(platform::window_Present(wide.data(), 32 * 3, 32, 16, 24), 0u);
    EXPECT_EQ(platform::window_SetDisplayMode(640, 480, 0), 1u);
    int32_t w = 0, h = 0;
    platform::window_GetSize(&w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    EXPECT_EQ(platform::window_Destroy(), 1u);
    platform::window_Quit();
}

// The window's texture takes only the rectangle a frame is said to have
// changed, and the whole frame whenever that word may not hold: it was said
// of other pixels, or a frame was shown since it was said.
TEST(PlatformWindow, AFrameSaidToChangeInARectangleUploadsOnlyThatRectangle)
{
    ASSERT_EQ(platform::window_Init(), 1u);
    ASSERT_EQ(platform::window_Create("VRAX 2", 16, 8), 1u);
    SDL_Renderer* renderer = platform::window_SdlRenderer();
    ASSERT_NE(renderer, nullptr);
    // What the window's texture holds, drawn and read back.
    const auto shown = [renderer] {
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        platform::window_detail::drawLastFrame(renderer);
        std::vector<uint16_t> out(16 * 8);
        EXPECT_EQ(SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGB565, out.data(), 16 * 2), 0);
        return out;
    };
    const std::vector<uint16_t> a(16 * 8, 0xF800), c(16 * 8, 0x07E0);
    std::vector<uint16_t> b = a;
    for (int y = 1; y < 3; ++y)
        for (int x = 2; x < 5; ++x)
            b[size_t(y * 16 + x)] = 0x001F;
    const auto present = [](const std::vector<uint16_t>& frame) {
        return platform::window_Present(frame.data(), 16 * 2, 16, 8, 16);
    };
    ASSERT_EQ(present(a), 1u);
    EXPECT_EQ(shown(), a);
    platform::window_NextFrameChanged(b.data(), 2, 1, 5, 3);
    ASSERT_EQ(present(b), 1u);
    EXPECT_EQ(shown(), b);
    // Said to change nowhere: nothing goes up, whatever the pixels.
    platform::window_NextFrameChanged(c.data(), 0, 0, 0, 0);
    ASSERT_EQ(present(c), 1u);
    EXPECT_EQ(shown(), b);
    // Said of other pixels: the whole frame.
    platform::window_NextFrameChanged(a.data(), 0, 0, 1, 1);
    ASSERT_EQ(present(c), 1u);
    EXPECT_EQ(shown(), c);
    // Said before another frame was shown: the whole frame.
    platform::window_NextFrameChanged(a.data(), 0, 0, 1, 1);
    ASSERT_EQ(present(b), 1u);
    ASSERT_EQ(present(a), 1u);
    EXPECT_EQ(shown(), a);
    // A rectangle past the frame's edge: the whole frame.
    platform::window_NextFrameChanged(c.data(), 10, 4, 20, 9);
    ASSERT_EQ(present(c), 1u);
    EXPECT_EQ(shown(), c);
    EXPECT_EQ(platform::window_Destroy(), 1u);
    platform::window_Quit();
}

// A frame fills its window or screen as far as its aspect allows, centred:
// a 640 x 480 menu under a 1024 x 768 screen fills it, under a wide screen
// it stands in the middle with bars at the sides.
TEST(PlatformWindow, FramesFillTheOutputWithTheirAspectKept)
{
    struct Case {
        int32_t outWidth, outHeight, width, height;
        platform::WindowRect placed;
    };
    const Case cases[] = {
        {640, 480, 640, 480, {0, 0, 640, 480}},       {1024, 768, 640, 480, {0, 0, 1024, 768}},
        {1920, 1080, 640, 480, {240, 0, 1440, 1080}}, {640, 1000, 640, 480, {0, 260, 640, 480}},
        {320, 240, 640, 480, {0, 0, 320, 240}},       {1366, 768, 640, 480, {171, 0, 1024, 768}},
        {0, 768, 640, 480, {0, 0, 0, 768}},           {1024, 768, 0, 480, {0, 0, 1024, 768}},
    };
    for (const Case& c : cases) {
        const platform::WindowRect r = platform::window_FitFrame(c.outWidth, c.outHeight, c.width, c.height);
        EXPECT_EQ(r.x, c.placed.x) << c.outWidth << "x" << c.outHeight;
        EXPECT_EQ(r.y, c.placed.y) << c.outWidth << "x" << c.outHeight;
        EXPECT_EQ(r.width, c.placed.width) << c.outWidth << "x" << c.outHeight;
        EXPECT_EQ(r.height, c.placed.height) << c.outWidth << "x" << c.outHeight;
    }
}

TEST(PlatformInput, ListsKeyboardAndMouseFirst)
{
    ASSERT_EQ(platform::sysinput_Open(), 1u);
    ASSERT_GE(platform::sysinput_DeviceCount(), 2u);
    platform::SysInputDeviceInfo info{};
    ASSERT_EQ(platform::sysinput_GetDevice(0, &info), 1u);
    EXPECT_EQ(info.type, static_cast<uint32_t>(platform::SYSINPUT_DEVICE_KEYBOARD));
    ASSERT_EQ(platform::sysinput_GetDevice(1, &info), 1u);
    EXPECT_EQ(info.type, static_cast<uint32_t>(platform::SYSINPUT_DEVICE_MOUSE));
    // A joystick plugged in while running joins the list.
    const uint32_t before = platform::sysinput_DeviceCount();
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 4, 1);
    ASSERT_GE(index, 0);
    platform::window_Pump();
    EXPECT_EQ(platform::sysinput_DeviceCount(), before + 1);
    EXPECT_GE(platform::sysinput_DeviceListChanges(), 1u);
    ASSERT_EQ(platform::sysinput_GetDevice(before, &info), 1u);
    uint8_t state[platform::SYSINPUT_JOYSTICK_STATE_SIZE];
    EXPECT_EQ(platform::sysinput_ReadState(info.id, state, 10), 0u); // block too small
    SDL_JoystickDetachVirtual(index);
    platform::window_Pump();
    // Unplugged: it reads as let go.
    ASSERT_EQ(platform::sysinput_ReadState(info.id, state, sizeof(state)), 1u);
    EXPECT_EQ(state[platform::SYSINPUT_JOYSTICK_BUTTON_OFFSET], 0);
    platform::sysinput_Close();
}

} // namespace

#include "platform_media/sdl_presenter.h"

namespace {

TEST(WindowPresenter, ShowsFramesAndFollowsTheModeWish)
{
    ASSERT_EQ(platform::window_Init(), 1u);
    ASSERT_EQ(platform::window_Create("VRAX 2", 512, 384), 1u);
    platform::WindowPresenter presenter;
    std::vector<uint16_t> pixels(640 * 480, 0x07E0);
    VideoFrame frame;
    frame.pixels = pixels.data();
    frame.pitch = 640 * 2;
    frame.width = 640;
    frame.height = 480;
    frame.format = video_FormatRGB565();
    frame.fullScreen = false;
    presenter.Present(frame);
    int32_t w = 0, h = 0;
    platform::window_GetSize(&w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    frame.windowWidth = 800; // a window larger than the mode: scaled up
    frame.windowHeight = 600;
    presenter.Present(frame);
    platform::window_GetSize(&w, &h);
    EXPECT_EQ(w, 800);
    std::vector<uint32_t> wide(320 * 200, 0x00FF00FFu);
    frame.pixels = wide.data();
    frame.pitch = 320 * 4;
    frame.width = 320;
    frame.height = 200;
    frame.format.bitCount = 32;
    frame.format.redMask = 0x00FF0000;
    frame.format.greenMask = 0x0000FF00;
    frame.format.blueMask = 0x000000FF;
    frame.format.alphaMask = 0;
    presenter.Present(frame);
    EXPECT_EQ(presenter.presents, 3u);
    EXPECT_EQ(presenter.failures, 0u);
    presenter.RestoreMode();
    EXPECT_EQ(platform::window_IsFullScreen(), 0u);
    platform::window_Destroy();
    presenter.Present(frame); // no window: counted, not shown
    EXPECT_EQ(presenter.failures, 1u);
    platform::window_Quit();
}

} // namespace

#include "platform_media/video_software.h"

namespace {

// A window of width x height and a 640 x 480 16-bit flipping chain of one
// back buffer on the software display, its flips going to the window
// through `presenter`.
void openFlipChain(int32_t width, int32_t height, platform::WindowPresenter* presenter, VideoDisplay** display,
                   VideoSurface** primary)
{
    using namespace platform;
    ASSERT_TRUE(window_Init());
    ASSERT_EQ(window_Create("VRAX 2", width, height), 1u);
    video_Install(std::make_unique<SoftwareVideoSystem>(video_DefaultEnumeration(0, 0), presenter));
    ASSERT_EQ(video_System()->CreateDisplay(nullptr, display), VIDEO_OK);
    ASSERT_EQ((*display)->SetCooperativeLevel(nullptr, VIDEO_COOP_FULLSCREEN | VIDEO_COOP_EXCLUSIVE), VIDEO_OK);
    ASSERT_EQ((*display)->SetDisplayMode(640, 480, 16), VIDEO_OK);
    VideoSurfaceDesc d;
    d.flags = VIDEO_SD_CAPS | VIDEO_SD_BACKBUFFERCOUNT;
    d.caps = VIDEO_CAPS_PRIMARYSURFACE | VIDEO_CAPS_FLIP | VIDEO_CAPS_COMPLEX | VIDEO_CAPS_VIDEOMEMORY;
    d.backBufferCount = 1;
    ASSERT_EQ((*display)->CreateSurface(d, primary), VIDEO_OK);
}

void closeFlipChain(VideoDisplay* display, VideoSurface* primary)
{
    primary->Release();
    display->Release();
    video_Install(nullptr);
    platform::window_Destroy();
    platform::window_Quit();
}

// The software display flips into the window; leaving full screen (focus
// lost) loses its video memory.
TEST(WindowPresenter, FlipsReachTheWindowAndFocusLossLosesSurfaces)
{
    using namespace platform;
    WindowPresenter presenter;
    VideoDisplay* display = nullptr;
    VideoSurface* primary = nullptr;
    openFlipChain(512, 384, &presenter, &display, &primary);
    ASSERT_NE(primary, nullptr);
    ASSERT_EQ(primary->Flip(0), VIDEO_OK);
    EXPECT_EQ(presenter.presents, 1u);
    EXPECT_EQ(window_IsFullScreen(), 1u);
    int32_t w = 0, h = 0;
    window_GetSize(&w, &h);
    EXPECT_EQ(w, 640);
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    SDL_PushEvent(&e);
    window_Pump();
    EXPECT_EQ(primary->IsLost(), VIDEO_ERR_SURFACELOST);
    WindowEvent event{};
    ASSERT_TRUE(window_NextEvent(&event));
    EXPECT_EQ(event.kind, static_cast<uint32_t>(WINDOW_EVENT_ACTIVATE));
    EXPECT_EQ(event.value, 0u);
    closeFlipChain(display, primary);
}

// A flip hands on the word about what its back buffer changed only while
// nothing touched the back buffer after it was said: a blit after the word
// reaches the window as surely as the part said.
TEST(WindowPresenter, AFlipPassesOnWhatChangedOnlyWhileTheBackBufferIsUntouched)
{
    using namespace platform;
    WindowPresenter presenter;
    VideoDisplay* display = nullptr;
    VideoSurface* primary = nullptr;
    openFlipChain(64, 48, &presenter, &display, &primary);
    ASSERT_NE(primary, nullptr);
    VideoSurface* back = nullptr;
    ASSERT_EQ(primary->GetAttachedSurface(VIDEO_CAPS_BACKBUFFER, &back), VIDEO_OK);
    SDL_Renderer* renderer = window_SdlRenderer();
    ASSERT_NE(renderer, nullptr);
    const auto shownAt = [renderer](int x, int y) {
        SDL_RenderClear(renderer);
        window_detail::drawLastFrame(renderer);
        uint32_t pixel = 0;
        const SDL_Rect one{x, y, 1, 1};
        EXPECT_EQ(SDL_RenderReadPixels(renderer, &one, SDL_PIXELFORMAT_ARGB8888, &pixel, 4), 0);
        return pixel & 0xE0E0E0u; // the top bits of each channel: 565 widens unevenly
    };
    const auto fill = [back](VideoRect r, uint32_t colour) {
        return back->Blt(&r, nullptr, nullptr, VIDEO_BLT_COLORFILL, colour);
    };
    const VideoRect whole{0, 0, 640, 480}, square{10, 10, 20, 20}, corner{400, 300, 500, 400};
    ASSERT_EQ(fill(whole, 0xF800), VIDEO_OK);
    ASSERT_EQ(primary->Flip(0), VIDEO_OK);
    ASSERT_EQ(shownAt(450, 350), 0xE00000u);
    // Red again with a blue square, said: the square goes up.
    ASSERT_EQ(fill(whole, 0xF800), VIDEO_OK);
    ASSERT_EQ(fill(square, 0x001F), VIDEO_OK);
    video_NextFlipChanged(back, square);
    ASSERT_EQ(primary->Flip(0), VIDEO_OK);
    EXPECT_EQ(shownAt(15, 15), 0x0000E0u);
    EXPECT_EQ(shownAt(450, 350), 0xE00000u);
    // A green corner blitted after the word: the whole frame goes up.
    ASSERT_EQ(fill(whole, 0xF800), VIDEO_OK);
    ASSERT_EQ(fill(square, 0x001F), VIDEO_OK);
    video_NextFlipChanged(back, square);
    ASSERT_EQ(fill(corner, 0x07E0), VIDEO_OK);
    ASSERT_EQ(primary->Flip(0), VIDEO_OK);
    EXPECT_EQ(shownAt(450, 350), 0x00E000u);
    back->Release();
    closeFlipChain(display, primary);
}

} // namespace
