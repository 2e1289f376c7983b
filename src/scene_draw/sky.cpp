// The sky, put into the frame before any world geometry at the far end of
// the depth range: a built sky of horizon band, colour band, two cloud
// layers and a screen background, or the world's own sky object turned with
// the camera.
#include "scene/engine_detail.h"
#include "scene/engine_settings.h"
#include "scene_draw/frame_detail.h"
#include "scene_draw/textures.h"

#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t kSegments = 16;
constexpr float kSkyRadius = 1.2f;     // of the far distance
constexpr float kHorizonHeight = 0.2f; // of the radius, above and below the eye
constexpr float kBandLow = 0.01f, kBandHigh = 0.35f;
constexpr float kCloudReach = 20000.0f;                   // world units from the origin
constexpr float kCloudHeight[2] = {450.0f, 600.0f};       // world units
constexpr float kCloudRepeat = 10.0f;                     // texture repeats across a layer
constexpr float kHorizonRepeat = 3.0f / float(kSegments); // u a segment: three times around
constexpr uint32_t kWhite = 0xFFFFFFFF, kNoFog = 0xFF000000, kFlash = 0xFFD0D0D0;
constexpr uint32_t kBandKind = 0x20;
// The narrowest lens the sky is seen through (1 / tan(20 degrees)). A
// television camera zoomed onto a car far off would magnify the horizon's
// two texels a degree into a flat wall of hill colour with stairs for its
// top edge, and leave no sky above it.
constexpr float kSkyNarrowestZoom = 2.7474774f;

