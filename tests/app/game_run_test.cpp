// The real vrax2, headless, on a game folder of its own: it starts into the
// main menu, where a played-back script starts a time attack on the stored
// settings, races until a close of the window (SIGTERM) or a recorded
// Alt+F4, and shuts down with a complete log.
#include "app/main_function.h"
#include "app/program_entry.h"
#include "foundation/byte_io.h"
#include "frontend/controls_sample.h"
#include "frontend/ingame_sample.h"
#include "frontend/main_menu_sample.h"
#include "frontend/menu_functions.h"
#include "race/race_loop.h"
#include "race/replay.h"
#include "shell/config.h"
#include "shell_media/control_layout.h"
#include "support/game_run_fixture.h"
#include "support/input_recording.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <csignal>
#include <sys/inotify.h>
#include <unistd.h>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// Guards against a hung game only (support/game_run.h): every wait below is
// for an event of the game.
constexpr int kStartTimeoutMs = kGameGuardMs;
constexpr int kEndTimeoutMs = kGameGuardMs;
constexpr int kFramesBeforeClose = 5; // race steps run before the close
const char kLoopRuns[] = "System loaded"; // the main menu runs
const char kClosed[] = "Program closed. Logging ended";

class GameRun : public GameFolderTest {
protected:
    void SetUp() override
    {
        GameFolderTest::SetUp();
        m_game.write("start.rec", timeAttackScript().bytes());
    }
    // The arguments and the script that starts a time attack from the menu.
    static std::vector<std::string> fromMenu(std::vector<std::string> args)
    {
        args.push_back("-script");
        args.push_back("start.rec");
        return args;
    }
    // Runs the game until its race runs, closes its window by signal and
    // gives the exit status.
    int runUntilClosed(const std::vector<std::string>& args)
    {
        const fs::path steps = m_game / "close_steps.txt";
        ScopedEnv stepHashes("VRAX2_STEP_HASHES", steps.c_str());
        GameProcess game;
        if (!game.start(m_game.path(), fromMenu(args)))
            return -1;
        // A log left by an earlier run ends with the shut-down: it must not count.
        const bool running = game.waitUntil(
            m_game.path(),
            [&] {
                const std::string text = readText(log());
                return text.find(kLoopRuns) != std::string::npos && text.find(kClosed) == std::string::npos;
            },
            kStartTimeoutMs);
        EXPECT_TRUE(running) << readText(m_game / "stdout.txt");
        // A few race steps before the close, so it arrives mid-race.
        EXPECT_TRUE(game.waitForText(steps, "L c " + std::to_string(kFramesBeforeClose - 1) + " ", kStartTimeoutMs))
            << readText(m_game / "stdout.txt");
        EXPECT_TRUE(game.signal(SIGTERM));
        return game.wait(kEndTimeoutMs);
    }
};

TEST_F(GameRun, StartsAndShutsDownOnACloseWithACompleteLog)
{
    ASSERT_EQ(runUntilClosed({"-nointro", "-password", "hunter2"}), 0) << readText(m_game / "stdout.txt");
    const std::string first = readText(log());
    EXPECT_EQ(first.rfind("Log for program: ", 0), 0u);
    EXPECT_NE(first.find("Log for version: Version 3.2 (" + std::string(main_BuildDate()) + ")\n"), std::string::npos);
    EXPECT_NE(first.find("Log started at:  "), std::string::npos);
    EXPECT_NE(first.find("Source(LineNumber)"), std::string::npos);
    EXPECT_NE(first.find("Program logging started"), std::string::npos);
    EXPECT_NE(first.find("Arg -nointro: No intro will be executed"), std::string::npos);
    // The fonts of the language and the full-screen view start with the game.
    EXPECT_EQ(first.find("Couldn't load font"), std::string::npos);
    EXPECT_EQ(first.find("Font file refused"), std::string::npos);
    // The scene engine starts with the loader and stops before the log ends.
    const size_t started = first.find("Scene engine started"), stopped = first.find("Scene engine stopped");
    EXPECT_LT(started, first.find(kLoopRuns));
    EXPECT_LT(first.find(kLoopRuns), stopped);
    EXPECT_LT(stopped, first.find(kClosed));
    EXPECT_NE(first.find("Program closed. Logging ended"), std::string::npos);
    EXPECT_EQ(first.find("hunter2"), std::string::npos);
    EXPECT_NE(first.find("-password ***"), std::string::npos);

    // The second run keeps the first one's log aside; the device setup that
    // "-setup" asks for is answered at once without a display.
    ASSERT_EQ(runUntilClosed({"-NOINTRO", "-SETUP"}), 0);
    EXPECT_EQ(readText(m_game / "VRAX2000.LO$"), first);
    const std::string second = readText(log());
    EXPECT_NE(second.find("Arg -setup: Displaying setup screen"), std::string::npos);
    EXPECT_NE(second.find("Program closed. Logging ended"), std::string::npos);
}

