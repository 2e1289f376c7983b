// The screen-space passes: the 2D back end's queued quads and lines, the
// debug overlay, and the activity and loading bars along the bottom edge.
#include "foundation/error_reporter.h"
#include "platform_media/video.h"
#include "platform_media/flip_changed.h"
#include "renderer/dbgtext.h"
#include "renderer/drender.h"
#include "renderer/geodraw_detail.h"
#include "renderer/gfx_texture.h"
#include "renderer/menu_background.h"
#include "renderer/frame_present.h"
#include "renderer/gfx.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kGeodraw2dDrawFlags = VIDEO_DP_DONOTUPDATEEXTENTS | VIDEO_DP_DONOTLIGHT;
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

// The pixels a quad or a strip of `count` vertices may touch, with a pixel
// to spare on every side, cut to the screen (right and bottom exclusive).
VideoRect vertexBox(const VideoTLVertex* v, uint32_t count, int32_t width, int32_t height)
{
    float x0 = v[0].x, y0 = v[0].y, x1 = x0, y1 = y0;
    bool anywhere = false;
    for (uint32_t i = 0; i < count; ++i) {
        anywhere = anywhere || !std::isfinite(v[i].x) || !std::isfinite(v[i].y);
        x0 = std::min(x0, v[i].x);
        y0 = std::min(y0, v[i].y);
        x1 = std::max(x1, v[i].x);
        y1 = std::max(y1, v[i].y);
    }
    if (anywhere)
        return VideoRect{0, 0, width, height};
    auto cut = [](float f, int32_t high) { return f <= 0.0f ? 0 : f >= float(high) ? high : int32_t(f); };
    return VideoRect{cut(std::floor(x0) - 1.0f, width), cut(std::floor(y0) - 1.0f, height),
                     cut(std::ceil(x1) + 2.0f, width), cut(std::ceil(y1) + 2.0f, height)};
}

bool rectEmpty(const VideoRect& r) { return r.left >= r.right || r.top >= r.bottom; }

bool rectsCross(const VideoRect& a, const VideoRect& b)
{
    return !rectEmpty(a) && !rectEmpty(b) && a.left < b.right && b.left < a.right && a.top < b.bottom &&
           b.top < a.bottom;
}

void rectJoin(VideoRect* into, const VideoRect& r)
{
    if (rectEmpty(r))
        return;
    if (rectEmpty(*into)) {
        *into = r;
        return;
    }
    *into = VideoRect{std::min(into->left, r.left), std::min(into->top, r.top), std::max(into->right, r.right),
                      std::max(into->bottom, r.bottom)};
}

// The screen's size for the boxes; 0 by 0 without a screen.
VideoRect screenRect()
{
    DRENDER_SCREEN screen{};
    if (!drender_GetScreen(&screen))
        return VideoRect{};
    return VideoRect{0, 0, int32_t(screen.width), int32_t(screen.height)};
}

// Draws the quads in layer order. With `only`, a quad that cannot touch
// that rectangle is not sent, though its states are, so every quad sent
// meets the states it met in the whole pass.
void drawQuads(const GFX_PRIMITIVE* quads, uint32_t count, const VideoRect* only = nullptr)
{
    const VideoRect screen = only ? screenRect() : VideoRect{};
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
            if (only && !rectsCross(*only, vertexBox(q.vertices, 4, screen.right, screen.bottom)))
                continue;
            gd_state.device->DrawIndexedPrimitive(VIDEO_PT_TRIANGLELIST, VIDEO_FVF_TLVERTEX, q.vertices, 4,
                                                  gd_QuadIndices, 6, kGeodraw2dDrawFlags);
        }
    }
}