float farDepth()
{
    const uint32_t bits = 0x3F7FFFEF; // 0.999999: behind everything else
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// A camera-space corner projected at the sky's depth.
VideoTLVertex skyCorner(const GE_FRAME_STATE& f, GE_VECTOR c, uint32_t diffuse, float u, float v)
{
    const float rhw = 1.0f / c.z;
    return {c.x * rhw * f.scaleX + f.centreX, c.y * rhw * f.scaleY + f.centreY, farDepth(), rhw, diffuse, kNoFog, u, v};
}

uint32_t screenCodes(const GE_FRAME_STATE& f, const VideoTLVertex& v)
{
    return (v.x < f.left ? 4u : v.x > f.right ? 8u : 0u) | (v.y < f.top ? 16u : v.y > f.bottom ? 32u : 0u);
}

struct SkyCorner {
    GE_VECTOR c; // camera space
    uint32_t diffuse;
    float u, v;
};

// A triangle of camera-space corners: projected at the sky's depth when it
// lies wholly before the near plane, cut by it when partly, dropped when
// wholly behind or wholly beyond one screen edge.
void skyTriangle(GE_FRAME_STATE& f, uint32_t kind, uint32_t texture, const SkyCorner (&k)[3])
{
    if (!ge_FrameRoom(f, 3))
        return;
    GE_POLYGON** head = ge_FrameHead(&f.frame, GE_FRAME_SKY);
    uint32_t mask = 0;
    for (int i = 0; i < 3; ++i)
        if (k[i].c.z < f.nearClip)
            mask |= 1u << i;
    if (mask == 7)
        return;
    GE_POLYGON* p = f.write;
    p->kind = kind;
    p->texture = texture;
    for (int i = 0; i < 3; ++i)
        p->depth[i] = k[i].c.z * f.invFar;
    if (mask) {
        for (int i = 0; i < 3; ++i)
            p->v[i] = {k[i].c.x, k[i].c.y, k[i].c.z, 0, k[i].diffuse, kNoFog, k[i].u, k[i].v};
        ge_TriangleFinish(head, mask);
        return;
    }
    uint32_t shared = ~0u;
    for (int i = 0; i < 3; ++i) {
        p->v[i] = skyCorner(f, k[i].c, k[i].diffuse, k[i].u, k[i].v);
        shared &= screenCodes(f, p->v[i]);
    }
    if (shared)
        return;
    ++f.write;
    ge_Link(head, p);
}

// A ring of sixteen segments around the eye between two heights, each
// segment two triangles.
void ring(GE_FRAME_STATE& f, float radius, float low, float high, uint32_t kind, uint32_t texture, uint32_t lowColour,
          uint32_t highColour, bool textured)
{
    for (uint32_t i = 0; i < kSegments; ++i) {
        const float a0 = 2.0f * float(M_PI) - float(i) * float(M_PI) / 8.0f;
        const float a1 = 2.0f * float(M_PI) - float(i + 1) * float(M_PI) / 8.0f;
        const float u0 = textured ? float(i) * kHorizonRepeat : 0.0f;
        const float u1 = textured ? float(i + 1) * kHorizonRepeat : 0.0f;
        auto at = [&](float a, float h) {
            return tmat3_Rotate(f.view, {radius * std::cos(a), h, radius * std::sin(a)});
        };
        const SkyCorner t0{at(a0, high), highColour, u0, 0}, t1{at(a1, high), highColour, u1, 0};
        const SkyCorner b0{at(a0, low), lowColour, u0, 1}, b1{at(a1, low), lowColour, u1, 1};
        skyTriangle(f, kind, texture, {t0, t1, b1});
        skyTriangle(f, kind, texture, {t0, b1, b0});
    }
}

void background(GE_FRAME_STATE& f, uint32_t top, uint32_t bottom)
{
    if (!ge_FrameRoom(f, 2))
        return;
    const float z = farDepth();
    const VideoTLVertex lt{f.left, f.top, z, 1.0f, top, kNoFog, 0, 0};
    const VideoTLVertex rt{f.right, f.top, z, 1.0f, top, kNoFog, 0, 0};
    const VideoTLVertex rb{f.right, f.bottom, z, 1.0f, bottom, kNoFog, 0, 0};
    const VideoTLVertex lb{f.left, f.bottom, z, 1.0f, bottom, kNoFog, 0, 0};
    const VideoTLVertex corners[2][3] = {{lt, rt, rb}, {lt, rb, lb}};
    for (const auto& t : corners) {
        GE_POLYGON* p = f.write++;
        p->kind = 0;
        p->texture = 0;
        for (int i = 0; i < 3; ++i) {
            p->v[i] = t[i];
            p->depth[i] = 1.0f;
        }
        ge_Link(ge_FrameHead(&f.frame, GE_FRAME_SKY), p);
    }
}

// The projection the sky is drawn with. Under a lens narrower than the
// sky's narrowest it is that lens, its picture placed so that the point of
// the horizon straight ahead stays where the ground meets it.
struct SkyLens {
    float scaleX, scaleY, centreX, centreY;
};
SkyLens skyLens(const GE_FRAME_STATE& f)
{
    const SkyLens same{f.scaleX, f.scaleY, f.centreX, f.centreY};
    const float zoom = f.camera ? f.camera->zoom : 0.0f;
    if (!(zoom > kSkyNarrowestZoom))
        return same;
    // The view's forward axis in the world, levelled, back into the view.
    GE_VECTOR level{f.view.xAxis.z, 0.0f, f.view.zAxis.z};
    const float length = std::sqrt(level.x * level.x + level.z * level.z);
    if (!(length > 1e-3f))
        return same;
    level.x /= length;
    level.z /= length;
    const GE_VECTOR ahead = tmat3_Rotate(f.view, level);
    if (!(ahead.z > 0.0f))
        return same;
    const float k = kSkyNarrowestZoom / zoom;
    const float px = ahead.x / ahead.z * f.scaleX + f.centreX, py = ahead.y / ahead.z * f.scaleY + f.centreY;
    return {f.scaleX * k, f.scaleY * k, px + (f.centreX - px) * k, py + (f.centreY - py) * k};
}

void takeLens(GE_FRAME_STATE& f, const SkyLens& l)
{
    f.scaleX = l.scaleX;
    f.scaleY = l.scaleY;
    f.centreX = l.centreX;
    f.centreY = l.centreY;
}

} // namespace

