/*
 * Turns one car's pedals, steering and shift buttons into drive and brake torque on its four
 * wheels, plus gravity and air force, once per fixed step. phy_CarStep fixes the order: speed
 * first, then the inputs, the gearbox, the human car's faults, the torques and last the air force.
 * The stages pass data through the car's PHY_DYNAMICS record, where the clutch flag and shiftState
 * decide whether the engine revs freely or follows the wheels. The wheels' spin gives the rpm, the
 * rpm gives the engine torque, and the drive layout spreads that torque over the wheels before
 * drag and braking are applied.
 */
#include "physics/drivetrain.h"

#include "foundation/sim_math.h"
#include "physics/car_setup.h"
#include "physics/race_start.h"
#include "physics/tuning.h"

#include <algorithm>
#include <cmath>
#include <cstring>

PHY_DRIVE_CONTEXT phy_Drive{};

namespace {

constexpr float TWO_PI = 6.28318530718f;

bool isHuman(const PHY_CAR* car) { return car->playerType == PHY_PLAYER_HUMAN; }

// Toe settings turned into steering response (front 0..16, rear 0..10).
float toeFront(uint32_t i) { return -0.08f + 0.01f * float(std::min(i, 16u)); }
float toeRear(uint32_t i) { return -0.05f + 0.01f * float(std::min(i, 10u)); }

// Distance is in metres, since km/h / 3.6 is m/s. Type 0 holds full grip for 40 km and then loses
// 0.05 per 10 km: 50000 m gives 0.95, and the 0.9 floor is reached at 60000 m. Type 1 starts at
// 0.9 and gains grip up to 10 km, after which its last value simply stays.
void tyreWear(PHY_CAR* car, float dt)
{
    PHY_DYNAMICS& d = car->dyn;
    d.distance += dt * d.speedKmh / 3.6f;
    switch (d.tyreType) {
    case 0:
        d.tyreGrip = d.distance <= 40000.0f ? 1.0f : std::max(1.0f - (d.distance - 40000.0f) * 0.000005f, 0.9f);
        break;
    case 1:
        if (d.distance < 10000.0f)
            d.tyreGrip = std::min(0.9f + d.distance * 0.00001f, 1.0f);
        break;
    default: d.tyreGrip = 1.0f; break;
    }
}

// In an automatic the two pedals swap roles in gear 0, so axisB drives the car backwards and axisA
// brakes it. The gearbox relies on this swap: the brake it tests to leave reverse is then axisA.
void controls(PHY_CAR* car, float dt)
{
    PHY_DYNAMICS& d = car->dyn;
    const PHY_CONTROLS& c = car->controls;
    if (d.manual || d.gear >= 1) {
        d.throttle = c.axisA;
        d.brake = c.axisB;
    } else {
        d.throttle = c.axisB;
        d.brake = c.axisA;
    }
    // Counts seconds of throttle without a break; one step below 0.1 starts it again from zero.
    d.throttleTime = d.throttle >= 0.1f ? d.throttleTime + dt : 0.0f;
    d.controlFlags = (d.controlFlags & ~1u) | (c.buttons & 1u);
    // The clutch flag is rebuilt from the button and the grid hold on each step. A running shift
    // sets it again later in phy_GearboxStep, so this must come first.
    if ((c.buttons & PHY_BUTTON_CLUTCH) || (d.controlFlags & PHY_CONTROL_HOLD))
        d.controlFlags |= PHY_CONTROL_CLUTCH;
    else
        d.controlFlags &= ~uint32_t(PHY_CONTROL_CLUTCH);

    const float input = std::clamp(c.steering, -1.0f, 1.0f);
    const float v = d.speedKmh;
    float gain = phy_Tune.wheelScale;
    if (isHuman(car) && d.setup) {
        // The toe settings act in proportion to speed, from nothing at standstill to their full
        // effect at 80 km/h. Front 8 with rear 5 is neutral; front 0 with rear 10 gives 4 * 0.13 =
        // 0.52, clamped to 0.5.
        const float f = std::clamp(v * 0.0125f, 0.0f, 1.0f);
        const float diff = std::clamp(4.0f * (toeRear(d.setup->toeRear) - toeFront(d.setup->toeFront)), -0.1875f, 0.5f);
        gain = f * diff + phy_Tune.wheelScale;
    }
    // Both cases soften the steering with speed: the first by at most a quarter, reached at 300
    // km/h, the second by at most 0.8, reached at 176 km/h.
    if (car->carClass >= 2 && car->classSubMode == 0)
        gain *= 1.0f - std::min(v / 1200.0f, 0.25f);
    else if (car->drivingMode == 4)
        gain *= 1.0f - std::min(v / 220.0f, 0.8f);
    // Extra lock for slow manoeuvres, 0.2 at standstill and fading to nothing at 40 km/h. It is
    // added after the speed cuts, so they don't reduce it.
    if (v < 40.0f)
        gain += (40.0f - v) * 0.005f;
    d.steerAngle[0] = d.steerAngle[1] = input * gain;
}

// Only arms the shift: state 1 is up, 2 is down. The gear itself changes in phy_GearboxStep once
// the timer has run below zero.
void startShift(PHY_DYNAMICS& d, uint32_t state, float timer)
{
    d.shiftState = state;
    d.shiftTimer = timer;
}

// Gears a faulty box cannot hold are skipped in the direction of travel.
uint32_t skipFaulty(const PHY_CAR* car, uint32_t gear, bool up)
{
    if (!isHuman(car))
        return gear;
    const uint16_t f = car->gearboxFaults;
    if (gear == 2 && (f & 4))
        return up ? 3 : 1;
    if (gear == 4 && (f & 8) && car->carClass == 0)
        return up ? 5 : 3;
    return gear;
}

void faultEvents(PHY_CAR* car, float dt)
{
    PHY_DYNAMICS& d = car->dyn;
    car->eventTimer -= dt;
    // The pull is added to angles that controls() has just written afresh, so it doesn't build up
    // from step to step. Called before controls(), it would be lost.
    if (car->faultFlags & 1) {
        d.steerAngle[0] += car->steeringPull[0];
        d.steerAngle[1] += car->steeringPull[1];
    }
    auto raise = [car](int32_t code) {
        car->eventCode = code;
        car->eventTimer = 5.0f;
    };
    // Raised in this order so that the code shown is 4 before 0 before 3.
    if (car->eventFlags & 8) {
        phy_SetPowerConstant(car);
        // Scales what phy_SetPowerConstant leaves behind: engineDamage 0.2 leaves 0.8 of both
        // factors.
        d.turboFactor *= 1.0f - car->engineDamage;
        d.powerFactor *= 1.0f - car->engineDamage;
        raise(3);
    }
    if (car->eventFlags & 1)
        raise(0);
    if (car->eventFlags & 16) {
        if (car->gearboxFaults & 1) {
            phy_SetGearRatios(car);
            // The rpm is wheel speed times ratio, so at the same road speed the engine now turns a
            // tenth slower in gears 1 and 3 and a tenth faster in 2 and 4.
            d.ratio[1] *= 0.9f;
            d.ratio[3] *= 0.9f;
            d.ratio[2] *= 1.1f;
            d.ratio[4] *= 1.1f;
        }
        raise(4);
    }
    // Each event acts once.
    car->eventFlags &= ~(1u | 8u | 16u);
}

// Ratio of a pair's second wheel to the pair's mean, the negative (forward)
// or positive (reverse) parts dropped.
float pairRatio(float a, float b, bool reverse, float* mean)
{
    if (reverse) {
        a = std::min(a, 0.0f);
        b = std::min(b, 0.0f);
    } else {
        a = std::max(a, 0.0f);
        b = std::max(b, 0.0f);
    }
    const float m = (a + b) * 0.5f;
    *mean = m;
    // For spins 10 and 14 the mean is 12 and the result 1.17. The clamp keeps both this ratio and
    // 2 minus it within 0.5..1.5, so neither wheel of a pair is left without torque. A pair at
    // rest counts as even.
    return m != 0.0f ? std::clamp(b / m, 0.5f, 1.5f) : 1.0f;
}

// A multiplier for rolling drag from the surface table, a fixed part plus one weighted by the car.
// A wheel with no surface, an index outside the table or a missing row gets the neutral 1.
float surfaceDrag(const PHY_CAR* car, const PHY_WHEEL& w)
{
    const float* row = w.surface >= 0 && w.surface < 32 ? phy_SurfaceRow(w.surface, car->dyn.tyreType) : nullptr;
    if (w.surface < 0 || w.surface >= 32)
        return 1.0f;
    return row ? row[4] * car->dyn.rollingDragWeight + row[3] : 1.0f;
}

bool drivenWheel(uint32_t driveType, uint32_t wheel)
{
    return driveType == 2 || (driveType == 0 && wheel < 2) || (driveType == 1 && wheel >= 2);
}

// Works in layers: engine torque by drive layout, then holding brakes, idle, rolling drag and last
// the pedals. Drag is subtracted from driveTorque, while each later brake value replaces the
// earlier one instead of adding to it.
void driveAndBrakes(PHY_CAR* car, uint32_t mode, float dt)
{
    PHY_DYNAMICS& d = car->dyn;
    for (PHY_WHEEL& w : car->wheel)
        w.driveTorque = w.brakeTorque = 0.0f;
    d.driveTimer -= dt;
    d.controlFlags &= ~uint32_t(0x02 | PHY_CONTROL_IDLE);
    const float startRpm = d.engineRpm;
    const bool shifting = d.shiftState != 0;
    const bool reverse = d.gear == 0;
    float T = 0.0f;
    float s = 0.0f;
    float r = 1.0f, q = 1.0f, c = 1.0f;

    if (shifting || (d.controlFlags & PHY_CONTROL_CLUTCH)) {
        // Changing between first and reverse holds the wheels while the box passes from one
        // direction to the other.
        if ((d.shiftState == 1 && d.gear == 0) || (d.shiftState == 2 && d.gear == 1))
            for (PHY_WHEEL& w : car->wheel)
                w.brakeTorque = 100.0f;
        // With the drive open, T stays unused and the wheels get no engine torque. The engine step
        // still runs, with the throttle taken as zero during a shift so that the revs don't flare.
        const float mean = (car->wheel[0].spin + car->wheel[1].spin + car->wheel[2].spin + car->wheel[3].spin) * 0.25f;
        if (shifting && d.turboFactor != 0.0f)
            d.boost = std::min(d.boost, 25.0f);
        phy_EngineSpeedStep(car, mode, mean, shifting ? 0.0f : d.throttle, dt);
    } else {
        float front = 0.0f, rear = 0.0f;
        r = pairRatio(car->wheel[0].spin, car->wheel[1].spin, reverse, &front);
        q = pairRatio(car->wheel[2].spin, car->wheel[3].spin, reverse, &rear);
        if (d.driveType == 0) {
            s = front;
        } else if (d.driveType == 1) {
            s = rear;
        } else {
            // With all wheels driven, c compares the front pair with the mean of both pairs. A
            // front pair turning faster gives c above 1 and moves torque to the rear.
            s = (front + rear) * 0.5f;
            c = s != 0.0f ? std::clamp(front / s, 0.5f, 1.5f) : 1.0f;
        }
        phy_EngineSpeedStep(car, mode, s, d.throttle, dt);

        if (d.throttle <= 0.1f) {
            // Engine braking, fading to nothing at throttle 0.1 and weaker in higher gears. Gear 3
            // at 4000 rpm with the pedal released gives (5000 - 2100 + 4000) * -0.1 * 0.75 =
            // -517.5.
            T = (5000.0f - float(d.gear) * 700.0f + d.engineRpm) * (d.throttle - 0.1f) * 0.75f;
            // Near standstill the braking shrinks with the wheel speed; at full size it would push
            // a stopped car backwards.
            if (std::fabs(s) < 1.0f)
                T *= std::fabs(s);
            // Braking must oppose wheels that turn backwards. The powered branch needs no such
            // flip, because phy_EngineTorque already returns a negative torque in reverse.
            if (reverse)
                T = -T;
        } else {
            T = phy_EngineTorque(car, mode) * d.throttle;
            bool slipping = false;
            // One slipping wheel is enough, driven or not. T already holds the throttle once, so
            // the cuts below make it count twice: at throttle 0.8 the 0.125 cut leaves 0.8 * 0.125
            // * 0.8 = 0.08 of the engine torque.
            for (const PHY_WHEEL& w : car->wheel)
                slipping = slipping || std::fabs(w.slipRatio) > 0.05f;
            if (slipping) {
                const bool flag = phy_Drive.assistFlag != 0;
                if (isHuman(car)) {
                    if (d.setup && d.setup->antiSpinSystem == 1)
                        T *= 0.125f * d.throttle;
                    else if (phy_Step.tractionAid || (car->carFlags & PHY_CARFLAG_COMPUTER))
                        T *= (flag ? 1.0f / 6.0f : 0.25f) * d.throttle;
                } else if (car->playerType == PHY_PLAYER_COMPUTER) {
                    if (flag)
                        T *= 1.0f / 6.0f * d.throttle;
                    else if (car->tractionAid == 0)
                        T *= 0.25f * d.throttle;
                }
            }
        }
        float* dr[4] = {&car->wheel[0].driveTorque, &car->wheel[1].driveTorque, &car->wheel[2].driveTorque,
                        &car->wheel[3].driveTorque};
        // The paired factors add up to 2, so they shift torque between wheels without changing the
        // total: 4T in the first two layouts, 3.9T in the last. With driveType 0, T = 100 and r =
        // 1.2, a human car at 30 km/h gets 240 on wheel 0 and 160 on wheel 1, the faster of the
        // two.
        if (d.driveType == 0) {
            if (isHuman(car) && d.speedKmh < 40.0f) {
                *dr[0] = 2.0f * T * r;
                *dr[1] = 2.0f * T * (2.0f - r);
            } else {
                *dr[0] = 1.5f * T * r;
                *dr[1] = 1.5f * T * (2.0f - r);
                *dr[2] = 0.5f * T * r;
                *dr[3] = 0.5f * T * (2.0f - r);
            }
        } else if (d.driveType == 1) {
            if (isHuman(car) &&
                ((car->carClass == 0 && d.speedKmh < 40.0f) || (car->carClass == 1 && d.speedKmh < 60.0f))) {
                *dr[2] = 2.0f * T * (2.0f - q);
                *dr[3] = 2.0f * T * q;
            } else {
                *dr[0] = 0.75f * T * q;
                *dr[1] = 0.75f * T * (2.0f - q);
                *dr[2] = 1.25f * T * (2.0f - q);
                *dr[3] = 1.25f * T * q;
            }
        } else {
            *dr[0] = 0.975f * T * (2.0f - c) * r;
            *dr[1] = 0.975f * T * (2.0f - c) * (2.0f - r);
            *dr[2] = 0.975f * T * c * (2.0f - q);
            *dr[3] = 0.975f * T * c * q;
        }
    }

    if (d.controlFlags & PHY_CONTROL_HOLD) {
        for (PHY_WHEEL& w : car->wheel)
            w.brakeTorque = 100.0f;
    } else if ((d.throttle < 0.1f || shifting) && d.engineRpm <= 800.0f) {
        // Holds a car that is coasting or shifting at low revs, growing with the square of the
        // shortfall: 400 rpm gives k = 0.5 and a brake of 25. The cap limits negative rpm to the
        // full 100.
        const float k = std::min(800.0f - d.engineRpm, 800.0f) * 0.00125f;
        for (PHY_WHEEL& w : car->wheel)
            w.brakeTorque = k * k * 100.0f;
    } else if (!shifting) {
        // Stops a wheel that rolls against the selected gear; the 0.3 margin keeps the brake from
        // chattering around zero.
        for (PHY_WHEEL& w : car->wheel)
            if ((reverse && w.spin > 0.3f) || (!reverse && w.spin < -0.3f))
                w.brakeTorque = 100.0f;
    }

    if (d.engineRpm < 800.0f) {
        if (d.throttle < 0.1f) {
            // Idle wanders from the rpm at the start of the step, not from the wheel-driven value,
            // which would sink to zero with the car. The clamp and the random -15..16 keep it
            // within 601..800.
            d.engineRpm = std::clamp(startRpm, 616.0f, 784.0f) + float(int32_t(phy_Rand() & 31) - 15);
            d.controlFlags |= PHY_CONTROL_IDLE;
        } else {
            d.engineRpm = 800.0f;
        }
    }

    // The four slip angles in one call (a wheel off the ground costs a lane).
    const bool fast = d.speedKmh >= 60.0f;
    // Filled only from 60 km/h upwards; below that the drag loop doesn't read it.
    float slipAngle[PHY_WHEELS];
    if (fast) {
        // Only the wheels on the ground read theirs: where each of those
        // still has the tangent the wheel loop took the arc tangent of, that
        // one is the answer, bit for bit.
        bool kept = true;
        for (uint32_t i = 0; i < PHY_WHEELS; ++i) {
            const PHY_WHEEL& w = car->wheel[i];
            slipAngle[i] = w.slipAtan;
            // Flag bits 16 to 19 mark the wheels on the ground. The comparison is by bits because
            // 0.0 and -0.0 are equal as floats but have arc tangents of different sign.
            if ((d.controlFlags & (1u << (16 + i))) &&
                (!w.slipAtanSet || std::memcmp(&w.slipAtanOf, &w.slipTangent, sizeof(float)) != 0))
                kept = false;
        }
        if (!kept) {
            for (uint32_t i = 0; i < PHY_WHEELS; ++i)
                slipAngle[i] = car->wheel[i].slipTangent;
            sim_Atan4(slipAngle);
        }
    }
    float sum = 0.0f;
    for (uint32_t i = 0; i < PHY_WHEELS; ++i) {
        PHY_WHEEL& w = car->wheel[i];
        float drag = 0.0f;
        if (d.controlFlags & (1u << (16 + i))) {
            drag = -w.load / 2048.0f * surfaceDrag(car, w);
            // Sideways slip beyond 0.025 rad scrubs off speed: at 0.125 rad the drag is 1 + 0.1 *
            // 30 = 4 times as large.
            if (fast)
                drag *= 1.0f + std::max(0.0f, (std::fabs(slipAngle[i]) - 0.025f) * 30.0f);
        }
        // A quarter of a wheel's drag stays on that wheel and the rest is pooled and shared
        // equally by all four, which damps the pull when one side runs on a slower surface. Equal
        // drag on all wheels comes out unchanged.
        sum += 0.75f * drag;
        float e = 0.25f * drag;
        if (drivenWheel(d.driveType, i))
            e += phy_Tune.rollK;
        w.driveTorque -= w.spin * e;
    }
    for (PHY_WHEEL& w : car->wheel)
        w.driveTorque -= w.spin * (sum * 0.25f);

    if (d.brake > 0.1f)
        for (uint32_t i = 0; i < PHY_WHEELS; ++i)
            car->wheel[i].brakeTorque = d.brakeTorque[i] * d.brake;
    // Comes after the foot brake so that it replaces the value on wheels 2 and 3: a lever at 0.5
    // gives 1500 on each.
    if (car->controls.third > 0.1f)
        car->wheel[2].brakeTorque = car->wheel[3].brakeTorque = car->controls.third * 3000.0f;
}

} // namespace