// Draws the line strips; with `only`, those that cannot touch it are left out.
void drawLines(const uint8_t* strips, uint32_t segments, const VideoRect* only = nullptr)
{
    const VideoRect screen = only ? screenRect() : VideoRect{};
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
        bool send = !only;
        if (only) {
            std::vector<VideoTLVertex> strip(n);
            std::memcpy(strip.data(), at, size_t(n) * sizeof(VideoTLVertex));
            send = rectsCross(*only, vertexBox(strip.data(), n, screen.right, screen.bottom));
        }
        if (send)
            gd_state.device->DrawPrimitive(VIDEO_PT_LINESTRIP, VIDEO_FVF_TLVERTEX, at, n, kGeodraw2dDrawFlags);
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
void geodraw2dDrawBackground()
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

// The queued quads [first, end), with the background when first is 0 and,
// with `lines`, the lines; with `only`, what cannot touch that rectangle is
// left out. The queues stay as they are.
int draw2DPart(uint32_t first, uint32_t end, bool lines, const VideoRect* only = nullptr)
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
        geodraw2dDrawBackground();

    uint32_t segments = 0, quadCount = 0;
    uint8_t* strips = nullptr;
    GFX_PRIMITIVE* quads = nullptr;
    if (gfx_PrimitivesGet(&quadCount, &quads) && quads && quadCount) {
        const uint32_t count = std::min({quadCount, uint32_t(GFX_MAX_PRIMITIVES), end});
        if (first < count)
            drawQuads(quads + first, count - first, only);
    }
    if (lines && gfx_LinesGet(&segments, &strips) && strips && segments)
        drawLines(strips, segments, only);
    return 1;
}

// Empties the queues as a whole pass does, the background included.
void useUp2D()
{
    if (GFX_BACKGROUND* background = gfx_BackgroundGet(nullptr, nullptr))
        background->ready = 0;
    gfx_PrimitivesReset();
    texture_RetiredFree();
    gfx_LinesReset();
}

