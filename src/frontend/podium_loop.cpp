#include "frontend/podium_loop.h"

#include "effects/particles.h"
#include "effects/podium.h"
#include "foundation/error_reporter.h"
#include "foundation/timers.h"
#include "frontend/menu_functions.h"
#include "frontend/scene_show.h"
#include "race/game_glue.h"
#include "race/race_controls.h"
#include "race/race_setup.h"
#include "race/race_weekend.h"
#include "renderer/frame_present.h"
#include "renderer/snapshot.h"
#include "shell/input_rings.h"
#include "shell_media/intro.h"

const char FE_PODIUM_SCENE[] = "Data\\Scenes\\Podium.ZQS";

namespace {

// In front of the winner's step, a little to its right and above.
constexpr FeShowView kPodiumView = {{3.0f, 4.5f, 15.0f}, {0.0f, 1.5f, 0.0f}, 50.0f};
// The screen picture of a run is taken this many frames into the podium.
constexpr uint32_t kPictureFrames = 40;
// The podium's night blue behind the scene, 0..255.
constexpr float kClear[3] = {18.0f, 22.0f, 48.0f};

// The podium's frames until its time is up, a skip key or a closing window:
// each one a step of the sprays, the show of the frame drawn before, the
// next frame drawn. The last frame drawn is shown too.
class PodiumActivity : public Activity {
public:
    const char* Name() const override { return "Podium"; }

    bool Begin() override
    {
        // The drops live with the particle engine of the race; between races
        // it is started here and stopped again after.
        uint32_t dummy = 0;
        GD_PRIMQUAD* buffer = nullptr;
        m_engineRan = pfx_GetPrimBuffer(&dummy, &buffer) != 0;
        if (!m_engineRan && !pfx_Init())
            LOG_TRACE();
        m_sprays = gfx_ChampagneInit();
        gfx_SetColourWords(kClear[0], kClear[1], kClear[2]);
        // A run's screen pictures take the podium with the sprays in full flow.
        snapshot_ScreenChanged(kPictureFrames);
        return timer_Reset(&m_timer) != 0;
    }

    ActivityFrame Step() override
    {
        // The poll begins the frame (and moves a fixed frame clock on).
        if (!ginput_ReadControls(0) || intro_SkipKeysDown())
            return last();
        timer_Update(&m_timer);
        if (m_timer.accumulated >= FE_PODIUM_SECONDS)
            return last();
        fe_ShowStep(m_timer.accumulated);
        pfx_PrimBufferReset();
        pfx_ViewUpdate();
        pfx_FogUpdate();
        podium_Step();
        return {};
    }

    void Presented(bool shown) override
    {
        if (Done()) {
            if (shown)
                game_SaveFrame();
            return;
        }
        podium_Draw();
        // The previous frame is the one on the screen now.
        if (m_frames)
            game_SaveFrame();
        ++m_frames;
    }

    void End() override
    {
        if (m_sprays)
            gfx_ChampagneExit();
        if (!m_engineRan)
            pfx_Exit();
        // The key that ended it is not the menu's.
        input_KeyEventsClear();
        SetResult(int32_t(m_frames));
    }

private:
    ActivityFrame last()
    {
        Finish(int32_t(m_frames));
        return {m_frames != 0, FRAME_PRESENT_PACED};
    }

    Timer m_timer{};
    uint32_t m_frames = 0;
    bool m_engineRan = false;
    bool m_sprays = false;
};

} // namespace

namespace {

// A won season's movie, traced with the frames it showed.
ActivityTask<int> podiumMovie(uint32_t won, const char* name, ActivityTask<int> play)
{
    if (!won)
        co_return 1;
    const uint64_t before = frame_ShownCount();
    co_await play;
    fe_MenuTrace("movie %s %u frames", name, unsigned(frame_ShownCount() - before));
    co_return 1;
}

} // namespace

uint32_t fe_ChampionCar()
{
    const ChampStandings& s = champ_Standings();
    const ChampStanding* leader = nullptr;
    for (const ChampStanding& e : s.entry)
        if (e.active == 1 && e.carId != ~0u && (!leader || e.points > leader->points))
            leader = &e;
    const uint32_t car = leader && leader->points > 0 ? leader->carId : race_Setup().GameCar;
    return car < race_Setup().CarDataCount ? car : FE_SHOW_NO_CAR;
}

ActivityTask<uint32_t> fe_PodiumTask(uint32_t carId, uint32_t won)
{
    intro_MusicSave();
    co_await podiumMovie(won, "Winner", intro_WinnerTask());
    uint32_t frames = 0;
    if (fe_ShowOpen(FE_PODIUM_SCENE, carId, kPodiumView)) {
        PodiumActivity podium;
        frames = uint32_t(co_await frame_Await(podium));
        fe_ShowClose();
    }
    co_await podiumMovie(won, "Extro", intro_ExtroTask());
    intro_MusicRestore();
    co_return frames;
}

uint32_t fe_PodiumRun(uint32_t carId, uint32_t won) { return activity_RunTask("Podium", fe_PodiumTask(carId, won)); }
