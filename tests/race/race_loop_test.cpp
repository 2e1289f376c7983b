#include "race/race_loop.h"

#include "foundation/byte_io.h"
#include "foundation/timers.h"
#include "physics/drivetrain.h"
#include "platform/clock.h"
#include "race/camera.h"
#include "race/frame_clock.h"
#include "race/hud.h"
#include "race/race_display.h"
#include "physics/physics.h"
#include "race/race_hooks.h"
#include "race/race_load.h"
#include "race/race_order.h"
#include "race/race_setup.h"
#include "race/race_setup_detail.h"
#include "race/replay.h"
#include "scene/world_collision.h"
#include "scene/world_collision_sample.h"
#include "shell/config_values.h"
#include "shell_media/game_input.h"
#include "shell_media/input_poll.h"
#include "support/fake_clock.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

enum : uint32_t { NODES = 40 };

// A stand-in for the car physics, in the physics' own step: the race of the
// physics holds no cars (so the physics steps none) but the sample oval's
// 40 segments, and at each step's begin each car runs along that loop at a
// pace its controls (the human's) or its grid place (the others') set; what
// it does shows in the fields the state hash reads.
struct FakeRace {
    std::vector<uint32_t> modes;
    uint32_t steps[6] = {};
    bool stopAtStep = false;
    uint32_t stepLimit = 0;
    int32_t backwards = -1; // a car that races the wrong way round
    uint32_t settled = 0;   // settling steps in a row so far
};
FakeRace* g_race = nullptr;

uint32_t g_statusAtGrid[3]; // the cars' status bits as the settling after a placement begins

void fakeStep(uint32_t mode)
{
    const double seconds = GAME_STEP_SECONDS;
    FakeRace& f = *g_race;
    // A placement's settling: the cars start again where a run begins.
    if (mode == PHY_MODE_SETTLE && f.steps[PHY_MODE_SETTLE] == f.settled) {
        for (uint32_t i = 0; i < RaceSetup.NumPlayers; ++i) {
            PHY_CAR& car = RaceSetup.Cars[i];
            TMAT3* body = car.dyn.bodyTransform;
            car.dyn = PHY_DYNAMICS{};
            car.dyn.bodyTransform = body;
            car.lineDistance = 0.0f;
            if (i < 3)
                g_statusAtGrid[i] = car.statusFlags;
        }
    }
    f.settled = mode == PHY_MODE_SETTLE ? f.steps[PHY_MODE_SETTLE] + 1 : 0;
    f.steps[mode] += 1;
    if (f.modes.empty() || f.modes.back() != mode)
        f.modes.push_back(mode);
    for (uint32_t i = 0; i < RaceSetup.NumPlayers; ++i) {
        PHY_CAR& car = RaceSetup.Cars[i];
        PHY_DYNAMICS& d = car.dyn;
        d.throttle = car.controls.axisA;
        d.steerAngle[0] = car.controls.steering;
        // The wheels and the driver keep something of every step, as the
        // suspension and the computer driver's last decision do.
        car.wheel[0].compression += 0.0001f;
        car.driver.steering += 0.0001f;
        float pace = 0.0f; // segments a second
        // A flying start's countdown rolls the field, each kind at its pace.
        if (mode == PHY_MODE_COUNTDOWN_3 || mode == PHY_MODE_COUNTDOWN_4)
            pace = float(mode);
        if (mode == PHY_MODE_RACE)
            pace = (car.playerType == PHY_PLAYER_HUMAN ? 22.0f + 14.0f * car.controls.axisA : 20.0f + float(i)) +
                   car.wheel[0].compression + car.driver.steering;
        d.speedKmh = pace;
        car.lineDistance += (int32_t(i) == f.backwards ? -pace : pace) * float(seconds);
        d.distance = car.lineDistance;
        const int32_t node = (int32_t(car.lineDistance) % int32_t(NODES) + int32_t(NODES)) % int32_t(NODES);
        car.query.query.segment = node;
        for (PHY_WHEEL& w : car.wheel)
            w.ground.query.segment = node;
    }
}

