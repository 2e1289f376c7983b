/*
 * Turns a car's state after a step into the values in its sound block. phy_SoundStateUpdate copies
 * the direction, flags, engine and pedals, refreshes the car's points, works out each wheel's
 * levels, and last posts a scrape if none is waiting. The level helpers also read slip values from
 * the sound block, so those must be filled before the call.
 */
#include "physics/sound_state.h"

#include "foundation/error_reporter.h"
#include "physics/car_detail.h"
#include "foundation/sim_math.h"
#include "physics/car_place.h"
#include "scene/objects.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t kScrapeId = 65;
constexpr uint32_t kScrapeKind = 2;
constexpr float kScrapeStrength = 1000.0f;

float skidLevel(const PHY_CAR& car, uint32_t i)
{
    const PhyCarSound& s = car.sound;
    const float c = std::fabs(s.slipValue);
    float k;
    if (car.playerType == PHY_PLAYER_HUMAN)
        k = std::fabs(sim_Atan(car.wheel[i].slipTangent)) * 1.5f;
    else
        k = i < 2 ? std::fabs(car.dyn.steerAngle[i] + s.slipValue) : c;
    const float a = std::fabs(s.wheelSlipValue[i]);
    // The two sides meet at a = 2, where k is unchanged: a = 1 halves k and a = 4 adds 0.5.
    k = a >= 2.0f ? (a - 2.0f) * 0.25f + k : a * 0.5f * k;
    // Fades the level out as the slip value nears zero: 0.03125 gives half, and at 0.0625 the
    // factor reaches 1, so there is no jump.
    if (c < 0.0625f)
        k = c * 16.0f * k;
    return std::min(k, 1.0f);
}

// Spinning the way the car moves shows how far the wheel runs ahead of the
// car, which an undriven wheel never does; spinning against it shows at once.
float spinLevel(const PHY_CAR& car, uint32_t i, float speed)
{
    float f = car.playerType == PHY_PLAYER_HUMAN ? car.wheel[i].slipRatio : car.sound.spinLevel[i];
    float level;
    if ((f > 0.0f && speed > -0.2f) || (f < 0.0f && speed < 0.2f)) {
        if (phy_WheelUndriven(car.dyn.driveType, i))
            return 0.0f;
        const float spin = car.wheel[i].spin;
        // Slow wheels count for less: a spin of 2.5 halves f, and at 5 the factor is 1.
        if (std::fabs(spin) < 5.0f)
            f = std::fabs(spin * 0.2f * f);
        level = f > 0.1f ? f - 0.1f : 0.0f;
    } else {
        // Spin against the motion gives a level of zero or below: f = -0.3 at speed 5 gives g =
        // 0.6 and a level of -0.5.
        const float g = std::fabs(2.0f * f);
        level = g > 0.1f ? 0.1f - g : 0.0f;
    }
    return std::clamp(level, -1.0f, 1.0f);
}

void postScrape(PHY_CAR& car)
{
    PhyCarSound& s = car.sound;
    const float* w = car.dyn.wheelFactor;
    // A scrape already posted stays as it is until both its strength and its id are zero again.
    if (s.scrapeStrength != 0.0f || s.scrapeId != 0)
        return;
    // Both wheels of a pair (0 and 1, or 2 and 3) must be under 0.5; one low wheel in each pair is
    // not enough.
    if (!((w[0] < 0.5f && w[1] < 0.5f) || (w[2] < 0.5f && w[3] < 0.5f)))
        return;
    const TMAT3* m = phy_BodyMatrix(car);
    if (!m)
        return;
    s.scrapeStrength = kScrapeStrength;
    s.scrapeId = kScrapeId;
    s.scrapeKind = kScrapeKind;
    const float h = car.wheel[0].mount[1];
    s.scrapePosition[0] = m->position.x + m->yAxis.x * h;
    s.scrapePosition[1] = m->position.y + m->yAxis.y * h;
    s.scrapePosition[2] = m->position.z + m->yAxis.z * h;
    s.scrapeWord[0] = s.scrapeWord[1] = 0;
}

} // namespace

void phy_SoundStateUpdate(PHY_CAR* car)
{
    if (!car) {
        LOG_NULL_ARG();
        return;
    }
    PHY_DYNAMICS& d = car->dyn;
    PhyCarSound& s = car->sound;

    const float* v = d.velocity;
    const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // At a standstill the last direction is kept, which also avoids dividing by zero.
    if (len > 0.0f)
        for (int k = 0; k < 3; ++k)
            s.velocityDirection[k] = v[k] / len;

    uint32_t flags = 0;
    if (d.shiftState == 1)
        flags |= PHY_SOUND_UPSHIFT;
    if (d.shiftState == 2)
        flags |= PHY_SOUND_DOWNSHIFT;
    if (car->driver.pitFlag == 1)
        flags |= PHY_SOUND_PIT;
    if (d.controlFlags & (1u << 5))
        flags |= PHY_SOUND_IDLE;
    if (car->flagged)
        flags |= PHY_SOUND_BLACK_FLAG;
    if (car->disqualified)
        flags |= PHY_SOUND_DISQUALIFIED;
    // A network car's handbrake is not sent; its control block holds the
    // received state instead.
    if (car->playerType != PHY_PLAYER_NETWORK && car->controls.third > 0.1f)
        flags |= PHY_SOUND_HANDBRAKE;
    s.soundFlags = flags;
    s.gear = d.gear;
    const float speed = d.bodyVelocity[2];
    s.longitudinalSpeed = speed;
    s.engineRpm = std::min(d.engineRpm, car->carClass >= 2 ? 20000.0f : 10000.0f);
    if (d.gear < 2 && d.throttle > 0.2f && car->soundEngineRpm < 3000.0f)
        car->soundEngineRpm = 3000.0f;
    s.boost = d.boost;
    s.throttle = d.throttle;
    s.brake = d.brake;
    s.blackFlagLap = car->flagged ? car->flagLap : 0;

    phy_CarPointsUpdate(car);

    for (uint32_t i = 0; i < PHY_WHEELS; ++i) {
        const PHY_WHEEL& w = car->wheel[i];
        // Four bits a wheel: wheel 2 reads bits 8 to 11.
        s.surfaceClass[i] = uint16_t((d.wheelStates >> (4 * i)) & 0xF);
        s.wheelMaterial[i] = int16_t(w.surface);
        s.rimSpeed[i] = w.spin * d.wheelRadius;
        s.skidLevel[i] = skidLevel(*car, i);
        s.spinLevel[i] = spinLevel(*car, i, speed);
    }
    postScrape(*car);
}
