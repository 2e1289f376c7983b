// Injects SDL events the way a person's keyboard, mouse and window would
// produce them; the game's pump picks them up like real ones.
#pragma once
#include <cstdint>
#include <functional>
#include <thread>

namespace inject {
// Key by scan code (Enter 28 ...), with SDL modifier bits (KMOD_SHIFT ...).
void key(uint32_t scanCode, bool down, uint16_t modifiers = 0);
// Press and release.
void tap(uint32_t scanCode, uint16_t modifiers = 0);
// Typed text, UTF-8.
void text(const char* utf8);
// SDL button number (SDL_BUTTON_LEFT ...).
void mouseButton(uint8_t button, bool down);
void mouseMotion(int32_t dx, int32_t dy);
void mouseWheel(int32_t notches);
// SDL_WINDOWEVENT_* of the game window.
void windowEvent(uint8_t which);
void quit();

// A person leaves the game window and comes back: the focus loss is posted
// at once; another thread posts the focus gain once the game has taken the
// loss (its deactivated hook ran, chained to any hook set before), after
// running whileAway there. The game's pump waits in between. Only for a
// window in the game's cursor mode, which deactivates.
class AwayFromTheGame {
public:
    explicit AwayFromTheGame(std::function<void()> whileAway = {});
    ~AwayFromTheGame(); // joins the thread and puts the earlier hook back
    AwayFromTheGame(const AwayFromTheGame&) = delete;
    AwayFromTheGame& operator=(const AwayFromTheGame&) = delete;

private:
    std::thread m_back;
};
} // namespace inject
