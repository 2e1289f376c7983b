/*
 * Builds a camera's view volume, tests spheres against it, and turns vertices into screen
 * positions or camera-space points ready for near clipping. The volume is made in camera space and
 * carried into world space by the camera's transform; the culling functions read those world
 * planes, so ge_CameraUpdateView has to run before them. Vertices known to be in front go straight
 * through the perspective divide, while triangles that may cross the near plane keep camera-space
 * corners until they are cut, projected and linked. The shared frame state supplies the clip
 * range, screen scale and polygon write pointer.
 */
#include "scene_draw/projection.h"

#include "scene/engine_detail.h"
#include "scene/engine_settings.h"
#include "scene/tmat3.h"
#include "scene_draw/frame_detail.h"

#include <cmath>
#include <cstring>

namespace {

constexpr float kProjectionMinNear = 0.2f, kProjectionMaxNear = 5.0f;
constexpr float kProjectionMinFar = 1.0f, kProjectionMaxFar = 1000.0f;
// Compared with 1 - near / z, so the distance it stands for depends on the near plane: with near
// at 0.2 it is passed beyond z = 2000.
constexpr float kFarDepth = 0.9999f;

// For floats of zero or more, integer order equals float order. A negative float has its sign bit
// set, so it reads as a negative integer, below every such edge.
int32_t bits(float f)
{
    int32_t i;
    std::memcpy(&i, &f, 4);
    return i;
}

// The plane through the corner with the unit normal (a zero normal when
// it is too short to turn into one).
GE_PLANE plane(GE_VECTOR normal, GE_VECTOR corner)
{
    const GE_VECTOR n = gevec_Normalised(normal);
    return {n.x, n.y, n.z, -gevec_Dot(n, corner)};
}

// Screen outcodes of a projected vertex, compared as the integers of the
// float bit patterns: the screen edges are never negative.
uint32_t outcodes(const GE_FRAME_STATE& f, float x, float y, float depth)
{
    // A vertex this far away gets the far code alone; its screen-side bits are not worked out.
    if (depth > kFarDepth)
        return GE_VERTEX_FAR;
    uint32_t c = 0;
    const int32_t ix = bits(x), iy = bits(y);
    if (ix < bits(f.left))
        c |= GE_VERTEX_LEFT;
    else if (ix > bits(f.right))
        c |= GE_VERTEX_RIGHT;
    if (iy < bits(f.top))
        c |= GE_VERTEX_TOP;
    else if (iy > bits(f.bottom))
        c |= GE_VERTEX_BOTTOM;
    return c;
}

// Divides without checking c.z, so the caller has to deal with points at or behind the camera. The
// resulting z is 0 on the near plane and nears 1 far away: near 0.5 and c.z 5 give 0.9. Depth
// stays linear in c.z, unlike z.
inline void project(const GE_FRAME_STATE& f, GE_VERTEX& o, GE_VECTOR c)
{
    const float rhw = 1.0f / c.z;
    o.x = c.x * rhw * f.scaleX + f.centreX;
    o.y = c.y * rhw * f.scaleY + f.centreY;
    o.z = 1.0f - f.nearClip * rhw;
    o.rhw = rhw;
    o.depth = c.z * f.invFar;
}

// Keeps the point in camera space, since dividing before the near cut would spoil it. An rhw of 0
// goes with a vertex not yet projected, and fog is left to the caller.
inline void view(const GE_FRAME_STATE& f, GE_VERTEX& o, GE_VECTOR c)
{
    o.x = c.x;
    o.y = c.y;
    o.z = c.z;
    o.rhw = 0;
    o.depth = c.z * f.invFar;
    o.flags = c.z < f.nearClip ? uint32_t(GE_VERTEX_NEAR) : 0u;
}

// Projects a camera-space polygon corner in place with the depth scale.
inline void projectCorner(const GE_FRAME_STATE& f, VideoTLVertex& v, float depthScale)
{
    // Taken before v.z is overwritten, as x, y and z all need the camera-space distance. A corner
    // can therefore go through here only once.
    const float rhw = 1.0f / v.z;
    v.x = v.x * rhw * f.scaleX + f.centreX;
    v.y = v.y * rhw * f.scaleY + f.centreY;
    v.z = (1.0f - f.nearClip * rhw) * depthScale;
    v.rhw = rhw;
}

// Each channel from a towards b at t, truncated; a channel that is the same
// at both ends stays.
uint32_t lerpColour(uint32_t a, uint32_t b, float t)
{
    if (a == b)
        return a;
    uint32_t out = 0;
    for (uint32_t shift = 0; shift < 32; shift += 8) {
        const uint32_t ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
        // With t from 0 to 1 the result stays within the byte: 200 towards 100 at 0.25 gives 175.
        const uint32_t c = ca == cb ? ca : uint32_t(float(ca) + (float(cb) - float(ca)) * t);
        out |= (c & 0xFF) << shift;
    }
    return out;
}

// The normals are only rotated, so the transform's axes must be unit length and perpendicular for
// plane distances to remain true distances.
bool updateWorldVolume(GE_CAMERA* c)
{
    const TMAT3& m = c->transform;
    for (int i = 0; i < 8; ++i)
        c->worldCorners[i] = tmat3_Apply(m, c->viewCorners[i]);
    for (int i = 0; i < 6; ++i) {
        const GE_PLANE& p = c->viewPlanes[i];
        const GE_VECTOR n = tmat3_Rotate(m, {p.a, p.b, p.c});
        // Corner 0 lies on the even planes (near, -x, +y) and corner 6 on the odd ones (far, +x,
        // -y), so two corners are enough to place all six.
        const GE_VECTOR& corner = c->worldCorners[i % 2 ? 6 : 0];
        c->worldPlanes[i] = {n.x, n.y, n.z, -gevec_Dot(n, corner)};
    }
    return true;
}

// The normals point out, so a positive distance is outside. Bit i is set when the sphere crosses
// plane i, and 0 means it crosses none and lies within. The loop stops at the first plane that
// excludes the sphere, so an outside result may also carry crossing bits from earlier planes.
uint32_t sphereFlags(const GE_PLANE* planes, GE_VECTOR centre, float radius)
{
    uint32_t flags = 0;
    for (uint32_t i = 0; i < 6; ++i) {
        const GE_PLANE& p = planes[i];
        const float s = p.a * centre.x + p.b * centre.y + p.c * centre.z + p.d;
        if (s > radius)
            return flags | GE_CLIP_OUTSIDE;
        if (std::fabs(s) < radius)
            flags |= 1u << i;
    }
    return flags;
}

// Brings a moved or changed camera's volume up to date before testing, without touching the
// frame's view matrix. If the clip range is refused the flags stay set, so the next call tries
// again. A sphere just touching a plane from outside counts as visible.
bool sphereVisible(GE_CAMERA* camera, const GE_VECTOR* centre, float radius)
{
    if (!camera || !centre)
        return false;
    if (camera->flags & (GE_CAMERA_MOVED | GE_CAMERA_PROJECTION_CHANGED)) {
        if (!ge_CameraBuildViewVolume(camera))
            return false;
        updateWorldVolume(camera);
        camera->flags &= ~uint32_t(GE_CAMERA_MOVED | GE_CAMERA_PROJECTION_CHANGED);
    }
    for (const GE_PLANE& p : camera->worldPlanes)
        if (p.a * centre->x + p.b * centre->y + p.c * centre->z + p.d > radius)
            return false;
    return true;
}

} // namespace

