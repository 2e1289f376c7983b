#include "race/race_loop.h"
#include "race/race_loop_detail.h"

#include "foundation/error_reporter.h"
#include "foundation/timers.h"
#include "physics/car_update.h"
#include "physics/physics.h"
#include "physics/trackside_objects.h"
#include "platform/clock.h"
#include "race/camera.h"
#include "race/commentary.h"
#include "race/frame_clock.h"
#include "race/game_glue.h"
#include "race/hud.h"
#include "race/race_controls.h"
#include "race/race_display.h"
#include "race/race_hooks.h"
#include "race/race_load.h"
#include "race/race_order.h"
#include "race/race_setup.h"
#include "race/race_setup_detail.h"
#include "race/replay.h"
#include "renderer/frame_present.h"
#include "shell_media/game_input.h"
#include "shell_media/input_poll.h"
#include "shell_media/main_window.h"
#include "shell/recordings.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

namespace race_loop_detail {

LoopState g_raceLoop;

void displayFrame()
{
    hud_SetRaceEndTimers(race_FinishCountdown() != 0);
    hud_FadeApply(game_FadeLevel(), game_FadeTarget());
}

void frameBegins(double seconds, uint32_t ticks, uint8_t flags)
{
    RaceSetupBlock& r = RaceSetup;
    g_raceLoop.clockTicks += ticks;
    r.GameClock = uint32_t(g_raceLoop.clockTicks / 10);
    r.FrameTime = seconds;
    r.GameFlags = flags;
}

} // namespace race_loop_detail

using namespace race_loop_detail;

