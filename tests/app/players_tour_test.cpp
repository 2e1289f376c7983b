// The player's tour: the real vrax2, headless, plays one long "-script"
// recording from the main menu as a player would, the computer at the car's
// wheel: every page of the main menu, a time attack held and retired, a single
// race weekend (ZID class) through every session to its end, a championship of each
// class through every weekend to its closing page (one left by keyboard),
// ended early with Proceed after each kind of session (it asks first, and
// the weekend's result follows),
// the standings held up during a heat, the pause panel worked by keys alone,
// the class buttons' messages taken by Enter, the Replays page playing the last
// race kept and deleting it, and Quit (No, then Yes).
// A picture of every screen it passes is kept under the build folder
// (players_tour/), so a person can look at the whole road in a minute.
#include "frontend/ingame_sample.h"
#include "frontend/main_menu_sample.h"
#include "frontend/replays_sample.h"
#include "race/championship.h"
#include "shell/config.h"
#include "support/game_run_fixture.h"
#include "support/input_recording.h"
#include "support/kept_folder.h"
#include "support/scoped_env.h"
#include "support/screen_texts.h"

#include <chrono>
#include <cstring>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// A championship's closing page, in the sample main menu's logical places.
constexpr float kClosingX = 230.0f + 90.0f, kClosingY = 400.0f + 11.0f;

// Polls of a session: in the race the script is read once a step of
// 6.25 ms (32 a frame of 200 ms), in the menus and while the race is held
// once a frame. A session left early needs the countdown and a little; one
// run to the flag (a lap of the sample oval takes the computer about 32 s)
// is left from its replay (support/input_recording.h), and so is a kept
// race played from the Replays page. Every poll the script waits beyond a
// screen's end falls to the next screen, a frame each: the waits are near
// what they wait for.
constexpr int kShortSession = 1500;
// raceToFlag: 54 s of race; each heat reaches its replay near poll 7,500
// and is left after some 1,000 steps of it.
constexpr int kRounds = 1, kRoundPolls = 8600;
constexpr int kReplayPolls = 3000;              // into the kept race's replay
constexpr int kStandingsPolls = 800;            // the standings' key held: 25 frames
// Leaving a held race or its replay: the fade and the unload, a frame each.
constexpr int kFadePolls = 20;
constexpr int kScreenFrames = 10; // a screen comes up and settles (two seconds)
constexpr int kPodiumFrames = 80; // a season's podium runs its 15 s (a key would cut it short)

// A main-menu function, or a button of the in-race screen, then the frames
// for what it opens.
InputScript& function(InputScript& script, uint32_t number)
{
    return pressFunction(script, number).idle(kScreenFrames);
}
InputScript& ingame(InputScript& script, const char* name, int after = kFadePolls)
{
    return pressIngame(script, name).idle(after);
}
// Escape holds the race (or opens the menu over its replay), then a button
// of the in-race menu.
InputScript& hold(InputScript& script, const char* button)
{
    script.press(SCRIPT_KEY_ESCAPE).idle(3);
    return ingame(script, button);
}

enum : uint32_t {
    FN_TIME_ATTACK = 0,
    FN_ZID_RACE = 2,
    FN_VRAX_CHAMPIONSHIP = 3,
    FN_ZID_CHAMPIONSHIP = 4,
    FN_VRAX_CLASS = 6,
    FN_ZID_CLASS = 7,
};

