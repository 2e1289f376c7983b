// Inside the platform layer only: a modal dialog draws itself over the last
// frame the game presented, and frames presented while it runs wait for the
// dialog's next frame instead of covering it.
#pragma once
#include <SDL2/SDL.h>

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
