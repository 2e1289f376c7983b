#include "race/game_glue.h"

#include "foundation/error_reporter.h"
#include "foundation/strings.h"
#include "race/race_display.h"
#include "race/gfx_content.h"
#include "race/race_hooks.h"
#include "race/race_setup.h"
#include "race/frame_clock.h"
#include "race/camera.h"
#include "race/race_setup_detail.h"
#include "renderer/drender.h"
#include "renderer/geodraw.h"
#include "renderer/geodraw_3d.h"
#include "renderer/gfx_draw.h"
#include "renderer/snapshot.h"
#include "scene/cameras.h"
#include "scene/engine_settings.h"
#include "scene/objects.h"
#include "scene/tmat3.h"
#include "shell/config_values.h"
#include "shell_media/control_layout.h"
#include "shell/control_table.h"
#include "shell/file_load.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr float kMouseTurn = 0.0017453292f; // rad per mouse unit
constexpr float kFineTurn = 5.0f;
constexpr float kCoarseTurn = 30.0f;

struct GlueState {
    char* frameName = nullptr;
    uint32_t mirror = 0; // the frame being shown has the race's mirrors
    uint32_t snapshotLock = 0;
    float turn[3] = {};
};

GlueState g_gameGlue;

bool held(uint32_t handle) { return hdl_GetFlag0(handle) != 0; }

// What a view value does to one model: -1 leaves it, 0 hides, 1 shows; and
// whether its second flag is set.
struct ModelShow {
    int8_t first, second;
    bool firstFlag, secondFlag;
};

enum : uint32_t { VIEW_HIDDEN = 0 }; // a view value that hides both models

bool modelShow(uint32_t view, ModelShow* out)
{
    switch (view) {
    case 0:
    case 3: *out = {0, 0, false, false}; return true;
    case 1: *out = {0, 1, false, false}; return true;
    case 2: *out = {1, 0, false, false}; return true;
    case 5: *out = {0, 1, false, true}; return true;
    case 6: *out = {1, 0, true, false}; return true;
    default: return false;
    }
}

// Whether the race camera sits inside a car's body or so near it that the
// camera's near plane can cut the body (a chase camera just above the roof
// of the car behind, or a trackside camera a car brushes past). Such a body
// is drawn as its cut: from a few centimetres above a roof, one flat panel
// fills the lower screen and changes shape with every move. The car is left
// out of that view instead, the conservative choice: fading would need a
// translucent draw of a cut model, which the engine does not make (its own
// translucent pass skips cut objects for the same reason), and moving the
// camera clear would make the player's view jump whenever a car comes close.
// Only the drawing changes; the camera and the race do not. The body's own
// vertices give its box, so a car merely near the camera stays in view.
bool lensReachesBody(uint32_t camera, uint32_t body)
{
    TMAT3 eye{}, m{};
    float reach = 0.0f;
    GE_VECTOR* points = nullptr;
    uint32_t count = 0;
    if (!camera || !body || !ge_CameraGetMatrix(camera, &eye) || !ge_CameraNearReach(camera, &reach) ||
        !ge_ObjectGetMatrix(body, &m) || !ge_ObjectGetLODVertices(&points, &count, body, 0) || !points || !count)
        return false;
    GE_VECTOR low = points[0], high = points[0];
    for (uint32_t i = 1; i < count; ++i) {
        low = {std::min(low.x, points[i].x), std::min(low.y, points[i].y), std::min(low.z, points[i].z)};
        high = {std::max(high.x, points[i].x), std::max(high.y, points[i].y), std::max(high.z, points[i].z)};
    }
    // The camera in the body's axes (the rows are unit and square to each other).
    const GE_VECTOR d = {eye.position.x - m.position.x, eye.position.y - m.position.y, eye.position.z - m.position.z};
    const float local[3] = {gevec_Dot(d, m.xAxis), gevec_Dot(d, m.yAxis), gevec_Dot(d, m.zAxis)};
    const float lo[3] = {low.x, low.y, low.z}, hi[3] = {high.x, high.y, high.z};
    float squared = 0.0f;
    for (int k = 0; k < 3; ++k) {
        const float out = local[k] < lo[k] ? lo[k] - local[k] : local[k] > hi[k] ? local[k] - hi[k] : 0.0f;
        squared += out * out;
    }
    return squared <= reach * reach;
}

