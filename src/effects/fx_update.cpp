/*
 * Advances the race effects by one frame. fx_EffectsUpdatePlatform clears what the last frame
 * left, works out the elapsed time, and has carFrame gather one FX_CAR_FRAME for each car in the
 * race; separate passes over these records then set up emitters, skid marks and car bodies.
 * updateEmitters steps the particles after those passes, so it works from this frame's settings.
 * g_update carries the clock and the body wetness from frame to frame.
 */
#include "effects/fx.h"
#include "effects/fx_detail.h"
#include "effects/particles.h"
#include "effects/skidmarks.h"

#include "physics/car.h"
#include "race/camera.h"
#include "race/camera_ground.h"
#include "race/race_setup.h"
#include "scene/cameras.h"
#include "scene/objects.h"
#include "scene_draw/textures.h"

#include <algorithm>
#include <cmath>

namespace {

struct UpdateState {
    uint32_t previous = 0;
    uint32_t havePrevious = 0;
    float bodyValue[FX_MAX_CARS] = {}; // 0..1, how wet each car's body looks
    FX_CAR_FRAME cars[FX_MAX_CARS] = {};
};
UpdateState g_update;

constexpr TMAT3 kIdentity = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};

bool isHard(int32_t code) { return code == 1 || code == 29; }
bool isSoft(int32_t code) { return code == 0 || code == 4 || code == 17 || code == 24 || code == 28; }
// These codes are in neither isHard nor isSoft, so fx_WheelMarks gives them no tyre smoke or
// marks; dirtEffects throws up the gravel instead.
bool isGravel(int32_t code) { return code == 2 || code == 7 || code == 10 || code == 11 || code == 12; }
bool isGrass(int32_t code) { return code == 0 || code == 4; }
// Gravel that raises a cloud of dust behind the car.
bool isDusty(int32_t code) { return code == 2 || code == 7 || code == 12; }

const float* asRows(const TMAT3& m) { return &m.xAxis.x; }

// A world point in the car's own axes.
GE_VECTOR worldToCar(const TMAT3& m, const float* p)
{
    // The dot products undo the car's rotation only while its axes are unit length and at right
    // angles.
    const GE_VECTOR d = {p[0] - m.position.x, p[1] - m.position.y, p[2] - m.position.z};
    return {d.x * m.xAxis.x + d.y * m.xAxis.y + d.z * m.xAxis.z, d.x * m.yAxis.x + d.y * m.yAxis.y + d.z * m.yAxis.z,
            d.x * m.zAxis.x + d.y * m.zAxis.y + d.z * m.zAxis.z};
}

// The ground light at the middle of the car, the colour its smoke takes.
void groundTint(uint32_t index, float* tint)
{
    // The selected ground quad is shared state, so the old choice is put back once the colour has
    // been copied out.
    const uint32_t previous = cam_GroundQuadSelect(index);
    const float* light = cam_GroundQuadPoint(0, 0);
    for (int k = 0; k < 3; ++k)
        tint[k] = std::clamp(light[k], 0.0f, 1.0f);
    cam_GroundQuadSelect(previous);
}

