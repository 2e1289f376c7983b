// The scene engine's record pools: one slot table per kind (cameras, lights,
// objects, worlds) of maximum + 1 record pointers, slot 0 never used, with a
// count of live records beside it. Handles are looked up here, records
// created and deleted, and the engine started and stopped.
#pragma once
#include "scene/records.h"

enum : uint32_t {
    GE_DEFAULT_MAX_CAMERAS = 10,
    GE_DEFAULT_MAX_LIGHTS = 100,
    GE_DEFAULT_MAX_OBJECTS = 300,
    GE_DEFAULT_MAX_WORLDS = 10,
    GE_LIMIT_MAX_CAMERAS = 200,
    GE_LIMIT_MAX_LIGHTS = 10000,
    GE_LIMIT_MAX_OBJECTS = 30000,
    GE_LIMIT_MAX_WORLDS = 50,
};

// Only while the engine is not initialised; a value above the kind's limit
// or a call after ge_Init gives 0 and changes nothing.
uint32_t ge_SetMaxCameras(uint32_t maximum);
uint32_t ge_SetMaxLights(uint32_t maximum);
uint32_t ge_SetMaxObjects(uint32_t maximum);
uint32_t ge_SetMaxWorlds(uint32_t maximum);
uint32_t ge_GetMaxObjects();

// The engine's start and end (ge_Init, ge_Exit) are the drawing side's:
// scene_draw/engine_start.h.
bool ge_IsInitiated();

// The record side of ge_Init and ge_Exit: the four slot tables (false at
// the first that cannot be allocated), the initialised flag set once the
// rest of the start has passed, and the tables freed with every state of the
// pools (flag, maxima, current camera and world) back to its first value.
bool ge_TablesAlloc();
void ge_TablesReady();
void ge_TablesFree();

// The slot tables. An alloc frees its earlier table first (with its
// records); a free deletes every record of the kind first and keeps the
// table when that fails; with no table it gives 1 at once.
uint32_t ge_CameraTableAlloc();
uint32_t ge_CameraTableFree();
uint32_t ge_LightTableAlloc();
uint32_t ge_LightTableFree();
uint32_t ge_ObjectTableAlloc();
uint32_t ge_ObjectTableFree();
uint32_t ge_WorldTableAlloc();
uint32_t ge_WorldTableFree();

// 1 when the handle is of that kind, its slot lies in 1..maximum and holds a
// record. ge_ObjectValid warns "ge_ObjectValid: Object doesn't exist." for
// an empty slot of the right kind and range; the others are silent.
uint32_t ge_CameraValid(uint32_t handle);
uint32_t ge_LightValid(uint32_t handle);
uint32_t ge_ObjectValid(uint32_t handle);
uint32_t ge_WorldValid(uint32_t handle);

// The record of a valid handle; 0 for a null out pointer or an invalid handle.
uint32_t ge_CameraGetPointer(GE_CAMERA** out, uint32_t handle);
uint32_t ge_LightGetPointer(GE_LIGHT** out, uint32_t handle);
uint32_t ge_ObjectGetPointer(GE_OBJECT** out, uint32_t handle);
uint32_t ge_WorldGetPointer(GE_WORLD** out, uint32_t handle);

// Creation, deletion and delete-all of each kind: scene/cameras.h,
// scene/lights.h, scene/objects.h, scene/worlds.h.

// Live records of a kind.
uint32_t ge_CameraCount();
uint32_t ge_LightCount();
uint32_t ge_ObjectCount();
uint32_t ge_WorldCount();

// On a camera, object or light handle alike; 0 (null) for any other kind or
// an invalid handle. Cameras and lights are marked moved.
TMAT3* ge_GetMatrixPointer(uint32_t handle);
uint32_t ge_SetMatrix(uint32_t handle, const TMAT3* matrix);
uint32_t ge_SetLookAt(uint32_t handle, GE_VECTOR* direction, GE_VECTOR* up, const GE_VECTOR* position);
