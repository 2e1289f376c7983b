#include "foundation/timers.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double kTolerance = 1e-9;

// Every case runs on both clocks, driven by hand.
class Timers : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        timer_Restart();
        if (GetParam())
            timer_UseSystemClock();
        timer_Reset(&timer);
    }
    void TearDown() override { timer_Restart(); }

    FakeClock clock{5'000'000'000};
    Timer timer{};
};

INSTANTIATE_TEST_SUITE_P(Clocks, Timers, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "SystemClock" : "PerformanceCounter"; });

TEST_P(Timers, CountsElapsedTime)
{
    EXPECT_EQ(timer_IsSystemClock(), GetParam() ? 1u : 0u);
    clock.advanceMs(1500);
    EXPECT_NEAR(timer_Update(&timer), 1.5, kTolerance);
    EXPECT_NEAR(timer.delta, 1.5, kTolerance);
    // No time passed: nothing added.
    EXPECT_NEAR(timer_Update(&timer), 1.5, kTolerance);
    EXPECT_EQ(timer.delta, 0.0);
    clock.advanceMs(250);
    EXPECT_NEAR(timer_Update(&timer), 1.75, kTolerance);
    EXPECT_NEAR(timer.delta, 0.25, kTolerance);
    EXPECT_EQ(timer_Reset(&timer), 1u);
    EXPECT_EQ(timer.accumulated, 0.0);
    EXPECT_EQ(timer.flags, 0u);
}

TEST_P(Timers, PausedTimerKeepsItsValueAndResumesFromTheResume)
{
    clock.advanceMs(1000);
    timer_Update(&timer);
    timer_Pause(&timer);
    for (int i = 0; i < 3; ++i) {
        clock.advanceMs(700);
        EXPECT_NEAR(timer_Update(&timer), 1.0, kTolerance);
        EXPECT_EQ(timer.delta, 0.0);
    }
    clock.advanceMs(300); // paused, and not updated before the resume
    timer_Resume(&timer);
    clock.advanceMs(200);
    EXPECT_NEAR(timer_Update(&timer), 1.2, kTolerance);
    timer_Resume(&timer); // not paused: no effect
    clock.advanceMs(100);
    EXPECT_NEAR(timer_Update(&timer), 1.3, kTolerance);
}

TEST_P(Timers, PauseAllAndResumeAllAnswerOnce)
{
    EXPECT_EQ(timer_ResumeAll(), 0u);
    EXPECT_EQ(timer_PauseAll(), 1u);
    EXPECT_EQ(timer_PauseAll(), 0u);
    EXPECT_EQ(timer_ResumeAll(), 1u);
    EXPECT_EQ(timer_ResumeAll(), 0u);
}

TEST_P(Timers, GlobalPauseIsSkipped)
{
    Timer during{};
    timer_Reset(&during);
    clock.advanceMs(2000);
    timer_Update(&timer);
    timer_Update(&during);
    EXPECT_EQ(timer_PauseAll(), 1u);
    clock.advanceMs(2500);
    EXPECT_NEAR(timer_Update(&during), 2.0, kTolerance); // updated during the pause
    EXPECT_EQ(during.delta, 0.0);
    clock.advanceMs(2500);
    EXPECT_EQ(timer_ResumeAll(), 1u);
    EXPECT_NEAR(timer_Update(&timer), 2.0, kTolerance);
    EXPECT_NEAR(timer.delta, 0.0, kTolerance);
    EXPECT_NEAR(timer_Update(&during), 2.0, kTolerance);
    EXPECT_NEAR(during.delta, 0.0, kTolerance);
    clock.advanceMs(100);
    EXPECT_NEAR(timer_Update(&timer), 2.1, kTolerance);
    EXPECT_NEAR(timer_Update(&during), 2.1, kTolerance);
    // The raw clock still shows the paused span.
    EXPECT_NEAR(timer_ReadClock(), 7.1, kTolerance);
}

