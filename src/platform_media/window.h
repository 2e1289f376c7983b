// The one game window on SDL2 and the pump that turns SDL's events into the
// few window events the game handles. Headless (SDL_VIDEODRIVER=dummy) the same
// code runs without a display: the window counts as active and nothing waits
// for focus. SIGINT and SIGTERM arrive as a close of the window.
#pragma once
#include <cstdint>

namespace platform {

enum : uint32_t {
    WINDOW_EVENT_CLOSE = 1,    // close asked for (window button, SIGINT/SIGTERM)
    WINDOW_EVENT_ACTIVATE = 2, // value 1 gained focus, 0 lost it
    WINDOW_EVENT_KEY_UP = 3,   // value: the key's own character; scanCode
    WINDOW_EVENT_CHAR = 4,     // value: a typed Latin-1 character; count: repeats
    WINDOW_EVENT_PAINT = 5,    // the window needs drawing again
};

struct WindowEvent {
    uint32_t kind;
    uint32_t value;
    uint32_t count;
    uint32_t scanCode;
};

// Takes SIGINT and SIGTERM for the game from the first instant (main calls
// it before anything else): one that arrives before the window exists is kept
// and comes as a close at the first pump, never as the default action that
// would end the program with no shut-down. Signals the program was started
// with blocked are let through. SDL leaves signals that have a handler alone.
uint32_t window_CatchCloseSignals();
// A close the program asks of itself, taken as SIGTERM's: the next pump
// brings it as WINDOW_EVENT_CLOSE, and waits on the system give up.
void window_AskClose();

// Starts SDL video. True on success. With a display, message boxes
// (message_box.h) are shown over the window from then on.
bool window_Init();
void window_Quit();
// Whether it runs without a display (dummy or offscreen video driver).
bool window_IsHeadless();

// Creates the hidden window with the given client size, centred on the screen.
bool window_Create(const char* title, int32_t width, int32_t height);
bool window_Destroy();
bool window_Exists();
bool window_Show(); // show, raise and focus
bool window_Hide();
bool window_Minimise();
bool window_Maximise();
bool window_Restore();
// Sizes the window to a display mode, full screen or as a centred window.
bool window_SetDisplayMode(int32_t width, int32_t height, uint32_t fullScreen);
bool window_GetSize(int32_t* width, int32_t* height);
bool window_IsFullScreen();
// The size of the desktop the window is on.
bool window_GetDesktopSize(int32_t* width, int32_t* height);

// A place in the output: left, top, width, height.
struct WindowRect {
    int32_t x, y, width, height;
};
// Where a frame of width x height goes in an output of outWidth x
// outHeight: as large as fits with its aspect kept, centred.
WindowRect window_FitFrame(int32_t outWidth, int32_t outHeight, int32_t width, int32_t height);
// Output units per frame unit of the last frame presented (1 before any):
// the pointer moves through the same scaling.
float window_PresentScale();

bool window_ShowCursor(uint32_t visible);
// Moves the window's pointer to a position of the frame (nothing happens
// headless), placed as the frames are; the move itself is not reported as
// mouse movement.
bool window_WarpPointer(int32_t x, int32_t y);
// Keeps the mouse inside the window; true once held (always headless).
bool window_CaptureMouse(uint32_t on);
bool window_HasFocus();

// Drains SDL's queue; input state is updated and window events are queued.
bool window_Pump();
// Takes the oldest queued window event: true, or false when none is waiting.
bool window_NextEvent(WindowEvent* event);
// Waits until input or a window event is waiting to be pumped, at most
// `milliseconds`: true when one is, false when the time ran out. Nothing is taken
// off the queue; the next pump reads it. A close by signal ends the wait
// by the next time SDL looks again (a millisecond where it polls devices).
bool window_WaitForEvent(uint32_t milliseconds);
// Queues a window event of our own (a repaint request, say); any thread.
void window_PostEvent(const WindowEvent& event);

// Hands a finished frame to the screen: 16-bit 565 or 32-bit 8888 pixels,
// scaled to fill the window or screen with its aspect kept, centred, each
// pixel a sharp block (nearest neighbour). True on success.
bool window_Present(const void* pixels, int32_t pitch, int32_t width, int32_t height, int32_t bitsPerPixel);
// The same for any 16- or 32-bit layout given by its colour masks.
bool window_PresentMasks(const void* pixels, int32_t pitch, int32_t width, int32_t height, int32_t bitsPerPixel,
                             uint32_t redMask, uint32_t greenMask, uint32_t blueMask, uint32_t alphaMask);
// Makes ahead of time the texture frames of that size and depth (16 or 32,
// as window_Present) go to and has the renderer draw through it once, unseen:
// the first such present finds both ready. Main thread, between frames; a
// present of another size or format makes its own. 0 headless or on failure.
bool window_PrepareFrame(int32_t width, int32_t height, int32_t bitsPerPixel);
// Back to the desktop: a full-screen window becomes a plain window.
bool window_LeaveFullScreen();
// Whether presents wait for the display's vertical retrace, as the flip
// asks. Headless there is no retrace: nothing waits; nor where SDL's
// software renderer draws into the window's own surface (the frame limit
// paces it). True when set, headless or drawn into the window's surface.
bool window_SetVSync(uint32_t on);
// Whether a present waits for the retrace, so the display paces the frames.
bool window_PresentsWithVSync();
// How the frames reach the window, once the first window drawing chose it:
// through SDL's renderer of the graphics library where the display has
// hardware to draw with, else through SDL's software renderer into the
// window's own surface, which loads no graphics library (a library drawing
// in software would only copy what our rasterizer drew). The text says which
// and why; null before the choice (and headless, where nothing is shown).
const char* window_PresentPath();

// The window as an opaque handle that devices attach to; null when there is
// none. Only the platform layer knows what it points at.
void* window_Handle();

} // namespace platform
