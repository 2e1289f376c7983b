/*
 * Passes camera, object, world, fog and detail calls on to the scene engine, turning the handles
 * that callers keep by pointer into plain values and stopping null pointers on the way. The state
 * in glue links calls made at different times: the extra-object mode, the view records and the
 * track scene are set by one call and read by later ones. Until they are set there are no views,
 * no track scene, and objects go into the world's ordinary lists. Animation runs from race time to
 * scene time, and from there to the matrices of the bound engine objects.
 */
#include "scene_draw/gfx_scene.h"

#include "foundation/error_reporter.h"
#include "renderer/drender.h"
#include "renderer/view.h"
#include "scene/cameras.h"
#include "scene/engine.h"
#include "scene/engine_settings.h"
#include "scene/objects.h"
#include "scene/worlds.h"
#include "scene_draw/projection.h"
#include "scene_draw/textures.h"

namespace {

constexpr float kFarthest = 999.999f; // world units: just inside the engine's limit

struct GlueState {
    uint32_t extraObjects; // objects put into the world become its extra object
    SCENE* trackScene;
    // Borrowed, not copied: the records must stay in place until gfx_SetViews is called again, and
    // changes to them show at once.
    const VIEW* views;
    // Stays 0 while views is null, so a bounds test against it covers both.
    uint32_t viewCount;
};

GlueState glue;

// Forwards the handle behind a non-null pointer; 0 with a report for null.
template <typename Call>
uint32_t withHandle(const uint32_t* handle, Call call)
{
    if (!handle) {
        LOG_NULL_ARG();
        return 0;
    }
    // Only the pointer is tested; a handle of 0 still goes to the engine, whose answer is
    // returned.
    return call(*handle);
}

// The transform inside a record found by handle; 1 when there is one.
template <typename Record>
uint32_t matrixPointer(const uint32_t* handle, TMAT3** out, uint32_t (*getPointer)(Record**, uint32_t))
{
    if (!out) {
        LOG_NULL_ARG();
        return 0;
    }
    *out = nullptr;
    // By now *out is null, so a null handle or a failed lookup leaves the caller with null and not
    // an old pointer. On success it points into the engine's own record: writes through it change
    // that record, and it is good only as long as the record exists.
    return withHandle(handle, [out, getPointer](uint32_t h) {
        Record* r = nullptr;
        if (getPointer(&r, h) && r)
            *out = &r->transform;
        return *out ? 1u : 0u;
    });
}

} // namespace

uint32_t gfx_CameraSetMatrix(const uint32_t* camera, const TMAT3* matrix)
{
    if (!camera || !matrix) {
        LOG_NULL_ARG();
        return 0;
    }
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
    return withHandle(camera, [degrees](uint32_t h) { return ge_CameraSetFOV(h, degrees); });
}

uint32_t gfx_CameraSetNear(const uint32_t* camera, float distance)
{
    return withHandle(camera, [distance](uint32_t h) { return ge_CameraSetNear(h, distance); });
}

uint32_t gfx_CameraSetFar(const uint32_t* camera, float distance)
{
    // A request of 1500 becomes 999.999, while 800 passes through as it is.
    return withHandle(
        camera, [distance](uint32_t h) { return ge_CameraSetFar(h, distance >= 1000.0f ? kFarthest : distance); });
}

bool gfx_WorldGetLightDirection(GE_VECTOR* out)
{
    if (!out) {
        LOG_NULL_ARG();
        return false;
    }
    return ge_CurrentWorldGetLightDirection(out);
}

uint32_t gfx_ObjectGetMatrixPointer(const uint32_t* object, TMAT3** out)
{
    return matrixPointer<GE_OBJECT>(object, out, ge_ObjectGetPointer);
}

uint32_t gfx_ObjectGetMatrix(const uint32_t* object, TMAT3* out)
{
    return withHandle(object, [out](uint32_t h) { return ge_ObjectGetMatrix(h, out); });
}

uint32_t gfx_ObjectSetMatrix(const uint32_t* object, const TMAT3* matrix)
{
    return withHandle(object, [matrix](uint32_t h) { return ge_ObjectSetMatrix(h, matrix); });
}

