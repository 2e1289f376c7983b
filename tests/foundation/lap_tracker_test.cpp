#include "foundation/lap_tracker.h"

#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

constexpr uint32_t N = 100;

// A loop of 100 nodes with sectors starting at 0, 30 and 60 (lines at the
// nodes 99, 29 and 59), one candidate node, time advancing 10 per step.
struct Car {
    ProgressState s;
    uint32_t time = 0;

    explicit Car(uint32_t startNode, uint32_t laps = 3, uint32_t flags = 0)
    {
        state_BlockInit(&s);
        s.nodeCount = N;
        s.sectorDisplayTime = 50;
        s.wrongWayTime = 100;
        s.lapLimit = laps;
        s.sectorCount = 3;
        s.sectorStart[0] = 0;
        s.sectorStart[1] = 30;
        s.sectorStart[2] = 60;
        s.candidateCount = 1;
        s.flags = flags;
        at(startNode);
    }

    void at(uint32_t node)
    {
        time += 10;
        s.candidates[0] = node;
        ASSERT_TRUE(state_BlockUpdate(&s, time));
        state_RangeAdvance(&s);
    }

    // Steps node by node (forward or backward), across the seam as needed.
    void drive(int nodes, int step = 1)
    {
        int direction = nodes < 0 ? -1 : 1;
        for (int done = 0; done != nodes;) {
            int move = direction * std::min(step, std::abs(nodes - done));
            done += move;
            at(uint32_t((int64_t(s.currentNode) + move + N) % N));
        }
    }
};

TEST(LapTracker, StepAcrossTheSeamCountsAsOneNode)
{
    Car car(98);
    car.drive(3); // 99, 0, 1
    EXPECT_EQ(car.s.currentNode, 1u);
    // The line at 99 was crossed on 99 -> 0: short of a lap, so only reset.
    EXPECT_EQ(car.s.lap, 1u);
    EXPECT_EQ(car.s.progress, 1);
    EXPECT_EQ(car.s.sectorBits, 1u);
    EXPECT_EQ(car.s.positionScore, 1u);
}

TEST(LapTracker, LessThanThreeQuartersOfALapDoesNotCount)
{
    Car car(50); // e.g. put back on the track behind the line
    car.drive(50);
    EXPECT_EQ(car.s.lap, 1u);
    EXPECT_EQ(car.s.progress, 0);
    EXPECT_EQ(car.s.sectorBits, 1u);
    EXPECT_EQ(car.s.bestLapTime, 0u);

    car.drive(100);
    EXPECT_EQ(car.s.lap, 2u);
    // The short run to the line belongs to the first lap's time.
    EXPECT_EQ(car.s.lastLapTime, car.time);
    EXPECT_EQ(car.s.lapStartTime, car.time);
    EXPECT_EQ(car.s.bestLapTime, car.s.lastLapTime);
    EXPECT_EQ(car.s.lastSectorPassed, 0);
}

TEST(LapTracker, LargeStepsStillFindEveryLine)
{
    // Steps of 7 nodes jump over every line; the last one also wraps the seam.
    Car car(99);
    car.drive(1);
    car.drive(100, 7);
    EXPECT_EQ(car.s.lap, 2u);
    car.drive(35, 7);
    EXPECT_EQ(car.s.sectorBits, 0b011u);
}

TEST(LapTracker, SectorLineNearNodeZeroIsSeenAcrossTheSeam)
{
    Car car(97);
    car.s.sectorStart[1] = 1; // line at node 0
    car.drive(4, 4);          // 97 -> 1 in one step
    EXPECT_EQ(car.s.sectorBits, 0b011u);
}

TEST(LapTracker, SectorsCountOnlyInOrder)
{
    Car car(45);
    car.drive(20); // over the line of sector 2 before sector 1 was passed
    EXPECT_EQ(car.s.sectorBits, 0u);
    EXPECT_EQ(car.s.lastSectorPassed, -1);
    car.drive(35); // start/finish: not a lap, sectors begin afresh
    EXPECT_EQ(car.s.sectorBits, 1u);
    car.drive(31);
    EXPECT_EQ(car.s.sectorBits, 0b011u);
    EXPECT_EQ(car.s.lastSectorPassed, 1);
    car.drive(30);
    EXPECT_EQ(car.s.sectorBits, 0b111u);
}

TEST(LapTracker, LastSectorPassedShowsForTheDisplayTime)
{
    Car car(28);
    car.s.sectorBits = 1;
    car.drive(2);
    ASSERT_EQ(car.s.lastSectorPassed, 1);
    uint32_t passed = car.s.lastSectorTime;
    while (car.time + 10 < passed + car.s.sectorDisplayTime) {
        car.drive(1);
        EXPECT_EQ(car.s.lastSectorPassed, 1);
    }
    car.drive(1);
    EXPECT_EQ(car.s.lastSectorPassed, -1);
}

