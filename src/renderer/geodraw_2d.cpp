// The screen-space passes: the 2D back end's queued quads and lines, the
// debug overlay, and the activity and loading bars along the bottom edge.
#include "foundation/error_reporter.h"
#include "platform/video.h"
#include "renderer/dbgtext.h"
#include "renderer/drender.h"
#include "renderer/geodraw_detail.h"
#include "renderer/gfx_texture.h"
#include "renderer/menu_background.h"
#include "renderer/frame_present.h"
#include "renderer/gfx.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kDrawFlags = VIDEO_DP_DONOTUPDATEEXTENTS | VIDEO_DP_DONOTLIGHT;
constexpr uint32_t kBarDark = 0xFF303030u;  // left end of the bars
constexpr uint32_t kBarLight = 0xFFB0B0B0u; // right end

// What every screen-space pass starts from: a fresh cache, no culling,
// Gouraud shading, no blending, alpha test or fog, depth test that always passes.
void screenSpaceStates()
{
    gd_ResetStateCache();
    gd_SetRenderState(VIDEO_RS_CULLMODE, VIDEO_CULL_NONE);
    gd_SetRenderState(VIDEO_RS_SHADEMODE, VIDEO_SHADE_GOURAUD);
    gd_SetRenderState(VIDEO_RS_SUBPIXEL, VIDEO_TRUE);
    gd_SetRenderState(VIDEO_RS_DITHERENABLE, VIDEO_TRUE);
    gd_SetRenderState(VIDEO_RS_ALPHABLENDENABLE, VIDEO_FALSE);
    gd_SetRenderState(VIDEO_RS_ALPHATESTENABLE, VIDEO_FALSE);
    gd_SetRenderState(VIDEO_RS_FOGENABLE, VIDEO_FALSE);
    gd_SetRenderState(VIDEO_RS_ZENABLE, VIDEO_TRUE);
    gd_SetRenderState(VIDEO_RS_ZFUNC, VIDEO_CMP_ALWAYS);
}

void selectDiffuse()
{
    gd_SetStageOps(0, VIDEO_TOP_SELECTARG1, VIDEO_TA_DIFFUSE, VIDEO_TA_DIFFUSE, VIDEO_TOP_SELECTARG1, VIDEO_TA_DIFFUSE,
                   VIDEO_TA_DIFFUSE);
}

void modulateTexture()
{
    gd_SetStageOps(0, VIDEO_TOP_MODULATE, VIDEO_TA_TEXTURE, VIDEO_TA_DIFFUSE, VIDEO_TOP_MODULATE, VIDEO_TA_TEXTURE,
                   VIDEO_TA_DIFFUSE);
}

void clampAddressing()
{
    gd_SetRenderState(VIDEO_RS_TEXTUREADDRESS, VIDEO_ADDRESS_CLAMP);
    gd_SetRenderState(VIDEO_RS_TEXTUREADDRESSU, VIDEO_ADDRESS_CLAMP);
    gd_SetRenderState(VIDEO_RS_TEXTUREADDRESSV, VIDEO_ADDRESS_CLAMP);
}

void setBlend(uint32_t blend)
{
    switch (blend) {
    case GFX_BLEND_OPAQUE: gd_SetRenderState(VIDEO_RS_ALPHABLENDENABLE, VIDEO_FALSE); break;
    case GFX_BLEND_ALPHA:
        gd_SetRenderState(VIDEO_RS_ALPHABLENDENABLE, VIDEO_TRUE);
        gd_SetRenderState(VIDEO_RS_SRCBLEND, VIDEO_BLEND_SRCALPHA);
        gd_SetRenderState(VIDEO_RS_DESTBLEND, VIDEO_BLEND_INVSRCALPHA);
        break;
    case GFX_BLEND_ADDITIVE:
        gd_SetRenderState(VIDEO_RS_ALPHABLENDENABLE, VIDEO_TRUE);
        gd_SetRenderState(VIDEO_RS_SRCBLEND, VIDEO_BLEND_ONE);
        gd_SetRenderState(VIDEO_RS_DESTBLEND, VIDEO_BLEND_ONE);
        break;
    default: break; // other values keep what the previous quad set
    }
}

