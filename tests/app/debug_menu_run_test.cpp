// The real vrax2 started with "-debugmenu": a script edits the menu's rows
// with the cursor keys and the settings written at exit keep the choice; a
// quick time attack started with Enter runs, is left through its pause menu
// and the debug menu comes back; a quick race with opponents replays, in
// the game and from its kept file, step for step as it was raced.
#include "frontend/debug_menu.h"
#include "frontend/ingame_sample.h"
#include "shell/config.h"
#include "support/game_run_fixture.h"
#include "support/input_recording.h"
#include "support/scoped_env.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

namespace fs = std::filesystem;

namespace {

struct Choice {
    uint32_t car, tyre;
    std::string condition, transmission;
};

// The stored choice, read as the next start would read it.
Choice storedChoice()
{
    Choice c{};
    if (!config_Open())
        return c;
    c.car = config_GetDword("GameCar", 999);
    c.tyre = config_GetDword("GameTyre", 999);
    c.condition = config_GetString("GameAtmosphere", "");
    c.transmission = config_GetString("GameTransmission", "");
    config_Close();
    return c;
}

void storeChoice(uint32_t car, uint32_t tyre)
{
    ASSERT_TRUE(config_Open());
    config_SetDword("GameCar", car);
    config_SetDword("GameTyre", tyre);
    config_SetString("GameAtmosphere", "Day");
    config_SetString("GameTransmission", "Automatic");
    config_Close();
}

class DebugMenuRun : public GameFolderTest {};

std::string tail(const std::string& text) { return text.size() > 4000 ? text.substr(text.size() - 4000) : text; }

// Row 2 (car) one to the right, row 3 (condition) to rain, row 4 (tyre) two
// to the right, row 5 (transmission) Left for manual; Escape ends the menu
// and the program.
TEST_F(DebugMenuRun, TheRowsChosenWithTheCursorKeysAreTheSettingsAtExit)
{
    storeChoice(3, 0);
    InputScript script;
    script.idle(3)
        .press(DBGMENU_KEY_DOWN)
        .press(DBGMENU_KEY_DOWN)
        .press(DBGMENU_KEY_RIGHT)
        .press(DBGMENU_KEY_DOWN)
        .press(DBGMENU_KEY_RIGHT)
        .press(DBGMENU_KEY_DOWN)
        .press(DBGMENU_KEY_RIGHT)
        .press(DBGMENU_KEY_RIGHT)
        .press(DBGMENU_KEY_DOWN)
        .press(DBGMENU_KEY_LEFT)
        .idle(2)
        .press(DBGMENU_KEY_ESCAPE);
    m_game.write("menu.rec", script.bytes());
    const fs::path trace = m_game / "trace.txt";
    ScopedEnv fixedFrames("VRAX2_FIXED_FRAME_MS", "20");
    ScopedEnv menuTrace("VRAX2_MENU_TRACE", trace.c_str());
    GameProcess game;
    ASSERT_TRUE(game.start(m_game.path(), {"-nointro", "-debugmenu", "-script", "menu.rec"}));
    ASSERT_EQ(game.wait(kGameGuardMs), 0) << readText(m_game / "stdout.txt");
    EXPECT_EQ(readText(trace), "enter DebugMenu\nleave DebugMenu\nquit\n");
    const std::string log = readText(this->log());
    EXPECT_NE(log.find("Arg -debugmenu"), std::string::npos);
    EXPECT_EQ(log.find("System loaded"), std::string::npos) << "the main menu stays closed";
    EXPECT_EQ(log.find("Error!!"), std::string::npos) << log;
    const Choice c = storedChoice();
    EXPECT_EQ(c.car, 4u);
    EXPECT_EQ(c.condition, "Rain");
    EXPECT_EQ(c.tyre, 2u);
    EXPECT_EQ(c.transmission, "Manual");
}

// V opens the value menu: Down to the opponents, two steps left, Up to the
// laps, three steps right, Enter back to the debug menu; Escape quits. The
// settings written at exit hold the new numbers.
TEST_F(DebugMenuRun, TheValueMenuEditsTheRaceNumbers)
{
    ASSERT_TRUE(config_Open());
    config_SetDword("GameNLaps", 3);
    config_SetDword("GameNOpponents", 5);
    config_Close();
    InputScript script;
    script.idle(3)
        .press(DBGMENU_KEY_V)
        .idle(2)
        .press(DBGMENU_KEY_DOWN)
        .press(DBGMENU_KEY_LEFT)
        .press(DBGMENU_KEY_LEFT)
        .press(DBGMENU_KEY_UP)
        .press(DBGMENU_KEY_RIGHT)
        .press(DBGMENU_KEY_RIGHT)
        .press(DBGMENU_KEY_RIGHT)
        .idle(2)
        .press(DBGMENU_KEY_ENTER)
        .idle(2)
        .press(DBGMENU_KEY_ESCAPE);
    m_game.write("values.rec", script.bytes());
    const fs::path trace = m_game / "trace.txt";
    ScopedEnv fixedFrames("VRAX2_FIXED_FRAME_MS", "20");
    ScopedEnv menuTrace("VRAX2_MENU_TRACE", trace.c_str());
    GameProcess game;
    ASSERT_TRUE(game.start(m_game.path(), {"-nointro", "-debugmenu", "-script", "values.rec"}));
    ASSERT_EQ(game.wait(kGameGuardMs), 0) << readText(m_game / "stdout.txt");
    EXPECT_EQ(readText(trace), "enter DebugMenu\nenter ValueMenu\nleave ValueMenu laps 6 opponents 3\n"
                               "leave DebugMenu\nquit\n");
    EXPECT_EQ(readText(log()).find("Error!!"), std::string::npos);
    ASSERT_TRUE(config_Open());
    EXPECT_EQ(config_GetDword("GameNLaps", 0), 6u);
    EXPECT_EQ(config_GetDword("GameNOpponents", 0), 3u);
    config_Close();
}

// Game type 4 (four steps right on row 0) and Enter: a time attack with
// "Loading.." before it, held with Escape and retired through its pause
// menu; the debug menu comes back and Escape ends the program.
TEST_F(DebugMenuRun, EnterStartsAQuickTimeAttackAndTheMenuComesBack)
{
    constexpr int kCountdown = 960;
    float retireX = 0.0f, retireY = 0.0f;
    ASSERT_TRUE(fe_SampleIngameButton("RetireRace", &retireX, &retireY));
    InputScript script;
    script.idle(3);
    for (int i = 0; i < 4; ++i)
        script.press(DBGMENU_KEY_RIGHT);
    script.press(DBGMENU_KEY_ENTER)
        .idle(kCountdown + 300)
        .press(DBGMENU_KEY_ESCAPE)
        .idle(3)
        .pressAt(retireX, retireY)
        .idle(60);
    // The race's unload may read the first ones: the debug menu quits at
    // the first it reads.
    for (int i = 0; i < 3; ++i)
        script.press(DBGMENU_KEY_ESCAPE).idle(30);
    m_game.write("race.rec", script.bytes());
    const fs::path trace = m_game / "trace.txt", live = m_game / "live.txt";
    ScopedEnv fixedFrames("VRAX2_FIXED_FRAME_MS", "20");
    ScopedEnv menuTrace("VRAX2_MENU_TRACE", trace.c_str());
    ScopedEnv stepHashes("VRAX2_STEP_HASHES", live.c_str());
    ScopedEnv computerDrives("VRAX2_COMPUTER_DRIVES_HUMAN", "1");
    GameProcess game;
    ASSERT_TRUE(game.start(m_game.path(), {"-nointro", "-debugmenu", "-script", "race.rec"}));
    ASSERT_EQ(game.wait(kGameGuardMs), 0) << readText(m_game / "stdout.txt") << readText(trace) << tail(readText(log()));
    EXPECT_EQ(readText(trace), "enter DebugMenu\nleave DebugMenu\nenter Ingame\ncall RetireRace\nreturn RetireRace 1\n"
                               "leave Ingame\nenter DebugMenu\nleave DebugMenu\nquit\n");
    const std::vector<std::string> steps = stepLines(live, 'L');
    ASSERT_GT(steps.size(), size_t(kCountdown + 100)) << "race steps after the countdown";
    const std::string log = readText(this->log());
    EXPECT_EQ(log.find("The quick race did not run"), std::string::npos) << log;
}

// The kept race of a run: the one ".RCD" file among the recordings.
fs::path keptRace(const fs::path& game)
{
    fs::path kept;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(game / "Recordings", ec))
        if (entry.path().extension() == ".RCD")
            kept = entry.path();
    return kept;
}

