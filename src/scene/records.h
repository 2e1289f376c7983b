// The scene engine's records: cameras, lights, objects with their levels of
// detail, worlds with their grid of cells, and the transform they share.
// The engine owns them; the rest of the program names them by handle.
#pragma once
#include <cstdint>

// Handles: the record kind in the high 16 bits and nothing else, a slot
// counted from 1 in the low 16 bits; 0 is no handle. A handle carries no
// serial number, so a freed and refilled slot answers to the old handle too:
// every delete zeroes the caller's handle.
enum : uint32_t {
    GE_KIND_CAMERA = 0x1,
    GE_KIND_LIGHT = 0x2,
    GE_KIND_OBJECT = 0x3,
    GE_KIND_WORLD = 0x4,
    GE_HANDLE_KIND_SHIFT = 16,
    GE_HANDLE_SLOT_MASK = 0xFFFF,
};

inline uint32_t ge_HandleKind(uint32_t handle) { return handle >> GE_HANDLE_KIND_SHIFT; }
inline uint32_t ge_HandleSlot(uint32_t handle) { return handle & GE_HANDLE_SLOT_MASK; }
inline uint32_t ge_MakeHandle(uint32_t kind, uint32_t slot) { return (kind << GE_HANDLE_KIND_SHIFT) | slot; }

struct GE_VECTOR {
    float x, y, z;
};

struct GE_RGB {
    float r, g, b;
};

struct GE_UV {
    float u, v;
};

// A plane with a unit normal: a point p lies on it when normal . p + d = 0.
struct GE_PLANE {
    float a, b, c, d;
};

// Rotation as three axis rows and a position. The Z row is the viewing or
// forward direction. A fresh transform is the identity at the origin.
struct TMAT3 {
    GE_VECTOR xAxis;
    GE_VECTOR yAxis;
    GE_VECTOR zAxis;
    GE_VECTOR position;
};

enum : uint32_t {
    GE_CAMERA_MOVED = 0x1,              // the transform changed
    GE_CAMERA_PROJECTION_CHANGED = 0x2, // cleared by the frame passes once the view is rebuilt
};

struct GE_CAMERA {
    uint32_t flags; // GE_CAMERA_*
    TMAT3 transform;
    float zoom;         // 1 / tan(fov / 2)
    float tanHalfFov;   // tan(fov / 2)
    float nearClip;     // world units, 0.2 .. 5.0
    float farClip;      // world units, 1.0 .. 1000.0
    float fov;          // degrees, 10 .. 120
    float widthFactor;  // 1.0 at creation
    float heightFactor; // 0.75 at creation
    // The view volume the frame passes build from the values above: corners
    // (near top-left, clockwise, then far the same) and planes (near, far,
    // left, right, top, bottom) with outward normals, in camera and in world
    // space.
    GE_VECTOR viewCorners[8];
    GE_PLANE viewPlanes[6];
    GE_VECTOR worldCorners[8];
    GE_PLANE worldPlanes[6];
};

enum : uint32_t {
    GE_LIGHT_TYPE_BIT = 0x2, // always set in the type word
    GE_LIGHT_POINT = 8,
    GE_LIGHT_DIRECTIONAL = 16,
    GE_LIGHT_CHANGED = 0x1, // flags
    GE_LIGHT_ON = 0x2,
    GE_LIGHT_RECT_CELLS = 0x1, // rectFlags: the cell rectangle is valid
    GE_LIGHT_RECT_AREA = 0x2,  // the world-unit rectangle is valid
};

struct GE_LIGHT {
    uint32_t type;  // GE_LIGHT_POINT or GE_LIGHT_DIRECTIONAL, with GE_LIGHT_TYPE_BIT
    uint32_t flags; // GE_LIGHT_CHANGED, GE_LIGHT_ON
    TMAT3 transform;
    uint32_t value; // stored for the frame passes by ge_LightSetValue
    // Working values of the lighting pass.
    float range;             // world units
    uint32_t rectFlags;      // GE_LIGHT_RECT_*
    int32_t rectCells[4];    // first column, first row, last column, last row
    float rectArea[4];       // minimum x, minimum z, maximum x, maximum z
    GE_VECTOR objectPos;     // the light in the lit object's space
    GE_VECTOR objectDir;     // unit vector towards it
    float objectDistance;    // world units
    GE_RGB attenuatedColour; // colour times attenuation for that object
    GE_RGB colour;           // 0..1
    GE_VECTOR direction;     // unit length, or 0 for a degenerate one
    GE_LIGHT* next;          // in its world's light list
};

// One triangle of a level of detail.
struct GE_TRIANGLE {
    uint32_t plane;        // index in the plane array (the triangle's own index)
    uint16_t vertex[3];    // indices in the vertex array
    uint16_t normal[3];    // indices in the normal array
    uint32_t colour[3];    // corner colours, 0xAARRGGBB
    uint32_t flags;        // GE_TRIANGLE_*
    uint32_t texture;      // renderer texture handle, 0 untextured
    uint16_t textureIndex; // entry in the engine's texture table
    uint16_t textureName;  // index in the level's texture-name block
    GE_UV uv[3];
};
static_assert(sizeof(GE_TRIANGLE) == 64);

enum : uint32_t {
    GE_TRIANGLE_OPAQUE = 0x1,
    GE_TRIANGLE_KEYED = 0x2,
    GE_TRIANGLE_TRANSLUCENT = 0x4,
    GE_TRIANGLE_WRAPPED = 0x10000,    // body decal with computed wrap-around texture pairs
    GE_TRIANGLE_REFLECTIVE = 0x20000, // reflects the environment map
    GE_TRIANGLE_MULTI = 0x40000,      // faded per corner with detail option D
};