TEST(LapTracker, WrongWaySetAfterTheTimeAndClearedByOneForwardStep)
{
    Car car(50);
    car.drive(-1); // backward movement starts here
    uint32_t start = car.time;
    while (car.time + 10 <= start + car.s.wrongWayTime) {
        car.drive(-1);
        EXPECT_FALSE(car.s.flags & PROGRESS_WRONG_WAY) << car.time;
    }
    car.at(car.s.currentNode); // standing still still counts
    EXPECT_TRUE(car.s.flags & PROGRESS_WRONG_WAY);
    car.drive(1);
    EXPECT_FALSE(car.s.flags & PROGRESS_WRONG_WAY);
    EXPECT_EQ(car.s.backwardStartTime, 0u);
}

TEST(LapTracker, BackwardOnTheFirstLapDoesNotTopTheOrder)
{
    Car car(0);
    car.drive(-5);
    EXPECT_EQ(car.s.progress, -5);
    EXPECT_EQ(car.s.positionScore, 0u);
}

// Counted from the line, the first lap starts where the car first stands
// from the start line the race's way round: past it by the nodes from the
// line's first node, short of it (its score held at 0) until it crosses,
// where the crossing is no lap; half a lap past is the furthest past it.
// The first crossing of a car that stood past the line is its first lap
// however far past it stood. Driven against the node order the line's first
// node is still node 0, entered from node 1.
TEST(LapTracker, FromTheLineTheFirstLapCountsFromTheStartLine)
{
    struct Case {
        const char* what;
        bool reverse;
        uint32_t first; // the node the car is first seen on
        int drive;      // nodes then driven the race's way
        int32_t progress;
        uint32_t score, lap;
    };
    const Case cases[] = {
        {"on the line's first node", false, 0, 0, 0, 0, 1},
        {"past the line", false, 10, 0, 10, 10, 1},
        {"past the line, driven on", false, 10, 5, 15, 15, 1},
        {"half a lap past", false, 50, 0, 50, 50, 1},
        {"just over half a lap past: behind", false, 51, 0, -49, 0, 1},
        {"behind the line", false, 95, 0, -5, 0, 1},
        {"behind the line, up to it", false, 95, 4, -1, 0, 1},
        {"behind the line, over it", false, 95, 7, 2, 2, 1},
        {"far past the line, round to it", false, 40, 60, 0, N, 2},
        {"reversed, on the line's first node", true, 0, 0, 0, 0, 1},
        {"reversed, past the line", true, 95, 0, 5, 5, 1},
        {"reversed, behind the line", true, 5, 0, -5, 0, 1},
        {"reversed, behind the line, over it", true, 5, 7, 2, 2, 1},
        {"reversed, far past the line, round to it", true, 60, 60, 0, N, 2},
    };
    for (const Case& c : cases) {
        const uint32_t flags = PROGRESS_FROM_LINE | (c.reverse ? uint32_t(PROGRESS_REVERSE) : 0u);
        Car car(c.first, 3, flags);
        uint32_t node = c.first;
        for (int k = 0; k < c.drive; ++k) {
            node = c.reverse ? (node + N - 1) % N : (node + 1) % N;
            car.at(node);
        }
        EXPECT_EQ(car.s.progress, c.progress) << c.what;
        EXPECT_EQ(car.s.positionScore, c.score) << c.what;
        EXPECT_EQ(car.s.lap, c.lap) << c.what;
    }
    // Without the flag the first lap counts from where the car stood: the
    // car far past the line is short of three quarters of a lap there.
    Car fromSlot(40);
    fromSlot.drive(60);
    EXPECT_EQ(fromSlot.s.lap, 1u);
}

TEST(LapTracker, FinishFlagAndFinishOrder)
{
    Car first(0, 2), second(0, 2), third(0, 2);
    for (Car* c : {&first, &second, &third})
        c->drive(100); // first crossing: lap 2 begins
    first.drive(100);
    second.time += 200; // slower
    second.drive(100);
    third.drive(90);
    ASSERT_TRUE(first.s.flags & PROGRESS_FINISHED);
    ASSERT_TRUE(second.s.flags & PROGRESS_FINISHED);
    EXPECT_FALSE(third.s.flags & PROGRESS_FINISHED);
    EXPECT_EQ(first.s.positionScore, PROGRESS_FINISH_SCORE - first.s.time);
    EXPECT_GT(first.s.positionScore, second.s.positionScore);
    EXPECT_GT(second.s.positionScore, third.s.positionScore);
    EXPECT_EQ(first.s.lap, 2u);

    // A finished record is left alone.
    ProgressState before = first.s;
    first.drive(10);
    EXPECT_EQ(first.s.currentNode, before.currentNode);
    EXPECT_EQ(first.s.positionScore, before.positionScore);
}

