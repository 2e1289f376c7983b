#include "platform_media/window.h"
#include "platform_media/window_changed.h"

#include "platform/close_signal.h"
#include "platform_media/input.h"
#include "platform_media/input_detail.h"
#include "platform_media/message_box.h"
#include "platform_media/dialogs.h"
#include "platform_media/window_detail.h"
#include "platform_media/video.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cerrno>
#include <pthread.h>
#include <unistd.h>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace platform {

namespace {

// A modal dialog's frames: about 60 a second, its end looked for meanwhile.
enum : uint32_t { DIALOG_FRAME_MS = 16, DIALOG_POLL_MS = 2 };

// A texture the frames go to, with what it holds.
struct FrameTexture {
    SDL_Texture* texture = nullptr;
    int32_t width = 0, height = 0;
    Uint32 format = 0;

    bool holds(int32_t w, int32_t h, Uint32 f) const { return texture && width == w && height == h && format == f; }
    void drop()
    {
        if (texture)
            SDL_DestroyTexture(texture);
        *this = FrameTexture{};
    }
    // Scaled pixels stay sharp: each one a block, never a blur.
    bool make(SDL_Renderer* renderer, int32_t w, int32_t h, Uint32 f)
    {
        drop();
        texture = SDL_CreateTexture(renderer, f, SDL_TEXTUREACCESS_STREAMING, w, h);
        if (!texture)
            return false;
        SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
        width = w;
        height = h;
        format = f;
        return true;
    }
};

struct WindowState {
    bool initialised = false;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    FrameTexture frame;
    // Made ahead for the frames to come (window_PrepareFrame); the present
    // that needs such a texture takes it.
    FrameTexture prepared;
    std::mutex eventLock; // events may be posted from other threads
    std::deque<WindowEvent> events;
    MessageBoxFn previousShower = nullptr;
    bool showerInstalled = false;
    bool presentHeld = false; // a modal dialog shows the frames
    bool vsync = false;       // the renderer presents on the retrace
    // Full screen where no window manager would answer the switch (below).
    bool unmanagedFullScreen = false;
    WindowRect shown{0, 0, 0, 0}; // where the last frame went in the output
    float presentScale = 1.0f;
    uint64_t uploads = 0; // frames put into the texture
    char presentPath[160] = {}; // window_PresentPath
    bool redraw = true;         // the window lost its picture: draw the next frame whatever it holds
    bool intoSurface = false;   // SDL's software renderer draws into the window's own surface
    // What the next frame changes (window_NextFrameChanged), for the upload
    // after `uploads` of these pixels only.
    struct Changed {
        bool known = false;
        const void* pixels = nullptr;
        uint64_t after = 0;
        SDL_Rect rect{};
    } changed;
};

WindowState g_window;

// The frame into the output as large as it fits, its aspect kept, centred;
// remembered for the pointer.
SDL_Rect placeFrame(SDL_Renderer* renderer, int32_t width, int32_t height)
{
    int32_t outWidth = width, outHeight = height;
    if (SDL_GetRendererOutputSize(renderer, &outWidth, &outHeight) != 0 || outWidth <= 0 || outHeight <= 0) {
        outWidth = width;
        outHeight = height;
    }
    g_window.shown = window_FitFrame(outWidth, outHeight, width, height);
    g_window.presentScale = width > 0 ? float(g_window.shown.width) / float(width) : 1.0f;
    return SDL_Rect{g_window.shown.x, g_window.shown.y, g_window.shown.width, g_window.shown.height};
}

// Set by the signal handler, taken by the pump.
std::atomic<int> g_closeSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

// The thread that caught the close signals: a signal that lands on another
// thread is passed on to it, so the wait it is in ends.
pthread_t g_signalThread;

extern "C" void onCloseSignal(int number)
{
    const int saved = errno;
    g_closeSignal.store(number);
    closeSignal_Note();
    if (!pthread_equal(pthread_self(), g_signalThread))
        pthread_kill(g_signalThread, number);
    errno = saved;
}

void post(uint32_t kind, uint32_t value, uint32_t count = 0, uint32_t scanCode = 0)
{
    std::lock_guard<std::mutex> lock(g_window.eventLock);
    g_window.events.push_back(WindowEvent{kind, value, count, scanCode});
}

// The colour masks of the game's 16- and 32-bit frames; false for another depth.
struct FrameMasks {
    uint32_t red, green, blue, alpha;
};
bool masksOfDepth(int32_t bitsPerPixel, FrameMasks& masks)
{
    if (bitsPerPixel == 16)
        masks = {0xF800, 0x07E0, 0x001F, 0};
    else if (bitsPerPixel == 32)
        masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    else
        return false;
    return true;
}

Uint32 formatOfDepth(int32_t bitsPerPixel)
{
    FrameMasks m;
    if (!masksOfDepth(bitsPerPixel, m))
        return SDL_PIXELFORMAT_UNKNOWN;
    return SDL_MasksToPixelFormatEnum(bitsPerPixel, m.red, m.green, m.blue, m.alpha);
}

void translate(const SDL_Event& e)
{
    switch (e.type) {
    case SDL_QUIT: post(WINDOW_EVENT_CLOSE, 0); break;
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE: post(WINDOW_EVENT_CLOSE, 0); break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: post(WINDOW_EVENT_ACTIVATE, 1); break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            // Leaving full screen takes the display memory away, as the game's
            // display layer expects: its surfaces must be restored.
            if (window_IsFullScreen())
                video_System()->LoseSurfaces();
            post(WINDOW_EVENT_ACTIVATE, 0);
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            g_window.redraw = true;
            post(WINDOW_EVENT_PAINT, 0);
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED: g_window.redraw = true; break;
        default: break;
        }
        break;
    case SDL_KEYDOWN:
        if (uint32_t c = sysinput_detail::controlCharacterOf(e.key.keysym.sym))
            post(WINDOW_EVENT_CHAR, c, 1);
        break;
    case SDL_KEYUP: {
        const uint32_t code = sysinput_ScanCodeFromSdl(e.key.keysym.scancode);
        if (code)
            post(WINDOW_EVENT_KEY_UP, sysinput_KeyLabel(code), 0, code);
        break;
    }
    case SDL_TEXTINPUT: {
        uint8_t latin[SDL_TEXTINPUTEVENT_TEXT_SIZE];
        const uint32_t n = sysinput_Utf8ToLatin1(e.text.text, latin, sizeof(latin));
        for (uint32_t i = 0; i < n; ++i)
            if (latin[i] >= 32)
                post(WINDOW_EVENT_CHAR, latin[i], 1);
        break;
    }
    default: break;
    }
}

