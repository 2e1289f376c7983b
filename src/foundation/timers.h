// One time base for the whole game, in seconds, and small timers that
// accumulate elapsed time, can be paused on their own and stand still while
// the whole application is paused (deactivated).
//
// Two clocks exist, the performance counter and the millisecond system clock;
// one is chosen once at start-up, before any timer is reset. Main thread only.
#pragma once
#include <cstdint>

enum : uint32_t {
    TIMER_PAUSED = 1, // Timer::flags
};

struct Timer {
    uint32_t flags;     // TIMER_PAUSED
    double accumulated; // s since the last reset
    double delta;       // s added by the last update
    double last;        // time base at the last update or reset, s
};

// s since the clock's first reading.
double timer_ClockPerformanceCounter();
// s since the clock's first reading; right across the wrap of the 32-bit
// millisecond counter.
double timer_ClockSystem();
void timer_UsePerformanceCounter();
void timer_UseSystemClock();
uint32_t timer_IsSystemClock();
// The selected clock, without the paused time taken off.
double timer_ReadClock();

// Seconds as a 32-bit millisecond clock reads them: wrapping every 49.7
// days, as such a clock's readers (differences of unsigned values) expect;
// 0 before 0 and for a time that is no finite number.
uint32_t timer_WrappedMilliseconds(double seconds);

uint32_t timer_Reset(Timer* timer);
// Adds the time since the last update, unless the timer or the application is
// paused; returns the accumulated seconds.
double timer_Update(Timer* timer);
void timer_Pause(Timer* timer);
// Counting goes on from the moment of the resume.
void timer_Resume(Timer* timer);
// 1, or 0 when already paused.
uint32_t timer_PauseAll();
// 1, or 0 when not paused. Every timer skips the paused span.
uint32_t timer_ResumeAll();

// Back to the state at start-up: the clocks' first readings forgotten, no
// pause, no paused time, the performance counter selected.
void timer_Restart();
