// The skidmark engine: a generator follows one wheel and, while it is on,
// lays a strip of quads on the ground behind it, one segment each time the
// wheel has moved a segment length, into a ring that overwrites the oldest
// marks. Older segments are dimmed as new ones are laid. Every update draws
// the generator's segments, and the quad from the last segment to the wheel,
// into the engine's primitive buffer, which the 3D pass fetches with
// skidmark_GetPrimBuffer. A skidmark type gives the marks colour and texture.
//
// Generators and types live in tables of SKIDMARK_TABLE_SIZE, named by
// handles (slot + 1, 0 none). Every call gives 1 or 0, and 0 while the engine
// is not started.
#pragma once
#include "renderer/geodraw_prim.h"
#include "scene/records.h"

#include <cstdint>

constexpr uint32_t SKIDMARK_TABLE_SIZE = 128;

struct SKIDMARK_COLOUR {
    float alpha, red, green, blue; // 0..255
};

struct SKIDMARK_TYPE {
    SKIDMARK_COLOUR colour;
    VideoTexture* texture; // null: untextured
};

// A quad of the strip: A and B across the wheel where the segment was laid,
// C and D the previous segment's B and A.
struct SKIDMARK_SEGMENT {
    uint32_t used;
    GE_VECTOR a, b, c, d;  // world
    SKIDMARK_COLOUR front; // at A and B
    SKIDMARK_COLOUR back;  // at C and D
    GE_UV uvA, uvB, uvC, uvD;
    VideoTexture* texture;
};

enum : uint32_t {
    SKIDMARK_ON = 0x1,          // marking
    SKIDMARK_STRIP = 0x2,       // a strip is in progress
    SKIDMARK_START_TAKEN = 0x4, // the strip's start point is taken, no segment laid yet
    SKIDMARK_OPEN_VALID = 0x8,  // the open segment is drawn this frame
};

struct SKIDMARK_GENERATOR {
    uint32_t flags;
    GE_VECTOR position;    // the wheel's contact point, world
    GE_VECTOR side;        // unit vector across the tyre
    float halfWidth;       // units
    float segmentLength;   // units the wheel travels before a segment is laid
    float breakDistance;   // units; a longer jump ends the strip
    SKIDMARK_TYPE** type;  // the type's table slot
    uint32_t elementCount; // segments in the ring
    SKIDMARK_SEGMENT* elements;
    SKIDMARK_SEGMENT* current; // laid last; null before the first
    GE_VECTOR lastPoint;       // where the last segment was laid
    GE_VECTOR startPoint;      // where the strip started
    SKIDMARK_SEGMENT open;     // from the last segment to the wheel
};

// Needs the renderer up.
uint32_t skidmark_Init();
bool skidmark_Exit();

bool skidmark_GeneratorAllocate(uint32_t* handle);
// A fresh zeroed ring in place of the old one, which ends any strip; a ring
// of none is refused.
bool skidmark_GeneratorAllocateElementBuffer(uint32_t handle, uint32_t count);
// Allocate and ring together; the handle stays false when either fails.
bool skidmark_GeneratorCreate(uint32_t* handle, uint32_t count);
bool skidmark_GeneratorFree(uint32_t* handle);
bool skidmark_GeneratorFreeAll();
uint32_t skidmark_GeneratorGetPointer(SKIDMARK_GENERATOR** out, uint32_t handle);
uint32_t skidmark_GeneratorSetPosition(uint32_t handle, float x, float y, float z);
uint32_t skidmark_GeneratorSetSide(uint32_t handle, float x, float y, float z);
uint32_t skidmark_GeneratorSetHalfWidth(uint32_t handle, float width);
uint32_t skidmark_GeneratorSetSegmentLength(uint32_t handle, float length);
uint32_t skidmark_GeneratorSetBreakDistance(uint32_t handle, float distance);
uint32_t skidmark_GeneratorOn(uint32_t handle);
uint32_t skidmark_GeneratorOff(uint32_t handle);
uint32_t skidmark_GeneratorAssignType(uint32_t handle, uint32_t type);
// Lays what the wheel's move asks for, then draws.
bool skidmark_GeneratorUpdate(SKIDMARK_GENERATOR* generator);
uint32_t skidmark_GeneratorUpdateByHandle(uint32_t handle);
// Empties every ring and ends every strip.
bool skidmark_GeneratorClearAll();

uint32_t skidmark_TypeAllocate(uint32_t* handle);
bool skidmark_TypeFreeAll();
uint32_t skidmark_TypeGetPointer(SKIDMARK_TYPE** out, uint32_t handle);
bool skidmark_TypeSetColour(uint32_t handle, float alpha, float red, float green, float blue);
// As pfx_ParticleSetTexture, with this call's own messages.
uint32_t skidmark_TypeSetTexture(uint32_t handle, const char* fileName, float scale);

uint32_t skidmark_ViewUpdate();
uint32_t skidmark_FogUpdate();
bool skidmark_PrimBufferReset();
uint32_t skidmark_GetPrimBuffer(uint32_t* count, GD_PRIMQUAD** buffer);