// The player's message box: the game window steps aside for it.
void showBox(const char* title, const char* text, MessageBoxIcon icon)
{
    Uint32 flags = SDL_MESSAGEBOX_ERROR;
    if (icon == MessageBoxIcon::Information)
        flags = SDL_MESSAGEBOX_INFORMATION;
    else if (icon == MessageBoxIcon::Warning)
        flags = SDL_MESSAGEBOX_WARNING;
    if (g_window.window)
        SDL_HideWindow(g_window.window);
    // The box holds this thread until the player answers: what must go on
    // meanwhile (dialogs.h's keep-alive) goes on from a thread of its own.
    std::mutex answered;
    std::condition_variable told;
    bool shown = true;
    std::thread keeper([&] {
        std::unique_lock<std::mutex> lock(answered);
        while (shown) {
            lock.unlock();
            dialog_KeepAlive();
            lock.lock();
            told.wait_for(lock, std::chrono::milliseconds(100), [&] { return !shown; });
        }
    });
    // The text is on stderr already (message_box.h); a box that cannot be
    // shown says why beside it.
    const int failed = SDL_ShowSimpleMessageBox(flags, title ? title : "", text ? text : "", nullptr);
    {
        std::lock_guard<std::mutex> lock(answered);
        shown = false;
    }
    told.notify_one();
    keeper.join();
    if (failed != 0) {
        std::fprintf(stderr, "The message box could not be shown: %s\n", SDL_GetError());
        std::fflush(stderr);
    }
}

} // namespace

uint32_t window_CatchCloseSignals()
{
    struct sigaction action {};
    action.sa_handler = onCloseSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a call waiting on the system returns, and the waits of
    // the services see the close (close_signal.h).
    action.sa_flags = 0;
    g_signalThread = pthread_self();
    closeSignal_Clear();
    sigset_t close;
    sigemptyset(&close);
    for (int number : {SIGINT, SIGTERM}) {
        if (sigaction(number, &action, nullptr) != 0)
            return 0;
        sigaddset(&close, number);
    }
    return pthread_sigmask(SIG_UNBLOCK, &close, nullptr) == 0;
}

