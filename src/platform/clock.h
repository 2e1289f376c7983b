// The machine's clocks: a high-resolution counter and a millisecond counter
// that wraps at 32 bits, both on the monotonic clock. Tests install their own
// time source, so everything timed on top of these can be driven exactly.
//
// Fixed frame time: with VRAX2_FIXED_FRAME_MS set to a positive number of
// milliseconds (fractions allowed, at most 60000), the clocks stand still
// within a frame and each clock_BeginFrame moves them on by exactly that much,
// so whole-game runs give the same times on every machine whatever its speed.
// Until the first frame begins (start-up, the loader) they run on the real
// clock, and the frames go on from where it stood. The variable is read at the
// first use of the clock.
#pragma once
#include <cstdint>

namespace platform {

// Nanoseconds on some fixed, never decreasing time line.
using ClockSourceFn = uint64_t (*)();

// Ticks of clock_PerformanceFrequency() per second.
uint64_t clock_PerformanceCounter();
uint64_t clock_PerformanceFrequency();
// Milliseconds; wraps to 0 after 2^32 - 1 (about 49.7 days).
uint32_t clock_Milliseconds();

// Replaces the monotonic clock; null puts it back.
void clock_SetSource(ClockSourceFn source);
ClockSourceFn clock_GetSource();

// A frame begins (the per-frame input poll says so). Nothing without a fixed
// frame time.
void clock_BeginFrame();
// Whether a fixed frame time governs the clocks now: set, and its first
// frame begun.
bool clock_FramesStarted();
// Nanoseconds each frame advances; 0 when the clock runs free.
uint64_t clock_FixedFrameNanoseconds();
// Sets the fixed frame time in place of the environment (0: run free) and
// starts counting frames afresh.
void clock_SetFixedFrame(uint64_t nanoseconds);
// The variable's text as nanoseconds; 0 for anything but a plain positive
// decimal number of milliseconds up to 60000.
uint64_t clock_ParseFixedFrameMs(const char* text);
// VRAX2_FRAME_JITTER_SEED: with a fixed frame time, a positive decimal seed
// makes each frame a drawn whole number of milliseconds from 1 to the fixed
// frame time (uneven frames, the same on every run); 0 for anything else.
uint32_t clock_ParseJitterSeed(const char* text);
// Sets the jitter seed in place of the environment (0: even frames).
void clock_SetFrameJitter(uint32_t seed);

// Waits between frames or for time to pass in the game. With a fixed frame
// time it returns at once: the clock moves on only from frame to frame, so
// waiting on the wall clock would slow a run without changing a single time.
void clock_Sleep(uint32_t milliseconds);
// Waits on the wall clock whatever the frame time: for another thread, a
// device or a person, where returning at once would only spin.
void clock_SleepReal(uint32_t milliseconds);
// clock_Sleep to the nanosecond: what holds a frame to its time.
void clock_SleepNanoseconds(uint64_t nanoseconds);
// Nanoseconds of the wall clock (monotonic), whatever the frame time: what
// pacing against real time reads.
uint64_t clock_WallNanoseconds();

// What clock_Sleep was asked since the frame time was last set: sleeps a
// fixed frame time skipped and sleeps that waited on the wall clock, and the
// frames begun; what a test or the log shows of a run's pacing.
struct ClockCounts {
    uint64_t frames;
    uint64_t sleepsSkipped;
    uint64_t sleepsWaited;
};
ClockCounts clock_Counts();

// The wall-clock date and time in the machine's time zone.
struct LocalTime {
    int32_t year;    // e.g. 2001
    int32_t month;   // 0 = January
    int32_t day;     // 1..31
    int32_t weekDay; // 0 = Sunday
    int32_t hour;
    int32_t minute;
    int32_t second;
};
// 1 and the time now, or false when the machine cannot say.
bool clock_LocalTime(LocalTime* out);

} // namespace platform
