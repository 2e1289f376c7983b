// The debug menu's quick race with a full field, the computer at every car,
// two laps of the sample oval run its usual way round and reversed, in the
// dry and in the rain. Driven backwards the drivers must see the cars ahead
// of them as ahead, and the body's knocks must not throw cars about: the
// reversed race lasts about as long as the forward one, and in neither does
// a car fly over the road. The race order must rank the cars as they lie
// along the lap the way the race runs, once a second and at every step a car
// crosses the lap line, and the HUD's "Pos" with it. One program run per
// direction; the two of a weather are compared in one test.

#include "watched_race.h"

#include "shell/config.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr uint32_t kSecond = 160;   // race steps
constexpr uint32_t kCars = 19;      // the player and 18 computer drivers
constexpr double kLongerAtMost = 1.15;

// Two cars further apart than this along the lap are ranked as they lie.
constexpr double kOrderSlack = 1.0; // m

// The flights of over a second, one line each.
std::string longFlights(const RaceWatch& w)
{
    std::string text;
    for (const WatchFlight& f : w.flights)
        if (f.steps > kSecond)
            text += "car " + std::to_string(f.car) + " flew " + std::to_string(f.steps) + " steps up to " +
                    std::to_string(f.top) + " m, landing at step " + std::to_string(f.step) + "\n";
    return text;
}

class ReversedRace : public WatchedRaceTest {
protected:
    // The quick race with opponents run to its finish (the replay after it
    // begins), then the program closed.
    RaceWatch race(bool reversed, bool rain)
    {
        EXPECT_TRUE(config_Open());
        config_SetDword("GameNLaps", 2);
        config_SetDword("GameNOpponents", kCars - 1);
        config_SetDword("GameTrackMode", reversed ? 1 : 0);
        config_SetString("GameAtmosphere", rain ? "Rain" : "Day");
        config_Close();
        const std::string name = std::string(reversed ? "reversed" : "forward") + (rain ? "-rain" : "-dry");
        RaceWatch w = watchRace(name);
        EXPECT_TRUE(w.raced) << name;
        EXPECT_GT(w.finished, 0u) << name << ": no car finished";
        EXPECT_EQ(longFlights(w), "") << name;
        // Every lap, the first one and each step a car crosses the lap line
        // among them: each car's lap count turns where its wheels leave a
        // segment, metres apart from car to car along the line, and the
        // order must not follow the counts there. Driven backwards the cars
        // are ranked against the line's distance, the short way round its
        // seam.
        const WatchOrderCheck order = watch_CheckOrders(w.orders, kCars, 1, kOrderSlack);
        EXPECT_GT(order.compared, 20u * kCars) << name << ": " << w.orders.size() << " order lines";
        EXPECT_GT(order.shownChecked, 20u) << name;
        // Each car counts lap 1 at the line (two may in one step).
        EXPECT_GE(order.crossings, kCars / 2) << name;
        EXPECT_EQ(order.inverted, "") << name;
        EXPECT_EQ(order.hudWrong, "") << name;
        return w;
    }

    // The winner's finish: the race ends 7 s after the player's, so which
    // cars finish at all depends on who gets in by then.
    void bothWays(bool rain)
    {
        const RaceWatch forward = race(false, rain);
        const RaceWatch reversed = race(true, rain);
        ASSERT_GT(forward.firstFinish, 0u);
        EXPECT_LE(double(reversed.firstFinish), kLongerAtMost * double(forward.firstFinish))
            << "the reversed race's first finish against the forward one's, race steps";
    }
};

// A suite each, so that ctest may run the two weathers side by side.
class ReversedRaceDry : public ReversedRace {};
class ReversedRaceRain : public ReversedRace {};

TEST_F(ReversedRaceDry, RunsAsLongEitherWayAndNoCarFlies) { bothWays(false); }

TEST_F(ReversedRaceRain, RunsAsLongEitherWayAndNoCarFlies) { bothWays(true); }

} // namespace
