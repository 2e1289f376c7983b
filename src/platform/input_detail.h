// Inside the platform layer only: the window's pump hands every SDL event to
// the input module before it turns the rest into window events.
#pragma once
#include <SDL2/SDL.h>

namespace platform::sysinput_detail {
// Updates key, mouse and joystick state from one event.
void handleEvent(const SDL_Event& event);
}