void drawQuads(const GFX_PRIMITIVE* quads, uint32_t count)
{
    gd_SetTexture(0, nullptr);
    gd_SetTexture(1, nullptr);
    selectDiffuse();
    gd_SetRenderState(VIDEO_RS_SHADEMODE, VIDEO_SHADE_GOURAUD);
    gd_SetRenderState(VIDEO_RS_ZENABLE, VIDEO_FALSE);
    gd_SetRenderState(VIDEO_RS_ZWRITEENABLE, VIDEO_FALSE);
    gd_SetRenderState(VIDEO_RS_ZFUNC, VIDEO_CMP_ALWAYS);
    gd_SetRenderState(VIDEO_RS_ZBIAS, 0);
    clampAddressing();
    gd_SetRenderState(VIDEO_RS_ALPHATESTENABLE, VIDEO_FALSE);
    gd_SetStageFilters(gd_state.filter2D);

    bool textured = false;
    for (uint32_t layer = 0; layer <= GFX_MAX_LAYER; ++layer) {
        for (uint32_t i = 0; i < count; ++i) {
            const GFX_PRIMITIVE& q = quads[i];
            if (q.layer != layer)
                continue;
            if (q.texture) {
                if (!textured)
                    modulateTexture();
                textured = true;
                gd_SetTexture(0, q.texture);
            } else if (textured) {
                gd_SetTexture(0, nullptr);
                selectDiffuse();
                textured = false;
            }
            setBlend(q.blend);
            gd_state.device->DrawIndexedPrimitive(VIDEO_PT_TRIANGLELIST, VIDEO_FVF_TLVERTEX, q.vertices, 4,
                                                  gd_QuadIndices, 6, kDrawFlags);
        }
    }
}

void drawLines(const uint8_t* strips, uint32_t segments)
{
    gd_SetTexture(0, nullptr);
    selectDiffuse();
    gd_SetRenderState(VIDEO_RS_SHADEMODE, VIDEO_SHADE_GOURAUD);
    gd_SetRenderState(VIDEO_RS_ALPHATESTENABLE, VIDEO_FALSE);
    gd_SetRenderState(VIDEO_RS_ALPHABLENDENABLE, VIDEO_TRUE);
    gd_SetRenderState(VIDEO_RS_SRCBLEND, VIDEO_BLEND_SRCALPHA);
    gd_SetRenderState(VIDEO_RS_DESTBLEND, VIDEO_BLEND_INVSRCALPHA);
    gd_SetRenderState(VIDEO_RS_ZENABLE, VIDEO_FALSE);
    gd_SetRenderState(VIDEO_RS_ZWRITEENABLE, VIDEO_FALSE);
    gd_SetRenderState(VIDEO_RS_ZFUNC, VIDEO_CMP_ALWAYS);
    gd_SetRenderState(VIDEO_RS_ZBIAS, 0);
    clampAddressing();
    gd_SetStageFilters(0);

    const uint8_t* at = strips;
    const uint8_t* end = strips + GFX_LINE_BUFFER_BYTES;
    while (segments > 0 && at + sizeof(uint32_t) <= end) {
        uint32_t n = 0;
        std::memcpy(&n, at, sizeof n);
        at += sizeof n;
        // A strip the buffer cannot hold, or one of fewer than two points, ends the walk.
        if (n < 2 || uint64_t(n) * sizeof(VideoTLVertex) > uint64_t(end - at))
            break;
        gd_state.device->DrawPrimitive(VIDEO_PT_LINESTRIP, VIDEO_FVF_TLVERTEX, at, n, kDrawFlags);
        at += size_t(n) * sizeof(VideoTLVertex);
        segments = n - 1 < segments ? segments - (n - 1) : 0;
    }
}

// The checks and common states of the two bars; false (nothing to draw) when
// a check fails, with *result set.
bool startBar(const char* notBegun, const char* noDevice, DRENDER_SCREEN* screen, int* result)
{
    if (!gd_state.begun) {
        LOG_ERROR(notBegun);
        *result = 0;
        return false;
    }
    if (!gd_FetchDevice(noDevice)) {
        *result = 0;
        return false;
    }
    if (!drender_GetScreen(screen)) {
        *result = 1;
        return false;
    }
    screenSpaceStates();
    gd_SetStageOps(0, VIDEO_TOP_SELECTARG1, VIDEO_TA_DIFFUSE, VIDEO_TA_DIFFUSE, VIDEO_TOP_DISABLE, VIDEO_TA_DIFFUSE,
                   VIDEO_TA_DIFFUSE);
    gd_SetTexture(0, nullptr);
    return true;
}

