#include "race/frame_clock.h"

#include "foundation/timers.h"
#include "platform/clock.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class FrameClockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::clock_SetFixedFrame(0);
        timer_UsePerformanceCounter();
        game_SetTimeScale(0.0f);
        game_SetSpeedFactor(1.0);
        game_FrameClockReset();
    }
    void TearDown() override
    {
        platform::clock_SetFixedFrame(0);
        game_SetTimeScale(0.0f);
        game_SetSpeedFactor(1.0);
    }
    FakeClock clock{5000000000u};
};

// A clock that moves on by a list of steps, one per reading.
std::vector<uint64_t> g_steps;
uint64_t g_now = 0;
uint64_t steppingClock()
{
    if (!g_steps.empty()) {
        g_now += g_steps.front();
        g_steps.erase(g_steps.begin());
    }
    return g_now;
}

TEST_F(FrameClockTest, LongFramesAreDroppedAndTheClockReadAgain)
{
    double s;
    uint32_t ticks;
    clock.advance(625000000); // 6250 ticks: used
    ASSERT_EQ(game_FrameTimeGet(&s, &ticks), 1u);
    EXPECT_EQ(ticks, 6250u);
    EXPECT_DOUBLE_EQ(s, 0.625);

    // 6251 ticks are dropped; the next reading brings 100 more.
    const platform::ClockSourceFn previous = platform::clock_GetSource();
    g_now = clock.now();
    g_steps = {625100000, 10000000};
    platform::clock_SetSource(steppingClock);
    ASSERT_EQ(game_FrameTimeGet(&s, &ticks), 1u);
    EXPECT_EQ(ticks, 100u);
    platform::clock_SetSource(previous);
}

TEST_F(FrameClockTest, StepsDueFromTheStepClock)
{
    struct Case {
        uint32_t stepClock, steps;
    } cases[] = {{62, 0}, {63, 1}, {125, 2}, {60000, 960}, {6250, 100}};
    for (const Case& c : cases)
        EXPECT_EQ(game_StepsFor(c.stepClock), c.steps) << c.stepClock;
    EXPECT_EQ(game_MulDiv(0xFFFFFFFFu, 16, 1000), 68719476u);
}

// With a fixed 10 ms frame the clock moves once per frame, however often the
// game polls inside it; the steps go 1, 2, 1, 2, 2.
TEST_F(FrameClockTest, FixedFramesStepAlike)
{
    platform::clock_SetFixedFrame(10000000);
    double s;
    uint32_t ticks;
    ASSERT_EQ(game_FrameTimeGet(&s, &ticks), 1u); // the first frame starts the fixed clock
    uint32_t stepClock = 0, stepCount = 0;
    std::vector<uint32_t> steps;
    for (int frame = 0; frame < 5; ++frame) {
        ASSERT_EQ(game_FrameTimeGet(&s, &ticks), 1u);
        EXPECT_EQ(ticks, 100u);
        stepClock += ticks;
        const uint32_t due = game_StepsFor(stepClock) - stepCount;
        stepCount += due;
        steps.push_back(due);
        clock.advance(123456789); // the wall clock does not matter
    }
    EXPECT_EQ(steps, (std::vector<uint32_t>{1, 2, 1, 2, 2}));
}

// A run's steps fall into frames alike however long the machine took between
// the clock's reset and the first frame, and wherever the real clock stood
// when the fixed frames began: frames of a fraction of a millisecond give
// the same ticks from any start.
TEST_F(FrameClockTest, FixedFramesDoNotDependOnTheRealClockBeforeThem)
{
    struct Case {
        uint64_t start, gap; // ns: where the real clock stands, and the wait before the first frame
    } cases[] = {{5000000000u, 0}, {5000000001u, 12600000}, {5000099999u, 300000000}, {7123456789u, 5}};
    std::vector<std::vector<uint32_t>> runs;
    for (const Case& c : cases) {
        platform::clock_SetFixedFrame(0);
        clock.set(c.start);
        platform::clock_SetFixedFrame(16666667); // 60 frames a second
        game_FrameClockReset();
        clock.advance(c.gap);
        std::vector<uint32_t> ticksSeen;
        for (int frame = 0; frame < 8; ++frame) {
            double s;
            uint32_t ticks;
            ASSERT_EQ(game_FrameTimeGet(&s, &ticks), 1u);
            ticksSeen.push_back(ticks);
        }
        runs.push_back(ticksSeen);
    }
    EXPECT_EQ(runs[0].front(), 166u);
    for (size_t i = 1; i < runs.size(); ++i)
        EXPECT_EQ(runs[i], runs[0]) << "case " << i;
}

TEST_F(FrameClockTest, TimeScaleAndOverlongFixedFrames)
{
    double s;
    uint32_t ticks;
    struct Case {
        float scale;
        double speed;
        uint64_t frameNs;
        uint32_t ticks;
    } cases[] = {
        {50.0f, 1.0, 1000000, 200},  // fixed 1/50 s
        {1.0f, 1.0, 1000000, 6250},  // 1 s would drop every frame: the longest one
        {-2.0f, 1.0, 10000000, 200}, // twice as fast
        {0.0f, 0.5, 10000000, 50},   // the game speed factor
    };
    for (const Case& c : cases) {
        game_SetTimeScale(c.scale);
        game_SetSpeedFactor(c.speed);
        clock.advance(c.frameNs);
        ASSERT_EQ(game_FrameTimeGet(&s, &ticks), 1u);
        EXPECT_EQ(ticks, c.ticks) << c.scale;
    }
    game_SetTimeScale(0.0f);
    game_SetSpeedFactor(1.0);
    platform::clock_SetFixedFrame(700000000); // 0.7 s a frame
    ASSERT_EQ(game_FrameTimeGet(&s, &ticks), 1u);
    ASSERT_EQ(game_FrameTimeGet(&s, &ticks), 1u);
    EXPECT_EQ(ticks, 6250u);
    EXPECT_DOUBLE_EQ(s, 0.625);
}

} // namespace
