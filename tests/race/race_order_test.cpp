#include "race/race_order.h"

#include "physics/car.h"
#include "race/race_setup.h"
#include "race/race_setup_detail.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <vector>

namespace {

constexpr uint32_t kCars = 5;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// One step's scores and line distances, by grid place.
struct OrderCase {
    const char* what;
    uint32_t score[kCars];
    float distance[kCars];
};

// The order the field must take: a larger score first, then the car further
// along its line the way the race runs, ties in grid order (a stable sort
// from the grid).
std::vector<uint32_t> expectedOrder(const OrderCase& c, bool reverse)
{
    std::vector<uint32_t> grid(kCars);
    for (uint32_t i = 0; i < kCars; ++i)
        grid[i] = i;
    // The race's own comparison, pairwise from the grid, as a bubble sort.
    for (uint32_t pass = 0; pass + 1 < kCars; ++pass)
        for (uint32_t i = 0; i + 1 < kCars - pass; ++i) {
            const uint32_t a = grid[i], b = grid[i + 1];
            const bool further = reverse ? c.distance[b] < c.distance[a] : c.distance[b] > c.distance[a];
            if (c.score[b] > c.score[a] || (c.score[b] == c.score[a] && further))
                std::swap(grid[i], grid[i + 1]);
        }
    return grid;
}

class RaceOrderStep : public ::testing::Test {
protected:
    void SetUp() override
    {
        RaceSetup = RaceSetupBlock{};
        RaceSetup.NumPlayers = kCars;
        race_OrderInit(0, 0, 3, 0); // no segments: the scores are set by hand
    }
    void TearDown() override
    {
        race_OrderSetLapLength(0.0f);
        RaceSetup = RaceSetupBlock{};
    }

    // One race step with these scores and line distances.
    static bool step(const OrderCase& c)
    {
        for (uint32_t i = 0; i < kCars; ++i) {
            race_CarProgress(i)->positionScore = c.score[i];
            RaceSetup.Cars[i].lineDistance = c.distance[i];
        }
        return race_OrderStep(0);
    }
};

// The order is kept from one step to the next to sort less; it must come out
// as the sort from the grid would put it whatever the last step's order was,
// exact ties included, and a line distance that is no number.
TEST_F(RaceOrderStep, EveryStepOrdersTheFieldAsASortFromTheGrid)
{
    const OrderCase steps[] = {
        {"grid order", {0, 0, 0, 0, 0}, {5, 4, 3, 2, 1}},
        {"reversed", {0, 0, 0, 0, 0}, {1, 2, 3, 4, 5}},
        {"scores first", {1, 3, 2, 0, 3}, {9, 1, 8, 7, 2}},
        {"exact ties after the reverse order", {2, 2, 2, 2, 2}, {3, 3, 3, 3, 3}},
        {"ties apart by a distance", {2, 2, 2, 2, 2}, {3, 3, 4, 3, 3}},
        {"signed zeros tie", {1, 1, 1, 1, 1}, {0.0f, -0.0f, 0.0f, -0.0f, 0.0f}},
        {"a distance that is no number", {1, 1, 1, 1, 1}, {2, kNaN, 3, 1, 4}},
        {"back from the one that was no number", {1, 1, 1, 1, 1}, {4, 3, 2, 1, 0}},
        {"one car takes the lead", {1, 1, 1, 1, 2}, {4, 3, 2, 1, 0}},
    };
    for (const bool reverse : {false, true}) {
        race_OrderInit(0, 0, 3, reverse ? 1 : 0);
        for (const OrderCase& c : steps) {
            ASSERT_TRUE(step(c)) << c.what;
            const std::vector<uint32_t> want = expectedOrder(c, reverse);
            for (uint32_t place = 0; place < kCars; ++place) {
                EXPECT_EQ(race_OrderCar(place), &RaceSetup.Cars[want[place]])
                    << c.what << (reverse ? " (reversed)" : "") << ", place " << place;
                EXPECT_EQ(race_CarPosition(want[place]), place)
                    << c.what << (reverse ? " (reversed)" : "") << ", car " << want[place];
            }
        }
    }
}

// Cars of one score are on one segment: the one further round the lap the
// way the race is driven is ahead. Driven the other way round the line's
// distance falls as a car goes on, so there the smaller one leads. Each
// case is stepped after every other, so that the order is reached from
// whatever order the step before left.
TEST_F(RaceOrderStep, OnOneSegmentTheCarFurtherRoundTheRacesWayLeads)
{
    struct Case {
        OrderCase step;
        uint32_t forward[kCars], reversed[kCars]; // grid places, leader first
    };
    const Case cases[] = {
        {{"one segment", {4, 4, 4, 4, 4}, {10, 30, 20, 50, 40}}, {3, 4, 1, 2, 0}, {0, 2, 1, 4, 3}},
        {{"two segments and one behind", {2, 3, 2, 3, 1}, {5, 1, 9, 7, 3}}, {3, 1, 2, 0, 4}, {1, 3, 0, 2, 4}},
        {{"a pair side by side", {6, 6, 6, 6, 6}, {3, 3, 1, 3, 3}}, {0, 1, 3, 4, 2}, {2, 0, 1, 3, 4}},
        {{"a car lapped", {45, 5, 5, 5, 5}, {0.5f, 0.25f, 8, 2, 4}}, {0, 2, 4, 3, 1}, {0, 1, 3, 4, 2}},
    };
    for (const bool reverse : {false, true})
        for (const Case& before : cases)
            for (const Case& c : cases) {
                race_OrderInit(0, 0, 3, reverse ? 1 : 0);
                ASSERT_TRUE(step(before.step));
                ASSERT_TRUE(step(c.step));
                const uint32_t* want = reverse ? c.reversed : c.forward;
                for (uint32_t place = 0; place < kCars; ++place)
                    EXPECT_EQ(race_OrderCar(place), &RaceSetup.Cars[want[place]])
                        << c.step.what << (reverse ? ", reversed" : "") << " after " << before.step.what << ", place "
                        << place;
            }
}

// The line's distance wraps from a lap to nought at its seam, which may lie
// inside a segment: of one segment's cars, those past the seam lead however
// small their distance, either way round.
TEST_F(RaceOrderStep, AcrossTheLinesSeamTheCarPastItLeads)
{
    race_OrderSetLapLength(1000.0f);
    const OrderCase c = {"across the seam", {7, 7, 7, 7, 7}, {995, 5, 990, 12, 999}};
    const uint32_t forward[kCars] = {3, 1, 4, 0, 2}, reversed[kCars] = {2, 0, 4, 1, 3};
    for (const bool reverse : {false, true}) {
        race_OrderInit(0, 0, 3, reverse ? 1 : 0);
        ASSERT_TRUE(step(c));
        const uint32_t* want = reverse ? reversed : forward;
        for (uint32_t place = 0; place < kCars; ++place)
            EXPECT_EQ(race_OrderCar(place), &RaceSetup.Cars[want[place]])
                << (reverse ? "reversed" : "forward") << ", place " << place;
    }
}

} // namespace