// Everything the later steps need of a car, and the wind and rain of the
// car the camera follows.
void carFrame(uint32_t index, const FX_FRAME& frame, FX_CAR_FRAME& c)
{
    PHY_CAR& car = race_Cars()[index];
    c = FX_CAR_FRAME{};
    c.car = &car;
    c.slots = fx_CarSlotsWritable(index);
    // Wind and rain are global, so a single car may set them; otherwise the last car in the loop
    // would win.
    if (index == race_Setup().ViewedCar) {
        const GE_VECTOR direction = {car.ambientDirection[0], car.ambientDirection[1], car.ambientDirection[2]};
        fx_WindSetDirection(&direction);
        fx_WindSetSpeed(car.ambientFactor);
        fx_RainSetAmount(car.wetGripBase);
    }
    c.model = car.dyn.bodyObject;
    // Copied by value below, so all later passes use one pose. The body's own transform comes
    // first, then the object's matrix, then identity.
    const TMAT3* matrix = car.dyn.bodyTransform ? car.dyn.bodyTransform : ge_ObjectGetMatrixPointer(c.model);
    c.matrix = matrix ? *matrix : kIdentity;
    const bool hidden = !c.model || ge_ObjectTestFlag2(c.model);
    c.skipped = hidden || (car.raceStatus & 1u) ? 1 : 0;
    const float* direction = car.sound.velocityDirection;
    // With a unit direction, depth runs from 0, heading straight at the camera, to 2, heading
    // straight away; without a view it is 1. The passes halve it for the particles' depth bias.
    const TMAT3& view = frame.view.view;
    // The view's forward axis in the world is its matrix's third column.
    c.depth =
        1.0f + (frame.haveView ? direction[0] * view.xAxis.z + direction[1] * view.yAxis.z + direction[2] * view.zAxis.z
                               : 0.0f);
    c.speed = car.sound.longitudinalSpeed;
    // The direction alone says which way the car goes, so a negative speed does not turn the
    // velocity round.
    const float size = std::fabs(c.speed);
    c.velocity = {direction[0] * size, direction[1] * size, direction[2] * size};
    groundTint(index, c.tint);
}

void setVelocity(uint32_t emitter, const GE_VECTOR& v) { pfx_EmitterSetVelocity(emitter, v.x, v.y, v.z); }

// A car the frame leaves out: nothing spawns and no marks are laid, though
// the marks it laid stay on the road.
void carQuiet(const FX_CAR_FRAME& c)
{
    const FX_CAR_SLOTS& s = *c.slots;
    for (uint32_t w = 0; w < FX_WHEELS; ++w) {
        pfx_EmitterSetRate(s.asphaltEmitter[w], 0);
        pfx_EmitterSetRate(s.gravelEmitter[w], 0);
        pfx_EmitterSetRate(s.grassEmitter[w], 0);
        skidmark_GeneratorOff(s.skidGenerator[w]);
        skidmark_GeneratorUpdateByHandle(s.skidGenerator[w]);
    }
    pfx_EmitterSetRate(s.dirtSmokeEmitter, 0);
    pfx_EmitterSetRate(s.engineEmitter, 0);
}

// Tyre smoke and marks by the ground under each wheel and its slip.
void wheelEffects(const FX_CAR_FRAME& c, uint32_t wet, uint32_t location)
{
    const PHY_CAR& car = *c.car;
    const FX_CAR_SLOTS& s = *c.slots;
    const float halfWidth = car.carModelId < 37 ? 0.12f : 0.22f;
    for (uint32_t w = 0; w < FX_WHEELS; ++w) {
        const PHY_WHEEL& wheel = car.wheel[w];
        const FX_WHEEL_MARKS m =
            fx_WheelMarks(wheel.surface, wet, location, c.speed, wheel.slipRatio, wheel.slipTangent, wheel.lateralGrip);
        const uint32_t smoke = s.asphaltEmitter[w], generator = s.skidGenerator[w];
        pfx_EmitterSetRate(smoke, m.rate);
        if (m.rate > 0.0f) {
            pfx_ParticleSetColour(s.asphaltType, c.tint[0], c.tint[1], c.tint[2]);
            pfx_EmitterSetSpeed(smoke, 0);
            pfx_EmitterSetMatrix(smoke, asRows(c.matrix));
            // The smoke emitter is given the car's matrix, so its place is in the car's axes; the
            // skid mark below takes the world contact.
            const GE_VECTOR at = fx_WheelContact(wheel);
            pfx_EmitterSetPosition(smoke, at.x, at.y + 0.15f, at.z);
            setVelocity(smoke, fx_WheelVelocityWorld(wheel));
        }
        const GE_VECTOR contact = fx_WheelContactWorld(c.matrix, wheel);
        skidmark_TypeSetColour(s.skidType[w], m.alpha, m.red, m.green, m.blue);
        skidmark_GeneratorSetHalfWidth(generator, halfWidth);
        skidmark_GeneratorSetPosition(generator, contact.x, contact.y + 0.05f, contact.z);
        skidmark_GeneratorSetSide(generator, c.matrix.xAxis.x, c.matrix.xAxis.y, c.matrix.xAxis.z);
        if (m.marksOn && fx_SkidmarksEnabled())
            skidmark_GeneratorOn(generator);
        else
            skidmark_GeneratorOff(generator);
        skidmark_GeneratorUpdateByHandle(generator);
    }
}