// Not a pure lookup: past the limit it changes rpm and throttle, so callers must read engineRpm
// after the call.
float phy_TorqueCurve(PHY_CAR* car)
{
    PHY_DYNAMICS& d = car->dyn;
    const float limit = phy_RevLimit(car->carClass);
    if (d.engineRpm > limit) {
        // The random part is -31..32, so the rpm lands 1 to 64 above the limit.
        d.engineRpm = limit + 32.0f + float(int32_t(phy_Rand() & 63) - 31);
        d.throttle = 0.0f;
        return 0.0f;
    }
    // Reverse gives negative rpm, hence the size. Classes from 2 up read the same table at half
    // their rpm, which stretches it to 19000.
    float x = std::fabs(d.engineRpm);
    if (car->carClass >= 2)
        x *= 0.5f;
    if (x > 9500.0f)
        return 0.0f;
    // One entry covers 78.125 rpm: 3000 rpm gives 38.4, so entry 38 plus 0.4 of the step to entry
    // 39. A table value of 16384 stands for full torque.
    const float pos = x * 0.0128f;
    const uint32_t k = uint32_t(pos);
    const float f = pos - float(k);
    const int16_t* t = d.torqueTable;
    const float a = t[k];
    const float b = k + 1 < PHY_TORQUE_ENTRIES ? t[k + 1] : a;
    return (a + f * (b - a)) / 16384.0f;
}

