/*
 * Adapts the scene frame, camera and viewport functions to the table of hooks that a drawing pass
 * calls. The frame set-up hook has to run first: it stores the prepared frame, and the lookups
 * answer null or 0 while there is none. The pass then takes a chain's head from a slot, or from a
 * slot and an index, and reads polygon after polygon until next is null. Camera and viewport hooks
 * forward directly and do not touch the stored frame.
 */
#include "scene_draw/frame_draw_hooks.h"

#include "scene/cameras.h"
#include "scene/engine_settings.h"
#include "scene_draw/frame.h"
#include "scene_draw/textures.h"

namespace {

// The frame the last set-up prepared, read by the pass until the next one.
GE_FRAME* g_frameDrawHooksFrame = nullptr;

// A failed set-up stores null over the earlier frame, so the lookups then find nothing instead of
// stale chains.
uint32_t frameSetup()
{
    g_frameDrawHooksFrame = ge_FramePrepare();
    return g_frameDrawHooksFrame ? 1 : 0;
}

// Slots count from 0 and frame words from 1: slot 0 is word 1, the sky.
const GE_POLYGON* frameDrawHooksListHead(uint32_t slot)
{
    GE_POLYGON** h = g_frameDrawHooksFrame ? ge_FrameHead(g_frameDrawHooksFrame, slot + 1) : nullptr;
    return h ? *h : nullptr;
}

// Slot 13 is word 14 and gives 200. A slot that starts no list gives 0, so a loop over its heads
// does not run.
uint32_t groupCount(uint32_t slot)
{
    const GE_FRAME_LIST* l = g_frameDrawHooksFrame ? ge_FrameList(g_frameDrawHooksFrame, slot + 1) : nullptr;
    return l && l->heads ? l->capacity : 0;
}

const GE_POLYGON* groupHead(uint32_t slot, uint32_t index)
{
    const GE_FRAME_LIST* l = g_frameDrawHooksFrame ? ge_FrameList(g_frameDrawHooksFrame, slot + 1) : nullptr;
    return l && l->heads && index < l->capacity ? l->heads[index] : nullptr;
}

// The vertices and next pointers refer into the polygon buffer, so they hold only until the next
// set-up rewinds it.
void read(const GE_POLYGON* p, GD_DRAWTRI* out)
{
    out->flags = p->kind;
    out->texture = ge_TexturePointer(p->texture);
    out->vertices = p->v;
    out->next = p->link;
}

TMAT3 toMatrix(const float* m)
{
    return TMAT3{{m[0], m[1], m[2]}, {m[3], m[4], m[5]}, {m[6], m[7], m[8]}, {m[9], m[10], m[11]}};
}

// Writes twelve floats, row i at 3 * i, with the position in m[9] to m[11]. Without a current
// matrix it returns 0 and leaves m untouched.
uint32_t currentMatrix(float* m)
{
    TMAT3 t{};
    if (!ge_CameraGetCurrentMatrix(&t))
        return 0;
    const GE_VECTOR rows[4] = {t.xAxis, t.yAxis, t.zAxis, t.position};
    for (int i = 0; i < 4; ++i) {
        m[3 * i] = rows[i].x;
        m[3 * i + 1] = rows[i].y;
        m[3 * i + 2] = rows[i].z;
    }
    return 1;
}

} // namespace

GD_SCENE_HOOKS ge_FrameDrawHooks()
{
    GD_SCENE_HOOKS h;
    h.frameSetup = frameSetup;
    h.listHead = frameDrawHooksListHead;
    h.groupCount = groupCount;
    h.groupHead = groupHead;
    h.read = read;
    h.polygonViewClip = [](const float* points, int32_t count) { ge_PolygonViewClip(points, count); };
    h.fogColour = ge_FogGetColour;
    h.skyIsBuilt = ge_SkyIsBuilt;
    h.cameraGetCurrent = ge_CameraGetCurrent;
    h.cameraGetCurrentMatrix = currentMatrix;
    h.cameraCreate = ge_CameraCreate;
    h.cameraDelete = [](uint32_t handle) { ge_CameraDelete(handle); };
    h.cameraSetLens = [](uint32_t handle, float nearDistance, float farDistance, float fov) {
        ge_CameraSetNear(handle, nearDistance);
        ge_CameraSetFar(handle, farDistance);
        ge_CameraSetFOV(handle, fov);
    };
    h.cameraSetMatrix = [](uint32_t handle, const float* m) {
        const TMAT3 t = toMatrix(m);
        ge_CameraSetMatrix(handle, &t);
    };
    h.cameraSetCurrent = [](uint32_t handle) { ge_CameraSetCurrent(handle); };
    h.viewportGet = [](GD_VIEWPORT* v) {
        return ge_ViewportGet(&v->x, &v->y, &v->width, &v->height, &v->aspect, &v->mirrorX, &v->mirrorY);
    };
    h.viewportSet = [](const GD_VIEWPORT& v) {
        ge_ViewportSet(v.x, v.y, v.width, v.height, v.aspect, v.mirrorX, v.mirrorY);
    };
    return h;
}