// Dust behind the car and gravel and grass thrown up by the wheels.
void dirtEffects(const FX_CAR_FRAME& c, uint32_t wet)
{
    const PHY_CAR& car = *c.car;
    const FX_CAR_SLOTS& s = *c.slots;
    if (!s.dirtSmokeEmitter)
        return;
    for (uint32_t type : {s.dirtSmokeType, s.gravelType, s.grassType})
        pfx_ParticleSetDepthBiasScale(type, c.depth * 0.5f);
    const float v = c.speed;
    float dust = 0;
    // Only wheels 2 and 3 raise dust, and only in the dry. At speed 20 the base is 12; a slip
    // ratio of 0.6 on one wheel adds 24, making 36.
    if (!wet && (isDusty(car.wheel[2].surface) || isDusty(car.wheel[3].surface))) {
        dust = std::fabs(v) * 0.6f;
        for (uint32_t w = 2; w < FX_WHEELS; ++w) {
            const PHY_WHEEL& wheel = car.wheel[w];
            if (wheel.slipTangent > 0.3f)
                dust += 0.3f * wheel.slipTangent;
            if (std::fabs(wheel.slipRatio) > 0.5f)
                dust += 40.0f * std::fabs(wheel.slipRatio);
        }
        pfx_EmitterSetMatrix(s.dirtSmokeEmitter, asRows(c.matrix));
        pfx_EmitterSetPosition(s.dirtSmokeEmitter, 0.5f * std::fabs(car.wheel[2].mount[0]), -0.5f, -1.5f);
        setVelocity(s.dirtSmokeEmitter, c.velocity);
    }
    // Outside the branch, so that leaving dusty ground brings the rate back to 0.
    pfx_EmitterSetRate(s.dirtSmokeEmitter, dust);
    for (uint32_t w = 0; w < FX_WHEELS; ++w) {
        const PHY_WHEEL& wheel = car.wheel[w];
        const float lateral = wheel.slipTangent, slip = std::fabs(wheel.slipRatio);
        const uint32_t gravel = s.gravelEmitter[w], grass = s.grassEmitter[w];
        float gravelRate = 0, grassRate = 0;
        if (isGravel(wheel.surface)) {
            float speed = 0.03f * v;
            // At speed 20 with lateral slip 0.5 and no other slip, the rate is 14.4 + 10 + 10 =
            // 34.4 and the emitter speed 0.6 + 1.5 = 2.1.
            if (v > 3.0f) {
                setVelocity(gravel, c.velocity);
                gravelRate = 0.72f * v + 10.0f;
            } else {
                pfx_EmitterSetVelocity(gravel, 0, 0, 0);
            }
            if (lateral > 0.1f) {
                gravelRate += 20.0f * lateral;
                speed += 3.0f * lateral;
            }
            if (slip > 0.1f)
                gravelRate += 2.0f * slip;
            pfx_EmitterSetSpeed(gravel, speed);
            const GE_VECTOR contact = fx_WheelContactWorld(c.matrix, wheel);
            pfx_EmitterSetPosition(gravel, contact.x, contact.y + 0.05f, contact.z);
        } else if (isGrass(wheel.surface)) {
            setVelocity(grass, c.velocity);
            float base = v < 3.0f ? 4.0f * v : 12.0f;
            if (lateral > 0.1f) {
                base += 10.0f * lateral;
                pfx_EmitterSetSpeed(grass, 2.0f * lateral);
            }
            if (slip > 0.1f)
                base += 2.0f * slip;
            grassRate = base * 0.5f;
            const GE_VECTOR contact = fx_WheelContact(wheel);
            // Worked out in the car's axes, where scaling x by 1.05 moves the point outwards on
            // either side; in world axes it would not.
            const float outside[3] = {1.05f * contact.x, contact.y + 0.3f, contact.z - 0.1f};
            const GE_VECTOR at = fx_CarToWorld(c.matrix, outside);
            pfx_EmitterSetPosition(grass, at.x, at.y, at.z);
        }
        // Both are set for each wheel, so the emitter of the ground just left stops.
        pfx_EmitterSetRate(gravel, gravelRate);
        pfx_EmitterSetRate(grass, grassRate);
    }
}

