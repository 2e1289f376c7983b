// Frame preparation: the camera's view, the sky, the visible cells of the
// world's grid, the lights that may reach them, and every object drawn into
// the frame record's lists.
#include "scene_draw/frame.h"

#include "scene/engine_detail.h"
#include "scene/engine_settings.h"
#include "scene/tmat3.h"
#include "scene_draw/frame_detail.h"
#include "scene_draw/textures.h"

#include <algorithm>
#include <cmath>

namespace {

// Cells added on each side of the range under the view rectangle, before clamping to the grid, so
// that objects listed in cells just outside it are still drawn.
constexpr int32_t kCellMargin = 3;
constexpr float kShadowLift = 0.03f;     // world units above the ground
constexpr float kShadowRange = 5.0f;     // world units beyond near and far
constexpr float kShadowBias = 0.05f;     // world units towards the camera
constexpr float kTranslucentNear = 3.0f; // world units: gone within, opaque a unit beyond

// What the emitters need to know about one object. Static world geometry is neither movable nor
// lit and uses its stored colours; a movable object is lit if transformOption is set, otherwise it
// takes its stored colours with the object's fade alpha.
struct Emitter {
    const GE_OBJECT* object;
    const GE_OBJECT_DATA* level;
    bool movable; // lit, object texture table
    bool lit;     // corners lit at run time
};

// A texture index beyond the table falls back to head 0, so bad data cannot write outside the
// heads array.
GE_POLYGON** frameListHead(GE_FRAME_STATE& f, uint32_t word, uint32_t index, uint32_t limit)
{
    return &ge_FrameList(&f.frame, word)->heads[index < limit ? index : 0];
}

// A level the buffers cannot hold is not drawn.
bool drawable(const GE_OBJECT_DATA* l)
{
    // The counts must fit the frame's vertex and colour buffers, which are filled for the whole
    // level before any triangle is looked at. Indices inside the triangles are checked later, by
    // ge_TriangleFacing.
    return l && l->triangles && l->vertices && l->planes && l->vertexCount <= GE_FRAME_MAX_VERTICES &&
           l->normalCount <= GE_FRAME_MAX_VERTICES && (l->normals || l->normalCount == 0);
}

// The list of a triangle that the near plane does not touch.
GE_POLYGON** chooseUnclipped(GE_FRAME_STATE& f, const Emitter& e, const GE_TRIANGLE& t, bool edge, bool fadedCorner,
                             const float depth[3])
{
    // Null means that the triangle is not drawn. The tests run in order of precedence: fading
    // first, then opaque, then keyed, then depth-sorted. A keyed triangle has a list of its own
    // just when transformOption is set; otherwise it is sorted with the translucent ones.
    const GE_SETTINGS* s = ge_GetSettings();
    const uint32_t fl = t.flags;
    const bool textured = t.texture != 0;
    const bool multi = (fl & GE_TRIANGLE_MULTI) && s->detailOptionD;
    GE_FRAME* r = &f.frame;
    if (!e.movable) {
        const uint32_t i = t.textureIndex;
        // World geometry fades per triangle: in a fading object, triangles whose corners are all
        // within the fog range keep their ordinary lists.
        if (f.fade && fadedCorner) {
            if (!textured)
                return ge_FrameHead(r, edge ? GE_FRAME_FADED_UNTEXTURED : GE_FRAME_IN_FADED_UNTEXTURED);
            if ((fl & GE_TRIANGLE_TRANSLUCENT) || multi)
                return frameListHead(f, GE_FRAME_WORLD_FADED_SORTED, i, GE_WORLD_TEXTURES);
            return frameListHead(f, GE_FRAME_WORLD_FADED, i, GE_WORLD_TEXTURES);
        }
        if (!textured)
            return ge_FrameHead(r, edge ? GE_FRAME_UNTEXTURED : GE_FRAME_IN_UNTEXTURED);
        if (fl & GE_TRIANGLE_OPAQUE)
            return frameListHead(f, edge ? GE_FRAME_WORLD : GE_FRAME_IN_WORLD, i, GE_WORLD_TEXTURES);
        if ((fl & GE_TRIANGLE_KEYED) && s->transformOption)
            return frameListHead(f, edge ? GE_FRAME_WORLD_KEYED : GE_FRAME_IN_WORLD_KEYED, i, GE_WORLD_TEXTURES);
        if ((fl & (GE_TRIANGLE_KEYED | GE_TRIANGLE_TRANSLUCENT)) || multi)
            return &ge_FrameList(r, GE_FRAME_SORTED)->heads[ge_SortedIndex(depth)];
        return nullptr;
    }
    const uint32_t i = t.textureIndex;
    // An untextured triangle of a movable object must be flagged opaque to be drawn, whereas
    // untextured world geometry is drawn whatever its flags.
    if (!textured)
        return fl & GE_TRIANGLE_OPAQUE ? ge_FrameHead(r, edge ? GE_FRAME_UNTEXTURED : GE_FRAME_IN_UNTEXTURED) : nullptr;
    // A movable object fades as a whole with one alpha, so its textured triangles share this list
    // whether opaque, keyed or translucent.
    if (f.fade)
        return frameListHead(f, GE_FRAME_OBJECT_FADED, i, GE_OBJECT_TEXTURES);
    if (fl & GE_TRIANGLE_OPAQUE)
        return frameListHead(f, edge ? GE_FRAME_OBJECT : GE_FRAME_IN_OBJECT, i, GE_OBJECT_TEXTURES);
    if ((fl & GE_TRIANGLE_KEYED) && s->transformOption)
        return frameListHead(f, edge ? GE_FRAME_OBJECT_KEYED : GE_FRAME_IN_OBJECT_KEYED, i, GE_OBJECT_TEXTURES);
    if (fl & (GE_TRIANGLE_KEYED | GE_TRIANGLE_TRANSLUCENT))
        return &ge_FrameList(r, GE_FRAME_SORTED)->heads[ge_SortedIndex(depth)];
    return nullptr;
}

// The list of a triangle of a near-clipped object.
GE_POLYGON** chooseClipped(GE_FRAME_STATE& f, const Emitter& e, const GE_TRIANGLE& t, uint32_t nearMask,
                           const float depth[3])
{
    // Same precedence as chooseUnclipped, but without the faded lists and without the split
    // between inside and edge, so these triangles go to the lists used there for corners off the
    // screen.
    const GE_SETTINGS* s = ge_GetSettings();
    const uint32_t fl = t.flags;
    GE_FRAME* r = &f.frame;
    if (!t.texture)
        return fl & GE_TRIANGLE_OPAQUE ? ge_FrameHead(r, GE_FRAME_UNTEXTURED) : nullptr;
    const uint32_t i = t.textureIndex;
    const uint32_t limit = e.movable ? GE_OBJECT_TEXTURES : GE_WORLD_TEXTURES;
    if (fl & GE_TRIANGLE_OPAQUE)
        return frameListHead(f, e.movable ? GE_FRAME_OBJECT : GE_FRAME_WORLD, i, limit);
    if ((fl & GE_TRIANGLE_KEYED) && s->transformOption)
        return frameListHead(f, e.movable ? GE_FRAME_OBJECT_KEYED : GE_FRAME_WORLD_KEYED, i, limit);
    const bool multi = !e.movable && (fl & GE_TRIANGLE_MULTI) && s->detailOptionD;
    // A triangle cut by the near plane goes on the last sorted head whatever its depths; an uncut
    // one is placed by ge_SortedIndex.
    if ((fl & (GE_TRIANGLE_KEYED | GE_TRIANGLE_TRANSLUCENT)) || multi)
        return &ge_FrameList(r, GE_FRAME_SORTED)->heads[nearMask ? GE_FRAME_SORTED_HEADS - 1 : ge_SortedIndex(depth)];
    return nullptr;
}

// The corner colours of a triangle: lit for movable objects, the stored
// ones for world geometry (faded per corner where asked).
void colour(GE_FRAME_STATE& f, const Emitter& e, const GE_TRIANGLE& t, const GE_VERTEX* const v[3], GE_POLYGON* p)
{
    const GE_SETTINGS* s = ge_GetSettings();
    if (e.lit) {
        // Untextured triangles and objects drawn in front are lit in the triangle's own colour,
        // taken from corner 0 for the whole triangle: 0xFF8040 gives (255, 128, 64). Textured ones
        // are lit as white so that the texture supplies the colour.
        const bool own = !t.texture || f.front;
        const GE_RGB scale =
            own ? GE_RGB{float(t.colour[0] >> 16 & 0xFF), float(t.colour[0] >> 8 & 0xFF), float(t.colour[0] & 0xFF)}
                : GE_RGB{255, 255, 255};
        ge_TriangleLight(own ? GE_LIGHT_RECOMPUTE : GE_LIGHT_SHARED, &t, scale, e.level->normals, &f.fadeAlpha,
                         f.fogWord, p);
        return;
    }
    // Triangles flagged GE_TRIANGLE_MULTI fade at their far corners even if the object as a whole
    // does not, provided detailOptionD is on.
    const bool fadeCorners = f.fade || ((t.flags & GE_TRIANGLE_MULTI) && s->detailOptionD);
    for (int k = 0; k < 3; ++k) {
        uint32_t c = e.movable ? (t.colour[k] & 0x00FFFFFF) | (f.fadeAlpha & 0xFF000000) : t.colour[k];
        // Just the corners beyond the fog range get a new alpha; nearer ones keep the stored one,
        // so the fade runs across the triangle.
        if (!e.movable && fadeCorners && v[k]->depth > s->fogRange)
            c = (c & 0x00FFFFFF) | ge_FadeAlpha(v[k]->depth);
        p->v[k].diffuse = c;
        // World geometry carries the fog computed for each vertex, while a movable object has one
        // fog value for all its corners.
        p->v[k].specular = e.movable ? f.fogWord : uint32_t(v[k]->fog) << 24;
    }
}

// Reads the screen-space corners that a projection call has just left in f.vertices, so nothing
// may refill that buffer in between. A full polygon buffer ends the object, and the triangles
// already linked stay.
void emitUnclipped(GE_FRAME_STATE& f, const Emitter& e)
{
    const GE_OBJECT_DATA* l = e.level;
    const GE_SETTINGS* s = ge_GetSettings();
    for (uint32_t i = 0; i < l->triangleCount; ++i) {
        const GE_TRIANGLE& t = l->triangles[i];
        if (!ge_TriangleFacing(f, l, t))
            continue;
        const GE_VERTEX* v[3] = {&f.vertices[t.vertex[0]], &f.vertices[t.vertex[1]], &f.vertices[t.vertex[2]]};
        // Drops a triangle lying wholly off one screen edge. It also drops one with a corner
        // before the near plane, because this path cannot cut it.
        if ((v[0]->flags & v[1]->flags & v[2]->flags & GE_VERTEX_OUTCODES) ||
            ((v[0]->flags | v[1]->flags | v[2]->flags) & GE_VERTEX_NEAR))
            continue;
        const bool edge = (v[0]->flags | v[1]->flags | v[2]->flags) & GE_VERTEX_OUTCODES;
        const float depth[3] = {v[0]->depth, v[1]->depth, v[2]->depth};
        const bool fadedCorner = depth[0] > s->fogRange || depth[1] > s->fogRange || depth[2] > s->fogRange;
        GE_POLYGON** head = chooseUnclipped(f, e, t, edge, fadedCorner, depth);
        if (!head)
            continue;
        if (!ge_FrameRoom(f, 1))
            return;
        GE_POLYGON* p = ge_PolygonAssemble(f, t, t.flags, t.texture, false);
        colour(f, e, t, v, p);
        // The slot is claimed only once the list is known and the colours are set, so skipped
        // triangles use no room.
        ++f.write;
        ge_Link(head, p);
    }
}

// The counterpart of emitUnclipped for camera-space corners. Screen edges are not tested here;
// just triangles wholly before the near plane are skipped, and ge_TriangleFinish does the cutting
// and linking.
void emitClipped(GE_FRAME_STATE& f, const Emitter& e)
{
    const GE_OBJECT_DATA* l = e.level;
    for (uint32_t i = 0; i < l->triangleCount; ++i) {
        const GE_TRIANGLE& t = l->triangles[i];
        if (!ge_TriangleFacing(f, l, t))
            continue;
        const GE_VERTEX* v[3] = {&f.vertices[t.vertex[0]], &f.vertices[t.vertex[1]], &f.vertices[t.vertex[2]]};
        const uint32_t mask = (v[0]->flags & 1) | (v[1]->flags & 1) << 1 | (v[2]->flags & 1) << 2;
        if (mask == 7)
            continue;
        const float depth[3] = {v[0]->depth, v[1]->depth, v[2]->depth};
        GE_POLYGON** head = chooseClipped(f, e, t, mask, depth);
        if (!head)
            continue;
        // The assembled triangle and the two a cut can make.
        if (!ge_FrameRoom(f, 3))
            return;
        GE_POLYGON* p = ge_PolygonAssemble(f, t, t.flags, t.texture, true);
        // Colours go in before ge_TriangleFinish, because the pieces of a cut triangle are made
        // from the corners assembled here.
        colour(f, e, t, v, p);
        ge_TriangleFinish(head, mask);
    }
}

// Every front-facing triangle again at a constant alpha, over what lies
// behind it.
void translucentPass(GE_FRAME_STATE& f, const Emitter& e, float value)
{
    const GE_OBJECT_DATA* l = e.level;
    // The caller passes the distance less kTranslucentNear: at distance 3.4 the value is 0.4 and
    // the alpha 102, from 4 on it is opaque, and within 3 it is 0. The corners must already be
    // projected; the caller skips objects that cross the near plane, so that is not tested here.
    const float a = value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value;
    const uint32_t alpha = uint32_t(lrintf(a * 255.0f)) << 24;
    for (uint32_t i = 0; i < l->triangleCount; ++i) {
        const GE_TRIANGLE& t = l->triangles[i];
        if (!ge_TriangleFacing(f, l, t))
            continue;
        const GE_VERTEX* v[3] = {&f.vertices[t.vertex[0]], &f.vertices[t.vertex[1]], &f.vertices[t.vertex[2]]};
        if (v[0]->flags & v[1]->flags & v[2]->flags & GE_VERTEX_OUTCODES)
            continue;
        if (!ge_FrameRoom(f, 1))
            return;
        const bool edge = (v[0]->flags | v[1]->flags | v[2]->flags) & GE_VERTEX_OUTCODES;
        GE_POLYGON* p = ge_PolygonAssemble(f, t, 0, t.texture, false);
        ge_TriangleLight(GE_LIGHT_SHARED, &t, {255, 255, 255}, l->normals, &alpha, f.fogWord, p);
        ++f.write;
        ge_Link(ge_FrameHead(&f.frame, edge ? GE_FRAME_REFLECTION : GE_FRAME_IN_REFLECTION), p);
    }
}

// The vertex pass the clip flags and the fog switch ask for, then the
// emitter: camera space and the clipper for an object crossing the near
// plane, plain projection for one wholly inside without fog, else
// projection with screen outcodes.
void drawLevel(GE_FRAME_STATE& f, const Emitter& e, const TMAT3& m, uint32_t clipFlags)
{
    // m leads from the level's vertex space to the camera: f.object for a movable object, f.view
    // alone for world geometry, whose vertices are already in world space. The choice of emitter
    // must match the vertex call, since one expects camera-space corners and the other projected
    // ones.
    const GE_OBJECT_DATA* l = e.level;
    if (clipFlags & GE_CLIP_NEAR) {
        ge_ViewVerticesFog(f.vertices, l->vertices, &m, l->vertexCount, f.fog);
        emitClipped(f, e);
    } else if (!clipFlags && !f.fog) {
        ge_ProjectVertices(f.vertices, l->vertices, &m, l->vertexCount);
        emitUnclipped(f, e);
    } else {
        ge_ProjectVerticesOutcode(f.vertices, l->vertices, &m, l->vertexCount, 1, f.fog);
        emitUnclipped(f, e);
    }
}

void markUnlit(GE_FRAME_STATE& f, const GE_OBJECT_DATA* l)
{
    // The colours are kept per normal and shared by the triangles using it. Without this reset
    // before a level is lit, colours worked out for the previous object would be taken for this
    // one's.
    for (uint32_t i = 0; i < l->normalCount && i < GE_FRAME_MAX_VERTICES; ++i)
        f.colours[i] = GE_COLOUR_UNLIT;
}

// The top byte of a ramp that starts at start: 0xFF000000 before it, 0 once
// the product passes 255.
uint32_t rampWord(float depth, float start, float factor)
{
    // Example: depth 0.75, start 0.5 and factor 400 give t = 100 and a top byte of 155, so
    // 0x9B000000.
    const float t = (depth - start) * factor;
    // Written as a negated test so that a NaN also ends up here and gives full alpha instead of
    // reaching the integer conversion.
    if (!(t > 0.0f))
        return 0xFF000000u;
    if (t > 255.0f)
        return 0;
    return uint32_t(255 - int32_t(t)) << 24;
}

// One movable object (or child) with its world matrix.
void drawMovable(GE_FRAME_STATE& f, GE_OBJECT* o, const TMAT3& world, const GE_OBJECT* parent, bool* lastLevel)
{
    // Sets the per-object part of the frame state (light direction, lights, matrix, eye, fade and
    // fog), picks the detail level, emits it and adds the extra layers. Later steps read that
    // state, so it is rebuilt for each object and child. A null parent marks the object itself; a
    // child is culled by itself and can be drawn although its parent is not.
    const GE_SETTINGS* s = ge_GetSettings();
    o->clipFlags = 0;
    if (ge_ObjectCull(o, &world) & GE_CLIP_OUTSIDE)
        return;
    const GE_VECTOR& L = f.lightDirection;
    // Projecting the world light direction onto the object's axes expresses it in object space, so
    // normals can be lit as stored without turning each one.
    f.objectLightDirection = {gevec_Dot(world.xAxis, L), gevec_Dot(world.yAxis, L), gevec_Dot(world.zAxis, L)};
    f.objectLightCount = 0;
    for (uint32_t i = 0; i < f.countB && f.objectLightCount < GE_FRAME_MAX_LIGHTS; ++i)
        if (ge_LightReachesObject(f.listB[i], o, &world))
            f.objectLights[f.objectLightCount++] = f.listB[i];
    // Must be set before any vertex call or extra pass for this object, as they transform with
    // f.object.
    f.object = tmat3_Compose(f.view, world);
    const GE_VECTOR& cam = f.camera->transform.position;
    const GE_VECTOR d = {cam.x - world.position.x, cam.y - world.position.y, cam.z - world.position.z};
    // The camera in object space, where the level's planes are given; ge_TriangleFacing tests
    // against it.
    f.eye = {gevec_Dot(d, world.xAxis), gevec_Dot(d, world.yAxis), gevec_Dot(d, world.zAxis)};
    const float distance = std::sqrt(gevec_Dot(d, d));

    const GE_OBJECT_DATA* level = o->lod;
    if (!level)
        return;
    // A child follows its parent's switch for detail levels, not its own.
    const uint32_t levelFlag = parent ? parent->levelFlag : o->levelFlag;
    if (s->drawPassValue && levelFlag) {
        // Moves on while the next level's switch distance has been passed: with switch distances
        // 20 and 50, distance 30 stops at the second level. The walk ends at the first distance
        // not passed, so the chain must be in ascending order.
        while (level->next && distance > level->next->switchDistance)
            level = level->next;
        // The object's own level value skips that many further levels, stopping at the end of the
        // chain.
        for (uint32_t i = 0; i < o->level && level->next; ++i)
            level = level->next;
        // True only if the walk left the first level and reached the end, so an object with a
        // single level does not count. ge_ObjectDrawMovable uses it to leave out children.
        if (lastLevel)
            *lastLevel = level != o->lod && !level->next;
    }
    if (!drawable(level))
        return;
    markUnlit(f, level);
    // Nearness for the extra layers, falling linearly from 1 at the camera to 0 at the highlight
    // range: range 40 and distance 10 give 0.75.
    const float h = distance < s->highlightRange ? 1.0f - distance / s->highlightRange : 0.0f;

    // Depths are fractions of the far distance. The far side of the sphere decides whether fading
    // or fog is on, but the amount comes from the centre, so an object that just touches the range
    // is treated as fading while its alpha is still full.
    const float depth = f.object.position.z * f.invFar;
    const float farSide = depth + o->sphereRadius * f.invFar;
    f.fade = s->worldDrawOption && farSide > s->fogRange;
    f.fadeAlpha = f.fade ? rampWord(depth, s->fogRange, s->fogRangeFactor) : 0xFF000000u;
    f.fog = s->fogEnable && farSide > s->fogStart;
    f.fogWord = f.fog ? rampWord(depth, s->fogStart, s->fogFactor) : 0xFF000000u;
    f.front = false;

    const Emitter e{o, level, true, s->transformOption != 0};
    const bool nearCut = o->clipFlags & GE_CLIP_NEAR;
    const bool front = o->kindFlags & GE_OBJECT_FRONT;
    // These objects get the translucent copy in place of the normal drawing and return before the
    // highlight layers. One crossing the near plane is left out, since that pass does not clip.
    if ((o->stateFlags & GE_OBJECT_FLAG2) && !front) {
        if (nearCut)
            return;
        ge_ProjectVerticesOutcode(f.vertices, level->vertices, &f.object, level->vertexCount, 1, f.fog);
        translucentPass(f, e, distance - kTranslucentNear);
        return;
    }
    if (front) {
        // Fading is switched on with full alpha just to steer textured triangles into the faded
        // object list in chooseUnclipped; nothing actually fades. f.front also makes colour() use
        // the triangle's own colour.
        f.front = f.fade = f.fog = true;
        f.fadeAlpha = f.fogWord = 0xFF000000u;
        if (!nearCut) {
            ge_ProjectVerticesFront(f.vertices, level->vertices, &f.object, level->vertexCount);
            emitUnclipped(f, e);
        } else {
            ge_ViewVertices(f.vertices, level->vertices, &f.object, level->vertexCount);
            emitClipped(f, e);
        }
        if (s->detailOptionA && !parent)
            ge_EnvironmentPass(o, level, nearCut);
        // f.front has to be cleared because colour() reads it for whatever is drawn next.
        f.front = false;
        return;
    }
    drawLevel(f, e, f.object, o->clipFlags);
    // Both passes reuse the corners drawLevel left in f.vertices, so they must follow it and get
    // the same nearCut.
    if (!parent) {
        ge_HighlightPass(o, level, h, nearCut);
    } else if (parent->owned) {
        // The parent's value blends the overlay from grey to orange: 0 gives (100, 100, 100) and 1
        // gives (255, 150, 0).
        const float g = parent->paramUnit;
        ge_OverlayPass(o, level, h, {g * 155.0f + 100.0f, g * 50.0f + 100.0f, 100.0f - g * 100.0f}, nearCut);
    }
}

void collectStaticLights(GE_FRAME_STATE& f, const GE_OBJECT* o)
{
    // Narrows the frame's visible lights to those reaching this object. Once the list is full,
    // further lights are ignored, so their order in listB decides which ones count.
    f.objectLightCount = 0;
    for (uint32_t i = 0; i < f.countB && f.objectLightCount < GE_FRAME_MAX_LIGHTS; ++i)
        if (ge_LightReachesStatic(f.listB[i], o, nullptr))
            f.objectLights[f.objectLightCount++] = f.listB[i];
}

bool appendLight(GE_LIGHT** list, uint32_t& count, GE_LIGHT* light)
{
    // False tells the caller to stop walking its list; the remaining lights are left out of this
    // frame.
    if (count >= GE_FRAME_MAX_LIGHTS)
        return false;
    list[count++] = light;
    return true;
}

// The frame's own ground rectangle as a light's: cells when the range is
// valid, world units otherwise.
GE_LIGHT frameRect(const GE_FRAME_STATE& f)
{
    // Both forms may be filled in. ge_RectOverlap prefers cells and turns to world units when the
    // other side has no cell rectangle.
    GE_LIGHT r{};
    if (f.flags & GE_FRAME_RANGE_VALID) {
        r.rectFlags |= GE_LIGHT_RECT_CELLS;
        for (int i = 0; i < 4; ++i)
            r.rectCells[i] = f.range[i];
    }
    if (f.flags & GE_FRAME_RECT_VALID) {
        r.rectFlags |= GE_LIGHT_RECT_AREA;
        for (int i = 0; i < 4; ++i)
            r.rectArea[i] = f.rect[i];
    }
    return r;
}

// The cell a distance from the grid's origin falls in, truncated toward
// zero; far outside the grid (or not a number) the callers' clamps decide,
// so the conversion stays defined.
int32_t cellIndex(float v, float size)
{
    // With cells of size 10, 25 falls in cell 2, and -5 gives 0, not -1. The negated comparison
    // sends a NaN to the low limit.
    const float c = v / size;
    if (!(c > -1e9f))
        return int32_t(-1e9);
    return c > 1e9f ? int32_t(1e9) : int32_t(c);
}

int32_t clampCell(int32_t v, uint32_t count)
{
    // count must be at least 1, since 0 would give -1 for a v that is not negative;
    // ge_GridVisibleRange rules that out before calling.
    if (v < 0)
        return 0;
    return v > int32_t(count) - 1 ? int32_t(count) - 1 : v;
}

// Until ge_SetTintSource supplies both functions, carTint() returns false and no tint is used.
GE_TINT_SOURCE g_tintSource{};

// A car is lit by the ground under it; where the track is dark (a level
// below 0.59) the square root lifts the light so the car stays readable.
bool carTint(const GE_OBJECT* o, GE_RGB* tint)
{
    if (!o->owned || !g_tintSource.groundLight || !g_tintSource.trackLevel)
        return false;
    GE_RGB light{};
    if (!g_tintSource.groundLight(o->ownerIndex, &light))
        return false;
    // The square root brightens values below 1, such as 0.25 to 0.5. Negative channels are raised
    // to 0 first, as their root would be NaN.
    if (g_tintSource.trackLevel() < 0.59f) {
        light.r = std::sqrt(std::max(light.r, 0.0f));
        light.g = std::sqrt(std::max(light.g, 0.0f));
        light.b = std::sqrt(std::max(light.b, 0.0f));
    }
    *tint = light;
    return true;
}

} // namespace

