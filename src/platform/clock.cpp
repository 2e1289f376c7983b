#include "platform/clock.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <thread>

namespace platform {

namespace {

constexpr double kMaxFixedFrameMs = 60000.0;
constexpr char kFixedFrameVariable[] = "VRAX2_FIXED_FRAME_MS";
constexpr char kJitterVariable[] = "VRAX2_FRAME_JITTER_SEED";

uint64_t monotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec);
}

// The loader thread reads the clock too, hence atomics.
struct ClockState {
    ClockSourceFn source = &monotonicNanoseconds;
    std::once_flag environmentRead;
    std::atomic<uint64_t> frameStep{0}; // ns; 0 runs free
    std::atomic<bool> framesStarted{false};
    std::atomic<uint64_t> frameBase{0}; // source time at the first frame
    std::atomic<uint64_t> frames{0};    // frames begun after the first
    std::atomic<uint64_t> elapsed{0};   // ns the frames after the first moved on
    uint32_t jitter = 0;                // 0: every frame is frameStep long
    std::atomic<uint64_t> framesBegun{0};
    std::atomic<uint64_t> sleepsSkipped{0};
    std::atomic<uint64_t> sleepsWaited{0};
};

ClockState g_clock;

void readEnvironment()
{
    std::call_once(g_clock.environmentRead, [] {
        g_clock.frameStep = clock_ParseFixedFrameMs(std::getenv(kFixedFrameVariable));
        g_clock.jitter = clock_ParseJitterSeed(std::getenv(kJitterVariable));
    });
}

// With a jitter seed, frames of whole milliseconds from 1 to the fixed frame
// time, drawn from the seed: a run as uneven as real time, yet the same on
// every machine.
uint64_t nextFrameLength()
{
    const uint64_t step = g_clock.frameStep;
    if (!g_clock.jitter)
        return step;
    constexpr uint64_t kMs = 1000000u;
    const uint64_t most = step / kMs > 1 ? step / kMs : 1;
    g_clock.jitter = g_clock.jitter * 1664525u + 1013904223u;
    return (1 + (g_clock.jitter >> 8) % most) * kMs;
}

uint64_t now()
{
    readEnvironment();
    const uint64_t step = g_clock.frameStep;
    if (!step || !g_clock.framesStarted)
        return g_clock.source();
    return g_clock.frameBase + g_clock.elapsed;
}

} // namespace

uint64_t clock_PerformanceCounter() { return now(); }

uint64_t clock_PerformanceFrequency() { return 1000000000u; }

uint32_t clock_Milliseconds() { return uint32_t(now() / 1000000u); }

void clock_SetSource(ClockSourceFn source) { g_clock.source = source ? source : &monotonicNanoseconds; }

ClockSourceFn clock_GetSource() { return g_clock.source; }

void clock_BeginFrame()
{
    readEnvironment();
    ++g_clock.framesBegun;
    if (!g_clock.frameStep)
        return;
    if (g_clock.framesStarted) {
        ++g_clock.frames;
        g_clock.elapsed += nextFrameLength();
        return;
    }
    // On a whole millisecond, so that frames of a fraction of a millisecond
    // give the same tick and millisecond counts on every run; rounded up, so
    // the clock never goes back.
    constexpr uint64_t kMs = 1000000u;
    g_clock.frameBase = (g_clock.source() + kMs - 1) / kMs * kMs;
    g_clock.frames = 0;
    g_clock.elapsed = 0;
    g_clock.framesStarted = true;
}

void clock_SetFrameJitter(uint32_t seed)
{
    readEnvironment();
    g_clock.jitter = seed;
}

bool clock_FramesStarted() { return g_clock.frameStep && g_clock.framesStarted; }

uint64_t clock_FixedFrameNanoseconds()
{
    readEnvironment();
    return g_clock.frameStep;
}

void clock_SetFixedFrame(uint64_t nanoseconds)
{
    readEnvironment(); // so a later first use cannot overwrite this
    g_clock.framesStarted = false;
    g_clock.frames = 0;
    g_clock.elapsed = 0;
    g_clock.framesBegun = 0;
    g_clock.sleepsSkipped = 0;
    g_clock.sleepsWaited = 0;
    g_clock.frameStep = nanoseconds;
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

uint32_t clock_ParseJitterSeed(const char* text)
{
    if (!text || !*text)
        return 0;
    uint64_t seed = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9')
            return 0;
        seed = seed * 10 + uint64_t(*p - '0');
        if (seed > 0xFFFFFFFFu)
            return 0;
    }
    return uint32_t(seed);
}

void clock_Sleep(uint32_t milliseconds)
{
    if (clock_FixedFrameNanoseconds()) {
        ++g_clock.sleepsSkipped;
        return;
    }
    ++g_clock.sleepsWaited;
    clock_SleepReal(milliseconds);
}

ClockCounts clock_Counts() { return {g_clock.framesBegun, g_clock.sleepsSkipped, g_clock.sleepsWaited}; }

void clock_SleepReal(uint32_t milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

void clock_SleepNanoseconds(uint64_t nanoseconds)
{
    if (clock_FixedFrameNanoseconds()) {
        ++g_clock.sleepsSkipped;
        return;
    }
    ++g_clock.sleepsWaited;
    std::this_thread::sleep_for(std::chrono::nanoseconds(nanoseconds));
}

uint64_t clock_WallNanoseconds()
{
    using namespace std::chrono;
    return uint64_t(duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count());
}

bool clock_LocalTime(LocalTime* out)
{
    if (!out)
        return false;
    const std::time_t seconds = std::time(nullptr);
    std::tm local{};
    if (seconds == std::time_t(-1) || !localtime_r(&seconds, &local))
        return false;
    *out = {local.tm_year + 1900, local.tm_mon, local.tm_mday, local.tm_wday,
            local.tm_hour,        local.tm_min, local.tm_sec};
    return true;
}

} // namespace platform
