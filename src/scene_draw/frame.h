// The scene frame: once per drawn view the engine turns the current world,
// seen by the current camera, into screen-space triangles ready for the 3D
// device, sorted into the lists of one frame record by texture and kind. The
// renderer walks the lists and draws; nothing is drawn here.
#pragma once
#include "platform_media/video.h"
#include "scene/records.h"

#include <cstdint>

// One emitted triangle: a header and three transformed, lit vertices.
struct GE_POLYGON {
    uint32_t kind;    // the triangle's flags word, or GE_POLYGON_TEXTURED / 0 (see the passes)
    uint32_t texture; // engine texture number, 0 untextured
    float depth[3];   // normalised depth (camera z / far) of each corner
    GE_POLYGON* link; // the polygon appended before this one to the same list head; null at the end
    VideoTLVertex v[3];
};
static_assert(sizeof(GE_POLYGON) == 128);

enum : uint32_t {
    GE_POLYGON_TEXTURED = 4, // kind word of textured sky and shadow triangles: corners carry u, v
    GE_FRAME_MAX_POLYGONS = 50000,
    GE_FRAME_MAX_VERTICES = 2000, // per level of detail, also the normal limit
    GE_FRAME_SORTED_HEADS = 200,
    GE_FRAME_MAX_LIGHTS = 30,
};

// A list indexed by texture (or by depth): capacity heads, each the newest
// polygon of its chain.
struct GE_FRAME_LIST {
    uint32_t capacity;
    GE_POLYGON** heads;
};

// The frame record, laid out as 40 words: words 1-9 single heads of
// triangles with a corner off the screen or cut by the near plane, words
// 10-25 eight lists, words 26-32 single heads of triangles wholly on the
// screen, words 33-40 four lists. GE_FRAME_* name the words.
struct GE_FRAME {
    GE_POLYGON* edge[9];
    GE_FRAME_LIST edgeLists[8];
    GE_POLYGON* inside[7];
    GE_FRAME_LIST insideLists[4];
};

// Word numbers of the frame record.
enum : uint32_t {
    GE_FRAME_SKY = 1,
    GE_FRAME_FADED_UNTEXTURED = 3,
    GE_FRAME_GLOSS = 4,
    GE_FRAME_DECAL = 5,
    GE_FRAME_REFLECTION = 6, // also environment-map and translucent copies
    GE_FRAME_VERTEX_LAYER = 7,
    GE_FRAME_SHADOW = 8,
    GE_FRAME_UNTEXTURED = 9,
    GE_FRAME_WORLD = 10,
    GE_FRAME_OBJECT = 12,
    GE_FRAME_SORTED = 14, // 200 heads by depth, 0 farthest
    GE_FRAME_WORLD_FADED = 16,
    GE_FRAME_WORLD_FADED_SORTED = 18,
    GE_FRAME_OBJECT_FADED = 20,
    GE_FRAME_WORLD_KEYED = 22,
    GE_FRAME_OBJECT_KEYED = 24,
    GE_FRAME_IN_FADED_UNTEXTURED = 26,
    GE_FRAME_IN_GLOSS = 27,
    GE_FRAME_IN_DECAL = 28,
    GE_FRAME_IN_REFLECTION = 29,
    GE_FRAME_IN_VERTEX_LAYER = 30,
    GE_FRAME_IN_UNTEXTURED = 32,
    GE_FRAME_IN_WORLD = 33,
    GE_FRAME_IN_OBJECT = 35,
    GE_FRAME_IN_WORLD_KEYED = 37,
    GE_FRAME_IN_OBJECT_KEYED = 39,
};

// The single head of a word (1-9, 26-32), the list of a list's first word
// (10, 12, ... 24, 33, 35, 37, 39); null for another word.
GE_POLYGON** ge_FrameHead(GE_FRAME* frame, uint32_t word);
GE_FRAME_LIST* ge_FrameList(GE_FRAME* frame, uint32_t word);
// The engine's one frame record (its lists exist while the engine runs).
GE_FRAME* ge_FrameGet();
// Polygons emitted since the last ge_FramePrepare.
uint32_t ge_FramePolygonCount();

// Where a car's tint comes from: the light under the car (its ground quad
// at the car's centre, in the race's camera module) and the sound layer's
// level for the viewed car's place on the track. Both lie above the scene
// engine, so the program installs them; without them cars are not tinted.
struct GE_TINT_SOURCE {
    bool (*groundLight)(uint32_t carNumber, GE_RGB* light);
    float (*trackLevel)();
};
void ge_SetTintSource(const GE_TINT_SOURCE& source);

// Prepares the frame for the current camera and world: null when either is
// missing, the camera's near or far is out of range, or the view rectangle
// cannot be made.
GE_FRAME* ge_FramePrepare();

// A car's ground outline (world points, 3 floats each) as shadow triangles
// at the shadow word, drawn as a fan from the first point. 1; nothing for a
// null list or fewer than 3 points.
void ge_PolygonViewClip(const float* points, int32_t count);

// The passes of the preparation, for the renderer's passes and tests.
bool ge_GridVisibleRange(GE_GRID* grid);
uint32_t ge_LightsCollectVisible(GE_LIGHT** listA, GE_LIGHT** listB, GE_GRID* grid);
uint32_t ge_GridDrawCells(GE_GRID* grid);
uint32_t ge_ObjectDrawStatic(GE_OBJECT* object);
bool ge_ObjectDrawMovable(GE_OBJECT* object);
// Ground rectangles of two lights: cell rectangles when both have one, else
// world-unit rectangles when both have one; inclusive.
uint32_t ge_RectOverlap(const GE_LIGHT* a, const GE_LIGHT* b);

// The frame's working allocations, made by ge_Init and freed by ge_Exit.
// Each alloc frees what it made before; 1, or 0 when memory ran out.
uint32_t ge_FrameListsAlloc();
uint32_t ge_FrameListsFree();
uint32_t ge_PolygonBufferAlloc();
uint32_t ge_PolygonBufferFree();
uint32_t ge_VertexBufferAlloc();
uint32_t ge_VertexBufferFree();
uint32_t ge_ColourCacheAlloc();
uint32_t ge_ColourCacheFree();
uint32_t ge_LightListsAlloc();
uint32_t ge_LightListsFree();