// A menu left alone for hours: its frame timer updated at every idle wake
// (50 ms), the application sent to the background and back now and then.
// The total never steps back, counts exactly the time in the foreground, and
// its millisecond clock stays in range and follows it; on the system clock
// the machine's 32-bit millisecond counter wraps in the middle of it.
TEST_P(Timers, AMenuLeftForHoursKeepsItsClockInStep)
{
    timer_Restart();
    clock.set((uint64_t(UINT32_MAX) - 3'600'000) * 1'000'000); // an hour before the counter wraps
    if (GetParam())
        timer_UseSystemClock();
    timer_Reset(&timer);
    constexpr uint64_t kWakeMs = 50, kHours = 3, kAwayEvery = 20'000, kAwayMs = 90'000;
    uint64_t shownMs = 0;
    double before = 0.0;
    for (uint64_t wake = 1; wake <= kHours * 3'600'000 / kWakeMs; ++wake) {
        clock.advanceMs(kWakeMs);
        shownMs += kWakeMs;
        if (wake % kAwayEvery == 0) { // in the background a minute and a half
            ASSERT_EQ(timer_PauseAll(), 1u);
            clock.advanceMs(kAwayMs);
            ASSERT_EQ(timer_ResumeAll(), 1u);
        }
        const double total = timer_Update(&timer);
        ASSERT_GE(timer.delta, 0.0) << "wake " << wake;
        ASSERT_GE(total, before) << "wake " << wake;
        before = total;
        if (wake % 1000 == 0) {
            ASSERT_NEAR(total, double(shownMs) / 1000.0, 1e-6) << "wake " << wake;
            const uint32_t ms = timer_WrappedMilliseconds(total);
            ASSERT_LE(uint64_t(ms) > shownMs ? uint64_t(ms) - shownMs : shownMs - uint64_t(ms), 1u) << "wake " << wake;
        }
    }
}

TEST(TimerClock, SystemClockAcrossTheMillisecondWrap)
{
    timer_Restart();
    FakeClock clock((uint64_t(UINT32_MAX) - 499) * 1'000'000); // 500 ms before the wrap
    timer_UseSystemClock();
    Timer timer{};
    timer_Reset(&timer);
    clock.advanceMs(1000);
    EXPECT_LT(clock.now() / 1'000'000 % (uint64_t(UINT32_MAX) + 1), 1000u); // the counter did wrap
    EXPECT_NEAR(timer_Update(&timer), 1.0, kTolerance);
    EXPECT_NEAR(timer_ClockSystem(), 1.0, kTolerance);
    timer_Restart();
}

// A 32-bit millisecond clock made from seconds wraps as such a clock does,
// however far the seconds have run (a fixed frame time in a menu drawing
// nothing runs them past 2^32 ms in minutes), and starts at 0; a time that
// is no finite number reads 0.
TEST(TimerClock, WrappedMillisecondsWrapAsA32BitClock)
{
    const struct {
        double seconds;
        uint32_t ms;
    } cases[] = {
        {0.0, 0u},
        {-2.5, 0u},
        {1.5, 1500u},
        {4294967.295, 4294967295u},
        {4294967.296, 0u},
        {4294967.297 + 10.0, 10001u},
        {4294967.296 * 1000.0 + 2.0, 2000u},
        {1e17, uint32_t(uint64_t(std::fmod(1e20, 4294967296.0)))},
        {std::numeric_limits<double>::infinity(), 0u},
        {std::numeric_limits<double>::quiet_NaN(), 0u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(timer_WrappedMilliseconds(c.seconds), c.ms) << c.seconds;
}

TEST(TimerClock, FirstReadingIsTheStart)
{
    timer_Restart();
    FakeClock clock(123'456'789'000);
    EXPECT_EQ(timer_ClockPerformanceCounter(), 0.0);
    clock.advance(1'500'000);
    EXPECT_NEAR(timer_ClockPerformanceCounter(), 0.0015, kTolerance);
    EXPECT_EQ(timer_ClockSystem(), 0.0);
    clock.advanceMs(20);
    EXPECT_NEAR(timer_ClockSystem(), 0.020, kTolerance); // its own start, taken 1.5 ms later
    timer_Restart();
}

TEST(TimerClock, RealClockMovesForward)
{
    timer_Restart();
    double a = timer_ClockPerformanceCounter();
    double b = timer_ClockPerformanceCounter();
    EXPECT_GE(b, a);
    timer_Restart();
}

} // namespace
