#include "race/race_loop.h"

#include "foundation/error_reporter.h"
#include "physics/trackside_objects.h"
#include "race/camera.h"
#include "race/commentary.h"
#include "race/frame_clock.h"
#include "race/game_glue.h"
#include "race/hud.h"
#include "race/race_controls.h"
#include "race/race_display.h"
#include "race/race_hooks.h"
#include "race/race_loop_detail.h"
#include "race/race_order.h"
#include "race/race_setup.h"
#include "race/race_setup_detail.h"
#include "renderer/frame_present.h"
#include "shell_media/game_input.h"
#include "shell_media/input_poll.h"
#include "shell_media/main_window.h"

using namespace race_loop_detail;

int32_t game_MenuStep(uint32_t intro, float seconds)
{
    RaceMenuWords& m = g_raceLoop.menu;
    if (m.menuShown) {
        g_raceLoop.pause = 1;
        m.finishedDisplay = 0;
    } else {
        const int32_t focus = game_FocusCar();
        m.finishedDisplay = focus >= 0 && !g_raceLoop.replayRun ? race_CarFinished(uint32_t(focus)) : 1;
        if (m.runFinished)
            m.finishedDisplay = 0;
        g_raceLoop.pause = (m.restart || m.leave) ? 1 : 0;
        if (g_raceLoop.pause)
            m.finishedDisplay = 0;
    }
    if (!(RaceSetup.GfxAdvanced & 0x20) || intro) {
        m.finishedDisplay = 0;
        if (intro)
            m.runFinished = 0;
    }
    if (!game_IngameMenuRun(seconds)) {
        LOG_TRACE();
        return RUN_FAILED;
    }
    // A network race's file played again is no network game: left, it
    // goes back to the menu it came from as any replay does.
    if (networked() && !g_raceLoop.leaveAfterReplay) {
        if (!m.leave)
            return 0;
        // The replay of a finished race may be left to wait for the next.
        if (g_raceLoop.replayRun && (RaceSetup.State & STATE_NET_READY_AFTER_REPLAY)) {
            m.leave = 0;
            if (net().sendReady)
                net().sendReady();
            return 0;
        }
        RaceSetup.State |= STATE_QUIT;
        return RUN_LEAVE;
    }
    if (m.leave)
        return RUN_LEAVE;
    if (m.restart)
        return RUN_RESTART;
    return 0;
}

namespace {

// The weekend's session menu over the tour of the track, until a session
// is chosen or it is left and the picture has gone black. Each frame: the
// frame's time, the commentary, the in-race menu's input and update, the
// display readied; the loop shows the frame drawn before, then the session
// draws this one.
class SessionActivity : public Activity {
public:
    explicit SessionActivity(uint32_t argument) : m_argument(argument) {}
    const char* Name() const override { return "Session"; }

    ActivityFrame Step() override
    {
        RaceSetupBlock& r = RaceSetup;
        const RaceSoundHooks& h = race_SoundHooks();
        uint32_t& argument = m_argument;
        int32_t& result = m_result;
        double seconds = 0.0;
        uint32_t ticks = 0;
        if (!game_FrameTimeGet(&seconds, &ticks)) {
            LOG_TRACE();
            return failed();
        }
        r.RunTicks += ticks;
        r.StepLength = seconds;
        frameBegins(seconds, ticks, GAME_FLAG_RACE_VIEW | GAME_FLAG_RUNNING);
        game_FadeStep(seconds);
        displayFrame();
        if (!ginput_ReadControls(0) && !result)
            result = RUN_LEAVE;
        if (argument) {
            // Skipping the commentary silences it.
            if (ginput_ActionPressed(ACTION_SKIP, nullptr) || ginput_ActionPressed(ACTION_SKIP_SPEECH, nullptr)) {
                if (h.stopAll)
                    h.stopAll();
                argument = 0;
            } else if (r.RunTicks > COMMENTARY_DELAY && game_ChampSpeakStandings() == SPEECH_STATE_DONE) {
                argument = 0;
            }
        }
        if (!game_IngameMenuInput(float(seconds)) && !result)
            result = 1;
        if ((!game_IngameMenuUpdate(float(seconds)) || !game_IngameMenuRun(float(seconds))) && !result)
            result = RUN_LEAVE;
        if (h.update)
            h.update(r.PhaseTime, seconds);
        for (uint32_t i = 0; i < 5 && !result; ++i)
            if (g_raceLoop.menu.session[i])
                result = int32_t(3 + i);
        // Retire from the weekend's menu leaves the weekend (a championship
        // stays saved as its last session left it).
        if (!result && g_raceLoop.menu.leave)
            result = RUN_LEAVE;
        if (result)
            g_raceLoop.fadeTarget = 0.0f;
        // A close of the window leaves at once, as a race's phase does: the
        // fade would only pace frames nobody sees. A frame drawn before the
        // close was seen is still shown; none is drawn after it.
        if (result && windows_QuitRequested()) {
            Finish(result);
            return {m_drawn, FRAME_PRESENT_PACED};
        }
        cam_Update(0, SESSION_CAMERA, r.RunTicks, float(seconds));
        extraobj_Update(float(seconds));
        if (!game_DisplaySession()) {
            LOG_TRACE();
            return failed();
        }
        m_drawn = true;
        return {};
    }