// Smoke from a damaged engine, coloured by the light on the ground.
void engineSmoke(const FX_CAR_FRAME& c)
{
    const FX_CAR_SLOTS& s = *c.slots;
    const float damage = c.car->engineDamage;
    pfx_ParticleSetDepthBiasScale(s.engineType, c.depth * 0.5f);
    if (c.speed > 2.0f)
        pfx_EmitterSetVelocity(s.engineEmitter, 0, 0, 0);
    // Past the threshold, damage changes the alpha and not the rate: 0.5 gives rate 10 at alpha
    // 0.5.
    const float rate = fx_EngineSmokeRate(damage);
    pfx_EmitterSetRate(s.engineEmitter, rate);
    if (!(rate > 0.0f))
        return;
    pfx_ParticleSetColour(s.engineType, c.tint[0], c.tint[1], c.tint[2]);
    pfx_ParticleSetAlpha(s.engineType, damage);
    pfx_EmitterSetSpeed(s.engineEmitter, 0);
    pfx_EmitterSetMatrix(s.engineEmitter, asRows(c.matrix));
    // The attachment point is in world space, so it is brought into the car's axes to go with the
    // matrix set above.
    const GE_VECTOR engine = worldToCar(c.matrix, c.car->attach.pointB);
    pfx_EmitterSetPosition(s.engineEmitter, engine.x, engine.y + 0.05f, engine.z);
    setVelocity(s.engineEmitter, c.velocity);
}

// The body's wetness, the scroll of its reflections and its car maps.
void carBody(uint32_t index, const FX_CAR_FRAME& c, const FX_FRAME& frame)
{
    const uint32_t model = c.model;
    float& value = g_update.bodyValue[index];
    // Driving on a wet track soaks the body; standing, it dries off.
    const float target = c.car->wetGripBase;
    const float dt = frame.dt;
    // The step is limited to 10 * dt either way: with dt 0.016 the value moves by at most 0.16
    // towards the target. Otherwise it falls by 1.5 * dt, so a soaked body dries over a total dt
    // of about 0.67.
    if ((c.speed < -10.0f || c.speed > 10.0f) && target > 0.1f)
        value += std::clamp(target - value, -10.0f * dt, 10.0f * dt);
    else
        value -= 1.5f * dt;
    value = std::clamp(value, 0.0f, 1.0f);
    ge_ObjectSetParamUnit(model, value);
    // A gap of 1 or more is left out, as it would make the reflections jump. The scroll follows
    // the velocity in the view's axes.
    if (dt < 1.0f && frame.haveView) {
        const TMAT3& m = frame.view.view;
        const GE_VECTOR& u = c.velocity;
        const GE_VECTOR moving = {u.x * m.xAxis.x + u.y * m.yAxis.x + u.z * m.zAxis.x,
                                  u.x * m.xAxis.y + u.y * m.yAxis.y + u.z * m.zAxis.y, 0};
        ge_ObjectScrollTextureU(model, moving.x * dt * 0.06f);
        ge_ObjectScrollTextureV(model, moving.y * dt * -0.01f);
    }
    // The third slot is the body's side-decal mask, not a map.
    ge_ObjectSetExtraTexture0(model, ge_TextureNumber(fx_WindowMap()));
    ge_ObjectSetExtraTexture1(model, ge_TextureNumber(fx_DemoMap()));
    ge_ObjectSetExtraTexture3(model, ge_TextureNumber(fx_EnvMap()));
    ge_ObjectSetExtraTexture4(model, ge_TextureNumber(fx_WindowCrashedMap()));
    ge_ObjectSetParamPositive(model, frame.wet ? 0.0f : 1.0f);
}