// The device set-up of "-setup", its Manual button pressed: the game
// folder's manual goes to the document opener, named as the host names it,
// and Quit then ends the program cleanly.
TEST_F(GameRun, TheSetupDialogsManualButtonOpensTheGameFoldersManual)
{
    const fs::path opened = m_game / "opened.txt", opener = m_game / "opener.sh";
    std::ofstream(opener) << "#!/bin/sh\necho \"$1\" >> '" << opened.string() << "'\n";
    fs::permissions(opener, fs::perms::owner_all);
    ScopedEnv buttons("VRAX2_DIALOG_BUTTONS", "Manual;Quit");
    ScopedEnv program("VRAX2_OPEN_PROGRAM", opener.c_str());
    GameProcess game;
    ASSERT_TRUE(game.start(m_game.path(), {"-nointro", "-setup"}));
    ASSERT_TRUE(game.waitForText(opened, "\n", kStartTimeoutMs)) << readText(m_game / "stdout.txt");
    EXPECT_EQ(readText(opened), fs::canonical(m_game / "doc" / "Manual.PDF").string() + "\n");
    // Quit is the player's choice, no failure: status 0 and no "could not start".
    EXPECT_EQ(game.wait(kEndTimeoutMs), 0) << readText(m_game / "stdout.txt");
    const std::string text = readText(log());
    EXPECT_NE(text.find("answered with its button 'Manual'"), std::string::npos) << text;
    EXPECT_NE(text.find("answered with its button 'Quit'"), std::string::npos) << text;
    EXPECT_EQ(text.find("could not start"), std::string::npos) << text;
    EXPECT_EQ(readText(m_game / "stdout.txt").find("could not start"), std::string::npos);
}

// A close of the window in the middle of the race leaves the race without
// its replay and ends the program in order; the race's results are in the
// replay's header: the time attack's one car, the human's, in place 1
// without a time, as it never drove.
TEST_F(GameRun, ACloseMidRaceLeavesTheRaceWithItsResultsInTheReplaysHeader)
{
    enum : uint32_t { ENTRY_FLAGS = 20, ENTRY_RESULT_A = 26, NO_TIME = 594000, RACE_STEPS = 1500 };
    const fs::path hashes = m_game / "hashes.txt";
    ScopedEnv fixedFrames("VRAX2_FIXED_FRAME_MS", "200");
    ScopedEnv stepHashes("VRAX2_STEP_HASHES", hashes.c_str());
    GameProcess game;
    ASSERT_TRUE(game.start(m_game.path(), fromMenu({"-nointro"})));
    ASSERT_TRUE(game.waitForText(hashes, "L r " + std::to_string(RACE_STEPS) + " ", kStartTimeoutMs))
        << readText(m_game / "stdout.txt");
    EXPECT_TRUE(game.signal(SIGTERM));
    ASSERT_EQ(game.wait(kEndTimeoutMs), 0) << readText(m_game / "stdout.txt");
    const std::string text = readText(log());
    EXPECT_NE(text.find(kLoopRuns), std::string::npos);
    EXPECT_NE(text.find("Scene engine stopped"), std::string::npos);
    EXPECT_NE(text.find(kClosed), std::string::npos);
    EXPECT_EQ(readText(hashes).find("R "), std::string::npos) << "no replay after a close";

    const std::string header = readText(m_game / "Recordings" / "$Temp$.RC");
    ASSERT_GE(header.size(), size_t(REPLAY_HEADER_SIZE));
    const auto* bytes = reinterpret_cast<const uint8_t*>(header.data());
    ASSERT_EQ(bytes[2], 1u) << "players";
    const uint8_t* entry = bytes + REPLAY_PLAYERS_OFFSET;
    EXPECT_NE(entry[ENTRY_FLAGS] & REPLAY_PLAYER_HUMAN, 0u);
    ByteReader words(entry + ENTRY_RESULT_A, 8);
    EXPECT_EQ(words.u32le(), 1u) << "place";
    EXPECT_EQ(words.u32le(), uint32_t(NO_TIME));
}