namespace {


// A live network race keeps the wall clock's pace even with fixed frames:
// each frame takes at least its length, so every machine's race runs alike.
// The program's loop holds the frame when it shows it.
uint32_t phasePresentFlags()
{
    const bool wallClock = platform::clock_FixedFrameNanoseconds() && networked() &&
                           !(RaceSetup.State & STATE_NO_BEST_TIMES);
    return wallClock ? uint32_t(FRAME_PRESENT_WALL_CLOCK) : uint32_t(FRAME_PRESENT_PACED);
}

// The network layer's wait in a countdown or race step: 0 go on, else the
// run's result.
int32_t networkRaceStep(Phase phase)
{
    if (!networked() || !net().waitForRaceEnd)
        return 0;
    const uint32_t wait = net().waitForRaceEnd();
    if (wait == 1 || wait == 4)
        return RUN_LEAVE;
    if (wait == 3 && phase == PHASE_RACE)
        g_raceLoop.fadeTarget = 0.0f;
    return 0;
}

bool anyCarMoving()
{
    for (uint32_t i = 0; i < race_PlayerCount(); ++i)
        if (RaceSetup.Cars[i].dyn.speedKmh > kStoppedSpeed)
            return true;
    return false;
}

bool humanFinished()
{
    for (uint32_t i = 0; i < race_PlayerCount(); ++i)
        if (RaceSetup.Cars[i].playerType == PHY_PLAYER_HUMAN && race_CarFinished(i))
            return true;
    return false;
}

// The in-race menu's input step: 0 go on. A quit asked for there (Alt+F4)
// leaves the run as a close of the window does; any other failure fails it.
int32_t menuInput(float seconds)
{
    if (game_IngameMenuInput(seconds))
        return 0;
    return (RaceSetup.State & STATE_QUIT) ? RUN_LEAVE : RUN_FAILED;
}

bool sessionChosen()
{
    for (uint32_t word : g_raceLoop.menu.session)
        if (word)
            return true;
    return false;
}

// The sound of a frame; in a championship the commentary speaks first, and
// the intro waits for a session's commentary to end.
void audioStep(uint32_t intro, double seconds)
{
    g_raceLoop.commentaryDone = 1;
    if (RaceSetup.GameType == GAME_TYPE_CHAMPIONSHIP) {
        if (g_raceLoop.replayRun) {
            if (RaceSetup.RunTicks > COMMENTARY_DELAY && !sessionChosen())
                game_ChampSpeakReplay();
        } else if (intro) {
            uint32_t (*const speak[3])() = {game_ChampSpeak1, game_ChampSpeak2, game_ChampSpeak3};
            for (uint32_t i = 0; i < 3; ++i) {
                const uint32_t delay = i == 2 ? uint32_t(COMMENTARY_DELAY_LONG) : uint32_t(COMMENTARY_DELAY);
                if (!g_raceLoop.menu.session[i])
                    continue;
                const uint32_t state = RaceSetup.RunTicks > delay ? speak[i]() : 0u;
                if (state != SPEECH_STATE_DONE)
                    g_raceLoop.commentaryDone = 0;
            }
        }
    }
    if (race_SoundHooks().update)
        race_SoundHooks().update(RaceSetup.PhaseTime, seconds);
}

// One fixed step of a phase; 0 go on, else the run's result.
int32_t fixedStep(Phase phase, bool firstOfFrame)
{
    RaceSetupBlock& r = RaceSetup;
    const uint32_t stepCount = r.StepCount;
    game_StepTimes(phase == PHASE_RACE);
    if (phase == PHASE_INTRO) {
        if (!ginput_ReadControls(0))
            return RUN_LEAVE;
        if (!networked() && (ginput_ActionPressed(ACTION_SKIP, nullptr) || (g_raceLoop.commentaryDone && !anyCarMoving())))
            g_raceLoop.fadeTarget = 0.0f;
        if (const int32_t menu = menuInput(float(GAME_STEP_SECONDS)))
            return menu;
        if (!networked() && !physicsStep(PHY_MODE_INTRO, GAME_STEP_SECONDS))
            return RUN_FAILED;
        if (networked() && !g_raceLoop.replayRun && net().waitForServerStart) {
            const uint32_t wait = net().waitForServerStart();
            if (wait == 1)
                return RUN_LEAVE;
            if (wait == 2)
                g_raceLoop.fadeTarget = 0.0f;
        }
        game_CameraStep(CAM_MODE_TRACK_FLIGHT, r.RunTicks, float(GAME_STEP_SECONDS));
        r.StepCount += 1;
        return 0;
    }
    // The first read of a frame polls the devices; later ones refresh.
    if (!ginput_ReadControls(firstOfFrame ? GINPUT_READ_RACE_STEP : GINPUT_READ_RACE_STEP | GINPUT_READ_REFRESH))
        return RUN_LEAVE;
    // A replay runs no step past its recording: a step whose controls ran
    // out was never raced (its human would drive on the device's keys). The
    // picture fades on the last step the recording holds.
    if (g_raceLoop.replayRun && (r.State & STATE_RUN_RESET)) {
        g_raceLoop.recordingOut = true;
        g_raceLoop.fadeTarget = 0.0f;
        return 0;
    }
    ginput_ApplyControlsAll();
    if (const int32_t menu = menuInput(float(GAME_STEP_SECONDS)))
        return menu;
    if (const int32_t wait = networkRaceStep(phase))
        return wait;
    if (!simulateStep(phase))
        return RUN_FAILED;
    if (networked() && !g_raceLoop.replayRun && net().sendCarState)
        net().sendCarState();
    if (phase == PHASE_COUNTDOWN) {
        game_CameraStep(r.PhaseTime < GAME_SWOOP_TICKS ? CAM_MODE_SWOOP : CAM_MODE_FREE, r.PhaseTime,
                        float(GAME_STEP_SECONDS));
    } else {
        game_CameraStep(CAM_MODE_FREE, r.PhaseTime, float(GAME_STEP_SECONDS));
        if (!networked() && humanFinished() && g_raceLoop.finishCountdown == 0)
            g_raceLoop.finishCountdown = r.StepCount + GAME_FINISH_WAIT;
        if (r.StepCount >= GAME_LAST_STEP)
            g_raceLoop.fadeTarget = 0.0f;
    }
    endStep(phase, stepCount);
    if (phase == PHASE_RACE && g_raceLoop.finishCountdown && r.StepCount >= g_raceLoop.finishCountdown)
        g_raceLoop.fadeTarget = 0.0f;
    return 0;
}

// Whether a replay's race phase, black after its finish, goes on for the
// rest of its recording. The live run recorded every step of its fade and
// its black frames, and how many those were followed its frames' lengths,
// not the replay's: the replay ends where the recording does, so it never
// stops short of the race it holds.
bool awaitingRecording(Phase phase, int32_t result)
{
    if (phase != PHASE_RACE || result != 0 || !g_raceLoop.replayRun || g_raceLoop.recordingOut)
        return false;
    if (!g_raceLoop.awaitingRecording) {
        g_raceLoop.awaitingRecording = true;
        g_raceLoop.awaitedFrom = RaceSetup.StepCount;
    }
    return RaceSetup.StepCount - g_raceLoop.awaitedFrom < kReplayTailSteps;
}

const char* const kPhaseNames[] = {"RaceIntro", "Countdown", "Race"};

// One phase to its end: the fourth black frame, or (countdown) step 960.
// Each frame: the frame's time, its fixed steps (or, paused, the in-race
// menu alone), the update, the display readied; the loop shows the frame
// drawn before, then the race draws this one.
class PhaseActivity : public Activity {
public:
    explicit PhaseActivity(Phase phase) : m_phase(phase) {}
    const char* Name() const override { return kPhaseNames[m_phase]; }