// The grid may stand across the start line, most of it past the line: the
// first lap counts from the line for every car, so the field is ranked as it
// lies on the road from the first step, whatever each car drove from its own
// slot, either way round. A loop of 100 segments of a metre, the start line
// at the loop's first segment, the line's distance wrapping elsewhere (60 m
// past the start line) as a track's racing line may.
class RaceOrderGridAcrossTheLine : public ::testing::Test {
protected:
    static constexpr uint32_t kNodes = 100;
    static constexpr uint32_t kStepsBetween = 40;
    static constexpr float kSeamFromLine = 60.5f; // m, inside a segment

    void SetUp() override { RaceSetup = RaceSetupBlock{}; }
    void TearDown() override
    {
        race_OrderSetLapLength(0.0f);
        RaceSetup = RaceSetupBlock{};
    }

    // Every car where it stands, m from the start line the race's way round
    // (negative: short of it), on its segment and at its line distance; then
    // one race step.
    // `askew` (m, the race's way, per car; none: 0) puts a car's wheels in
    // the segment that far on from where its line distance lies: segment
    // edges lie askew to the road, so a car at one side of it leaves a
    // segment metres before a car at the other side.
    static bool step(const float (&fromLine)[kCars], bool reverse, uint32_t time, const float* askew = nullptr)
    {
        for (uint32_t i = 0; i < kCars; ++i) {
            PHY_CAR& car = RaceSetup.Cars[i];
            // Along the segments' order (the line's distance grows with it).
            // The line lies where the race enters the first segment: at its
            // start, or driven against the order at its end.
            float along = reverse ? 1.0f - fromLine[i] : fromLine[i];
            along -= std::floor(along / float(kNodes)) * float(kNodes);
            float wheels = along + (askew ? (reverse ? -askew[i] : askew[i]) : 0.0f);
            wheels -= std::floor(wheels / float(kNodes)) * float(kNodes);
            const int32_t segment = int32_t(wheels) % int32_t(kNodes);
            car.query.query.segment = segment;
            for (PHY_WHEEL& wheel : car.wheel)
                wheel.ground.query.segment = segment;
            float distance = along - (reverse ? 1.0f - kSeamFromLine : kSeamFromLine);
            distance -= std::floor(distance / float(kNodes)) * float(kNodes);
            car.lineDistance = distance;
        }
        return race_OrderStep(time);
    }
};

