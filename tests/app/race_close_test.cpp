// A close asked during a race ends the program at once: once the close is
// seen no further frame is drawn, neither the race's fade nor the weekend's
// menu after it, nor more of a replay. The closing log counts the frames
// shown after the close was seen: only the one drawn before it may follow.
// A weekend or a season closed in its race ends as a time attack does,
// told as no refusal.
#include "frontend/menu_functions.h"
#include "support/game_run_fixture.h"
#include "support/input_recording.h"
#include "support/scoped_env.h"

#include <csignal>
#include <cstdio>
#include <string>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// The frames the closing log counts after the close; -1 without the line.
int framesAfterClose(const std::string& log)
{
    const size_t at = log.find("Frames: ");
    if (at == std::string::npos)
        return -1;
    const size_t count = log.find(" idle, ", at);
    unsigned after = 0;
    if (count == std::string::npos || std::sscanf(log.c_str() + count, " idle, %u after the close", &after) != 1)
        return -1;
    return int(after);
}

class RaceClose : public GameFolderTest {
protected:
    void SetUp() override
    {
        GameFolderTest::SetUp();
        ASSERT_TRUE(config_Open());
        // The VRAX single race's whole field: 18 computer drivers and the
        // player, one lap.
        config_SetDword("GameNOpponents", 18);
        config_SetDword("GameNLaps", 1);
        config_SetDword("GameCar", 0);
        config_Close();
    }

    // Frames of 200 ms: few pictures for the race steps the closes wait on.
    ScopedEnv m_fixedFrames{"VRAX2_FIXED_FRAME_MS", "200"};
    ScopedEnv m_computerDrives{"VRAX2_COMPUTER_DRIVES_HUMAN", "2"};
};

TEST_F(RaceClose, AClosedWindowOrASignalEndsTheRaceWithoutAFurtherFrame)
{
    constexpr int kLongWait = 40000; // polls no run reaches before its close
    struct Case {
        const char* name;
        bool weekend; // the VRAX single race's Race session, else a time attack
        // SIGTERM once 300 race steps of this kind are written ('L' live,
        // 'R' replayed); 0: the window closed after `polls` polls.
        char at;
        int polls;
    };
    const Case cases[] = {
        {"19 cars, the window closed", true, 0, 3000},
        {"19 cars, a signal", true, 'L', 0},
        {"a time attack, a signal", false, 'L', 0},
        {"a time attack's replay, a signal", false, 'R', 0},
    };
    const fs::path steps = m_game / "steps.txt";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(steps);
        InputScript script = c.weekend ? InputScript() : timeAttackScript();
        if (c.weekend) {
            script.idle(5);
            pressFunction(script, 1).idle(20);
            pressIngame(script, "Race");
        }
        if (c.at)
            script.idle(kLongWait);
        else
            script.idle(c.polls).quit().idle(kLongWait);
        m_game.write("close.rec", script.bytes());
        ScopedEnv hashes("VRAX2_STEP_HASHES", steps.c_str());
        GameProcess game;
        ASSERT_TRUE(game.start(m_game.path(), {"-nointro", "-script", "close.rec"}));
        if (c.at) {
            StepLineCount raced(steps, std::string(1, c.at) + " r ");
            ASSERT_TRUE(game.waitUntil(
                m_game.path(), [&] { return raced() >= 300; }, kGameGuardMs))
                << readText(log());
            game.signal(SIGTERM);
        }
        ASSERT_EQ(game.wait(kGameGuardMs), 0) << readText(m_game / "stdout.txt");
        const std::string text = readText(log());
        const int after = framesAfterClose(text);
        EXPECT_GE(after, 0) << text;
        EXPECT_LE(after, 1) << "frames drawn after the close was seen\n" << text;
        EXPECT_NE(text.find("Program closed"), std::string::npos);
        // The race was under way when the close came.
        EXPECT_FALSE(stepLines(steps, c.at ? c.at : 'L').empty());
    }
}

