// The car lights as screen sprites, their reflections on a wet road, and the
// backfire's flames with the flash of light behind the exhaust.
#include "effects/fx.h"
#include "effects/fx_detail.h"
#include "effects/particles.h"

#include "physics/car.h"
#include "race/camera.h"

#include <algorithm>
#include <cmath>

namespace {

enum LightKind { HEAD, REAR, BRAKE, REVERSE };

// One of a car's eight lights and where the car record keeps its parts.
struct Light {
    LightKind kind;
    uint32_t end;    // headlights and rear lights: the index of both ends
    uint32_t point;  // brake and reverse lights: the index of their point
    uint32_t facing; // index of the facing direction (0, 1 front; 2, 3 rear)
    uint32_t wheel;  // the wheel under it
};
// The brake and reverse rows reuse the facing index as their damage bit, so on each side the rear,
// brake and reverse lights go out together. The row {BRAKE, 0, 1, 3, 3} reads pointF[1],
// directionE[3], damage bit 3 and wheel[3].
constexpr Light kLights[8] = {
    {HEAD, 0, 0, 0, 0},  {HEAD, 1, 0, 1, 1},  {REAR, 2, 0, 2, 2},    {REAR, 3, 0, 3, 3},
    {BRAKE, 0, 0, 2, 2}, {BRAKE, 0, 1, 3, 3}, {REVERSE, 0, 2, 2, 2}, {REVERSE, 0, 3, 3, 3},
};

// The top byte is the fog byte, and 255 there means no fog, so the lights keep their full colour
// at any distance.
constexpr uint32_t kSpecular = 0xFF000000u;

uint32_t grey(float level) { return effect_PackColour(255, level, level, level); }

GE_VECTOR toVector(const float* p) { return {p[0], p[1], p[2]}; }

// Asked before a light is drawn, so that a light without room counts as not drawn and gets no
// reflection either.
bool spriteRoom()
{
    uint32_t count = 0;
    GD_PRIMQUAD* buffer = nullptr;
    return fx_SpriteGetPrimBuffer(&count, &buffer) && count < FX_SPRITE_CAPACITY;
}

// How squarely the light faces the camera: the unit vector from the light to
// the camera along the light's facing direction.
float facingValue(const FX_FRAME& frame, const GE_VECTOR& from, const float* facing)
{
    // With a unit facing vector the result is 1 when the light points straight at the camera, 0
    // side-on and negative from behind.
    const GE_VECTOR d = {frame.cameraPosition.x - from.x, frame.cameraPosition.y - from.y,
                         frame.cameraPosition.z - from.z};
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // Guards the division when the camera sits on the light; the callers treat 0 as not visible.
    if (length <= 0.0001f)
        return 0;
    return (d.x * facing[0] + d.y * facing[1] + d.z * facing[2]) / length;
}

// w is one over the view depth and is also kept as the point's rhw. With x 2, w 0.1, scaleX 500
// and centreX 320 the pixel is 420. Depth is held at 0 from below only.
FX_SCREEN_POINT screenPoint(const EFFECT_VIEW& v, float x, float y, float w, float depth)
{
    return {x * w * v.scaleX + v.centreX, y * w * v.scaleY + v.centreY, std::max(depth, 0.0f), w};
}

VideoTexture* lightTexture(LightKind kind)
{
    const FX_TEXTURES& t = fx_Textures();
    return kind == HEAD ? t.front : kind == REAR ? t.rear : kind == BRAKE ? t.brake : t.reverse;
}

// Half a light's height below the ground under its wheel, seen in a wet road.
void reflection(const FX_CAR_FRAME& car, const FX_FRAME& frame, LightKind kind, GE_VECTOR r, uint32_t wheel, float b)
{
    const EFFECT_VIEW& v = frame.view;
    const GE_VECTOR contact = fx_WheelContactWorld(car.matrix, car.car->wheel[wheel]);
    // Goes one and a half times the way down to the contact point: a light at height 0.8 over
    // ground at 0 lands at -0.4.
    r.y += 1.5f * (contact.y - r.y);
    const GE_VECTOR p = effect_ToView(v.view, r);
    if (!(p.z > 0.1f) || !spriteRoom())
        return;
    const float w = 1.0f / p.z;
    // The mirrored point lies under the road, so its depth is worked out as if it were 3 units
    // nearer, or the road would cover it. The test below also keeps the divisor positive, which
    // drops reflections closer than 3 units plus the near limit.
    const float beyond = p.z - 3.0f;
    if (!(beyond > frame.nearLimit))
        return;
    const FX_SCREEN_POINT centre = screenPoint(v, p.x, p.y, w, 1.0f - 1.07f * v.nearClip / beyond);
    const float m = kind == BRAKE ? 1.2f : kind == REVERSE ? 0.2f : 0.4f;
    // Rear and brake lights reflect in red alone: brightness 1 gives 0xFF500000.
    const uint32_t colour = kind == HEAD      ? grey(b * 40.0f)
                            : kind == REVERSE ? grey(b * 80.0f)
                                              : effect_PackColour(255, b * 80.0f, 0, 0);
    // The 5.0 terms are a size in pixels that does not shrink with distance, so far lights stay
    // visible; centreX 320 and scaleX 500 give 3.2 pixels. The other term falls off with depth,
    // and its factor 3 in height stretches the reflection into a streak.
    const float zx = v.centreX / v.scaleX, zy = v.centreY / v.scaleY;
    fx_SpriteAdd(&centre, colour, 5.0f * zx + m * w * v.scaleX, 5.0f * zy + 3.0f * m * w * v.scaleY, kSpecular,
                 lightTexture(kind));
}

// A headlight or rear light between its two ends; its brightness, or a
// negative value when it was not drawn.
float lampDrawn(const FX_CAR_FRAME& car, const FX_FRAME& frame, const Light& light, GE_VECTOR* reflected)
{
    const EFFECT_VIEW& v = frame.view;
    const PHY_ATTACHMENTS& a = car.car->attach;
    const GE_VECTOR e0 = toVector(a.pointC[light.end]), e1 = toVector(a.pointD[light.end]);
    const GE_VECTOR v0 = effect_ToView(v.view, e0), v1 = effect_ToView(v.view, e1);
    const float nearLimit = frame.nearLimit;
    // Both ends must lie in range, since the divisions below use their mean depth; a lamp with one
    // end too near is left out whole.
    if (!(v0.z > nearLimit && v0.z < v.farClip && v1.z > nearLimit && v1.z < v.farClip) || !spriteRoom())
        return -1;
    const float f = facingValue(frame, e0, a.directionE[light.facing]);
    if (!(f > 0.0f))
        return -1;
    const bool head = light.kind == HEAD;
    // q is the depth as a fraction of the far distance. Used as the width factor below, it makes a
    // streak rounder the farther away it is.
    const float mz = (v0.z + v1.z) * 0.5f, q = mz / v.farClip, w = 1.0f / mz;
    // The factor 1.1 pulls the sprite slightly towards the camera so that the car's own body does
    // not hide it: near clip 0.5 at depth 10 gives 0.945 instead of 0.95.
    const FX_SCREEN_POINT centre =
        screenPoint(v, (v0.x + v1.x) * 0.5f, (v0.y + v1.y) * 0.5f, w, 1.0f - 1.1f * v.nearClip * w);
    const float zx = v.centreX / v.scaleX, zy = v.centreY / v.scaleY;
    const float full = head ? 255.0f : 220.0f;
    const GE_VECTOR gap = {e1.x - e0.x, e1.y - e0.y, e1.z - e0.z};
    float b = f;
    // Compares squares to avoid a root: 0.0025 is a gap of 0.05 units. Ends that close give no
    // useful direction, so the lamp becomes an upright sprite instead of a streak.
    if (gap.x * gap.x + gap.y * gap.y + gap.z * gap.z <= 0.0025f) {
        const float s = head ? 0.3f : 0.15f;
        fx_SpriteAdd(&centre, grey(f * full), 5.0f * zx + s * w * v.scaleX, 5.0f * zy + s * w * v.scaleY, kSpecular,
                     lightTexture(light.kind));
    } else {
        // A headlight with zx 0.64, w 0.1 and scaleX 500 has k = 32 + 500 = 532, so ends 0.2 apart
        // in x give a half length of 106.4 pixels across.
        const float k = head ? 50.0f * zx + 10.0f * w * v.scaleX : 20.0f * zx + 7.0f * w * v.scaleX;
        const GE_VECTOR half = {(v1.x - v0.x) * k, (v0.y - v1.y) * k, 0};
        // Streaks fade with distance and with the square of the facing value: q 0.25 and f 0.8
        // give 0.48, a headlight grey of 122. Since q stays below 1 the result cannot be mistaken
        // for the negative "not drawn".
        b = (1.0f - q) * f * f;
        fx_SpriteAddRotated(&centre, &half, grey(b * full), kSpecular, lightTexture(light.kind), q);
    }
    *reflected = {(e0.x + e1.x) * 0.5f, (e0.y + e1.y) * 0.5f, (e0.z + e1.z) * 0.5f};
    return b;
}

// A brake or reverse light at its one point.
float spotDrawn(const FX_CAR_FRAME& car, const FX_FRAME& frame, const Light& light, GE_VECTOR* reflected)
{
    const EFFECT_VIEW& v = frame.view;
    const PHY_ATTACHMENTS& a = car.car->attach;
    const GE_VECTOR p = toVector(a.pointF[light.point]);
    const GE_VECTOR vp = effect_ToView(v.view, p);
    // There is no far test here; fx_CarLightsDraw has already compared the car's own position with
    // the far clip.
    if (!(vp.z > frame.nearLimit) || !spriteRoom())
        return -1;
    const float f = facingValue(frame, p, a.directionE[light.facing]);
    if (!(f > 0.0f))
        return -1;
    const bool brake = light.kind == BRAKE;
    const float w = 1.0f / vp.z;
    const FX_SCREEN_POINT centre = screenPoint(v, vp.x, vp.y, w, 1.0f - 1.07f * v.nearClip * w);
    const float zx = v.centreX / v.scaleX, zy = v.centreY / v.scaleY;
    const float s = brake ? 0.9f : 0.2f;
    fx_SpriteAdd(&centre, grey(f * (brake ? 230.0f : 252.0f)), 5.0f * zx + s * w * v.scaleX,
                 5.0f * zy + s * w * v.scaleY, kSpecular, lightTexture(light.kind));
    *reflected = p;
    return f;
}

// Headlights and rear lights show only in the wet. Models from 20 up have no headlight sprites,
// and models from 37 up have no light sprites at all.
bool lightShown(const PHY_CAR& car, const Light& light, uint32_t wet)
{
    const uint32_t model = car.carModelId;
    switch (light.kind) {
    case HEAD: return model < 20 && wet;
    case REAR: return model < 37 && wet;
    case BRAKE: return model < 37 && car.dyn.brake > 0.3f;
    case REVERSE: return model < 37 && car.dyn.gear == 0;
    }
    return false;
}

// A wet road mirrors only the lights over tarmac and kerbs.
bool mirroring(int32_t surface) { return surface == 1 || surface == 20 || surface == 29; }

// A 15-bit value from fx_Random maps to 0 up to just under 1.
float fxCarLightsRandomUnit() { return float(fx_Random()) / 32768.0f; }

} // namespace