// The human's device: a pattern of throttle and steering in a live run, and
// nonsense while a replay plays, which the replay's stream must override.
uint32_t fakeDevice(PlayerControl* record)
{
    const uint32_t s = RaceSetup.StepCount;
    uint32_t* v = record->values;
    if (record->mode & GINPUT_MODE_REPLAY) {
        for (uint32_t a = 0; a < 15; ++a)
            v[a] = GINPUT_FULL;
        return 1;
    }
    v[ACTION_THROTTLE] = (s / 37) % 3 ? uint32_t(GINPUT_FULL) : 0u;
    v[ACTION_LEFT] = (((s * 7919u) % 0x3FFFu) << 16) | 1u;
    v[ACTION_RIGHT] = (s / 50) % 2 ? uint32_t(GINPUT_FULL) : 0u;
    v[ACTION_SHIFT_UP] = s % 97 == 0 ? uint32_t(GINPUT_FULL) : 0u;
    return 1;
}

class RaceLoop : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_race = &race;
        replay_Init();
        cam_Init();
        RaceSetup = RaceSetupBlock{};
        std::snprintf(main_Settings.pathRecordings, sizeof main_Settings.pathRecordings, "%s", dir.str().c_str());
        race_SetupClear();
        RaceSetup.NumPlayers = 3;
        RaceSetup.GameNLaps = 1;
        RaceSetup.GfxAdvanced = 0x20;
        RaceSetup.Cars[0].playerType = PHY_PLAYER_HUMAN;
        RaceSetup.Cars[0].driverId = 0;
        RaceSetup.Cars[0].input.control.response[1] = RaceSetup.Cars[0].input.control.response[2] = 128;
        for (PHY_CAR& car : RaceSetup.Cars)
            car.dyn.bodyTransform = &body;
        const std::vector<uint8_t> oval = wcol_SampleOval();
        map = wcol_MapInit(oval.data(), uint32_t(oval.size()));
        ASSERT_NE(map, nullptr);
        ASSERT_EQ(map->segmentCount, uint32_t(NODES));
        PHY_RACE physics;
        physics.map = map;
        phy_SetRace(physics);
        stepWith(fakeStep);
        GInputHooks input{fakeDevice, replay_RecordControls, replay_PlayControls};
        ginput_SetHooks(&input);
        game_SetFocusCar(0);
        timer_UsePerformanceCounter();
        platform::clock_SetFixedFrame(10000000); // 10 ms frames
        // As the race loop does: the frame clock, not every poll, moves the fixed clock.
        input_SetPollMovesClock(0);
    }
    void TearDown() override
    {
        platform::clock_SetFixedFrame(0);
        platform::clock_SetFrameJitter(0);
        input_SetPollMovesClock(1);
        game_SetStepHashFile(nullptr);
        game_SetLeaveAfterReplay(0);
        game_MenuWords() = RaceMenuWords{};
        ginput_Exit();
        phy_SetHooks(PHY_HOOKS{});
        phy_SetRace(PHY_RACE{});
        wcol_MapFree(map);
        race_SetFrontEndHooks(nullptr);
        race_SetSoundHooks(nullptr);
        replay_Exit();
        game_SetFocusCar(-1);
        RaceSetup = RaceSetupBlock{};
        main_Settings.pathRecordings[0] = 0;
        g_race = nullptr;
    }

    std::vector<std::string> hashLines(char kind)
    {
        std::ifstream in(dir / "hashes.txt");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            if (line[0] == kind)
                lines.push_back(line.substr(1));
        return lines;
    }

    // The race's replay file given to the program, played on the frames
    // set, as a program's load leaves the cars: its step lines.
    std::vector<std::string> replayTheFile()
    {
        std::remove((dir / "hashes.txt").c_str());
        race = FakeRace{};
        for (PHY_CAR& car : RaceSetup.Cars) {
            car.wheel[0].compression = 0.0f;
            car.driver.steering = 0.0f;
        }
        RaceSetup.State = STATE_REPLAY | STATE_NO_BEST_TIMES;
        EXPECT_EQ(game_RaceLoop(1), 1u);
        return hashLines('R');
    }

    // The stand-in runs at the begin of every physics step.
    static void stepWith(void (*step)(uint32_t))
    {
        PHY_HOOKS hooks;
        hooks.stepBegin = step;
        phy_SetHooks(hooks);
    }

    FakeRace race;
    WCOL_MAP* map = nullptr;
    TempDir dir;
    TMAT3 body{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
    FakeClock clock{1000000000u};
    LogCapture log;
};

