// The extra layers drawn over objects: the environment map of objects drawn
// in front, the highlight layers of a car body (gloss, side decal, light
// reflection, per-vertex layer) and the colour overlay of its children.
// Every copy is a new polygon made from the level's transformed vertices.
#include "scene/engine_settings.h"
#include "scene/tmat3.h"
#include "scene_draw/frame_detail.h"

#include <cmath>

namespace {

constexpr float kPassAlpha = 1.0f; // the extra passes' alpha factor

struct Pass {
    GE_FRAME_STATE& f;
    const GE_OBJECT* object;
    const GE_OBJECT_DATA* level;
    bool clipped; // camera-space vertices, finished through the near clipper
};

// Rounds an alpha of 0..255 and moves it into the top byte, so 230 gives 0xE6000000. The caller
// clamps first; 256 would shift out of the word and leave alpha 0.
uint32_t alphaWord(float a) { return uint32_t(lrintf(a)) << 24; }

// Starts a copy of the triangle at the write position, or null when the
// buffer is full or the copy lies wholly off one screen edge (or wholly
// behind the near plane); *edge tells the list and *mask the near corners.
GE_POLYGON* begin(const Pass& s, const GE_TRIANGLE& t, uint32_t kind, uint32_t texture, bool* edge, uint32_t* mask)
{
    // The copy is built at f.write, but the write position does not move here. A caller that drops
    // the result without calling finish() leaves the slot to be overwritten by the next copy.
    GE_FRAME_STATE& f = s.f;
    const GE_VERTEX* v[3] = {&f.vertices[t.vertex[0]], &f.vertices[t.vertex[1]], &f.vertices[t.vertex[2]]};
    *mask = 0;
    *edge = false;
    // Bit k of the mask stands for corner k, so corners 0 and 2 before the near plane give 5. With
    // 7 nothing of the triangle is left to cut.
    if (s.clipped) {
        *mask = (v[0]->flags & 1) | (v[1]->flags & 1) << 1 | (v[2]->flags & 1) << 2;
        if (*mask == 7)
            return nullptr;
    } else {
        // The AND keeps an edge bit only if the three corners share it, so a triangle spanning the
        // screen with its corners off different edges survives. The OR used for *edge is set by a
        // single corner outside.
        if (v[0]->flags & v[1]->flags & v[2]->flags & GE_VERTEX_OUTCODES)
            return nullptr;
        // This path has no clipper, so one corner before the near plane drops the whole triangle.
        if ((v[0]->flags | v[1]->flags | v[2]->flags) & GE_VERTEX_NEAR)
            return nullptr;
        *edge = (v[0]->flags | v[1]->flags | v[2]->flags) & GE_VERTEX_OUTCODES;
    }
    // Room for three is asked even when nothing will be cut: the assembled triangle plus the two
    // that a near cut can make.
    if (!ge_FrameRoom(f, 3))
        return nullptr;
    return ge_PolygonAssemble(f, t, kind, texture, s.clipped);
}

// Links the copy at the first list word (a corner off the screen, or any
// copy of the clipped variant) or the second.
void finish(const Pass& s, GE_POLYGON* p, uint32_t edgeWord, uint32_t insideWord, bool edge, uint32_t mask)
{
    GE_FRAME_STATE& f = s.f;
    // Here the corners are still in camera space, so ge_TriangleFinish takes over with the near
    // mask, and f.write is not advanced by this function as it is for a screen-space copy.
    if (s.clipped) {
        ge_TriangleFinish(ge_FrameHead(&f.frame, edgeWord), mask);
        return;
    }
    ++f.write;
    ge_Link(ge_FrameHead(&f.frame, edge ? edgeWord : insideWord), p);
}

// The guards both marked-triangle passes share.
bool markedReady(const GE_FRAME_STATE& f, const GE_OBJECT* object, const GE_OBJECT_DATA* level)
{
    // These checks cover the arrays the passes index without looking again. The index inside a
    // single marked entry is checked later, in markedFacing().
    return f.camera && object && level && level->markedCount <= level->triangleCount && level->triangles &&
           level->marked;
}

// The triangle of a marked entry when it faces the camera.
const GE_TRIANGLE* markedFacing(const GE_FRAME_STATE& f, const GE_OBJECT_DATA* level, const GE_MARKED_TRIANGLE& entry)
{
    if (entry.triangle >= level->triangleCount)
        return nullptr;
    const GE_TRIANGLE& t = level->triangles[entry.triangle];
    return ge_TriangleFacing(f, level, t) ? &t : nullptr;
}

// f.object takes object space to camera space; only its rotation applies to a normal.
GE_VECTOR cameraNormal(const GE_FRAME_STATE& f, const GE_VECTOR& n) { return tmat3_Rotate(f.object, n); }

// f.eye is the camera position on the object's own axes, so its length is the distance from the
// camera to the object's origin. drawMovable must have set it for this object.
float eyeDistance(const GE_FRAME_STATE& f) { return gevec_Length(f.eye); }

} // namespace