// Multiplies the curve by pace, power and gear factors, adds the low-rev bonuses, then applies
// boost and damage. The bonuses come after the factors, so the gear table doesn't scale them. The
// throttle is left to the caller.
float phy_EngineTorque(PHY_CAR* car, uint32_t mode)
{
    PHY_DYNAMICS& d = car->dyn;
    const bool big = car->carClass >= 2;
    float t = phy_TorqueCurve(car);
    if (big)
        t *= 2.0f;
    if (std::fabs(d.engineRpm) >= (big ? 20000.0f : 10000.0f))
        t = 0.0f;
    if (car->playerType == PHY_PLAYER_COMPUTER) {
        static const float ahead[3] = {1.0f, 1.1f, 1.2f}, behind[3] = {1.0f, 0.9f, 0.8f};
        // At setting 2 a car whose progressValue is above the reference gets 1.2 of its torque,
        // and one at or below it 0.8. Setting 0 leaves both alone.
        const uint32_t p = std::min(phy_Drive.paceSetting, 2u);
        t *= car->progressValue > phy_Drive.paceReference ? ahead[p] : behind[p];
    }
    const float pf = d.powerFactor;
    if (car->carClass == 0) {
        static const float low[3] = {1.01f, 1.015f, 0.93f};
        static const float gearF[7] = {0.0f, 0.0f, 0.8875f, 0.9f, 0.9125f, 0.9175f, 1.1f};
        // Gears 0 and 1 go by drive layout instead, so the two leading zeros of gearF are never
        // read.
        t *= pf * (d.gear <= 1 ? low[std::min(d.driveType, 2u)] : gearF[std::min(d.gear, 6u)]);
    } else {
        t *= pf;
    }
    // In reverse the engine speed taken from the wheels is negative; the
    // low-speed bonus reads its size, or a car spinning its wheels backwards
    // (in the air, say) would gain torque with every turn until the spin
    // ran away to infinity.
    const float rpm = std::fabs(d.engineRpm);
    const bool racingHuman = isHuman(car) && mode == 5;
    if (d.gear < 3 && car->carClass <= 1 && rpm < 5500.0f) {
        // At 2000 rpm with pf 1 the bonus is 0.4. A racing human gets it again m times, so m = 3
        // makes 1.6 in all.
        const float bonus = std::max((6000.0f - rpm) * 0.0001f * pf, 0.0f);
        t += bonus;
        if (racingHuman) {
            float m = 0.0f;
            if (car->carClass == 1) {
                if (car->classSubMode == 1 && (d.gear == 1 || d.gear == 2))
                    m = 30.0f;
                else if (d.gear <= 1)
                    m = 10.0f;
            } else if (!(car->carFlags & PHY_CARFLAG_COMPUTER)) {
                const bool lowGear = d.gear <= 1 || (d.gear == 2 && phy_Drive.assistFlag);
                if (d.driveType == 0 && lowGear)
                    m = 3.0f;
                else if (d.driveType == 1 && lowGear)
                    m = 2.6f;
                else if (d.driveType == 2 && d.gear <= 1)
                    m = 2.0f;
            }
            t += bonus * m;
        }
    }
    if (car->carClass == 2 && rpm < 11500.0f) {
        // At 8000 rpm with pf 1 this is 0.4. For a racing human in gear 2 with sub mode 1, another
        // 4 / 2 * 0.4 = 0.8 is added; higher gears get less.
        const float bonus = (12000.0f - rpm) * 0.0001f * pf;
        t += bonus;
        if (racingHuman) {
            if (d.gear >= 1 && d.gear <= 3)
                t += (car->classSubMode == 1 ? 4.0f : 3.0f) / float(d.gear) * bonus;
            else if (d.gear == 0)
                t += 1.25f * bonus;
        }
    }
    if (d.turboFactor != 0.0f)
        t *= 1.0f + d.turboFactor * 0.0075f * d.boost;
    // A damaged engine stutters, because the loss is drawn anew on each call: at damage 0.5 it
    // lies between nothing and about a quarter of the torque.
    if (isHuman(car) && car->engineDamage > 0.25f)
        t *= 1.0f - float(phy_Rand() & 127) * 0.00390625f * car->engineDamage;
    return d.gear == 0 ? -t : t;
}

