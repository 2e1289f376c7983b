/*
 * Supplies a drawing pass with a table of functions that walk the prepared frame. frameSetup has
 * to run first: it stores the frame that the list and group functions read, and without one they
 * answer null or 0. read turns a listed polygon into the triangle form handed to the pass.
 */
#include "scene/frame_draw_hooks.h"

#include "scene/engine_settings.h"
#include "scene/frame.h"
#include "scene/textures.h"

namespace {

// The frame the last set-up prepared, read by the pass until the next one.
GE_FRAME* g_frame = nullptr;

uint32_t frameSetup()
{
    g_frame = ge_FramePrepare();
    return g_frame ? 1 : 0;
}

const GE_POLYGON* listHead(uint32_t slot)
{
    // Slots are one below the frame's list numbers: slot 0 reads list 1.
    GE_POLYGON** h = g_frame ? ge_FrameHead(g_frame, slot + 1) : nullptr;
    return h ? *h : nullptr;
}

uint32_t groupCount(uint32_t slot)
{
    const GE_FRAME_LIST* l = g_frame ? ge_FrameList(g_frame, slot + 1) : nullptr;
    return l && l->heads ? l->capacity : 0;
}

const GE_POLYGON* groupHead(uint32_t slot, uint32_t index)
{
    const GE_FRAME_LIST* l = g_frame ? ge_FrameList(g_frame, slot + 1) : nullptr;
    return l && l->heads && index < l->capacity ? l->heads[index] : nullptr;
}

void read(const GE_POLYGON* p, GD_DRAWTRI* out)
{
    out->flags = p->kind;
    out->texture = ge_TexturePointer(p->texture);
    out->vertices = p->v;
    out->next = p->link;
}

} // namespace

GD_SCENE_HOOKS ge_FrameDrawHooks()
{
    GD_SCENE_HOOKS h;
    h.frameSetup = frameSetup;
    h.listHead = listHead;
    h.groupCount = groupCount;
    h.groupHead = groupHead;
    h.read = read;
    h.polygonViewClip = [](const float* points, int32_t count) { ge_PolygonViewClip(points, count); };
    h.fogColour = ge_FogGetColour;
    h.skyIsBuilt = ge_SkyIsBuilt;
    return h;
}