// A live race runs intro, 960 countdown steps, the lap and the finish; the
// replay of it steps the cars through the same states, though the device
// says otherwise while it plays.
TEST_F(RaceLoop, ALiveRaceAndItsReplayStepAlike)
{
    game_SetStepHashFile((dir / "hashes.txt").c_str());
    game_SetLeaveAfterReplay(1);
    EXPECT_EQ(game_RaceLoop(1), 1u);
    EXPECT_EQ(race.modes, (std::vector<uint32_t>{0, 1, 0, 2, 5, 0, 1, 0, 2, 5}));
    const std::vector<std::string> live = hashLines('L');
    const std::vector<std::string> replay = hashLines('R');
    ASSERT_GT(live.size(), 960u + 1120u);
    EXPECT_EQ(live.front().substr(0, 5), " c 0 ");
    EXPECT_EQ(live[960].substr(0, 7), " r 960 ");
    EXPECT_EQ(std::count_if(live.begin(), live.end(), [](const std::string& l) { return l[1] == 'c'; }), 960);
    for (size_t i = 0; i < live.size() && i < replay.size(); ++i)
        ASSERT_EQ(replay[i], live[i]) << "step line " << i;
    ASSERT_EQ(replay.size(), live.size()) << live.back() << " / " << replay.back();
    EXPECT_EQ(RaceSetup.FinishFlags & 1, 1u);
    EXPECT_EQ(RaceSetup.State & (STATE_REPLAY | STATE_LEAVE_AT_FINISH), 0u);
    EXPECT_TRUE(race_CarFinished(0));

    // A replay file given to the program: its first run plays back, alike,
    // after its race has run ahead without a picture (and without step
    // lines) for the best laps the file does not keep.
    const std::vector<std::string> replayed = replayTheFile();
    EXPECT_EQ(race.modes, (std::vector<uint32_t>{0, 1, 0, 2, 5, 0, 1, 0, 2, 5}));
    EXPECT_TRUE(hashLines('L').empty());
    EXPECT_EQ(replayed, live);
}

// A replay's file keeps neither the start nor the best laps. The race of a
// flying start, its file replayed from the standing start the file's set-up
// gives: the race run ahead finds the start whose race ends with the
// results the file holds, and the shown replay steps as the race did, with
// every car's best lap as the live finish gave it from the first frame.
TEST_F(RaceLoop, AFlyingStartsFileReplaysItsRaceAndItsBestLaps)
{
    const uint32_t flying = RACE_OPT_COUNTDOWN_3 | RACE_OPT_COUNTDOWN_4;
    for (const uint32_t start : {uint32_t(RACE_OPT_COUNTDOWN_3), uint32_t(RACE_OPT_COUNTDOWN_4)}) {
        SCOPED_TRACE(start);
        RaceSetup.RaceOptions |= start;
        game_SetStepHashFile((dir / "hashes.txt").c_str());
        game_SetLeaveAfterReplay(1);
        EXPECT_EQ(game_RaceLoop(1), 1u);
        const std::vector<std::string> live = hashLines('L');
        ASSERT_GT(live.size(), 960u);
        uint32_t bestLaps[3];
        for (uint32_t i = 0; i < 3; ++i) {
            bestLaps[i] = RaceSetup.Cars[i].resultBestLap;
            RaceSetup.Cars[i].resultBestLap = 0;
        }
        EXPECT_LT(bestLaps[0], uint32_t(HUD_NO_TIME));
        RaceSetup.RaceOptions &= ~flying;
        EXPECT_EQ(replayTheFile(), live);
        EXPECT_EQ(RaceSetup.RaceOptions & flying, start);
        for (uint32_t i = 0; i < 3; ++i)
            EXPECT_EQ(RaceSetup.Cars[i].resultBestLap, bestLaps[i]) << "car " << i;
        TearDown();
        SetUp();
    }
}

