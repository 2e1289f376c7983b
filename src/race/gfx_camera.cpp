/*
 * Sets up a camera through the engine. A failed creation returns 0 before the current camera or
 * the lens is touched. A draw distance of 100 and a far factor of 1 give 500 m.
 */
#include "race/gfx_camera.h"

#include "foundation/error_reporter.h"
#include "race/camera_detail.h"
#include "scene/cameras.h"
#include "scene/gfx_scene.h"

namespace {
constexpr float kNear = 0.1f;         // m
constexpr float kDistanceUnit = 5.0f; // m a step of the track's draw distance
} // namespace

uint32_t gfx_CameraCreate(uint32_t* camera)
{
    if (!camera) {
        LOG_NULL_ARG();
        return 0;
    }
    if (!ge_CameraCreate(camera))
        return 0;
    ge_CameraSetCurrent(*camera);
    const CameraSettings& s = cam_Settings();
    gfx_CameraSetFOV(camera, s.fov);
    gfx_CameraSetNear(camera, kNear);
    gfx_CameraSetFar(camera, float(cam_detail::drawDistance()) * s.farFactor * kDistanceUnit);
    return 1;
}
