#include "platform/clock.h"

#include <gtest/gtest.h>

namespace {

uint64_t g_fake = 0;
uint64_t fake()
{
    return g_fake;
}

TEST(Clock, CountersFollowTheSourceAndTheMillisecondsWrap)
{
    platform::ClockSourceFn previous = platform::clock_GetSource();
    platform::clock_SetSource(&fake);
    EXPECT_EQ(platform::clock_PerformanceFrequency(), 1000000000u);
    g_fake = 1'234'567'891;
    EXPECT_EQ(platform::clock_PerformanceCounter(), 1'234'567'891u);
    EXPECT_EQ(platform::clock_Milliseconds(), 1234u);
    g_fake = (uint64_t(1) << 32) * 1'000'000 + 7'500'000; // just past the wrap
    EXPECT_EQ(platform::clock_Milliseconds(), 7u);
    platform::clock_SetSource(nullptr);
    EXPECT_NE(platform::clock_GetSource(), &fake);
    platform::clock_SetSource(previous);
}

TEST(Clock, RealClockNeverGoesBack)
{
    uint64_t last = platform::clock_PerformanceCounter();
    for (int i = 0; i < 1000; ++i) {
        uint64_t now = platform::clock_PerformanceCounter();
        ASSERT_GE(now, last);
        last = now;
    }
}

} // namespace
