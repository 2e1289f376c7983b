// The race loop: one loaded race from the grid to the finish, then, as long
// as the player stays, again as a replay. Frames of any length; the physics,
// the computer drivers, the controls and the replay advance in fixed steps of
// 0.00625 s. A run has three phases (intro, countdown of 960 steps, race),
// each ended by fading the picture to black.
#pragma once
#include "physics/car_update.h"
#include "race/frame_clock.h"
#include "shell_media/activity_sequence.h"

#include <cstdint>

enum : uint32_t {
    GAME_COUNTDOWN_END = uint32_t(PHY_COUNTDOWN_MS) * uint32_t(GAME_STEPS_PER_SECOND) / 1000, // steps: 960
    GAME_FINISH_WAIT = 1120,    // steps after the first human's finish: 7 s
    GAME_FADE_BLACK_FRAMES = 4, // black frames that end a phase
    GAME_SWOOP_TICKS = 30000,   // the countdown's swoop camera: 3 s
};

// Results of one run.
enum : int32_t {
    RUN_FAILED = -1,
    RUN_LEAVE = 2,
    RUN_RESTART = 3,
    RUN_FINISHED = 4,
};

// The fade: the target the race logic sets (1 shown, 0 black) and the level
// the display moves towards it each frame.
void game_SetFadeTarget(float target);
float game_FadeTarget();
float game_FadeLevel();
// The fade the picture and sound take this frame: the level, capped by the
// track flight's fade and a human car's reset fade.
float game_FadeApplied();
// One frame's move of the fade level (at most 4 x seconds towards the target)
// and the applied fade (capped by the track flight's fade). The applied fade.
float game_FadeStep(double seconds);
void game_FadeReset();

uint32_t race_FinishCountdown();

// The phase a run is in, GAME_PHASE_NONE between runs.
enum : uint32_t { GAME_PHASE_NONE, GAME_PHASE_INTRO, GAME_PHASE_COUNTDOWN, GAME_PHASE_RACE };
uint32_t game_RunPhase();

// The in-race menu's request words, bound by name by the menu screen; the
// loop reads them once per frame. Tests set them.
struct RaceMenuWords {
    uint32_t restart;
    uint32_t leave;
    uint32_t menuShown;
    uint32_t mode;
    uint32_t finishedDisplay; // the screen shows the finished panel
    uint32_t runFinished;     // set when a live run reached the finish
    // The weekend's session choices (four sessions, then the fifth: go on).
    uint32_t session[5];
};
RaceMenuWords& game_MenuWords();
uint32_t game_PauseFlag();

// The times of the fixed step about to run (StepCount): PhaseTime, in the
// race phase RaceTime, and the race clock the drivetrain reads, which is
// RaceTime (0 before the start).
void game_StepTimes(bool race);

// One loaded race: live, then replayed while the player stays. 1, or 0 when
// the last run failed. A sequence (shell_media/activity_sequence.h): each
// phase of each run an activity the loop steps.
ActivityTask<uint32_t> game_RaceLoopTask(uint32_t runMode);
// One run; RUN_*.
ActivityTask<int32_t> game_RacePhasesTask(uint32_t runMode);
// The same, run to their end from plain code (activity_RunTask).
uint32_t game_RaceLoop(uint32_t runMode);
int32_t game_RacePhases(uint32_t runMode);
// The in-race menu's per-frame step: 0 go on, RUN_LEAVE, RUN_RESTART, RUN_FAILED.
int32_t game_MenuStep(uint32_t intro, float seconds);

// The weekend-session loop on the loaded track with no cars shown, until a
// session is chosen: 3..6 for the four sessions, 7 for the fifth choice, 2
// leave, 1 or -1 failure. A non-zero argument: the session's commentary
// still speaks.
ActivityTask<int32_t> game_SessionLoopTask(uint32_t argument);
int32_t game_SessionLoop(uint32_t argument); // run to its end from plain code
// True while the weekend-session loop runs (its menu, not a race).
bool game_SessionLoopRuns();

// The race without its picture, for tools whose figures must be the game's
// (racesim): the same set-up, fixed steps and per-frame updates as a shown
// run makes, without reading controls, moving cameras or drawing. After the
// race's load and prepare, game_SimulationBegin keeps the field as loaded
// and places and settles it for the countdown as a run does (true, or false when
// that failed). Each game_SimulationStep is then one fixed step of the
// countdown (its first 960) or the race, with its line in the step hash
// file (true, or false when the step failed); game_SimulationFrame is the update a
// shown frame of that many seconds makes after its steps, and at the
// countdown's end the cars' reset the race loop makes there.
// game_SimulationEnd lets the kept field go.
bool game_SimulationBegin();
// On, every run hands the human players' cars to the computer drivers,
// which drive them as their own, as they drive a car that has finished (a
// test's or a tool's race with no player at the keys). Off by default.
void game_SetComputerDrivesHumans(uint32_t on);
bool game_SimulationStep();
void game_SimulationFrame(double seconds);
void game_SimulationEnd();

// Leave once a replay run has ended instead of replaying again (a program
// run that plays one race and quits).
void game_SetLeaveAfterReplay(uint32_t on);
// Appends one line per countdown and race step to the file: "L" or "R"
// (live or replay), "c" or "r" (countdown or race), the step count as the
// step begins, and the cars' simulation hash after it. Null: none.
void game_SetStepHashFile(const char* path);
// A test's eye on a live race: called after each frame of a live run's race
// phase has readied its display, so the race order and the HUD it shows
// are the same frame's. Null: none.
void game_SetRaceFrameWatch(void (*watch)());
// The step hash line's text (without its line feed).
void game_StepHashLine(char* out, uint32_t size, bool replay, bool race, uint32_t stepCount, uint64_t hash);