bool ge_TriangleFacing(const GE_FRAME_STATE& f, const GE_OBJECT_DATA* l, const GE_TRIANGLE& t)
{
    // Index checks come first, so callers can use the triangle's plane, vertex and normal indices
    // once this returns true. Bad triangles count as facing away and are skipped.
    if (t.plane >= l->planeCount)
        return false;
    for (int k = 0; k < 3; ++k)
        if (t.vertex[k] >= l->vertexCount || t.normal[k] >= l->normalCount)
            return false;
    const GE_PLANE& p = l->planes[t.plane];
    // f.eye must be in the space of the planes: object space for movable objects, world space for
    // static ones. An eye exactly on the plane counts as in front.
    return !(p.a * f.eye.x + p.b * f.eye.y + p.c * f.eye.z + p.d < 0.0f);
}

GE_POLYGON* ge_PolygonAssemble(GE_FRAME_STATE& f, const GE_TRIANGLE& t, uint32_t kind, uint32_t texture,
                               bool cameraSpace)
{
    // Fills the slot at f.write without claiming it; the caller checks for room beforehand and
    // advances or finishes afterwards. Colours start at 0 and must be set by the caller. In camera
    // space rhw stays 0 until the corner is projected.
    GE_POLYGON* p = f.write;
    p->kind = kind;
    p->texture = texture;
    for (int k = 0; k < 3; ++k) {
        const GE_VERTEX& v = f.vertices[t.vertex[k]];
        p->v[k] = {v.x, v.y, v.z, cameraSpace ? 0.0f : v.rhw, 0, 0, t.uv[k].u, t.uv[k].v};
        p->depth[k] = v.depth;
    }
    return p;
}