int draw2D(uint32_t first, uint32_t end, bool last)
{
    if (!draw2DPart(first, end, last))
        return 0;
    if (last)
        useUp2D();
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
// Pixels of room around the last bounds of the pass between: a turning
// scene's next frame stays inside them.
constexpr int32_t kSceneRoom = 8;

// A surface's rows kept aside, pitch for pitch; a surface of one value
// throughout (the depths under a menu's 2D quads, which write none) keeps
// that value alone.
struct KeptPixels {
    std::vector<uint8_t> bytes;
    int32_t pitch = 0;
    uint32_t rows = 0;
    bool uniform = false;
    uint8_t value[4] = {};
};

// What the last frame gd_Draw2DKept composed was drawn from, and its pixels.
struct KeptFrame {
    bool valid = false;
    std::vector<uint8_t> underKey;   // all that the quads from the split on and the lines lie over
    std::vector<GFX_PRIMITIVE> over; // the quads from the split on
    std::vector<uint8_t> lines;      // the segment count and the strips
    VideoRect sceneBounds{};         // the pixels the pass between may have drawn
    uint64_t lastShown = 0;          // frame_ShownCount() then
    uint32_t frames = 0;             // frames in a row drawn here, the whole one first
    VideoRect redrawn[2] = {};       // what was drawn again since the last flip, and between the two before
    bool showsShown = false;         // the back buffer holds what the screen shows
    KeptPixels picture;              // the whole frame
    KeptPixels under, underDepth;    // with a pass between: the screen before it
};

KeptFrame g_kept;

template <typename T>
void appendBytes(std::vector<uint8_t>* key, const T* data, size_t count)
{
    const size_t at = key->size();
    key->resize(at + count * sizeof(T));
    std::memcpy(key->data() + at, data, count * sizeof(T));
}

// Whether every pixel of the locked surface holds its first pixel's value.
bool surfaceUniform(const VideoSurfaceDesc& desc, size_t pixelBytes)
{
    const auto* first = static_cast<const uint8_t*>(desc.pixels);
    if (pixelBytes > 4)
        return false;
    for (uint32_t y = 0; y < desc.height; ++y) {
        const uint8_t* row = first + size_t(y) * size_t(desc.pitch);
        for (uint32_t x = 0; x < desc.width; ++x)
            if (std::memcmp(row + size_t(x) * pixelBytes, first, pixelBytes) != 0)
                return false;
    }
    return true;
}

// Copies rectangles from the surface into `kept` (out) or back (in); a
// surface of another size than the kept rows refuses the copy in. A copy
// out of the whole surface notes a surface of one value as that value.
bool copyRects(VideoSurface* surface, KeptPixels* kept, const VideoRect* rects, size_t count, bool out)
{
    VideoSurfaceDesc desc;
    if (!surface || surface->Lock(&desc, 0) != VIDEO_OK)
        return false;
    const uint32_t bits = desc.format.bitCount ? desc.format.bitCount : desc.format.zBitDepth;
    const size_t pixelBytes = (bits + 7) / 8;
    bool copied = desc.pixels && pixelBytes && desc.pitch > 0;
    const bool whole = count == 1 && rects[0].left == 0 && rects[0].top == 0 &&
                       uint32_t(rects[0].right) == desc.width && uint32_t(rects[0].bottom) == desc.height;
    if (copied && out && whole && surfaceUniform(desc, pixelBytes)) {
        kept->bytes = std::vector<uint8_t>();
        kept->pitch = desc.pitch;
        kept->rows = desc.height;
        kept->uniform = true;
        std::memcpy(kept->value, desc.pixels, pixelBytes);
        return surface->Unlock() == VIDEO_OK;
    }
    if (copied && out && (kept->uniform || kept->pitch != desc.pitch || kept->rows != desc.height)) {
        const bool fill = kept->uniform && kept->pitch == desc.pitch && kept->rows == desc.height;
        kept->bytes.assign(size_t(desc.pitch) * desc.height, 0);
        for (size_t at = 0; fill && at + pixelBytes <= kept->bytes.size(); at += pixelBytes)
            std::memcpy(kept->bytes.data() + at, kept->value, pixelBytes);
        kept->pitch = desc.pitch;
        kept->rows = desc.height;
        kept->uniform = false;
    }
    copied = copied && kept->pitch == desc.pitch && kept->rows == desc.height;
    for (size_t i = 0; copied && i < count; ++i) {
        const VideoRect& r = rects[i];
        if (rectEmpty(r) || r.left < 0 || r.top < 0 || uint32_t(r.right) > desc.width ||
            uint32_t(r.bottom) > desc.height)
            continue;
        const size_t from = size_t(r.left) * pixelBytes, bytes = size_t(r.right - r.left) * pixelBytes;
        for (int32_t y = r.top; y < r.bottom; ++y) {
            uint8_t* surfaceRow = static_cast<uint8_t*>(desc.pixels) + size_t(y) * size_t(desc.pitch) + from;
            if (kept->uniform) {
                for (size_t at = 0; at < bytes; at += pixelBytes)
                    std::memcpy(surfaceRow + at, kept->value, pixelBytes);
                continue;
            }
            uint8_t* keptRow = kept->bytes.data() + size_t(y) * size_t(kept->pitch) + from;
            if (out)
                std::memcpy(keptRow, surfaceRow, bytes);
            else
                std::memcpy(surfaceRow, keptRow, bytes);
        }
    }
    return surface->Unlock() == VIDEO_OK && copied;
}

bool copyWhole(VideoSurface* surface, KeptPixels* kept, const VideoRect& whole, bool out)
{
    return copyRects(surface, kept, &whole, 1, out);
}

VideoRect rectCut(const VideoRect& a, const VideoRect& b)
{
    return VideoRect{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                     std::min(a.bottom, b.bottom)};
}

// The kept frame back on the back buffer. Once every buffer of the flip
// chain holds a frame drawn here, the back buffer holds the one the chain's
// length ago, which differs from the kept one only where the frames since
// drew again.
bool restoreStale(VideoSurface* back, const VideoRect& whole)
{
    VideoRect stale = whole;
    if (g_kept.frames >= kChainBuffers) {
        stale = g_kept.redrawn[0];
        rectJoin(&stale, g_kept.redrawn[1]);
    }
    return rectEmpty(stale) || copyRects(back, &g_kept.picture, &stale, 1, false);
}

// The z-buffer the draws on the back buffer use; null when it has none.
VideoSurface* depthSurface(VideoSurface* back)
{
    VideoSurface* depth = nullptr;
    if (!back || back->GetAttachedSurface(VIDEO_CAPS_ZBUFFER, &depth) != VIDEO_OK)
        return nullptr;
    return depth;
}

bool keepUnder(VideoSurface* back, const VideoRect& whole)
{
    VideoSurface* depth = depthSurface(back);
    bool kept = copyWhole(back, &g_kept.under, whole, true);
    if (depth) {
        kept = kept && copyWhole(depth, &g_kept.underDepth, whole, true);
        depth->Release();
    } else {
        g_kept.underDepth = KeptPixels{};
    }
    return kept;
}

// The screen under the pass between back in `inside`, with its depths.
bool restoreUnder(VideoSurface* back, const VideoRect& inside)
{
    if (rectEmpty(inside))
        return true;
    VideoSurface* depth = depthSurface(back);
    bool restored = copyRects(back, &g_kept.under, &inside, 1, false);
    if (depth) {
        restored = restored && copyRects(depth, &g_kept.underDepth, &inside, 1, false);
        depth->Release();
    }
    return restored;
}

bool rectHolds(const VideoRect& outer, const VideoRect& inner)
{
    return rectEmpty(inner) || (!rectEmpty(outer) && outer.left <= inner.left && outer.top <= inner.top &&
                                outer.right >= inner.right && outer.bottom >= inner.bottom);
}

VideoRect rectGrown(const VideoRect& r, int32_t by, const VideoRect& whole)
{
    if (rectEmpty(r))
        return r;
    return rectCut(VideoRect{r.left - by, r.top - by, r.right + by, r.bottom + by}, whole);
}

// The pass between the quads, with the pixels it may have drawn.
VideoRect drawBetween(int (*between)())
{
    Video3DDevice* device = gd_state.device;
    VideoRect bounds{};
    const bool gathered = device->BeginDrawnBounds() == VIDEO_OK;
    between();
    // Whatever the pass did to the module state, the device is the one
    // whose bounds were asked for.
    if (!gathered || device->TakeDrawnBounds(&bounds) != VIDEO_OK)
        bounds = screenRect();
    gd_FetchDevice("gd_Draw2DKept: Couldn't get 3D DevicePointer");
    return bounds;
}

// Draws the quads from `first` on and the lines where they may touch `inside`
// only, clipped to it.
void drawOverInside(uint32_t first, const VideoRect& inside, bool clear)
{
    DRENDER_RECT clip{uint32_t(inside.left), uint32_t(inside.top), uint32_t(inside.right - inside.left),
                      uint32_t(inside.bottom - inside.top)};
    drender_SetViewPort(&clip);
    if (clear)
        gd_ClearBack(0, 0, 0, 1);
    draw2DPart(first, ~0u, true, &inside);
    drender_SetViewPort();
}

// The whole frame, as the plain passes draw it, kept for the next frames.
int composeWhole(uint32_t split, int (*between)(), VideoSurface* back, const VideoRect& whole)
{
    g_kept.valid = false;
    g_kept.showsShown = false;
    g_kept.frames = 1;
    g_kept.redrawn[0] = g_kept.redrawn[1] = whole;
    if (!gd_ClearBack(0, 0, 0, 1))
        return 0;
    bool kept = back != nullptr;
    if (between) {
        draw2DPart(0, split, false);
        kept = kept && keepUnder(back, whole);
        g_kept.sceneBounds = drawBetween(between);
        draw2DPart(split, ~0u, true);
    } else {
        g_kept.sceneBounds = VideoRect{};
        draw2DPart(0, ~0u, true);
    }
    useUp2D();
    g_kept.valid = kept && copyWhole(back, &g_kept.picture, whole, true);
    return 1;
}

} // namespace