void phy_EngineSpeedStep(PHY_CAR* car, uint32_t mode, float wheelSpeed, float throttle, float dt)
{
    PHY_DYNAMICS& d = car->dyn;
    const bool big = car->carClass >= 2;
    if (d.controlFlags & PHY_CONTROL_CLUTCH) {
        // Taken before engineRpm is read below, since the curve may just have pulled the rpm back
        // to the limit.
        const float curve = phy_TorqueCurve(car) * (big ? 2.0f : 1.0f);
        // Open clutch: the throttle revs the engine and friction slows it in proportion to its
        // rpm. With the pedal released, 4000 rpm loses 4000 * 1.5 * 0.00625 = 37.5 in one race
        // step.
        d.engineRpm = d.engineRpm + curve * throttle * 1.5f * dt * 13000.0f -
                      (2.0f - throttle * 1.95f) * d.engineRpm * dt * 0.75f;
    } else {
        const float rpm = wheelSpeed * 60.0f / TWO_PI * d.ratio[std::min(d.gear, uint32_t(PHY_GEARS))] * d.finalDrive;
        const uint32_t clock = phy_Drive.raceClock;
        // After the start the wheels take over gradually: at clock 2500 a quarter of the new rpm
        // comes from them and the rest from the previous value. This avoids a sudden drop from the
        // revs held on the grid.
        if (clock < 10000 && mode != 1 && mode != 3 && mode != 4)
            d.engineRpm = rpm * float(clock) / 10000.0f + d.engineRpm * float(10000 - clock) / 10000.0f;
        else
            d.engineRpm = rpm;
    }
    if (d.turboFactor != 0.0f && d.boostTime != 0.0f) {
        // Boost changes by a share of itself on each call and dt plays no part, so boostTime works
        // in steps: boost 10 at full throttle with boostTime 50 becomes 10.2. If the throttle is
        // at least 0.5 but the rpm too low, it holds.
        if (throttle > 0.5f && d.engineRpm > d.turboFactor * 2000.0f - 800.0f)
            d.boost += d.boost * throttle / d.boostTime;
        else
            d.boost -= std::max(0.0f, (0.5f - throttle) * 2.0f) * d.turboFactor * d.boost / d.boostTime;
        // The floor must stay above zero, because growth is proportional to the boost and could
        // never restart from nothing.
        d.boost = std::clamp(d.boost, 0.1f, 100.0f);
    }
    const float sound = big ? d.engineRpm * 0.5f : d.engineRpm;
    car->soundEngineRpm = std::min(sound, car->carClass == 1 ? 10000.0f : 13000.0f);
}

