#include "effects/fx.h"
#include "effects/fx_detail.h"
#include "effects/particles.h"
#include "effects/skidmarks.h"

#include "physics/car.h"
#include "race/race_setup.h"
#include "scene/textures.h"

#include <algorithm>
#include <cmath>

namespace {

struct UpdateState {
    uint32_t previous = 0;
    uint32_t havePrevious = 0;
};
UpdateState g_update;

bool isHard(int32_t code) { return code == 1 || code == 29; }
bool isSoft(int32_t code) { return code == 0 || code == 4 || code == 17 || code == 24 || code == 28; }

// A point of the car's body frame in the world.
GE_VECTOR bodyToWorld(const TMAT3& m, const float* p)
{
    return {p[0] * m.xAxis.x + p[1] * m.yAxis.x + p[2] * m.zAxis.x + m.position.x,
            p[0] * m.xAxis.y + p[1] * m.yAxis.y + p[2] * m.zAxis.y + m.position.y,
            p[0] * m.xAxis.z + p[1] * m.yAxis.z + p[2] * m.zAxis.z + m.position.z};
}

// Wheel smoke, marks and engine smoke of one car from its record.
void carEffects(const PHY_CAR& car, const FX_CAR_SLOTS& slots, uint32_t wet, uint32_t location)
{
    const TMAT3* body = car.dyn.bodyTransform;
    const float speed = car.dyn.bodyVelocity[2];
    const float halfWidth = car.carModelId < 37 ? 0.12f : 0.22f;
    for (uint32_t w = 0; w < FX_WHEELS; ++w) {
        const PHY_WHEEL& wheel = car.wheel[w];
        // The lateral grip value is not kept by the car record yet: 0.
        const FX_WHEEL_MARKS m =
            fx_WheelMarks(wheel.surface, wet, location, speed, wheel.slipRatio, wheel.slipTangent, 0.0f);
        const uint32_t generator = slots.skidGenerator[w];
        pfx_EmitterSetRate(slots.asphaltEmitter[w], body ? m.rate : 0.0f);
        skidmark_TypeSetColour(slots.skidType[w], m.alpha, m.red, m.green, m.blue);
        skidmark_GeneratorSetHalfWidth(generator, halfWidth);
        if (body) {
            const GE_VECTOR contact = bodyToWorld(*body, wheel.mount);
            if (m.rate > 0.0f) {
                pfx_EmitterSetSpeed(slots.asphaltEmitter[w], 0);
                pfx_EmitterSetPosition(slots.asphaltEmitter[w], contact.x, contact.y + 0.15f, contact.z);
                pfx_EmitterSetVelocity(slots.asphaltEmitter[w], car.dyn.velocity[0], car.dyn.velocity[1],
                                       car.dyn.velocity[2]);
            }
            skidmark_GeneratorSetPosition(generator, contact.x, contact.y + 0.05f, contact.z);
            skidmark_GeneratorSetSide(generator, body->xAxis.x, body->xAxis.y, body->xAxis.z);
        }
        if (body && m.marksOn && fx_SkidmarksEnabled())
            skidmark_GeneratorOn(generator);
        else
            skidmark_GeneratorOff(generator);
        skidmark_GeneratorUpdateByHandle(generator);
    }
    const float rate = body ? fx_EngineSmokeRate(car.engineDamage) : 0.0f;
    pfx_EmitterSetRate(slots.engineEmitter, rate);
    if (rate > 0.0f) {
        pfx_ParticleSetAlpha(slots.engineType, car.engineDamage);
        pfx_EmitterSetSpeed(slots.engineEmitter, 0);
        pfx_EmitterSetPosition(slots.engineEmitter, body->position.x, body->position.y + 0.05f, body->position.z);
        pfx_EmitterSetVelocity(slots.engineEmitter, car.dyn.velocity[0], car.dyn.velocity[1], car.dyn.velocity[2]);
    }
}

} // namespace

FX_WHEEL_MARKS fx_WheelMarks(int32_t surface, uint32_t wet, uint32_t location, float v, float s, float l, float grip)
{
    FX_WHEEL_MARKS m{};
    if (isHard(surface) && !wet) {
        if (v > 1.0f) {
            if (s < -0.25f) {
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
        if (grip > 0.999f) {
            const float e = (grip - 0.95f) * 1200.0f;
            m.marksOn = 1;
            m.alpha += e + 10.0f;
            m.rate += e;
        }
        if (m.rate < 15.0f)
            m.rate = 0;
        m.alpha = std::min(m.alpha, 250.0f);
    } else if (isHard(surface) && wet) {
        if (v > 1.0f) {
            m.alpha = std::min(std::fabs(v) * 0.5f, 10.0f);
            m.rate = std::clamp(std::fabs(v) - 3.0f, 0.0f, 15.0f);
            m.marksOn = 1;
            m.red = m.green = m.blue = 255;
        }
    } else if (isSoft(surface)) {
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
    if (!fx_EffectsInitialised() || RaceSetup.NumPlayers > FX_MAX_CARS)
        return 0;
    fx_SpriteBufferReset();
    fx_FlashClear();
    fx_SunFlareHide();
    fx_CameraUpdate();
    const float dt = g_update.havePrevious ? float(now - g_update.previous) * 0.0001f : 0.0f;
    g_update.previous = now;
    g_update.havePrevious = 1;
    const uint32_t wet = fx_Wet();
    if (wet)
        fx_LightningUpdate(dt, RaceSetup.TrackLocation);
    pfx_PrimBufferReset();
    pfx_ViewUpdate();
    pfx_FogUpdate();
    skidmark_PrimBufferReset();
    skidmark_ViewUpdate();
    skidmark_FogUpdate();
    const uint32_t cars = std::min(RaceSetup.NumPlayers, FX_MAX_CARS);
    for (uint32_t car = 0; car < cars; ++car)
        carEffects(RaceSetup.Cars[car], *fx_CarSlots(car), wet, RaceSetup.TrackLocation);
    if (dt < 1.0f) {
        for (uint32_t car = 0; car < FX_MAX_CARS; ++car) {
            const FX_CAR_SLOTS* s = fx_CarSlots(car);
            const uint32_t emitters[] = {s->asphaltEmitter[0], s->asphaltEmitter[1], s->asphaltEmitter[2],
                                         s->asphaltEmitter[3], s->backfireEmitter,   s->engineEmitter,
                                         s->dirtSmokeEmitter,  s->gravelEmitter[0],  s->gravelEmitter[1],
                                         s->gravelEmitter[2],  s->gravelEmitter[3],  s->grassEmitter[0],
                                         s->grassEmitter[1],   s->grassEmitter[2],   s->grassEmitter[3]};
            for (uint32_t e : emitters)
                if (e)
                    pfx_EmitterUpdateByHandle(e, PFX_UPDATE_MOVE_DRAW, dt);
        }
        ge_SkyScroll(0, dt * 0.02f);
        ge_SkyScroll(1, dt * 0.015f);
    }
    if (!wet)
        fx_SunFlareUpdate();
    else
        fx_RainPlatform(dt);
    return 0;
}
