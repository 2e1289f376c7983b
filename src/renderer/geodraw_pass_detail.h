// What the 3D passes (main, inset, hidden-line, menu picture) share: state
// shorthands through the cache, the list walkers that batch triangles into
// the staging array, and the effect steps they draw alike.
#pragma once
#include "renderer/geodraw.h"
#include "renderer/geodraw_3d.h"
#include "renderer/geodraw_detail.h"

#include <cstring>

namespace gd3d {

constexpr uint32_t kClipped = VIDEO_DP_DONOTUPDATEEXTENTS | VIDEO_DP_DONOTLIGHT;
constexpr uint32_t kUnclipped = kClipped | VIDEO_DP_DONOTCLIP;
constexpr uint32_t kNoStat = GD_STAT_KINDS;

inline void rs(uint32_t state, uint32_t value) { gd_SetRenderState(state, value); }

inline void ops(uint32_t colourOp, uint32_t colourArg1, uint32_t alphaOp, uint32_t alphaArg1 = VIDEO_TA_TEXTURE)
{
    gd_SetStageOps(0, colourOp, colourArg1, VIDEO_TA_DIFFUSE, alphaOp, alphaArg1, VIDEO_TA_DIFFUSE);
}

inline void opsModulateBoth() { ops(VIDEO_TOP_MODULATE, VIDEO_TA_TEXTURE, VIDEO_TOP_MODULATE); }
inline void opsModulateColour() { ops(VIDEO_TOP_MODULATE, VIDEO_TA_TEXTURE, VIDEO_TOP_DISABLE, VIDEO_TA_DIFFUSE); }
inline void opsDiffuseOnly() { ops(VIDEO_TOP_SELECTARG1, VIDEO_TA_DIFFUSE, VIDEO_TOP_DISABLE, VIDEO_TA_DIFFUSE); }
inline void opsDiffuseBoth() { ops(VIDEO_TOP_SELECTARG1, VIDEO_TA_DIFFUSE, VIDEO_TOP_SELECTARG1, VIDEO_TA_DIFFUSE); }

inline void stage1Off()
{
    gd_SetStageOps(1, VIDEO_TOP_DISABLE, VIDEO_TA_DIFFUSE, VIDEO_TA_DIFFUSE, VIDEO_TOP_DISABLE, VIDEO_TA_DIFFUSE,
                   VIDEO_TA_DIFFUSE);
}

inline void address(uint32_t mode)
{
    rs(VIDEO_RS_TEXTUREADDRESS, mode);
    rs(VIDEO_RS_TEXTUREADDRESSU, mode);
    rs(VIDEO_RS_TEXTUREADDRESSV, mode);
}

inline void filters(uint32_t minFilter, uint32_t magFilter, uint32_t mipFilter)
{
    gd_SetStageState(0, VIDEO_TSS_MINFILTER, minFilter);
    gd_SetStageState(0, VIDEO_TSS_MAGFILTER, magFilter);
    gd_SetStageState(0, VIDEO_TSS_MIPFILTER, mipFilter);
    gd_SetStageState(0, VIDEO_TSS_MIPMAPLODBIAS, 0);
    gd_SetStageState(0, VIDEO_TSS_MAXMIPLEVEL, 0);
}

inline void currentFilters()
{
    const GD_FILTERS& f = gd_state.currentFilters;
    filters(f.minFilter, f.magFilter, f.mipFilter);
}

inline void blend(uint32_t on, uint32_t src = VIDEO_BLEND_SRCALPHA, uint32_t dest = VIDEO_BLEND_INVSRCALPHA)
{
    rs(VIDEO_RS_ALPHABLENDENABLE, on);
    if (on) {
        rs(VIDEO_RS_SRCBLEND, src);
        rs(VIDEO_RS_DESTBLEND, dest);
    }
}

inline void alphaTest(uint32_t on, uint32_t ref = 0)
{
    rs(VIDEO_RS_ALPHATESTENABLE, on);
    if (on) {
        rs(VIDEO_RS_ALPHAFUNC, VIDEO_CMP_GREATER);
        rs(VIDEO_RS_ALPHAREF, ref);
    }
}

inline void depth(uint32_t enable, uint32_t write, uint32_t func)
{
    rs(VIDEO_RS_ZENABLE, enable);
    rs(VIDEO_RS_ZWRITEENABLE, write);
    rs(VIDEO_RS_ZFUNC, func);
}

inline GD_DRAWTRI read(const GE_POLYGON* p)
{
    GD_DRAWTRI t{};
    gd_GetSceneHooks().read(p, &t);
    return t;
}

inline const GE_POLYGON* head(uint32_t slot)
{
    const GD_SCENE_HOOKS& h = gd_GetSceneHooks();
    return h.listHead ? h.listHead(slot) : nullptr;
}

inline uint32_t groupCount(uint32_t slot)
{
    const GD_SCENE_HOOKS& h = gd_GetSceneHooks();
    return h.groupCount && h.groupHead ? h.groupCount(slot) : 0;
}

inline const GE_POLYGON* groupHead(uint32_t slot, uint32_t index) { return gd_GetSceneHooks().groupHead(slot, index); }

inline void drawBatch(uint32_t vertices, uint32_t flags, uint32_t stat)
{
    if (!vertices)
        return;
    gd_state.device->DrawPrimitive(VIDEO_PT_TRIANGLELIST, VIDEO_FVF_TLVERTEX, gd_state.batch, vertices, flags);
    if (stat < GD_STAT_KINDS)
        gd_state.stats.vertices[stat] += vertices;
}

// The triangle count of a kind follows its vertices once its lists are drawn.
inline void settle(uint32_t stat) { gd_state.stats.triangles[stat] = gd_state.stats.vertices[stat] / 3; }

inline void drawQuad(VideoTLVertex* v)
{
    gd_state.device->DrawIndexedPrimitive(VIDEO_PT_TRIANGLELIST, VIDEO_FVF_TLVERTEX, v, 4, gd_QuadIndices, 6, kClipped);
}

// Submits a list in batches of at most 100 triangles; perTriangle may change
// each copied triangle's three vertices.
template <typename PerTriangle>
void submitList(const GE_POLYGON* p, uint32_t flags, uint32_t stat, PerTriangle perTriangle)
{
    uint32_t n = 0;
    while (p) {
        const GD_DRAWTRI t = read(p);
        std::memcpy(&gd_state.batch[n], t.vertices, 3 * sizeof(VideoTLVertex));
        perTriangle(&gd_state.batch[n]);
        p = t.next;
        n += 3;
        if (n == GD_BATCH_TRIANGLES * 3) {
            drawBatch(n, flags, stat);
            n = 0;
        }
    }
    drawBatch(n, flags, stat);
}

inline void submitList(const GE_POLYGON* p, uint32_t flags, uint32_t stat = kNoStat)
{
    submitList(p, flags, stat, [](VideoTLVertex*) {});
}

// Every non-null head of a group pair with its texture bound; before each
// head, perHead may send states of its own.
template <typename PerHead>
void submitGroups(uint32_t slot, uint32_t flags, uint32_t stat, PerHead perHead)
{
    const uint32_t count = groupCount(slot);
    for (uint32_t i = 0; i < count; ++i) {
        const GE_POLYGON* h = groupHead(slot, i);
        if (!h)
            continue;
        const GD_DRAWTRI first = read(h);
        gd_SetTexture(0, first.texture);
        perHead(first);
        submitList(h, flags, stat);
    }
}

inline void submitGroups(uint32_t slot, uint32_t flags, uint32_t stat = kNoStat)
{
    submitGroups(slot, flags, stat, [](const GD_DRAWTRI&) {});
}

// Walks a list in runs of triangles that sameRun keeps with the run's first
// (at most 100 triangles); for each run binds the texture, lets perRun send
// states by its first triangle and draws it, with every z set to forceZ when
// that is not negative.
template <typename PerRun, typename SameRun>
void submitRuns(const GE_POLYGON* p, uint32_t flags, uint32_t stat, float forceZ, PerRun perRun, SameRun sameRun)
{
    while (p) {
        const GD_DRAWTRI first = read(p);
        uint32_t n = 0;
        while (p && n < GD_BATCH_TRIANGLES * 3) {
            const GD_DRAWTRI t = read(p);
            if (!sameRun(first, t))
                break;
            std::memcpy(&gd_state.batch[n], t.vertices, 3 * sizeof(VideoTLVertex));
            n += 3;
            p = t.next;
        }
        if (forceZ >= 0)
            for (uint32_t i = 0; i < n; ++i)
                gd_state.batch[i].z = forceZ;
        gd_SetTexture(0, first.texture);
        perRun(first);
        drawBatch(n, flags, stat);
    }
}

// Runs that share one texture.
template <typename PerRun>
void submitRuns(const GE_POLYGON* p, uint32_t flags, uint32_t stat, float forceZ, PerRun perRun)
{
    submitRuns(p, flags, stat, forceZ, perRun,
               [](const GD_DRAWTRI& first, const GD_DRAWTRI& t) { return t.texture == first.texture; });
}

inline void submitRuns(const GE_POLYGON* p, uint32_t flags, uint32_t stat)
{
    submitRuns(p, flags, stat, -1.0f, [](const GD_DRAWTRI&) {});
}

// An effect buffer with at least one quad.
inline bool buffer(uint32_t (*getter)(uint32_t*, GD_PRIMQUAD**), uint32_t* count, GD_PRIMQUAD** quads)
{
    *count = 0;
    *quads = nullptr;
    return getter && getter(count, quads) && *count && *quads;
}

// Steps the main and the hidden-line pass draw alike (geodraw_3d.cpp).
void frameStates();
void drawSky(const GE_POLYGON* sky);
void drawSunFlare();
void drawSkidmarks();
void drawEffects();
// Hands every car's ground polygon of this frame to the scene engine.
void clipGroundPolygons();

} // namespace gd3d