uint32_t ge_SkyBuild()
{
    GE_FRAME_STATE& f = ge_FrameState();
    const GE_SETTINGS* s = ge_GetSettings();
    const float radius = f.farClip * kSkyRadius;
    const SkyLens own{f.scaleX, f.scaleY, f.centreX, f.centreY};
    takeLens(f, skyLens(f));
    if (const uint32_t horizon = ge_HorizonTexture())
        ring(f, radius, -radius * kHorizonHeight, radius * kHorizonHeight, GE_POLYGON_TEXTURED, horizon, kWhite, kWhite,
             true);
    if (s->skyEnable && !s->skyDetail) {
        ring(f, radius, radius * kBandLow, radius * kBandHigh, kBandKind, 0, s->skyColours2[0], s->skyColours2[1],
             false);
        for (uint32_t layer = 0; layer < 2; ++layer) {
            const uint32_t texture = ge_SkyTexture(layer);
            if (!texture)
                continue;
            float du = 0, dv = 0;
            ge_SkyGetOffsets(layer, &du, &dv);
            SkyCorner k[4];
            const float xs[4] = {-kCloudReach, kCloudReach, kCloudReach, -kCloudReach};
            const float zs[4] = {-kCloudReach, -kCloudReach, kCloudReach, kCloudReach};
            const float us[4] = {0, 1, 1, 0}, vs[4] = {0, 0, 1, 1};
            for (int i = 0; i < 4; ++i)
                k[i] = {tmat3_Apply(f.view, {xs[i], kCloudHeight[layer], zs[i]}), kWhite, us[i] * kCloudRepeat + du,
                        vs[i] * kCloudRepeat + dv};
            skyTriangle(f, GE_POLYGON_TEXTURED, texture, {k[0], k[1], k[2]});
            skyTriangle(f, GE_POLYGON_TEXTURED, texture, {k[0], k[2], k[3]});
        }
    }
    takeLens(f, own);
    if (s->skyEnable && !s->skyDetail)
        background(f, 0xFF000000, 0xFF000000);
    else
        background(f, s->skyColours[0], s->skyColours[1]);
    ge_SkySetBuilt(0);
    return 1;
}

uint32_t ge_SkyBuildSimple(GE_OBJECT* extra)
{
    if (!extra || !extra->lod)
        return 0;
    GE_FRAME_STATE& f = ge_FrameState();
    const GE_SETTINGS* s = ge_GetSettings();
    const GE_OBJECT_DATA* l = extra->lod;
    const SkyLens own{f.scaleX, f.scaleY, f.centreX, f.centreY};
    takeLens(f, skyLens(f));
    if (l->vertices && l->triangles && l->vertexCount <= GE_FRAME_MAX_VERTICES) {
        ge_RotateVertices(f.vertices, l->vertices, &f.view, l->vertexCount);
        const bool flash = s->effectsValue != 0;
        for (uint32_t i = 0; i < l->triangleCount && ge_FrameRoom(f, 1); ++i) {
            const GE_TRIANGLE& t = l->triangles[i];
            if (t.vertex[0] >= l->vertexCount || t.vertex[1] >= l->vertexCount || t.vertex[2] >= l->vertexCount)
                continue;
            const GE_VERTEX* v[3] = {&f.vertices[t.vertex[0]], &f.vertices[t.vertex[1]], &f.vertices[t.vertex[2]]};
            // A sky object surrounds the camera beyond near; a corner behind
            // it has no place on the screen.
            if ((v[0]->flags | v[1]->flags | v[2]->flags) & GE_VERTEX_NEAR)
                continue;
            GE_POLYGON* p = f.write++;
            const bool textured = !flash && t.texture;
            p->kind = textured ? uint32_t(GE_POLYGON_TEXTURED) : 0u;
            p->texture = textured ? t.texture : 0;
            for (int k = 0; k < 3; ++k) {
                const uint32_t diffuse = flash ? kFlash : textured ? 0x00FFFFFF : t.colour[k];
                p->v[k] = skyCorner(f, {v[k]->x, v[k]->y, v[k]->z}, diffuse, t.uv[k].u, t.uv[k].v);
                p->depth[k] = v[k]->z * f.invFar;
            }
            ge_Link(ge_FrameHead(&f.frame, GE_FRAME_SKY), p);
        }
    }
    takeLens(f, own);
    ge_SetEffectsValue(0);
    ge_SkySetBuilt(1);
    return 1;
}