// How many steps a run takes in its fade and its black frames after the
// finish follows its frames' lengths. A replay ends where its recording
// does whatever its own frames: not short of the race, nor past it on steps
// never raced. The race on uneven frames (1 to 120 ms) and its replay after
// the finish, then its file on frames of every kind.
TEST_F(RaceLoop, AReplayEndsWhereItsRecordingEndsWhateverItsFrames)
{
    platform::clock_SetFixedFrame(120000000);
    platform::clock_SetFrameJitter(20261214);
    game_SetStepHashFile((dir / "hashes.txt").c_str());
    game_SetLeaveAfterReplay(1);
    EXPECT_EQ(game_RaceLoop(1), 1u);
    const std::vector<std::string> live = hashLines('L');
    ASSERT_GT(live.size(), 960u + 1120u);
    // The lines of a run that ended elsewhere than the race, or stepped
    // otherwise: where it ended, and whether it was the race all along.
    const auto expectTheRace = [&](const std::vector<std::string>& replay) {
        ASSERT_FALSE(replay.empty());
        EXPECT_EQ(replay.back(), live.back()) << replay.size() << " steps replayed of " << live.size();
        EXPECT_TRUE(std::equal(replay.begin(), replay.end(), live.begin(), live.end()));
    };
    expectTheRace(hashLines('R'));

    struct Frames {
        uint64_t nanoseconds;
        uint32_t jitterSeed;
    };
    const Frames kinds[] = {{1000000, 0}, {7000000, 0}, {60000000, 7}, {120000000, 5}, {330000000, 0}, {625000000, 0}};
    for (const Frames& frames : kinds) {
        SCOPED_TRACE(std::to_string(frames.nanoseconds / 1000000) + " ms frames, seed " +
                     std::to_string(frames.jitterSeed));
        platform::clock_SetFixedFrame(frames.nanoseconds);
        platform::clock_SetFrameJitter(frames.jitterSeed);
        expectTheRace(replayTheFile());
    }

    // A file cut short replays the steps it holds and none past them, on
    // which the device's nonsense would drive the human.
    const std::vector<unsigned char> file = dir.read("$Temp$.RC");
    ASSERT_GT(file.size(), size_t(REPLAY_HEADER_SIZE));
    dir.write("$Temp$.RC",
              std::vector<unsigned char>(file.begin(), file.end() - (file.size() - REPLAY_HEADER_SIZE) / 2));
    RaceSetup.State = STATE_REPLAY;
    ASSERT_EQ(replay_RunBegin(), 1u);
    size_t held = 0;
    for (PlayerControl record{}; replay_PlayControls(&record);)
        ++held;
    replay_RunEnd();
    ASSERT_GT(held, 960u);
    const std::vector<std::string> cut = replayTheFile();
    ASSERT_EQ(cut.size(), held) << cut.back();
    EXPECT_TRUE(std::equal(cut.begin(), cut.end(), live.begin()));
}

// A live race whose recording could not be written is not replayed: the
// file there is an older race's.
TEST_F(RaceLoop, ARaceThatWasNotRecordedIsNotReplayed)
{
    std::snprintf(main_Settings.pathRecordings, sizeof main_Settings.pathRecordings, "%s/missing", dir.str().c_str());
    EXPECT_EQ(game_RaceLoop(1), 1u);
    EXPECT_EQ(race.modes, (std::vector<uint32_t>{0, 1, 0, 2, 5}));
    EXPECT_TRUE(log.contains("Replay file couldn't be opened for writing"));
}

// A finished live run gives 4; with the leave-at-finish bit it gives 2 once
// and clears the bit.
TEST_F(RaceLoop, FinishedRunsAndTheOneShotLeave)
{
    EXPECT_EQ(game_RacePhases(0), RUN_FINISHED);
    RaceSetup.State |= STATE_LEAVE_AT_FINISH;
    EXPECT_EQ(game_RacePhases(0), RUN_LEAVE);
    EXPECT_EQ(RaceSetup.State & STATE_LEAVE_AT_FINISH, 0u);
    EXPECT_EQ(game_RacePhases(0), RUN_FINISHED);
}

// However long the last countdown frame, the countdown stops at 960 steps
// and the rest runs in the race phase.
TEST_F(RaceLoop, TheCountdownStopsAt960)
{
    // 0.33 s frames bring 52 or 53 steps: the frame that passes step 960
    // leaves its remainder to the race phase.
    platform::clock_SetFixedFrame(330000000);
    game_SetStepHashFile((dir / "hashes.txt").c_str());
    EXPECT_EQ(game_RacePhases(0), RUN_FINISHED);
    EXPECT_EQ(race.steps[PHY_MODE_COUNTDOWN], 960u);
    const std::vector<std::string> live = hashLines('L');
    ASSERT_GT(live.size(), 961u);
    EXPECT_EQ(live[959].substr(0, 7), " c 959 ");
    EXPECT_EQ(live[960].substr(0, 7), " r 960 ");
}

