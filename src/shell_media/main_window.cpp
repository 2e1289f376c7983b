/*
 * Keeps the state of one window and turns the platform's window events into input ring entries,
 * repaints and two flags, active and quit. A run creates and shows the window, calls the callback,
 * shows a pending error text and destroys the window. The message pump empties the event queue
 * first and only then compares the active flag with the value it last acted on, which starts the
 * deactivation or reactivation sequence. Layers above take part through hooks kept in the same
 * state, and a failed restore ends the game through the quit flag.
 */
#include "shell_media/main_window.h"

#include "foundation/error_reporter.h"
#include "foundation/timers.h"
#include "platform/clock.h"
#include "platform/open_document.h"
#include "platform_media/message_box.h"
#include "platform_media/window.h"
#include "shell/input_rings.h"
#include "shell/window_handle.h"

#include <utility>

const char windows_Title[] = "VRAX 2";

namespace {

enum : uint32_t {
    INACTIVE_SLEEP_MS = 50,
    // With 20 attempts and 50 ms after each failed one, a refused capture holds the caller for
    // about a second.
    CAPTURE_RETRY_MS = 50,
    CAPTURE_ATTEMPTS = 20,
    REPEAT_COUNT_MASK = 15,
};

struct WindowState {
    uint32_t cursorMode = CURSOR_MODE_LOADER;
    uint32_t active = 1;
    // The activity the pump last acted on; it differs from active only between an activation event
    // and the pump's check after the queue is empty.
    uint32_t lastActive = 1;
    uint32_t quit = 0;
    PaintHook paintHook = nullptr;
    LoaderPainter loaderPainter = nullptr;
    ActivationHook restoreHook = nullptr;
    ActivationHook deactivatedHook = nullptr;
    ActivationHook reactivatedHook = nullptr;
    uint32_t reactivationDelayMs = 1000;
};

WindowState g_mainWindow;

// The capture is retried a bounded number of times: a window manager that
// refuses the grab must not hang the game.
void captureMouse()
{
    for (uint32_t i = 0; i < CAPTURE_ATTEMPTS; ++i) {
        if (platform::window_CaptureMouse(1))
            return;
        platform::clock_SleepReal(CAPTURE_RETRY_MS);
    }
    LOG_WARNING("Couldn't capture the mouse");
}

// Activation and close are only noted here; the pump acts on them once the queue is empty, so the
// slow reactivation never runs in the middle of the events.
void dispatch(const platform::WindowEvent& e)
{
    switch (e.kind) {
    case platform::WINDOW_EVENT_CLOSE: g_mainWindow.quit = 1; break;
    case platform::WINDOW_EVENT_ACTIVATE: g_mainWindow.active = e.value ? 1 : 0; break;
    case platform::WINDOW_EVENT_KEY_UP: input_PushKeyEvent(KEY_EVENT_RELEASE, 0, static_cast<uint8_t>(e.value)); break;
    case platform::WINDOW_EVENT_CHAR: {
        // The rings take single bytes, so a zero or a character above 0xFF is dropped.
        if (!e.value || e.value > 0xFF)
            break;
        // Only the low four bits count, so one event pushes at most 15 characters. The character
        // ring gets each repeat on its own, the key ring one event carrying the number.
        const uint32_t repeats = e.count & REPEAT_COUNT_MASK;
        for (uint32_t i = 0; i < repeats; ++i)
            input_PushChar(static_cast<uint8_t>(e.value));
        input_PushKeyEvent(KEY_EVENT_CHAR, repeats, static_cast<uint8_t>(e.value));
        break;
    }
    case platform::WINDOW_EVENT_PAINT: windows_Repaint(); break;
    default: break;
    }
}

void deactivated()
{
    timer_PauseAll();
    platform::window_Minimise();
    // The process priority stays: a Linux process may not raise it back.
    if (g_mainWindow.deactivatedHook)
        g_mainWindow.deactivatedHook();
    LOG_INFO("Application deactivated");
}

// The order matters: the display and the mouse come back first, then the restore hook runs, and
// the delay passes while the timers are still paused, so that none of it counts as game time.
void reactivated()
{
    platform::window_ShowCursor(0);
    platform::window_Maximise();
    captureMouse();
    if (g_mainWindow.restoreHook && !g_mainWindow.restoreHook()) {
        LOG_TRACE();
        // The rest of the sequence still runs after a failed restore; the pump then returns 0 to
        // its caller.
        g_mainWindow.quit = 1;
    }
    if (g_mainWindow.reactivationDelayMs)
        platform::clock_SleepReal(g_mainWindow.reactivationDelayMs);
    timer_ResumeAll();
    if (g_mainWindow.reactivatedHook)
        g_mainWindow.reactivatedHook();
    LOG_INFO("Application reactivated");
}

} // namespace

bool windows_Create(int32_t width, int32_t height)
{
    if (!platform::window_Init() || !platform::window_Create(windows_Title, width, height)) {
        LOG_ERROR("Couldn't create window");
        return false;
    }
    windows_SetHwnd(platform::window_Handle());
    // Both flags start equal, so a change left over from an earlier window can't start a
    // reactivation.
    g_mainWindow.active = g_mainWindow.lastActive = 1;
    g_mainWindow.quit = 0;
    return true;
}