TEST(LapTracker, BestLapKeepsThePreviousBest)
{
    Car car(0, 5);
    car.time += 1000;
    car.drive(100); // the slow first lap is the first best
    uint32_t lapTimes[3];
    const uint32_t extra[3] = {500, 100, 300};
    for (int i = 0; i < 3; ++i) {
        car.time += extra[i];
        car.drive(100);
        lapTimes[i] = car.s.lastLapTime;
    }
    EXPECT_EQ(car.s.bestLapTime, lapTimes[1]);
    EXPECT_EQ(car.s.previousBestLapTime, lapTimes[0]);
    EXPECT_EQ(car.s.lap, 5u);
}

TEST(LapTracker, ReverseDirection)
{
    // Two wheels; in reverse the smallest node leads and is mirrored.
    Car car(0, 3, PROGRESS_REVERSE);
    car.s.candidateCount = 2;
    car.s.candidates[0] = 40;
    car.s.candidates[1] = 38;
    car.time += 10;
    ASSERT_TRUE(state_BlockUpdate(&car.s, car.time));
    EXPECT_EQ(car.s.candidateChosen, 1u);
    EXPECT_EQ(car.s.currentNode, N - 38 - 1);

    // Driving down the node numbers is forward progress; a sector begins on
    // entering its start node, here from node 1 into node 0.
    Car rev(N - 1 - 50, 3, PROGRESS_REVERSE);
    for (uint32_t node = 49; node != uint32_t(-1); --node)
        rev.at(node);
    for (uint32_t node = 99; node != uint32_t(-1); --node)
        rev.at(node);
    rev.at(99);
    EXPECT_EQ(rev.s.lap, 2u);
    EXPECT_FALSE(rev.s.flags & PROGRESS_WRONG_WAY);
}

TEST(LapTracker, SectorStartsPastTheLoopCountAsTheirPlaceOnIt)
{
    // A start node given as the loop's length more lies where its remainder
    // does, both ways round: the same sectors, laps and times.
    for (const uint32_t flags : {0u, uint32_t(PROGRESS_REVERSE)}) {
        SCOPED_TRACE(flags);
        Car onLoop(10, 3, flags), past(10, 3, flags);
        past.s.sectorStart[0] = N;
        past.s.sectorStart[1] = 30 + N;
        past.s.sectorStart[2] = 60 + 3 * N;
        uint32_t node = 10; // the wheel's node: down the numbers when reversed
        for (int k = 0; k < 75; ++k) {
            node = flags ? (node + N - 3) % N : (node + 3) % N;
            onLoop.at(node);
            past.at(node);
            ASSERT_EQ(past.s.lap, onLoop.s.lap) << k;
            ASSERT_EQ(past.s.sectorBits, onLoop.s.sectorBits) << k;
            ASSERT_EQ(past.s.lastSectorPassed, onLoop.s.lastSectorPassed) << k;
            ASSERT_EQ(past.s.positionScore, onLoop.s.positionScore) << k;
        }
        EXPECT_GE(onLoop.s.lap, 2u);
    }
}

TEST(LapTracker, LastSectorLineCanBeTheStartLine)
{
    Car car(20, 3, PROGRESS_LAST_SECTOR_IS_START);
    car.drive(45); // over the last sector's line at 59: a short lap, so a reset
    EXPECT_EQ(car.s.sectorBits, 1u);
    EXPECT_EQ(car.s.progress, 5);
    EXPECT_EQ(car.s.lap, 1u);
}

TEST(LapTracker, CrossedSpanForTheConsumer)
{
    Car car(10);
    car.s.candidates[0] = 12;
    car.time += 10;
    state_BlockUpdate(&car.s, car.time);
    car.s.candidates[0] = 15;
    state_BlockUpdate(&car.s, car.time += 10);
    EXPECT_EQ(car.s.spanFirst, 10);
    EXPECT_EQ(car.s.spanEnd, 15);
    state_RangeAdvance(&car.s);
    EXPECT_EQ(car.s.spanConsumerNode, 15u);
    EXPECT_EQ(car.s.spanFirst, 10);

    // Standing still: no span; the consumer's advance clears it.
    state_BlockUpdate(&car.s, car.time += 10);
    EXPECT_EQ(car.s.spanFirst, -1);
    EXPECT_EQ(car.s.spanEnd, -1);
    state_RangeAdvance(&car.s);
    EXPECT_EQ(car.s.spanConsumerNode, 15u);

    // A span reaching the end of the loop wraps the consumer node to 0.
    car.drive(84);
    EXPECT_EQ(car.s.spanConsumerNode, 99u);
    car.drive(1);
    EXPECT_EQ(car.s.spanConsumerNode, 0u);
}

TEST(LapTracker, RefusesAnEmptyLoop)
{
    ProgressState s;
    state_BlockInit(&s);
    LogCapture log;
    EXPECT_FALSE(state_BlockUpdate(&s, 1));
    EXPECT_EQ(log.count("Error!!"), 1);
}

} // namespace