void fx_CarLightsDraw(const FX_CAR_FRAME& car, const FX_FRAME& frame)
{
    if (car.skipped || !frame.haveView || !frame.haveCameraPosition)
        return;
    const GE_VECTOR position = effect_ToView(frame.view.view, car.matrix.position);
    // The car's position may be up to 3 units behind the camera, because its lights can still be
    // in front of it; each light then makes its own near test.
    if (!(position.z > -3.0f && position.z < frame.view.farClip))
        return;
    const uint32_t broken = car.car->damageBits;
    for (const Light& light : kLights) {
        const uint32_t brokenBit = light.kind == HEAD || light.kind == REAR ? light.end : light.facing;
        if ((broken >> brokenBit) & 1u)
            continue;
        if (!lightShown(*car.car, light, frame.wet))
            continue;
        GE_VECTOR reflected{};
        const bool lamp = light.kind == HEAD || light.kind == REAR;
        const float b = lamp ? lampDrawn(car, frame, light, &reflected) : spotDrawn(car, frame, light, &reflected);
        // The negative value must be caught before the reflection, as reflected is filled in only
        // for a light that was drawn.
        if (b < 0.0f || !frame.wet || !mirroring(car.car->wheel[light.wheel].surface))
            continue;
        reflection(car, frame, light.kind, reflected, light.wheel, b);
    }
}