// "-replay" of a race cut off mid-way: a close of the window ends the replay
// and the program, the main menu never opening; the same race with its
// player's flag taken away is no replay to play, and the program says so and
// ends with a failure.
TEST_F(GameRun, ACloseEndsAReplayAndAReplayWithoutAPlayerIsRefused)
{
    enum : uint32_t { ENTRY_FLAGS = 20 };
    const fs::path live = m_game / "live.txt", replayed = m_game / "replayed.txt", trace = m_game / "trace.txt";
    ScopedEnv fixedFrames("VRAX2_FIXED_FRAME_MS", "200");
    {
        ScopedEnv stepHashes("VRAX2_STEP_HASHES", live.c_str());
        GameProcess game;
        ASSERT_TRUE(game.start(m_game.path(), fromMenu({"-nointro"})));
        ASSERT_TRUE(game.waitForText(live, "L r 1200 ", kStartTimeoutMs)) << readText(m_game / "stdout.txt");
        EXPECT_TRUE(game.signal(SIGTERM));
        ASSERT_EQ(game.wait(kEndTimeoutMs), 0) << readText(m_game / "stdout.txt");
    }
    const std::string race = readText(m_game / "Recordings" / "$Temp$.RC");
    ASSERT_GE(race.size(), size_t(REPLAY_HEADER_SIZE));
    {
        ScopedEnv stepHashes("VRAX2_STEP_HASHES", replayed.c_str());
        ScopedEnv menuTrace("VRAX2_MENU_TRACE", trace.c_str());
        GameProcess game;
        ASSERT_TRUE(game.start(m_game.path(), {"-nointro", "-replay"}));
        ASSERT_TRUE(game.waitForText(replayed, "R r 1000 ", kStartTimeoutMs)) << readText(m_game / "stdout.txt");
        EXPECT_TRUE(game.signal(SIGTERM));
        ASSERT_EQ(game.wait(kEndTimeoutMs), 0) << readText(m_game / "stdout.txt");
        EXPECT_EQ(readText(trace).find("enter Main"), std::string::npos) << readText(trace);
    }

    std::string noPlayer = race;
    for (uint32_t i = 0; i < uint8_t(noPlayer[2]) && i < REPLAY_MAX_PLAYERS; ++i)
        noPlayer[REPLAY_PLAYERS_OFFSET + i * REPLAY_PLAYER_SIZE + ENTRY_FLAGS] &= char(~REPLAY_PLAYER_HUMAN);
    m_game.write("NoPlayer.RCD", noPlayer);
    GameProcess game;
    ASSERT_TRUE(game.start(m_game.path(), {"-nointro", "-replay", "NoPlayer.RCD"}));
    EXPECT_EQ(game.wait(kEndTimeoutMs), 1) << readText(m_game / "stdout.txt");
    const std::string text = readText(log());
    EXPECT_NE(text.find("Replay has no human player"), std::string::npos);
    EXPECT_NE(text.find(kClosed), std::string::npos);
}

struct RaceResult {
    uint32_t place;
    uint32_t time; // 1/100 s, 594000 none
};

// The human's result from the replay header of the game folder's last race.
RaceResult humanResult(const fs::path& game)
{
    enum : uint32_t { ENTRY_FLAGS = 20, ENTRY_RESULT_A = 26 };
    const std::string header = readText(game / "Recordings" / "$Temp$.RC");
    if (header.size() < REPLAY_HEADER_SIZE)
        return {0, 0};
    const auto* bytes = reinterpret_cast<const uint8_t*>(header.data());
    for (uint32_t i = 0; i < bytes[2] && i < REPLAY_MAX_PLAYERS; ++i) {
        const uint8_t* entry = bytes + REPLAY_PLAYERS_OFFSET + i * REPLAY_PLAYER_SIZE;
        if (entry[ENTRY_FLAGS] & REPLAY_PLAYER_HUMAN) {
            ByteReader words(entry + ENTRY_RESULT_A, 8);
            const uint32_t place = words.u32le();
            return {place, words.u32le()};
        }
    }
    return {0, 0};
}

// Runs the game until its step hashes hold the line `until` (the replay
// began, or reached a step), then closes it. A live race that reaches the
// step limit first cannot have finished (the human car never came round):
// the game is closed and the run fails, saying where the human car was.
::testing::AssertionResult raceUntil(const fs::path& game, const std::vector<std::string>& args,
                                     const fs::path& hashes, uint32_t stepLimit, const std::string& until)
{
    GameProcess process;
    if (!process.start(game, args))
        return ::testing::AssertionFailure() << "vrax2 did not start";
    const std::string limitLine = "L r " + std::to_string(stepLimit) + " ";
    // Wakes on each write to the step hashes; ends when the game ends.
    bool reached = false, limit = false;
    process.waitUntil(
        hashes.parent_path(),
        [&] {
            const std::string lines = readText(hashes);
            reached = lines.find(until) != std::string::npos;
            limit = lines.find(limitLine) != std::string::npos;
            return reached || limit;
        },
        kGameGuardMs);
    process.signal(SIGTERM);
    const int closed = process.wait(kGameGuardMs);
    if (!reached && limit) {
        const RaceResult human = humanResult(game);
        return ::testing::AssertionFailure()
               << "the race had not finished by race step " << stepLimit << ": the human car is in place "
               << human.place << " without a finish (time " << human.time << ")";
    }
    if (!reached)
        return ::testing::AssertionFailure() << "no step line \"" << until << "\", vrax2 ended with " << closed << ": "
                                             << readText(game / "stdout.txt");
    return closed == 0 ? ::testing::AssertionSuccess()
                       : ::testing::AssertionFailure() << "the close ended with " << closed << ": "
                                                       << readText(game / "stdout.txt");
}

// The sample track's time attack of one lap, whose drive is the
// computer's: a first run starts it from the main menu with a script, then
// lets the computer's racing driver hold the human car's keys while the
// input layer records every poll from the script's end; the script followed
// by that recording, played back with "-script", is the whole run.
class RecordedRace : public GameRun {
protected:
    void SetUp() override
    {
        GameRun::SetUp();
        ASSERT_TRUE(config_Open());
        config_SetDword("GameNLaps", 1);
        config_SetDword("RecordInput", 1);
        config_Close();
    }
    // The recording made, the input is no longer recorded.
    void takeRecording()
    {
        std::string whole = readText(m_game / "start.rec");
        whole += readText(m_game / "Brimwold.Input");
        m_game.write("drive.rec", whole);
        ASSERT_TRUE(config_Open());
        config_SetDword("RecordInput", 0);
        config_Close();
    }
    // Frames as long as the frame clock takes them, for the fewest pictures.
    ScopedEnv m_fixedFrames{"VRAX2_FIXED_FRAME_MS", "600"};
};