// The result applies inner first, then outer; swapping the arguments gives a different transform.
TMAT3 tmat3_Compose(const TMAT3& outer, const TMAT3& inner)
{
    return {tmat3_Rotate(outer, inner.xAxis), tmat3_Rotate(outer, inner.yAxis), tmat3_Rotate(outer, inner.zAxis),
            tmat3_Apply(outer, inner.position)};
}

bool ge_CameraBuildViewVolume(GE_CAMERA* c)
{
    // Written as a negated range test so that a NaN clip distance is refused too.
    if (!c || !(c->nearClip >= kProjectionMinNear && c->nearClip <= kProjectionMaxNear && c->farClip >= kProjectionMinFar && c->farClip <= kProjectionMaxFar))
        return false;
    const float n = c->nearClip, f = c->farClip, t = c->tanHalfFov;
    // Half width and height of the near rectangle; the next line does the same at the far
    // distance.
    const float a = c->widthFactor * t * n, b = c->heightFactor * t * n;
    const float cc = c->widthFactor * t * f, d = c->heightFactor * t * f;
    GE_VECTOR* k = c->viewCorners;
    k[0] = {-a, b, n};
    k[1] = {a, b, n};
    k[2] = {a, -b, n};
    k[3] = {-a, -b, n};
    k[4] = {-cc, d, f};
    k[5] = {cc, d, f};
    k[6] = {cc, -d, f};
    k[7] = {-cc, -d, f};
    // Each side plane holds its near-to-far edge: its normal is the edge's
    // perpendicular in the plane of the side, pointing out.
    const float dz = f - n;
    // In the order near, far, -x, +x, +y, -y, which the even and odd corner choice and the clip
    // flag bits depend on. With near 0.5, far 100 and both half sizes equal to z, the -x normal
    // becomes about (-0.707, 0, -0.707), and the point (0, 0, 10) lies at -7.07, inside.
    const GE_VECTOR normals[6] = {{0, 0, -1},         {0, 0, 1},         {-dz, 0, -(cc - a)},
                                  {dz, 0, -(cc - a)}, {0, dz, -(d - b)}, {0, -dz, -(d - b)}};
    for (int i = 0; i < 6; ++i)
        c->viewPlanes[i] = plane(normals[i], k[i % 2 ? 6 : 0]);
    return true;
}