uint32_t ge_RectOverlap(const GE_LIGHT* a, const GE_LIGHT* b)
{
    if (!a || !b)
        return 0;
    // Both sides must carry the same kind of rectangle, ordered min x, min z, max x, max z. Bounds
    // are inclusive, so cells 0..3 and 3..5 overlap. Without a common kind the result is 0.
    if ((a->rectFlags & GE_LIGHT_RECT_CELLS) && (b->rectFlags & GE_LIGHT_RECT_CELLS))
        return a->rectCells[0] <= b->rectCells[2] && b->rectCells[0] <= a->rectCells[2] &&
               a->rectCells[1] <= b->rectCells[3] && b->rectCells[1] <= a->rectCells[3];
    if ((a->rectFlags & GE_LIGHT_RECT_AREA) && (b->rectFlags & GE_LIGHT_RECT_AREA))
        return a->rectArea[0] <= b->rectArea[2] && b->rectArea[0] <= a->rectArea[2] &&
               a->rectArea[1] <= b->rectArea[3] && b->rectArea[1] <= a->rectArea[3];
    return 0;
}

bool ge_GridVisibleRange(GE_GRID* grid)
{
    GE_FRAME_STATE& f = ge_FrameState();
    if (!grid) {
        f.flags &= ~uint32_t(GE_FRAME_RANGE_VALID);
        return false;
    }
    // Zero cell sizes or counts are refused before the divisions and clamps below. This return
    // leaves the range flag as it was, unlike the null grid above, which clears it.
    if (grid->cellWidth == 0.0f || grid->cellDepth == 0.0f || !(f.flags & GE_FRAME_RECT_VALID) || !grid->cellsAcross ||
        !grid->cellsDown)
        return false;
    const float ox = grid->firstCorner.x, oz = grid->firstCorner.z;
    const auto cell = cellIndex;
    // Example with the origin at 100, cells 10 wide and 10 across: a rectangle from x = 130 to 180
    // covers cells 3 to 8, widened to 0 to 11 and clamped to 0 to 9.
    f.range[0] = clampCell(cell(f.rect[0] - ox, grid->cellWidth) - kCellMargin, grid->cellsAcross);
    f.range[1] = clampCell(cell(f.rect[1] - oz, grid->cellDepth) - kCellMargin, grid->cellsDown);
    f.range[2] = clampCell(cell(f.rect[2] - ox, grid->cellWidth) + kCellMargin, grid->cellsAcross);
    f.range[3] = clampCell(cell(f.rect[3] - oz, grid->cellDepth) + kCellMargin, grid->cellsDown);
    f.flags |= GE_FRAME_RANGE_VALID;
    return true;
}

