#include "race/frame_clock.h"

#include "foundation/timers.h"
#include "platform/clock.h"

namespace {

constexpr double kMaxFrameSeconds = 0.625;

struct FrameClockState {
    uint32_t last = 0; // ticks at the last reading
    float timeScale = 0.0f;
    double speedFactor = 1.0;
};

FrameClockState g_frameClock;

// One frame's ticks against the last reading; the reading moves on.
uint32_t measure(double* seconds)
{
    uint32_t now = 0;
    game_ClockTicks(&now);
    const uint32_t ticks = uint32_t(double(now - g_frameClock.last) * 0.0001 * 10000.0);
    g_frameClock.last += ticks;
    double s = ticks * 0.0001;
    if (g_frameClock.timeScale > 0.0f) {
        // A fixed frame longer than the limit would be dropped every time.
        s = 1.0 / double(g_frameClock.timeScale);
        if (s > kMaxFrameSeconds)
            s = kMaxFrameSeconds;
    } else if (g_frameClock.timeScale < 0.0f) {
        s *= -double(g_frameClock.timeScale);
    }
    *seconds = s * g_frameClock.speedFactor;
    return uint32_t(*seconds * 10000.0);
}

} // namespace

uint32_t game_ClockTicks(uint32_t* ticks)
{
    if (!ticks)
        return 0;
    // Whole ticks straight from the counter: the same tick count for the same
    // time, where seconds in a double would sometimes lose one.
    if (timer_IsSystemClock()) {
        *ticks = platform::clock_Milliseconds() * 10u;
    } else {
        const uint64_t frequency = platform::clock_PerformanceFrequency();
        const uint64_t counter = platform::clock_PerformanceCounter();
        *ticks = uint32_t(counter / frequency * GAME_TICKS_PER_SECOND +
                          counter % frequency * GAME_TICKS_PER_SECOND / frequency);
    }
    return 1;
}

uint32_t game_FrameTimeGet(double* seconds, uint32_t* ticks)
{
    if (!seconds || !ticks)
        return 0;
    platform::clock_BeginFrame();
    const bool fixedClock = platform::clock_FixedFrameNanoseconds() != 0;
    for (;;) {
        double s = 0.0;
        uint32_t t = measure(&s);
        if (t > GAME_MAX_FRAME_TICKS) {
            // The fixed clock stands still within a frame: reading it again
            // would give nothing, so an overlong fixed frame counts as the
            // longest one.
            if (!fixedClock)
                continue;
            s = kMaxFrameSeconds;
            t = GAME_MAX_FRAME_TICKS;
        }
        *seconds = s;
        *ticks = t;
        return 1;
    }
}

void game_FrameClockReset()
{
    // With a fixed frame time the frames must already stand when the clock
    // is read here: a read of the real clock before them would make the first
    // frame as long as the machine happened to take, and how the steps fall
    // into frames (which the per-frame update sees) would follow the load.
    if (platform::clock_FixedFrameNanoseconds() && !platform::clock_FramesStarted())
        platform::clock_BeginFrame();
    game_ClockTicks(&g_frameClock.last);
}

uint32_t game_MulDiv(uint32_t a, uint32_t b, uint32_t c)
{
    return c ? uint32_t(uint64_t(a) * uint64_t(b) / uint64_t(c)) : 0;
}

void game_SetTimeScale(float scale) { g_frameClock.timeScale = scale; }

float game_GetTimeScale() { return g_frameClock.timeScale; }

void game_SetSpeedFactor(double factor) { g_frameClock.speedFactor = factor; }

double game_GetSpeedFactor() { return g_frameClock.speedFactor; }
