// The run's field placement and fixed steps, shared by the shown run
// (race_loop.cpp) and the runs without a picture: racesim's race and a
// replay file's race run ahead to its end for its results.
#include "race/race_loop.h"
#include "race/race_loop_detail.h"

#include "foundation/error_reporter.h"
#include "physics/car_place.h"
#include "physics/car_setup.h"
#include "physics/car_update.h"
#include "physics/drivetrain.h"
#include "physics/physics.h"
#include "physics/race_start.h"
#include "physics/state_hash.h"
#include "platform/files.h"
#include "race/hud.h"
#include "race/race_controls.h"
#include "race/race_display.h"
#include "race/race_order.h"
#include "race/replay.h"
#include "scene/world_collision.h"

#include <cstdio>
#include <cstring>
#include <string>

using namespace race_loop_detail;

namespace {

void physicsFrame(double seconds) { phy_UpdateCars(seconds); }

// Every player's car on its grid slot, standing.
void placeGrid(float start, float spacing, float side, float stagger)
{
    for (uint32_t i = 0; i < race_PlayerCount(); ++i) {
        phy_CarPlaceOnGrid(&RaceSetup.Cars[i], i, start, spacing, side, stagger);
        phy_CarStandOnGrid(&RaceSetup.Cars[i]);
    }
}

// The field placed, then settled by fixed steps.
bool settle(uint32_t driveMode, bool drive)
{
    const double step = GAME_STEP_SECONDS;
    for (uint32_t i = 0; i < INTRO_SETTLE_STEPS; ++i)
        if (!physicsStep(PHY_MODE_SETTLE, step))
            return false;
    physicsFrame(kSettleFrame);
    if (!drive)
        return true;
    for (uint32_t i = 0; i < INTRO_DRIVE_STEPS; ++i)
        if (!physicsStep(driveMode, step))
            return false;
    physicsFrame(kDriveFrame);
    return true;
}

uint32_t countdownMode()
{
    if (RaceSetup.RaceOptions & RACE_OPT_COUNTDOWN_4)
        return PHY_MODE_COUNTDOWN_4;
    if (RaceSetup.RaceOptions & RACE_OPT_COUNTDOWN_3)
        return PHY_MODE_COUNTDOWN_3;
    return PHY_MODE_COUNTDOWN;
}

void writeHash(bool race, uint32_t stepCount)
{
    if (g_raceLoop.hashFile.empty())
        return;
    char line[96];
    game_StepHashLine(line, sizeof line, g_raceLoop.replayRun, race, stepCount,
                      phy_StateHash(RaceSetup.Cars, race_PlayerCount()));
    if (std::FILE* f = files::openStream(g_raceLoop.hashFile.c_str(), "ab")) {
        std::fprintf(f, "%s\n", line);
        std::fclose(f);
    }
}

} // namespace

