#include "platform/clock.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <mutex>

namespace platform {

namespace {

constexpr double kMaxFixedFrameMs = 60000.0;
constexpr char kFixedFrameVariable[] = "VRAX2_FIXED_FRAME_MS";

uint64_t monotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec);
}

ClockSourceFn g_source = &monotonicNanoseconds;

// The loader thread reads the clock too, hence atomics.
std::once_flag g_environmentRead;
std::atomic<uint64_t> g_frameStep{0}; // ns; 0 runs free
std::atomic<bool> g_framesStarted{false};
std::atomic<uint64_t> g_frameBase{0}; // source time at the first frame
std::atomic<uint64_t> g_frames{0};    // frames begun after the first

void readEnvironment()
{
    std::call_once(g_environmentRead, [] { g_frameStep = clock_ParseFixedFrameMs(std::getenv(kFixedFrameVariable)); });
}

uint64_t now()
{
    readEnvironment();
    const uint64_t step = g_frameStep;
    if (!step || !g_framesStarted)
        return g_source();
    return g_frameBase + g_frames * step;
}

} // namespace

uint64_t clock_PerformanceCounter() { return now(); }

uint64_t clock_PerformanceFrequency() { return 1000000000u; }

uint32_t clock_Milliseconds() { return uint32_t(now() / 1000000u); }

void clock_SetSource(ClockSourceFn source) { g_source = source ? source : &monotonicNanoseconds; }

ClockSourceFn clock_GetSource() { return g_source; }

void clock_BeginFrame()
{
    readEnvironment();
    if (!g_frameStep)
        return;
    if (g_framesStarted) {
        ++g_frames;
        return;
    }
    g_frameBase = g_source();
    g_frames = 0;
    g_framesStarted = true;
}

uint64_t clock_FixedFrameNanoseconds()
{
    readEnvironment();
    return g_frameStep;
}

void clock_SetFixedFrame(uint64_t nanoseconds)
{
    readEnvironment(); // so a later first use cannot overwrite this
    g_framesStarted = false;
    g_frames = 0;
    g_frameStep = nanoseconds;
}

uint64_t clock_ParseFixedFrameMs(const char* text)
{
    if (!text || !*text)
        return 0;
    // Digits and one decimal point only: no sign, exponent, blanks or hex.
    bool point = false;
    bool digit = false;
    for (const char* p = text; *p; ++p) {
        if (*p >= '0' && *p <= '9')
            digit = true;
        else if (*p == '.' && !point)
            point = true;
        else
            return 0;
    }
    if (!digit)
        return 0;
    errno = 0;
    const double ms = std::strtod(text, nullptr);
    if (errno || !(ms > 0.0) || ms > kMaxFixedFrameMs)
        return 0;
    return uint64_t(std::llround(ms * 1e6)); // 0 for less than half a nanosecond
}

} // namespace platform