// The in-race menu shown for 50 frames from step 200, then a leave.
uint32_t g_pauseFrames = 0;
uint32_t g_stepsWhilePaused = 0;
uint32_t pauseMenuRun(float)
{
    RaceMenuWords& m = game_MenuWords();
    if (RaceSetup.StepCount >= 200 && !m.leave) {
        m.menuShown = 1;
        if (++g_pauseFrames == 50) {
            g_stepsWhilePaused = RaceSetup.StepCount;
            m.menuShown = 0;
            m.leave = 1;
        }
    }
    return 1;
}

// Paused by the in-race menu no step runs.
TEST_F(RaceLoop, PauseKeepsTheStepCount)
{
    RaceFrontEndHooks menu;
    menu.menuRun = pauseMenuRun;
    race_SetFrontEndHooks(&menu);
    EXPECT_EQ(game_RacePhases(0), RUN_LEAVE);
    EXPECT_GE(g_pauseFrames, 50u);
    EXPECT_GE(g_stepsWhilePaused, 200u);
    EXPECT_LE(g_stepsWhilePaused, 202u) << "the steps stood still while the menu was shown";
    EXPECT_EQ(race.steps[PHY_MODE_COUNTDOWN], g_stepsWhilePaused);
}

// The in-race menu's leave, asked for on the first frame that this says so.
bool (*g_leaveWhen)() = nullptr;
uint32_t leaveMenuRun(float)
{
    if (g_leaveWhen && g_leaveWhen())
        game_MenuWords().leave = 1;
    return 1;
}

bool anyCarFinished()
{
    for (uint32_t i = 0; i < RaceSetup.NumPlayers; ++i)
        if (race_CarFinished(i))
            return true;
    return false;
}

// The log says where a live race was left: in its countdown, or the lap of
// the car furthest on, never past the race's last (a leader past its flag
// has no further lap to be in). A weekend's session driven alone ends with
// a retire: nothing is said of it.
TEST_F(RaceLoop, ARaceLeftEarlySaysWhereAndASessionAloneNothing)
{
    struct Case {
        const char* what;
        uint32_t players, gameType;
        bool (*when)();
        const char* line; // null: none
    };
    const Case cases[] = {
        {"in the countdown", 3, 0, [] { return RaceSetup.StepCount >= 100; }, "in the countdown"},
        {"in the first lap", 3, 0, [] { return RaceSetup.StepCount >= 1040; }, "lap 1 of 2"},
        {"after the leader's flag", 3, 0, anyCarFinished, "lap 2 of 2"},
        {"a weekend's race after the leader's flag", 3, 8, anyCarFinished, "lap 2 of 2"},
        {"a single weekend's race in its first lap", 3, 5, [] { return RaceSetup.StepCount >= 1040; }, "lap 1 of 2"},
        {"a session alone in its first lap", 1, 7, [] { return RaceSetup.StepCount >= 1040; }, nullptr},
        {"a session alone after its flag", 1, 5, anyCarFinished, nullptr},
        {"a race alone outside a weekend", 1, 0, [] { return RaceSetup.StepCount >= 1040; }, "lap 1 of 2"},
    };
    RaceFrontEndHooks menu;
    menu.menuRun = leaveMenuRun;
    race_SetFrontEndHooks(&menu);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        race = FakeRace{};
        game_MenuWords() = RaceMenuWords{};
        RaceSetup.NumPlayers = c.players;
        RaceSetup.GameType = c.gameType;
        RaceSetup.GameNLaps = 2;
        g_leaveWhen = c.when;
        log.clear();
        EXPECT_EQ(game_RaceLoop(0), 1u);
        g_leaveWhen = nullptr;
        const std::string line = c.line ? std::string("Race left before its flag: ") + c.line : "";
        std::string seen;
        for (const std::string& l : log.lines())
            if (l.find("Race left before its flag") != std::string::npos)
                seen += l;
        if (c.line)
            EXPECT_NE(seen.find(line), std::string::npos) << seen;
        else
            EXPECT_EQ(seen, "");
    }
}