// The lines of `other` are those of `run`, the first `count` at least.
::testing::AssertionResult sameSteps(const std::vector<std::string>& run, const std::vector<std::string>& other,
                                     size_t count)
{
    if (run.size() < count || other.size() < count)
        return ::testing::AssertionFailure() << run.size() << " and " << other.size() << " step lines, not " << count;
    for (size_t i = 0; i < run.size() && i < other.size(); ++i)
        if (other[i] != run[i])
            return ::testing::AssertionFailure() << "parted at step line " << i << ": " << other[i] << " / " << run[i];
    return ::testing::AssertionSuccess();
}

// Played back with "-script", the recording drives the menu and the same
// lap step for step: 960 countdown steps, the lap, the finish and the
// replay in the same process give the recording run's step hashes, and a
// "-replay" of the saved race gives them once more. A race the computer's
// drive does not finish within three minutes fails, saying where the human
// car was.
TEST_F(RecordedRace, ARecordedLapRacesAndReplaysStepForStep)
{
    constexpr uint32_t kCountdown = 960;
    constexpr uint32_t kStepLimit = kCountdown + 160 * 180; // 3 minutes of race
    const fs::path made = m_game / "made.txt", played = m_game / "played.txt", replayed = m_game / "replayed.txt";
    {
        ScopedEnv computerDrives("VRAX2_COMPUTER_DRIVES_HUMAN", "1");
        ScopedEnv stepHashes("VRAX2_STEP_HASHES", made.c_str());
        // Its replay adds nothing to the recording: the test leaves there.
        ASSERT_TRUE(raceUntil(m_game.path(), fromMenu({"-nointro"}), made, kStepLimit, "\nR "));
    }
    const RaceResult madeResult = humanResult(m_game.path());
    ASSERT_LT(madeResult.time, 594000u) << "the computer's drive of the human car did not finish the lap";
    takeRecording();
    const std::vector<std::string> madeLive = stepLines(made, 'L');
    ASSERT_FALSE(madeLive.empty());
    // The replay's copy of the live race's last step.
    const std::string lastStep = "R" + madeLive.back().substr(0, madeLive.back().rfind(' ') + 1);
    {
        ScopedEnv stepHashes("VRAX2_STEP_HASHES", played.c_str());
        ASSERT_TRUE(raceUntil(m_game.path(), {"-nointro", "-script", "drive.rec"}, played, kStepLimit, lastStep))
            << sameSteps(stepLines(made, 'L'), stepLines(played, 'L'), 0).message();
    }
    const RaceResult playedResult = humanResult(m_game.path());
    EXPECT_EQ(playedResult.place, madeResult.place);
    EXPECT_EQ(playedResult.time, madeResult.time);
    {
        ScopedEnv stepHashes("VRAX2_STEP_HASHES", replayed.c_str());
        ASSERT_TRUE(raceUntil(m_game.path(), {"-nointro", "-replay"}, replayed, kStepLimit, lastStep));
    }

    const std::vector<std::string> live = stepLines(played, 'L');
    ASSERT_GT(live.size(), size_t(kCountdown + GAME_FINISH_WAIT));
    EXPECT_EQ(live.front().substr(0, 5), " c 0 ");
    EXPECT_EQ(live[kCountdown].substr(0, 7), " r 960 ");
    EXPECT_EQ(std::count_if(live.begin(), live.end(), [](const std::string& l) { return l[1] == 'c'; }), kCountdown);
    EXPECT_TRUE(sameSteps(live, stepLines(made, 'L'), live.size())) << "the recording run";
    EXPECT_TRUE(sameSteps(live, stepLines(played, 'R'), live.size())) << "the replay after the race";
    EXPECT_TRUE(sameSteps(live, stepLines(replayed, 'R'), live.size())) << "the replay of the saved race";
    EXPECT_TRUE(stepLines(replayed, 'L').empty());
}