namespace race_loop_detail {

uint32_t physicsStep(uint32_t mode, double seconds) { return phy_Update(mode, seconds); }

bool placeIntro()
{
    placeGrid(-140.0f, 30.0f, 0.0f, 15.0f);
    placeGrid(-5.1f, 7.4f, 5.0f, 1.5f);
    return settle(PHY_MODE_INTRO, true);
}

bool placeCountdown()
{
    const uint32_t options = RaceSetup.RaceOptions;
    if (options & RACE_OPT_COUNTDOWN_3) {
        placeGrid(-170.0f, 10.0f, 5.0f, 1.5f);
        return settle(PHY_MODE_COUNTDOWN_3, true);
    }
    if (options & RACE_OPT_COUNTDOWN_4) {
        placeGrid(-250.0f, 0.0f, 0.0f, 0.0f);
        return settle(PHY_MODE_COUNTDOWN_4, true);
    }
    placeGrid(-5.1f, 7.4f, 5.0f, 1.5f);
    return settle(PHY_MODE_COUNTDOWN, false);
}

void raceSetupPhysics()
{
    // Every placement starts the cars as the race's load left them. The
    // placement stands a car on its slot but keeps much of what it did
    // before (its wheels' suspension, its crash records and collision
    // forces, its driver's last decisions, its timers and flags), so the
    // intro of a live run, or the race before its replay, would settle the
    // field otherwise than a replay's own run does. What the players and
    // the display own stays.
    for (uint32_t i = 0; g_raceLoop.loadedKept && i < race_PlayerCount(); ++i) {
        PHY_CAR& car = RaceSetup.Cars[i];
        const PHY_CAR before = car;
        car = g_raceLoop.loaded[i];
        car.carFlags = before.carFlags;
        car.viewMode = before.viewMode;
        car.gridIndex = before.gridIndex;
        car.resultPosition = before.resultPosition;
        car.resultRaceTime = before.resultRaceTime;
        car.resultBestLap = before.resultBestLap;
        std::memcpy(car.cameraDraw, before.cameraDraw, sizeof car.cameraDraw);
        car.input = before.input;
    }
    // Every run starts unfinished, or a replay would step otherwise than its
    // live run did (a finished car is the computer's to drive); a player's
    // car handed to the computer is the computer's from the start.
    for (uint32_t i = 0; i < race_PlayerCount(); ++i) {
        PHY_CAR& car = RaceSetup.Cars[i];
        car.statusFlags &= ~uint32_t(PHY_STATUS_FINISHED | PHY_STATUS_WRONG_WAY);
        if (g_raceLoop.computerDrivesHumans && car.playerType == PHY_PLAYER_HUMAN)
            car.carFlags |= PHY_CARFLAG_COMPUTER;
        else
            car.carFlags &= ~uint32_t(PHY_CARFLAG_COMPUTER);
    }
    phy_RaceStartReset();
    // The race order counts the segments of the race's track as the physics has it.
    const WCOL_MAP* map = phy_GetRace().map;
    const uint32_t nodes = map ? map->segmentCount : 0;
    // On a layout driven backwards the laps are counted backwards too, or
    // every car would be going the wrong way and never complete one.
    race_OrderInit(nodes, 0, RaceSetup.GameNLaps, phy_GetRace().reversed);
}

// The simulation of a fixed step of the countdown or the race, once the
// controls are read: the cars in the phase's mode, then on a race step the
// race order. 1, or 0 when either failed.
bool simulateStep(Phase phase)
{
    if (!physicsStep(phase == PHASE_RACE ? uint32_t(PHY_MODE_RACE) : countdownMode(), GAME_STEP_SECONDS))
        return false;
    if (phase == PHASE_RACE && !networked() && !race_OrderStep(RaceSetup.RaceTime)) {
        LOG_TRACE();
        return false;
    }
    return true;
}

// A countdown or race step ends: its hash line, and the count moves on.
void endStep(Phase phase, uint32_t stepCount)
{
    writeHash(phase == PHASE_RACE, stepCount);
    RaceSetup.StepCount += 1;
}

// What a frame of a phase updates after its steps: the cars' per-frame
// update (their shown state, from which the next steps go on) and the race
// order's ranges.
void frameUpdate(Phase phase, double seconds)
{
    if (!(phase == PHASE_INTRO && networked()))
        physicsFrame(seconds);
    if (phase != PHASE_INTRO)
        for (uint32_t i = 0; i < race_PlayerCount(); ++i)
            state_RangeAdvance(race_CarProgress(i));
}

// The countdown's last frame puts every car back to its start state.
bool countdownEnds(Phase phase)
{
    if (phase != PHASE_COUNTDOWN || RaceSetup.StepCount < GAME_COUNTDOWN_END)
        return false;
    phy_ResetAllCars();
    return true;
}

void clearTimes()
{
    RaceSetupBlock& r = RaceSetup;
    r.StepClock = r.StepCount = r.RunTicks = r.PhaseTime = r.RaceTime = r.PhaseTicks = 0;
    r.StepLength = GAME_STEP_SECONDS;
    g_raceLoop.finishCountdown = 0;
    // The settling steps before a phase see the clock of a race not begun.
    phy_Drive.raceClock = 0;
}

// Every run starts from the field as the race's load left it.
void keepLoaded()
{
    for (uint32_t i = 0; i < race_PlayerCount(); ++i) {
        RaceSetup.Cars[i].gridIndex = i;
        g_raceLoop.loaded[i] = RaceSetup.Cars[i];
    }
    g_raceLoop.loadedKept = true;
}

// The cars' race flags as a run begins: all in the race, the computer's
// with assists when the race gives them.
void runFlags()
{
    for (uint32_t i = 0; i < race_PlayerCount(); ++i) {
        PHY_CAR& car = RaceSetup.Cars[i];
        car.carFlags &= ~uint32_t(PHY_CARFLAG_OUT_OF_RACE);
        if (car.playerType != PHY_PLAYER_HUMAN && (RaceSetup.RaceOptions & RACE_OPT_CPU_ASSISTS))
            car.carFlags |= PHY_CARFLAG_ASSISTS;
        else
            car.carFlags &= ~uint32_t(PHY_CARFLAG_ASSISTS);
    }
}

// The field placed and settled for the countdown, its clocks at 0. Each car
// starts from the race's load again (raceSetupPhysics): a network race's
// cars are placed on the grid again too, as a single race's are, or they
// would start as the load left them, which in a reversed race faces them
// against the race's way.
bool placeForCountdown()
{
    clearTimes();
    ginput_ClearAll();
    raceSetupPhysics();
    return placeCountdown();
}

namespace {

// Steps between two per-frame updates of a race run ahead: a shown run's
// frames at 20 a second (the steps do not depend on the frames' lengths).
constexpr uint32_t kAheadFrameSteps = 8;

void noBestLaps()
{
    for (uint32_t i = 0; i < race_PlayerCount(); ++i)
        RaceSetup.Cars[i].resultBestLap = HUD_NO_TIME;
}

// The steps of a replay run ahead, from its placement to where its
// recording ends (the step whose controls it does not hold was never
// raced). No step goes past the last a shown replay can run. False when a
// placement or a step failed.
bool replayAheadSteps()
{
    RaceSetupBlock& r = RaceSetup;
    clearTimes();
    ginput_ClearAll();
    runFlags();
    raceSetupPhysics();
    if (!placeIntro())
        return false;
    const uint32_t underWay = STATE_UNDER_WAY_A | STATE_UNDER_WAY_B;
    if ((r.State & underWay) == underWay) {
        r.StepClock = 60000;
        r.StepCount = GAME_COUNTDOWN_END;
    } else if (!placeForCountdown()) {
        return false;
    }
    uint32_t frameSteps = 0;
    Phase phase = PHASE_COUNTDOWN;
    while (r.StepCount < GAME_LAST_STEP + kReplayTailSteps) {
        phase = r.StepCount < GAME_COUNTDOWN_END ? PHASE_COUNTDOWN : PHASE_RACE;
        game_StepTimes(phase == PHASE_RACE);
        r.StepLength = GAME_STEP_SECONDS;
        // Nothing polled: every poll plays a frame of a script or records
        // one, and those belong to the shown run.
        if (!ginput_ReadControls(GINPUT_READ_RACE_STEP | GINPUT_READ_NO_POLL))
            return false;
        if (r.State & STATE_RUN_RESET)
            break;
        ginput_ApplyControlsAll();
        if (!simulateStep(phase))
            return false;
        r.StepCount += 1;
        const bool countdownOver = phase == PHASE_COUNTDOWN && r.StepCount >= GAME_COUNTDOWN_END;
        if (++frameSteps == kAheadFrameSteps || countdownOver) {
            frameUpdate(phase, frameSteps * GAME_STEP_SECONDS);
            frameSteps = 0;
            countdownEnds(phase);
        }
    }
    if (frameSteps)
        frameUpdate(phase, frameSteps * GAME_STEP_SECONDS);
    return true;
}

} // namespace

bool replayRunAhead()
{
    RaceSetupBlock& r = RaceSetup;
    if (!(r.State & STATE_REPLAY) || !g_raceLoop.loadedKept)
        return false;
    // A network race's other cars drove as the server told: its file does
    // not drive them again.
    if (networked()) {
        noBestLaps();
        return false;
    }
    const uint32_t state = r.State;
    const uint32_t options = r.RaceOptions;
    // A file of an older version keeps no start: a session with a flying
    // one replayed from a standing start is another race. Its starts are
    // tried in turn until the race run ahead ends with the results the file
    // keeps; a file that holds its start is run from that one alone (its
    // run's begin gives it).
    const uint32_t flying = RACE_OPT_COUNTDOWN_3 | RACE_OPT_COUNTDOWN_4;
    const uint32_t starts[] = {options, (options & ~flying) | RACE_OPT_COUNTDOWN_3,
                               (options & ~flying) | RACE_OPT_COUNTDOWN_4};
    uint32_t firstBestLaps[PHY_MAX_CARS] = {};
    bool ran = false, agreed = false;
    for (const uint32_t start : starts) {
        r.RaceOptions = start;
        r.State = state;
        ran = replay_RunBegin() && replayAheadSteps();
        const bool startHeld = replay_RunHoldsRace();
        const uint32_t steps = r.StepCount;
        if (ran) {
            hud_RaceResultsReplayed();
            agreed = replay_HeaderResultsAgree();
        }
        replay_RunEnd();
        if (!ran || agreed)
            break;
        if (start == options)
            for (uint32_t i = 0; i < race_PlayerCount(); ++i)
                firstBestLaps[i] = r.Cars[i].resultBestLap;
        if (startHeld)
            break;
        const std::string count = std::to_string(steps);
        LOG_INFO("The replay's race run ahead does not end as its file holds: its start is tried otherwise",
                 count.c_str(), "steps");
    }
    if (ran && !agreed) {
        LOG_WARNING("The replay's race does not end as its file holds: its best laps are those of its run");
        replay_NoteDamaged();
        r.RaceOptions = options;
        for (uint32_t i = 0; i < race_PlayerCount(); ++i)
            r.Cars[i].resultBestLap = firstBestLaps[i];
    }
    if (!ran) {
        LOG_WARNING("The replay's race did not run to its end: its results show no best laps");
        r.RaceOptions = options;
        noBestLaps();
    }
    // The shown run begins as every run does; it finds the state word as
    // it was (the recording's end marked in it, the replay bit the control
    // read may clear).
    r.State = state;
    clearTimes();
    ginput_ClearAll();
    return ran;
}

} // namespace race_loop_detail