TEST_F(RaceOrderGridAcrossTheLine, TheFieldIsRankedAsItLiesFromTheLine)
{
    // Grid places 0 (the pole) to 4; each step's places in metres from the
    // line, and the order they give, leader first.
    struct Step {
        const char* what;
        float fromLine[kCars];
        uint32_t order[kCars];
    };
    const Step steps[] = {
        {"on the grid, the last car short of the line", {12.5f, 9.5f, 6.5f, 3.5f, -2.5f}, {0, 1, 2, 3, 4}},
        {"the cars behind gained, none passed", {20.5f, 19.5f, 17.5f, 14.5f, 8.5f}, {0, 1, 2, 3, 4}},
        {"two cars passed", {30.5f, 31.5f, 25.5f, 21.5f, 23.5f}, {1, 0, 2, 4, 3}},
        {"the seam of the line's distance between two", {62.5f, 60.2f, 60.8f, 55.5f, 59.5f}, {0, 2, 1, 4, 3}},
        {"round to the line, the leader over it", {101.5f, 99.5f, 97.5f, 92.5f, 96.5f}, {0, 1, 2, 4, 3}},
    };
    for (const bool reverse : {false, true}) {
        RaceSetup = RaceSetupBlock{};
        RaceSetup.NumPlayers = kCars;
        race_OrderInit(kNodes, 0, 3, reverse ? 1 : 0);
        race_OrderSetLapLength(float(kNodes));
        // The cars go from one step's places to the next in race steps of
        // under a metre, as they drive.
        float at[kCars];
        std::copy(std::begin(steps[0].fromLine), std::end(steps[0].fromLine), at);
        uint32_t time = 0;
        for (const Step& s : steps) {
            const float from[kCars] = {at[0], at[1], at[2], at[3], at[4]};
            for (uint32_t k = 1; k <= kStepsBetween; ++k) {
                for (uint32_t i = 0; i < kCars; ++i)
                    at[i] = from[i] + (s.fromLine[i] - from[i]) * float(k) / float(kStepsBetween);
                ASSERT_TRUE(step(at, reverse, time += 100)) << s.what;
            }
            for (uint32_t place = 0; place < kCars; ++place) {
                const uint32_t car = s.order[place];
                EXPECT_EQ(race_OrderCar(place), &RaceSetup.Cars[car])
                    << s.what << (reverse ? " (reversed)" : "") << ", place " << place;
                // The display's and the results' place, and the lap.
                EXPECT_EQ(RaceSetup.Cars[car].race.position, place) << s.what << (reverse ? " (reversed)" : "");
                EXPECT_EQ(RaceSetup.Cars[car].race.currentLap, s.fromLine[car] >= float(kNodes) ? 2u : 1u)
                    << s.what << (reverse ? " (reversed)" : "") << ", car " << car;
            }
        }
    }
}

// Where segment edges lie askew to the road, the cars' lap counts turn metres
// apart along the line: a car is ranked by how far it lies from the line,
// never behind one metres back whose count turned first, and the laps shown
// are the counts. Cars 0 and 1 leave segments 4 m early, cars 3 and 4 4 m
// late.
TEST_F(RaceOrderGridAcrossTheLine, AtTheLineTheFieldIsRankedAsItLiesWhereverItsCountsTurn)
{
    const float askew[kCars] = {4.0f, 4.0f, 0.0f, -4.0f, -4.0f};
    struct Step {
        const char* what;
        float fromLine[kCars];
        uint32_t order[kCars];
        uint32_t lap[kCars];
    };
    const Step steps[] = {
        {"a lap on, short of the line", {85.5f, 84.5f, 83.5f, 86.5f, 82.5f}, {3, 0, 1, 2, 4}, {1, 1, 1, 1, 1}},
        {"two counted before the line", {97.5f, 96.5f, 95.5f, 99.0f, 94.5f}, {3, 0, 1, 2, 4}, {2, 2, 1, 1, 1}},
        {"the first over it not yet counted", {101.5f, 98.5f, 99.5f, 102.5f, 97.5f}, {3, 0, 2, 1, 4}, {2, 2, 1, 1, 1}},
        {"all over it and counted", {108.5f, 106.5f, 107.5f, 110.5f, 105.5f}, {3, 0, 2, 1, 4}, {2, 2, 2, 2, 2}},
    };
    for (const bool reverse : {false, true}) {
        RaceSetup = RaceSetupBlock{};
        RaceSetup.NumPlayers = kCars;
        race_OrderInit(kNodes, 0, 3, reverse ? 1 : 0);
        race_OrderSetLapLength(float(kNodes));
        float at[kCars] = {12.5f, 9.5f, 6.5f, 3.5f, 0.5f};
        uint32_t time = 0;
        for (const Step& s : steps) {
            const float from[kCars] = {at[0], at[1], at[2], at[3], at[4]};
            for (uint32_t k = 1; k <= kStepsBetween * 4; ++k) {
                for (uint32_t i = 0; i < kCars; ++i)
                    at[i] = from[i] + (s.fromLine[i] - from[i]) * float(k) / float(kStepsBetween * 4);
                ASSERT_TRUE(step(at, reverse, time += 100, askew)) << s.what;
            }
            for (uint32_t place = 0; place < kCars; ++place) {
                const uint32_t car = s.order[place];
                EXPECT_EQ(race_OrderCar(place), &RaceSetup.Cars[car])
                    << s.what << (reverse ? " (reversed)" : "") << ", place " << place;
                EXPECT_EQ(RaceSetup.Cars[car].race.position, place) << s.what << (reverse ? " (reversed)" : "");
            }
            for (uint32_t car = 0; car < kCars; ++car)
                EXPECT_EQ(RaceSetup.Cars[car].race.currentLap, s.lap[car])
                    << s.what << (reverse ? " (reversed)" : "") << ", car " << car;
        }
    }
}
