// The particle engine: particle types (what an element looks like and how
// long it lives), particle systems (named forces) and emitters (sources that
// spawn elements of one type into a ring, move and age them and draw them).
// Drawing appends one screen-space quad per visible element to the engine's
// primitive buffer, which the 3D pass fetches with pfx_GetPrimBuffer.
//
// Objects live in three tables of PFX_TABLE_SIZE and are named by handles,
// the slot number plus one (0: none). Calls give 1 for success and 0 for a
// bad handle or argument; allocate and free take the caller's handle variable
// and set or clear it.
//
// A frame runs pfx_PrimBufferReset, pfx_ViewUpdate, pfx_FogUpdate, then
// pfx_EmitterUpdate for every emitter, and last the renderer's
// pfx_GetPrimBuffer.
#pragma once
#include "renderer/geodraw_prim.h"
#include "scene/records.h"

#include <cstdint>

constexpr uint32_t PFX_TABLE_SIZE = 512;
constexpr uint32_t PFX_FORCE_NAME_SIZE = 80; // 79 characters and the terminator

// The draw mode that gets no near-plane margin and no fog.
constexpr uint32_t PFX_DRAW_MODE_NO_FOG = 5;

// Size as a function of age: half the quad's edge along x and y, in world
// units, at a life fraction (age / life) and speed (units/s).
using PFX_SIZE_FUNCTION = void (*)(float* sizeX, float* sizeY, float lifeFraction, float speed);
// Colour as a function of age: fractions 0..1 (1 full).
using PFX_COLOUR_FUNCTION = void (*)(float* alpha, float* red, float* green, float* blue, float lifeFraction,
                                     float speed);

struct PFX_PARTICLE {
    uint32_t drawMode; // passed through to every element and quad
    float life;        // s, 0..30
    float lifeSpread;  // s, at most the life
    float rateFactor;  // times the emission rate of every emitter using it
    float redFactor, greenFactor, blueFactor;
    float alphaFactor;
    float spin;            // 0: elements never turn
    float inheritVelocity; // share of the emitter's velocity a new element takes
    uint32_t drag;         // non-zero: velocity x 0.97 every move step
    float depthBias, depthBiasScale;
    VideoTexture* texture; // null: untextured
    PFX_SIZE_FUNCTION sizeFunction;
    PFX_COLOUR_FUNCTION colourFunction;
};

struct PFX_FORCE {
    float strength;
    GE_VECTOR direction;
    PFX_FORCE* next;
    char name[PFX_FORCE_NAME_SIZE];
};

struct PFX_SYSTEM {
    PFX_FORCE* forces;      // newest first
    GE_VECTOR acceleration; // sum of strength x direction over all forces, units/s^2
};

enum : uint32_t { PFX_ELEMENT_ALIVE = 0x1 };

// One slot of an emitter's ring.
struct PFX_ELEMENT {
    uint32_t drawMode;
    uint32_t flags;       // PFX_ELEMENT_ALIVE
    float age, life;      // s
    float lifeReciprocal; // 1/s
    float sizeX, sizeY;   // world units, half the edge
    GE_VECTOR position;   // world
    GE_VECTOR velocity;   // units/s
    float speed;          // units/s, length of the velocity
    uint32_t drag;
    float alpha, red, green, blue; // the last colour, factors applied, 0..1
    float redFactor, greenFactor, blueFactor, alphaFactor;
    VideoTexture* const* texture; // the type's texture field, so a new texture shows at once
    float spinAngle;              // rad
    float spinRate;               // rad per s at full spin speed
    float startCos, startSin;     // of the start angle
    float depthFactor;            // multiplies 1/depth nearer than 20 units
    GE_UV corners[4];
};

enum : uint32_t {
    PFX_EMITTER_EMITTING = 0x1,
    PFX_EMITTER_LIVE = 0x2,
    PFX_EMITTER_FIXED_DIRECTION = 0x10000,
};

// Update modes.
enum : uint32_t {
    PFX_UPDATE_MOVE = 0,
    PFX_UPDATE_DRAW = 1,
    PFX_UPDATE_MOVE_DRAW = 2,
};

struct PFX_EMITTER {
    uint32_t flags;
    float accumulator;                // s owed to the next spawn
    GE_VECTOR position;               // in the emitter's frame
    GE_VECTOR direction;              // used with PFX_EMITTER_FIXED_DIRECTION
    GE_VECTOR velocity;               // world, units/s
    float radius;                     // units, 0..10: new elements start this far out
    float headingMean, headingSpread; // turns
    float pitchMean, pitchSpread;     // quarter turns
    float rate;                       // elements per second, 0..300
    float speed;                      // units/s, 0..100
    TMAT3 frame;                      // emitter frame to world
    PFX_PARTICLE** particle;          // the type's table slot, so a freed type is noticed
    PFX_SYSTEM** system;              // the system's table slot, or null
    uint32_t elementCount;
    PFX_ELEMENT* elements;
    uint32_t liveCount;   // alive after the last move
    PFX_ELEMENT* current; // the slot written last; null before the first spawn
};