    bool Begin() override
    {
        g_raceLoop.blackFrames = 0;
        return true;
    }

    ActivityFrame Step() override
    {
        RaceSetupBlock& r = RaceSetup;
        const Phase phase = m_phase;
        int32_t& result = m_result;
        double seconds = 0.0;
        uint32_t ticks = 0;
        if (!game_FrameTimeGet(&seconds, &ticks)) {
            LOG_TRACE();
            return failed();
        }
        const bool held = g_raceLoop.pause && !networked();
        frameBegins(seconds, ticks, uint8_t(GAME_FLAG_RACE_VIEW | (held ? 0 : GAME_FLAG_RUNNING)));
        game_FadeStep(seconds);
        displayFrame();
        game_ReadCameraTurn();
        if (held) {
            r.StepLength = seconds;
            if (!ginput_ReadControls(0))
                result = RUN_LEAVE;
            const int32_t menu = menuInput(float(seconds));
            if (menu == RUN_FAILED)
                return failed();
            if (result == 0)
                result = menu;
            audioStep(phase == PHASE_INTRO, seconds);
            if (result == 0)
                result = game_MenuStep(phase == PHASE_INTRO, float(seconds));
            game_CameraStep(CAM_MODE_FREE, r.PhaseTime, 0.0f);
        } else {
            r.RunTicks += ticks;
            r.PhaseTicks += ticks;
            r.StepClock += ticks;
            r.StepLength = GAME_STEP_SECONDS;
            uint32_t due = game_StepsFor(r.StepClock) - r.StepCount;
            if (phase == PHASE_COUNTDOWN && r.StepCount + due > GAME_COUNTDOWN_END)
                due = GAME_COUNTDOWN_END - r.StepCount;
            for (uint32_t i = 0; i < due && result == 0 && !g_raceLoop.recordingOut; ++i)
                result = fixedStep(phase, i == 0);
            if (result == RUN_FAILED)
                return failed();
            r.PhaseTime = r.StepCount * 1000 / 16;
            r.StepLength = seconds;
            if (seconds > 0.0) {
                frameUpdate(phase, seconds);
                if (!(phase == PHASE_INTRO && networked()))
                    audioStep(phase == PHASE_INTRO, seconds);
                if (phase != PHASE_INTRO && !g_raceLoop.replayRun) {
                    if (!g_raceLoop.menu.menuShown && g_raceLoop.fadeLevel == 1.0f)
                        ginput_ForceFeedbackUpdateAll(0);
                    else
                        ginput_ForceFeedbackStopAll();
                }
                game_TrackUpdate();
                if (result == 0)
                    result = game_MenuStep(phase == PHASE_INTRO, float(seconds));
            }
        }
        if (result == RUN_FAILED)
            return failed();
        if (result)
            g_raceLoop.fadeTarget = 0.0f;
        // A close of the window leaves at once: the fade would only pace
        // frames nobody sees while the player waits for the program to end.
        // The frame drawn last is still shown (and kept where frames are
        // saved); none is readied after it.
        if (result && windows_QuitRequested()) {
            Finish(result);
            return {true, phasePresentFlags()};
        }
        const uint32_t shown = phase == PHASE_INTRO ? game_DisplayIntro() : game_DisplayRace();
        if (!shown) {
            LOG_TRACE();
            return failed();
        }
        if (phase == PHASE_RACE && !g_raceLoop.replayRun && g_raceLoop.frameWatch)
            g_raceLoop.frameWatch();
        return {true, phasePresentFlags()};
    }

