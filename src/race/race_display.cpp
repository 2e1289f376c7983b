/*
 * Puts a race frame together and decides what the camera follows. The session, intro and race
 * displays activate the view, step the effects and end in game_DisplayCommon, which steps the HUD
 * before rendering. game_CameraStep turns actions and race state into a followed car and a camera
 * mode, kept in one shared state with the view, focus and countdown. game_TrackUpdate fills that
 * state's ground outlines, which game_CarGroundPolygon hands out; which cars get one depends on
 * the camera record, so the camera's last step shapes the result.
 */
#include "race/race_display.h"

#include "foundation/error_reporter.h"
#include "foundation/sim_math.h"
#include "physics/car.h"
#include "physics/physics.h"
#include "physics/trackside_objects.h"
#include "race/camera.h"
#include "race/camera_ground.h"
#include "race/camera_views.h"
#include "race/frame_clock.h"
#include "race/game_glue.h"
#include "race/gfx_content.h"
#include "race/hud.h"
#include "race/race_controls.h"
#include "race/race_hooks.h"
#include "race/race_loop.h"
#include "race/race_order.h"
#include "race/race_setup.h"
#include "race/race_setup_detail.h"
#include "renderer/drender.h"
#include "renderer/view.h"
#include "scene/cameras.h"
#include "scene/engine_settings.h"
#include "scene/objects.h"
#include "scene_draw/projection.h"
#include "shell/config_values.h"

#include <cmath>

namespace {

enum : uint32_t {
    ACTION_VIEW_PREVIOUS = 15,
    ACTION_VIEW_NEXT = 16,
    ACTION_LOOK_BACK = 17,
    ACTION_NEXT_CAR = 18,
    ACTION_FIRST_HUMAN = 19,
    CAR_FLAG_SWITCHED = 0x8, // the cameras went to television at its finish
    VIEW_OUTSIDE = 2,        // the car drawing's view byte: seen from outside
    VIEW_ASSISTED = 6,
};

constexpr float kCarRadius = 3.0f; // m
// Both tables are indexed by the car detail setting, 0 to 3, and hold model levels. At setting 2
// the focus car gets level 0 and the others level 1; at 3 they all get level 0.
constexpr uint32_t kOtherLevels[4] = {2, 1, 1, 0};
constexpr uint32_t kFocusLevels[4] = {1, 1, 0, 0};

struct DisplayState {
    uint32_t cameraMode = 0;
    uint32_t subMode = 0;
    VIEW* view = nullptr;
    // Grid index of the car the display belongs to, or -1 for none. The camera may follow another
    // car, held in target.carIndex.
    int32_t focus = -1;
    CAM_TARGET target{};
    int32_t countdown = -1;
    uint32_t switchTime = 0;
    float outline[PHY_MAX_CARS][GAME_OUTLINE_POINTS][3] = {};
    // Points in each car's outline; 0 means there is none to draw.
    int32_t outlineCount[PHY_MAX_CARS] = {};
};

DisplayState g_raceDisplay;

bool liveRun() { return !(RaceSetup.State & STATE_REPLAY); }

void activateView()
{
    if (!g_raceDisplay.view)
        return;
    view_Activate(g_raceDisplay.view);
    if (g_raceDisplay.view->camera)
        ge_CameraSetCurrent(g_raceDisplay.view->camera);
}

void effectsStep(uint32_t time)
{
    if (race_EffectHooks().update)
        race_EffectHooks().update(time);
}

// Gives 0 when the car has no model loaded or the model has no object to give, and callers take 0
// as nothing to work on.
uint32_t carObject(const PHY_CAR& car)
{
    GFX_CAR* model = static_cast<GFX_CAR*>(car.loadedModel);
    uint32_t object = 0;
    return model && gfx_CarGetObject(&model, 0, &object) ? object : 0;
}

// A car model's level of detail (0 finest) and whether the engine may
// change it with distance.
void setCarDetail(const PHY_CAR& car, uint32_t level, uint32_t levelFlag)
{
    if (const uint32_t body = carObject(car)) {
        ge_ObjectSetLevel(body, level);
        ge_ObjectSetLevelFlag(body, levelFlag);
    }
}

} // namespace

