// A car's loaded model as the race keeps it: the body with its cockpit and
// wheels in the scene engine, and for each level of detail of the body the
// dented vertex positions the damage step moves towards and the positions the
// model was loaded with. Callers keep a pointer to it as the car handle.
#pragma once
#include <cstdint>

enum : uint32_t {
    GFX_CAR_LEVELS = 4,
    GFX_CAR_WHEELS = 4,
    GFX_CAR_VERTEX_BYTES = 12, // x, y, z as f32
};

struct GFX_CAR {
    uint32_t reserved;                    // 0
    uint32_t body;                        // object handle
    uint32_t cockpit;                     // object handle, 0 without a cockpit
    uint32_t wheels[GFX_CAR_WHEELS];      // object handles, children of the body
    float* damaged[GFX_CAR_LEVELS];       // per level: x, y, z (m) per vertex, fully dented
    float* undamaged[GFX_CAR_LEVELS];     // per level: x, y, z (m) per vertex, as loaded
    uint32_t vertexCount[GFX_CAR_LEVELS]; // vertices of each buffer pair (the level's count)
    uint32_t hasCockpit;                  // 1 when a cockpit model was loaded
};
