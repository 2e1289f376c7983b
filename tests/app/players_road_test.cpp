// The player's road through the real vrax2, headless, driven by "-script"
// recordings from the main menu: race weekends whose sessions run to the
// flag and lead back to the weekend's menu, refusals told in a message, and
// the way out of every screen.
#include "frontend/game_dialog.h"
#include "frontend/ingame_sample.h"
#include "frontend/main_menu_sample.h"
#include "frontend/menu_functions.h"
#include "shell/config.h"
#include "support/game_run_fixture.h"
#include "support/input_recording.h"
#include "support/scoped_env.h"

#include <csignal>
#include <cstring>
#include <string>
#include <vector>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// The pointer onto the answer of a message or question, and Enter.
InputScript& pressMessageOk(InputScript& script)
{
    // A message sits in the middle of the 640 x 480 screen.
    const GameDialogLayout layout = fe_DialogLayout(GAMEDIALOG_MESSAGE);
    const GameDialogRect& button = layout.buttons[0].rect;
    return script.pressAt((640.0f - layout.width) / 2.0f + button.x + button.width / 2.0f,
                          (480.0f - layout.height) / 2.0f + button.y + button.height / 2.0f);
}
// The lines appear in the text in this order (others between them).
::testing::AssertionResult inOrder(const std::string& text, const std::vector<std::string>& lines)
{
    size_t at = 0;
    for (const std::string& line : lines) {
        const size_t found = text.find(line + "\n", at);
        if (found == std::string::npos)
            return ::testing::AssertionFailure() << "no \"" << line << "\" after " << at << " in\n" << text;
        at = found + line.size() + 1;
    }
    return ::testing::AssertionSuccess();
}

class PlayersRoad : public GameFolderTest {
protected:
    void SetUp() override
    {
        GameFolderTest::SetUp();
        setShortRaces();
    }
    // A time attack from the main menu, the computer at the wheel (the
    // VRAX2_COMPUTER_DRIVES_HUMAN value), reaches its replay, so its live
    // run finished, within five minutes of race; then the game is closed.
    void timeAttackFinishesIntoItsReplay(const char* drives)
    {
        constexpr uint32_t kStepLimit = 960 + 160 * 300;
        const fs::path hashes = m_game / (std::string("hashes") + drives + ".txt");
        m_game.write("start.rec", timeAttackScript().bytes());
        ScopedEnv computerDrives("VRAX2_COMPUTER_DRIVES_HUMAN", drives);
        ScopedEnv frames("VRAX2_FIXED_FRAME_MS", "600");
        ScopedEnv stepHashes("VRAX2_STEP_HASHES", hashes.c_str());
        GameProcess game;
        ASSERT_TRUE(game.start(m_game.path(), {"-nointro", "-script", "start.rec"}));
        bool replayed = false, limit = false;
        game.waitUntil(
            m_game.path(),
            [&] {
                const std::string lines = readText(hashes);
                replayed = lines.find("\nR ") != std::string::npos;
                limit = lines.find("L r " + std::to_string(kStepLimit) + " ") != std::string::npos;
                return replayed || limit;
            },
            kGameGuardMs);
        game.signal(SIGTERM);
        EXPECT_EQ(game.wait(kGameGuardMs), 0) << drives << ": " << said();
        EXPECT_TRUE(replayed) << drives << ": no finish by race step " << kStepLimit;
    }
    std::string trace() const { return readText(m_trace); }
    std::string said() const { return readText(m_game / "stdout.txt"); }

    fs::path m_trace = m_game / "trace.txt";
    ScopedEnv m_fixedFrames{"VRAX2_FIXED_FRAME_MS", "20"};
    ScopedEnv m_menuTrace{"VRAX2_MENU_TRACE", m_trace.c_str()};
};

// "Multiplayer" without the lobby program beside the game would close the
// game for nothing: the menu says why in a message and stays, and the game
// ends only on the player's Quit.
TEST_F(PlayersRoad, MultiplayerWithoutTheLobbyProgramSaysWhyAndTheMenuStays)
{
    InputScript script;
    script.idle(5);
    pressFunction(script, 5).idle(20);
    pressMessageOk(script).idle(20);
    quitYes(script);
    ASSERT_EQ(playScript("road.rec", script), 0) << said();
    EXPECT_TRUE(inOrder(trace(), {"call Multiplayer", "return Multiplayer 0",
                                  "dialog open GameMessageDialog \"SID_815\" \"SID_817\"",
                                  "dialog close GameMessageDialog", "quit"}));
    EXPECT_EQ(readText(log()).find("Failed to start multiplayer lobby interface"), std::string::npos);
}