// The marks of the triangle-marking operations.
enum : uint16_t {
    GE_MARK_PAINT = 0x1,      // painted by the car's colour (or the wrapped decal)
    GE_MARK_REFLECTION = 0x2, // environment map
};

struct GE_MARKED_TRIANGLE {
    uint16_t triangle; // index in the level's triangle array
    uint16_t mark;     // GE_MARK_*
    uint32_t reserved;
    GE_UV uv[3]; // wrap-around pairs of a wrapped triangle, else 0
};
static_assert(sizeof(GE_MARKED_TRIANGLE) == 32);

struct GE_SPRITE {
    uint32_t word;         // flags; texture kind bits as for triangles
    GE_VECTOR position;    // world units
    float size[2];         // world units
    uint32_t colour;       // lowest byte red, then green, blue, alpha
    uint32_t textureName;  // index in the texture-name block
    uint32_t texture;      // renderer texture handle
    uint32_t textureIndex; // entry in the engine's texture table
    uint32_t work;         // used by the frame passes
    GE_SPRITE* next;       // null for the last
};

// One level of detail of an object.
struct GE_OBJECT_DATA {
    float switchDistance; // world units; 0 for the level loaded with the object
    GE_OBJECT_DATA* next; // ascending switch distance
    uint32_t vertexCount;
    uint32_t normalCount;
    uint32_t planeCount;
    uint32_t triangleCount;
    uint32_t markedCount;
    uint32_t spriteCount;
    uint32_t textureNameCount;
    GE_VECTOR* vertices;
    GE_VECTOR* normals;
    uint32_t vertexWordCount; // one per vertex once corner data is set
    uint32_t cornerCount;     // three per triangle
    float* vertexWords;       // per vertex, 0..1 (damage of a car body)
    GE_UV* corners;           // per triangle corner texture pairs
    GE_PLANE* planes;
    GE_TRIANGLE* triangles;
    GE_MARKED_TRIANGLE* marked;
    GE_SPRITE* sprites;        // one array of spriteCount, each also linked to the next
    uint32_t work[2];          // used by the frame passes
    char* textureNames;        // zero-terminated names one after the other
    uint32_t textureNamesSize; // bytes of the block
};

enum : uint32_t {
    GE_OBJECT_STATIC = 0x1,  // a world grid object, in its cell's first list
    GE_OBJECT_MOVABLE = 0x2, // a free object (in a cell: its second list)
    GE_OBJECT_FRONT = 0x20,  // a car body, drawn in front
    GE_OBJECT_SHOWN = 0x1,   // state flags
    GE_OBJECT_FLAG2 = 0x2,
    GE_OBJECT_MAX_LEVEL = 20,
    GE_OBJECT_EXTRA_TEXTURES = 5,
};

struct GE_SEGMENT;

struct GE_OBJECT {
    uint32_t kindFlags;  // GE_OBJECT_STATIC, GE_OBJECT_MOVABLE, GE_OBJECT_FRONT
    uint32_t stateFlags; // GE_OBJECT_SHOWN, GE_OBJECT_FLAG2
    uint32_t clipFlags;  // written by the frame passes
    uint32_t level;      // level-of-detail bias, 0..20
    uint32_t levelFlag;  // non-zero: the level of detail follows the distance
    uint32_t owned;      // 1 when an owner index (a car number) was given
    uint32_t ownerIndex;
    float paramPositive; // non-negative factor
    GE_RGB colour;       // 0..255 per channel
    void* userPointer;   // the caller's (the car body's damage state)
    float paramUnit;     // 0..1
    uint32_t extraTexture[GE_OBJECT_EXTRA_TEXTURES];
    float textureU, textureV; // texture offsets, -1..1
    uint32_t work;            // used by the frame passes
    GE_VECTOR sphereCentre;   // bounding sphere in object space
    float sphereRadius;
    TMAT3 transform;
    uint32_t passWords[2]; // used by the frame passes
    GE_SEGMENT* cell;      // null for a free object
    GE_OBJECT* next;       // in the list that holds it: a world's, a cell's or a parent's child list
    GE_OBJECT* previous;
    GE_OBJECT* parent;
    GE_OBJECT* firstChild;
    GE_OBJECT_DATA* lod; // first level of detail
};

// One grid cell: the world's static geometry and the movable objects placed in it.
struct GE_SEGMENT {
    GE_OBJECT* staticObjects;  // first list
    GE_OBJECT* movableObjects; // second list
};

struct GE_GRID {
    uint32_t cellsAcross;
    uint32_t cellsDown;
    float cellWidth;       // world units along x
    float cellDepth;       // world units along z
    GE_VECTOR firstCorner; // the grid's area; its x and z are the origin of the cells
    GE_VECTOR secondCorner;
    GE_SEGMENT* cells; // cellsAcross x cellsDown; index row x cellsAcross + column
    uint32_t textureNameCount;
    char* textureNames;
    uint32_t textureNamesSize; // bytes of the block
};

struct GE_WORLD {
    GE_RGB ambient;           // 0.5 each at creation
    GE_RGB lightColour;       // 1.0 each at creation
    GE_VECTOR lightDirection; // unit length, or 0
    // A first light list that the frame passes walk before the main one. No
    // operation fills it: it stays empty.
    uint32_t firstListCount;
    GE_LIGHT* firstList;
    uint32_t lightCount;    // lights in the list below
    GE_LIGHT* lights;       // newest first, through GE_LIGHT::next
    GE_OBJECT* objects;     // newest first, through next and previous
    GE_OBJECT* extraObject; // drawn with the world, outside the list (the sky)
    GE_GRID* grid;          // null until a world image is loaded
};
