// The whole program's road through its one loop: the real vrax2, headless,
// from the main menu into a single race weekend, a session run to its flag,
// its replay, the weekend's menu with the results, and back to the main menu
// and out. The stack's trace (VRAX2_ACTIVITY_TRACE) shows every activity
// pushed and popped, in the order the road takes them.
#include "frontend/menu_functions.h"
#include "support/game_run_fixture.h"
#include "support/input_recording.h"
#include "support/scoped_env.h"

#include <sstream>
#include <string>
#include <vector>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// The trace's lines that begin with one of the prefixes, in order.
std::vector<std::string> stackLines(const std::string& text, const std::vector<std::string>& prefixes)
{
    std::vector<std::string> kept;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        for (const std::string& prefix : prefixes)
            if (line.compare(0, prefix.size(), prefix) == 0) {
                kept.push_back(line);
                break;
            }
    return kept;
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

class ActivityStackRun : public GameFolderTest {};

// A heat of the ZID class's single race weekend, the computer at the car's
// wheel: its replay goes round until Continue leaves it for the weekend's
// menu, whose Proceed ends the weekend (the second heat scored, the
// weekend's result on its menu, Proceed again; polls as in PlayersRoad).
TEST_F(ActivityStackRun, MenuWeekendRaceReplayResultsAndBackThroughOneStack)
{
    setShortRaces();
    setSetting("GameCar", FE_ZID_FIRST_CAR);
    const fs::path trace = m_game / "trace.txt";
    ScopedEnv menuTrace("VRAX2_MENU_TRACE", trace.c_str());
    ScopedEnv stackTrace("VRAX2_ACTIVITY_TRACE", "1");
    ScopedEnv computerDrives("VRAX2_COMPUTER_DRIVES_HUMAN", "2");
    ScopedEnv frames("VRAX2_FIXED_FRAME_MS", "200");
    InputScript script;
    sessionToFlag(script, 2, "Race", 8600, 20);
    ASSERT_EQ(playScript("stack.rec", script), 0) << readText(m_game / "stdout.txt");
    const std::string text = readText(trace);
    // The results are the activities' own: a session's choice (6 the heat,
    // 7 Proceed), a phase's end (0 run out, 2 left).
    const std::vector<std::string> expected = {
        "push Main",
        "enter Main",
        "call ZidSingleRace",
        "leave Main",
        // The weekend's menu until the heat is chosen.
        "push Session",
        "call Race",
        "pop Session 6",
        // The live heat to its flag: the intro, the countdown, the race.
        "push RaceIntro",
        "pop RaceIntro 0",
        "push Countdown",
        "pop Countdown 0",
        "push Race",
        "pop Race 0",
        // Its replay, left by Continue from the in-race menu over it.
        "push Countdown",
        "pop Countdown 0",
        "push Race",
        "call ContinueRace",
        "pop Race 2",
        // The weekend's menu with the heat's results, then Proceed: the
        // second heat scored, the menu again with the weekend's result, and
        // Proceed out of it.
        "push Session",
        "call Proceed",
        "pop Session 7",
        "push Session",
        "call Proceed",
        "pop Session 7",
        "enter Main",
        "return ZidSingleRace 1",
        "quit",
        "pop Main 0",
    };
    // No line says the loop ran from inside a step ("nested run"): every
    // activity of the weekend is pushed on the one stack beside the others,
    // and the menu's step returns before the weekend's first frame.
    EXPECT_EQ(joined(stackLines(text, {"push ", "pop ", "call ZidSingleRace", "call Race", "call ContinueRace",
                                       "call Proceed", "leave Main", "enter Main", "return ZidSingleRace", "quit",
                                       "nested "})),
              joined(expected))
        << text;
}

} // namespace
