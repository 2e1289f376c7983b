// The real vrax2 by keys, on the smallest window and a larger one. The
// weekend's "End weekend?" question opens on No, so Enter keeps the
// weekend; Escape answers it No and closes only it (no pause menu opens
// behind it, and the keys go back to Proceed, so the next Enter asks
// again); only Left onto Yes and Enter end the weekend. Escape from each
// page of the main menu lands on the button that opened it: Enter opens
// the same page again. The pause menu Escape opens between the weekend's
// sessions, and in the race itself, starts at Continue wherever the
// pointer rests, over Restart too, and however it was left when Escape
// closed it: Enter goes on.
#include "frontend/ingame_sample.h"
#include "support/game_run_fixture.h"
#include "support/input_recording.h"
#include "support/scoped_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kQuestionsSettle = 6;        // frames for a dialog to come or go
constexpr int kQuestionsScreenFrames = 12; // a screen comes up and settles
constexpr unsigned kQuestionsVraxSingleRace = 1;

class QuestionsRun : public GameFolderTest {
protected:
    // Plays the script on frames of 100 ms to the game's end; the menu
    // trace's lines that begin with one of the prefixes.
    bool play(const InputScript& s, std::initializer_list<const char*> prefixes, std::vector<std::string>* lines)
    {
        const fs::path trace = m_game / "trace.txt";
        fs::remove(trace);
        ScopedEnv fixedFrames("VRAX2_FIXED_FRAME_MS", "100");
        ScopedEnv menuTrace("VRAX2_MENU_TRACE", trace.c_str());
        const int status = playScript("keys.rec", s);
        EXPECT_EQ(status, 0) << readText(m_game / "stdout.txt");
        std::istringstream in(readText(trace));
        for (std::string line; std::getline(in, line);)
            for (const char* prefix : prefixes)
                if (line.rfind(prefix, 0) == 0)
                    lines->push_back(line);
        return status == 0;
    }
    // Plays the script to the game's end and expects the menu's calls, in
    // order; `what` names the run in a failure.
    void expectCalls(const InputScript& s, const std::vector<std::string>& want, const std::string& what)
    {
        std::vector<std::string> lines;
        EXPECT_TRUE(play(s, {"call "}, &lines)) << what;
        std::string all;
        for (const std::string& line : lines)
            all += line + "\n";
        EXPECT_EQ(lines, want) << what << ":\n" << all;
    }
    // Escape, Down and Enter retire from the race, the weekend's screens
    // are passed and the game quit; the run's calls are those of a race
    // gone on with once and then retired.
    void retireAfterGoingOnOnce(InputScript& s, int menuSteps)
    {
        s.press(SCRIPT_KEY_ESCAPE).idle(menuSteps).press(SCRIPT_KEY_DOWN).idle(2).press(SCRIPT_KEY_ENTER);
        s.idle(kQuestionsScreenFrames).moveHome();
        proceedEarly(s, kQuestionsScreenFrames);
        quitYes(s);
        expectCalls(s,
                    {"call VraxSingleRace", "call Race", "call ContinueRace", "call RetireRace", "call Proceed",
                     "call Proceed"},
                    "in the race");
    }
    // A script at a display size, the game set to show it.
    InputScript scriptAtSize(int width, int height)
    {
        setSetting("GfxDisplayWidth", uint32_t(width));
        setSetting("GfxDisplayHeight", uint32_t(height));
        InputScript s(width, height);
        s.idle(5);
        return s;
    }
    // The same, on to the single race's weekend with the first car.
    InputScript singleRaceAtSize(int width, int height)
    {
        setSetting("GameCar", 0);
        InputScript s = scriptAtSize(width, height);
        pressFunction(s, kQuestionsVraxSingleRace).idle(kQuestionsScreenFrames);
        return s;
    }
};

TEST_F(QuestionsRun, TheWeekendsProceedIsAnsweredNoByEscapeAndByEnter)
{
    const int sizes[][2] = {{640, 480}, {1024, 768}};
    for (const auto& size : sizes) {
        InputScript s = singleRaceAtSize(size[0], size[1]);
        pressIngame(s, "Proceed").idle(kQuestionsSettle);                 // asks, on No
        s.press(SCRIPT_KEY_ESCAPE).idle(kQuestionsSettle);                // No
        s.press(SCRIPT_KEY_ENTER).idle(kQuestionsSettle);                 // Proceed again: asks
        s.press(SCRIPT_KEY_ENTER).idle(kQuestionsSettle);                 // No
        s.press(SCRIPT_KEY_ENTER).idle(kQuestionsSettle);                 // asks a third time
        s.press(SCRIPT_KEY_LEFT).idle(2).press(SCRIPT_KEY_ENTER); // Yes
        s.idle(kQuestionsScreenFrames);
        pressIngame(s, "Proceed").idle(kQuestionsScreenFrames); // the weekend's result, then the menu
        quitYes(s);

        std::vector<std::string> lines;
        ASSERT_TRUE(play(s, {"dialog ", "call "}, &lines));
        const std::string asked = "dialog open GameQuestionDialog \"End weekend?\" \"Skipped races: you last.\"";
        const std::vector<std::string> want = {"call VraxSingleRace",
                                               asked,
                                               "dialog close GameQuestionDialog",
                                               asked,
                                               "dialog close GameQuestionDialog",
                                               asked,
                                               "call Proceed",
                                               "dialog close GameQuestionDialog",
                                               "call Proceed"};
        std::string all;
        for (const std::string& line : lines)
            all += line + "\n";
        ASSERT_GE(lines.size(), want.size()) << size[0] << ":\n" << all;
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + long(want.size())), want)
            << size[0] << "x" << size[1] << ":\n" << all;
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "call ContinueRace"), 0)
            << "no pause menu opened behind the question:\n" << all;
    }
}