// Writes the frame's view matrix first, so when the clip range is refused it has already changed,
// while the camera's world volume and flags are still the old ones.
bool ge_CameraUpdateView(GE_CAMERA* c)
{
    if (!c)
        return false;
    GE_FRAME_STATE& f = ge_FrameState();
    const TMAT3& m = c->transform;
    // The view is the inverse of the camera's transform: the axes are transposed and the position
    // is projected onto them, which holds only for unit, perpendicular axes. An unturned camera at
    // (10, 0, 0) gives a view position of (-10, 0, 0).
    f.view.xAxis = {m.xAxis.x, m.yAxis.x, m.zAxis.x};
    f.view.yAxis = {m.xAxis.y, m.yAxis.y, m.zAxis.y};
    f.view.zAxis = {m.xAxis.z, m.yAxis.z, m.zAxis.z};
    f.view.position = {-gevec_Dot(m.position, m.xAxis), -gevec_Dot(m.position, m.yAxis), -gevec_Dot(m.position, m.zAxis)};
    // A camera made and never changed has no volume yet either.
    if ((c->flags & GE_CAMERA_PROJECTION_CHANGED) || c->viewCorners[0].z != c->nearClip ||
        c->viewCorners[6].z != c->farClip)
        if (!ge_CameraBuildViewVolume(c))
            return false;
    updateWorldVolume(c);
    c->flags &= ~uint32_t(GE_CAMERA_MOVED | GE_CAMERA_PROJECTION_CHANGED);
    return true;
}

// Stores the volume's bounds on the ground plane as least x, least z, greatest x, greatest z. It
// reads the world corners as they stand, so the view must be updated first.
bool ge_CameraViewRect(GE_CAMERA* c)
{
    if (!c)
        return false;
    GE_FRAME_STATE& f = ge_FrameState();
    float r[4] = {c->worldCorners[0].x, c->worldCorners[0].z, c->worldCorners[0].x, c->worldCorners[0].z};
    for (const GE_VECTOR& k : c->worldCorners) {
        r[0] = std::fmin(r[0], k.x);
        r[1] = std::fmin(r[1], k.z);
        r[2] = std::fmax(r[2], k.x);
        r[3] = std::fmax(r[3], k.z);
    }
    std::memcpy(f.rect, r, sizeof r);
    f.flags |= GE_FRAME_RECT_VALID;
    return true;
}

// Uses the world planes as they are, with no refresh and no null check on the camera.
uint32_t ge_SphereClipFlags(const GE_CAMERA* camera, GE_VECTOR centre, float radius)
{
    return sphereFlags(camera->worldPlanes, centre, radius);
}

uint32_t ge_ObjectCull(GE_OBJECT* object, const TMAT3* world)
{
    const GE_CAMERA* camera = ge_FrameState().camera;
    if (!object || !world || !camera)
        return GE_CLIP_OUTSIDE;
    // The centre is moved to world space but the radius is not scaled, so the world matrix must
    // not enlarge the object. The early return above leaves the object's old flags in place.
    object->clipFlags =
        sphereFlags(camera->worldPlanes, tmat3_Apply(*world, object->sphereCentre), object->sphereRadius);
    return object->clipFlags;
}

uint32_t ge_SphereVisible(const GE_VECTOR* centre, float radius)
{
    return sphereVisible(ge_CurrentCameraRecord(), centre, radius);
}

uint32_t ge_CameraSphereVisible(uint32_t camera, const GE_VECTOR* centre, float radius)
{
    return sphereVisible(ge_CameraRecord(camera), centre, radius);
}