// The program starts into the main menu. A script puts the pointer on the
// time-attack button and presses Enter: the menu gives up its resources and
// the race runs inside the call with the in-race screen; later Escape holds
// the race and its pause menu's "RetireRace" leaves it, the menu takes its
// resources back, and Alt+F4 ends the menu and the program. "-replay" of the
// saved race steps as the race did, then the main menu opens.
TEST_F(GameRun, TheMainMenuRunsATimeAttackThatReturnsToIt)
{
    constexpr uint32_t kCountdown = 960;
    const fs::path trace = m_game / "trace.txt", live = m_game / "live.txt", replayed = m_game / "replayed.txt";
    float retireX = 0.0f, retireY = 0.0f;
    ASSERT_TRUE(fe_SampleIngameButton("RetireRace", &retireX, &retireY));
    m_game.write("menu.rec", timeAttackScript()
                                 .idle(kCountdown + 300)
                                 .press(SCRIPT_KEY_ESCAPE)
                                 .idle(3)
                                 .pressAt(retireX, retireY)
                                 .idle(10)
                                 .quit()
                                 .bytes());
    // The race reads the script once a step whatever the frame's length:
    // frames of 200 ms take the same steps with a tenth of the pictures.
    ScopedEnv fixedFrames("VRAX2_FIXED_FRAME_MS", "200");
    ScopedEnv menuTrace("VRAX2_MENU_TRACE", trace.c_str());
    {
        ScopedEnv stepHashes("VRAX2_STEP_HASHES", live.c_str());
        GameProcess game;
        ASSERT_TRUE(game.start(m_game.path(), {"-nointro", "-script", "menu.rec"}));
        ASSERT_EQ(game.wait(kEndTimeoutMs), 0) << readText(m_game / "stdout.txt");
    }
    EXPECT_EQ(readText(trace), "enter Main\ncall TimeAttack\nleave Main\nenter Ingame\ncall RetireRace\nreturn RetireRace 1\n"
                               "leave Ingame\nenter Main\nreturn TimeAttack 1\nquit\n");
    const std::vector<std::string> steps = stepLines(live, 'L');
    EXPECT_EQ(std::count_if(steps.begin(), steps.end(), [](const std::string& l) { return l[1] == 'c'; }), kCountdown);
    ASSERT_GT(steps.size(), size_t(kCountdown + 100)) << "race steps after the countdown";
    EXPECT_NE(readText(log()).find(kLoopRuns), std::string::npos);

    fs::remove(trace);
    {
        ScopedEnv stepHashes("VRAX2_STEP_HASHES", replayed.c_str());
        GameProcess game;
        ASSERT_TRUE(game.start(m_game.path(), {"-nointro", "-replay"}));
        ASSERT_TRUE(game.waitForText(trace, "enter Main", kStartTimeoutMs)) << readText(m_game / "stdout.txt");
        EXPECT_TRUE(game.signal(SIGTERM));
        ASSERT_EQ(game.wait(kEndTimeoutMs), 0);
    }
    EXPECT_EQ(readText(trace), "enter Ingame\nleave Ingame\nenter Main\nquit\n");
    EXPECT_TRUE(sameSteps(steps, stepLines(replayed, 'R'), steps.size()));
}

// A single race weekend from the main menu: its menu runs the test run,
// Escape holds it and "ContinueRace" goes on, Escape again and "RetireRace"
// leave it, "Proceed" (asking first, then over the weekend's result) ends
// the weekend, and Alt+F4 the main menu.
TEST_F(GameRun, ARaceWeekendIsLeftThroughItsMenus)
{
    const fs::path trace = m_game / "trace.txt", live = m_game / "live.txt";
    InputScript script;
    script.idle(5);
    pressFunction(script, 1).idle(20);
    pressIngame(script, "TestRun").idle(400).press(SCRIPT_KEY_ESCAPE).idle(3);
    pressIngame(script, "ContinueRace").idle(200).press(SCRIPT_KEY_ESCAPE).idle(3);
    pressIngame(script, "RetireRace").idle(60);
    proceedEarly(script, 20).quit();
    m_game.write("weekend.rec", script.bytes());
    // The test run reads the script once a step whatever the frame's
    // length: frames of 200 ms draw it in a tenth of the pictures.
    ScopedEnv fixedFrames("VRAX2_FIXED_FRAME_MS", "200");
    ScopedEnv menuTrace("VRAX2_MENU_TRACE", trace.c_str());
    ScopedEnv stepHashes("VRAX2_STEP_HASHES", live.c_str());
    GameProcess game;
    ASSERT_TRUE(game.start(m_game.path(), {"-nointro", "-script", "weekend.rec"}));
    ASSERT_EQ(game.wait(kEndTimeoutMs), 0) << readText(m_game / "stdout.txt");
    const std::string text = readText(trace);
    size_t at = 0;
    for (const char* line : {"call VraxSingleRace\n", "enter Ingame\n", "call TestRun\n", "call ContinueRace\n",
                             "call RetireRace\n", "call Proceed\n", "call Proceed\n", "leave Ingame\n", "enter Main\n",
                             "return VraxSingleRace 1\n", "quit\n"}) {
        const size_t found = text.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << " after " << at << " in\n" << text;
        at = found + std::strlen(line);
    }
    EXPECT_FALSE(stepLines(live, 'L').empty()) << "the test run's steps";
}

