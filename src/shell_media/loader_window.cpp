#include "shell_media/loader_window.h"

#include "foundation/error_reporter.h"
#include "platform/clock.h"
#include "platform_media/dialogs.h"
#include "platform/heap.h"
#include "platform_media/window.h"
#include "platform_media/system_font.h"
#include "shell_media/dialog_box.h"
#include "shell_media/main_window.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

const double LOADER_MINIMUM_SECONDS = 1.5;

namespace {

enum : uint32_t {
    STEP_MS = 50,
    BUTTON_POLL_MS = 2,
    LOADER_HEAP_BYTES = 16u << 20,
    SETUP_BUTTON_RESULT = 1,
    // The setup-button dialog's life, as the loader thread sees it.
    BUTTON_NOT_SHOWN = 0,
    BUTTON_OPEN = 1,
    BUTTON_DONE = 2,
};


// Shared between the main thread and the loader thread.
struct LoaderWindowState {
    std::atomic<uint32_t> progress{0};
    std::atomic<uint32_t> painted{0};
    std::atomic<uint32_t> button{BUTTON_NOT_SHOWN};
    std::atomic<uint32_t> fullSetup{0};
    std::atomic<uint64_t> startTicks{0};
    // Someone sees the loader: only then does it stay up its minimum time.
    std::atomic<uint32_t> shown{0};
    // A repaint is due; the loader's dialogs paint it under themselves.
    std::atomic<uint32_t> repaint{0};
    uint32_t dialogFrames = 0; // main thread only
    LoaderPrepareFn prepare = nullptr; // main thread only
};

LoaderWindowState g_loaderWindow;

void repaintUnderDialog()
{
    if (g_loaderWindow.repaint.exchange(0))
        windows_Repaint();
    // Once the loader is on the screen, the time it stays up readies the
    // heap for the game's start after it (the display mode, the menu's
    // pictures and textures), which would otherwise take a page fault on
    // each page it first writes.
    if (++g_loaderWindow.dialogFrames == 2)
        platform::heap_Prepare(LOADER_HEAP_BYTES);
    // A frame later, the game's own preparations.
    if (g_loaderWindow.dialogFrames == 3 && g_loaderWindow.prepare)
        g_loaderWindow.prepare();
}

double elapsedSeconds()
{
    const uint64_t now = platform::clock_PerformanceCounter();
    const uint64_t start = g_loaderWindow.startTicks.load();
    return now > start ? static_cast<double>(now - start) / static_cast<double>(platform::clock_PerformanceFrequency())
                       : 0.0;
}

// Ends the setup-button dialog once it is open, unless it was used or is gone.
void closeSetupButton()
{
    while (!g_loaderWindow.fullSetup) {
        const uint32_t state = g_loaderWindow.button.load();
        if (state == BUTTON_DONE)
            return;
        if (state == BUTTON_OPEN && platform::dialog_EndModal(0))
            return;
        // The button opens within a dialog frame of the loader's start.
        platform::clock_SleepReal(BUTTON_POLL_MS);
    }
}

void loaderThread(LoaderStartFn start, void* parameter, uint32_t* result)
{
    *result = start(parameter);
    // The last step sleeps only to the minimum: the game goes on when it is
    // up, not up to a step later.
    for (double t = elapsedSeconds(); g_loaderWindow.shown && t < LOADER_MINIMUM_SECONDS; t = elapsedSeconds()) {
        windows_SetProgress(static_cast<uint32_t>(t * 100.0 / LOADER_MINIMUM_SECONDS));
        const auto left = static_cast<uint32_t>((LOADER_MINIMUM_SECONDS - t) * 1000.0) + 1;
        platform::clock_SleepReal(std::min<uint32_t>(STEP_MS, left));
    }
    windows_SetProgress(100);
    closeSetupButton();
}

bool runSetupButton()
{
    static const platform::DialogItem items[] = {
        {platform::DIALOG_BUTTON, "Device Setup", nullptr, nullptr, 0, 0, 0, SETUP_BUTTON_RESULT},
    };
    // Small, in the top right corner, 4 pixels from the edges.
    const platform::DialogSpec spec{"VRAX 2", LOADER_BUTTON_WIDTH, 0, items, 1, 0, 0, LOADER_BUTTON_MARGIN,
                                    LOADER_BUTTON_MARGIN};
    uint32_t result = 0;
    g_loaderWindow.button = BUTTON_OPEN;
    const bool ok = dlgbox_Run(&spec, &result);
    g_loaderWindow.button = BUTTON_DONE;
    if (ok && result == SETUP_BUTTON_RESULT) {
        LOG_INFO("Device setup menu");
        return true;
    }
    return false;
}

} // namespace