// Finishes a running shift or starts a new one, at most one of them per step. It needs the
// throttle, brake and clutch flag that controls() has set for this step.
void phy_GearboxStep(PHY_CAR* car, uint32_t buttons, float dt)
{
    PHY_DYNAMICS& d = car->dyn;
    if (d.shiftState != 0) {
        d.shiftTimer -= dt;
        // Set even in the step that completes the shift, so the wheels get drive again only one
        // step later.
        d.controlFlags |= PHY_CONTROL_CLUTCH;
        if (d.shiftTimer < 0.0f) {
            const bool up = d.shiftState == 1;
            d.gear = up ? d.gear + 1 : (d.gear > 0 ? d.gear - 1 : 0);
            d.gear = skipFaulty(car, d.gear, up);
            d.shiftState = 0;
        }
        return;
    }
    // The full speed, sideways part included, so an automatic doesn't drop gears merely because
    // the car is sliding. speedKmh holds only the forward part.
    const float v =
        std::sqrt(d.velocity[0] * d.velocity[0] + d.velocity[1] * d.velocity[1] + d.velocity[2] * d.velocity[2]) * 3.6f;
    const float forward = d.bodyVelocity[2];
    if (d.manual) {
        // Down wins when both buttons are set. Reverse can be chosen from first only below 30
        // km/h.
        if (buttons & PHY_BUTTON_DOWN) {
            if (d.gear >= 2)
                startShift(d, 2, 0.1f);
            else if (d.gear == 1 && d.speedKmh < 30.0f)
                startShift(d, 2, 0.15f);
        } else if ((buttons & PHY_BUTTON_UP) && d.gear < d.gearCount) {
            if (d.gear >= 1)
                startShift(d, 1, 0.1f);
            else if (d.speedKmh < 100.0f || forward > 0.0f)
                startShift(d, 1, 0.15f);
        }
    } else if (!(d.controlFlags & PHY_CONTROL_CLUTCH)) {
        const uint32_t g = d.gear;
        const float upAt = g >= 1 && g <= PHY_GEARS ? d.upshiftKmh[g - 1] : 0.0f;
        if (g >= 1 && g < d.gearCount && v >= upAt) {
            startShift(d, 1, car->playerType == PHY_PLAYER_COMPUTER ? 0.1f : 0.15f);
        } else if (g == 1 && d.throttle <= 0.1f && d.brake > 0.3f && (d.speedKmh < 0.25f || forward < 0.0f)) {
            startShift(d, 2, 0.15f);
        } else if (g > 1 && d.throttle <= 0.1f && v < 0.75f * upAt) {
            // Off the throttle the box drops one gear once the speed is below three quarters of
            // this gear's upshift speed and the revs are low enough not to overshoot. Outside
            // class 0, first gear also waits for less than 40 km/h.
            const float limit = car->carClass == 0 ? 6500.0f : car->carClass == 1 ? 4000.0f : 10000.0f;
            if (d.engineRpm < limit && (g != 2 || car->carClass == 0 || d.speedKmh < 40.0f))
                d.shiftState = 2; // completes on the next step
        } else if (g > 1 && d.throttle > 0.1f && v < 0.75f * d.upshiftKmh[g - 2]) {
            // Under throttle the box may drop several gears at once, without a shift delay. With
            // upshift speeds 60, 100, 140 and 180, gear 5 at 80 km/h finds 0.75 * 100 = 75 as the
            // highest mark not above the speed, so j = 2 and gear 3 is chosen. If none fits, it is
            // first gear.
            uint32_t j = 0;
            for (uint32_t k = g - 2; k >= 1; --k)
                if (d.upshiftKmh[k - 1] * 0.75f <= v) {
                    j = k;
                    break;
                }
            d.gear = j + 1;
            // This change doesn't pass through skipFaulty, so faulty gears are stepped over here,
            // always upwards.
            if (isHuman(car) && d.gear == 2 && (car->gearboxFaults & 4))
                d.gear = 3;
            if (isHuman(car) && d.gear == 4 && (car->gearboxFaults & 8) && car->carClass == 0)
                d.gear = 5;
        } else if (g == 0 && d.brake > 0.3f && (d.speedKmh < 0.25f || forward > 0.0f)) {
            startShift(d, 1, 0.15f);
        }
    }

    if (isHuman(car) && (car->gearboxFaults & 2) && d.speedKmh > 10.0f && d.shiftState == 0) {
        car->jumpCountdown = std::max(car->jumpCountdown - dt, 0.0f);
        if (car->jumpCountdown == 0.0f) {
            // The gear choice and the next wait share the same low bits: a remainder of 0 may jump
            // and waits 0 or 4 s, 1 may drop a gear and waits 1 or 5 s, and 2 or 3 only wait.
            const uint32_t r = phy_Rand();
            if ((r & 3) == 0 && d.gear >= 1 && d.gear < d.gearCount)
                startShift(d, car->carClass == 0 ? 1 : 2, 0.1f);
            else if ((r & 3) == 1 && d.gear > 1)
                startShift(d, 2, 0.1f);
            car->jumpCountdown = float(r & 7);
        }
    }
}