    void Presented(bool shown) override
    {
        game_FrameShown(shown);
        if (g_raceLoop.fadeLevel == 0.0f && ++g_raceLoop.blackFrames >= GAME_FADE_BLACK_FRAMES && !awaitingRecording(m_phase, m_result))
            Finish(m_result);
        else if (m_result == 0 && countdownEnds(m_phase))
            Finish(0);
    }

private:
    ActivityFrame failed()
    {
        Finish(RUN_FAILED);
        return {false, FRAME_PRESENT_PACED};
    }

    Phase m_phase;
    int32_t m_result = 0;
};

ActivityTask<int32_t> runPhase(Phase phase)
{
    g_raceLoop.phase = uint32_t(GAME_PHASE_INTRO) + uint32_t(phase);
    PhaseActivity frames(phase);
    const int32_t result = co_await frame_Await(frames);
    g_raceLoop.phase = GAME_PHASE_NONE;
    co_return result;
}

// With music playing, its level is faded out before the race.
bool musicFadeOut()
{
    const RaceSoundHooks& h = race_SoundHooks();
    if (RaceSetup.SoundVolumeMusic == 0.0f || !h.musicLevel || !h.musicTarget || !h.update)
        return true;
    Timer timer;
    if (!timer_Reset(&timer))
        return false;
    h.musicTarget(0.0f);
    // At least one pass: a level that reads 0 at once still reaches the
    // music's line only through the update, and a track stopped while its
    // line is up ends with a click of it in the race's first frame.
    uint32_t pass = 0;
    do {
        platform::clock_BeginFrame();
        timer_Update(&timer);
        h.update(0, timer.delta);
    } while (++pass < MUSIC_FADE_PASSES && h.musicLevel() > 0.0f);
    // A faded track still plays: the race's fade-in would bring it back.
    if (h.musicStop)
        h.musicStop();
    return true;
}

// A finished race is kept among the recordings under a name of its own
// (the car and the time it ended; a name taken gets a number), so the next
// race's temporary replay does not wipe it.
void keepRace()
{
    const int32_t focus = game_FocusCar();
    const uint32_t car = focus >= 0 ? RaceSetup.Cars[focus].carModelId : 0;
    platform::LocalTime t{};
    char name[RECORD_NAME_SIZE] = "Race";
    if (platform::clock_LocalTime(&t))
        std::snprintf(name, sizeof name, "Car %u %02d%02d%02d", car, t.hour, t.minute, t.second);
    if (!record_Save(name))
        LOG_WARNING("The race was not kept among the recordings");
}

// Where a live race was left before its flag (a retire, the program's
// close): in its countdown, before the race gave the cars its laps, or in a
// lap, the furthest any car had reached; a leader past its flag is in the
// race's last. A weekend's session driven alone (practice, the timed ones)
// ends with a retire as a rule: nothing was left there.
void logLeftEarly()
{
    if (race_PlayerCount() == 1 && RaceSetup.GameType >= GAME_TYPE_WEEKEND_FIRST &&
        RaceSetup.GameType <= GAME_TYPE_WEEKEND_LAST)
        return;
    const PHY_CARRACE* race = nullptr;
    for (uint32_t i = 0; i < race_PlayerCount(); ++i) {
        const PHY_CARRACE& r = RaceSetup.Cars[i].race;
        if (r.totalLaps && (!race || r.currentLap > race->currentLap))
            race = &r;
    }
    char where[48] = "in the countdown";
    if (race && race->totalLaps)
        std::snprintf(where, sizeof where, "lap %" PRIu32 " of %" PRIu32, std::min(race->currentLap, race->totalLaps),
                      race->totalLaps);
    LOG_INFO("Race left before its flag: ", where);
}

} // namespace