void game_StepTimes(bool race)
{
    RaceSetupBlock& r = RaceSetup;
    r.PhaseTime = r.StepCount * 1000 / 16;
    if (race)
        r.RaceTime = (r.StepCount - GAME_COUNTDOWN_END) * 1000 / 16;
    // The engines follow their wheels gently through the first second of
    // the race, then at once.
    phy_Drive.raceClock = r.RaceTime;
}

bool game_SimulationBegin()
{
    RaceSetupBlock& r = RaceSetup;
    g_raceLoop.replayRun = (r.State & STATE_REPLAY) != 0;
    g_raceLoop.simulated = PHASE_COUNTDOWN;
    keepLoaded();
    clearTimes();
    ginput_ClearAll();
    runFlags();
    raceSetupPhysics();
    // A run places the field for its intro first, a replay's run too.
    if (!(networked() ? placeCountdown() : placeIntro()) || !placeForCountdown()) {
        LOG_TRACE();
        return false;
    }
    return true;
}

bool game_SimulationStep()
{
    RaceSetupBlock& r = RaceSetup;
    g_raceLoop.simulated = r.StepCount < GAME_COUNTDOWN_END ? PHASE_COUNTDOWN : PHASE_RACE;
    const uint32_t stepCount = r.StepCount;
    r.StepLength = GAME_STEP_SECONDS;
    game_StepTimes(g_raceLoop.simulated == PHASE_RACE);
    if (!simulateStep(Phase(g_raceLoop.simulated)))
        return false;
    endStep(Phase(g_raceLoop.simulated), stepCount);
    return true;
}

void game_SimulationFrame(double seconds)
{
    RaceSetupBlock& r = RaceSetup;
    r.PhaseTime = r.StepCount * 1000 / 16;
    r.StepLength = seconds;
    frameUpdate(Phase(g_raceLoop.simulated), seconds);
    if (countdownEnds(Phase(g_raceLoop.simulated)))
        g_raceLoop.simulated = PHASE_RACE;
}

void game_SimulationEnd() { g_raceLoop.loadedKept = false; }

void game_SetComputerDrivesHumans(uint32_t on) { g_raceLoop.computerDrivesHumans = on != 0; }