void updateEmitters(float dt)
{
    // Goes through every car slot, not just the cars racing, and passes over zero handles. Cars
    // silenced by carQuiet are still stepped, so particles already out keep moving.
    for (uint32_t car = 0; car < FX_MAX_CARS; ++car) {
        const FX_CAR_SLOTS* s = fx_CarSlots(car);
        const uint32_t emitters[] = {
            s->asphaltEmitter[0], s->asphaltEmitter[1], s->asphaltEmitter[2], s->asphaltEmitter[3], s->backfireEmitter,
            s->engineEmitter,     s->dirtSmokeEmitter,  s->gravelEmitter[0],  s->gravelEmitter[1],  s->gravelEmitter[2],
            s->gravelEmitter[3],  s->grassEmitter[0],   s->grassEmitter[1],   s->grassEmitter[2],   s->grassEmitter[3]};
        for (uint32_t e : emitters)
            if (e)
                pfx_EmitterUpdateByHandle(e, PFX_UPDATE_MOVE_DRAW, dt);
    }
}

} // namespace

// Turns the ground, speed v, slip ratio s, slip tangent l and grip into a smoke rate and the
// strength and colour of the mark. Ground in none of the groups below leaves the result at its
// defaults.
FX_WHEEL_MARKS fx_WheelMarks(int32_t surface, uint32_t wet, uint32_t location, float v, float s, float l, float grip)
{
    FX_WHEEL_MARKS m{};
    if (isHard(surface) && !wet) {
        if (v > 1.0f) {
            if (s < -0.25f) {
                // Negative slip while rolling forward grows with speed: s = -0.5 at v = 20 gives
                // 30 for both values. The other slip cases do not scale with speed.
                m.alpha = m.rate = std::fabs(s * v * 3.0f);
                m.marksOn = 1;
            } else if (s > 0.25f) {
                m.alpha = 200.0f * s;
                m.rate = 20.0f * s;
                m.marksOn = 1;
            }
        } else if (v < -1.0f) {
            if (s > 0.25f) {
                m.alpha = 200.0f * s;
                m.rate = 20.0f * s;
                m.marksOn = 1;
            } else if (s < -0.25f) {
                m.alpha = -200.0f * s;
                m.rate = -20.0f * s;
                m.marksOn = 1;
            }
        }
        // Applies at any speed, on top of the slip above: grip 1.0 makes e = 60, adding 70 to
        // alpha and 60 to the rate.
        if (grip > 0.999f) {
            const float e = (grip - 0.95f) * 1200.0f;
            m.marksOn = 1;
            m.alpha += e + 10.0f;
            m.rate += e;
        }
        // Thin smoke is dropped while the mark stays: s = 0.5 gives alpha 100 but a rate of 10,
        // which becomes 0.
        if (m.rate < 15.0f)
            m.rate = 0;
        m.alpha = std::min(m.alpha, 250.0f);
    } else if (isHard(surface) && wet) {
        // In the wet, slip does not matter. Rolling forward leaves a faint white trail, with alpha
        // reaching its limit of 10 at speed 20 and the rate rising from 0 at speed 3 to 15 at
        // speed 18.
        if (v > 1.0f) {
            m.alpha = std::min(std::fabs(v) * 0.5f, 10.0f);
            m.rate = std::clamp(std::fabs(v) - 3.0f, 0.0f, 15.0f);
            m.marksOn = 1;
            m.red = m.green = m.blue = 255;
        }
    } else if (isSoft(surface)) {
        // Soft ground is marked even without slip, through the constant 10 or 15. With s and l
        // both 0.5, alpha is 40 at location 6 and 90 elsewhere.
        if (location == 6) {
            m.red = 100, m.green = 85, m.blue = 60;
            m.alpha = (s * s + l * l) * 60.0f + 10.0f;
        } else {
            m.red = 75, m.green = 50, m.blue = 10;
            m.alpha = 200.0f * s * s + 100.0f * l * l + 15.0f;
        }
        m.alpha = std::min(m.alpha, 255.0f);
        m.marksOn = 1;
    }
    return m;
}