uint32_t game_CameraMode() { return g_raceDisplay.cameraMode; }

uint32_t game_CameraSubMode() { return g_raceDisplay.subMode; }

void game_SetCameraMode(uint32_t mode) { g_raceDisplay.cameraMode = mode; }

void game_SetRaceView(VIEW* view) { g_raceDisplay.view = view; }

void game_SetFocusCar(int32_t grid)
{
    // An index outside the table means no focus. The target's index is unsigned and cannot hold
    // -1, so it falls back to car 0.
    g_raceDisplay.focus = grid >= 0 && grid < int32_t(PHY_MAX_CARS) ? grid : -1;
    g_raceDisplay.target.carIndex = uint8_t(g_raceDisplay.focus < 0 ? 0 : g_raceDisplay.focus);
}

int32_t game_FocusCar() { return g_raceDisplay.focus; }

CAM_TARGET* game_CameraTarget() { return &g_raceDisplay.target; }

void game_DisplayReset()
{
    VIEW* view = g_raceDisplay.view;
    g_raceDisplay = DisplayState{};
    g_raceDisplay.view = view;
}

uint32_t game_CarDetailLevel(uint32_t carDetail, bool focus)
{
    const uint32_t setting = carDetail < 4 ? carDetail : 3;
    return focus ? kFocusLevels[setting] : kOtherLevels[setting];
}

void game_DetailApply()
{
    const ConfigSettings& s = main_Settings;
    const uint32_t trackDetail = s.trackDetail < 0 ? 0u : s.trackDetail > 3 ? 3u : uint32_t(s.trackDetail);
    // The engine's scale runs the other way: setting 3 becomes 0 and setting 0 becomes 3.
    ge_SetDetailLevel(3 - trackDetail);
    const uint32_t carDetail = s.carDetail < 0 ? 0u : uint32_t(s.carDetail);
    for (uint32_t i = 0; i < race_PlayerCount(); ++i)
        setCarDetail(RaceSetup.Cars[i], game_CarDetailLevel(carDetail, false), 1);
    // Has to follow the loop, which has just given this car the level and flag of the others.
    if (g_raceDisplay.focus >= 0)
        setCarDetail(RaceSetup.Cars[g_raceDisplay.focus], game_CarDetailLevel(carDetail, true), 0);
    const uint32_t a = RaceSetup.GfxAdvanced;
    ge_SetDetailOptionD(a & 0x1 ? 1 : 0);
    const RaceEffectHooks& effects = race_EffectHooks();
    if (effects.skidmarks)
        effects.skidmarks(a & 0x2 ? 1 : 0);
    ge_SetDetailOptionA(a & 0x4 ? 1 : 0);
    ge_SetDetailOptionB(a & 0x8 ? 1 : 0);
    if (effects.lensFlares)
        effects.lensFlares(a & 0x10 ? 1 : 0);
    // This bit works in reverse of its neighbours: set, it passes 0.
    ge_SetSkyDetail(a & 0x40 ? 0 : 1);
    if (drender_IsInitiated())
        drender_SetVSync(a & 0x80 ? 1 : 0);
}

int32_t game_CountdownSeconds(uint32_t stepCount, uint32_t finishCountdown)
{
    int32_t shown = -1;
    // The subtraction is unsigned, so a finish step already passed wraps round: 1000 - 1001 gives
    // 4294967295, which fails the range test and shows nothing. A finishCountdown of 0 means that
    // no such countdown runs.
    const uint32_t toFinish = finishCountdown - stepCount;
    if (finishCountdown && toFinish < GAME_COUNTDOWN_STEPS)
        shown = int32_t(toFinish / GAME_STEPS_PER_SECOND);
    const uint32_t toLimit = GAME_LAST_SHOWN_STEP - stepCount;
    // The race's step limit is counted the same way, and the nearer of the two ends is shown. The
    // division rounds down, so the last second shows 0; -1 means neither is near.
    if (toLimit < GAME_COUNTDOWN_STEPS) {
        const int32_t limit = int32_t(toLimit / GAME_STEPS_PER_SECOND);
        if (shown < 0 || limit < shown)
            shown = limit;
    }
    return shown;
}

