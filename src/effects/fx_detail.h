// What the effects' files share: the textures the set-up loads.
#pragma once
#include "effects/effect_common_detail.h"
#include "effects/fx.h"
#include "effects/particles.h"
#include "physics/car.h"

#include <cmath>

struct FX_TEXTURES {
    VideoTexture* envMap;
    VideoTexture* windowMap;
    VideoTexture* windowCrashedMap;
    VideoTexture* demoMap;
    VideoTexture* sun;
    VideoTexture* ring;
    VideoTexture* brake;
    VideoTexture* reverse;
    VideoTexture* backfireLight;
    VideoTexture* rear;
    VideoTexture* front;
};

FX_TEXTURES& fx_Textures();
// The texture limits, read when the set-up or the environment map needs them.
EFFECT_TEXTURE_CAPS& fx_TextureCaps();
// The effects' own random numbers (0..32767), those of the particle engine.
inline uint32_t fx_Random() { return pfx_Random(); }

// The particle system of the set-up's build order (heat, weakheat,
// weakgravity, gravity, enginesmoke), 0 before the set-up.
uint32_t fx_SystemHandle(uint32_t index);
constexpr uint32_t FX_SYSTEM_COUNT = 5;
void fx_SpriteBufferFree();
void fx_SunFlareHide();
// The glare size for a sun at cosine c to the view direction.
inline float fx_GlareSize(float c) { return c > 0.5f ? 2.0f * (c - 0.5f) * (c - 0.5f) + 0.2f : 0.2f; }
void fx_FlashClear();
uint32_t fx_LightningCounter();
// Idle lightning; the option and the thunder hook stay.
void fx_LightningReset();
uint32_t fx_SkidmarksEnabled();
bool fx_Wet();

// The set-up's slots of a car, for the frame to keep its backfire state in.
FX_CAR_SLOTS* fx_CarSlotsWritable(uint32_t car);
uint32_t fx_RainDropCount();

// What one drawn frame knows of the camera: the view of the current camera,
// its world position and the car lights' near limit.
struct FX_FRAME {
    EFFECT_VIEW view;
    uint32_t haveView;
    GE_VECTOR cameraPosition; // world
    uint32_t haveCameraPosition;
    float nearLimit; // view depth a light must lie beyond
    float dt;        // s
    uint32_t wet;
};

// One car as the frame sees it.
struct FX_CAR_FRAME {
    PHY_CAR* car;
    FX_CAR_SLOTS* slots;
    uint32_t model; // the body's scene object, 0 none
    TMAT3 matrix;   // body to world; the identity when the car has none
    uint32_t skipped;
    float depth;        // 1 + the car's heading along the view axis, 0..2
    GE_VECTOR velocity; // world units/s
    float speed;        // forward speed, signed, units/s
    float tint[3];      // 0..1, the ground light at the car
};

// A point of the car's own axes in the world.
inline GE_VECTOR fx_CarToWorld(const TMAT3& m, const float* p)
{
    return {p[0] * m.xAxis.x + p[1] * m.yAxis.x + p[2] * m.zAxis.x + m.position.x,
            p[0] * m.xAxis.y + p[1] * m.yAxis.y + p[2] * m.zAxis.y + m.position.y,
            p[0] * m.xAxis.z + p[1] * m.yAxis.z + p[2] * m.zAxis.z + m.position.z};
}

// Where a wheel touches the ground, in the car's own axes: its mount lowered
// by the part of its travel the suspension leaves out, as the tyre step has it.
inline GE_VECTOR fx_WheelContact(const PHY_WHEEL& w)
{
    return {w.mount[0], w.mount[1] - w.compression * w.tyreValue, w.mount[2]};
}
inline GE_VECTOR fx_WheelContactWorld(const TMAT3& m, const PHY_WHEEL& w)
{
    const GE_VECTOR c = fx_WheelContact(w);
    return fx_CarToWorld(m, &c.x);
}

// How fast and which way a wheel's contact point moves, in world axes, as
// the tyre step left it: a sliding car's wheels move apart from its body.
inline GE_VECTOR fx_WheelVelocityWorld(const PHY_WHEEL& w)
{
    const float* v = w.contactVelocity;
    const float size = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return {w.contactHeading[0] * size, w.contactHeading[1] * size, w.contactHeading[2] * size};
}

// The head, rear, brake and reverse lights of one car with their
// reflections on a wet road.
void fx_CarLightsDraw(const FX_CAR_FRAME& car, const FX_FRAME& frame);
// The backfire's flames and light of one car.
void fx_BackfireUpdate(const FX_CAR_FRAME& car, const FX_FRAME& frame, uint32_t cameraMode);
// The next frame starts the clock again (its step is 0) and every body dries.
void fx_FrameClockReset();
