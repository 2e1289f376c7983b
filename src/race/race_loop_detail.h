// What the race's run (race_loop.cpp), its placement and fixed steps
// (race_steps.cpp) and the weekend's session menu (race_session.cpp) share:
// the run's phases, its constants, its state and its pieces.
#pragma once
#include "physics/car.h"
#include "race/frame_clock.h"
#include "race/race_hooks.h"
#include "race/race_loop.h"
#include "race/race_setup.h"
#include "race/race_setup_detail.h"

#include <cstdint>
#include <string>

namespace race_loop_detail {

enum Phase : uint32_t { PHASE_INTRO, PHASE_COUNTDOWN, PHASE_RACE };

enum : uint32_t {
    ACTION_SKIP = 28,
    MUSIC_FADE_PASSES = 10000, // the music fade never waits longer than this many frames
    INTRO_SETTLE_STEPS = 100,
    INTRO_DRIVE_STEPS = 600,
    GAME_TYPE_CHAMPIONSHIP = 7,
    // The weekends' game types, single and in a championship, of either class.
    GAME_TYPE_WEEKEND_FIRST = 5,
    GAME_TYPE_WEEKEND_LAST = 8,
    COMMENTARY_DELAY = 10000,      // 1/10000 s into the run before the commentary speaks
    COMMENTARY_DELAY_LONG = 50000, // for the third session
    ACTION_SKIP_SPEECH = 23,
    INTRO_VIEW_MASK = 0xCF,
    SESSION_CAMERA = 9, // the tour of the track
    PLAYERS_NONE = 0,
};

constexpr float kStoppedSpeed = 0.01f; // km/h: the intro waits until no car is faster
constexpr double kSettleFrame = 0.625; // s of the per-frame update after the settling steps
constexpr double kDriveFrame = 3.75;   // s after the driving steps

// The most steps a live run can take once its fade begins: the quarter
// second the fade takes, the frame in progress, the frame it ends in and its
// black frames, each frame at most the longest one. A replay waits in black
// for the rest of its recording no longer than that.
constexpr uint32_t kLongestFrameSteps = GAME_MAX_FRAME_TICKS * GAME_STEPS_PER_SECOND / GAME_TICKS_PER_SECOND;
constexpr uint32_t kReplayTailSteps = GAME_STEPS_PER_SECOND / 4 + (GAME_FADE_BLACK_FRAMES + 2) * kLongestFrameSteps;

struct LoopState {
    float fadeTarget = 1.0f;
    float fadeLevel = 1.0f;
    float fadeApplied = 1.0f;
    uint32_t finishCountdown = 0;
    uint32_t pause = 0;
    uint32_t blackFrames = 0;
    uint32_t commentaryDone = 0;
    uint32_t phase = GAME_PHASE_NONE;
    bool replayRun = false;
    bool leaveAfterReplay = false;
    uint64_t clockTicks = 0; // every frame's, since the program began: the game clock
    std::string hashFile;
    void (*frameWatch)() = nullptr;
    RaceMenuWords menu{};
    // Every car as the race's load left it, kept while the race loop runs.
    PHY_CAR loaded[PHY_MAX_CARS]{};
    bool loadedKept = false;
    bool sessionLoop = false;             // the weekend's session menu runs
    uint32_t simulated = PHASE_COUNTDOWN; // the phase of the last step run without a picture
    bool computerDrivesHumans = false;    // kept from one race to the next
    // A replay's recording ran out: no step runs past the race it holds.
    bool recordingOut = false;
    // A replay's picture went black at its finish before its recording ran
    // out, at step `awaitedFrom`.
    bool awaitingRecording = false;
    uint32_t awaitedFrom = 0;
};

extern LoopState g_raceLoop;

inline bool networked() { return (RaceSetup.State & STATE_NETWORK) != 0; }

inline const RaceNetworkHooks& net() { return race_NetworkHooks(); }

// The in-race display's part of every frame, after the fade moved.
void displayFrame();
// What a frame tells the sound: its length, the game clock, and whether
// the race is shown and runs.
void frameBegins(double seconds, uint32_t ticks, uint8_t flags);

// One fixed step of the cars in a physics mode; 0 when it failed.
uint32_t physicsStep(uint32_t mode, double seconds);
// Every run starts from the field as the race's load left it: kept as the
// race loop begins, put back by each placement (raceSetupPhysics).
void keepLoaded();
void raceSetupPhysics();
// The cars' race flags as a run begins: all in the race, the computer's
// with assists when the race gives them.
void runFlags();
// The run's clocks back to 0.
void clearTimes();
// The field on the grid for the intro or for the countdown, settled; false
// when a settling step failed. placeForCountdown clears the clocks and the
// controls and places the field as loaded.
bool placeIntro();
bool placeCountdown();
bool placeForCountdown();
// The simulation of a fixed step of the countdown or the race, once the
// controls are read; false when it failed. endStep writes its hash line
// and counts it.
bool simulateStep(Phase phase);
void endStep(Phase phase, uint32_t stepCount);
// What a frame of a phase updates after its steps.
void frameUpdate(Phase phase, double seconds);
// At the countdown's last step every car goes back to its start state: true
// once it has.
bool countdownEnds(Phase phase);

// A replay file's race (a replay run's state, before its shown run) run
// ahead without a picture to where its recording ends, as its live run
// ended, for its result words: every car's best lap as the live finish gave
// it, which the file does not keep. The file keeps no start either: the
// start whose race ends with the results the file holds stays in
// RaceOptions for the shown run (a standing one when none does). The cars
// are left at the end (each run's placement puts them back as loaded),
// their result words kept. False, with no best laps, when it did not run
// (a warning logged) or the race was a network race's.
bool replayRunAhead();

} // namespace race_loop_detail