int32_t game_CountdownWord() { return g_raceDisplay.countdown; }

bool game_DisplayCommon(uint32_t session, uint32_t intro)
{
    activateView();
    // The result is tested only after the name tags, so these are drawn even when the step fails.
    const uint32_t shown = hud_DisplayStep(0);
    hud_NameTagsDraw();
    if (!shown) {
        LOG_TRACE();
        return false;
    }
    if (!session && !game_CarModelsSelect()) {
        LOG_TRACE();
        return false;
    }
    // The argument is true for the race display alone; session and intro both pass false.
    if (!game_RenderFrame(!session && !intro)) {
        LOG_TRACE();
        return false;
    }
    return true;
}

bool game_DisplaySession()
{
    activateView();
    effectsStep(RaceSetup.RunTicks);
    return game_DisplayCommon(1, 0);
}

bool game_DisplayIntro()
{
    activateView();
    effectsStep(RaceSetup.PhaseTime);
    game_DetailApply();
    return game_DisplayCommon(0, 1);
}

bool game_DisplayRace()
{
    activateView();
    effectsStep(RaceSetup.PhaseTime);
    game_DetailApply();
    // Cleared on each live frame, so the number goes away once the focus car finishes or is no
    // longer a human's. A replay leaves the word as it was.
    if (liveRun()) {
        g_raceDisplay.countdown = -1;
        if (g_raceDisplay.focus >= 0 && RaceSetup.Cars[g_raceDisplay.focus].playerType == PHY_PLAYER_HUMAN && !race_CarFinished(g_raceDisplay.focus))
            g_raceDisplay.countdown = game_CountdownSeconds(RaceSetup.StepCount, race_FinishCountdown());
    }
    return game_DisplayCommon(0, 0);
}