void applyModel(uint32_t object, int8_t shown, bool flag)
{
    if (!object)
        return;
    if (shown)
        ge_ObjectShow(object);
    else
        ge_ObjectHide(object);
    if (flag)
        ge_ObjectSetFlag2(object);
    else
        ge_ObjectClearFlag2(object);
}

} // namespace

void game_TypeReset() { RaceSetup.GameType = 0; }

uint32_t game_IngameMenuCreate()
{
    const RaceFrontEndHooks& h = race_FrontEndHooks();
    return h.menuCreate ? h.menuCreate() : 1;
}

uint32_t game_IngameMenuDelete()
{
    const RaceFrontEndHooks& h = race_FrontEndHooks();
    return h.menuDelete ? h.menuDelete() : 1;
}

uint32_t game_IngameMenuInput(float seconds)
{
    const RaceFrontEndHooks& h = race_FrontEndHooks();
    return h.menuInput ? h.menuInput(seconds) : 1;
}

uint32_t game_IngameMenuUpdate(float seconds)
{
    const RaceFrontEndHooks& h = race_FrontEndHooks();
    return h.menuUpdate ? h.menuUpdate(seconds) : 1;
}

uint32_t game_IngameMenuRun(float seconds)
{
    const RaceFrontEndHooks& h = race_FrontEndHooks();
    return h.menuRun ? h.menuRun(seconds) : 1;
}

void game_SetFrameSaveName(char* name) { g_gameGlue.frameName = name; }

void game_SaveFrame()
{
    if (g_gameGlue.frameName && g_gameGlue.frameName[0] && !held(GAME_KEY_LEFT_SHIFT) && !held(GAME_KEY_RIGHT_SHIFT) &&
        snapshot_SaveFrame(g_gameGlue.frameName))
        str_IncrementNumber(g_gameGlue.frameName);
}

void game_LoadingBar(float progress)
{
    if (drender_IsInitiated() && gfx_DrawLoadingIndicatorPlatform(progress))
        game_SaveFrame();
}

namespace {

// Either mirror needs the race's mirror flag, the setting, and a camera
// that is neither swooping nor looking back.
bool mirrorAllowed(uint32_t mirror, uint32_t subMode)
{
    return mirror && subMode != CAM_MODE_SWOOP && subMode != CAM_MODE_LOOK_BACK && main_Settings.rearMirror;
}

} // namespace

uint32_t game_RearMirrorWanted(uint32_t mirror, uint32_t cameraMode, uint32_t subMode)
{
    return mirrorAllowed(mirror, subMode) &&
           (cameraMode == CAM_MODE_EYE || cameraMode == CAM_MODE_BONNET || cameraMode == CAM_MODE_ROOF);
}

uint32_t game_FrontMirrorWanted(uint32_t mirror, uint32_t cameraMode, uint32_t subMode)
{
    return mirrorAllowed(mirror, subMode) && cameraMode == CAM_MODE_NEAR_CHASE;
}

uint32_t game_RenderFrame(uint32_t mirror)
{
    DRENDER_SCREEN screen{};
    drender_GetScreen(&screen);
    ge_ViewportSet(0, 0, int32_t(screen.width), int32_t(screen.height), 1.0f, 0, 0);
    g_gameGlue.mirror = mirror;
    return 1;
}

void game_FrameShown(bool shown)
{
    if (!shown)
        return;
    const uint32_t mirror = g_gameGlue.mirror;
    if (g_gameGlue.frameName && g_gameGlue.frameName[0]) {
        game_DrawPassValue(0);
        game_SaveFrame();
    }
    gd_SetRearViewMirror(game_RearMirrorWanted(mirror, game_CameraMode(), game_CameraSubMode()));
    gd_SetRearViewMirrorFront(game_FrontMirrorWanted(mirror, game_CameraMode(), game_CameraSubMode()));
    if (gd_BeginDraw() != 1)
        return;
    gd_Draw3D();
    gd_Draw2D();
    gd_DrawDebug();
    gd_EndDraw();
}