void window_AskClose()
{
    g_closeSignal.store(SIGTERM);
    closeSignal_Note();
}

bool window_Init()
{
    if (g_window.initialised)
        return true;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
        return false;
    g_window.initialised = true;
    // Without a display the text goes where message_box.h sends it (stderr).
    if (!window_IsHeadless()) {
        g_window.previousShower = messagebox_SetShower(&showBox);
        g_window.showerInstalled = true;
    }
    return true;
}

void window_Quit()
{
    if (!g_window.initialised)
        return;
    window_Destroy();
    {
        std::lock_guard<std::mutex> lock(g_window.eventLock);
        g_window.events.clear();
    }
    if (g_window.showerInstalled)
        messagebox_SetShower(g_window.previousShower);
    g_window.showerInstalled = false;
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    g_window.initialised = false;
}

bool window_IsHeadless()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver)
        return true;
    return std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0;
}

bool window_Create(const char* title, int32_t width, int32_t height)
{
    if (!g_window.initialised || g_window.window || width <= 0 || height <= 0)
        return false;
    g_window.window = SDL_CreateWindow(title ? title : "", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                SDL_WINDOW_HIDDEN);
    return g_window.window != nullptr;
}

bool window_Destroy()
{
    if (!g_window.window)
        return false;
    g_window.frame.drop();
    g_window.prepared.drop();
    if (g_window.renderer)
        SDL_DestroyRenderer(g_window.renderer);
    g_window.renderer = nullptr;
    g_window.vsync = false;
    g_window.redraw = true;
    g_window.unmanagedFullScreen = false;
    SDL_DestroyWindow(g_window.window);
    g_window.window = nullptr;
    return true;
}

bool window_Exists() { return g_window.window != nullptr; }

bool window_Show()
{
    if (!g_window.window)
        return false;
    SDL_ShowWindow(g_window.window);
    SDL_RaiseWindow(g_window.window);
    return true;
}

bool window_Hide()
{
    if (!g_window.window)
        return false;
    SDL_HideWindow(g_window.window);
    return true;
}

bool window_Minimise()
{
    if (!g_window.window)
        return false;
    SDL_MinimizeWindow(g_window.window);
    return true;
}

bool window_Maximise()
{
    if (!g_window.window)
        return false;
    // A full-screen window already covers the screen; a windowed game keeps its mode size.
    SDL_RestoreWindow(g_window.window);
    SDL_RaiseWindow(g_window.window);
    return true;
}

bool window_Restore()
{
    if (!g_window.window)
        return false;
    SDL_RestoreWindow(g_window.window);
    return true;
}

