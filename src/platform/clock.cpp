#include "platform/clock.h"

#include <ctime>

namespace platform {

namespace {

uint64_t monotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec);
}

ClockSourceFn g_source = &monotonicNanoseconds;

} // namespace

uint64_t clock_PerformanceCounter()
{
    return g_source();
}

uint64_t clock_PerformanceFrequency()
{
    return 1000000000u;
}

uint32_t clock_Milliseconds()
{
    return uint32_t(g_source() / 1000000u);
}

void clock_SetSource(ClockSourceFn source)
{
    g_source = source ? source : &monotonicNanoseconds;
}

ClockSourceFn clock_GetSource()
{
    return g_source;
}

} // namespace platform