void game_SetFadeTarget(float target) { g_raceLoop.fadeTarget = target; }

float game_FadeTarget() { return g_raceLoop.fadeTarget; }

float game_FadeLevel() { return g_raceLoop.fadeLevel; }

float game_FadeApplied() { return g_raceLoop.fadeApplied; }

void game_FadeReset()
{
    g_raceLoop.fadeTarget = 1.0f;
    g_raceLoop.fadeLevel = 1.0f;
}

float game_FadeStep(double seconds)
{
    const float b = seconds > 0.0 ? float(seconds) : 0.001f;
    const float step = 4.0f * b;
    const float level = g_raceLoop.fadeLevel;
    const float target = g_raceLoop.fadeTarget;
    float next = level < target ? (target - level < step ? target : level + step)
                                : (level - target < step ? target : level - step);
    // A step too small to change the level still moves it.
    if (next == level && level != target)
        next = level < target ? level + 0.0001f : level - 0.0001f;
    g_raceLoop.fadeLevel = next < 0.0f ? 0.0f : next > 1.0f ? 1.0f : next;
    float applied = g_raceLoop.fadeLevel < cam_GetFade() ? g_raceLoop.fadeLevel : cam_GetFade();
    // A human's car being put back on its line fades the picture too.
    const int32_t focus = game_FocusCar();
    const CameraRecord* record = cam_Record(0);
    const uint32_t followed = record && record->target ? record->target->carIndex : uint32_t(focus);
    if (followed < PHY_MAX_CARS && RaceSetup.Cars[followed].playerType == PHY_PLAYER_HUMAN &&
        phy_GetFadeLevel() < applied)
        applied = phy_GetFadeLevel();
    g_raceLoop.fadeApplied = applied;
    return applied;
}

uint32_t race_FinishCountdown() { return g_raceLoop.finishCountdown; }

uint32_t game_RunPhase() { return g_raceLoop.phase; }

bool game_SessionLoopRuns() { return g_raceLoop.sessionLoop; }

RaceMenuWords& game_MenuWords() { return g_raceLoop.menu; }

uint32_t game_PauseFlag() { return g_raceLoop.pause; }

void game_SetLeaveAfterReplay(uint32_t on) { g_raceLoop.leaveAfterReplay = on != 0; }

void game_SetStepHashFile(const char* path) { g_raceLoop.hashFile = path ? path : ""; }

void game_SetRaceFrameWatch(void (*watch)()) { g_raceLoop.frameWatch = watch; }

void game_StepHashLine(char* out, uint32_t size, bool replay, bool race, uint32_t stepCount, uint64_t hash)
{
    std::snprintf(out, size, "%c %c %u %016" PRIx64, replay ? 'R' : 'L', race ? 'r' : 'c', stepCount, hash);
}

