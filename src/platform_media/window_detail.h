// Inside the platform layer only: a modal dialog draws itself over the last
// frame the game presented, and frames presented while it runs wait for the
// dialog's next frame instead of covering it.
#pragma once
#include <SDL2/SDL.h>

#include <atomic>
#include <cstdint>

namespace platform {
// SDL objects for the other platform services (dialogs); null when absent.
SDL_Window* window_SdlWindow();
SDL_Renderer* window_SdlRenderer();
} // namespace platform

namespace platform::window_detail {
void holdPresent(bool on);
// Copies the last presented frame onto the renderer, scaled to the window;
// nothing when none was presented.
void drawLastFrame(SDL_Renderer* renderer);
// A modal dialog's frame, shown by the window's one presenter: the last
// frame the game presented as its backdrop, drawOver's picture over it; then
// held to the dialog's frame time, cut short once *interrupt is set (an end
// asked from another thread closes the dialog at once, not a frame later).
void presentDialogFrame(SDL_Renderer* renderer, void (*drawOver)(void* context), void* context,
                        const std::atomic<uint32_t>* interrupt);
// Whether a window manager looks after the window's full-screen state. On
// X11 one that keeps the desktop conventions says so on the root window; on
// other systems, and when it cannot be told, one is taken to run.
bool windowManagerRuns(SDL_Window* window);
// Whether the window's X server lets a graphics library draw with the
// hardware (it offers DRI3 or DRI2); true on other systems and when it
// cannot be told. A virtual display (Xvfb, a VNC server) or a remote one
// does not.
bool displayDrawsDirectly(SDL_Window* window);
} // namespace platform::window_detail