uint32_t ge_LightsCollectVisible(GE_LIGHT** listA, GE_LIGHT** listB, GE_GRID* grid)
{
    GE_FRAME_STATE& f = ge_FrameState();
    // The counts are cleared before the early returns, so a failed call leaves no lights from the
    // frame before.
    f.countA = f.countB = 0;
    if (!listA || !listB || !f.world)
        return 0;
    const GE_LIGHT frame = frameRect(f);
    for (GE_LIGHT* l = f.world->firstList; l; l = l->next)
        if (ge_RectOverlap(l, &frame) && !appendLight(listA, f.countA, l))
            break;
    if (grid && (f.flags & GE_FRAME_RANGE_VALID)) {
        const float ox = grid->firstCorner.x, oz = grid->firstCorner.z;
        for (GE_LIGHT* l = f.world->lights; l; l = l->next) {
            if (!(l->flags & GE_LIGHT_ON))
                continue;
            // A light's rectangle is recomputed only after a change. Setting one form clears the
            // other, so an outdated rectangle in the other unit cannot be compared.
            if (l->flags & GE_LIGHT_CHANGED) {
                l->flags &= ~uint32_t(GE_LIGHT_CHANGED);
                const GE_VECTOR& p = l->transform.position;
                // Left unclamped, because a light outside the grid may still reach into it. A
                // light 45 from the origin with range 12 and cells of size 10 covers cells 3 to 5.
                l->rectCells[0] = cellIndex(p.x - ox - l->range, grid->cellWidth);
                l->rectCells[1] = cellIndex(p.z - oz - l->range, grid->cellDepth);
                l->rectCells[2] = cellIndex(p.x - ox + l->range, grid->cellWidth);
                l->rectCells[3] = cellIndex(p.z - oz + l->range, grid->cellDepth);
                l->rectFlags = (l->rectFlags | GE_LIGHT_RECT_CELLS) & ~uint32_t(GE_LIGHT_RECT_AREA);
            }
            if (ge_RectOverlap(l, &frame) && !appendLight(listB, f.countB, l))
                break;
        }
        return 1;
    }
    if (!(f.flags & GE_FRAME_RECT_VALID))
        return 0;
    // Without a valid cell range the lights are compared with the view rectangle in world units
    // instead.
    for (GE_LIGHT* l = f.world->lights; l; l = l->next) {
        if (!(l->flags & GE_LIGHT_ON))
            continue;
        if (l->flags & GE_LIGHT_CHANGED) {
            l->flags &= ~uint32_t(GE_LIGHT_CHANGED);
            const GE_VECTOR& p = l->transform.position;
            l->rectArea[0] = p.x - l->range;
            l->rectArea[1] = p.z - l->range;
            l->rectArea[2] = p.x + l->range;
            l->rectArea[3] = p.z + l->range;
            l->rectFlags = (l->rectFlags | GE_LIGHT_RECT_AREA) & ~uint32_t(GE_LIGHT_RECT_CELLS);
        }
        if (ge_RectOverlap(l, &frame) && !appendLight(listB, f.countB, l))
            break;
    }
    return 1;
}