    void Presented(bool shown) override
    {
        game_FrameShown(shown);
        if (g_raceLoop.fadeLevel == 0.0f && ++m_blackFrames >= GAME_FADE_BLACK_FRAMES)
            Finish(m_result);
    }

private:
    ActivityFrame failed()
    {
        Finish(RUN_FAILED);
        return {false, FRAME_PRESENT_PACED};
    }

    uint32_t m_argument;
    int32_t m_result = 0;
    uint32_t m_blackFrames = 0;
    bool m_drawn = false; // a frame of the session is drawn, not yet shown
};

} // namespace

ActivityTask<int32_t> game_SessionLoopTask(uint32_t argument)
{
    RaceSetupBlock& r = RaceSetup;
    const RaceSoundHooks& h = race_SoundHooks();
    const float music = h.musicLevel ? h.musicLevel() : 0.0f;
    if (argument == 0 && music != 0.0f && h.musicTarget)
        h.musicTarget(0.0f);
    const uint32_t savedPlayers = r.NumPlayers;
    r.NumPlayers = PLAYERS_NONE;
    for (uint32_t& word : g_raceLoop.menu.session)
        word = 0;
    // What ended the session's race (its retire, its restart) is no request
    // of the weekend's menu.
    g_raceLoop.menu.leave = g_raceLoop.menu.restart = g_raceLoop.menu.menuShown = 0;
    // Nor are its results: the weekend's menu lists the session itself. The
    // in-race menu hides them once it is drawn, but an Escape and a Continue
    // within one frame leave it undrawn.
    hud_State().ActivateResults = 0;
    g_raceLoop.pause = 0;
    if (h.levels)
        h.levels(0.0f, 0.0f, 0.0f);
    game_SetCameraMode(SESSION_CAMERA);
    g_raceLoop.fadeTarget = 1.0f;
    game_SetSpeedFactor(1.0);
    r.RunTicks = r.PhaseTime = r.RaceTime = 0;
    ginput_ClearAll();
    input_SetPollMovesClock(0);
    game_FrameClockReset();
    g_raceLoop.sessionLoop = true;
    SessionActivity session(argument);
    const int32_t result = co_await frame_Await(session);
    g_raceLoop.sessionLoop = false;
    g_raceLoop.menu.leave = g_raceLoop.menu.restart = g_raceLoop.menu.menuShown = 0;
    g_raceLoop.pause = 0;
    frameBegins(0.1, 0, 0);
    if (h.stopAll)
        h.stopAll();
    r.NumPlayers = savedPlayers;
    if ((result == RUN_LEAVE || result == 7) && h.musicTarget)
        h.musicTarget(music);
    input_SetPollMovesClock(1);
    co_return result;
}

int32_t game_SessionLoop(uint32_t argument) { return activity_RunTask("SessionLoop", game_SessionLoopTask(argument)); }