TEST_F(QuestionsRun, BackFromEveryMainMenuPageLandsOnItsButton)
{
    const char* const pages[] = {"CarGroup",   "TrackGroup",        "RaceGroup",      "OptionsGroup", "SetupGroup",
                                 "ControlsGroup", "ChampionshipGroup", "HighscoreGroup", "ReplaysGroup"};
    const int sizes[][2] = {{640, 480}, {1024, 768}};
    for (const auto& size : sizes) {
        InputScript s = scriptAtSize(size[0], size[1]);
        // Right into the page column from the first function, then a page
        // further down each time; each page is left and opened again.
        for (size_t page = 0; page < std::size(pages); ++page) {
            s.press(page == 0 ? SCRIPT_KEY_RIGHT : SCRIPT_KEY_DOWN).idle(2);
            for (int twice = 0; twice < 2; ++twice)
                s.press(SCRIPT_KEY_ENTER).idle(kQuestionsScreenFrames).press(SCRIPT_KEY_ESCAPE).idle(kQuestionsScreenFrames);
        }
        // Escape at the top asks to quit, on No: Left and Enter answer yes.
        s.press(SCRIPT_KEY_ESCAPE).idle(kQuestionsSettle).press(SCRIPT_KEY_LEFT).idle(2).press(SCRIPT_KEY_ENTER).idle(60);

        std::vector<std::string> lines;
        ASSERT_TRUE(play(s, {"page "}, &lines));
        std::vector<std::string> want;
        for (const char* page : pages)
            for (int twice = 0; twice < 2; ++twice) {
                want.push_back(std::string("page ") + page);
                want.push_back("page MainGroup");
            }
        EXPECT_EQ(lines, want) << size[0] << "x" << size[1];
    }
}

// The pointer left resting over Restart, then Escape opens the pause menu
// between the weekend's sessions: the keys start at Continue, as they do
// with the pointer anywhere else, so Enter goes on and nothing is
// restarted.
TEST_F(QuestionsRun, ThePauseMenuOpensOnContinueWhereverThePointerRests)
{
    float restartX = 0.0f, restartY = 0.0f;
    ASSERT_TRUE(fe_SampleIngameButton("RestartRace", &restartX, &restartY));
    const int sizes[][2] = {{640, 480}, {1024, 768}};
    for (const auto& size : sizes) {
        InputScript s = singleRaceAtSize(size[0], size[1]);
        s.moveTo(restartX, restartY).idle(2);
        s.press(SCRIPT_KEY_ESCAPE).idle(kQuestionsSettle).press(SCRIPT_KEY_ENTER).idle(kQuestionsSettle);
        // Enter put the pointer onto what the keys took: the script finds
        // it again in the corner.
        s.moveHome();
        proceedEarly(s, kQuestionsScreenFrames);
        quitYes(s);

        expectCalls(s, {"call VraxSingleRace", "call ContinueRace", "call Proceed", "call Proceed"},
                    std::to_string(size[0]) + "x" + std::to_string(size[1]));
    }
}

// The same in the race itself: the pointer moved over Restart while the
// cars run, Escape holds the race and Enter goes on; Escape, Down and Enter
// retire. In a race the script is read a race step at a time, so the menu
// is given 100 of them to open.
TEST_F(QuestionsRun, ThePauseMenuInTheRaceOpensOnContinueWhereverThePointerRests)
{
    float restartX = 0.0f, restartY = 0.0f;
    ASSERT_TRUE(fe_SampleIngameButton("RestartRace", &restartX, &restartY));
    constexpr int kInRace = 3000, kMenuSteps = 100;
    InputScript s = singleRaceAtSize(640, 480);
    pressIngame(s, "Race").idle(kInRace);
    s.moveTo(restartX, restartY).idle(2);
    s.press(SCRIPT_KEY_ESCAPE).idle(kMenuSteps).press(SCRIPT_KEY_ENTER).idle(kMenuSteps);
    retireAfterGoingOnOnce(s, kMenuSteps);
}

// Closed by Escape with Retire lit, the race's pause menu opens again on
// Continue, not on the row last left: Escape, Down, Escape, Escape and
// Enter go on racing (Enter once retired the player unasked).
TEST_F(QuestionsRun, ThePauseMenuClosedOnRetireOpensAgainOnContinue)
{
    constexpr int kInRace = 3000, kMenuSteps = 100;
    InputScript s = singleRaceAtSize(640, 480);
    pressIngame(s, "Race").idle(kInRace);
    s.press(SCRIPT_KEY_ESCAPE).idle(kMenuSteps).press(SCRIPT_KEY_DOWN).idle(kMenuSteps);
    s.press(SCRIPT_KEY_ESCAPE).idle(kMenuSteps);
    s.press(SCRIPT_KEY_ESCAPE).idle(kMenuSteps).press(SCRIPT_KEY_ENTER).idle(kMenuSteps);
    retireAfterGoingOnOnce(s, kMenuSteps);
}

} // namespace
