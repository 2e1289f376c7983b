#include "race/race_order.h"

#include "physics/car.h"
#include "race/race_setup.h"
#include "race/race_setup_detail.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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