void phy_SetGear(PHY_CAR* car, uint32_t gear)
{
    // A running shift steps on from the current gear when its timer ends, so a gear set meanwhile
    // would be moved once more. Such a request is dropped, not queued.
    if (car->dyn.shiftState == 0 && gear <= car->dyn.gearCount)
        car->dyn.gear = gear;
}

void phy_AirForce(PHY_DYNAMICS* dyn)
{
    // The force is a world one: the drag opposes the world velocity (the
    // body-frame one would push a car heading along x sideways), the
    // down-force follows the forward speed along the body's up axis.
    const float* v = dyn->velocity;
    const float k = dyn->airKZZ;
    const float u = dyn->bodyVelocity[2];
    GE_VECTOR up{0.0f, 1.0f, 0.0f};
    if (dyn->bodyTransform)
        up = dyn->bodyTransform->yAxis;
    const float down = -u * u * dyn->airKZY;
    dyn->externalForce[0] = -std::fabs(v[0]) * v[0] * k + up.x * down;
    // Gravity is 12 per unit of mass here. The three components are assigned, not added, so any
    // earlier external force is replaced.
    dyn->externalForce[1] = -12.0f * dyn->mass - std::fabs(v[1]) * v[1] * k + up.y * down;
    dyn->externalForce[2] = -std::fabs(v[2]) * v[2] * k + up.z * down;
}

void phy_ClearForces(PHY_CAR* car)
{
    PHY_DYNAMICS& d = car->dyn;
    // The loop variable is a pointer, so the size is spelled out; sizeof(block) would be that of
    // the pointer.
    for (float* block : {d.externalForce, d.totalForce, d.bodyForce, d.torque})
        std::memset(block, 0, 3 * sizeof(float));
}

uint32_t phy_CarStep(PHY_CAR* car, uint32_t mode, float dt)
{
    PHY_DYNAMICS& d = car->dyn;
    // Must come first, as tyre wear, steering and gearbox all read it. It has no sign; code that
    // needs the direction reads bodyVelocity[2].
    d.speedKmh = std::fabs(d.bodyVelocity[2]) * 3.6f;
    if (isHuman(car))
        tyreWear(car, dt);
    controls(car, dt);
    phy_GearboxStep(car, car->controls.buttons, dt);
    if (isHuman(car))
        faultEvents(car, dt);
    driveAndBrakes(car, mode, dt);
    phy_AirForce(&d);
    return 1;
}
