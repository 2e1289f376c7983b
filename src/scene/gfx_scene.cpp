/*
 * Passes camera and light requests on to the scene engine once the caller's pointers are known not
 * to be null; a null one is logged and answered with 0.
 */
#include "scene/gfx_scene.h"

#include "foundation/error_reporter.h"
#include "scene/cameras.h"
#include "scene/worlds.h"

namespace {
constexpr float kFarthest = 999.999f; // world units: just inside the engine's limit
}

uint32_t gfx_CameraSetMatrix(const uint32_t* camera, const TMAT3* matrix)
{
    if (!camera || !matrix) {
        LOG_NULL_ARG();
        return 0;
    }
    // Whether the handle names a camera is left to the engine, whose answer is returned as it
    // stands.
    return ge_CameraSetMatrix(*camera, matrix);
}

uint32_t gfx_CameraGetMatrix(const uint32_t* camera, TMAT3* out)
{
    if (!camera || !out) {
        LOG_NULL_ARG();
        return 0;
    }
    return ge_CameraGetMatrix(*camera, out);
}

uint32_t gfx_CameraSetFOV(const uint32_t* camera, float degrees)
{
    if (!camera) {
        LOG_NULL_ARG();
        return 0;
    }
    return ge_CameraSetFOV(*camera, degrees);
}

uint32_t gfx_CameraSetNear(const uint32_t* camera, float distance)
{
    if (!camera) {
        LOG_NULL_ARG();
        return 0;
    }
    return ge_CameraSetNear(*camera, distance);
}

uint32_t gfx_CameraSetFar(const uint32_t* camera, float distance)
{
    if (!camera) {
        LOG_NULL_ARG();
        return 0;
    }
    // A request for 1500 becomes 999.999, while 500 goes through as it is.
    return ge_CameraSetFar(*camera, distance >= 1000.0f ? kFarthest : distance);
}

uint32_t gfx_WorldGetLightDirection(GE_VECTOR* out)
{
    if (!out) {
        LOG_NULL_ARG();
        return 0;
    }
    return ge_CurrentWorldGetLightDirection(out);
}