uint32_t gfx_ObjectSetMatrixByHandle(uint32_t object, const TMAT3* matrix)
{
    return ge_ObjectSetMatrix(object, matrix);
}

uint32_t gfx_CarSetMatrix(GFX_CAR** car, const TMAT3* matrix)
{
    // Both levels are tested, as the caller passes the address of its car pointer and that pointer
    // may itself be null.
    if (!car || !*car) {
        LOG_NULL_ARG();
        return 0;
    }
    return ge_ObjectSetMatrix((*car)->body, matrix);
}

uint32_t gfx_ObjectGetFirstChild(const uint32_t* object, uint32_t* out)
{
    return withHandle(object, [out](uint32_t h) { return ge_ObjectGetFirstChild(out, h); });
}

uint32_t gfx_ObjectGetNextChild(const uint32_t* object, uint32_t* out)
{
    // The handle here is the child found last, not the parent: start with gfx_ObjectGetFirstChild
    // on the parent, then pass each child in turn.
    return withHandle(object, [out](uint32_t h) { return ge_ObjectGetNextSibling(out, h); });
}

uint32_t gfx_ObjectHide(const uint32_t* object) { return withHandle(object, ge_ObjectHide); }
uint32_t gfx_ObjectShow(const uint32_t* object) { return withHandle(object, ge_ObjectShow); }
uint32_t gfx_ObjectSetFlag2(const uint32_t* object) { return withHandle(object, ge_ObjectSetFlag2); }
uint32_t gfx_ObjectClearFlag2(const uint32_t* object) { return withHandle(object, ge_ObjectClearFlag2); }

void gfx_SetExtraObjectMode(uint32_t on) { glue.extraObjects = on; }

void gfx_SetViews(const VIEW* views, uint32_t count)
{
    glue.views = views;
    // gfx_SetViews(nullptr, 4) leaves a count of 0, so the index tests below never let a null
    // array be read.
    glue.viewCount = views ? count : 0;
}

bool gfx_ViewGetNumber(uint32_t index, uint32_t* out)
{
    if (!out) {
        LOG_NULL_ARG();
        return false;
    }
    // Records count from 0: with two views, 0 and 1 succeed and 2 fails, leaving *out untouched.
    if (index >= glue.viewCount)
        return false;
    *out = glue.views[index].number;
    return true;
}

uint32_t gfx_ViewCameraGetMatrix(TMAT3* out, uint32_t index)
{
    if (!out) {
        LOG_NULL_ARG();
        return 0;
    }
    // The index is tested first, since the record may be read only when it is in range. A camera
    // of 0 means the view has none; neither case is reported as an error.
    if (index >= glue.viewCount || glue.views[index].camera == 0)
        return 0;
    return ge_CameraGetMatrix(glue.views[index].camera, out);
}

uint32_t gfx_ObjectPutInWorld(const uint32_t* object)
{
    // The mode is read at the moment of the call, so switching it affects later objects and moves
    // none already placed.
    return withHandle(object, [](uint32_t h) {
        return glue.extraObjects ? ge_CurrentWorldSetExtraObject(h) : ge_ObjectPutInCurrentWorld(h);
    });
}

void gfx_CameraDelete(uint32_t* camera)
{
    if (camera)
        ge_CameraDelete(*camera);
}

uint32_t gfx_CameraSphereVisible(const uint32_t* camera, const GE_VECTOR* centre, float radius)
{
    // Null is a valid choice here, so this does not go through withHandle, which would report it.
    return camera ? ge_CameraSphereVisible(*camera, centre, radius) : ge_SphereVisible(centre, radius);
}

uint32_t gfx_CameraGetZoom(const uint32_t* camera, float* out)
{
    return withHandle(camera, [out](uint32_t h) { return ge_CameraGetZoom(h, out); });
}

uint32_t gfx_CameraGetMatrixPointer(const uint32_t* camera, TMAT3** out)
{
    return matrixPointer<GE_CAMERA>(camera, out, ge_CameraGetPointer);
}

