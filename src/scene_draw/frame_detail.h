// What the frame passes' files share: the one frame state with its working
// buffers, owned by frame_buffers.cpp. No other module includes it.
#pragma once
#include "scene_draw/frame.h"
#include "scene_draw/projection.h"

enum : uint32_t {
    GE_FRAME_RANGE_VALID = 0x1, // visible cell range
    GE_FRAME_RECT_VALID = 0x2,  // view rectangle
    GE_COLOUR_UNLIT = 0x00FF00FF,
    GE_LIGHT_RECOMPUTE = 1, // ge_TriangleLight: light every corner again
    GE_LIGHT_SHARED = 2,    // use the colour cache
};

struct GE_FRAME_STATE {
    GE_CAMERA* camera;
    GE_WORLD* world;
    TMAT3 view;         // world to camera
    TMAT3 object;       // the drawn object to camera
    GE_VECTOR eye;      // the camera position in the drawn level's space
    uint32_t flags;     // GE_FRAME_RANGE_VALID, GE_FRAME_RECT_VALID
    int32_t range[4];   // first column, first row, last column, last row
    float rect[4];      // minimum x, minimum z, maximum x, maximum z
    GE_RGB ambient;     // copied from the world
    GE_RGB lightColour; // directional
    GE_VECTOR lightDirection;
    GE_VECTOR objectLightDirection; // in the drawn object's space
    GE_LIGHT** listA;
    uint32_t countA;
    GE_LIGHT** listB;
    uint32_t countB;
    GE_LIGHT** objectLights;
    uint32_t objectLightCount;
    // Per-object switches.
    bool fog, fade, front, tint;
    uint32_t fadeAlpha; // top byte
    uint32_t fogWord;   // top byte
    GE_RGB tintColour;
    // Projection values.
    float nearClip, invNear, farClip, invFar;
    float scaleX, scaleY;
    float centreX, centreY;
    float left, top, right, bottom;
    // Working buffers.
    GE_VERTEX* vertices;
    uint32_t* colours;
    void* secondVertices;
    GE_POLYGON* polygons;
    GE_POLYGON* write;
    GE_POLYGON* end;
    GE_FRAME frame;
};

GE_FRAME_STATE& ge_FrameState();
// Sets the projection values from the viewport and the camera.
void ge_FrameTakeProjection(GE_FRAME_STATE& f, const GE_CAMERA* camera);
// Empties every head of the frame record and rewinds the polygon buffer.
void ge_FrameReset(GE_FRAME_STATE& f);

// Room for another polygon at the write position.
inline bool ge_FrameRoom(const GE_FRAME_STATE& f, uint32_t polygons) { return f.end - f.write >= ptrdiff_t(polygons); }
inline void ge_Link(GE_POLYGON** head, GE_POLYGON* p)
{
    p->link = *head;
    *head = p;
}
// The triangle faces the camera (f.eye, in the level's space) and names
// vertices, normals and a plane the level has.
bool ge_TriangleFacing(const GE_FRAME_STATE& f, const GE_OBJECT_DATA* level, const GE_TRIANGLE& t);
// Copies the triangle's three engine vertices (screen space, or camera space
// with rhw 0) with its texture coordinates and depths into the polygon at
// the write position, with the kind and texture given.
GE_POLYGON* ge_PolygonAssemble(GE_FRAME_STATE& f, const GE_TRIANGLE& t, uint32_t kind, uint32_t texture,
                               bool cameraSpace);
// nearest((1 - d) x 199) of the mean depth, d taken as 1.0 above it.
uint32_t ge_SortedIndex(const float depth[3]);

// The sky: built horizon, bands, clouds and background, or the world's sky
// object turned with the camera.
uint32_t ge_SkyBuild();
uint32_t ge_SkyBuildSimple(GE_OBJECT* extra);

// Lighting (lighting.cpp).
bool ge_LightReachesObject(GE_LIGHT* light, const GE_OBJECT* object, const TMAT3* world);
bool ge_LightReachesStatic(GE_LIGHT* light, const GE_OBJECT* object, const TMAT3* matrix);
// The corner colours of one triangle into the polygon.
void ge_TriangleLight(uint32_t flags, const GE_TRIANGLE* triangle, const GE_RGB& scale, const GE_VECTOR* normals,
                      const uint32_t* alphaSource, uint32_t fogWord, GE_POLYGON* out);
bool ge_SpritesDraw(const GE_OBJECT* object, const GE_OBJECT_DATA* level, const TMAT3* matrix);
// The fade alpha (top byte) of a normalised depth: 0xFF000000 before the
// fade start.
uint32_t ge_FadeAlpha(float depth);

// The extra layers of objects (extra_passes.cpp); clipped: the level's
// vertices are in camera space and the copies go through the near clipper.
void ge_EnvironmentPass(const GE_OBJECT* object, const GE_OBJECT_DATA* level, bool clipped);
void ge_HighlightPass(const GE_OBJECT* object, const GE_OBJECT_DATA* level, float h, bool clipped);
void ge_OverlayPass(const GE_OBJECT* object, const GE_OBJECT_DATA* level, float h, const GE_RGB& colour, bool clipped);
// The gloss alpha of the highlight pass and the overlay alpha, 0..255, at a
// distance (world units) of the camera from the object's origin.
float ge_GlossAlpha(float distance);
float ge_OverlayAlpha(float distance);