bool windows_Destroy()
{
    // A close asked of this window ends with it: polls without a window
    // (headless runs) must not find it still pending.
    g_mainWindow.quit = 0;
    // The handle is withdrawn before the window goes, so that nobody fetches one to a destroyed
    // window.
    windows_SetHwnd(nullptr);
    return platform::window_Destroy();
}

bool windows_Show() { return platform::window_Show(); }

bool windows_Hide() { return platform::window_Hide(); }

uint32_t windows_Run(WindowCallback callback, void* argument)
{
    windows_ClearErrorMessage();
    if (!callback) {
        LOG_NULL_ARG();
        return 0;
    }
    // The loader's background and logos come through the renderer's picture
    // loaders: the application loads them around the loader run and paints
    // them through the loader painter.
    if (!windows_Create(LOADER_WIDTH, LOADER_HEIGHT))
        return 0;
    // Set directly: windows_SetCursorMode would also send capture, cursor and restore calls to the
    // window.
    g_mainWindow.cursorMode = CURSOR_MODE_LOADER;
    uint32_t result = 0;
    // When the window can't be shown the callback is skipped and the result stays 0, but the error
    // box and the destruction below still follow.
    if (windows_Show())
        result = callback(argument);
    windows_ShowErrorMessage();
    if (!windows_Destroy())
        LOG_ERROR("Couldn't destroy window");
    return result;
}

// Any mode other than the loader's hides the cursor, maximises and captures the mouse, which can
// block for as long as captureMouse retries.
uint32_t windows_SetCursorMode(uint32_t mode)
{
    const uint32_t previous = g_mainWindow.cursorMode;
    g_mainWindow.cursorMode = mode;
    if (mode == CURSOR_MODE_LOADER) {
        platform::window_CaptureMouse(0);
        platform::window_ShowCursor(1);
        platform::window_Restore();
    } else {
        platform::window_ShowCursor(0);
        platform::window_Maximise();
        captureMouse();
    }
    return previous;
}

uint32_t windows_GetCursorMode() { return g_mainWindow.cursorMode; }

uint32_t windows_PumpMessages()
{
    for (;;) {
        platform::window_Pump();
        platform::WindowEvent e;
        while (platform::window_NextEvent(&e))
            dispatch(e);
        if (g_mainWindow.active != g_mainWindow.lastActive) {
            // Taken over in loader mode too, so that a later switch to game mode doesn't act on an
            // old change. Off and on again within one emptying of the queue counts as no change.
            g_mainWindow.lastActive = g_mainWindow.active;
            if (g_mainWindow.cursorMode == CURSOR_MODE_GAME) {
                if (g_mainWindow.active)
                    reactivated();
                else
                    deactivated();
            }
        }
        // A close ends the wait for reactivation too, so a signal stops a
        // game that is in the background.
        if (g_mainWindow.active || g_mainWindow.quit)
            return g_mainWindow.quit != 1;
        // Reached only while inactive and not closing, in loader mode as well; the sleep keeps the
        // wait from using a whole processor.
        platform::clock_SleepReal(INACTIVE_SLEEP_MS);
    }
}

uint32_t windows_Update() { return windows_PumpMessages(); }

uint32_t windows_IsActive() { return g_mainWindow.active; }

uint32_t windows_QuitRequested() { return g_mainWindow.quit; }

// Only stored here: windows_Repaint calls the loader painter, and the hook is read back through
// windows_GetPaintHook.
PaintHook windows_SetPaintHook(PaintHook hook) { return std::exchange(g_mainWindow.paintHook, hook); }

void windows_Repaint()
{
    if (g_mainWindow.cursorMode == CURSOR_MODE_LOADER && g_mainWindow.loaderPainter)
        g_mainWindow.loaderPainter();
}

PaintHook windows_GetPaintHook() { return g_mainWindow.paintHook; }

LoaderPainter windows_SetLoaderPainter(LoaderPainter painter) { return std::exchange(g_mainWindow.loaderPainter, painter); }

ActivationHook windows_SetRestoreHook(ActivationHook hook) { return std::exchange(g_mainWindow.restoreHook, hook); }

ActivationHook windows_SetDeactivatedHook(ActivationHook hook) { return std::exchange(g_mainWindow.deactivatedHook, hook); }

ActivationHook windows_SetReactivatedHook(ActivationHook hook) { return std::exchange(g_mainWindow.reactivatedHook, hook); }

uint32_t windows_SetReactivationDelay(uint32_t milliseconds)
{
    return std::exchange(g_mainWindow.reactivationDelayMs, milliseconds);
}

bool windows_OpenDocument(const char* target, const char* gameFolder)
{
    if (!target) {
        LOG_NULL_ARG();
        return false;
    }
    switch (platform::desktop_Open(target, gameFolder)) {
    case platform::OPEN_STARTED: return true;
    case platform::OPEN_REFUSED:
        LOG_WARNING("windows_OpenDocument: Not a web address or a file of the game folder: ", target);
        return false;
    default: LOG_ERROR("windows_OpenDocument: Couldn't start the program for ", target); return false;
    }
}

void windows_ShowErrorMessage()
{
    const char* text = windows_GetErrorMessage();
    if (!text)
        return;
    // Hiding the window before the box is the window service's business: its
    // message-box shower does it when it takes over from the stderr fallback.
    platform::messagebox_Show("Error!", text, platform::MessageBoxIcon::Stop);
}