// A message is answered by Enter alone: the pointer still rests on the
// Multiplayer button under the dialog's shade, and the key closes the
// message before Quit asks.
TEST_F(PlayersRoad, ARefusalIsAnsweredByEnterAlone)
{
    InputScript script;
    script.idle(5);
    pressFunction(script, 5).idle(20);
    script.press(SCRIPT_KEY_ENTER).idle(20);
    quitYes(script);
    ASSERT_EQ(playScript("road.rec", script), 0) << said();
    EXPECT_TRUE(inOrder(trace(), {"call Multiplayer", "return Multiplayer 0",
                                  "dialog open GameMessageDialog \"SID_815\" \"SID_817\"",
                                  "dialog close GameMessageDialog",
                                  "dialog open GameQuestionDialog \"Quit VRAX 2?\" \"Your settings are saved.\"",
                                  "quit"}));
}

// A race of a class the chosen car is not in is refused, and the player is
// told to choose one of the class's cars: the single race and the
// championship of each class.
TEST_F(PlayersRoad, ARaceRefusedForTheCarsClassSaysWhy)
{
    struct Case {
        uint32_t car, function;
        const char *name, *why;
    };
    const Case cases[] = {
        {FE_ZID_FIRST_CAR, 1, "VraxSingleRace", FE_TEXT_CAR_NOT_VRAX},
        {FE_ZID_FIRST_CAR, 3, "VraxChampionship", FE_TEXT_CAR_NOT_VRAX},
        {0, 2, "ZidSingleRace", FE_TEXT_CAR_NOT_ZID},
        {0, 4, "ZidChampionship", FE_TEXT_CAR_NOT_ZID},
    };
    for (const Case& c : cases) {
        fs::remove(m_trace);
        setSetting("GameCar", c.car);
        InputScript script;
        script.idle(5);
        pressFunction(script, c.function).idle(20);
        pressMessageOk(script).idle(20);
        quitYes(script);
        ASSERT_EQ(playScript("road.rec", script), 0) << c.name << said();
        EXPECT_TRUE(inOrder(trace(), {std::string("call ") + c.name, std::string("return ") + c.name + " 0",
                                      std::string("dialog open GameMessageDialog \"SID_815\" \"") + c.why + "\"",
                                      "dialog close GameMessageDialog", "quit"}))
            << c.name;
    }
}

// A weekend session run to the flag (the computer at the car's wheel) ends in
// its replay; the in-race menu over it takes the pointer, and its Continue
// leads back to the weekend's menu, from where the weekend goes on to its
// end with Proceed and back to the main menu: a heat of the ZID class's
// weekend, and the one-lap shoot-out of the VRAX class's.
TEST_F(PlayersRoad, AFinishedSessionLeadsBackToTheWeekendsMenu)
{
    // In the race the script is read once a step of 6.25 ms: polls enough
    // for the intro, the countdown, a lap with the computer driving the car
    // as its own, the wait after the finish and some of the replay, which
    // goes round until it is left. The ZID car's heat reaches its replay
    // near poll 7,600, the VRAX car's shoot-out near 8,800: each run leaves
    // after some 1,000 steps of it. Leaving it, the script is read once a
    // frame.
    constexpr int kFadePolls = 20;
    struct Case {
        uint32_t car, function;
        const char *weekend, *session, *kept;
        int roundPolls;
    };
    const Case cases[] = {
        {FE_ZID_FIRST_CAR, 2, "ZidSingleRace", "Race", "Saved replay as 'Recordings\\Car_20_", 8600},
        {0, 1, "VraxSingleRace", "Shootout", "Saved replay as 'Recordings\\Car_0_", 9800},
    };
    ScopedEnv computerDrives("VRAX2_COMPUTER_DRIVES_HUMAN", "2");
    ScopedEnv frames("VRAX2_FIXED_FRAME_MS", "200");
    for (const Case& c : cases) {
        fs::remove(m_trace);
        fs::remove(log());
        setSetting("GameCar", c.car);
        InputScript script;
        sessionToFlag(script, c.function, c.session, c.roundPolls, kFadePolls);
        ASSERT_EQ(playScript("road.rec", script), 0) << c.session << ": " << said();
        EXPECT_TRUE(inOrder(trace(), {std::string("call ") + c.weekend, "enter Ingame",
                                      std::string("call ") + c.session, "call ContinueRace", "call Proceed",
                                      "leave Ingame", "enter Main", std::string("return ") + c.weekend + " 1", "quit"}))
            << c.session;
        EXPECT_NE(readText(log()).find(c.kept), std::string::npos)
            << c.session << ": the session run to its flag is kept";
    }
}