void game_CarModelsShow(uint32_t viewValue, uint32_t firstModel, uint32_t secondModel)
{
    ModelShow s;
    if (!modelShow(viewValue, &s))
        return;
    applyModel(firstModel, s.first, s.firstFlag);
    applyModel(secondModel, s.second, s.secondFlag);
}

bool game_CarModelsSelect()
{
    const CameraRecord* record = cam_Record(0);
    const uint32_t camera = record ? record->camera : 0;
    const uint32_t viewed = record && record->target ? record->target->carIndex : uint32_t(PHY_MAX_CARS);
    for (uint32_t i = 0; i < race_PlayerCount(); ++i) {
        PHY_CAR& car = RaceSetup.Cars[i];
        if (!car.loadedModel)
            continue;
        GFX_CAR* model = static_cast<GFX_CAR*>(car.loadedModel);
        uint32_t first = 0, second = 0;
        gfx_CarGetObject(&model, 0, &first);
        gfx_CarGetObject(&model, 1, &second);
        const bool leftOut = i != viewed && lensReachesBody(camera, first);
        game_CarModelsShow(leftOut ? uint32_t(VIEW_HIDDEN) : car.cameraDraw[0], first, second);
        if (first)
            ge_ObjectSetOwnerIndex(first, i);
    }
    return true;
}

void game_SetSnapshotLock(uint32_t lock) { g_gameGlue.snapshotLock = lock; }

uint32_t game_SnapshotCheck(PlayerControl* record)
{
    if (!record || !record->layout || g_gameGlue.snapshotLock == 1)
        return 1;
    if (!ctrllayout_Apply(record)) {
        LOG_TRACE();
        return 0;
    }
    if (record->values[ACTION_SNAPSHOT] > GINPUT_ON_LEVEL && snapshot_TakeNext()) {
        // The time the shot took is no time of the game.
        double seconds;
        uint32_t ticks;
        game_FrameTimeGet(&seconds, &ticks);
    }
    return 1;
}

void game_ReadCameraTurn()
{
    g_gameGlue.turn[0] = g_gameGlue.turn[1] = g_gameGlue.turn[2] = 0.0f;
    const float step = held(GAME_KEY_LEFT_SHIFT) ? kFineTurn : kCoarseTurn;
    if (held(GAME_MOUSE_LEFT))
        g_gameGlue.turn[0] = -step;
    if (held(GAME_MOUSE_RIGHT))
        g_gameGlue.turn[0] = step;
}

const float* game_CameraTurn() { return g_gameGlue.turn; }

void game_FreeCameraMove(uint32_t camera)
{
    const float yaw = (hdl_GetValue(GAME_MOUSE_X) - hdl_GetValue(GAME_MOUSE_X_NEGATIVE)) * kMouseTurn;
    const float pitch = (hdl_GetValue(GAME_MOUSE_Y) - hdl_GetValue(GAME_MOUSE_Y_NEGATIVE)) * kMouseTurn;
    ge_CameraRotateWorldY(camera, yaw);
    ge_CameraRotateLocalX(camera, pitch);
    const float dt = float(RaceSetup.StepLength);
    ge_CameraMoveAlongX(camera, g_gameGlue.turn[0] * dt);
    ge_CameraMoveAlongY(camera, g_gameGlue.turn[1] * dt);
    ge_CameraMoveAlongZ(camera, g_gameGlue.turn[2] * dt);
}

void* game_SceneFileLoad(uint32_t sceneNumber, uint32_t* size)
{
    char name[64];
    std::snprintf(name, sizeof name, "Data\\Scenes\\%03u.ZQS", sceneNumber);
    return file_Load(name, size);
}

void game_SceneFileFree(void* buffer)
{
    if (buffer)
        file_Free(buffer);
}

uint32_t game_DrawPassValue(uint32_t value)
{
    ge_SetDrawPassValue(value);
    return 1;
}