float fx_EngineSmokeRate(float engineDamage) { return 2.0f * engineDamage > 0.2f ? 10.0f : 0.0f; }

uint32_t fx_EffectsUpdatePlatform(uint32_t now, uint32_t)
{
    if (!fx_EffectsInitialised() || race_Setup().NumPlayers > FX_MAX_CARS)
        return 0;
    // The last frame's sprites, flashes and glare go before any pass adds new ones; without the
    // reset the sprite array would fill up and refuse more.
    fx_SpriteBufferReset();
    fx_FlashClear();
    fx_SunFlareHide();
    fx_CameraUpdate();
    FX_FRAME frame{};
    // 10000 clock units make 1.0, so a step of 160 gives 0.016. The first frame gets 0. The
    // subtraction is unsigned and stays right when the clock wraps.
    frame.dt = g_update.havePrevious ? float(now - g_update.previous) * 0.0001f : 0.0f;
    g_update.previous = now;
    g_update.havePrevious = 1;
    frame.wet = fx_Wet();
    frame.haveView = effect_ViewRead(&frame.view);
    frame.haveCameraPosition = ge_CameraGetCurrentPosition(&frame.cameraPosition);
    const CameraRecord* main = cam_Record(0);
    const uint32_t viewNumber = main ? main->viewMode : 0;
    frame.nearLimit = viewNumber == 0 || viewNumber == 7 ? 1.0f : 0.1f;

    fx_EngineFramesBegin();

    const uint32_t cars = std::min(race_Setup().NumPlayers, FX_MAX_CARS);
    FX_CAR_FRAME* c = g_update.cars;
    for (uint32_t i = 0; i < cars; ++i)
        carFrame(i, frame, c[i]);
    if (frame.wet)
        fx_LightningUpdate(frame.dt, race_Setup().TrackLocation);
    for (uint32_t i = 0; i < cars; ++i)
        fx_CarLightsDraw(c[i], frame);
    // A skipped car must still be visited, as its emitters would otherwise keep an earlier frame's
    // rate.
    for (uint32_t i = 0; i < cars; ++i)
        if (c[i].skipped)
            carQuiet(c[i]);
        else
            wheelEffects(c[i], frame.wet, race_Setup().TrackLocation);
    for (uint32_t i = 0; i < cars; ++i)
        if (!c[i].skipped)
            dirtEffects(c[i], frame.wet);
    const uint32_t cameraMode = main ? main->activeMode : 0;
    for (uint32_t i = 0; i < cars; ++i)
        fx_BackfireUpdate(c[i], frame, cameraMode);
    for (uint32_t i = 0; i < cars; ++i)
        if (!c[i].skipped)
            engineSmoke(c[i]);
    for (uint32_t i = 0; i < cars; ++i)
        if (!c[i].skipped)
            carBody(i, c[i], frame);
    // After a long gap, particles and sky stand still for one frame; previous is already renewed,
    // so the next step counts from here.
    if (frame.dt < 1.0f) {
        updateEmitters(frame.dt);
        ge_SkyScroll(0, frame.dt * 0.02f);
        ge_SkyScroll(1, frame.dt * 0.015f);
    }
    // In the wet the sun keeps the hidden state set at the start of the frame.
    if (!frame.wet)
        fx_SunFlareUpdate();
    else
        fx_RainPlatform(frame.dt);
    return 0;
}

// The next update then gets dt 0 instead of counting the time in between, and the bodies start
// dry.
void fx_FrameClockReset()
{
    g_update.previous = 0;
    g_update.havePrevious = 0;
    for (float& value : g_update.bodyValue)
        value = 0;
}

// Has to come before the car passes, since these already update the skid generators whose buffer
// is reset here.
void fx_EngineFramesBegin()
{
    pfx_PrimBufferReset();
    pfx_ViewUpdate();
    pfx_FogUpdate();
    skidmark_PrimBufferReset();
    skidmark_ViewUpdate();
    skidmark_FogUpdate();
}
