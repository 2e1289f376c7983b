// The real vrax2 played by keys alone, then by a pad alone: a recording of
// one-frame taps and no pointer move walks every page of the main menu
// (setting the car on the way), starts a time attack, holds it, opens a
// page of its options and steps back from it, retires and quits through
// the Quit question.
#include "platform_media/input.h"
#include "shell/config.h"
#include "support/game_run_fixture.h"
#include "support/input_recording.h"
#include "support/scoped_env.h"

#include <cstring>
#include <memory>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// The taps of one way of playing.
struct Hands {
    const char* name;
    unsigned up, down, left, right, enter, escape;
    unsigned valueUp; // what sets a value one up (Right, or the pad's stick)
    const char* environment; // set for the run: the pad the game sees
};

const Hands kKeyboard{"keyboard", SCRIPT_KEY_UP, SCRIPT_KEY_DOWN, SCRIPT_KEY_LEFT, SCRIPT_KEY_RIGHT,
                      SCRIPT_KEY_ENTER, SCRIPT_KEY_ESCAPE, SCRIPT_KEY_RIGHT, nullptr};
const Hands kPad{"pad",
                 SCRIPT_PAD_HAT_UP,
                 SCRIPT_PAD_HAT_DOWN,
                 SCRIPT_PAD_HAT_LEFT,
                 SCRIPT_PAD_HAT_RIGHT,
                 SCRIPT_PAD_FIRST_BUTTON,
                 SCRIPT_PAD_SECOND_BUTTON,
                 SCRIPT_PAD_X_RIGHT,
                 "VRAX2_VIRTUAL_PAD"};

// The title page's page buttons, top to bottom.
const char* const kPages[] = {"CarGroup",   "TrackGroup",    "RaceGroup",         "OptionsGroup",
                              "SetupGroup", "ControlsGroup", "ChampionshipGroup", "HighscoreGroup"};

// Long frames keep the walk short: a page or a dialog settles in a few, and
// the race reads the keys once a step (160 a second), so its countdown and
// a second of racing pass in a hundred frames.
constexpr const char* kKeysFrameMs = "100";
constexpr int kSettle = 6;           // frames for a page or a dialog to come and settle
constexpr int kFunctions = 13;       // the title page's function column
constexpr uint32_t kRaceSteps = 960 + 160; // the countdown and a second of racing

std::vector<unsigned char> walk(const Hands& h)
{
    InputScript script;
    // The menu opens on its first control (the first function); every page
    // left returns the keys to the page's own button in the page column.
    script.idle(5);
    for (uint32_t page = 0; page < std::size(kPages); ++page) {
        // Right into the page column, then one down a page.
        script.tap(page == 0 ? h.right : h.down).idle(2);
        script.tap(h.enter).idle(kSettle);
        if (page == 0) // the car page starts on the car's slider
            script.tap(h.valueUp).idle(2);
        script.tap(h.escape).idle(kSettle);
    }
    // Left into the function column (beside the last page's button, well
    // down it) and Up past its top: nothing stands above the first function.
    script.tap(h.left).idle(2);
    for (int i = 0; i < kFunctions; ++i)
        script.tap(h.up).idle(2);
    // The time attack, held, retired.
    script.tap(h.enter).idle(int(kRaceSteps));
    script.tap(h.escape).idle(kSettle);
    // Its Graphics page, below Retire, and Escape back to the options strip:
    // the pause menu stays, and Retire is one up. The menu opens with
    // Continue lit (the time attack's Restart stands above it), then Retire.
    for (int i = 0; i < 2; ++i)
        script.tap(h.down).idle(2);
    script.tap(h.enter).idle(kSettle).tap(h.escape).idle(kSettle);
    script.tap(h.up).idle(2).tap(h.enter).idle(60);
    // Back in the menu the keys go on from the time attack, one function a
    // press: the ninth below asks to reset the set-up, and Escape says no.
    for (int i = 0; i < 9; ++i)
        script.tap(h.down).idle(2);
    script.tap(h.enter).idle(kSettle).tap(h.escape).idle(kSettle);
    // Escape asks to quit, Escape again answers no; asked again (on "No"),
    // Down and Right find nothing past "No", Left goes to "Yes", and Enter
    // ends the game.
    script.tap(h.escape).idle(kSettle).tap(h.escape).idle(kSettle);
    script.tap(h.escape).idle(kSettle);
    script.tap(h.down).idle(2).tap(h.right).idle(2).tap(h.left).idle(2).tap(h.enter).idle(60);
    return script.bytes();
}

class KeysRun : public GameFolderTest {
protected:
    void walkWith(const Hands& hands);
};

void KeysRun::walkWith(const Hands& hands)
{
    const fs::path trace = m_game / "trace.txt";
    ASSERT_TRUE(config_Open());
    const uint32_t carBefore = config_GetDword("GameCar", 0);
    config_Close();
    m_game.write("walk.rec", walk(hands));
    ScopedEnv fixedFrames("VRAX2_FIXED_FRAME_MS", kKeysFrameMs);
    ScopedEnv menuTrace("VRAX2_MENU_TRACE", trace.c_str());
    std::unique_ptr<ScopedEnv> pad;
    if (hands.environment)
        pad = std::make_unique<ScopedEnv>(hands.environment, "1");
    GameProcess game;
    ASSERT_TRUE(game.start(m_game.path(), {"-nointro", "-script", "walk.rec"}));
    // A long walk: the guard against a hang is doubled.
    ASSERT_EQ(game.wait(2 * kGameGuardMs), 0) << readText(m_game / "stdout.txt");
    const std::string text = readText(trace);
    std::vector<std::string> expected = {"enter Main"};
    for (const char* page : kPages) {
        expected.push_back(std::string("page ") + page);
        expected.push_back("page MainGroup");
    }
    const char* question = "dialog open GameQuestionDialog \"Quit VRAX 2?\" \"Your settings are saved.\"";
    for (const char* line : {"call TimeAttack", "leave Main", "enter Ingame", "call RetireRace", "return RetireRace 1",
                             "leave Ingame", "enter Main", "return TimeAttack 1",
                             "dialog open GameQuestionDialog \"Set-up defaults\" \"Reset set-up?\"",
                             "dialog close GameQuestionDialog", question,
                             "dialog close GameQuestionDialog", question, "quit", "dialog close GameQuestionDialog"})
        expected.push_back(line);
    std::string want;
    for (const std::string& line : expected)
        want += line + "\n";
    EXPECT_EQ(text, want) << hands.name;
    ASSERT_TRUE(config_Open());
    EXPECT_EQ(config_GetDword("GameCar", 0), carBefore + 1) << "the car slider, set by " << hands.name;
    config_Close();
}

TEST_F(KeysRun, EveryPageATimeAttackAndQuitByTheKeyboardAlone) { walkWith(kKeyboard); }

TEST_F(KeysRun, EveryPageATimeAttackAndQuitByAPadAlone)
{
    // The game's pad is SDL's virtual joystick; an SDL without it cannot
    // make one.
    ASSERT_EQ(platform::sysinput_Open(), 1u);
    const bool made = platform::sysinput_AttachVirtualPad(2, 4, 1);
    platform::sysinput_Close();
    if (!made)
        GTEST_SKIP() << "this SDL makes no virtual pad";
    walkWith(kPad);
}

} // namespace