// The menu's Quit asks first. "No" leaves the menu as it was: a function
// pressed after it runs. Asked again, "Yes" ends the program, which writes
// the settings as it goes, the car the function chose among them.
TEST_F(GameRun, TheMenusQuitAsksFirstAndEndsTheGameOnlyOnYes)
{
    const fs::path trace = m_game / "trace.txt";
    float quitX = 0.0f, quitY = 0.0f, yesX = 0.0f, yesY = 0.0f, noX = 0.0f, noY = 0.0f;
    fe_SampleMainQuitCentre(&quitX, &quitY);
    fe_SampleQuitAnswerCentre(true, &yesX, &yesY);
    fe_SampleQuitAnswerCentre(false, &noX, &noY);
    ASSERT_TRUE(config_Open());
    const uint32_t carBefore = config_GetDword("GameCar", 0);
    config_Close();
    ASSERT_LT(carBefore, uint32_t(FE_ZID_FIRST_CAR));
    InputScript script;
    script.idle(5).pressAt(quitX, quitY).idle(20).pressAt(noX, noY).idle(20);
    // The car into the ZID class; the message saying so taken by Enter.
    pressFunction(script, 7).idle(5).press(SCRIPT_KEY_ENTER).idle(5);
    script.pressAt(quitX, quitY).idle(20).pressAt(yesX, yesY).idle(60);
    m_game.write("ask.rec", script.bytes());
    ScopedEnv fixedFrames("VRAX2_FIXED_FRAME_MS", "20");
    ScopedEnv menuTrace("VRAX2_MENU_TRACE", trace.c_str());
    GameProcess game;
    ASSERT_TRUE(game.start(m_game.path(), {"-nointro", "-script", "ask.rec"}));
    ASSERT_EQ(game.wait(kEndTimeoutMs), 0) << readText(m_game / "stdout.txt");
    // The question's dialog is traced too.
    const std::string question = "dialog open GameQuestionDialog \"Quit VRAX 2?\" \"Your settings are saved.\"\n";
    EXPECT_EQ(readText(trace), "enter Main\n" + question + "dialog close GameQuestionDialog\n"
                               "call SetCarInZidRange\nreturn SetCarInZidRange 1\n"
                               "dialog open GameMessageDialog \"ZID class\" \"A ZID car, 16 opponents at most\"\n"
                               "dialog close GameMessageDialog\n" + question +
                                   "quit\ndialog close GameQuestionDialog\n");
    EXPECT_NE(readText(log()).find(kClosed), std::string::npos);
    ASSERT_TRUE(config_Open());
    EXPECT_EQ(config_GetDword("GameCar", 0), uint32_t(FE_ZID_FIRST_CAR));
    config_Close();
}

// A key binding made by a recording: on the controls page the second
// layout's first combination is clicked, a key pressed, and the layout saved.
// The recording's press reaches the binding editor as a live key's would.
TEST_F(GameRun, ARecordingBindsAKeyOnTheControlsPage)
{
    const fs::path layoutFile = m_game / "ControlLayouts" / "Joystick.RCL";
    ControlLayout before{};
    ASSERT_EQ(ctrllayout_LoadFile(layoutFile.c_str(), &before), 1u);
    constexpr uint32_t kKey = 30;
    ASSERT_NE(before.actions[0].combinations[0].handles[0], kKey);
    // The page lies in MainFrame, 40 below the screen's top.
    const ControlsPagePlaces& at = kControlsPage;
    const float top = 40.0f;
    float quitX = 0.0f, quitY = 0.0f, yesX = 0.0f, yesY = 0.0f;
    fe_SampleMainQuitCentre(&quitX, &quitY);
    fe_SampleQuitAnswerCentre(true, &yesX, &yesY);
    InputScript script;
    script.idle(5).pressAt(at.pageX + at.pageWidth / 2, top + at.pageY + at.pageHeight / 2).idle(20);
    script.pressAt(at.listX + 80.0f, top + at.listY + 22.0f).idle(5); // the second layout
    script.pressAt(at.editorX + 100.0f, top + at.editorY + 22.0f).idle(5); // its first combination
    script.press(kKey).idle(5);
    script.pressAt(at.saveX + at.buttonWidth / 2, top + at.buttonY + at.buttonHeight / 2).idle(20);
    script.pressAt(yesX, yesY).idle(20);
    script.pressAt(quitX, quitY).idle(20).pressAt(yesX, yesY).idle(60);
    m_game.write("bind.rec", script.bytes());
    ScopedEnv fixedFrames("VRAX2_FIXED_FRAME_MS", "20");
    GameProcess game;
    ASSERT_TRUE(game.start(m_game.path(), {"-nointro", "-script", "bind.rec"}));
    ASSERT_EQ(game.wait(kEndTimeoutMs), 0) << readText(m_game / "stdout.txt");
    ControlLayout after{};
    ASSERT_EQ(ctrllayout_LoadFile(layoutFile.c_str(), &after), 1u);
    const ControlCombination& bound = after.actions[0].combinations[0];
    EXPECT_EQ((std::vector<uint32_t>{bound.handles[0], bound.handles[1], bound.handles[2]}),
              (std::vector<uint32_t>{kKey, 0, 0}));
}

TEST_F(GameRun, AFailedStartUpStillShutsDownAndEndsTheLog)
{
    GameProcess game;
    ASSERT_TRUE(game.start(m_game.path(), {"-nointro", "-script"}));
    EXPECT_EQ(game.wait(kEndTimeoutMs), 1) << readText(m_game / "stdout.txt");
    const std::string text = readText(log());
    EXPECT_NE(text.find("Filename must follow '-script' argument!"), std::string::npos);
    EXPECT_EQ(text.find(kLoopRuns), std::string::npos);
    EXPECT_NE(text.find("Deleting PDI handlers done"), std::string::npos);
    EXPECT_NE(text.find(kClosed), std::string::npos);
}