// What the physics and the sound see of the race: every step's race clock
// against the race time, and every sound step's word on the frame.
struct SeenByTheSound {
    uint32_t clockMismatches = 0, raceSteps = 0, countdownClockSet = 0;
    uint32_t soundSteps = 0, withoutRaceView = 0, heldAndRunning = 0, goingButHeld = 0;
    double lastFrameTime = 0.0;
};
SeenByTheSound g_seen;

void clockCheckingStep(uint32_t mode)
{
    if (mode == PHY_MODE_RACE) {
        ++g_seen.raceSteps;
        g_seen.clockMismatches += phy_Drive.raceClock != RaceSetup.RaceTime ? 1 : 0;
    } else if (phy_Drive.raceClock != 0) {
        ++g_seen.countdownClockSet;
    }
    fakeStep(mode);
}

void flagsCheckingSound(uint32_t, double)
{
    const uint8_t flags = RaceSetup.GameFlags;
    ++g_seen.soundSteps;
    g_seen.withoutRaceView += (flags & GAME_FLAG_RACE_VIEW) ? 0 : 1;
    const bool running = (flags & GAME_FLAG_RUNNING) != 0;
    if (game_PauseFlag() && running)
        ++g_seen.heldAndRunning;
    if (!game_PauseFlag() && !running)
        ++g_seen.goingButHeld;
    g_seen.lastFrameTime = RaceSetup.FrameTime;
}

// Through the countdown and the race the sound hears a race shown, running
// unless the in-race menu holds it, with each frame's time; the engines
// get the race time as their clock from the start, none before it.
TEST_F(RaceLoop, TheSoundHearsTheRaceAndTheEnginesGetTheRaceClock)
{
    g_seen = SeenByTheSound{};
    phy_Drive.raceClock = 12345; // a clock left by an earlier race
    stepWith(clockCheckingStep);
    RaceSoundHooks sound;
    sound.update = flagsCheckingSound;
    race_SetSoundHooks(&sound);
    EXPECT_EQ(game_RacePhases(0), RUN_FINISHED);
    EXPECT_GT(g_seen.raceSteps, 160u);
    EXPECT_EQ(g_seen.clockMismatches, 0u);
    EXPECT_EQ(g_seen.countdownClockSet, 0u);
    EXPECT_GT(g_seen.soundSteps, 0u);
    EXPECT_EQ(g_seen.withoutRaceView, 0u);
    EXPECT_EQ(g_seen.goingButHeld, 0u);
    EXPECT_DOUBLE_EQ(g_seen.lastFrameTime, 0.01);

    // Held by the menu: still shown, no longer running.
    g_seen = SeenByTheSound{};
    g_pauseFrames = 0;
    RaceFrontEndHooks menu;
    menu.menuRun = pauseMenuRun;
    race_SetFrontEndHooks(&menu);
    EXPECT_EQ(game_RacePhases(0), RUN_LEAVE);
    EXPECT_EQ(g_seen.withoutRaceView, 0u);
    EXPECT_EQ(g_seen.heldAndRunning, 0u);
    EXPECT_GT(g_pauseFrames, 1u);
}

// The music heard as a race begins: its fade to silence, then its track
// stopped (or the race's fade-in would raise it again); the replay after
// the finish sets its level back and plays a track again.
struct MusicSeen {
    float level = 0.7f, target = 0.7f;
    std::vector<std::string> calls;
};
MusicSeen g_music;

