/*
 * Applies race settings to engine objects: a new camera gets its lens, and the body of a grid car
 * its level of detail. A car's position is checked against PHY_MAX_CARS before it indexes
 * RaceSetup.Cars.
 */
#include "race/gfx_race.h"

#include "foundation/error_reporter.h"
#include "race/camera_detail.h"
#include "race/race_setup_detail.h"
#include "scene/cameras.h"
#include "scene/objects.h"
#include "scene_draw/gfx_scene.h"

namespace {
constexpr float kNear = 0.1f;         // m
constexpr float kDistanceUnit = 5.0f; // m a step of the track's draw distance
} // namespace

bool gfx_CameraCreate(uint32_t* camera)
{
    if (!camera) {
        LOG_NULL_ARG();
        return false;
    }
    if (!ge_CameraCreate(camera))
        return false;
    ge_CameraSetCurrent(*camera);
    const CameraSettings& s = cam_Settings();
    gfx_CameraSetFOV(camera, s.fov);
    gfx_CameraSetNear(camera, kNear);
    // A draw distance of 100 with a farFactor of 1 puts the far plane at 500 m.
    gfx_CameraSetFar(camera, float(cam_detail::drawDistance()) * s.farFactor * kDistanceUnit);
    return true;
}

uint32_t gfx_CarSetLevel(uint32_t car, uint32_t level)
{
    return car < PHY_MAX_CARS ? ge_ObjectSetLevel(RaceSetup.Cars[car].dyn.bodyObject, level) : 0;
}

uint32_t gfx_CarSetLevelFlag(uint32_t car, uint32_t flag)
{
    return car < PHY_MAX_CARS ? ge_ObjectSetLevelFlag(RaceSetup.Cars[car].dyn.bodyObject, flag) : 0;
}