TEST_F(GameRun, ACloseBySignalAtTheFirstInstantStillShutsDownInOrder)
{
    for (int number : {SIGTERM, SIGINT}) {
        GameProcess game;
        // Sent before the game's first instruction: held until it lets it in.
        ASSERT_TRUE(game.start(m_game.path(), {"-nointro"}, true));
        ASSERT_TRUE(game.signal(number));
        const int status = game.wait(kEndTimeoutMs);
        EXPECT_GE(status, 0) << number << ": still running";
        EXPECT_LT(status, 128) << number << ": ended by the signal";
        EXPECT_NE(readText(log()).find(kClosed), std::string::npos) << number;
    }
}

// A settings file the game cannot use stops no start: it is left as it is,
// the game runs on the defaults to its menu and says why, on stderr without
// a display (tests/app/settings_damage_run_test.cpp follows each further).
TEST_F(GameRun, UnusableSettingsAreToldAndTheGameStartsOnTheDefaults)
{
    const fs::path settings = fs::path(m_config.str()) / "vrax2" / "settings.txt";
    struct Case {
        std::function<void()> make;
        const char* why;
    };
    const Case cases[] = {
        {[&] { fs::create_directories(settings); }, "is a folder, not a file"},
        {[&] { m_config.write("vrax2/settings.txt", std::string(17u << 20, ';')); }, "is larger than 16 MB"},
    };
    const fs::path trace = m_game / "trace.txt";
    ScopedEnv menuTrace("VRAX2_MENU_TRACE", trace.c_str());
    for (const Case& c : cases) {
        fs::remove_all(settings);
        fs::remove(trace);
        c.make();
        GameProcess game;
        ASSERT_TRUE(game.start(m_game.path(), {"-nointro"}));
        EXPECT_TRUE(game.waitForText(trace, "enter Main", kStartTimeoutMs)) << c.why;
        game.signal(SIGTERM);
        EXPECT_EQ(game.wait(kEndTimeoutMs), 0) << c.why;
        const std::string said = readText(m_game / "stdout.txt");
        EXPECT_NE(said.find("Settings file '" + settings.string() + "' " + c.why +
                            ": left as it is, the game runs on the defaults and saves no change"),
                  std::string::npos)
            << said;
    }
}

// Start-up writes its settings back in one go: with a 10 MB value in the
// file, each replacement costs the whole file.
TEST_F(GameRun, StartUpReplacesALargeSettingsFileOnlyOnceOrTwice)
{
    const std::string large(10u << 20, 'n');
    ASSERT_TRUE(config_Open());
    ASSERT_TRUE(config_SetString("Notes", large.c_str()));
    config_Close();
    const fs::path folder = fs::path(m_config.str()) / "vrax2";
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, folder.c_str(), IN_MOVED_TO), 0);

    GameProcess game;
    ASSERT_TRUE(game.start(m_game.path(), {"-nointro"}));
    ASSERT_TRUE(waitForText(log(), kLoopRuns, kStartTimeoutMs)) << readText(m_game / "stdout.txt");
    int replaced = 0;
    alignas(inotify_event) char events[64 * 1024];
    for (ssize_t n; (n = read(watch, events, sizeof events)) > 0;)
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            replaced += event->len && std::string(event->name) == "settings.txt";
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    close(watch);
    // The log file's name, then everything the start-up wrote back.
    EXPECT_LE(replaced, 2);
    EXPECT_TRUE(game.signal(SIGTERM));
    EXPECT_EQ(game.wait(kEndTimeoutMs), 0);
    EXPECT_GT(fs::file_size(folder / "settings.txt"), large.size());
}

TEST_F(GameRun, ARecordedQuitEndsTheRaceAndTheGameByItself)
{
    m_game.write("quit.rec", timeAttackScript().idle(4).quit().bytes());
    // Whole-game runs take a fixed time a frame.
    ScopedEnv fixedFrames("VRAX2_FIXED_FRAME_MS", "10");
    GameProcess game;
    ASSERT_TRUE(game.start(m_game.path(), {"-nointro", "-script", "quit.rec"}));
    ASSERT_EQ(game.wait(kEndTimeoutMs), 0) << readText(m_game / "stdout.txt");
    const std::string text = readText(log());
    EXPECT_NE(text.find("Arg -script: Script set: quit.rec"), std::string::npos);
    EXPECT_NE(text.find("Fixed frame time: every frame advances 10.000 ms"), std::string::npos);
    EXPECT_NE(text.find(kLoopRuns), std::string::npos);
    EXPECT_NE(text.find(kClosed), std::string::npos);
}

