/*
 * Fills in SDL events and pushes them onto SDL's queue, where the program's event pump finds them.
 * AwayFromTheGame builds on this with a second thread: the deactivated hook sets g_away and wakes
 * that thread, which then posts the focus gain. The flag and the earlier hook are shared globals,
 * so only one such object may live at a time.
 */
#include "support/sdl_events.h"

#include "platform_media/input.h"
#include "platform_media/window.h"
#include "platform_media/window_detail.h"

#include <SDL2/SDL.h>

#include "shell_media/main_window.h"

#include <atomic>
#include <cstring>

namespace inject {

void key(uint32_t scanCode, bool down, uint16_t modifiers)
{
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    // The scan code is translated to SDL's numbering first; the key symbol then follows from the
    // current keyboard layout.
    e.key.keysym.scancode = static_cast<SDL_Scancode>(platform::sysinput_SdlFromScanCode(scanCode));
    e.key.keysym.sym = SDL_GetKeyFromScancode(e.key.keysym.scancode);
    e.key.keysym.mod = modifiers;
    SDL_PushEvent(&e);
}

void tap(uint32_t scanCode, uint16_t modifiers)
{
    key(scanCode, true, modifiers);
    key(scanCode, false, modifiers);
}

void text(const char* utf8)
{
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    // The event was zeroed, so leaving the last byte alone keeps the text null-terminated. Longer
    // text is cut.
    std::strncpy(e.text.text, utf8, sizeof(e.text.text) - 1);
    SDL_PushEvent(&e);
}

void mouseButton(uint8_t button, bool down)
{
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = button;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    SDL_PushEvent(&e);
}

void mouseMotion(int32_t dx, int32_t dy)
{
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.xrel = dx;
    e.motion.yrel = dy;
    SDL_PushEvent(&e);
}

void mouseWheel(int32_t notches)
{
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = notches;
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    SDL_PushEvent(&e);
}

void windowEvent(uint8_t which)
{
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = which;
    // Without a window the id stays 0.
    if (SDL_Window* w = platform::window_SdlWindow())
        e.window.windowID = SDL_GetWindowID(w);
    SDL_PushEvent(&e);
}

void quit()
{
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
}

namespace {
std::atomic<bool> g_away{false};
ActivationHook g_earlierDeactivatedHook = nullptr;

// Runs as the deactivated hook. It passes on the earlier hook's answer, or 1 when there was none.
uint32_t tookTheLoss()
{
    g_away = true;
    g_away.notify_all();
    return g_earlierDeactivatedHook ? g_earlierDeactivatedHook() : 1;
}
} // namespace

AwayFromTheGame::AwayFromTheGame(std::function<void()> whileAway)
{
    // The flag is cleared and the hook set before the focus loss is posted; otherwise the loss
    // could be taken unnoticed and the thread would wait on.
    g_away = false;
    g_earlierDeactivatedHook = windows_SetDeactivatedHook(&tookTheLoss);
    windowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    m_back = std::thread([whileAway = std::move(whileAway)] {
        // Returns at once if the flag is already true, so a loss taken before the thread gets here
        // is not missed.
        g_away.wait(false);
        if (whileAway)
            whileAway();
        windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    });
}

AwayFromTheGame::~AwayFromTheGame()
{
    // A game that never took the loss (a failed test) does not hang it.
    g_away = true;
    g_away.notify_all();
    // The join comes before the hook is put back, and a thread released only now still runs
    // whileAway and posts the focus gain.
    m_back.join();
    windows_SetDeactivatedHook(g_earlierDeactivatedHook);
}

} // namespace inject