// A close in a single race weekend or a championship weekend, in its race
// or in the weekend's menu, ends it as it ends a time attack: the menu
// function returns as done, and nothing tells of a refusal on the way out
// (no log line, no "Not now" message); the season stays saved as its
// weekend's menu left it. The close comes as the quit keys (Alt+F4), as
// SIGTERM once 300 race steps are written, and after race step 300 of the
// game's own (VRAX2_CLOSE_AT_STEP), as a close of the window asks.
TEST_F(RaceClose, AWeekendClosedEndsAsATimeAttackDoes)
{
    enum class Close { KEYS_IN_THE_MENU, KEYS_IN_THE_RACE, SIGNAL, AT_STEP };
    struct Case {
        const char* name;
        unsigned function; // in the main menu's function table
        uint32_t car;
        bool weekend, season;
    };
    const Case cases[] = {
        {"TimeAttack", 0, 0, false, false},
        {"ZidSingleRace", 2, FE_ZID_FIRST_CAR, true, false},
        {"VraxChampionship", 3, 0, true, true},
        {"ZidChampionship", 4, FE_ZID_FIRST_CAR, true, true},
    };
    setSetting("GameNOpponents", 3);
    const fs::path trace = m_game / "trace.txt", steps = m_game / "steps.txt";
    ScopedEnv menuTrace("VRAX2_MENU_TRACE", trace.c_str());
    ScopedEnv hashes("VRAX2_STEP_HASHES", steps.c_str());
    for (const Close close : {Close::KEYS_IN_THE_MENU, Close::KEYS_IN_THE_RACE, Close::SIGNAL, Close::AT_STEP}) {
        const char* how[] = {"the quit keys in the weekend's menu", "the quit keys in the race", "a signal",
                             "closed at its step"};
        ScopedEnv closeAt("VRAX2_CLOSE_AT_STEP", close == Close::AT_STEP ? "L r 300" : nullptr);
        for (const Case& c : cases) {
            if (close == Close::KEYS_IN_THE_MENU && !c.weekend)
                continue;
            SCOPED_TRACE(std::string(c.name) + ", " + how[int(close)]);
            fs::remove(trace);
            fs::remove(steps);
            fs::remove_all(m_game / "SavedGames");
            setSetting("GameCar", c.car);
            InputScript script;
            script.idle(5);
            pressFunction(script, c.function).idle(40);
            if (close != Close::KEYS_IN_THE_MENU && c.weekend)
                pressIngame(script, "Race");
            // Polls a race of some 300 steps reads (one a step).
            if (close == Close::KEYS_IN_THE_MENU || close == Close::KEYS_IN_THE_RACE)
                script.idle(close == Close::KEYS_IN_THE_RACE ? 3000 : 0).quit();
            script.idle(40000);
            m_game.write("close.rec", script.bytes());
            GameProcess game;
            ASSERT_TRUE(game.start(m_game.path(), {"-nointro", "-script", "close.rec"}));
            if (close == Close::SIGNAL) {
                StepLineCount raced(steps, "L r ");
                ASSERT_TRUE(game.waitUntil(
                    m_game.path(), [&] { return raced() >= 300; }, kGameGuardMs))
                    << readText(log());
                game.signal(SIGTERM);
            }
            ASSERT_EQ(game.wait(kGameGuardMs), 0) << readText(m_game / "stdout.txt");
            const std::string text = readText(log()), traced = readText(trace);
            EXPECT_NE(text.find("Program closed"), std::string::npos) << text;
            EXPECT_NE(traced.find(std::string("return ") + c.name + " 1\n"), std::string::npos) << traced;
            EXPECT_EQ(traced.find("dialog open"), std::string::npos) << traced;
            EXPECT_EQ(text.find("Menu function refused or failed"), std::string::npos) << text;
            std::error_code ec;
            EXPECT_EQ(fs::exists(m_game / "SavedGames") && !fs::is_empty(m_game / "SavedGames", ec), c.season)
                << "the season is kept " << ec.message();
        }
    }
}

} // namespace