// Gloss grows stronger with distance: 153 at distance 0, 178.5 at 10, and the cap of 230 from
// about 30.2 on.
float ge_GlossAlpha(float distance)
{
    float b = (distance * 0.01f + 0.6f) * 255.0f;
    b = b < 0.0f ? 0.0f : b > 230.0f ? 230.0f : b;
    return b * kPassAlpha;
}

// The overlay fades with distance. The factor 300 overshoots, so alpha stays at 255 up to distance
// 7.5, is 150 at 25 and reaches 0 at 50.
float ge_OverlayAlpha(float distance)
{
    float a = (1.0f - 0.02f * distance) * 300.0f;
    a = a < 0.0f ? 0.0f : a > 255.0f ? 255.0f : a;
    return a * kPassAlpha;
}

// Draws the level a second time with texture coordinates taken from the mirrored view ray.
// f.vertices, f.object and f.eye must still hold this object, so drawMovable calls it directly
// after emitting the object's own triangles.
void ge_EnvironmentPass(const GE_OBJECT* object, const GE_OBJECT_DATA* level, bool clipped)
{
    GE_FRAME_STATE& f = ge_FrameState();
    const uint32_t texture = object->extraTexture[3];
    // The environment map comes from the effects module; without it there
    // is nothing to reflect.
    if (!texture || !level->triangles)
        return;
    const Pass s{f, object, level, clipped};
    for (uint32_t i = 0; i < level->triangleCount; ++i) {
        const GE_TRIANGLE& t = level->triangles[i];
        if (!ge_TriangleFacing(f, level, t))
            continue;
        bool edge;
        uint32_t mask;
        GE_POLYGON* p = begin(s, t, 0, texture, &edge, &mask);
        if (!p)
            continue;
        ge_TriangleLight(GE_LIGHT_SHARED, &t, {255, 255, 255}, level->normals, &f.fadeAlpha, f.fogWord, p);
        for (int k = 0; k < 3; ++k) {
            const GE_VECTOR n = gevec_Normalised(cameraNormal(f, level->normals[t.normal[k]]));
            // The camera is the origin of camera space, so the normalised corner position is the
            // view direction. It is mirrored at the normal and x and y go from -1..1 to 0..1. A
            // surface seen head on, n = (0, 0, -1) and e = (0, 0, 1), gives d = -2, r = (0, 0, -1)
            // and the map's centre (0.5, 0.5).
            const GE_VECTOR e = gevec_Normalised(tmat3_Apply(f.object, level->vertices[t.vertex[k]]));
            const float d = 2.0f * gevec_Dot(n, e);
            const GE_VECTOR r = {e.x - d * n.x, e.y - d * n.y, e.z - d * n.z};
            p->v[k].u = (r.x + 1.0f) * 0.5f;
            p->v[k].v = (r.y + 1.0f) * 0.5f;
        }
        finish(s, p, GE_FRAME_REFLECTION, GE_FRAME_IN_REFLECTION, edge, mask);
    }
}