uint32_t ge_GridDrawCells(GE_GRID* grid)
{
    GE_FRAME_STATE& f = ge_FrameState();
    if (!grid || !grid->cells)
        return 0;
    // No visible range counts as success with nothing to draw; 0 is kept for a grid without cells.
    if (!(f.flags & GE_FRAME_RANGE_VALID))
        return 1;
    for (int32_t column = f.range[0]; column <= f.range[2]; ++column)
        for (int32_t row = f.range[1]; row <= f.range[3]; ++row) {
            // Cells are stored row by row: with 10 across, column 2 of row 3 is cell 32. The
            // clamped range keeps the index inside the grid.
            GE_SEGMENT& cell = grid->cells[uint32_t(row) * grid->cellsAcross + uint32_t(column)];
            for (GE_OBJECT* o = cell.staticObjects; o; o = o->next)
                ge_ObjectDrawStatic(o);
            for (GE_OBJECT* o = cell.movableObjects; o; o = o->next)
                ge_ObjectDrawMovable(o);
        }
    return 1;
}

uint32_t ge_ObjectDrawStatic(GE_OBJECT* o)
{
    if (!o)
        return 0;
    GE_FRAME_STATE& f = ge_FrameState();
    const GE_SETTINGS* s = ge_GetSettings();
    const GE_OBJECT_DATA* level = o->lod;
    // The sprites are lit by this object's lights, so those come first.
    collectStaticLights(f, o);
    if (level && level->sprites)
        ge_SpritesDraw(o, level, nullptr);
    // Culling comes after the sprites, so they are handed on even if the object's own sphere is
    // out of view.
    o->clipFlags = ge_SphereClipFlags(f.camera, o->sphereCentre, o->sphereRadius);
    if ((o->clipFlags & GE_CLIP_OUTSIDE) || !drawable(level))
        return 1;
    if (f.objectLightCount)
        markUnlit(f, level);
    const float farSide = (tmat3_Apply(f.view, o->sphereCentre).z + o->sphereRadius) * f.invFar;
    f.fade = s->worldDrawOption && farSide >= s->fogRange;
    f.fog = s->fogEnable && farSide > s->fogStart;
    f.front = false;
    // Static vertices and planes are in world space, so the eye is the camera position as it
    // stands and f.view serves as the whole matrix.
    f.eye = f.camera->transform.position;
    const Emitter e{o, level, false, false};
    drawLevel(f, e, f.view, o->clipFlags);
    return 1;
}

