#include "app/main_frame.h"

#include "app/close_at_step.h"
#include "app/event_script.h"
#include "app/sound_capture.h"
#include "foundation/error_reporter.h"
#include "multiplayer/multi_loop.h"
#include "platform/clock.h"
#include "platform_media/window.h"
#include "race/race_setup.h"
#include "renderer/drender.h"
#include "renderer/frame_present.h"
#include "shell/config_values.h"
#include "shell_media/frame_hooks.h"
#include "shell_media/input_poll.h"
#include "shell_media/main_window.h"

#include <cstdio>

namespace {

// The "VSync" choice of the advanced graphics flags.
constexpr uint32_t kVSyncFlag = 0x80;
// Frames a second standing in for a retrace the display cannot wait for.
constexpr uint32_t kRetraceStandIn = 60;

struct FrameState {
    uint64_t due = 0;        // wall clock: when the next paced frame may show; 0 before the first
    uint64_t wallShown = 0;  // wall clock of the last frame held to it (FRAME_PRESENT_WALL_CLOCK)
    uint64_t firstShown = 0; // wall clock of the first frame shown
    FramePacing pacing{};
    bool pathLogged = false; // how the frames reach the window
    uint32_t graphics = 0;   // the player's graphics choices, as the race set-up last told them
};

FrameState g_mainFrame;

// Holds the frame until its time. The next frame's time follows this one's,
// so an early frame does not move the beat; a frame that came more than a
// frame late starts the beat afresh rather than hurrying the next ones. With
// a fixed frame time the wait is asked of the clock, which skips it.
//
// The frame is drawn before the wait: the rasterizer draws what was queued
// when something needs the pixels, which would otherwise be the flip after
// the wait, so every change in a frame's drawing time went straight into
// the time between two shown frames instead of into the wait.
void pace(uint64_t period)
{
    ++g_mainFrame.pacing.paced;
    if (drender_IsInitiated())
        drender_FinishDrawing();
    if (platform::clock_FixedFrameNanoseconds()) {
        platform::clock_SleepNanoseconds(period);
        return;
    }
    const uint64_t now = platform::clock_WallNanoseconds();
    if (g_mainFrame.due > now) {
        platform::clock_SleepNanoseconds(g_mainFrame.due - now);
        ++g_mainFrame.pacing.waited;
        g_mainFrame.pacing.waitedNanoseconds += g_mainFrame.due - now;
    }
    const uint64_t shown = platform::clock_WallNanoseconds();
    g_mainFrame.due = g_mainFrame.due && shown < g_mainFrame.due + period ? g_mainFrame.due + period : shown + period;
}

// A frame of a fixed frame time held to at least that time on the wall
// clock; a frame already later than a frame past the last starts afresh.
void holdToWallClock(uint64_t frame)
{
    const uint64_t now = platform::clock_WallNanoseconds();
    const uint64_t due = g_mainFrame.wallShown + frame;
    if (g_mainFrame.wallShown && now < due && due - now < frame + 1)
        platform::clock_SleepReal(uint32_t((due - now) / 1000000));
    g_mainFrame.wallShown = platform::clock_WallNanoseconds();
}

bool present(uint32_t flags)
{
    if (flags & FRAME_PRESENT_WALL_CLOCK)
        if (const uint64_t frame = platform::clock_FixedFrameNanoseconds())
            holdToWallClock(frame);
    // The menus take the player's choice as the race does.
    const bool vsyncChosen = (g_mainFrame.graphics & kVSyncFlag) != 0;
    if (drender_IsInitiated())
        drender_SetVSync(vsyncChosen ? 1 : 0);
    if (!(flags & FRAME_PRESENT_UNPACED) && !platform::window_PresentsWithVSync()) {
        // A retrace chosen that this display cannot wait for is held to a
        // retrace's usual rate rather than run as fast as frames can be made.
        uint32_t limit = main_Settings.frameLimit;
        if (!limit && vsyncChosen)
            limit = kRetraceStandIn;
        if (const uint64_t period = main_FramePeriod(limit))
            pace(period);
    }
    const int shown = frame_Show();
    if (!g_mainFrame.pathLogged) {
        if (const char* path = platform::window_PresentPath()) {
            LOG_INFO("Frames shown through ", path);
            g_mainFrame.pathLogged = true;
        }
    }
    soundcapture_Presented();
    if (windows_QuitRequested())
        ++g_mainFrame.pacing.afterClose;
    const uint64_t now = platform::clock_WallNanoseconds();
    if (!g_mainFrame.pacing.shown++)
        g_mainFrame.firstShown = now;
    g_mainFrame.pacing.shownNanoseconds = now - g_mainFrame.firstShown;
    return shown == 1;
}

// Nothing on the screen moves until input arrives or the time is up: the
// loop sleeps in the window's event wait, not a frame period at a time. On a
// fixed frame time the run's time is not the wall clock's, so nothing waits.
uint32_t idle(uint32_t milliseconds)
{
    ++g_mainFrame.pacing.idled;
    if (platform::clock_FixedFrameNanoseconds())
        return 0;
    return platform::window_WaitForEvent(milliseconds);
}

// The race set-up tells the choices when the frame function starts
// listening and whenever they change (the settings taken in, a menu's
// graphics page), not at every present.
void graphicsChosen(uint32_t flags) { g_mainFrame.graphics = flags; }

} // namespace

uint64_t main_FramePeriod(uint32_t framesPerSecond)
{
    return framesPerSecond ? 1000000000u / uint64_t(framesPerSecond) : 0;
}

uint32_t main_Frame(uint32_t work, uint32_t argument)
{
    // Every frame reaches here, those made inside one call too (a race
    // load's): a network game's link is kept alive from each.
    multi_KeepAlive();
    switch (work) {
    case FRAME_WORK_POLL:
        // A run's scripted mouse arrives as a real one would, before the pump.
        eventscript_Poll();
        closeat_Poll();
        return input_Update(argument);
    case FRAME_WORK_PRESENT: return present(argument);
    case FRAME_WORK_IDLE: return idle(argument);
    default: return 0;
    }
}

void main_FrameInstall()
{
    g_mainFrame = FrameState{};
    FrameHooks hooks;
    hooks.frame = main_Frame;
    framehooks_Set(&hooks);
    race_SetGraphicsListener(graphicsChosen);
}

void main_FrameRemove()
{
    race_SetGraphicsListener(nullptr);
    framehooks_Set(nullptr);
    eventscript_Remove();
    closeat_Remove();
}

FramePacing main_FramePacing() { return g_mainFrame.pacing; }

void main_FrameLog()
{
    const FramePacing& p = g_mainFrame.pacing;
    if (!p.shown)
        return;
    char text[200];
    std::snprintf(text, sizeof text,
                  "%llu shown in %.3f s, %llu paced, %llu waited for %.3f s, %llu idle, %llu after the close",
                  static_cast<unsigned long long>(p.shown), double(p.shownNanoseconds) / 1e9,
                  static_cast<unsigned long long>(p.paced), static_cast<unsigned long long>(p.waited),
                  double(p.waitedNanoseconds) / 1e9, static_cast<unsigned long long>(p.idled),
                  static_cast<unsigned long long>(p.afterClose));
    LOG_INFO("Frames: ", text);
}
