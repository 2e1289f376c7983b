/*
 * Keeps one 3D scene for the menus in g_sceneShow, which holds the world, camera, scene file and
 * optional car. fe_ShowOpen builds them in that order and undoes a partial build through
 * fe_ShowClose. fe_ShowStep then advances the scene and sets the car on its carrier again, while
 * fe_ShowSetCar changes the car and leaves the scene alone.
 */
#include "frontend/scene_show.h"

#include "foundation/error_reporter.h"
#include "race/gfx_content.h"
#include "scene/cameras.h"
#include "scene/scene_anim.h"
#include "scene/worlds.h"
#include "scene_draw/gfx_scene.h"

#include <cmath>
#include <string>

namespace {

// The default values are the closed state, which fe_ShowClose restores by assigning a fresh one.
struct ShowState {
    bool open = false;
    uint32_t world = 0, camera = 0;
    GfxSceneFile file;
    GFX_CAR* car = nullptr;
    uint32_t carId = FE_SHOW_NO_CAR;
    std::string sceneFile;
};

ShowState g_sceneShow;

// Makes the camera current before aiming it, because the look-at call acts on the current camera.
// On failure the handle stays in g_sceneShow for fe_ShowClose to delete.
bool aimCamera(const FeShowView& view)
{
    if (!ge_CameraCreate(&g_sceneShow.camera) || !g_sceneShow.camera)
        return false;
    ge_CameraSetCurrent(g_sceneShow.camera);
    ge_CameraSetFOV(g_sceneShow.camera, view.fov);
    ge_CameraSetNear(g_sceneShow.camera, 0.2f);
    ge_CameraSetFar(g_sceneShow.camera, 200.0f);
    GE_VECTOR direction{view.target[0] - view.eye[0], view.target[1] - view.eye[1], view.target[2] - view.eye[2]};
    const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    // With eye and target at one point there is no direction, and the division below would be by
    // zero. An offset of (0, 3, 4) has length 5 and becomes (0, 0.6, 0.8).
    if (length <= 0.0f)
        return false;
    direction = {direction.x / length, direction.y / length, direction.z / length};
    GE_VECTOR up{0, 1, 0};
    const GE_VECTOR position{view.eye[0], view.eye[1], view.eye[2]};
    return ge_CurrentCameraSetLookAt(&direction, &up, &position) != 0;
}

// The car where its carrier, the scene's first object, stands now.
void placeCar()
{
    SCENE* scene = g_sceneShow.file.scene;
    if (!g_sceneShow.car || !scene || !scene_ObjectFirst(scene))
        return;
    // The evaluate call is given only the scene, so scene_ObjectFirst has to select the object
    // beforehand.
    if (const SCENE_OBJECT* carrier = scene_ObjectEvaluate(scene))
        gfx_CarSetMatrix(&g_sceneShow.car, &carrier->transform);
}

// Takes the car out of the world before freeing it. Without a car it only resets the fields.
void freeCar()
{
    if (g_sceneShow.car) {
        gfx_CarRemoveFromWorld(&g_sceneShow.world, &g_sceneShow.car);
        content_CarFreeKeepTextures(&g_sceneShow.car);
    }
    g_sceneShow.car = nullptr;
    g_sceneShow.carId = FE_SHOW_NO_CAR;
}

} // namespace

bool fe_ShowOpen(const char* sceneFile, uint32_t carId, const FeShowView& view)
{
    // Closing comes before the null check, so a null name also ends the running showing.
    fe_ShowClose();
    if (!sceneFile) {
        LOG_NULL_ARG();
        return false;
    }
    // Set before anything is made: fe_ShowClose returns at once when this is false, and a failed
    // step below relies on it to clean up.
    g_sceneShow.open = true;
    if (!gfx_WorldCreate(&g_sceneShow.world) || !aimCamera(view) || !content_SceneFileLoad(&g_sceneShow.file, sceneFile, g_sceneShow.world)) {
        LOG_WARNING("The 3D scene could not be shown", sceneFile);
        fe_ShowClose();
        return false;
    }
    gfx_WorldSetLight(&g_sceneShow.world, 0, 0.45f, 0.45f, 0.5f);
    gfx_WorldSetLight(&g_sceneShow.world, 1, 0.9f, 0.9f, 0.85f);
    ge_CurrentWorldSetLightDirection(-0.4f, -0.8f, 0.45f);
    g_sceneShow.sceneFile = sceneFile;
    gfx_TrackSceneSet(g_sceneShow.file.scene);
    if (carId != FE_SHOW_NO_CAR)
        fe_ShowSetCar(carId);
    // Poses the scene at its start and puts the car on the carrier there, before the first timed
    // step.
    fe_ShowStep(0.0);
    return true;
}

void fe_ShowClose()
{
    if (!g_sceneShow.open)
        return;
    freeCar();
    // Cleared only while it is still this scene, so one set by others since is kept; done before
    // the file is freed, so no pointer to a freed scene stays behind.
    if (gfx_TrackSceneGet() == g_sceneShow.file.scene)
        gfx_TrackSceneSet(nullptr);
    content_SceneFileFree(&g_sceneShow.file);
    if (g_sceneShow.camera)
        ge_CameraDelete(g_sceneShow.camera);
    // The world's objects are gone already; the textures stay, since the
    // menu's own pictures are textures of the same display. The next race's
    // clean-up, or the engine's end, takes them.
    if (g_sceneShow.world)
        ge_WorldDelete(g_sceneShow.world);
    g_sceneShow = ShowState{};
}

bool fe_ShowIsOpen() { return g_sceneShow.open; }
const char* fe_ShowSceneFile() { return g_sceneShow.sceneFile.c_str(); }
uint32_t fe_ShowCar() { return g_sceneShow.carId; }
SCENE* fe_ShowScene() { return g_sceneShow.file.scene; }

bool fe_ShowSetCar(uint32_t carId)
{
    if (!g_sceneShow.open)
        return false;
    // The models' textures stay loaded until the next race (the menu's own
    // pictures share the display's): a car that looks the same as the one
    // shown is not loaded again, so going through the cars of one model
    // loads nothing.
    const uint64_t key = content_CarLookKey(carId);
    // A key of 0 never counts as a match, so such a car is loaded anew.
    if (g_sceneShow.car && key && key == content_CarLookKey(g_sceneShow.carId)) {
        g_sceneShow.carId = carId;
        placeCar();
        return true;
    }
    // The old car goes first, so a failed load leaves no car and FE_SHOW_NO_CAR as the id.
    freeCar();
    if (!gfx_CarLoadPlatform(&g_sceneShow.car, carId, 0, 0, 0) || !gfx_CarPutInWorld(&g_sceneShow.world, &g_sceneShow.car)) {
        LOG_TRACE();
        content_CarFreeKeepTextures(&g_sceneShow.car);
        g_sceneShow.car = nullptr;
        return false;
    }
    g_sceneShow.carId = carId;
    placeCar();
    return true;
}

void fe_ShowStep(double seconds)
{
    SCENE* scene = g_sceneShow.file.scene;
    if (!scene)
        return;
    const double length = scene_GetLength(scene);
    // At 12.5 seconds a scene of length 10 stands at 2.5, passed on as 25000. A scene without
    // length stays at 0, which also avoids fmod by zero.
    const double t = length > 0.0 ? std::fmod(seconds, length) : 0.0;
    gfx_SceneAnimStep(uint32_t(t * 10000.0));
    // After the step, so that the carrier is read at the new time.
    placeCar();
}