void drawBar(float left, float top, float right, float bottom, uint32_t flags)
{
    VideoTLVertex* v = gd_state.staging;
    v[0] = VideoTLVertex{left, top, 0.0f, 1.0f, kBarDark, 0xFF000000u, 0.0f, 0.0f};
    v[1] = VideoTLVertex{right, top, 0.0f, 1.0f, kBarLight, 0xFF000000u, 0.0f, 0.0f};
    v[2] = VideoTLVertex{right, bottom, 0.0f, 1.0f, kBarLight, 0xFF000000u, 0.0f, 0.0f};
    v[3] = VideoTLVertex{left, bottom, 0.0f, 1.0f, kBarDark, 0xFF000000u, 0.0f, 0.0f};
    gd_state.device->DrawIndexedPrimitive(VIDEO_PT_TRIANGLELIST, VIDEO_FVF_TLVERTEX, v, 4, gd_QuadIndices, 6, flags);
}

} // namespace

namespace {

// The menu background, when prepared for this frame, goes behind everything.
void drawBackground()
{
    GFX_BACKGROUND* b = gfx_BackgroundGet(nullptr, nullptr);
    if (!b || !b->ready)
        return;
    gd_SetRenderState(VIDEO_RS_ALPHABLENDENABLE, VIDEO_FALSE);
    gd_SetRenderState(VIDEO_RS_ALPHATESTENABLE, VIDEO_FALSE);
    gd_SetStageOps(0, VIDEO_TOP_SELECTARG1, VIDEO_TA_TEXTURE, VIDEO_TA_DIFFUSE, VIDEO_TOP_DISABLE, VIDEO_TA_DIFFUSE,
                   VIDEO_TA_DIFFUSE);
    const uint32_t flags = VIDEO_DP_DONOTUPDATEEXTENTS | VIDEO_DP_DONOTLIGHT;
    if (b->handle) {
        gd_SetTexture(0, b->handle->texture);
        gd_state.device->DrawIndexedPrimitive(VIDEO_PT_TRIANGLELIST, VIDEO_FVF_TLVERTEX, b->single, 4, gd_QuadIndices,
                                              6, flags);
    }
    for (uint32_t i = 0; b->quads && i < b->tileCount; ++i) {
        gd_SetTexture(0, b->quads[i].texture);
        gd_state.device->DrawIndexedPrimitive(VIDEO_PT_TRIANGLELIST, VIDEO_FVF_TLVERTEX, b->quads[i].vertices, 4,
                                              gd_QuadIndices, 6, flags);
    }
    b->ready = 0;
}

} // namespace

namespace {

// The queued quads [first, end) and, with `last`, the lines, emptying both
// queues; the background with the part that starts at 0.
int draw2D(uint32_t first, uint32_t end, bool last)
{
    if (!gd_state.begun) {
        LOG_ERROR("gd_Draw2D: gd_BeginDraw haven't been called");
        return 0;
    }
    if (!gd_FetchDevice("gd_Draw2D: Couldn't get 3D DevicePointer"))
        return 0;
    screenSpaceStates();
    clampAddressing();
    if (first == 0)
        drawBackground();

    uint32_t segments = 0, quadCount = 0;
    uint8_t* strips = nullptr;
    GFX_PRIMITIVE* quads = nullptr;
    if (gfx_PrimitivesGet(&quadCount, &quads) && quads && quadCount) {
        const uint32_t count = std::min({quadCount, uint32_t(GFX_MAX_PRIMITIVES), end});
        if (first < count)
            drawQuads(quads + first, count - first);
    }
    if (!last)
        return 1;
    gfx_PrimitivesReset();
    gfx_TexturesRetiredFree();
    if (gfx_LinesGet(&segments, &strips) && strips && segments)
        drawLines(strips, segments);
    gfx_LinesReset();
    return 1;
}

} // namespace

int gd_Draw2D() { return draw2D(0, ~0u, true); }
int gd_Draw2DBelow(uint32_t split) { return draw2D(0, split, false); }
int gd_Draw2DFrom(uint32_t split) { return draw2D(split, ~0u, true); }

namespace {

// Every buffer of the flip chain (the front and at most two back buffers)
// holds a frame once that many frames in a row were drawn alike.
constexpr uint32_t kChainBuffers = 3;

struct UnchangedFrames {
    std::vector<uint8_t> key, last;
    uint32_t alike = 0;     // frames in a row drawn from `last`
    uint64_t lastShown = 0; // frame_ShownCount() when `last` was checked
};

template <typename T>
void appendBytes(std::vector<uint8_t>* key, const T* data, size_t count)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(data);
    key->insert(key->end(), bytes, bytes + count * sizeof(T));
}

} // namespace