// Where two runs' step lines part: the first line that differs, or the
// shorter's length.
size_t partedAt(const std::vector<std::string>& a, const std::vector<std::string>& b)
{
    size_t n = 0;
    while (n < a.size() && n < b.size() && a[n] == b[n])
        ++n;
    return n;
}

// How a replay's step lines leave the race's; empty when they are the race,
// every step to its last and none past it.
std::string apartFromRace(const std::vector<std::string>& race, const std::vector<std::string>& replay)
{
    const size_t parted = partedAt(race, replay);
    if (parted == race.size() && replay.size() == race.size())
        return "";
    return std::to_string(replay.size()) + " steps replayed of the race's " + std::to_string(race.size()) +
           ", parted at step line " + std::to_string(parted) + ":\n" +
           (parted < race.size() ? race[parted] : "(the race had ended)") + "\n" +
           (parted < replay.size() ? replay[parted] : "(the replay had ended)");
}

// The step lines of a run's first replay: up to the next replay's first
// countdown step.
std::vector<std::string> firstReplay(const std::vector<std::string>& lines)
{
    std::vector<std::string> first;
    for (const std::string& line : lines) {
        if (!first.empty() && line.starts_with(" c 0 "))
            break;
        first.push_back(line);
    }
    return first;
}

// How often a program's log has said the main menu shows.
size_t menusShown(const fs::path& log)
{
    const std::string text = readText(log);
    size_t n = 0;
    for (size_t at = text.find("Main menu shown"); at != std::string::npos; at = text.find("Main menu shown", at + 1))
        ++n;
    return n;
}

