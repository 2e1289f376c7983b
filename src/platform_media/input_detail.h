// Inside the platform layer only: the window's pump hands every SDL event to
// the input module before it turns the rest into window events.
#pragma once
#include <SDL2/SDL.h>

#include <cstdint>

namespace platform::sysinput_detail {
// Updates key, mouse and joystick state from one event.
void handleEvent(const SDL_Event& event);
// The open SDL joystick of a listed device id; null for other devices and
// unplugged ones.
SDL_Joystick* joystickOf(uint32_t id);
// The control character of Enter, Escape, Backspace and Tab (SDL's text
// events leave them out); 0 for other keys.
uint16_t controlCharacterOf(SDL_Keycode sym);
} // namespace platform::sysinput_detail
