// Track zones: flat areas of the track (pit lane ends, pit boxes, the pit
// path's ends, black-flag and reset areas) drawn as triangles and quads of a
// LightWave object, one surface name per kind. At track load they become
// convex polygons in the ground plane (x, z); during the race the car update
// and the computer drivers ask which kind of zone a point lies in.
#pragma once
#include <cstdint>
#include <vector>

enum : int32_t {
    ZONE_PITEND = 0,
    ZONE_PITSTART = 1,
    ZONE_BLACKFLAG = 2,
    ZONE_RESET = 3,
    ZONE_PITWAIT = 4,
    ZONE_PITWAITR = 5,
    ZONE_PITSPLINESTART = 6,
    ZONE_PITSPLINEEND = 7,
    ZONE_KINDS = 8,
    ZONE_OTHER = -1, // a surface of none of the names: answers only mask bit 31
};

// A kind's bit in the masks zone_Find takes and answers; ZONE_OTHER's is bit 31.
constexpr uint32_t zone_Bit(int32_t kind) { return kind < 0 ? 0x80000000u : 1u << kind; }

// The surface name of each kind, in kind order.
extern const char* const zone_KindNames[ZONE_KINDS];

struct ZONE {
    uint32_t cornerCount; // 3 or 4
    uint32_t corners[4];  // into the shared vertex array
    int32_t kind;         // 0..7 or ZONE_OTHER
    float normals[4][2];  // edge i (corner i to the next) turned to (-dz, dx), unit
    float constants[4];   // normal i . corner i
};

struct ZONE_SET {
    uint32_t vertexCount;
    ZONE* zones;
    uint32_t zoneCount;
    float* vertices; // x, z pairs; equal corners share one
};

void zone_SetClear(ZONE_SET* set);
void zone_SetFree(ZONE_SET* set);
// Corners are (x, z) pairs. Both always succeed (false only short of memory).
bool zone_AddTriangle(ZONE_SET* set, int32_t kind, const float corners[3][2]);
bool zone_AddQuad(ZONE_SET* set, int32_t kind, const float corners[4][2]);
// Points on an edge count as inside.
bool zone_PointIn(const ZONE_SET* set, const ZONE* zone, float x, float z);
// The kind bit of the first zone (in the order added) whose bit is in the mask
// and which holds the point; 0 when none does.
uint32_t zone_FindIn(const ZONE_SET* set, float x, float z, uint32_t mask);

// The zones of the loaded track: read from a LightWave object through the
// data packages ("%strackzone.lwo" of the track folder).
bool zone_Init(const char* fileName);
bool zone_Exit();
uint32_t zone_Find(float x, float z, uint32_t mask);
const ZONE_SET* zone_Current();