// The whole road as one recording.
InputScript tour()
{
    InputScript s;
    s.idle(5);
    // Every page of the title menu's column, car .. highscores, replays.
    for (uint32_t row = 0; row < FE_SAMPLE_PAGE_ROWS; ++row) {
        float x = 0.0f, y = 0.0f;
        fe_SampleMainPageCentre(row, &x, &y);
        s.pressAt(x, y).idle(kScreenFrames).pressAt(kPageBackX, kPageBackY).idle(kScreenFrames);
    }

    function(s, FN_TIME_ATTACK).idle(kShortSession);
    hold(s, "ContinueRace").idle(200);
    // The pause panel by keys alone: Escape opens it, Up twice takes its
    // top item (the time attack's Restart, above Continue) whether the keys
    // start at Continue or the pointer rests on it, Down twice Continue and
    // then Retire, Enter presses it. The keys move the pointer onto what
    // they take: the script finds it again in the corner.
    s.press(SCRIPT_KEY_ESCAPE).idle(3).press(SCRIPT_KEY_UP).idle(2).press(SCRIPT_KEY_UP).idle(2);
    s.press(SCRIPT_KEY_DOWN).idle(2).press(SCRIPT_KEY_DOWN).idle(2).press(SCRIPT_KEY_ENTER).idle(kFadePolls);
    s.moveHome();

    // A weekend of the ZID class: the test run and the qualifying left
    // early, the two heats run to the flag and left from their replays.
    // The class button says what it changed; Enter takes the message's OK
    // soon enough that its fade out is over before the page's picture.
    pressFunction(s, FN_ZID_CLASS).idle(kScreenFrames / 2).press(SCRIPT_KEY_ENTER).idle(kScreenFrames * 3 / 2);
    function(s, FN_ZID_RACE);
    ingame(s, "TestRun", kShortSession);
    hold(s, "RetireRace");
    ingame(s, "TimeQualifing", kShortSession);
    hold(s, "RetireRace");
    for (int heat = 0; heat < 2; ++heat) {
        pressIngame(s, "Race");
        // In the first, the standings are held up a while after the start.
        if (heat == 0)
            s.idle(kShortSession).hold(SCRIPT_KEY_TAB, kStandingsPolls);
        raceToFlag(s, kRounds, heat == 0 ? kRoundPolls - kShortSession - kStandingsPolls : kRoundPolls, kFadePolls);
    }
    // Both heats driven: Proceed ends the weekend without asking.
    ingame(s, "Proceed");

    for (uint32_t championship : {FN_ZID_CHAMPIONSHIP, FN_VRAX_CHAMPIONSHIP}) {
        if (championship == FN_VRAX_CHAMPIONSHIP)
            pressFunction(s, FN_VRAX_CLASS).idle(kScreenFrames / 2).press(SCRIPT_KEY_ENTER).idle(kScreenFrames * 3 / 2);
        function(s, championship);
        // Proceed after each kind of session (none, the test run, the
        // qualifying or shoot-out, the first heat), each left early: it
        // asks, Yes scores the races left, and Proceed again over the
        // weekend's result ends it.
        const char* const before[] = {nullptr, "TestRun",
                                      championship == FN_ZID_CHAMPIONSHIP ? "TimeQualifing" : "Shootout", "Race"};
        for (uint32_t weekend = 0; weekend < uint32_t(CHAMP_WEEKENDS); ++weekend) {
            if (weekend < std::size(before) && before[weekend]) {
                ingame(s, before[weekend], kShortSession);
                hold(s, "RetireRace");
            }
            proceedEarly(s, 3 * kScreenFrames);
        }
        // Both seasons are lost to the one driver: the closing page left by
        // its Continue, the first by keyboard (Escape presses it).
        s.idle(kPodiumFrames);
        // The keys move the pointer onto what they take: the script finds
        // it again in the corner.
        if (championship == FN_ZID_CHAMPIONSHIP)
            s.press(SCRIPT_KEY_ESCAPE).idle(kScreenFrames).moveHome();
        else
            s.pressAt(kClosingX, kClosingY).idle(kScreenFrames);
    }

    float quitX = 0.0f, quitY = 0.0f, yesX = 0.0f, yesY = 0.0f, noX = 0.0f, noY = 0.0f;
    fe_SampleMainQuitCentre(&quitX, &quitY);
    fe_SampleQuitAnswerCentre(true, &yesX, &yesY);
    fe_SampleQuitAnswerCentre(false, &noX, &noY);

    // The last race kept, played from the Replays page, then deleted.
    const ReplaysPagePlaces& r = kReplaysPage;
    s.pressAt(r.pageX, r.pageY).idle(kScreenFrames).pressAt(r.firstRowX, r.firstRowY).idle(5);
    s.pressAt(r.playX, r.playY).idle(kReplayPolls);
    hold(s, "RetireRace").idle(kScreenFrames);
    s.pressAt(r.pageX, r.pageY).idle(kScreenFrames).pressAt(r.firstRowX, r.firstRowY).idle(5);
    s.pressAt(r.deleteX, r.deleteY).idle(kScreenFrames).pressAt(yesX, yesY).idle(kScreenFrames);
    s.pressAt(kPageBackX, kPageBackY).idle(kScreenFrames);

    s.pressAt(quitX, quitY).idle(kScreenFrames).pressAt(noX, noY).idle(kScreenFrames);
    s.pressAt(quitX, quitY).idle(kScreenFrames).pressAt(yesX, yesY).idle(60);
    return s;
}

// Log lines of an error kind.
std::vector<std::string> errorLines(const std::string& log)
{
    std::vector<std::string> found;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        if (line.find("Error!!") != std::string::npos)
            found.push_back(line);
    return found;
}

class PlayersTour : public GameFolderTest {};