// Returns 255 for no fog down to 0 for full fog, on the same depth scale as the vertices. With a
// start of 0.5 and a factor of 400, depth 0.75 gives t = 100 and a result of 155.
uint8_t ge_FogByte(float depth)
{
    static const GE_SETTINGS* const s = ge_GetSettings();
    if (!(depth > s->fogStart))
        return 255;
    const float t = (depth - s->fogStart) * s->fogFactor;
    return t <= 255.0f ? uint8_t(255 - lrintf(t)) : 0;
}

void ge_ProjectVertices(GE_VERTEX* out, const GE_VECTOR* in, const TMAT3* m, uint32_t count)
{
    const GE_FRAME_STATE& f = ge_FrameState();
    for (uint32_t i = 0; i < count; ++i) {
        project(f, out[i], tmat3_Apply(*m, in[i]));
        out[i].flags = 0;
        out[i].fog = 255;
    }
}

void ge_ProjectVerticesOutcode(GE_VERTEX* out, const GE_VECTOR* in, const TMAT3* m, uint32_t count, uint32_t codes,
                               uint32_t fog)
{
    const GE_FRAME_STATE& f = ge_FrameState();
    for (uint32_t i = 0; i < count; ++i) {
        GE_VERTEX& o = out[i];
        project(f, o, tmat3_Apply(*m, in[i]));
        o.flags = codes ? outcodes(f, o.x, o.y, o.z) : 0;
        o.fog = fog ? ge_FogByte(o.depth) : 255;
    }
}

void ge_ProjectVerticesFront(GE_VERTEX* out, const GE_VECTOR* in, const TMAT3* m, uint32_t count)
{
    const GE_FRAME_STATE& f = ge_FrameState();
    for (uint32_t i = 0; i < count; ++i) {
        GE_VERTEX& o = out[i];
        project(f, o, tmat3_Apply(*m, in[i]));
        // A negative z means the point lies between the camera and the near plane, where the
        // screen position is of no use for side codes.
        o.flags = o.z < 0.0f ? uint32_t(GE_VERTEX_NEAR) : outcodes(f, o.x, o.y, o.z);
        // Squeezes z into the first hundredth of the range. It has to follow the outcodes, whose
        // far limit applies to the unscaled value.
        o.z *= 0.01f;
        o.fog = 255;
    }
}

void ge_ViewVerticesFog(GE_VERTEX* out, const GE_VECTOR* in, const TMAT3* m, uint32_t count, uint32_t fog)
{
    const GE_FRAME_STATE& f = ge_FrameState();
    for (uint32_t i = 0; i < count; ++i) {
        view(f, out[i], tmat3_Apply(*m, in[i]));
        out[i].fog = fog ? ge_FogByte(out[i].depth) : 255;
    }
}

void ge_ViewVertices(GE_VERTEX* out, const GE_VECTOR* in, const TMAT3* m, uint32_t count)
{
    ge_ViewVerticesFog(out, in, m, count, 0);
}

// Leaves the matrix position out, and does not write rhw, depth or fog.
void ge_RotateVertices(GE_VERTEX* out, const GE_VECTOR* in, const TMAT3* m, uint32_t count)
{
    const GE_FRAME_STATE& f = ge_FrameState();
    for (uint32_t i = 0; i < count; ++i) {
        const GE_VECTOR c = tmat3_Rotate(*m, in[i]);
        out[i].x = c.x;
        out[i].y = c.y;
        out[i].z = c.z;
        out[i].flags = c.z < f.nearClip ? uint32_t(GE_VERTEX_NEAR) : 0u;
    }
}

// The inside corner must be at or beyond the near plane and the outside one before it, so the
// divisor is not zero. With near 0.5, inside z 2.5 and outside z -1.5, t is 0.5. Working from
// inside to outside makes triangles that share an edge get the same cut point.
void ge_ClipEdgeNear(VideoTLVertex* out, const VideoTLVertex* inside, const VideoTLVertex* outside, uint32_t textured)
{
    const float nearClip = ge_FrameState().nearClip;
    const float t = (nearClip - inside->z) / (outside->z - inside->z);
    out->x = inside->x + (outside->x - inside->x) * t;
    out->y = inside->y + (outside->y - inside->y) * t;
    out->z = nearClip;
    out->rhw = 0;
    out->diffuse = lerpColour(inside->diffuse, outside->diffuse, t);
    out->specular = lerpColour(inside->specular, outside->specular, t);
    if (textured) {
        out->u = inside->u + (outside->u - inside->u) * t;
        out->v = inside->v + (outside->v - inside->v) * t;
    } else {
        out->u = inside->u;
        out->v = inside->v;
    }
}