// --- Particle types.
uint32_t pfx_ParticleAllocate(uint32_t* handle);
uint32_t pfx_ParticleFree(uint32_t* handle);
uint32_t pfx_ParticleFreeAll();
uint32_t pfx_ParticleGetPointer(PFX_PARTICLE** out, uint32_t handle);
uint32_t pfx_ParticleSetDrawMode(uint32_t handle, uint32_t mode);
// A TGA picture through the packages at `scale` of its size, fitted to the
// device (powers of two, square, size limits) in a format with alpha.
uint32_t pfx_ParticleSetTexture(uint32_t handle, const char* fileName, float scale);
// The life is held to 0..30 s and the spread to at most the life.
uint32_t pfx_ParticleSetLifeTime(uint32_t handle, float life, float spread);
uint32_t pfx_ParticleSetRateScale(uint32_t handle, float factor);
uint32_t pfx_ParticleSetColour(uint32_t handle, float red, float green, float blue);
uint32_t pfx_ParticleSetAlpha(uint32_t handle, float alpha);
uint32_t pfx_ParticleSetInheritVelocity(uint32_t handle, float factor);
uint32_t pfx_ParticleSetDrag(uint32_t handle, uint32_t drag);
uint32_t pfx_ParticleSetSpin(uint32_t handle, float spin);
uint32_t pfx_ParticleSetDepthBias(uint32_t handle, float bias);
uint32_t pfx_ParticleSetDepthBiasScale(uint32_t handle, float scale);
uint32_t pfx_ParticleSetSizeFunction(uint32_t handle, PFX_SIZE_FUNCTION function);
uint32_t pfx_ParticleSetColourFunction(uint32_t handle, PFX_COLOUR_FUNCTION function);

// --- Particle systems.
uint32_t pfx_SystemAllocate(uint32_t* handle);
uint32_t pfx_SystemFree(uint32_t* handle);
uint32_t pfx_SystemFreeAll();
uint32_t pfx_SystemGetPointer(PFX_SYSTEM** out, uint32_t handle);
// A new force in front of the others; the name is cut to 79 characters and
// a null name leaves it empty.
bool pfx_SystemAddForce(uint32_t handle, const char* name, float x, float y, float z, float strength);
// The first force of exactly that name gets the new direction and strength.
bool pfx_SystemSetForce(uint32_t handle, const char* name, float x, float y, float z, float strength);
void pfx_SystemUpdateForces(PFX_SYSTEM* system);

// --- Emitters.
uint32_t pfx_EmitterAllocate(uint32_t* handle);
uint32_t pfx_EmitterFree(uint32_t* handle);
uint32_t pfx_EmitterFreeAll();
uint32_t pfx_EmitterGetPointer(PFX_EMITTER** out, uint32_t handle);
// A fresh zeroed ring of `count` elements in place of the old one; a ring of
// none is refused and the old one kept.
bool pfx_EmitterAllocateElementBuffer(uint32_t handle, uint32_t count);
uint32_t pfx_EmitterStart(uint32_t handle);
uint32_t pfx_EmitterSetPosition(uint32_t handle, float x, float y, float z);
uint32_t pfx_EmitterSetVelocity(uint32_t handle, float x, float y, float z);
uint32_t pfx_EmitterSetRadius(uint32_t handle, float radius);
uint32_t pfx_EmitterSetRate(uint32_t handle, float rate);
uint32_t pfx_EmitterSetSpeed(uint32_t handle, float speed);
// Both leave the fixed direction for heading and pitch.
uint32_t pfx_EmitterSetHeading(uint32_t handle, float mean, float spread);
uint32_t pfx_EmitterSetPitch(uint32_t handle, float mean, float spread);
uint32_t pfx_EmitterSetDirection(uint32_t handle, float x, float y, float z);
// Twelve floats: three rotation rows, then the translation.
uint32_t pfx_EmitterSetMatrix(uint32_t handle, const float* matrix);
// The rotation becomes the identity; the translation stays.
uint32_t pfx_EmitterSetMatrixIdentity(uint32_t handle);
uint32_t pfx_EmitterAssignParticle(uint32_t handle, uint32_t particle);
uint32_t pfx_EmitterAssignSystem(uint32_t handle, uint32_t system);
// Mode PFX_UPDATE_MOVE, _DRAW or _MOVE_DRAW; dt in seconds. Steps shorter
// than 1 ms move and spawn nothing.
bool pfx_EmitterUpdate(PFX_EMITTER* emitter, uint32_t mode, float dt);
uint32_t pfx_EmitterUpdateByHandle(uint32_t handle, uint32_t mode, float dt);
// Every element, the accumulator and the rate to zero: nothing spawns until
// the rate is set again.
uint32_t pfx_EmitterClear(uint32_t handle);
void pfx_EmitterClearAll();

// --- Frame.
// Needs the renderer up; 1 at once when already started.
bool pfx_Init();
void pfx_Exit();
// The current camera's view and projection; 0 without a camera.
bool pfx_ViewUpdate();
bool pfx_FogUpdate();
void pfx_PrimBufferReset();
// 0 while the engine is not started.
uint32_t pfx_GetPrimBuffer(uint32_t* count, GD_PRIMQUAD** buffer);

// --- Random numbers (0..32767), the engine's own so runs can repeat them.
// Seeding restarts the generator (pfx_Init seeds it with 1). A script of
// values is handed out in turn, over and over, in place of the generator
// until a script of no values ends it; at most PFX_RANDOM_SCRIPT_SIZE are kept.
constexpr uint32_t PFX_RANDOM_SCRIPT_SIZE = 64;
void pfx_RandomSeed(uint32_t seed);
void pfx_RandomScript(const uint16_t* values, uint32_t count);
uint32_t pfx_Random();