// With a fixed frame time the game never waits on the wall clock: every
// sleep it asks of the clock service is skipped, and the closing log counts
// them. The race polls the input once a fixed step of 6.25 ms, so the
// recording's polls span 25 s of game time, in frames of 200 ms.
TEST_F(GameRun, AFixedFrameRunSpendsNoTimeAsleep)
{
    constexpr int kPolls = 4000;
    m_game.write("polls.rec", timeAttackScript().idle(kPolls).quit().bytes());
    ScopedEnv fixedFrames("VRAX2_FIXED_FRAME_MS", "200");
    GameProcess game;
    ASSERT_TRUE(game.start(m_game.path(), {"-nointro", "-script", "polls.rec"}));
    ASSERT_EQ(game.wait(kEndTimeoutMs), 0) << readText(m_game / "stdout.txt");
    const std::string text = readText(log());
    EXPECT_NE(text.find(kClosed), std::string::npos);
    // The start's line gives the frame time, the closing one the counts.
    const size_t at = text.find("Fixed frame time: ", text.find("Fixed frame time: ") + 1);
    ASSERT_NE(at, std::string::npos) << text;
    unsigned frames = 0, skipped = 0, slept = 0;
    ASSERT_EQ(std::sscanf(text.c_str() + at,
                          "Fixed frame time: %u frames, %u sleeps skipped, %u slept", &frames, &skipped, &slept),
              3)
        << text;
    // 25 s of polls in frames of 200 ms, and the start and end around them.
    EXPECT_GE(frames, unsigned(kPolls * 625 / 100 / 200));
    EXPECT_GE(skipped, 1u) << "the frames' waits at least";
    EXPECT_EQ(slept, 0u) << "the game slept through its frames";
}

// On the wall clock the menu's frames are held to the frame limit's beat (the
// setting's 60 a second): the closing figures count every menu frame paced,
// and the paced frames span at least a period each. Only a lower bound: a
// loaded machine may draw slower than the limit and never wait.
TEST_F(GameRun, OnTheWallClockTheMenusFramesArePacedToTheFrameLimit)
{
    constexpr int kFrames = 30;
    m_game.write("idle.rec", InputScript().idle(kFrames).quit().bytes());
    GameProcess game;
    ASSERT_TRUE(game.start(m_game.path(), {"-nointro", "-script", "idle.rec"}));
    ASSERT_EQ(game.wait(kEndTimeoutMs), 0) << readText(m_game / "stdout.txt");
    const std::string text = readText(log());
    EXPECT_NE(text.find(kClosed), std::string::npos);
    const size_t at = text.find("Frames: ");
    ASSERT_NE(at, std::string::npos) << text;
    unsigned shown = 0, paced = 0, waited = 0;
    double seconds = 0.0, waitedSeconds = 0.0;
    ASSERT_EQ(std::sscanf(text.c_str() + at, "Frames: %u shown in %lf s, %u paced, %u waited for %lf s", &shown,
                          &seconds, &paced, &waited, &waitedSeconds),
              5)
        << text;
    EXPECT_GE(paced, unsigned(kFrames)) << "every menu frame";
    EXPECT_GE(shown, paced);
    EXPECT_LE(waited, paced);
    EXPECT_GE(seconds + 0.001, (paced - 1) / 60.0) << "the paced frames keep the beat";
}

TEST_F(GameRun, WithThePlainSoundDriverItStartsAndEndsCleanly)
{
    // The sample settings choose "Direct Sound", which plays on OpenAL's null output here.
    const fs::path settings = m_config / "vrax2" / "settings.txt";
    ASSERT_NE(readText(settings).find("\"SoundDevice\"=\"Direct Sound\""), std::string::npos) << readText(settings);
    m_game.write("quit.rec", timeAttackScript().idle(4).quit().bytes());
    ScopedEnv fixedFrames("VRAX2_FIXED_FRAME_MS", "10");
    GameProcess game;
    ASSERT_TRUE(game.start(m_game.path(), {"-nointro", "-script", "quit.rec"}));
    ASSERT_EQ(game.wait(kEndTimeoutMs), 0) << readText(m_game / "stdout.txt");
    const std::string log = readText(this->log());
    EXPECT_NE(log.find(kLoopRuns), std::string::npos);
    EXPECT_NE(log.find(kClosed), std::string::npos);
    EXPECT_EQ(log.find("Error!!"), std::string::npos) << log;
    EXPECT_EQ(log.find("Could not get material audiostructs."), std::string::npos);
    EXPECT_NE(readText(settings).find("\"SoundDevice\"=\"Direct Sound\""), std::string::npos);
}

TEST_F(GameRun, TheRecordInputSettingRecordsEveryPollInTheGameFolder)
{
    ASSERT_TRUE(config_Open());
    config_SetDword("RecordInput", 1);
    config_Close();
    GameProcess game;
    ASSERT_TRUE(game.start(m_game.path(), {"-nointro"}));
    // Polls come once the main menu runs: frames of at least their 20-byte
    // head each.
    const fs::path recording = m_game / "Brimwold.Input";
    std::error_code ec;
    const bool recorded = game.waitUntil(
        m_game.path(), [&] { return fs::exists(recording, ec) && fs::file_size(recording, ec) >= 40u; },
        kStartTimeoutMs);
    EXPECT_TRUE(recorded) << readText(m_game / "stdout.txt");
    EXPECT_TRUE(game.signal(SIGTERM));
    EXPECT_EQ(game.wait(kEndTimeoutMs), 0);
    EXPECT_NE(readText(log()).find(kClosed), std::string::npos);
}

} // namespace