TEST_F(RaceLoop, TheMusicFadesAndStopsBeforeTheRaceAndPlaysInItsReplay)
{
    g_music = MusicSeen{};
    RaceSoundHooks sound;
    sound.update = [](uint32_t, double seconds) {
        const float step = float(seconds);
        g_music.level = g_music.level > g_music.target ? std::max(g_music.target, g_music.level - step)
                                                       : std::min(g_music.target, g_music.level + step);
    };
    sound.musicLevel = []() { return g_music.level; };
    sound.musicTarget = [](float level) {
        g_music.target = level;
        g_music.calls.push_back("target " + std::to_string(int(level * 10.0f)));
    };
    sound.musicStop = []() { g_music.calls.push_back("stop at " + std::to_string(int(g_music.level * 10.0f))); };
    sound.musicPlay = []() { g_music.calls.push_back("play"); };
    race_SetSoundHooks(&sound);
    RaceSetup.SoundVolumeMusic = 0.7f;
    game_SetLeaveAfterReplay(1);
    EXPECT_EQ(game_RaceLoop(1), 1u);
    EXPECT_EQ(g_music.calls, (std::vector<std::string>{"target 0", "stop at 0", "target 7", "play"}));

    // A level that reads 0 as soon as it is asked for (the game's own) still
    // gets a sound step before the stop: the step brings it to the line.
    g_music = MusicSeen{};
    sound.musicTarget = [](float level) {
        g_music.target = g_music.level = level;
        g_music.calls.push_back("target " + std::to_string(int(level * 10.0f)));
    };
    sound.update = [](uint32_t, double) {
        if (g_music.calls.size() == 1)
            g_music.calls.push_back("step");
    };
    race_SetSoundHooks(&sound);
    EXPECT_EQ(game_RaceLoop(1), 1u);
    EXPECT_EQ(g_music.calls, (std::vector<std::string>{"target 0", "step", "stop at 0", "target 7", "play"}));

    // Without music nothing fades, stops or plays.
    g_music = MusicSeen{};
    RaceSetup.SoundVolumeMusic = 0.0f;
    EXPECT_EQ(game_RaceLoop(1), 1u);
    EXPECT_TRUE(g_music.calls.empty());
}

// The in-race menu's input step fails at step 300: with the quit bit set (a
// quit asked for there) the run is left, else it failed.
TEST_F(RaceLoop, AQuitInTheMenusInputLeavesTheRunAndAnyOtherFailureFailsIt)
{
    for (const bool quit : {true, false}) {
        race = FakeRace{};
        RaceSetup.State = quit ? STATE_QUIT : 0u;
        RaceFrontEndHooks menu;
        menu.menuInput = [](float) -> uint32_t { return RaceSetup.StepCount < 300; };
        race_SetFrontEndHooks(&menu);
        EXPECT_EQ(game_RacePhases(0), quit ? RUN_LEAVE : RUN_FAILED) << quit;
        EXPECT_EQ(race.steps[PHY_MODE_COUNTDOWN], 300u) << quit;
    }
}

// The race flow keeps each car's finished and wrong-way status bits from
// its lap progress, and every run starts without them. A finished car is
// handed to the computer in its flags; one still racing is not.
TEST_F(RaceLoop, TheRaceOrderKeepsTheFinishedAndWrongWayBits)
{
    race.backwards = 2;
    EXPECT_EQ(game_RacePhases(0), RUN_FINISHED);
    const uint32_t bits = PHY_STATUS_FINISHED | PHY_STATUS_WRONG_WAY;
    EXPECT_EQ(RaceSetup.Cars[0].statusFlags & bits, uint32_t(PHY_STATUS_FINISHED));
    EXPECT_EQ(RaceSetup.Cars[1].statusFlags & bits, uint32_t(PHY_STATUS_FINISHED));
    EXPECT_EQ(RaceSetup.Cars[2].statusFlags & bits, uint32_t(PHY_STATUS_WRONG_WAY));
    EXPECT_TRUE(RaceSetup.Cars[0].carFlags & PHY_CARFLAG_COMPUTER);
    EXPECT_FALSE(RaceSetup.Cars[2].carFlags & PHY_CARFLAG_COMPUTER);
    RaceSetup.Cars[1].statusFlags |= 0x10; // a bit of the physics' own stays
    EXPECT_EQ(game_RacePhases(0), RUN_FINISHED);
    EXPECT_EQ(g_statusAtGrid[0], 0u);
    EXPECT_EQ(g_statusAtGrid[1], 0x10u);
    EXPECT_EQ(g_statusAtGrid[2], 0u);
}

