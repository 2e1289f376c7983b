// The loose props of a circuit: cones, signs and hay cubes that cars knock
// over (small rigid bodies pushed by the car hulls, falling and bouncing on
// the collision map until they rest), and flags waving in the wind. Their
// places come from the track's scene file ("track.lws"), their models from
// "Data\Objects\". They live with the physics because the car step moves
// them and they must give the same bits on every machine.
#pragma once
#include "scene/world_collision.h"

#include <cstdint>

enum : uint32_t {
    EXTRA_MAX_POINTS = 22,
    EXTRA_CONE_POINTS = 6,
    EXTRA_SIGN_POINTS = 11,
    EXTRA_HAY_POINTS = 22,
    EXTRA_SAMPLE_CONE = 217,
    EXTRA_SAMPLE_SIGN = 216, // signs and hay cubes
    EXTRA_SOUND_FLAGS = 16,
    EXTRA_REST_STEPS = 301,
    EXTRA_FLAG_PARTICLES = 16,
    EXTRA_FLAG_SPRINGS = 42,
    EXTRA_FLAG_SIZE = 4, // columns and rows
    EXTRA_MODEL_NAME = 8,
    EXTRA_MAX_OBJECTS = 4096, // props of one scene; further objects are left out
};

enum ExtraKind : uint32_t {
    EXTRA_CONE = 0,
    EXTRA_SIGN = 1,
    EXTRA_HAY = 2,
    EXTRA_FLAG = 3,
    EXTRA_KINDS = 4,
};

// One rigid prop. Orientation columns are the body axes in world axes.
struct ExtraObject {
    float mass;                 // kg
    float invMass;              // 1/kg
    float restitution;          // against the ground
    float invInertiaBody[3][3]; // 1/(kg m^2), body axes
    float scenePosition[3];     // m, from the scene
    float sceneRotation[3];     // heading, pitch, bank in rad
    float position[3];          // m
    float orientation[3][3];
    float previous[3];        // m, position before the last step
    float velocity[3];        // m/s
    float angularVelocity[3]; // rad/s
    float angularMomentum[3]; // kg m^2/s
    float invInertiaWorld[3][3];
    uint32_t pointCount;
    float bodyPoints[EXTRA_MAX_POINTS][3];  // m, body axes
    float worldPoints[EXTRA_MAX_POINTS][3]; // m
    WCOL_QUERY contacts[EXTRA_MAX_POINTS];  // each point's collision-map query
    uint32_t quietSteps;
    float radiusSquared; // m^2, of the model's first level of detail
    float groundNormal[3];
    uint32_t atRest;
    char model[EXTRA_MODEL_NAME]; // "A01.PDO"
    uint32_t object;              // scene handle
    uint32_t sample;              // sound sample played when a car hits it
};

struct ExtraParticle {
    float position[3]; // m, model axes
    float velocity[3];
    float force[3];
    float windWeight;
    float invMass;
};

struct ExtraSpring {
    float restLength; // m
    float threshold;  // m^2: it pulls only when stretched beyond its rest length
    float stiffness;
    float force;
    uint8_t a, b; // particle numbers
};

// A flag: a cloth of 4 x 4 particles on the model's 16 vertices.
struct ExtraFlag {
    char model[EXTRA_MODEL_NAME];
    uint32_t springCount;
    uint32_t particleCount;
    uint32_t columns, rows;
    uint32_t object;
    ExtraParticle particles[EXTRA_FLAG_PARTICLES]; // 4 row + column, rows by height
    ExtraSpring springs[EXTRA_FLAG_SPRINGS];
    float position[3]; // m
    float radiusSquared;
    float radius;
    uint16_t vertexMap[EXTRA_FLAG_PARTICLES]; // model vertex of each particle
    float phase[2];                           // rad, of the wind
};

// Reads the track's scene file through the main package and loads the
// props' models. A missing file places nothing; false when a model does not load.
bool extraobj_Load();
// Places the props of a scene text (the file's bytes, not terminated) without
// their models; what extraobj_Load does before loading them.
bool extraobj_PlaceFromScene(const char* text, uint32_t size);
// Loads the placed props' models (flags with other than 16 vertices are
// dropped with a warning); false when a model does not load.
bool extraobj_LoadObjects();
// Every cone, sign and hay cube back to its scene place, awake.
void extraobj_Reset();
// Once per physics step: props stepped, pushed by the cars' hulls.
void extraobj_CarUpdate(float dt);
// Once per frame: the flags shown and waving, or hidden below detail 2.
void extraobj_Update(float frameTime);
// Deletes the props' models and frees their arrays.
void extraobj_Exit();

uint32_t extraobj_Count(ExtraKind kind);
ExtraObject* extraobj_Get(ExtraKind kind, uint32_t index); // cones, signs, hay cubes
ExtraFlag* extraobj_GetFlag(uint32_t index);
