/*
 * Checks the platform clock, mostly by replacing its time source with a number the test sets by
 * hand, so that counters, wrapping and frame steps can be compared exactly. With a fixed frame
 * time set, the clock moves only when a frame begins, either by the full time or by seeded uneven
 * lengths. The source, frame time and jitter are shared by the whole process, so tests that change
 * them put them back at the end. The sleep tests measure real time instead, and the last test
 * covers the text that reports how long the start took.
 */
#include "platform/clock.h"
#include "platform/start_clock.h"
#include "support/scoped_env.h"

#include <chrono>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

// The fake time in nanoseconds, which matches the counter frequency of 1000000000 checked below.
uint64_t g_fake = 0;
uint64_t fake() { return g_fake; }

TEST(Clock, CountersFollowTheSourceAndTheMillisecondsWrap)
{
    // Kept so that the last line can restore it; later tests read the clock without setting a
    // source.
    platform::ClockSourceFn previous = platform::clock_GetSource();
    platform::clock_SetSource(&fake);
    EXPECT_EQ(platform::clock_PerformanceFrequency(), 1000000000u);
    g_fake = 1'234'567'891;
    EXPECT_EQ(platform::clock_PerformanceCounter(), 1'234'567'891u);
    EXPECT_EQ(platform::clock_Milliseconds(), 1234u);
    // The total is 2^32 + 7.5 milliseconds. The 32-bit count drops the 2^32 and the half is cut
    // off, leaving 7. The cast matters, since shifting a 32-bit one by 32 is undefined.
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
        // Equal readings pass, because two calls may fall within the same tick.
        ASSERT_GE(now, last);
        last = now;
    }
}