// Walks the marked triangles and adds up to three layers to each, then a last layer over the whole
// level. h is the nearness drawMovable computes, 1 at the camera and 0 from the highlight range
// on; the decal, the reflection and the vertex layer scale with it, while gloss depends on
// distance alone.
void ge_HighlightPass(const GE_OBJECT* object, const GE_OBJECT_DATA* level, float h, bool clipped)
{
    GE_FRAME_STATE& f = ge_FrameState();
    const GE_SETTINGS* settings = ge_GetSettings();
    if (!markedReady(f, object, level))
        return;
    const float b = ge_GlossAlpha(eyeDistance(f));
    if (h < 0.001f && b < 0.001f)
        return;
    const uint32_t glossWord = alphaWord(b);
    const bool reflection = settings->detailOptionA && object->paramPositive > 0.01f;
    // Reflection strength joins the object's fade, its own parameter and the nearness: alpha 255,
    // parameter 0.5 and h 0.8 give 0.4. The cap at 1 keeps large parameters from overdriving the
    // grey below.
    float k = float(f.fadeAlpha >> 24) * object->paramPositive * h / 255.0f;
    k = k > 1.0f ? 1.0f : k;
    // The light direction is brought into camera space because the normals it is mirrored at are
    // camera-space too.
    const GE_VECTOR L = tmat3_Rotate(f.view, f.lightDirection);
    const uint32_t decalWord = alphaWord(h * 255.0f);
    const uint32_t relight = clipped ? GE_LIGHT_RECOMPUTE : GE_LIGHT_SHARED;
    const Pass s{f, object, level, clipped};
    for (uint32_t i = 0; i < level->markedCount; ++i) {
        const GE_MARKED_TRIANGLE& entry = level->marked[i];
        const GE_TRIANGLE* facing = markedFacing(f, level, entry);
        if (!facing)
            continue;
        const GE_TRIANGLE& t = *facing;
        bool edge;
        uint32_t mask;
        if ((entry.mark & GE_MARK_PAINT) && glossWord) {
            if (GE_POLYGON* p = begin(s, t, entry.mark, object->extraTexture[0], &edge, &mask)) {
                ge_TriangleLight(relight, &t, {150, 150, 150}, level->normals, &glossWord, f.fogWord, p);
                for (int c = 0; c < 3; ++c) {
                    // Gloss coordinates come from the corner's position, not its normal: the
                    // offset position is normalised like a point on a sphere and turned into
                    // camera space, so the gloss slides as the body turns. Without rotation,
                    // corner (1, -0.5, -0.5) becomes (1, 0, 0) and gives u = 1 + textureU, v = 0.5
                    // + textureV.
                    const GE_VECTOR& v = level->vertices[t.vertex[c]];
                    const GE_VECTOR q = tmat3_Rotate(f.object, gevec_Normalised({v.x, v.y + 0.5f, v.z + 0.5f}));
                    p->v[c].u = q.x * 0.5f + (object->textureU + 0.5f);
                    p->v[c].v = (object->textureV + 0.5f) - q.y * 0.5f;
                }
                finish(s, p, GE_FRAME_GLOSS, GE_FRAME_IN_GLOSS, edge, mask);
            } else {
                continue; // rejected: none of the layers
            }
            // This slot of extraTexture is used as a bit mask of the sides that carry the decal,
            // not as a texture; the decal's texture is slot 1.
            const uint32_t sides = object->extraTexture[2];
            const GE_PLANE& n = level->planes[t.plane];
            // The larger horizontal part of the plane normal picks the side and the vertical part
            // is ignored. Normal (0.6, 0.3, -0.7) gives side 4, as 0.7 exceeds 0.6. An exact tie
            // gives 0, and then no decal is drawn.
            const uint32_t side = n.c > std::fabs(n.a)    ? 1u
                                  : n.a > std::fabs(n.c)  ? 2u
                                  : -n.c > std::fabs(n.a) ? 4u
                                  : -n.a > std::fabs(n.c) ? 8u
                                                          : 0u;
            if (sides && (sides & side))
                if (GE_POLYGON* p = begin(s, t, 0, object->extraTexture[1], &edge, &mask)) {
                    ge_TriangleLight(relight, &t, {255, 255, 255}, level->normals, &decalWord, f.fogWord, p);
                    // The decal has its own coordinates, stored with the marked entry, in place of
                    // the triangle's.
                    for (int c = 0; c < 3; ++c) {
                        p->v[c].u = entry.uv[c].u;
                        p->v[c].v = entry.uv[c].v;
                    }
                    finish(s, p, GE_FRAME_DECAL, GE_FRAME_IN_DECAL, edge, mask);
                }
        }
        // Tested apart from the paint mark, so a triangle with both marks can get gloss, decal and
        // reflection.
        if ((entry.mark & GE_MARK_REFLECTION) && reflection)
            if (GE_POLYGON* p = begin(s, t, 0, object->extraTexture[3], &edge, &mask)) {
                for (int c = 0; c < 3; ++c) {
                    const GE_VECTOR n = cameraNormal(f, level->normals[t.normal[c]]);
                    const float d = 2.0f * gevec_Dot(n, L);
                    // The light direction mirrored at the normal. Its x and y choose the spot in
                    // the map and its z sets the brightness.
                    const GE_VECTOR r = {d * n.x - L.x, d * n.y - L.y, d * n.z - L.z};
                    p->v[c].u = (r.x + 1.0f) * 0.5f;
                    p->v[c].v = 0.5f - r.y * 0.5f;
                    // Full strength while r.z is 0 or less, falling to black at r.z = 1: r.z =
                    // 0.25 with k = 0.8 gives 0.75 * 0.8 * 255 = 153. The strength is in the grey
                    // colour, since diffuse alpha stays at 255.
                    const float g = r.z <= 0.0f ? k * 255.0f : (1.0f - r.z) * k * 255.0f;
                    const uint32_t grey = uint32_t(lrintf(g < 0.0f ? 0.0f : g > 255.0f ? 255.0f : g));
                    p->v[c].diffuse = 0xFF000000u | grey << 16 | grey << 8 | grey;
                    p->v[c].specular = f.fogWord;
                }
                finish(s, p, GE_FRAME_REFLECTION, GE_FRAME_IN_REFLECTION, edge, mask);
            }
    }
    // The per-vertex layer over the whole level (a car body's damage).
    if (!settings->detailOptionB || !object->userPointer || !object->extraTexture[4] || !level->vertexWords ||
        !level->corners || level->cornerCount < 3 * level->triangleCount || level->vertexWordCount < level->vertexCount)
        return;
    // Doubling keeps the layer at full strength until h falls below 0.5 on an unfaded object; h =
    // 0.25 gives 127.5.
    float a = 2.0f * float(f.fadeAlpha >> 24) * h;
    if (a < 0.001f)
        return;
    a = a > 255.0f ? 255.0f : a;
    const uint32_t noAlpha = 255; // diffuse alpha 0
    for (uint32_t i = 0; i < level->triangleCount; ++i) {
        const GE_TRIANGLE& t = level->triangles[i];
        if ((t.flags & GE_TRIANGLE_WRAPPED) || !ge_TriangleFacing(f, level, t))
            continue;
        bool edge;
        uint32_t mask;
        GE_POLYGON* p = begin(s, t, 0, object->extraTexture[4], &edge, &mask);
        if (!p)
            continue;
        ge_TriangleLight(GE_LIGHT_SHARED, &t, {255, 255, 255}, level->normals, &noAlpha, f.fogWord, p);
        for (int c = 0; c < 3; ++c) {
            // The vertex's weight replaces the fog byte in the top of specular and leaves the
            // colour bits alone: a = 255 with weight 0.5 gives 128. A weight that is not finite
            // counts as 0, because a NaN would slip past both clamps into lrintf.
            const float w = level->vertexWords[t.vertex[c]];
            const float fog = a * (std::isfinite(w) ? w : 0.0f);
            p->v[c].specular = (p->v[c].specular & 0x00FFFFFFu) | uint32_t(lrintf(fog < 0.0f     ? 0.0f
                                                                                  : fog > 255.0f ? 255.0f
                                                                                                 : fog))
                                                                      << 24;
            // corners holds three entries per triangle in triangle order, which is why the pass
            // requires cornerCount to be at least three times triangleCount.
            p->v[c].u = level->corners[3 * i + c].u;
            p->v[c].v = level->corners[3 * i + c].v;
        }
        finish(s, p, GE_FRAME_VERTEX_LAYER, GE_FRAME_IN_VERTEX_LAYER, edge, mask);
    }
}