uint32_t gfx_CameraGetPosition(const uint32_t* camera, float* out)
{
    if (!out) {
        LOG_NULL_ARG();
        return 0;
    }
    // out needs room for three floats. They are written only once the matrix has been read, so a
    // failure leaves them as they were.
    return withHandle(camera, [out](uint32_t h) {
        TMAT3 m{};
        if (!ge_CameraGetMatrix(h, &m))
            return 0u;
        out[0] = m.position.x;
        out[1] = m.position.y;
        out[2] = m.position.z;
        return 1u;
    });
}

void gfx_SetFogStart(float value)
{
    ge_SetFogStart(value);
}

void gfx_SetFogEnd(float value)
{
    ge_SetFogEnable(value != 0.0f);
    ge_SetFogEnd(value);
}

void gfx_SetFogColour(float red, float green, float blue)
{
    // The casts cut towards zero, so 127.9 gives 127; the values must fit an int32_t.
    ge_SetFogColour(int32_t(red), int32_t(green), int32_t(blue));
}

bool gfx_WorldCreate(uint32_t* world)
{
    if (!world) {
        LOG_NULL_ARG();
        return false;
    }
    if (!ge_WorldCreate(world))
        return false;
    if (!ge_WorldSetCurrent(*world)) {
        // The caller is told false and will not delete anything, so the new world has to go here
        // or it would be left behind.
        ge_WorldDelete(*world);
        return false;
    }
    ge_SetFogEnable(0);
    ge_SetWorldDrawOption(0);
    return true;
}

void gfx_WorldSetLight(const uint32_t*, uint32_t kind, float red, float green, float blue)
{
    // Works on the current world whatever handle is passed; kinds other than 0 and 1 change
    // nothing.
    if (kind == 0)
        ge_CurrentWorldSetAmbientColour(red, green, blue);
    else if (kind == 1)
        ge_CurrentWorldSetLightColour(red, green, blue);
}

uint32_t gfx_WorldDelete(uint32_t* world)
{
    if (!world) {
        LOG_NULL_ARG();
        return 0;
    }
    ge_ObjectDeleteAll();
    // The result is kept so that the textures are released even when the world's deletion fails.
    const uint32_t deleted = ge_WorldDelete(*world);
    ge_TexturesReleaseAll();
    return deleted;
}

uint32_t gfx_SetSkyDetail(uint32_t value) { return ge_SetSkyDetail(value); }
void gfx_SetSkyColours(uint32_t first, uint32_t second) { ge_SetSkyColours(first, second);
return; }
uint32_t gfx_SetDetailLevel(uint32_t value) { return ge_SetDetailLevel(value); }
uint32_t gfx_SetDetailOptionA(uint32_t value) { return ge_SetDetailOptionA(value); }
uint32_t gfx_SetDetailOptionB(uint32_t value) { return ge_SetDetailOptionB(value); }
uint32_t gfx_SetDetailOptionD(uint32_t value) { return ge_SetDetailOptionD(value); }
uint32_t gfx_SetVSync(uint32_t on) { return uint32_t(drender_SetVSync(on)); }

// Keeps the pointer only; set null before the scene is freed, or the next gfx_SceneAnimStep would
// use it.
void gfx_TrackSceneSet(SCENE* scene) { glue.trackScene = scene; }
SCENE* gfx_TrackSceneGet() { return glue.trackScene; }

void gfx_SceneMoveObjects(SCENE* scene)
{
    // scene_ObjectEvaluate takes no handle and works on the object the walk stands at, so it must
    // run before the walk moves on. Handle 0 ends the walk, while SCENE_NO_HANDLE is skipped and
    // the walk continues. An object with no evaluated result keeps its previous matrix.
    for (uint32_t handle = scene_ObjectFirstHandle(scene); handle; handle = scene_ObjectNextHandle(scene))
        if (handle != SCENE_NO_HANDLE)
            if (const SCENE_OBJECT* o = scene_ObjectEvaluate(scene))
                ge_ObjectSetMatrix(handle, &o->transform);
}

bool gfx_SceneAnimStep(uint32_t raceTime)
{
    if (!glue.trackScene)
        return false;
    // The time is set before the objects are moved because they are evaluated at the scene's time.
    // A race time of 125000 gives 12.5 s.
    scene_SetTime(glue.trackScene, float(raceTime) * 0.0001f);
    gfx_SceneMoveObjects(glue.trackScene);
    return true;
}
