#include "foundation/timers.h"

#include "foundation/error_reporter.h"
#include "platform/clock.h"

namespace {

using ClockFn = double (*)();

ClockFn g_clock = &timer_ClockPerformanceCounter;
bool g_counterStarted = false;
uint64_t g_counterStart = 0;
bool g_systemStarted = false;
uint32_t g_systemStart = 0;
uint32_t g_paused = 0;
double g_pauseStart = 0.0;
double g_offset = 0.0; // the total paused time, negated

// Stands still at the pause start while the application is paused, so a timer
// updated during a pause does not see the time base step back at the resume.
double timeBase() { return (g_paused ? g_pauseStart : g_clock()) + g_offset; }

} // namespace

double timer_ClockPerformanceCounter()
{
    uint64_t now = platform::clock_PerformanceCounter();
    if (!g_counterStarted) {
        g_counterStarted = true;
        g_counterStart = now;
    }
    return double(now - g_counterStart) / double(platform::clock_PerformanceFrequency());
}

double timer_ClockSystem()
{
    uint32_t now = platform::clock_Milliseconds();
    if (!g_systemStarted) {
        g_systemStarted = true;
        g_systemStart = now;
    }
    return double(uint32_t(now - g_systemStart)) * 0.001;
}

void timer_UsePerformanceCounter() { g_clock = &timer_ClockPerformanceCounter; }

void timer_UseSystemClock() { g_clock = &timer_ClockSystem; }

uint32_t timer_IsSystemClock() { return g_clock == &timer_ClockSystem; }

double timer_ReadClock() { return g_clock(); }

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
    if ((timer->flags & TIMER_PAUSED) || g_paused) {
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
    if (g_paused)
        return 0;
    g_paused = 1;
    g_pauseStart = timer_ReadClock();
    return 1;
}

uint32_t timer_ResumeAll()
{
    if (!g_paused)
        return 0;
    g_paused = 0;
    g_offset += g_pauseStart - timer_ReadClock();
    return 1;
}

void timer_Restart()
{
    g_clock = &timer_ClockPerformanceCounter;
    g_counterStarted = false;
    g_counterStart = 0;
    g_systemStarted = false;
    g_systemStart = 0;
    g_paused = 0;
    g_pauseStart = 0.0;
    g_offset = 0.0;
}