// Runs until `done`, then closes the program. False when the guard ran out
// first.
bool ranUntil(GameProcess& game, const fs::path& folder, const std::function<bool()>& done)
{
    const bool ran = game.waitUntil(folder, done, kGameGuardMs);
    game.signal(SIGTERM);
    game.wait(kGameGuardMs);
    return ran;
}

// A quick single race with opponents, the computer at the player's keys,
// frames of uneven length drawn from a seed: the replay after the finish
// and "-replay" of the kept race (on frames of another seed) step as the
// race did, every car, from the first countdown step to the race's last
// and none past it, though the steps of the fade and the black frames after
// the finish follow each run's own frames. The script ends once the race is
// asked for: the computer's hands are on the keys of live input only, a
// script's frames would hold the car on the grid.
TEST_F(DebugMenuRun, AQuickRaceWithOpponentsReplaysAsItWasRaced)
{
    ASSERT_TRUE(config_Open());
    config_SetDword("GameNLaps", 1);
    config_SetDword("GameNOpponents", 3);
    config_Close();
    InputScript script;
    script.idle(3).press(DBGMENU_KEY_RIGHT).press(DBGMENU_KEY_ENTER);
    m_game.write("race.rec", script.bytes());
    const fs::path live = m_game / "live.txt", replayed = m_game / "replayed.txt";
    // Frames of 1 to 120 ms: as uneven as real time.
    ScopedEnv fixedFrames("VRAX2_FIXED_FRAME_MS", "120");
    ScopedEnv computerDrives("VRAX2_COMPUTER_DRIVES_HUMAN", "1");
    {
        ScopedEnv jitter("VRAX2_FRAME_JITTER_SEED", "20261214");
        ScopedEnv stepHashes("VRAX2_STEP_HASHES", live.c_str());
        GameProcess game;
        ASSERT_TRUE(game.start(m_game.path(), {"-nointro", "-debugmenu", "-script", "race.rec"}));
        // The replay after the finish has ended once the next one begins.
        StepLineCount replayStarts(live, "R c 0 ");
        ASSERT_TRUE(ranUntil(game, m_game.path(), [&] { return replayStarts() >= 2; }))
            << stepLines(live, 'L').size() << " live steps; " << tail(readText(log()));
    }
    const std::vector<std::string> l = stepLines(live, 'L');
    ASSERT_GT(l.size(), size_t(960 + 1000)) << "a lap after the countdown";
    EXPECT_EQ(apartFromRace(l, firstReplay(stepLines(live, 'R'))), "") << "the replay after the race";

    const fs::path kept = keptRace(m_game.path());
    ASSERT_FALSE(kept.empty()) << "the finished race is kept among the recordings";
    {
        ScopedEnv jitter("VRAX2_FRAME_JITTER_SEED", "7");
        ScopedEnv stepHashes("VRAX2_STEP_HASHES", replayed.c_str());
        GameProcess game;
        const std::string name = "Recordings/" + kept.filename().string();
        const size_t menusBefore = menusShown(log());
        ASSERT_TRUE(game.start(m_game.path(), {"-nointro", "-replay", name.c_str()}));
        // The replay plays once, then the main menu shows.
        ASSERT_TRUE(ranUntil(game, m_game.path(), [&] { return menusShown(log()) > menusBefore; }))
            << tail(readText(log()));
    }
    EXPECT_EQ(apartFromRace(l, stepLines(replayed, 'R')), "") << "-replay of the kept race";
    EXPECT_TRUE(stepLines(replayed, 'L').empty());
}

} // namespace