bool window_SetDisplayMode(int32_t width, int32_t height, uint32_t fullScreen)
{
    if (!g_window.window || width <= 0 || height <= 0)
        return false;
    g_window.unmanagedFullScreen = false;
    g_window.redraw = true;
    if (SDL_SetWindowFullscreen(g_window.window, 0) != 0)
        return false;
    SDL_SetWindowSize(g_window.window, width, height);
    // Centred on its display in every case: the loader's smaller window
    // left its corner where it was, which put a window of the desktop's
    // size partly off the screen, and a smaller one off-centre, wherever a
    // switch of the screen's mode does not move it (no window manager, or a
    // mode the screen keeps).
    SDL_SetWindowPosition(g_window.window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    if (fullScreen) {
        SDL_DisplayMode want{};
        want.w = width;
        want.h = height;
        SDL_DisplayMode mode{}, desktop{};
        const int display = SDL_GetWindowDisplayIndex(g_window.window);
        const bool found = SDL_GetClosestDisplayMode(display < 0 ? 0 : display, &want, &mode) != nullptr;
        if (found)
            SDL_SetWindowDisplayMode(g_window.window, &mode);
        // With no window manager to answer it, the switch leaves the window
        // where and as large as it is, as the screen's mode when that is the
        // desktop's already, after SDL has waited its tenth of a second for
        // an answer: the game takes that for full screen at once. A mode to
        // change, or a window manager, goes through the switch.
        const bool sameMode = !found || (SDL_GetDesktopDisplayMode(display < 0 ? 0 : display, &desktop) == 0 &&
                                         desktop.w == mode.w && desktop.h == mode.h);
        if (sameMode && !window_detail::windowManagerRuns(g_window.window)) {
            g_window.unmanagedFullScreen = true;
            return true;
        }
        if (SDL_SetWindowFullscreen(g_window.window, SDL_WINDOW_FULLSCREEN) != 0)
            return false;
    }
    return true;
}

bool window_GetSize(int32_t* width, int32_t* height)
{
    if (!g_window.window || !width || !height)
        return false;
    SDL_GetWindowSize(g_window.window, width, height);
    return true;
}

bool window_IsFullScreen()
{
    return g_window.window && (g_window.unmanagedFullScreen || (SDL_GetWindowFlags(g_window.window) & SDL_WINDOW_FULLSCREEN) != 0);
}

bool window_GetDesktopSize(int32_t* width, int32_t* height)
{
    if (!g_window.initialised || !width || !height)
        return false;
    SDL_DisplayMode mode{};
    const int display = g_window.window ? SDL_GetWindowDisplayIndex(g_window.window) : 0;
    if (SDL_GetDesktopDisplayMode(display < 0 ? 0 : display, &mode) != 0)
        return false;
    *width = mode.w;
    *height = mode.h;
    return true;
}

bool window_ShowCursor(uint32_t visible)
{
    if (!g_window.initialised)
        return false;
    SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
    return true;
}

bool window_WarpPointer(int32_t x, int32_t y)
{
    if (!g_window.window)
        return false;
    if (window_IsHeadless())
        return true;
    // Frame units to the window's, through the scaling of the frames.
    const float scale = window_PresentScale();
    SDL_WarpMouseInWindow(g_window.window, g_window.shown.x + int32_t(float(x) * scale), g_window.shown.y + int32_t(float(y) * scale));
    // The warp arrives as a motion event, which would move the game's
    // pointer back by as much.
    SDL_PumpEvents();
    SDL_FlushEvent(SDL_MOUSEMOTION);
    return true;
}

bool window_CaptureMouse(uint32_t on)
{
    if (!g_window.window)
        return false;
    if (window_IsHeadless())
        return true;
    SDL_SetWindowGrab(g_window.window, on ? SDL_TRUE : SDL_FALSE);
    return (SDL_GetWindowGrab(g_window.window) == SDL_TRUE) == (on != 0);
}

bool window_HasFocus()
{
    if (!g_window.window)
        return false;
    if (window_IsHeadless())
        return true;
    return (SDL_GetWindowFlags(g_window.window) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

namespace {

// The window lost its picture (uncovered, resized) while the game shows
// nothing new (an idle menu presents nothing): it puts its last frame back.
void repaintLastFrame()
{
    if (!g_window.redraw || !g_window.renderer || !g_window.frame.texture || g_window.presentHeld || window_IsHeadless())
        return;
    g_window.redraw = false;
    SDL_SetRenderDrawColor(g_window.renderer, 0, 0, 0, 255);
    SDL_RenderClear(g_window.renderer);
    window_detail::drawLastFrame(g_window.renderer);
    SDL_RenderPresent(g_window.renderer);
}

} // namespace

bool window_Pump()
{
    if (!SDL_WasInit(SDL_INIT_EVENTS))
        return false;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        sysinput_detail::handleEvent(e);
        translate(e);
    }
    repaintLastFrame();
    if (g_closeSignal.exchange(0))
        post(WINDOW_EVENT_CLOSE, 0);
    return true;
}

bool window_WaitForEvent(uint32_t milliseconds)
{
    if (!SDL_WasInit(SDL_INIT_EVENTS) || g_closeSignal.load())
        return true;
    {
        std::lock_guard<std::mutex> lock(g_window.eventLock);
        if (!g_window.events.empty())
            return true;
    }
    if (window_IsHeadless()) {
        // SDL's dummy driver cannot wait for its events, so SDL would look
        // every millisecond; nothing arrives there but a test's or a
        // signal's, so a look every few milliseconds is soon enough.
        constexpr uint32_t kHeadlessLookMs = 10;
        for (uint32_t waited = 0; waited < milliseconds; waited += kHeadlessLookMs) {
            SDL_Delay(std::min(kHeadlessLookMs, milliseconds - waited));
            SDL_PumpEvents();
            if (g_closeSignal.load() || SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT))
                return true;
        }
        return false;
    }
    // A null event leaves what arrived on SDL's queue for the pump.
    return SDL_WaitEventTimeout(nullptr, int(std::min<uint32_t>(milliseconds, INT32_MAX))) == 1;
}

bool window_NextEvent(WindowEvent* event)
{
    std::lock_guard<std::mutex> lock(g_window.eventLock);
    if (!event || g_window.events.empty())
        return false;
    *event = g_window.events.front();
    g_window.events.pop_front();
    return true;
}

void window_PostEvent(const WindowEvent& event)
{
    std::lock_guard<std::mutex> lock(g_window.eventLock);
    g_window.events.push_back(event);
}

SDL_Window* window_SdlWindow() { return g_window.window; }

void* window_Handle() { return g_window.window; }

namespace {

// Why frames should not go through a graphics library's renderer, or null
// where they should. Without hardware to draw with, the library (Mesa's
// software driver and its compiler, some 50 MB) would only copy in software
// the frames our rasterizer has drawn, at the cost of loading it.
const char* softwareOnlyReason()
{
    if (const char* driver = SDL_GetHint(SDL_HINT_RENDER_DRIVER); driver && *driver)
        return SDL_strcasecmp(driver, "software") == 0 ? "SDL_RENDER_DRIVER names it" : nullptr;
    if (const char* software = SDL_getenv("LIBGL_ALWAYS_SOFTWARE"); software && *software && std::strcmp(software, "0"))
        return "LIBGL_ALWAYS_SOFTWARE is set";
    if (access("/dev/dri", F_OK) != 0)
        return "no graphics device in /dev/dri";
    if (!window_detail::displayDrawsDirectly(g_window.window))
        return "the display offers no direct rendering";
    return nullptr;
}

// SDL's software renderer, drawing into the window's own surface. SDL would
// back that surface with a texture of a hardware renderer (loading the
// graphics library after all) unless told not to.
SDL_Renderer* makeSoftwareRenderer()
{
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_Renderer* renderer = SDL_CreateRenderer(g_window.window, -1, SDL_RENDERER_SOFTWARE);
    g_window.intoSurface = renderer != nullptr;
    return renderer;
}

void makeRenderer()
{
    if (window_IsHeadless()) {
        // Nothing is shown: the dummy driver's renderer takes the frames.
        g_window.renderer = SDL_CreateRenderer(g_window.window, -1, 0);
        return;
    }
    if (const char* reason = softwareOnlyReason()) {
        g_window.renderer = makeSoftwareRenderer();
        if (g_window.renderer)
            std::snprintf(g_window.presentPath, sizeof g_window.presentPath,
                          "SDL's software renderer into the window's surface (%s)", reason);
        return;
    }
    g_window.renderer = SDL_CreateRenderer(g_window.window, -1, 0);
    SDL_RendererInfo info{};
    if (g_window.renderer && SDL_GetRendererInfo(g_window.renderer, &info) == 0) {
        std::snprintf(g_window.presentPath, sizeof g_window.presentPath, "SDL's renderer \"%s\"", info.name ? info.name : "");
        return;
    }
    g_window.renderer = makeSoftwareRenderer();
    if (g_window.renderer)
        std::snprintf(g_window.presentPath, sizeof g_window.presentPath,
                      "SDL's software renderer into the window's surface (no other renderer: %s)", SDL_GetError());
}

} // namespace

SDL_Renderer* window_SdlRenderer()
{
    if (!g_window.window)
        return nullptr;
    if (!g_window.renderer)
        makeRenderer();
    if (!g_window.renderer)
        g_window.renderer = SDL_CreateRenderer(g_window.window, -1, SDL_RENDERER_SOFTWARE);
    return g_window.renderer;
}

const char* window_PresentPath() { return g_window.presentPath[0] ? g_window.presentPath : nullptr; }

bool window_Present(const void* pixels, int32_t pitch, int32_t width, int32_t height, int32_t bitsPerPixel)
{
    FrameMasks m;
    if (!masksOfDepth(bitsPerPixel, m))
        return false;
    return window_PresentMasks(pixels, pitch, width, height, bitsPerPixel, m.red, m.green, m.blue, m.alpha);
}

bool window_PrepareFrame(int32_t width, int32_t height, int32_t bitsPerPixel)
{
    const Uint32 format = formatOfDepth(bitsPerPixel);
    if (width <= 0 || height <= 0 || format == SDL_PIXELFORMAT_UNKNOWN || window_IsHeadless())
        return false;
    SDL_Renderer* renderer = window_SdlRenderer();
    if (!renderer)
        return false;
    if (!g_window.prepared.holds(width, height, format) && !g_window.prepared.make(renderer, width, height, format))
        return false;
    // One black frame through it, drawn and flushed but never shown (the
    // caller's frame clears over it): the renderer makes its code for such
    // texture copies now. The first real frame fills all of the texture.
    std::vector<uint8_t> black(size_t(width) * size_t(height) * size_t(bitsPerPixel / 8));
    if (SDL_UpdateTexture(g_window.prepared.texture, nullptr, black.data(), width * (bitsPerPixel / 8)) != 0)
        return false;
    const SDL_Rect placed{0, 0, width, height};
    SDL_RenderCopy(renderer, g_window.prepared.texture, nullptr, &placed);
    SDL_RenderFlush(renderer);
    return true;
}

namespace {

// Headless: the frame counts as shown at its own size where it is.
void shownUnscaled(int32_t width, int32_t height)
{
    g_window.shown = WindowRect{0, 0, width, height};
    g_window.presentScale = 1.0f;
}

} // namespace

bool window_PresentMasks(const void* pixels, int32_t pitch, int32_t width, int32_t height, int32_t bitsPerPixel,
                             uint32_t redMask, uint32_t greenMask, uint32_t blueMask, uint32_t alphaMask)
{
    if (!pixels || width <= 0 || height <= 0)
        return false;
    if (bitsPerPixel != 16 && bitsPerPixel != 32)
        return false;
    if (pitch < width * (bitsPerPixel / 8))
        return false;
    const Uint32 format = SDL_MasksToPixelFormatEnum(bitsPerPixel, redMask, greenMask, blueMask, alphaMask);
    if (format == SDL_PIXELFORMAT_UNKNOWN)
        return false;
    // Headless nobody sees the window: until something asks for the
    // renderer (a dialog drawing over the frame, or a test reading what a
    // display would show), the frame goes no further, and no renderer,
    // texture or window surface (the dummy display's size, some 4 MB) is
    // made for it.
    if (window_IsHeadless() && !g_window.renderer) {
        g_window.changed.known = false;
        ++g_window.uploads; // a word said of this frame no longer holds
        shownUnscaled(width, height);
        return true;
    }
    SDL_Renderer* renderer = window_SdlRenderer();
    if (!renderer)
        return false;
    const bool created = !g_window.frame.holds(width, height, format);
    if (created) {
        g_window.frame.drop();
        if (g_window.prepared.holds(width, height, format))
            std::swap(g_window.frame, g_window.prepared);
        else if (!g_window.frame.make(renderer, width, height, format))
            return false;
    }
    // Only what changed since the texture's frame goes up, when that is known.
    const WindowState::Changed changed = g_window.changed;
    g_window.changed.known = false;
    bool same = false; // the frame the window shows already
    bool partUploaded = false; // only changed.rect went up
    if (created || !changed.known || changed.pixels != pixels || changed.after != g_window.uploads) {
        if (SDL_UpdateTexture(g_window.frame.texture, nullptr, pixels, pitch) != 0)
            return false;
    } else if (changed.rect.w > 0 && changed.rect.h > 0 && changed.rect.x >= 0 && changed.rect.y >= 0 &&
               changed.rect.x + changed.rect.w <= width && changed.rect.y + changed.rect.h <= height) {
        const auto* from = static_cast<const uint8_t*>(pixels) + ptrdiff_t(changed.rect.y) * pitch +
                           ptrdiff_t(changed.rect.x) * (bitsPerPixel / 8);
        if (SDL_UpdateTexture(g_window.frame.texture, &changed.rect, from, pitch) != 0)
            return false;
        partUploaded = true;
    } else if (changed.rect.w > 0 || changed.rect.h > 0) {
        // A rectangle partly off the frame says nothing sure.
        if (SDL_UpdateTexture(g_window.frame.texture, nullptr, pixels, pitch) != 0)
            return false;
    } else {
        same = true;
    }
    ++g_window.uploads;
    if (g_window.presentHeld)
        return true;
    // The window keeps showing a frame that did not change, unless it lost
    // its picture since; a present that waits for the retrace still paces
    // the loop, so it is made all the same.
    if (same && !g_window.redraw && !g_window.vsync && !window_IsHeadless())
        return true;
    const bool lostPicture = g_window.redraw;
    g_window.redraw = false;
    // Headless the frame goes to the texture as to a display's, at its own
    // size, but is not copied on into the dummy driver's window, a software
    // conversion of every pixel that nobody reads.
    if (window_IsHeadless()) {
        shownUnscaled(width, height);
        return true;
    }
    const WindowRect before = g_window.shown;
    const SDL_Rect placed = placeFrame(renderer, width, height);
    // Drawn into the window's own surface at its size and where it was, the
    // frame changes the window only where it changed: that part alone is
    // copied and sent to the display (a whole frame each time is most of an
    // idle menu's present under a display without hardware to draw with).
    const SDL_Rect& part = changed.rect;
    if (partUploaded && !lostPicture && g_window.intoSurface && !g_window.vsync && placed.w == width && placed.h == height &&
        before.x == placed.x && before.y == placed.y && before.width == width && before.height == height) {
        const SDL_Rect to{placed.x + part.x, placed.y + part.y, part.w, part.h};
        SDL_RenderCopy(renderer, g_window.frame.texture, &part, &to);
        SDL_RenderFlush(renderer);
        if (SDL_UpdateWindowSurfaceRects(g_window.window, &to, 1) == 0)
            return true;
    }
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, g_window.frame.texture, nullptr, &placed);
    SDL_RenderPresent(renderer);
    return true;
}