bool ge_ObjectDrawMovable(GE_OBJECT* o)
{
    if (!o)
        return false;
    GE_FRAME_STATE& f = ge_FrameState();
    TMAT3 world = o->transform;
    // Each step puts the next parent's transform in front, so the result leads from the object's
    // own space through its ancestors to the world.
    for (const GE_OBJECT* p = o->parent; p; p = p->parent)
        world = tmat3_Compose(p->transform, world);
    // Set once before the children are drawn, so they share the tint of the object they hang on.
    f.tint = carTint(o, &f.tintColour);
    bool lastLevel = false;
    drawMovable(f, o, world, nullptr, &lastLevel);
    for (GE_OBJECT* c = o->firstChild; c; c = c->next) {
        // At the coarsest level children are dropped unless marked as owned. Just direct children
        // are visited; the loop does not descend further.
        if (lastLevel && !c->owned)
            continue;
        drawMovable(f, c, tmat3_Compose(world, c->transform), o, nullptr);
    }
    return true;
}

void ge_SetTintSource(const GE_TINT_SOURCE& source) { g_tintSource = source; }

// The order matters: the view and its ground rectangle come first, the cell range is derived from
// the rectangle, the lights are chosen by that range, and the objects then pick from the chosen
// lights. Null means there was no camera, world or buffer, or the view could not be set up.
GE_FRAME* ge_FramePrepare()
{
    GE_FRAME_STATE& f = ge_FrameState();
    f.camera = ge_CurrentCameraRecord();
    f.world = ge_CurrentWorldRecord();
    if (!f.camera || !f.world || !f.polygons || !f.vertices)
        return nullptr;
    ge_FrameReset(f);
    const GE_WORLD& w = *f.world;
    f.ambient = w.ambient;
    f.lightColour = w.lightColour;
    const float length = gevec_Length(w.lightDirection);
    // A direction too short to normalise becomes zero, which avoids dividing by almost nothing.
    f.lightDirection = length > 0.0001f ? GE_VECTOR{w.lightDirection.x / length, w.lightDirection.y / length,
                                                    w.lightDirection.z / length}
                                        : GE_VECTOR{0, 0, 0};
    f.camera->widthFactor = 1.0f;
    f.camera->heightFactor = 0.75f;
    ge_FrameTakeProjection(f, f.camera);
    // Drops the previous frame's rectangle and cell range. GE_FRAME_RECT_VALID has to be set again
    // before ge_GridVisibleRange, which refuses to work without it.
    f.flags = 0;
    f.tint = f.front = f.fade = f.fog = false;
    f.fadeAlpha = f.fogWord = 0xFF000000u;
    if (!ge_CameraUpdateView(f.camera) || !ge_CameraViewRect(f.camera))
        return nullptr;
    // The full sky needs the horizon and both sky textures; if one is missing, the simple sky is
    // built from the world's extra object.
    if (ge_HorizonTexture() && ge_SkyTexture(0) && ge_SkyTexture(1))
        ge_SkyBuild();
    else
        ge_SkyBuildSimple(w.extraObject);
    ge_GridVisibleRange(w.grid);
    ge_LightsCollectVisible(f.listA, f.listB, w.grid);
    if (w.grid)
        ge_GridDrawCells(w.grid);
    // Objects on the world's own list must have GE_OBJECT_SHOWN set; those reached through grid
    // cells are not tested for it.
    for (GE_OBJECT* o = w.objects; o; o = o->next)
        if (o->stateFlags & GE_OBJECT_SHOWN)
            ge_ObjectDrawMovable(o);
    return &f.frame;
}

