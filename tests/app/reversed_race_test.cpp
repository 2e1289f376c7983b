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
#include "support/scoped_env.h"

#include "frontend/debug_menu.h"
#include "shell/config.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kSecond = 160;   // race steps
constexpr uint32_t kCars = 19;      // the player and 18 computer drivers
constexpr double kLongerAtMost = 1.15;

// Two cars further apart than this along the lap are ranked as they lie.
constexpr double kOrderSlack = 1.0; // m

struct Flight {
    uint32_t car, step, steps;
    float top;
};

// One place of an order line.
struct Placed {
    uint32_t car, lap, finished;
    double distance; // m along its line
    uint32_t pit;    // 1: on the pit lane's line
};

// The race order as a frame showed it.
struct OrderSeen {
    uint32_t step;
    int32_t shown;   // the car the HUD shows, -1 none
    std::string pos; // the HUD's "Pos"
    double length;   // m, the main line's
    uint32_t reversed;
    std::vector<Placed> places;
};

// What the flight watch saw of the live race: its first block of lines.
struct Watched {
    bool raced = false;
    std::vector<Flight> flights;
    std::vector<OrderSeen> orders;
    uint32_t finished = 0;    // cars
    uint32_t firstFinish = 0; // race step of the winner's finish
};

OrderSeen readOrder(std::istream& in)
{
    OrderSeen o{};
    uint32_t count = 0;
    in >> o.step >> o.shown >> o.pos >> o.length >> o.reversed >> count;
    for (uint32_t i = 0; i < count && in; ++i) {
        Placed p{};
        in >> p.car >> p.lap >> p.finished >> p.distance >> p.pit;
        o.places.push_back(p);
    }
    return o;
}

Watched readWatch(const fs::path& file)
{
    Watched w;
    std::istringstream in(readText(file));
    std::string word;
    while (in >> word) {
        if (word == "race") {
            if (w.raced)
                break; // the replay's
            w.raced = true;
        } else if (word == "flight") {
            Flight f{};
            in >> f.car >> f.step >> f.steps >> f.top;
            w.flights.push_back(f);
        } else if (word == "finish") {
            uint32_t car = 0, step = 0;
            in >> car >> step;
            if (w.finished++ == 0 || step < w.firstFinish)
                w.firstFinish = step;
        } else if (word == "order") {
            w.orders.push_back(readOrder(in));
        } else {
            std::string rest;
            std::getline(in, rest);
        }
    }
    return w;
}

// The flights of over a second, one line each.
std::string longFlights(const Watched& w)
{
    std::string text;
    for (const Flight& f : w.flights)
        if (f.steps > kSecond)
            text += "car " + std::to_string(f.car) + " flew " + std::to_string(f.steps) + " steps up to " +
                    std::to_string(f.top) + " m, landing at step " + std::to_string(f.step) + "\n";
    return text;
}

// Where each car lies along the lap the way the race runs, followed from
// second to second (no car drives half a lap in one), so the lap's seam
// does not matter: the distances of two cars compare as the road has them.
// Each place's car is ranked against every car behind it once both are past
// their first lap and neither has finished (a finished car keeps its place
// as it slows). Gives the inversions, one line each, and the HUD's "Pos"
// that differed from the shown car's place.
struct OrderCheck {
    uint32_t compared = 0; // pairs
    uint32_t shownChecked = 0;
    std::string inverted, hudWrong;
};

OrderCheck checkOrders(const std::vector<OrderSeen>& orders)
{
    OrderCheck check;
    std::vector<double> along(kCars, 0.0), last(kCars, 0.0);
    std::vector<bool> followed(kCars, false), pit(kCars, false);
    uint32_t inversions = 0;
    for (const OrderSeen& o : orders) {
        if (!(o.length > 0.0) || o.places.size() != kCars)
            continue;
        const double half = o.length / 2;
        auto wrap = [&](double d) { return d >= half ? d - o.length : d < -half ? d + o.length : d; };
        const auto racing = [&](double distance) { return o.reversed ? o.length - distance : distance; };
        // The first sight of the field: each car where it lies from the leader.
        const double lead = racing(o.places[0].distance);
        for (const Placed& p : o.places) {
            if (p.car >= kCars)
                continue;
            const double at = racing(p.distance);
            if (!followed[p.car])
                along[p.car] = wrap(at - lead);
            else
                along[p.car] += wrap(at - last[p.car]);
            followed[p.car] = true;
            last[p.car] = at;
            pit[p.car] = pit[p.car] || p.pit;
        }
        for (size_t a = 0; a < o.places.size(); ++a)
            for (size_t b = a + 1; b < o.places.size(); ++b) {
                const Placed& ahead = o.places[a];
                const Placed& behind = o.places[b];
                if (ahead.car >= kCars || behind.car >= kCars || ahead.lap < 2 || behind.lap < 2 || ahead.finished ||
                    behind.finished || pit[ahead.car] || pit[behind.car])
                    continue;
                ++check.compared;
                const double gap = along[behind.car] - along[ahead.car];
                if (gap > kOrderSlack && ++inversions <= 10)
                    check.inverted += "step " + std::to_string(o.step) + ": car " + std::to_string(behind.car) +
                                      " at place " + std::to_string(b + 1) + " lies " + std::to_string(gap) +
                                      " m ahead of car " + std::to_string(ahead.car) + " at place " +
                                      std::to_string(a + 1) + "\n";
            }
        for (size_t place = 0; place < o.places.size(); ++place) {
            const Placed& p = o.places[place];
            if (int32_t(p.car) != o.shown || p.finished || p.lap < 1)
                continue;
            ++check.shownChecked;
            char want[16];
            std::snprintf(want, sizeof want, "%02u/%02u", unsigned(place + 1), unsigned(kCars));
            if (o.pos != want)
                check.hudWrong += "step " + std::to_string(o.step) + ": Pos " + o.pos + ", the order's " + want + "\n";
        }
    }
    if (inversions > 10)
        check.inverted += std::to_string(inversions - 10) + " more\n";
    return check;
}

class ReversedRace : public GameFolderTest {
protected:
    // The quick race with opponents run to its finish (the replay after it
    // begins), then the program closed.
    Watched race(bool reversed, bool rain)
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
        Watched w = readWatch(watch);
        EXPECT_TRUE(w.raced) << name;
        EXPECT_GT(w.finished, 0u) << name << ": no car finished";
        EXPECT_EQ(longFlights(w), "") << name;
        const OrderCheck order = checkOrders(w.orders);
        // Past the first lap the field has spread along a lap of the oval:
        // pairs enough to see the order by.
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
        const Watched forward = race(false, rain);
        const Watched reversed = race(true, rain);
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
