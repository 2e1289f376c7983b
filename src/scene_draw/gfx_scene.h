// The graphics glue's camera and world calls: the race code names cameras by
// a handle it keeps and reaches the scene engine only through these.
#pragma once
#include "renderer/gfx_car.h"
#include "scene/records.h"
#include "scene/scene_anim.h"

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
bool gfx_WorldGetLightDirection(GE_VECTOR* out);

// --- Objects: each takes the handle by pointer and forwards to the engine
// (0 for a null argument, else the engine's result).
uint32_t gfx_ObjectGetMatrixPointer(const uint32_t* object, TMAT3** out); // 1 when non-null
uint32_t gfx_ObjectGetMatrix(const uint32_t* object, TMAT3* out);
uint32_t gfx_ObjectSetMatrix(const uint32_t* object, const TMAT3* matrix);
uint32_t gfx_ObjectSetMatrixByHandle(uint32_t object, const TMAT3* matrix);
// The car's body; 0 for a null car.
uint32_t gfx_CarSetMatrix(GFX_CAR** car, const TMAT3* matrix);
uint32_t gfx_ObjectGetFirstChild(const uint32_t* object, uint32_t* out);
uint32_t gfx_ObjectGetNextChild(const uint32_t* object, uint32_t* out);
uint32_t gfx_ObjectHide(const uint32_t* object);
uint32_t gfx_ObjectShow(const uint32_t* object);
uint32_t gfx_ObjectSetFlag2(const uint32_t* object);
uint32_t gfx_ObjectClearFlag2(const uint32_t* object);
// Into the current world: as its extra object while the world flag is set
// (gfx_SetExtraObjectMode), else into its object lists.
uint32_t gfx_ObjectPutInWorld(const uint32_t* object);
void gfx_SetExtraObjectMode(uint32_t on);

// --- Cameras.
void gfx_CameraDelete(uint32_t* camera); // 1
// Against that camera, or the current one for null.
uint32_t gfx_CameraSphereVisible(const uint32_t* camera, const GE_VECTOR* centre, float radius);
uint32_t gfx_CameraGetZoom(const uint32_t* camera, float* out);
uint32_t gfx_CameraGetMatrixPointer(const uint32_t* camera, TMAT3** out);
// The position row; 0 for null arguments or an invalid camera.
uint32_t gfx_CameraGetPosition(const uint32_t* camera, float* out);

// --- Views: the records the game draws into (one full-screen view, or a
// split's two or four), given by whoever lays them out; null or 0: none.
struct VIEW;
void gfx_SetViews(const VIEW* views, uint32_t count);
// The view number of record n; false when there is no record n.
bool gfx_ViewGetNumber(uint32_t index, uint32_t* out);
// The matrix of the camera of record n; 0 without the record or its camera.
uint32_t gfx_ViewCameraGetMatrix(TMAT3* out, uint32_t index);

// --- Fog and the podium's colours. Each 1.
void gfx_SetFogStart(float value);
// Fog on for a non-zero end, then the end.
void gfx_SetFogEnd(float value);
void gfx_SetFogColour(float red, float green, float blue); // each truncated

// --- Worlds.
// A new engine world made current, fog and the world draw option off; a
// world that cannot be made current is deleted again.
bool gfx_WorldCreate(uint32_t* world);
// Kind 0 the ambient colour, 1 the light colour of the current world.
void gfx_WorldSetLight(const uint32_t* world, uint32_t kind, float red, float green, float blue);
// Every object, the world, then every engine texture.
uint32_t gfx_WorldDelete(uint32_t* world);

// --- The engine's detail switches and the display's vertical sync.
uint32_t gfx_SetSkyDetail(uint32_t value);
void gfx_SetSkyColours(uint32_t first, uint32_t second);
uint32_t gfx_SetDetailLevel(uint32_t value);
uint32_t gfx_SetDetailOptionA(uint32_t value);
uint32_t gfx_SetDetailOptionB(uint32_t value);
uint32_t gfx_SetDetailOptionD(uint32_t value);
uint32_t gfx_SetVSync(uint32_t on);

// --- The track's animated scene (the race's load hands it over; null: none).
void gfx_TrackSceneSet(SCENE* scene);
SCENE* gfx_TrackSceneGet();
// Moves the track scene to the race time (1/10000 s) and every bound object
// to its place in it. 1; 0 without a track scene.
bool gfx_SceneAnimStep(uint32_t raceTime);
// Puts every engine object bound to the scene where its motion is at the
// scene's time.
void gfx_SceneMoveObjects(SCENE* scene);