// Adds a flat ground polygon to the shadow list. points holds x, y, z per corner in world space,
// and the frame's camera state must already be prepared.
void ge_PolygonViewClip(const float* points, int32_t count)
{
    GE_FRAME_STATE& f = ge_FrameState();
    if (!points || count < 3 || !f.camera || !f.polygons)
        return;
    const GE_SETTINGS* s = ge_GetSettings();
    auto corner = [&](int32_t i) {
        return tmat3_Apply(f.view, {points[3 * i], points[3 * i + 1] + kShadowLift, points[3 * i + 2]});
    };
    // Just the first corner decides whether the polygon is in range, with some slack at both ends.
    // The negated test also rejects a NaN.
    const GE_VECTOR first = corner(0);
    if (!(first.z >= f.nearClip - kShadowRange && first.z <= f.farClip + kShadowRange))
        return;
    const float uv[3][2] = {{0.2f, 0.98f}, {0.02f, 0.02f}, {0.98f, 0.02f}};
    GE_POLYGON** head = ge_FrameHead(&f.frame, GE_FRAME_SHADOW);
    // Splits the polygon into a fan around corner 0: five corners give (0,1,2), (0,2,3) and
    // (0,3,4). That suits convex outlines, and each triangle gets the same three texture
    // coordinates.
    for (int32_t i = 1; i + 1 < count; ++i) {
        const GE_VECTOR c[3] = {first, corner(i), corner(i + 1)};
        uint32_t mask = 0;
        for (int k = 0; k < 3; ++k)
            if (c[k].z < f.nearClip)
                mask |= 1u << k;
        if (mask == 7)
            continue;
        const GE_VECTOR e1 = {c[1].x - c[0].x, c[1].y - c[0].y, c[1].z - c[0].z};
        const GE_VECTOR e2 = {c[2].x - c[0].x, c[2].y - c[0].y, c[2].z - c[0].z};
        // The face must point up in the world: the camera-space normal
        // turned back by the camera's rotation.
        const GE_VECTOR n = tmat3_Rotate(f.camera->transform, gevec_Cross(e1, e2));
        const float length = gevec_Length(n);
        // Keeps faces within about 26 degrees of level. The corner order matters too, since the
        // reverse order turns the normal down and drops the face; collapsed triangles fail the
        // length test.
        if (!(length > 0.0001f) || n.y / length < 0.9f)
            continue;
        if (!ge_FrameRoom(f, 3))
            return;
        GE_POLYGON* p = f.write;
        p->kind = GE_POLYGON_TEXTURED;
        p->texture = ge_FadeTexture();
        for (int k = 0; k < 3; ++k) {
            const float depth = c[k].z * f.invFar;
            const uint32_t fog = s->fogEnable ? ge_FogByte(depth) : 255;
            // Black at alpha 160 of 255, so the ground still shows through.
            p->v[k] = {c[k].x, c[k].y, c[k].z, 0, 0xA0000000u, fog << 24, uv[k][0], uv[k][1]};
            p->depth[k] = depth;
        }
        // Cut triangles are left in camera space for ge_TriangleFinish, so the depth bias below
        // applies to uncut ones alone.
        if (mask) {
            ge_TriangleFinish(head, mask);
            continue;
        }
        for (VideoTLVertex& v : p->v) {
            const float rhw = 1.0f / v.z;
            v.x = v.x * rhw * f.scaleX + f.centreX;
            v.y = v.y * rhw * f.scaleY + f.centreY;
            // Depth is taken slightly nearer than the true position, so the shadow wins over the
            // ground it lies on: with nearClip 0.5, z = 2.05 gives 0.75. Close to the near plane
            // the bias would turn the result negative, hence the clamp. rhw uses the unbiased z,
            // so the screen position does not shift.
            const float z = 1.0f - f.nearClip / (v.z - kShadowBias);
            v.rhw = rhw;
            v.z = z < 0.0f ? 0.0f : z;
        }
        ++f.write;
        ge_Link(head, p);
    }
}
