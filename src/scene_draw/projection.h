// The geometry of the frame: the camera's view matrix and view volume, the
// bounding-sphere test against it, the vertex passes that take a level's
// vertices to camera or screen space with clip flags, and the near-plane
// clipper. All of it works on the current frame's projection values.
#pragma once
#include "scene/records.h"
#include "scene_draw/frame.h"

// One entry of the transformed-vertex buffer: camera x, y, z or screen x,
// y, depth and 1/w, the normalised depth and the fog byte.
struct GE_VERTEX {
    uint32_t flags; // GE_VERTEX_*
    float x, y, z;
    float rhw;
    float depth; // camera z / far
    uint8_t fog; // 255 no fog
};

enum : uint32_t {
    GE_VERTEX_NEAR = 1, // behind the near plane (or in front of the screen for front objects)
    GE_VERTEX_FAR = 2,  // depth above 0.9999
    GE_VERTEX_LEFT = 4,
    GE_VERTEX_RIGHT = 8,
    GE_VERTEX_TOP = 16,
    GE_VERTEX_BOTTOM = 32,
    GE_VERTEX_OUTCODES = 62,
    // Clip flags of an object: the view volume planes its sphere crosses,
    // in the order near, far, left, right, top, bottom; 64 wholly outside.
    GE_CLIP_NEAR = 1,
    GE_CLIP_OUTSIDE = 64,
};

// Camera-space corners and planes; false when near lies outside 0.2..5.0 or
// far outside 1.0..1000.0.
bool ge_CameraBuildViewVolume(GE_CAMERA* camera);
// The frame's view matrix; the view volume rebuilt when the projection
// changed, and in world space when anything changed; clears both flags.
// False when the view volume cannot be built.
bool ge_CameraUpdateView(GE_CAMERA* camera);
// The frame's view rectangle on the ground from the eight world corners.
bool ge_CameraViewRect(GE_CAMERA* camera);
// Clip flags of a sphere given in world space against the camera's planes.
uint32_t ge_SphereClipFlags(const GE_CAMERA* camera, GE_VECTOR centre, float radius);
// The object's clip flags for its sphere carried by the world matrix.
uint32_t ge_ObjectCull(GE_OBJECT* object, const TMAT3* world);

// 1 when the sphere lies inside or touches the current camera's (or the
// given camera's) view volume, which is rebuilt first when the camera
// changed; 0 without a camera or when the volume cannot be built.
uint32_t ge_SphereVisible(const GE_VECTOR* centre, float radius);
uint32_t ge_CameraSphereVisible(uint32_t camera, const GE_VECTOR* centre, float radius);

// m's rows applied to p, plus its position.
inline GE_VECTOR tmat3_Apply(const TMAT3& m, GE_VECTOR p)
{
    return {p.x * m.xAxis.x + p.y * m.yAxis.x + p.z * m.zAxis.x + m.position.x,
            p.x * m.xAxis.y + p.y * m.yAxis.y + p.z * m.zAxis.y + m.position.y,
            p.x * m.xAxis.z + p.y * m.yAxis.z + p.z * m.zAxis.z + m.position.z};
}
inline GE_VECTOR tmat3_Rotate(const TMAT3& m, GE_VECTOR p)
{
    return {p.x * m.xAxis.x + p.y * m.yAxis.x + p.z * m.zAxis.x, p.x * m.xAxis.y + p.y * m.yAxis.y + p.z * m.zAxis.y,
            p.x * m.xAxis.z + p.y * m.yAxis.z + p.z * m.zAxis.z};
}
// outer after inner: the result applies inner first.
TMAT3 tmat3_Compose(const TMAT3& outer, const TMAT3& inner);

// The vertex passes: one engine vertex per input position.
void ge_ProjectVertices(GE_VERTEX* out, const GE_VECTOR* in, const TMAT3* m, uint32_t count);
void ge_ProjectVerticesOutcode(GE_VERTEX* out, const GE_VECTOR* in, const TMAT3* m, uint32_t count, uint32_t outcodes,
                               uint32_t fog);
void ge_ProjectVerticesFront(GE_VERTEX* out, const GE_VECTOR* in, const TMAT3* m, uint32_t count);
void ge_ViewVerticesFog(GE_VERTEX* out, const GE_VECTOR* in, const TMAT3* m, uint32_t count, uint32_t fog);
void ge_ViewVertices(GE_VERTEX* out, const GE_VECTOR* in, const TMAT3* m, uint32_t count);
void ge_RotateVertices(GE_VERTEX* out, const GE_VECTOR* in, const TMAT3* m, uint32_t count);

// The fog byte of a normalised depth (255 before the fog start).
uint8_t ge_FogByte(float depth);

// The corner where the edge from a corner before the near plane to one
// behind it meets the plane (colours per channel, u and v when textured).
void ge_ClipEdgeNear(VideoTLVertex* out, const VideoTLVertex* inside, const VideoTLVertex* outside, uint32_t textured);
// One assembled camera-space triangle cut by the near plane into one or two
// screen triangles linked at the head; the number made.
uint32_t ge_ClipTriangleNear(GE_POLYGON** head, const GE_POLYGON* source, uint32_t nearMask, float depthScale);
// Finishes the polygon assembled at the write position: projected and
// linked, or (with a near mask) clipped.
void ge_TriangleFinish(GE_POLYGON** head, uint32_t nearMask);
