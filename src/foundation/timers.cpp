#include "foundation/timers.h"

#include "foundation/error_reporter.h"
#include "platform/clock.h"

#include <cmath>

namespace {

using ClockFn = double (*)();

struct TimersState {
    ClockFn clock = &timer_ClockPerformanceCounter;
    bool counterStarted = false;
    uint64_t counterStart = 0;
    bool systemStarted = false;
    uint32_t systemStart = 0;
    uint32_t paused = 0;
    double pauseStart = 0.0;
    double offset = 0.0; // the total paused time, negated
};

TimersState g_timers;

// Stands still at the pause start while the application is paused, so a timer
// updated during a pause does not see the time base step back at the resume.
double timeBase() { return (g_timers.paused ? g_timers.pauseStart : g_timers.clock()) + g_timers.offset; }

} // namespace

double timer_ClockPerformanceCounter()
{
    uint64_t now = platform::clock_PerformanceCounter();
    if (!g_timers.counterStarted) {
        g_timers.counterStarted = true;
        g_timers.counterStart = now;
    }
    return double(now - g_timers.counterStart) / double(platform::clock_PerformanceFrequency());
}

double timer_ClockSystem()
{
    uint32_t now = platform::clock_Milliseconds();
    if (!g_timers.systemStarted) {
        g_timers.systemStarted = true;
        g_timers.systemStart = now;
    }
    return double(uint32_t(now - g_timers.systemStart)) * 0.001;
}

void timer_UsePerformanceCounter() { g_timers.clock = &timer_ClockPerformanceCounter; }

void timer_UseSystemClock() { g_timers.clock = &timer_ClockSystem; }

uint32_t timer_IsSystemClock() { return g_timers.clock == &timer_ClockSystem; }

double timer_ReadClock() { return g_timers.clock(); }

uint32_t timer_WrappedMilliseconds(double seconds)
{
    // Wrapped before the cast: a double past 2^32 cast straight to 32 bits
    // is undefined, and a frame clock that steps a fixed time per frame
    // reaches that in minutes of an idle menu drawing nothing. The remainder
    // is exact, and its fraction goes with the cast.
    const double ms = seconds * 1000.0;
    if (!(ms > 0.0) || !std::isfinite(ms))
        return 0;
    return uint32_t(std::fmod(ms, 4294967296.0));
}

uint32_t timer_Reset(Timer* timer)
{
    if (!timer) {
        LOG_NULL_ARG();
        return 0;
    }
    timer->flags = 0;
    timer->accumulated = 0.0;
    timer->delta = 0.0;
    timer->last = timeBase();
    return 1;
}

double timer_Update(Timer* timer)
{
    if (!timer) {
        LOG_NULL_ARG();
        return 0.0;
    }
    double now = timeBase();
    if ((timer->flags & TIMER_PAUSED) || g_timers.paused) {
        timer->delta = 0.0;
    } else {
        timer->delta = now - timer->last;
        timer->accumulated += timer->delta;
    }
    timer->last = now;
    return timer->accumulated;
}

void timer_Pause(Timer* timer)
{
    if (timer)
        timer->flags |= TIMER_PAUSED;
}

void timer_Resume(Timer* timer)
{
    if (!timer || !(timer->flags & TIMER_PAUSED))
        return;
    timer->flags &= ~uint32_t(TIMER_PAUSED);
    // A timer not updated while paused would otherwise count the pause.
    timer->last = timeBase();
}

uint32_t timer_PauseAll()
{
    if (g_timers.paused)
        return 0;
    g_timers.paused = 1;
    g_timers.pauseStart = timer_ReadClock();
    return 1;
}

uint32_t timer_ResumeAll()
{
    if (!g_timers.paused)
        return 0;
    g_timers.paused = 0;
    g_timers.offset += g_timers.pauseStart - timer_ReadClock();
    return 1;
}

void timer_Restart()
{
    g_timers.clock = &timer_ClockPerformanceCounter;
    g_timers.counterStarted = false;
    g_timers.counterStart = 0;
    g_timers.systemStarted = false;
    g_timers.systemStart = 0;
    g_timers.paused = 0;
    g_timers.pauseStart = 0.0;
    g_timers.offset = 0.0;
}