ActivityTask<int32_t> game_RacePhasesTask(uint32_t runMode)
{
    RaceSetupBlock& r = RaceSetup;
    g_raceLoop.pause = 0;
    g_raceLoop.menu.restart = g_raceLoop.menu.leave = g_raceLoop.menu.mode = 0;
    g_raceLoop.replayRun = (r.State & STATE_REPLAY) != 0;
    g_raceLoop.recordingOut = g_raceLoop.awaitingRecording = false;
    if (race_EffectHooks().reset)
        race_EffectHooks().reset();
    game_FadeReset();
    cam_SetFade(1.0f);
    clearTimes();
    ginput_ClearAll();
    runFlags();
    raceSetupPhysics();
    if (runMode && !(networked() ? placeCountdown() : placeIntro())) {
        LOG_TRACE();
        co_return RUN_FAILED;
    }
    if (networked() && !g_raceLoop.replayRun && net().resetAndNotify)
        net().resetAndNotify();
    game_FrameClockReset();
    const uint32_t underWay = STATE_UNDER_WAY_A | STATE_UNDER_WAY_B;
    int32_t result = 0;
    if ((r.State & underWay) == underWay) {
        cam_SetViewMask(CAM_DEFAULT_VIEW_MASK);
        double seconds;
        uint32_t ticks;
        if (!game_FrameTimeGet(&seconds, &ticks))
            co_return RUN_FAILED;
        r.StepClock = 60000;
        r.StepCount = GAME_COUNTDOWN_END;
    } else {
        if (!g_raceLoop.replayRun) {
            // The intro's cameras leave out the cockpit views.
            cam_SetViewMask(INTRO_VIEW_MASK);
            if (runMode) {
                result = co_await runPhase(PHASE_INTRO);
                if (result)
                    co_return result;
            }
        } else if (r.SoundVolumeMusic != 0.0f && race_SoundHooks().musicTarget) {
            race_SoundHooks().musicTarget(r.SoundVolumeMusic);
            if (race_SoundHooks().musicPlay)
                race_SoundHooks().musicPlay();
        }
        cam_SetViewMask(CAM_DEFAULT_VIEW_MASK);
        game_ChampSpeechFlagSet();
        if (!placeForCountdown()) {
            LOG_TRACE();
            co_return RUN_FAILED;
        }
        if (networked() && net().waitForRaceSetup) {
            ActivityTask<uint32_t> wait = net().waitForRaceSetup();
            const uint32_t left = co_await wait;
            if (left == 1)
                co_return RUN_LEAVE;
        }
        game_FrameClockReset();
        g_raceLoop.fadeTarget = 1.0f;
        result = co_await runPhase(PHASE_COUNTDOWN);
        if (result)
            co_return result;
    }
    result = co_await runPhase(PHASE_RACE);
    if (result)
        co_return result;
    ginput_ForceFeedbackStopAll();
    for (uint32_t i = 0; i < race_PlayerCount(); ++i)
        r.Cars[i].carFlags &= ~uint32_t(PHY_CARFLAG_OUT_OF_RACE | PHY_CARFLAG_ASSISTS);
    if (!g_raceLoop.replayRun) {
        r.FinishFlags |= 1;
        g_raceLoop.menu.runFinished = 1;
    }
    if (r.State & STATE_LEAVE_AT_FINISH) {
        r.State &= ~uint32_t(STATE_LEAVE_AT_FINISH);
        co_return RUN_LEAVE;
    }
    co_return RUN_FINISHED;
}