void fx_BackfireUpdate(const FX_CAR_FRAME& car, const FX_FRAME& frame, uint32_t cameraMode)
{
    FX_CAR_SLOTS& s = *car.slots;
    // Leaving here keeps the timer where it is, so a backfire does not run on during a frame
    // without time or a look back.
    if (car.skipped || !s.backfireEmitter || !(frame.dt > 0.0f) || cameraMode == CAM_MODE_LOOK_BACK)
        return;
    s.backfireTimer += frame.dt;
    bool firing = false;
    // The timer sets three phases: flames below 0.15 s, a rest with the intensity at 0 up to 0.7
    // s, then waiting until the sound event bit is set and the random draw passes. Starting resets
    // the timer, so two starts are at least 0.7 s apart.
    if (s.backfireTimer < 0.15f) {
        firing = true;
    } else if (s.backfireTimer >= 0.7f) {
        if ((car.car->sound.soundEvent & 1u) && fx_Random() < 25000u) {
            s.backfireTimer = 0;
            s.backfireIntensity = 1.0f;
            firing = true;
        }
    } else {
        s.backfireIntensity = 0;
    }
    // Drawn afresh each frame, which makes the flames flicker: 0 to 31 steps at intensity 1, none
    // at 0.
    const uint32_t steps = uint32_t(float(fx_Random() & 31u) * s.backfireIntensity);
    if (!firing) {
        pfx_EmitterClear(s.backfireEmitter);
        return;
    }
    pfx_ParticleSetDepthBiasScale(s.backfireType, car.depth * 0.5f);
    const GE_VECTOR& a = car.matrix.zAxis;
    const float* exhaust = car.car->attach.pointA;
    const float reach = frame.dt + 0.2f;
    const GE_VECTOR base = {exhaust[0] + reach * a.x, exhaust[1] + reach * a.y, exhaust[2] + reach * a.z};
    const uint32_t e = s.backfireEmitter;
    pfx_EmitterSetPosition(e, base.x, base.y, base.z);
    pfx_EmitterSetDirection(e, -a.x, -a.y, -a.z);
    pfx_EmitterSetVelocity(e, 0, 0, 0);
    // Last frame's flames are dropped and the whole flame is built again below. The rate is above
    // 0 only for the loop and goes back to 0 after it, so an update elsewhere adds no flames.
    pfx_EmitterClear(e);
    pfx_EmitterSetRate(e, 1.0f);
    for (uint32_t i = 0; i < steps; ++i) {
        // Each offset runs from -0.05 to just under 0: a random 0.5 gives -0.025. It is added to
        // the reversed z axis, so the flames fan out a little around the way out of the exhaust.
        const float dz = (fxCarLightsRandomUnit() - 1.0f) * 0.05f, dy = (fxCarLightsRandomUnit() - 1.0f) * 0.05f;
        const float dx = (fxCarLightsRandomUnit() - 1.0f) * 0.05f;
        pfx_EmitterSetDirection(e, dx - a.x, dy - a.y, dz - a.z);
        const float pz = (fxCarLightsRandomUnit() - 1.0f) * 0.03f, py = fxCarLightsRandomUnit() * 0.025f;
        const float px = (fxCarLightsRandomUnit() - 1.0f) * 0.03f;
        pfx_EmitterSetPosition(e, base.x + px, base.y + py, base.z + pz);
        // The step is fixed and does not depend on frame.dt: 31 steps put 0.217 s of flame into
        // one frame.
        pfx_EmitterUpdateByHandle(e, PFX_UPDATE_MOVE, 0.007f);
    }
    pfx_EmitterSetRate(e, 0);

    if (!frame.haveView)
        return;
    const EFFECT_VIEW& v = frame.view;
    // The flash sits 0.4 back along the car's z axis from the emitter. At dt 0.02 the emitter is
    // 0.22 ahead of the exhaust point, so the flash is 0.18 behind it.
    const GE_VECTOR light = effect_ToView(v.view, {base.x - 0.4f * a.x, base.y - 0.4f * a.y, base.z - 0.4f * a.z});
    if (!(light.z > 0.4f) || !spriteRoom())
        return;
    const float w = 1.0f / light.z;
    const FX_SCREEN_POINT centre = {light.x * w * v.scaleX + v.centreX, light.y * w * v.scaleY + v.centreY,
                                    1.0f - 1.05f * v.nearClip * w, w};
    // Ties the flash to the size of the flames: 3 steps give 0.48 and a red of 62, 7 or more give
    // full colour, and 0 steps give black.
    const float c = std::min(float(steps) * 5.0f / 31.0f, 1.0f);
    fx_SpriteAdd(&centre, effect_PackColour(255, 130.0f * c, 110.0f * c, 70.0f * c), 0.3f * w * v.scaleX,
                 0.3f * w * v.scaleY, kSpecular, fx_Textures().backfireLight);
}