// The order matters: the switch at the finish, the followed car, the view actions, the limits on
// views, and last the overrides. cameraMode keeps the chosen view, while subMode holds what this
// step really uses.
void game_CameraStep(uint32_t modeArgument, uint32_t time, float seconds)
{
    const uint32_t n = race_PlayerCount();
    for (uint32_t i = 0; i < n; ++i) {
        PHY_CAR& car = RaceSetup.Cars[i];
        for (uint8_t& view : car.cameraDraw)
            view = (car.carFlags & PHY_CARFLAG_ASSISTS) ? VIEW_ASSISTED : VIEW_OUTSIDE;
    }
    CameraRecord* record = cam_Record(0);
    if (!record)
        return;
    if (g_raceDisplay.focus < 0 || n == 0) {
        g_raceDisplay.subMode = CAM_MODE_FREE;
        cam_Update(0, CAM_MODE_FREE, time, seconds);
        return;
    }
    PHY_CAR& focus = RaceSetup.Cars[g_raceDisplay.focus];
    // The flag makes this switch happen once, so a view picked after the finish is not taken away
    // again. A live run first saves the mode in viewMode; a replay leaves that word alone.
    if (race_CarFinished(uint32_t(g_raceDisplay.focus)) && !(focus.carFlags & CAR_FLAG_SWITCHED)) {
        if (liveRun())
            focus.viewMode = g_raceDisplay.cameraMode;
        g_raceDisplay.cameraMode = CAM_MODE_TELEVISION;
        focus.carFlags |= CAR_FLAG_SWITCHED;
    }
    // Signed and 64 bits wide so that -1 can stand for no mode: it differs from any widened
    // uint32_t, and a change to the next car thus sets viewChanged even if the mode stays the
    // same.
    int64_t oldMode = g_raceDisplay.cameraMode;
    uint32_t followed = g_raceDisplay.target.carIndex < n ? g_raceDisplay.target.carIndex : uint32_t(g_raceDisplay.focus);
    if (ginput_ActionPressed(ACTION_NEXT_CAR, nullptr) && n > 1) {
        followed = (followed + 1) % n;
        oldMode = -1;
        g_raceDisplay.switchTime = RaceSetup.StepCount;
    }
    if (ginput_ActionPressed(ACTION_FIRST_HUMAN, nullptr))
        for (uint32_t i = 0; i < n; ++i)
            if (RaceSetup.Cars[i].playerType == PHY_PLAYER_HUMAN) {
                followed = i;
                break;
            }
    // Passes over cars out of the race. The count k ends the search after n steps when all of them
    // are out.
    for (uint32_t k = 0; k < n && (RaceSetup.Cars[followed].carFlags & PHY_CARFLAG_OUT_OF_RACE); ++k)
        followed = (followed + 1) % n;
    g_raceDisplay.target.carIndex = uint8_t(followed);
    record->target = &g_raceDisplay.target;
    if (ginput_ActionPressed(ACTION_VIEW_NEXT, nullptr)) {
        g_raceDisplay.cameraMode = cam_ViewNext(g_raceDisplay.cameraMode);
        // The choice is stored with the focus car, even while another car is followed.
        focus.viewMode = g_raceDisplay.cameraMode;
    }
    if (ginput_ActionPressed(ACTION_VIEW_PREVIOUS, nullptr)) {
        g_raceDisplay.cameraMode = cam_ViewPrev(g_raceDisplay.cameraMode);
        focus.viewMode = g_raceDisplay.cameraMode;
    }
    // Only a person's own car has a driver's eye to look through.
    if (RaceSetup.Cars[followed].playerType != PHY_PLAYER_HUMAN && g_raceDisplay.cameraMode == CAM_MODE_EYE)
        g_raceDisplay.cameraMode = cam_ViewNext(g_raceDisplay.cameraMode);
    g_raceDisplay.cameraMode = cam_ViewAllowed(g_raceDisplay.cameraMode);
    uint32_t sub =
        modeArgument == CAM_MODE_SWOOP || modeArgument == CAM_MODE_TRACK_FLIGHT ? modeArgument : g_raceDisplay.cameraMode;
    if (oldMode != int64_t(g_raceDisplay.cameraMode))
        record->viewChanged = 1;
    if (sub == CAM_MODE_TRACK_FLIGHT || sub == CAM_MODE_TELEVISION)
        cam_ViewKindForCar(record);
    // Looking back replaces only this step's mode, so letting go returns to the view in
    // cameraMode.
    if (liveRun() && modeArgument != CAM_MODE_TRACK_FLIGHT && ginput_ActionHeld(ACTION_LOOK_BACK, nullptr))
        sub = CAM_MODE_LOOK_BACK;
    g_raceDisplay.subMode = sub;
    cam_Update(0, sub, time, seconds);
}

uint32_t game_CarInView(uint32_t grid)
{
    if (grid >= PHY_MAX_CARS)
        return 0;
    const PHY_CAR& car = RaceSetup.Cars[grid];
    if (!carObject(car) || !car.dyn.bodyTransform)
        return 0;
    const GE_VECTOR centre = car.dyn.bodyTransform->position;
    return ge_SphereVisible(&centre, kCarRadius);
}

// Cars the camera does not follow need their ground unless a flag rules them out. For the followed
// car the mode the record last used decides, and in the television and track flight modes its
// tvKind as well.
uint32_t game_CarGroundNeeded(uint32_t grid)
{
    if (grid >= PHY_MAX_CARS)
        return 0;
    const PHY_CAR& car = RaceSetup.Cars[grid];
    if (car.carFlags & (PHY_CARFLAG_OUT_OF_RACE | PHY_CARFLAG_ASSISTS))
        return 0;
    const CameraRecord* record = cam_Record(0);
    if (!record || !record->target || record->target->carIndex != grid)
        return 1;
    switch (record->activeMode) {
    case CAM_MODE_EYE:
    case CAM_MODE_BONNET:
    case CAM_MODE_ROOF:
    case CAM_MODE_LOOK_BACK: return 0;
    case CAM_MODE_TELEVISION:
    case CAM_MODE_TRACK_FLIGHT: {
        const int32_t kind = int32_t(record->tvKind);
        return kind == 0 || kind == 1 || kind == 7 ? 0 : 1;
    }
    default: return 1;
    }
}