ActivityTask<uint32_t> game_RaceLoopTask(uint32_t runMode)
{
    RaceSetupBlock& r = RaceSetup;
    if (!musicFadeOut())
        co_return 0;
    // The race polls every fixed step: its frame clock begins the frames.
    input_SetPollMovesClock(0);
    // A replay file given to the program plays first.
    if (!(r.State & STATE_NO_BEST_TIMES))
        r.State &= ~uint32_t(STATE_REPLAY);
    r.FinishFlags = 0;
    r.NetRaceWord = 0;
    ginput_ClearAll();
    g_raceLoop.blackFrames = 0;
    game_SetSpeedFactor(1.0);
    // The display's block starts with each race, its lights with each run.
    hud_Init();
    font_PlayerInitialsUpdate();
    hud_DisplayReset();
    g_raceLoop.menu = RaceMenuWords{};
    keepLoaded();
    const int32_t focus = game_FocusCar();
    if (focus >= 0)
        r.Cars[focus].viewMode = r.GameViewmode;
    int32_t result = 0;
    bool ranLive = false; // a live run of this race came first
    bool ranAhead = false; // the replay's race ran ahead for its results
    for (;;) {
        hud_DisplayReset();
        if (race_SoundHooks().levels)
            race_SoundHooks().levels(0.0f, 0.0f, 0.0f);
        game_SetCameraMode(r.State & STATE_REPLAY ? uint32_t(CAM_MODE_TELEVISION)
                           : focus >= 0           ? r.Cars[focus].viewMode
                                                  : uint32_t(CAM_MODE_FREE));
        r.State &= ~uint32_t(STATE_RUN_RESET);
        if ((r.State & STATE_REPLAY) && g_raceLoop.leaveAfterReplay)
            r.State |= STATE_LEAVE_AT_FINISH;
        // A race replayed from its file shows its results as the replay
        // after the live finish does (that one has them from its own run):
        // the places and times from the file, the best laps, which it does
        // not keep, from the race run ahead to its end, once.
        const bool fromFile = (r.State & STATE_REPLAY) && !ranLive;
        if (fromFile && !ranAhead) {
            replayRunAhead();
            ranAhead = true;
        }
        const uint32_t begun = replay_RunBegin();
        if (fromFile && replay_RunResults())
            g_raceLoop.menu.runFinished = 1;
        result = co_await game_RacePhasesTask(runMode);
        // The results go into the replay's header: they are made before the
        // run's replay ends, not after (the header kept the run before's).
        const bool live = !(r.State & STATE_REPLAY);
        if (live && !(r.State & STATE_NO_BEST_TIMES) && (r.RaceTime || result == RUN_LEAVE))
            hud_RaceResults();
        if (live && result == RUN_LEAVE && !(r.FinishFlags & 1))
            logLeftEarly();
        replay_RunEnd();
        r.State &= ~uint32_t(STATE_REPLAY | STATE_NO_BEST_TIMES);
        // A network race's replay that ran to its end tells the server this
        // player has watched it.
        if (!live && networked() && result == RUN_FINISHED && net().sendReady)
            net().sendReady();
        if (result == RUN_FINISHED) {
            // A race whose recording failed has no replay to run.
            if (live && (!begun || !replay_LiveRecorded()))
                break;
            if (live)
                keepRace();
            ranLive = ranLive || live;
            r.State |= STATE_REPLAY;
            continue;
        }
        if (result != RUN_RESTART)
            break;
    }
    g_raceLoop.loadedKept = false;
    event_CarsOutOfWorld();
    hud_DisplayReset();
    // The race is no longer shown: its sounds stop.
    frameBegins(0.1, 0, 0);
    if (race_SoundHooks().stopAll)
        race_SoundHooks().stopAll();
    if (race_SoundHooks().update)
        race_SoundHooks().update(0, 0.1);
    if (g_raceLoop.leaveAfterReplay)
        r.State &= ~uint32_t(STATE_LEAVE_AT_FINISH);
    if (focus >= 0)
        r.GameViewmode = r.Cars[focus].viewMode;
    game_SetSpeedFactor(1.0);
    input_SetPollMovesClock(1);
    co_return result == RUN_FAILED ? 0 : 1;
}

int32_t game_RacePhases(uint32_t runMode) { return activity_RunTask("RacePhases", game_RacePhasesTask(runMode)); }

uint32_t game_RaceLoop(uint32_t runMode) { return activity_RunTask("RaceLoop", game_RaceLoopTask(runMode)); }