void window_NextFrameChanged(const void* pixels, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    g_window.changed.known = pixels != nullptr;
    g_window.changed.pixels = pixels;
    g_window.changed.after = g_window.uploads;
    g_window.changed.rect = right > left && bottom > top ? SDL_Rect{left, top, right - left, bottom - top} : SDL_Rect{};
}

WindowRect window_FitFrame(int32_t outWidth, int32_t outHeight, int32_t width, int32_t height)
{
    if (outWidth <= 0 || outHeight <= 0 || width <= 0 || height <= 0)
        return WindowRect{0, 0, outWidth > 0 ? outWidth : 0, outHeight > 0 ? outHeight : 0};
    // The smaller of the two scales, in whole output units.
    int32_t w = outWidth, h = int32_t(int64_t(outWidth) * height / width);
    if (h > outHeight) {
        h = outHeight;
        w = int32_t(int64_t(outHeight) * width / height);
    }
    return WindowRect{(outWidth - w) / 2, (outHeight - h) / 2, w, h};
}

float window_PresentScale() { return g_window.presentScale > 0.0f ? g_window.presentScale : 1.0f; }

namespace window_detail {

void holdPresent(bool on)
{
    g_window.presentHeld = on;
    // A dialog drew over the last frame.
    g_window.redraw = true;
}

void drawLastFrame(SDL_Renderer* renderer)
{
    if (renderer && g_window.frame.texture) {
        const SDL_Rect placed = placeFrame(renderer, g_window.frame.width, g_window.frame.height);
        SDL_RenderCopy(renderer, g_window.frame.texture, nullptr, &placed);
    }
}

void presentDialogFrame(SDL_Renderer* renderer, void (*drawOver)(void* context), void* context,
                        const std::atomic<uint32_t>* interrupt)
{
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    drawLastFrame(renderer);
    drawOver(context);
    SDL_RenderPresent(renderer);
    for (uint32_t waited = 0; waited < DIALOG_FRAME_MS && !interrupt->load(); waited += DIALOG_POLL_MS)
        SDL_Delay(DIALOG_POLL_MS);
}

} // namespace window_detail

bool window_LeaveFullScreen()
{
    if (!g_window.window)
        return false;
    g_window.unmanagedFullScreen = false;
    return SDL_SetWindowFullscreen(g_window.window, 0) == 0;
}

bool window_SetVSync(uint32_t on)
{
    if (window_IsHeadless())
        return true;
    SDL_Renderer* renderer = window_SdlRenderer();
    if (!renderer)
        return false;
    // A window's own surface is put to the display with no retrace to wait
    // for (SDL only sleeps as if there were one): the frame limit paces it,
    // and a frame can go up in part.
    if (g_window.intoSurface)
        return true;
    if (g_window.vsync == (on != 0))
        return true;
    if (SDL_RenderSetVSync(renderer, on ? 1 : 0) != 0)
        return false;
    g_window.vsync = on != 0;
    return true;
}

bool window_PresentsWithVSync() { return g_window.renderer && g_window.vsync && !window_IsHeadless(); }

} // namespace platform