// One-lap races against one driver on frames of 200 ms: the whole road,
// both seasons of eight weekends each ended early with Proceed, is a few
// minutes of the game's run on a loaded machine.
TEST_F(PlayersTour, ThePlayerGoesEveryRoadOfTheGameAndBackToTheDesktop)
{
    setShortRaces();
    setSetting("GameCar", 0);
    // The pictures stay for people to look at, one folder a run.
    const fs::path pictures = buildOutputFolder("players_tour");
    fs::remove_all(pictures);
    fs::create_directories(pictures);
    const fs::path trace = m_game / "trace.txt";
    m_game.write("tour.rec", tour().bytes());
    ScopedEnv fixedFrames("VRAX2_FIXED_FRAME_MS", "200");
    ScopedEnv menuTrace("VRAX2_MENU_TRACE", trace.c_str());
    ScopedEnv screenPictures("VRAX2_SCREEN_PICTURES", (pictures / "screen0000.tga").c_str());
    ScopedEnv computerDrives("VRAX2_COMPUTER_DRIVES_HUMAN", "2");
    const auto began = std::chrono::steady_clock::now();
    GameProcess game;
    ASSERT_TRUE(game.start(m_game.path(), {"-nointro", "-script", "tour.rec"}));
    const int status = game.wait(4 * kGameGuardMs);
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - began).count();
    const std::string text = readText(trace);
    ASSERT_EQ(status, 0) << "the tour stuck or failed after " << seconds << " s; the trace:\n"
                         << text << readText(m_game / "stdout.txt");
    std::cout << "[ tour     ] " << seconds << " s, pictures in " << pictures << "\n";

    // Every road was taken, in order, and each came back to the main menu.
    const std::vector<std::string> road = {
        "enter Main",
        "call TimeAttack", "enter Ingame", "call ContinueRace", "call RetireRace", "leave Ingame", "enter Main",
        "return TimeAttack 1",
        "call SetCarInZidRange", "return SetCarInZidRange 1",
        "dialog open GameMessageDialog \"ZID class\"", "dialog close GameMessageDialog",
        "call ZidSingleRace", "enter Ingame", "call TestRun", "call RetireRace", "call TimeQualifing",
        "call RetireRace", "call Race", "call ContinueRace", "call Race", "call ContinueRace", "call Proceed",
        "leave Ingame", "enter Main", "return ZidSingleRace 1",
        "call ZidChampionship", "dialog open GameQuestionDialog", "call Proceed", "call Proceed",
        "call TestRun", "call RetireRace", "call Proceed", "call Proceed",
        "call TimeQualifing", "call RetireRace", "call Proceed", "call Proceed",
        "call Race", "call RetireRace", "call Proceed", "call Proceed",
        "call Proceed", "call Proceed", "call Proceed", "call Proceed", "call Proceed", "call Proceed",
        "call Proceed", "call Proceed", "result lost", "return ZidChampionship 1",
        "page LooserGroup", "page BaseGroup",
        "call SetCarInVraxRange", "return SetCarInVraxRange 1",
        "dialog open GameMessageDialog \"VRAX class\"", "dialog close GameMessageDialog",
        "call VraxChampionship", "dialog open GameQuestionDialog", "call Proceed", "call Proceed",
        "call TestRun", "call RetireRace", "call Proceed", "call Proceed",
        "call Shootout", "call RetireRace", "call Proceed", "call Proceed",
        "call Race", "call RetireRace", "call Proceed", "call Proceed",
        "call Proceed", "call Proceed", "call Proceed", "call Proceed", "call Proceed", "call Proceed",
        "call Proceed", "call Proceed", "result lost", "return VraxChampionship 1",
        "page LooserGroup", "page BaseGroup",
        "call PlayReplay", "enter Ingame", "call RetireRace", "leave Ingame", "return PlayReplay 1",
        "dialog open GameQuestionDialog", "delete replay", "quit"};
    size_t at = 0;
    for (const std::string& step : road) {
        const size_t found = text.find(step, at);
        ASSERT_NE(found, std::string::npos) << "no \"" << step << "\" after " << at << " in the trace:\n" << text;
        at = found + step.size();
    }
    EXPECT_EQ(text.find("dialog open GameMessageDialog \"SID_815\""), std::string::npos) << "a refusal on the road:\n"
                                                                                     << text;
    const std::string log = readText(this->log());
    EXPECT_NE(log.find("Program closed. Logging ended"), std::string::npos);
    const std::vector<std::string> errors = errorLines(log);
    EXPECT_TRUE(errors.empty()) << errors.size() << " error lines, the first: " << errors.front();
    // The races and sessions run to the flag were kept under names of their own.
    size_t kept = 0;
    for (const auto& entry : fs::directory_iterator(m_game / "Recordings"))
        kept += entry.path().extension() == ".RCD";
    EXPECT_GE(kept, 1u) << "two heats kept, one deleted";
    size_t saved = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(pictures))
        ++saved;
    EXPECT_GE(saved, road.size() / 2) << "pictures of the screens passed";
    // The standings held up in the first heat: a picture with both drivers'
    // rows in the standings' column, one under the other.
    size_t standings = 0;
    for (const auto& entry : fs::directory_iterator(pictures)) {
        if (entry.path().extension() != ".tga")
            continue;
        size_t rows = 0;
        for (const ScreenText& t : screenTexts(entry.path())) {
            const bool driversColumn = t.control.left == 440.0f && t.control.right == 630.0f;
            rows += t.hasBox && driversColumn && t.control.top >= 100.0f ? 1 : 0;
        }
        standings += rows == 2 ? 1 : 0;
    }
    EXPECT_GE(standings, 1u) << "no picture of the standings held up over the race";
    // Every screen passed reads cleanly (the texts kept beside each picture,
    // measured against it): the menus, the HUD and its standings, results,
    // the weekend's menu, the closing pages and the dialogs.
    std::string findings;
    for (const std::string& finding : screenTextFindings(pictures))
        findings += finding + "\n";
    EXPECT_EQ(findings, "");
}

} // namespace