TEST(Clock, FixedFrameTimeText)
{
    struct Case {
        const char* text;
        uint64_t nanoseconds;
    };
    // Zero stands for no fixed frame time, so every rejected text gives 0. 60000 is the largest
    // value accepted here. Exponents, leading spaces, a plus sign, hex, nan and inf are listed
    // because strtod would take them.
    const Case cases[] = {
        {"16", 16'000'000}, {"16.667", 16'667'000},
        {"0.5", 500'000},   {"60000", 60'000'000'000},
        {nullptr, 0},       {"", 0},
        {"0", 0},           {"60000.5", 0},
        {"-5", 0},          {"+5", 0},
        {"1e3", 0},         {" 5", 0},
        {"5ms", 0},         {"1.2.3", 0},
        {".", 0},           {"0x10", 0},
        {"nan", 0},         {"inf", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::clock_ParseFixedFrameMs(c.text), c.nanoseconds) << (c.text ? c.text : "(null)");
}

TEST(Clock, FixedFrameTimeStandsStillWithinAFrameAndStepsPerFrame)
{
    platform::ClockSourceFn previous = platform::clock_GetSource();
    platform::clock_SetSource(&fake);
    g_fake = 5'000'000'000;
    platform::clock_SetFixedFrame(20'000'000);

    // Before the first frame the real clock runs (the loader waits on it).
    EXPECT_EQ(platform::clock_PerformanceCounter(), 5'000'000'000u);
    g_fake = 6'000'000'000;
    EXPECT_EQ(platform::clock_Milliseconds(), 6000u);

    // The first frame takes over the source's current 6 s without adding a step. The three frames
    // after it add 20 ms each, giving 6.06 s whatever the source says.
    platform::clock_BeginFrame();
    g_fake = 9'999'000'000; // the machine's own speed no longer shows
    EXPECT_EQ(platform::clock_PerformanceCounter(), 6'000'000'000u);
    for (int i = 0; i < 3; ++i)
        platform::clock_BeginFrame();
    EXPECT_EQ(platform::clock_PerformanceCounter(), 6'060'000'000u);
    EXPECT_EQ(platform::clock_Milliseconds(), 6060u);
    EXPECT_EQ(platform::clock_FixedFrameNanoseconds(), 20'000'000u);

    // Zero ends the fixed frame time, and the counter shows the source's own value again.
    platform::clock_SetFixedFrame(0);
    platform::clock_BeginFrame();
    EXPECT_EQ(platform::clock_PerformanceCounter(), 9'999'000'000u);
    platform::clock_SetSource(previous);
}

// Uneven frames: whole milliseconds from 1 to the frame time, not all alike,
// and the same lengths again from the same seed.
TEST(Clock, JitteredFramesAreWholeMillisecondsUpToTheFrameTimeAndRepeat)
{
    // 4294967295 is the largest 32-bit seed. One more gives 0 instead of wrapping round, and 0 is
    // also the value that turns the jitter off.
    const struct {
        const char* text;
        uint32_t seed;
    } cases[] = {{"7", 7}, {"4294967295", 4294967295u}, {"4294967296", 0}, {"", 0}, {nullptr, 0}, {"-1", 0}, {"1x", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(platform::clock_ParseJitterSeed(c.text), c.seed) << (c.text ? c.text : "(null)");

    platform::ClockSourceFn previous = platform::clock_GetSource();
    platform::clock_SetSource(&fake);
    // Both runs start from the same source time, frame time and seed. The first BeginFrame comes
    // before any measuring, so each length is the step between two frames; the source stands still
    // meanwhile and adds nothing.
    auto lengths = [] {
        g_fake = 1'000'000'000;
        platform::clock_SetFixedFrame(60'000'000);
        platform::clock_SetFrameJitter(20261214);
        platform::clock_BeginFrame();
        std::vector<uint64_t> out;
        for (int i = 0; i < 200; ++i) {
            const uint64_t before = platform::clock_PerformanceCounter();
            platform::clock_BeginFrame();
            out.push_back(platform::clock_PerformanceCounter() - before);
        }
        return out;
    };
    const std::vector<uint64_t> first = lengths(), second = lengths();
    EXPECT_EQ(first, second);
    uint64_t shortest = ~0ull, longest = 0;
    for (const uint64_t ns : first) {
        EXPECT_EQ(ns % 1'000'000, 0u);
        shortest = std::min(shortest, ns);
        longest = std::max(longest, ns);
    }
    EXPECT_GE(shortest, 1'000'000u);
    EXPECT_LE(longest, 60'000'000u);
    // The lengths must really spread out. With a longest frame of 60 ms, the shortest may be at
    // most 5 ms.
    EXPECT_LT(shortest * 10, longest);
    platform::clock_SetFrameJitter(0);
    platform::clock_SetFixedFrame(0);
    platform::clock_SetSource(previous);
}

// Wall-clock milliseconds a call takes.
template <typename Fn>
double wallMs(Fn fn)
{
    // The time comes from the standard library, not from the clock under test, which stands still
    // while a frame time is fixed.
    const auto start = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

TEST(Clock, ASleepWaitsOnlyWhenTheClockRunsFree)
{
    // Setting the frame time also clears the counts, so the numbers below belong to this test
    // alone.
    platform::clock_SetFixedFrame(0);
    EXPECT_GE(wallMs([] { platform::clock_Sleep(30); }), 30.0);
    EXPECT_GE(wallMs([] { platform::clock_SleepReal(30); }), 30.0);
    // Two sleeps have run but only one is counted: clock_SleepReal stays out of the counts.
    EXPECT_EQ(platform::clock_Counts().sleepsWaited, 1u);
    EXPECT_EQ(platform::clock_Counts().sleepsSkipped, 0u);

    // A minute's sleep with a fixed frame time does not wait at all: the
    // clock service counts it skipped (a wait would have taken the minute).
    platform::clock_SetFixedFrame(10'000'000);
    platform::clock_Sleep(60000);
    platform::clock_Sleep(60000);
    platform::clock_BeginFrame();
    EXPECT_EQ(platform::clock_Counts().sleepsSkipped, 2u);
    // The wait counted earlier is gone because setting the new frame time cleared it.
    EXPECT_EQ(platform::clock_Counts().sleepsWaited, 0u);
    EXPECT_EQ(platform::clock_Counts().frames, 1u);
    // A real wait stays real.
    EXPECT_GE(wallMs([] { platform::clock_SleepReal(30); }), 30.0);
    platform::clock_SetFixedFrame(0);
    EXPECT_EQ(platform::clock_Counts().frames, 0u);
}

TEST(Clock, LocalTimeIsAPlausibleDate)
{
    platform::LocalTime t{};
    ASSERT_EQ(platform::clock_LocalTime(&t), 1u);
    EXPECT_GE(t.year, 2020);
    // Months count from 0 as in struct tm, while days count from 1. The limit of 60 for seconds
    // below leaves room for a leap second.
    EXPECT_LE(t.month, 11);
    EXPECT_GE(t.day, 1);
    EXPECT_LE(t.day, 31);
    EXPECT_LE(t.weekDay, 6);
    EXPECT_LE(t.hour, 23);
    EXPECT_LE(t.minute, 59);
    EXPECT_LE(t.second, 60);
    EXPECT_EQ(platform::clock_LocalTime(nullptr), 0u);
}

} // namespace

// The start's text times from the launcher's clock only when that clock is a
// plain number at or before main's entry; anything else leaves it out rather
// than printing a negative or made-up start.
TEST(StartClock, TimesFromTheLauncherClockOnlyWhenItIsSound)
{
    // Marks main's entry first, since the launch times below are judged against it.
    platform::clock_MarkMain();
    char now[32];
    // time() counts whole seconds, so taking one off puts the launch clearly before the mark.
    std::snprintf(now, sizeof now, "%.6f", double(std::time(nullptr)) - 1.0);
    const struct {
        const char* launched;
        bool timed;
    } cases[] = {
        {nullptr, false}, {now, true}, {"", false}, {"soon", false}, {"12x", false}, {"-5", false},
        {"99999999999", false}, // after main's entry
    };
    for (const auto& c : cases) {
        // The variable is set anew for each case, and a null pointer stands for leaving it unset.
        ScopedEnv launch("VRAX2_LAUNCH_CLOCK", c.launched);
        char text[256];
        const std::string said = platform::clock_StartText(text, sizeof text);
        EXPECT_EQ(said.find("after the launch") != std::string::npos, c.timed) << (c.launched ? c.launched : "unset");
        // These two parts must appear in every case; a bad launch clock drops only its own part of
        // the text.
        EXPECT_NE(said.find("s after main"), std::string::npos) << said;
        EXPECT_NE(said.find("s of CPU ("), std::string::npos) << said;
    }
    // A short buffer gets a cut, terminated text.
    char tiny[8];
    EXPECT_LT(std::strlen(platform::clock_StartText(tiny, sizeof tiny)), sizeof tiny);
}