// Gives a marked triangle one layer at most. With reflections on, a reflection mark takes
// precedence over paint; with them off, the triangle falls through to the paint test. h serves
// just the early return, and the alpha comes from the distance.
void ge_OverlayPass(const GE_OBJECT* object, const GE_OBJECT_DATA* level, float h, const GE_RGB& colour, bool clipped)
{
    GE_FRAME_STATE& f = ge_FrameState();
    const GE_SETTINGS* settings = ge_GetSettings();
    if (!markedReady(f, object, level))
        return;
    const float a = ge_OverlayAlpha(eyeDistance(f));
    if (h < 0.001f && a < 0.001f)
        return;
    const uint32_t word = alphaWord(a);
    const bool reflection = settings->detailOptionA && object->paramPositive > 0.01f;
    const Pass s{f, object, level, clipped};
    for (uint32_t i = 0; i < level->markedCount; ++i) {
        const GE_MARKED_TRIANGLE& entry = level->marked[i];
        const GE_TRIANGLE* facing = markedFacing(f, level, entry);
        if (!facing)
            continue;
        const GE_TRIANGLE& t = *facing;
        bool edge;
        uint32_t mask;
        if (reflection && (entry.mark & GE_MARK_REFLECTION)) {
            if (GE_POLYGON* p = begin(s, t, 0, object->extraTexture[3], &edge, &mask)) {
                ge_TriangleLight(GE_LIGHT_SHARED, &t, {255, 255, 255}, level->normals, &word, f.fogWord, p);
                for (int c = 0; c < 3; ++c) {
                    const GE_VECTOR n = cameraNormal(f, level->normals[t.normal[c]]);
                    // The camera-space normal is used directly as map coordinates, without
                    // mirroring the light: a normal pointing straight at the camera lands at (0.5,
                    // 0.5).
                    p->v[c].u = (n.x + 1.0f) * 0.5f;
                    p->v[c].v = 0.5f - n.y * 0.5f;
                }
                finish(s, p, GE_FRAME_REFLECTION, GE_FRAME_IN_REFLECTION, edge, mask);
            }
            continue;
        }
        if (!(entry.mark & GE_MARK_PAINT))
            continue;
        GE_POLYGON* p = begin(s, t, 0, t.texture, &edge, &mask);
        if (!p || mask)
            continue; // a copy cut by the near plane is not drawn
        ge_TriangleLight(GE_LIGHT_RECOMPUTE, &t, colour, level->normals, &word, f.fogWord, p);
        if (clipped)
            for (VideoTLVertex& v : p->v) {
                // These copies bypass finish(), so camera-space corners are projected here. rhw
                // must be read before v.z is overwritten. The mask test above has already dropped
                // triangles with a corner before the near plane. With nearClip 0.5, a corner at z
                // = 2 gets rhw 0.5 and depth 0.75.
                const float rhw = 1.0f / v.z;
                v.x = rhw * v.x * f.scaleX + f.centreX;
                v.y = rhw * v.y * f.scaleY + f.centreY;
                v.z = 1.0f - f.nearClip * rhw;
                v.rhw = rhw;
            }
        ++f.write;
        // The overlay goes into the depth-sorted list, on the head chosen by the corner depths
        // that ge_PolygonAssemble stored.
        ge_Link(&ge_FrameList(&f.frame, GE_FRAME_SORTED)->heads[ge_SortedIndex(p->depth)], p);
    }
}