void game_CarAmbient(PHY_CAR* car, uint32_t phaseTime)
{
    if (!car || !car->dyn.bodyTransform)
        return;
    const float t = float(phaseTime) * 0.0001f;
    const float w = sim_Sin(0.15341464f * t) + sim_Sin(0.11867925f * t);
    const float x = car->dyn.bodyTransform->position.x;
    const float z = car->dyn.bodyTransform->position.z;
    const float a = sim_Sin(0.07578313f * x) + sim_Sin(0.04952756f * x);
    const float b = sim_Sin(0.07578313f * z) + sim_Sin(0.04952756f * z);
    // Each of a, b and w is a sum of two sines and lies within -2 to 2, so m runs from 1 to 13.
    // The division by 13 then keeps both factors between a thirteenth of the track's value and the
    // whole of it; with all sines at 0 the share is 7/13.
    const float m = a + b + w + 7.0f;
    car->ambientFactor = RaceSetup.TrackWeatherFactor * m / 13.0f;
    car->wetGripBase = RaceSetup.RainLevel * m / 13.0f;
    const float dx = b + w;
    // As a - w is no less than -4, the 4.1 keeps dz at 0.1 or more, and the direction never turns
    // towards negative z.
    const float dz = a + 4.1f - w;
    const float length = std::sqrt(dx * dx + dz * dz);
    // Without a length the direction has nowhere to point: it stays.
    if (length > 0.0f) {
        car->ambientDirection[0] = dx / length;
        car->ambientDirection[1] = 0.0f;
        car->ambientDirection[2] = dz / length;
    }
}

void game_TrackUpdate()
{
    uint32_t lightCount = 0;
    const CAM_LIGHT* lights = content_TrackLightMap(&lightCount);
    // The race's track as the physics has it.
    const WCOL_MAP* map = phy_GetRace().map;
    for (uint32_t i = 0; i < race_PlayerCount(); ++i) {
        PHY_CAR& car = RaceSetup.Cars[i];
        // Cleared before the tests, so a car passed over below does not hand out its outline from
        // an earlier update.
        g_raceDisplay.outlineCount[i] = 0;
        if (!map || !game_CarInView(i) || !game_CarGroundNeeded(i))
            continue;
        cam_GroundQuadSelect(i);
        cam_GroundQuadBuild(lights, lightCount, map, car.carData, &car);
        const int32_t points = cam_GroundOutlineBuild(map, car.carData, &car, g_raceDisplay.outline[i]);
        if (points > 0)
            g_raceDisplay.outlineCount[i] = points;
    }
    // A loop of its own, because the one above skips cars out of view and these values are wanted
    // for them too.
    for (uint32_t i = 0; i < race_PlayerCount(); ++i)
        game_CarAmbient(&RaceSetup.Cars[i], RaceSetup.PhaseTime);
    extraobj_Update(float(RaceSetup.StepLength));
}

// The pointer leads into the shared state, three floats a point, and its contents last until the
// next game_TrackUpdate or reset. On 0 the outputs are left untouched.
uint32_t game_CarGroundPolygon(uint32_t grid, const float** points, int32_t* count)
{
    if (grid >= PHY_MAX_CARS || !points || !count || g_raceDisplay.outlineCount[grid] <= 0)
        return 0;
    *points = &g_raceDisplay.outline[grid][0][0];
    *count = g_raceDisplay.outlineCount[grid];
    return 1;
}