void windows_SetProgress(uint32_t stagePercent)
{
    const double byTime = g_loaderWindow.shown ? elapsedSeconds() * 100.0 / LOADER_MINIMUM_SECONDS : 100.0;
    const uint32_t shown = stagePercent < byTime ? stagePercent : static_cast<uint32_t>(byTime);
    if (shown != g_loaderWindow.painted.load()) {
        g_loaderWindow.painted = shown;
        g_loaderWindow.progress = shown;
        g_loaderWindow.repaint = 1;
        platform::window_PostEvent(platform::WindowEvent{platform::WINDOW_EVENT_PAINT, 0, 0, 0});
    }
}

void windows_PaintProgress(PaintCanvas* canvas)
{
    const uint32_t progress = g_loaderWindow.progress.load();
    if (!canvas || progress >= 100)
        return;
    char text[16];
    std::snprintf(text, sizeof text, "Loaded: %2u%%", progress);
    // Right-aligned on the widest text, so the number does not move about.
    const int32_t right = canvas->width - LOADER_BUTTON_MARGIN - LOADER_BUTTON_WIDTH - LOADER_PROGRESS_GAP;
    platform::sysfont_DrawText(canvas->pixels, canvas->pitch, canvas->width, canvas->height, 4,
                               right - platform::sysfont_TextWidth("Loaded: 99%"), LOADER_PROGRESS_TOP, text, 255,
                               255, 255);
}

uint32_t windows_GetProgress() { return g_loaderWindow.progress.load(); }

uint32_t windows_FullSetupChosen() { return g_loaderWindow.fullSetup.load(); }

void windows_SetLoaderPrepare(LoaderPrepareFn prepare) { g_loaderWindow.prepare = prepare; }

uint32_t windows_RunLoader(LoaderStartFn start, void* parameter, SetupRunnerFn setupRunner, uint32_t offerSetupButton)
{
    if (!start) {
        LOG_NULL_ARG();
        return 0;
    }
    windows_SetPaintHook(windows_PaintProgress);
    g_loaderWindow.shown = platform::dialog_Shown();
    g_loaderWindow.startTicks = platform::clock_PerformanceCounter();
    g_loaderWindow.progress = 0;
    g_loaderWindow.painted = 0;
    g_loaderWindow.button = offerSetupButton ? BUTTON_NOT_SHOWN : BUTTON_DONE;
    g_loaderWindow.fullSetup = 0;
    uint32_t threadResult = 0;
    std::thread thread;
    try {
        thread = std::thread(loaderThread, start, parameter, &threadResult);
    } catch (...) {
        LOG_ERROR("Couldn't create loader thread");
        windows_SetPaintHook(nullptr);
        return 0;
    }

    // The modal dialogs below keep the main thread; they repaint the
    // loader's picture under themselves as the percentage moves.
    g_loaderWindow.repaint = 1;
    g_loaderWindow.dialogFrames = 0;
    const platform::DialogFrameFn previousFrameHook = platform::dialog_SetFrameHook(repaintUnderDialog);
    bool failed = false;
    const bool fullSetup = !offerSetupButton || runSetupButton();
    if (fullSetup) {
        // Putting unknown device, sound driver and language choices on the
        // first entry is the caller's: they live in the configuration.
        if (!setupRunner) {
            LOG_ERROR("Must have a setup callback");
            failed = true;
        } else {
            g_loaderWindow.fullSetup = 1;
            if (setupRunner() != 1) {
                LOG_TRACE();
                failed = true;
            }
        }
        g_loaderWindow.button = BUTTON_DONE;
    }
    platform::dialog_SetFrameHook(previousFrameHook);
    thread.join();
    windows_SetPaintHook(nullptr);
    g_loaderWindow.shown = 0;
    return failed ? 0 : threadResult;
}
