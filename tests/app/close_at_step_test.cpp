// A run that closes itself after a step of its race (VRAX2_CLOSE_AT_STEP):
// the step named as its hash line names it, a live race and its replay
// closed there and nowhere else, and a value that names no step stopping the
// start with its reason.
#include "app/close_at_step.h"
#include "support/game_run_fixture.h"
#include "support/scoped_env.h"

#include <gtest/gtest.h>

#include <string>

namespace fs = std::filesystem;

namespace {

TEST(CloseAtStep, TheStepIsReadAsItsHashLineNamesIt)
{
    struct Case {
        const char* text;
        bool read;
        bool replay, race;
        uint32_t step;
    };
    const Case cases[] = {
        {"L r 4160", true, false, true, 4160},
        {"R c 0", true, true, false, 0},
        {"  R   r   2147483647 ", true, true, true, 2147483647u},
        {"L r 2147483648", false, false, false, 0},
        {"L r -1", false, false, false, 0},
        {"L r", false, false, false, 0},
        {"L r 12 x", false, false, false, 0},
        {"l r 12", false, false, false, 0},
        {"L x 12", false, false, false, 0},
        {"L r twelve", false, false, false, 0},
        {"", false, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CloseStep step;
        ASSERT_EQ(closeat_Parse(c.text, &step), c.read);
        if (!c.read)
            continue;
        EXPECT_EQ(step.replay, c.replay);
        EXPECT_EQ(step.race, c.race);
        EXPECT_EQ(step.step, c.step);
    }
}

class CloseAtStepRun : public GameFolderTest {
protected:
    ScopedEnv m_frames{"VRAX2_FIXED_FRAME_MS", "100"};
    ScopedEnv m_computer{"VRAX2_COMPUTER_DRIVES_HUMAN", "1"};
};

// A time attack closed after race step 1200, then its replay after its
// countdown's step 400: each run's last step line is the step named, and
// each ends as a close of the window ends it.
TEST_F(CloseAtStepRun, ALiveRaceAndItsReplayCloseAfterTheStepNamed)
{
    const fs::path steps = m_game / "steps.txt";
    ScopedEnv hashes("VRAX2_STEP_HASHES", steps.c_str());
    m_game.write("start.rec", timeAttackScript().bytes());
    struct Run {
        std::vector<std::string> args;
        const char* step;
    };
    const Run runs[] = {{{"-nointro", "-script", "start.rec"}, "L r 1200"}, {{"-nointro", "-replay"}, "R c 400"}};
    for (const Run& run : runs) {
        SCOPED_TRACE(run.step);
        fs::remove(steps);
        ASSERT_EQ(runToStep(m_game.path(), run.args, run.step), "");
        const std::string written = readText(steps);
        const size_t last = written.rfind('\n', written.size() - 2);
        EXPECT_EQ(written.substr(last + 1, std::string(run.step).size() + 1), std::string(run.step) + " ") << written;
        EXPECT_NE(readText(log()).find("Program closed"), std::string::npos);
    }
}

TEST_F(CloseAtStepRun, AValueThatNamesNoStepStopsTheStart)
{
    ScopedEnv closeAt("VRAX2_CLOSE_AT_STEP", "L r soon");
    GameProcess game;
    ASSERT_TRUE(game.start(m_game.path(), {"-nointro"}));
    EXPECT_NE(game.wait(kGameGuardMs), 0);
    EXPECT_NE(readText(m_game / "stdout.txt").find("VRAX2_CLOSE_AT_STEP 'L r soon' names no step"), std::string::npos)
        << readText(m_game / "stdout.txt");
}

} // namespace
