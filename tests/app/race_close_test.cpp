// A close asked during a race ends the program at once: once the close is
// seen no further frame is drawn, neither the race's fade nor the weekend's
// menu after it, nor more of a replay. The closing log counts the frames
// shown after the close was seen: only the one drawn before it may follow.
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

    ScopedEnv m_fixedFrames{"VRAX2_FIXED_FRAME_MS", "50"};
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

} // namespace