// The result step runs before the live run's replay is closed, so the
// header carries this run's results, not what the cars held before.
TEST_F(RaceLoop, TheReplaysHeaderCarriesTheRunsResults)
{
    for (uint32_t i = 0; i < 3; ++i) {
        RaceSetup.Cars[i].resultPosition = 77;
        RaceSetup.Cars[i].resultRaceTime = 77;
    }
    game_SetLeaveAfterReplay(1);
    EXPECT_EQ(game_RaceLoop(1), 1u);
    uint8_t header[REPLAY_HEADER_SIZE];
    ASSERT_TRUE(replay_ReadHeader(header));
    std::set<uint32_t> places;
    for (uint32_t i = 0; i < 3; ++i) {
        ByteReader entry(header + REPLAY_PLAYERS_OFFSET + i * REPLAY_PLAYER_SIZE + 26, 8);
        const uint32_t place = entry.u32le(), time = entry.u32le();
        EXPECT_EQ(place, RaceSetup.Cars[i].resultPosition) << i;
        EXPECT_EQ(time, RaceSetup.Cars[i].resultRaceTime) << i;
        EXPECT_LT(time, uint32_t(RACE_NO_TIME)) << i << ": every car finished";
        places.insert(place);
    }
    EXPECT_EQ(places, (std::set<uint32_t>{1, 2, 3}));

    // Replayed from that file alone, the race shows those results as the
    // replay after its finish does.
    uint32_t kept[3][2];
    for (uint32_t i = 0; i < 3; ++i) {
        kept[i][0] = RaceSetup.Cars[i].resultPosition;
        kept[i][1] = RaceSetup.Cars[i].resultRaceTime;
        RaceSetup.Cars[i].resultPosition = RaceSetup.Cars[i].resultRaceTime = 0;
    }
    RaceSetup.State |= STATE_REPLAY | STATE_NO_BEST_TIMES;
    EXPECT_EQ(game_RaceLoop(1), 1u);
    EXPECT_EQ(game_MenuWords().runFinished, 1u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(RaceSetup.Cars[i].resultPosition, kept[i][0]) << i;
        EXPECT_EQ(RaceSetup.Cars[i].resultRaceTime, kept[i][1]) << i;
    }
}

TEST_F(RaceLoop, FadeLevel)
{
    game_FadeReset();
    game_SetFadeTarget(0.0f);
    EXPECT_FLOAT_EQ(game_FadeStep(0.1), 0.6f);
    EXPECT_FLOAT_EQ(game_FadeStep(0.0), 0.596f) << "a frame of no time moves as one of 1 ms";
    EXPECT_FLOAT_EQ(game_FadeStep(1.0), 0.0f) << "no overshoot";
    game_SetFadeTarget(1.0f);
    EXPECT_FLOAT_EQ(game_FadeStep(0.05), 0.2f);
    cam_SetFade(0.1f);
    EXPECT_FLOAT_EQ(game_FadeStep(0.05), 0.1f) << "the track flight's fade caps the picture";
    EXPECT_FLOAT_EQ(game_FadeLevel(), 0.4f);
    cam_SetFade(1.0f);
    game_FadeReset();
}

TEST_F(RaceLoop, StepHashLine)
{
    char line[64];
    game_StepHashLine(line, sizeof line, false, false, 0, 0x0123456789ABCDEFull);
    EXPECT_STREQ(line, "L c 0 0123456789abcdef");
    game_StepHashLine(line, sizeof line, true, true, 960, 1);
    EXPECT_STREQ(line, "R r 960 0000000000000001");
}

} // namespace

namespace {

uint32_t g_sessionFrames = 0;
uint32_t g_playersSeen = 99;
uint32_t g_resultsSeen = 0;

// The weekend's menu: the second session is chosen on the tenth frame. The
// session's race left its results up (the in-race menu that hides them was
// never drawn): the weekend's menu lists the session without them.
TEST_F(RaceLoop, TheSessionLoopEndsWithTheChosenSession)
{
    hud_State().ActivateResults = 1;
    RaceFrontEndHooks menu;
    menu.menuRun = [](float) -> uint32_t {
        g_playersSeen = RaceSetup.NumPlayers;
        g_resultsSeen |= hud_State().ActivateResults;
        if (++g_sessionFrames == 10)
            game_MenuWords().session[1] = 1;
        return 1;
    };
    race_SetFrontEndHooks(&menu);
    EXPECT_EQ(game_SessionLoop(0), 4);
    EXPECT_GT(g_sessionFrames, 10u) << "the choice fades out first";
    EXPECT_EQ(g_playersSeen, 0u) << "no cars are shown";
    EXPECT_EQ(g_resultsSeen, 0u) << "the race's results stayed under the weekend's menu";
    EXPECT_EQ(RaceSetup.NumPlayers, 3u);
    EXPECT_EQ(game_FadeLevel(), 0.0f);
}

} // namespace
