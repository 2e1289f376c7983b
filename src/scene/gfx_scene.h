// The graphics glue's camera and world calls: the race code names cameras by
// a handle it keeps and reaches the scene engine only through these.
#pragma once
#include "scene/records.h"

#include <cstdint>

// The camera's transform; 0 for null arguments or an invalid camera.
uint32_t gfx_CameraSetMatrix(const uint32_t* camera, const TMAT3* matrix);
uint32_t gfx_CameraGetMatrix(const uint32_t* camera, TMAT3* out);
// Degrees; the engine holds it to 10..120.
uint32_t gfx_CameraSetFOV(const uint32_t* camera, float degrees);
uint32_t gfx_CameraSetNear(const uint32_t* camera, float distance);
// The engine keeps the old far plane for 1000 or more, so those ask for the
// farthest it takes.
uint32_t gfx_CameraSetFar(const uint32_t* camera, float distance);
// The current world's light direction; 0 for null or without a world.
uint32_t gfx_WorldGetLightDirection(GE_VECTOR* out);