// Bit k of nearMask says corner k is before the near plane. Returns the number of triangles
// linked: two when one corner is behind, one when two are, and 0 when nothing is cut or the buffer
// lacks room. The source needs camera-space corners and must not sit at the write pointer, because
// the pieces are written there while it is still being read.
uint32_t ge_ClipTriangleNear(GE_POLYGON** head, const GE_POLYGON* source, uint32_t nearMask, float depthScale)
{
    GE_FRAME_STATE& f = ge_FrameState();
    nearMask &= 7;
    if (nearMask == 7 || nearMask == 0)
        return 0;
    // The kind word may be a triangle's flags, whose bit 4 means something
    // else: a texture number is what says the corners carry u and v.
    const uint32_t textured = source->texture != 0;
    const float nearDepth = f.nearClip * f.invFar;
    // The corners in order, starting after the odd one out (the one behind
    // when one is, the one before the plane when two are).
    const bool oneBehind = nearMask == 1 || nearMask == 2 || nearMask == 4;
    // Mask 5 has corners 0 and 2 behind, so corner 1 is the odd one and a and b become 2 and 0.
    const uint32_t odd = oneBehind ? (nearMask == 1   ? 0
                                      : nearMask == 2 ? 1
                                                      : 2)
                                   : (nearMask == 6   ? 0
                                      : nearMask == 5 ? 1
                                                      : 2);
    const uint32_t a = (odd + 1) % 3, b = (odd + 2) % 3;
    const uint32_t made = oneBehind ? 2 : 1;
    if (!ge_FrameRoom(f, made))
        return 0;
    VideoTLVertex cutA, cutB; // on the edges odd-a and odd-b
    if (oneBehind) {
        ge_ClipEdgeNear(&cutA, &source->v[a], &source->v[odd], textured);
        ge_ClipEdgeNear(&cutB, &source->v[b], &source->v[odd], textured);
    } else {
        ge_ClipEdgeNear(&cutA, &source->v[odd], &source->v[a], textured);
        ge_ClipEdgeNear(&cutB, &source->v[odd], &source->v[b], textured);
    }
    struct Corner {
        const VideoTLVertex* v;
        float depth;
        bool cut; // made on the near plane
    };
    auto emit = [&](Corner p, Corner q, Corner r) {
        GE_POLYGON* o = f.write++;
        o->kind = source->kind;
        o->texture = source->texture;
        const Corner corners[3] = {p, q, r};
        for (int k = 0; k < 3; ++k) {
            o->v[k] = *corners[k].v;
            o->depth[k] = corners[k].depth;
            projectCorner(f, o->v[k], depthScale);
            if (corners[k].cut) {
                // Set exactly, so rounding in the divide cannot move a cut corner off the near
                // plane.
                o->v[k].rhw = f.invNear;
                o->v[k].z = 0;
            }
        }
        ge_Link(head, o);
    };
    const Corner ca{&cutA, nearDepth, true}, cb{&cutB, nearDepth, true};
    const Corner va{&source->v[a], source->depth[a], false}, vb{&source->v[b], source->depth[b], false};
    // The source's winding is kept.
    if (oneBehind) {
        // The remaining quad runs ca, va, vb, cb and is split along ca to vb.
        emit(ca, va, vb);
        emit(ca, vb, cb);
    } else {
        emit({&source->v[odd], source->depth[odd], false}, ca, cb);
    }
    return made;
}

// Expects the triangle already assembled at the write pointer, with camera-space corners and the
// pointer not yet advanced. With all three corners behind, the slot is used up but nothing is
// linked.
void ge_TriangleFinish(GE_POLYGON** head, uint32_t nearMask)
{
    GE_FRAME_STATE& f = ge_FrameState();
    GE_POLYGON* p = f.write;
    if (nearMask) {
        // The pieces keep the kind word: the passes read their blend from it.
        // The assembled triangle stays behind in the buffer as the source.
        ++f.write;
        ge_ClipTriangleNear(head, p, nearMask, 1.0f);
        return;
    }
    for (VideoTLVertex& v : p->v)
        projectCorner(f, v, 1.0f);
    ++f.write;
    ge_Link(head, p);
}
