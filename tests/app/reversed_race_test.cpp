// The debug menu's quick race with a full field, the computer at every car,
// two laps of the sample oval run its usual way round and reversed, in the
// dry and in the rain. Driven backwards the drivers must see the cars ahead
// of them as ahead, and the body's knocks must not throw cars about: the
// reversed race lasts about as long as the forward one, and in neither does
// a car fly over the road. The race order must rank the cars as they lie
// along the lap the way the race runs, and the HUD's "Pos" with it. One
// program run per direction; the two of a weather are compared in one test.
#include "support/game_run_fixture.h"
#include "support/input_recording.h"
#include "support/race_watch.h"
#include "support/scoped_env.h"

#include "frontend/debug_menu.h"
#include "shell/config.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

namespace fs = std::filesystem;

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

class ReversedRace : public GameFolderTest {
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
        InputScript script;
        script.idle(3).press(DBGMENU_KEY_RIGHT).press(DBGMENU_KEY_ENTER);
        m_game.write("race.rec", script.bytes());
        const std::string name = std::string(reversed ? "reversed" : "forward") + (rain ? "-rain" : "-dry");
        const fs::path live = m_game / (name + "-steps.txt"), watch = m_game / (name + "-watch.txt");
        // Long frames, few pictures: the race is watched here, not drawn
        // (the race drops a frame over 625 ms).
        ScopedEnv fixedFrames("VRAX2_FIXED_FRAME_MS", "600");
        ScopedEnv computerDrives("VRAX2_COMPUTER_DRIVES_HUMAN", "2");
        ScopedEnv stepHashes("VRAX2_STEP_HASHES", live.c_str());
        ScopedEnv flightWatch("VRAX2_FLIGHT_WATCH", watch.c_str());
        GameProcess game;
        EXPECT_TRUE(game.start(m_game.path(), {"-nointro", "-debugmenu", "-script", "race.rec"}));
        StepLineCount replayStarts(live, "R c 0 ");
        const bool ran = game.waitUntil(m_game.path(), [&] { return replayStarts() >= 1; }, kGameGuardMs);
        game.signal(SIGTERM);
        game.wait(kGameGuardMs);
        EXPECT_TRUE(ran) << name << ": " << stepLines(live, 'L').size() << " live steps";
        RaceWatch w = watch_Read(watch);
        EXPECT_TRUE(w.raced) << name;
        EXPECT_GT(w.finished, 0u) << name << ": no car finished";
        EXPECT_EQ(longFlights(w), "") << name;
        // Past the first lap (lap_one_order_test.cpp holds the first) the
        // field has spread along a lap of the oval: pairs enough to see the
        // order by.
        const WatchOrderCheck order = watch_CheckOrders(w.orders, kCars, 2, kOrderSlack);
        EXPECT_GT(order.compared, 20u * kCars) << name << ": " << w.orders.size() << " order lines";
        EXPECT_GT(order.shownChecked, 20u) << name;
        // Driven backwards, the cars of one count of progress are ranked
        // against the line's distance, the short way round its seam; the
        // forward race, whose order is the one it always had, is held to its
        // HUD here.
        if (reversed)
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
