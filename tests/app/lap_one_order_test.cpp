// The race order in the first lap, as the player sees it: the debug menu's
// quick race on the sample oval, whose grid stands across the start line
// (most of the field starts past it), run for a lap with the computer at
// every car, forward and reversed, with a full field and with six cars. From
// the start signal on, the order read each second must rank the cars as
// they lie along the road the way the race runs, the pole ahead of the cars
// behind it whichever side of the line each stands, and the HUD's "Pos"
// must be the shown car's place in it; so must the order of every step a
// car crosses the line.

#include "watched_race.h"

#include "shell/config.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Two cars further apart than this along the lap are ranked as they lie.
constexpr double kOrderSlack = 1.0; // m

class LapOneOrder : public WatchedRaceTest {
protected:
    // A one-lap quick race of `cars` cars run to its finish (the replay
    // after it begins), its orders held to the road.
    void race(uint32_t cars, bool reversed)
    {
        EXPECT_TRUE(config_Open());
        config_SetDword("GameNLaps", 1);
        config_SetDword("GameNOpponents", cars - 1);
        config_SetDword("GameTrackMode", reversed ? 1 : 0);
        config_SetString("GameAtmosphere", "Day");
        config_Close();
        const std::string name = std::to_string(cars) + (reversed ? "-cars-reversed" : "-cars-forward");
        const RaceWatch w = watchRace(name);
        ASSERT_TRUE(w.raced) << name;
        EXPECT_GT(w.finished, 0u) << name << ": no car finished";
        // From the first second: the field still on its grid.
        ASSERT_FALSE(w.orders.empty()) << name;
        EXPECT_LT(w.orders.front().step, 160u) << name;
        const WatchOrderCheck order = watch_CheckOrders(w.orders, cars, 1, kOrderSlack);
        // A lap of the oval is about 40 s: every pair of the field on most of them.
        EXPECT_GT(order.compared, 20u * cars * (cars - 1) / 2) << name << ": " << w.orders.size() << " order lines";
        EXPECT_GT(order.shownChecked, 20u) << name;
        // The steps the cars behind the line first pass it, and the finishes.
        EXPECT_GT(order.crossings, 0u) << name;
        EXPECT_EQ(order.inverted, "") << name;
        EXPECT_EQ(order.hudWrong, "") << name;
    }
};

// A suite each, so that ctest may run the fields side by side.
class LapOneOrderFullField : public LapOneOrder {};
class LapOneOrderSixCars : public LapOneOrder {};

TEST_F(LapOneOrderFullField, Forward) { race(19, false); }

TEST_F(LapOneOrderFullField, Reversed) { race(19, true); }

TEST_F(LapOneOrderSixCars, Forward) { race(6, false); }

TEST_F(LapOneOrderSixCars, Reversed) { race(6, true); }

} // namespace