int gd_Skip2DUnchanged()
{
    static UnchangedFrames frames;
    std::vector<uint8_t>& key = frames.key;
    key.clear();
    // Everything the 2D pass draws from, and what it draws with.
    const uint64_t textures = video_TextureContentVersion();
    appendBytes(&key, &textures, 1);
    appendBytes(&key, &gd_state.device, 1);
    appendBytes(&key, &gd_state.filter2D, 1);
    appendBytes(&key, &gd_state.wireframeMode, 1);
    GFX_BACKGROUND* background = gfx_BackgroundGet(nullptr, nullptr);
    const uint32_t ready = background && background->ready;
    appendBytes(&key, &ready, 1);
    if (ready) {
        appendBytes(&key, &background->handle, 1);
        appendBytes(&key, background->single, 4);
        appendBytes(&key, &background->tileCount, 1);
        if (background->quads)
            appendBytes(&key, background->quads, background->tileCount);
    }
    uint32_t quadCount = 0, segments = 0;
    GFX_PRIMITIVE* quads = nullptr;
    uint8_t* strips = nullptr;
    if (!gfx_PrimitivesGet(&quadCount, &quads) || !quads)
        quadCount = 0;
    quadCount = quadCount < GFX_MAX_PRIMITIVES ? quadCount : GFX_MAX_PRIMITIVES;
    appendBytes(&key, &quadCount, 1);
    appendBytes(&key, quads, quadCount);
    if (!gfx_LinesGet(&segments, &strips) || !strips)
        segments = 0;
    appendBytes(&key, &segments, 1);
    if (segments)
        appendBytes(&key, strips, GFX_LINE_BUFFER_BYTES);

    // Only frames shown one after the other count: anything else drawn and
    // shown between them (a race, a dialog) left its own pictures behind.
    const uint64_t shown = frame_ShownCount();
    const bool alike = shown == frames.lastShown + 1 && key == frames.last;
    frames.alike = alike ? frames.alike + 1 : 0;
    frames.lastShown = shown;
    std::swap(frames.key, frames.last);
    if (frames.alike < kChainBuffers)
        return 0;
    // Dropped as the pass would have used them up.
    if (ready)
        background->ready = 0;
    gfx_PrimitivesReset();
    gfx_TexturesRetiredFree();
    gfx_LinesReset();
    return 1;
}

int gd_DrawDebug()
{
    if (!gd_FetchDevice("gd_DrawDebug: Couldn't get 3D DevicePointer"))
        return 0;
    gd_ResetStateCache();
    gd_SetRenderState(VIDEO_RS_ZENABLE, VIDEO_TRUE);
    gd_SetRenderState(VIDEO_RS_ZWRITEENABLE, VIDEO_FALSE);
    gd_SetRenderState(VIDEO_RS_ZFUNC, VIDEO_CMP_ALWAYS);
    clampAddressing();
    gd_SetRenderState(VIDEO_RS_ALPHATESTENABLE, VIDEO_TRUE);
    gd_SetRenderState(VIDEO_RS_ALPHAFUNC, VIDEO_CMP_GREATER);
    gd_SetRenderState(VIDEO_RS_ALPHAREF, 0);
    gd_SetRenderState(VIDEO_RS_ALPHABLENDENABLE, VIDEO_TRUE);
    gd_SetRenderState(VIDEO_RS_SRCBLEND, VIDEO_BLEND_SRCALPHA);
    gd_SetRenderState(VIDEO_RS_DESTBLEND, VIDEO_BLEND_INVSRCALPHA);
    modulateTexture();
    dbgtext_DrawQueue();
    return 1;
}

int gd_DrawAliveIndicator()
{
    DRENDER_SCREEN screen;
    int result = 1;
    if (!startBar("gd_DrawAliveIndicator: gd_BeginDraw hasn't been called",
                  "gd_DrawAliveIndicator: Couldn't get 3D DevicePointer", &screen, &result))
        return result;
    const float w = float(screen.width), h = float(screen.height);
    const float right = w * gd_state.alivePhase;
    drawBar(right - w * 0.5f, h * 472.0f / 480.0f, right, h, kDrawFlags);
    gd_state.alivePhase += 0.01f;
    if (gd_state.alivePhase > 1.5f)
        gd_state.alivePhase = 0.0f;
    return 1;
}

int gd_DrawLoadingIndicator(float progress)
{
    DRENDER_SCREEN screen;
    int result = 1;
    if (!startBar("gd_DrawLoadingIndicator: gd_BeginDraw hasn't been called",
                  "gd_DrawLoadingIndicator: Couldn't get 3D DevicePointer", &screen, &result))
        return result;
    const float w = float(screen.width), h = float(screen.height);
    drawBar(0.0f, h * 472.0f / 480.0f, w * progress, h, VIDEO_DP_DONOTCLIP | kDrawFlags);
    return 1;
}