int gd_Draw2DKept(uint32_t split, int (*between)())
{
    if (!gd_state.begun) {
        LOG_ERROR("gd_Draw2DKept: gd_BeginDraw hasn't been called");
        return 0;
    }
    if (!gd_FetchDevice("gd_Draw2DKept: Couldn't get 3D DevicePointer"))
        return 0;
    const VideoRect whole = screenRect();
    VideoSurface* back = nullptr;
    drender_GetBackBuffer(&back);

    uint32_t quadCount = 0, segments = 0;
    GFX_PRIMITIVE* quads = nullptr;
    uint8_t* strips = nullptr;
    if (!gfx_PrimitivesGet(&quadCount, &quads) || !quads)
        quadCount = 0;
    quadCount = std::min(quadCount, uint32_t(GFX_MAX_PRIMITIVES));
    split = between ? std::min(split, quadCount) : 0;

    // Everything the quads from the split on lie over, and what they are drawn with.
    std::vector<uint8_t> underKey;
    const uint64_t textures = video_TextureContentVersion();
    const uint32_t withBetween = between ? 1 : 0;
    appendBytes(&underKey, &textures, 1);
    appendBytes(&underKey, &gd_state.device, 1);
    appendBytes(&underKey, &back, 1);
    appendBytes(&underKey, &whole, 1);
    appendBytes(&underKey, &gd_state.filter2D, 1);
    appendBytes(&underKey, &gd_state.wireframeMode, 1);
    appendBytes(&underKey, &withBetween, 1);
    GFX_BACKGROUND* background = gfx_BackgroundGet(nullptr, nullptr);
    const uint32_t ready = background && background->ready;
    appendBytes(&underKey, &ready, 1);
    if (ready) {
        appendBytes(&underKey, &background->handle, 1);
        appendBytes(&underKey, background->single, 4);
        appendBytes(&underKey, &background->tileCount, 1);
        if (background->quads)
            appendBytes(&underKey, background->quads, background->tileCount);
    }
    appendBytes(&underKey, &split, 1);
    appendBytes(&underKey, quads, split);
    std::vector<GFX_PRIMITIVE> over(quads + split, quads + quadCount);
    std::vector<uint8_t> lines;
    if (!gfx_LinesGet(&segments, &strips) || !strips)
        segments = 0;
    appendBytes(&lines, &segments, 1);
    if (segments)
        appendBytes(&lines, strips, GFX_LINE_BUFFER_BYTES);

    // Only frames shown one after the other count: anything else drawn and
    // shown between them (a race, a dialog) left its own pictures behind. A
    // frame drawn again with no flip since (an idle menu whose last frame
    // changed nothing, so it was not shown) lies over the same buffer.
    const uint64_t shown = frame_ShownCount();
    const bool flipped = shown == g_kept.lastShown + 1;
    const bool following = flipped || (shown == g_kept.lastShown && g_kept.valid);
    g_kept.lastShown = shown;
    const bool same = g_kept.valid && following && back && underKey == g_kept.underKey &&
                      over.size() == g_kept.over.size() && lines == g_kept.lines;
    g_kept.underKey.swap(underKey);
    g_kept.lines.swap(lines);
    if (!same) {
        g_kept.over.swap(over);
        return composeWhole(split, between, back, whole);
    }

    // The quads that changed, where they were and where they are.
    VideoRect changed{};
    for (size_t i = 0; i < over.size(); ++i) {
        if (std::memcmp(&over[i], &g_kept.over[i], sizeof(GFX_PRIMITIVE)) == 0)
            continue;
        rectJoin(&changed, vertexBox(g_kept.over[i].vertices, 4, whole.right, whole.bottom));
        rectJoin(&changed, vertexBox(over[i].vertices, 4, whole.right, whole.bottom));
    }
    g_kept.over.swap(over);

    // The back buffer becomes the kept frame; then what changed is drawn
    // again over the screen under it, inside a rectangle that also holds
    // what the pass between drew last time and draws now. That rectangle
    // is guessed with room around the pass's last pixels, and where the
    // pass drew beyond it, the pass is drawn again over a larger one.
    bool kept = restoreStale(back, whole);
    if (between) {
        // The pass between must not draw the background the screen already holds.
        if (background)
            background->ready = 0;
        rectJoin(&changed, rectGrown(g_kept.sceneBounds, kSceneRoom, whole));
        for (int attempt = 0;; ++attempt) {
            kept = restoreUnder(back, changed) && kept;
            const VideoRect bounds = drawBetween(between);
            g_kept.sceneBounds = bounds;
            if (rectHolds(changed, bounds))
                break;
            rectJoin(&changed, attempt ? whole : rectGrown(bounds, kSceneRoom, whole));
        }
        if (!rectEmpty(changed))
            drawOverInside(split, changed, false);
    } else if (!rectEmpty(changed)) {
        drawOverInside(0, changed, true);
    }
    useUp2D();
    if (kept && !rectEmpty(changed))
        kept = copyRects(back, &g_kept.picture, &changed, 1, true);
    // What a buffer of the chain lacks is counted flip by flip: the frames
    // drawn over one buffer without a flip between add up to its one frame.
    if (flipped) {
        g_kept.redrawn[1] = g_kept.redrawn[0];
        g_kept.redrawn[0] = changed;
        g_kept.frames = std::min(g_kept.frames + 1, kChainBuffers);
    } else {
        rectJoin(&g_kept.redrawn[0], changed);
    }
    // The frame shown last is the kept one before the changes drawn since
    // the flip: the next flip hands the window only those.
    if (kept)
        platform::video_NextFlipChanged(back, g_kept.redrawn[0]);
    g_kept.valid = kept;
    g_kept.showsShown = kept && rectEmpty(g_kept.redrawn[0]);
    return 1;
}

bool gd_KeptFrameShown() { return g_kept.showsShown; }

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
    drawBar(right - w * 0.5f, h * 472.0f / 480.0f, right, h, kGeodraw2dDrawFlags);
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
    drawBar(0.0f, h * 472.0f / 480.0f, w * progress, h, VIDEO_DP_DONOTCLIP | kGeodraw2dDrawFlags);
    return 1;
}