// Retire from the pause menu over a championship weekend's menu leaves the
// weekend for the main menu; the season stays saved. By the pointer, and by
// the keys alone: the pause panel holds them while it is open, so the
// weekend's menu behind it does not take them.
TEST_F(PlayersRoad, RetireFromAChampionshipWeekendsMenuLeavesForTheMainMenu)
{
    struct Case {
        uint32_t car, function;
        const char* name;
        bool byKeys;
    };
    const Case cases[] = {{FE_ZID_FIRST_CAR, 4, "ZidChampionship", false},
                          {0, 3, "VraxChampionship", false},
                          {FE_ZID_FIRST_CAR, 4, "ZidChampionship", true}};
    for (const Case& c : cases) {
        fs::remove(m_trace);
        setSetting("GameCar", c.car);
        InputScript script;
        script.idle(5);
        pressFunction(script, c.function).idle(40);
        script.press(SCRIPT_KEY_ESCAPE).idle(5);
        if (c.byKeys) {
            // Down to the column's foot (Car set-up) whichever item the
            // keys start at, then up past Sound and Graphics to Retire:
            // the same three steps whether Restart stands at the top or not.
            for (int i = 0; i < 6; ++i)
                script.press(SCRIPT_KEY_DOWN).idle(2);
            for (int i = 0; i < 3; ++i)
                script.press(SCRIPT_KEY_UP).idle(2);
            script.press(SCRIPT_KEY_ENTER).idle(40).moveHome();
        } else {
            pressIngame(script, "RetireRace").idle(40);
        }
        quitYes(script);
        ASSERT_EQ(playScript("road.rec", script), 0) << c.name << ": " << said();
        EXPECT_TRUE(inOrder(trace(), {std::string("call ") + c.name, "enter Ingame", "call RetireRace", "leave Ingame",
                                      "enter Main", std::string("return ") + c.name + " 1", "quit"}))
            << c.name;
        std::error_code ec;
        EXPECT_FALSE(fs::is_empty(m_game / "SavedGames", ec)) << c.name << ": the season is kept " << ec.message();
    }
}

// A race on the layout driven backwards ("Reverse"), the computer at the
// car's keys: it drives the right way and its lap counts, so the race
// reaches its finish and its replay within five minutes of race.
TEST_F(PlayersRoad, AReversedRaceIsDrivenAndCountedTheRightWay)
{
    ASSERT_TRUE(config_Open());
    config_SetDword("GameTrackMode", 1);
    config_Close();
    timeAttackFinishesIntoItsReplay("1");
}

// A time attack driven by the computer, through the player's keys or as one
// of its own cars, ends its lap, finishes and goes on to its replay.
TEST_F(PlayersRoad, ATimeAttackDrivenByTheComputerFinishesIntoItsReplay)
{
    for (const char* drives : {"1", "2"})
        timeAttackFinishesIntoItsReplay(drives);
}

// A missing or damaged data package ends the start saying its first cause,
// not only the table that could then not be loaded.
TEST_F(PlayersRoad, AMissingOrDamagedDataPackageTellsItsCause)
{
    const fs::path package = m_game / "Data" / "Main.dta";
    ASSERT_TRUE(fs::exists(package));
    struct Case {
        const char* name;
        void (*spoil)(const fs::path& package);
        const char* cause;
    };
    const Case cases[] = {
        {"missing", [](const fs::path& p) { fs::remove(p); }, "doesn't exist : Data\\Main.dta"},
        {"damaged", [](const fs::path& p) { fs::resize_file(p, 64); }, "Corrupt PDI file"},
    };
    const std::string whole = readText(package);
    for (const Case& c : cases) {
        m_game.write("Data/Main.dta", whole);
        c.spoil(package);
        GameProcess game;
        ASSERT_TRUE(game.start(m_game.path(), {"-nointro"}));
        EXPECT_EQ(game.wait(kGameGuardMs), 1) << c.name;
        const std::string text = said();
        const size_t told = text.find("VRAX 2 could not start: ");
        ASSERT_NE(told, std::string::npos) << c.name << ": " << text;
        // The cause comes first; what failed because of it may follow.
        const std::string cause = text.substr(told, text.find(" (then: ", told) - told);
        EXPECT_NE(cause.find(c.cause), std::string::npos) << c.name << ": " << text;
    }
}

} // namespace
