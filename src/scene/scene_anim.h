// Scene animation files: keyframed motions of scene objects and lights (the
// track's animated objects, the menu scenes). A scene file is checked against
// its size when it is opened; the scene then keeps its own copy of the keys
// and the pointers derived from them beside it. At a scene time each
// object's motion is evaluated into a transform that the caller copies onto
// the engine object it bound to that scene object.
#pragma once
#include "scene/records.h"
#include "scene/spline.h"

#include <cstddef>
#include <cstdint>
#include <vector>

enum : uint32_t {
    SCENE_HEADER_SIZE = 376, // record offsets count from here
    SCENE_OBJECT_SIZE = 176, // then the object's keys
    SCENE_LIGHT_SIZE = 200,  // then the light's keys
    SCENE_CHANNELS = 6,      // x, y, z, heading, pitch, bank (degrees)
    SCENE_NO_HANDLE = 0xFFFFFFFF,
};

extern const char SCENE_MAGIC[]; // "Brimwold Scene v0.2 (C) OBLO"

struct SCENE_OBJECT {
    TMAT3 transform; // evaluated
    uint32_t number; // Data\Objects\%03ld.PDO
    uint32_t handle; // engine object bound at run time; SCENE_NO_HANDLE: none
    int32_t parent;  // index of the parent object, -1 for none
    SPLINE_DATA motion;
};

struct SCENE_LIGHT {
    TMAT3 transform; // evaluated
    float value;
    int32_t number;
    uint32_t handle; // engine light bound at run time
    SPLINE_DATA motion;
};

struct SCENE {
    uint8_t* keys; // the module's copy of the file, which the motions point into
    uint32_t size;
    TMAT3 rootTransform; // identity, or as set by scene_SetRootTransform
    uint32_t rootTransformSet;
    float length; // s
    float time;   // s
    float a, b, c;
    uint32_t d[3], e[3];
    SPLINE_DATA rootMotion;
    TMAT3 root; // evaluated
    uint32_t objectCount;
    SCENE_OBJECT* objects;
    uint32_t lightCount;
    SCENE_LIGHT* lights;
    int32_t objectCursor; // -1 before the first
    int32_t lightCursor;
};

// Checks the file image (magic, counts, record offsets, key sizes, six
// channels, parents before their children) and makes the scene; null with
// the reason reported. The caller keeps and frees its image.
SCENE* scene_Open(const void* image, size_t size);
void scene_Close(SCENE* scene);

// Time = the positive remainder of t by the length (0 for a length of 0). 1.
bool scene_SetTime(SCENE* scene, float t);
float scene_GetTime(const SCENE* scene);
float scene_GetLength(const SCENE* scene);

// The object cursor: the first or next object's number, 0 when none.
uint32_t scene_ObjectFirst(SCENE* scene);
uint32_t scene_ObjectNext(SCENE* scene);
// Binds an engine object to the current object; 0 for handle 0.
bool scene_ObjectSetHandle(SCENE* scene, uint32_t handle);
// Moves to the first object after evaluating the root at the current time;
// the object's engine handle, 0 when there is none.
uint32_t scene_ObjectFirstHandle(SCENE* scene);
uint32_t scene_ObjectNextHandle(SCENE* scene);
// Evaluates the current object at the current time; null without one.
SCENE_OBJECT* scene_ObjectEvaluate(SCENE* scene);

uint32_t scene_LightFirst(SCENE* scene);
uint32_t scene_LightNext(SCENE* scene);
uint32_t scene_LightFirstHandle(SCENE* scene);
uint32_t scene_LightNextHandle(SCENE* scene);
bool scene_LightSetHandle(SCENE* scene, uint32_t handle);
float scene_LightGetValue(const SCENE* scene);
int32_t scene_LightGetNumber(const SCENE* scene);
SCENE_LIGHT* scene_LightEvaluate(SCENE* scene);

bool scene_SetRootTransform(SCENE* scene, const TMAT3* transform);
const TMAT3* scene_GetRootTransform(const SCENE* scene);

float scene_GetA(const SCENE* scene);
// B / A; 0 when A is 0.
float scene_GetBOverA(const SCENE* scene);
float scene_GetC(const SCENE* scene);
const uint32_t* scene_GetD(const SCENE* scene);
const uint32_t* scene_GetE(const SCENE* scene);

// A scene to write.
struct SceneKeyDesc {
    float time = 0.0f;
    SPLINE_CONTROL control{};
    float channels[SCENE_CHANNELS] = {};
};
struct SceneMotionDesc {
    uint32_t flags = 0;
    float endTime = 0.0f;
    std::vector<SceneKeyDesc> keys;
};
struct SceneObjectDesc {
    uint32_t number = 0;
    int32_t parent = -1; // index of an earlier object
    SceneMotionDesc motion;
};
struct SceneLightDesc {
    float value = 0.0f;
    int32_t number = 0;
    SceneMotionDesc motion;
};
struct SceneDesc {
    float length = 0.0f;
    float a = 1.0f, b = 0.0f, c = 0.0f;
    uint32_t d[3] = {}, e[3] = {};
    SceneMotionDesc root;
    std::vector<SceneObjectDesc> objects;
    std::vector<SceneLightDesc> lights;
};
std::vector<uint8_t> scene_Write(const SceneDesc& desc);
