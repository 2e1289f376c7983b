// The machine's clocks: a high-resolution counter and a millisecond counter
// that wraps at 32 bits, both on the monotonic clock. Tests install their own
// time source, so everything timed on top of these can be driven exactly.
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

} // namespace platform
