// The wheel loop: the four tyres of a body step, their contact, slip, grip
// and forces worked four lanes side by side, then summed into the body
// wheel by wheel in order, so every sum keeps the scalar loop's bits.
#include "physics/wheel_loop.h"

#include "foundation/sim_math.h"
#include "physics/car_detail.h"
#include "physics/lanes.h"
#include "physics/physics.h"
#include "physics/race_start.h"
#include "physics/tuning.h"
#include "physics/tyre.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

uint32_t classColumn(const PHY_CAR* car) { return car->carClass < 2 ? car->carClass : 2; }

// How far a wheel may slip sideways before it lets go.
float slideThreshold(const PHY_CAR* car, uint32_t wheel)
{
    const PHY_CARSETUP* s = car->dyn.setup;
    if (car->playerType != PHY_PLAYER_HUMAN || !s)
        return 0.04f;
    static const float K[7] = {0.0f, 0.017f, 0.033f, 0.05f, 0.067f, 0.083f, 0.1f};
    static const float E[3] = {0.00275f, 0.0f, -0.00275f};
    static const float C[2][3] = {{0.0275f, 0.0226f, 0.0275f}, {0.0176f, 0.0211f, 0.0176f}};
    static const float D[2][3] = {{0.0274f, 0.0225f, 0.0425f}, {0.0176f, 0.021f, 0.0325f}};
    const uint32_t setting = s->antiSpinSystem == 1 ? 1 : 0;
    const uint32_t col = classColumn(car);
    const float wi = 0.0f; // the per-wheel set-up words are not kept in the car record
    if (wheel < 2)
        return K[std::min(s->camberFront, 6u)] * 0.125f + E[std::min(s->rideheightFront, 2u)] + wi * 0.0625f +
               C[setting][col] - 0.00625f;
    return D[setting][col] - wi * 0.03125f + K[std::min(s->camberRear, 6u)] * 0.125f +
           E[std::min(s->rideheightRear, 2u)] - 0.008375f;
}

float launchFactor(const PHY_CAR* car, uint32_t mode, float slip)
{
    const PHY_DYNAMICS& d = car->dyn;
    if (car->playerType != PHY_PLAYER_HUMAN || mode != 5 || (car->carFlags & PHY_CARFLAG_ASSISTS))
        return 1.0f;
    const bool setting = d.setup && d.setup->antiSpinSystem == 1;
    const float s = std::fabs(slip);
    if (car->carClass == 1) {
        if (setting ? (d.throttle > 0.25f && (d.gear == 1 || d.gear == 2) && s > 0.00625f)
                    : (d.throttle > 0.75f && d.gear == 1 && s > 0.00625f))
            return 0.37735847f;
    } else if (car->carClass != 0) {
        if (d.throttle > (setting ? 0.5f : 0.75f) && d.gear >= 1 && d.gear <= 3 && s > 0.00625f)
            return 0.4f;
    } else if (d.speedKmh < 40.0f && d.throttle > (setting ? 0.25f : 0.5f) && d.gear == 1 && s > 0.05f) {
        return d.driveType == 1 ? 0.2857143f : d.driveType == 2 ? 0.6666667f : 0.8888889f;
    }
    return 1.0f;
}

// The sines and cosines of the four steer angles, taken again only when an
// angle changed: the functions are pure, the same bits give the same bits.
// Kept out of line, where it leaves the wheel loop's own code as it was.
[[gnu::noinline]] void steerSinCos(PHY_DYNAMICS& d, const float steer[PHY_WHEELS], float sines[PHY_WHEELS],
                                   float cosines[PHY_WHEELS])
{
    const size_t size = PHY_WHEELS * sizeof(float);
    if (d.steerTrigSet && std::memcmp(d.steerTrigOf, steer, size) == 0) {
        std::memcpy(sines, d.steerSin, size);
        std::memcpy(cosines, d.steerCos, size);
        return;
    }
    std::memcpy(sines, steer, size);
    std::memcpy(cosines, steer, size);
    sim_Sin4(sines);
    sim_Cos4(cosines);
    std::memcpy(d.steerTrigOf, steer, size);
    std::memcpy(d.steerSin, sines, size);
    std::memcpy(d.steerCos, cosines, size);
    d.steerTrigSet = 1;
}

// Each wheel's slip tangent with its arc tangent, for the drivetrain's next step.
[[gnu::noinline]] void keepSlipAtans(PHY_CAR* car, const float slipTan[PHY_WHEELS], const float atans[PHY_WHEELS])
{
    for (uint32_t i = 0; i < PHY_WHEELS; ++i) {
        PHY_WHEEL& w = car->wheel[i];
        w.slipAtanOf = slipTan[i];
        w.slipAtan = atans[i];
        w.slipAtanSet = 1;
    }
}

// What the whole loop reads of the car before its first step.
struct LoopStart {
    float S, L;       // how much the yaw terms count (0 below 25 km/h), the slip ratio's limit
    float R, k;       // the wheel's radius and the inverse of its inertia
    float omega[3];   // the body's angular velocity, in its axes
    float vBody[3];   // the body's velocity, in its axes
};

// The steered wheels' angles (the rear ones in four-wheel steering), the
// contact point's offset factor, and their sines and cosines.
struct Steering {
    float steer[PHY_WHEELS] = {}, sin[PHY_WHEELS], cos[PHY_WHEELS], k[PHY_WHEELS] = {};
};

void steerAngles(PHY_CAR* car, Steering* s)
{
    PHY_DYNAMICS& d = car->dyn;
    for (uint32_t i = 0; i < PHY_WHEELS; ++i) {
        const bool front = i < 2;
        if (front || car->drivingMode == 4) {
            float kk = phy_Tune.steerTweak;
            if (front) {
                s->steer[i] = d.steerAngle[i];
                if (i == 1)
                    kk = -kk;
            } else {
                s->steer[i] = d.steerAngle[i == 2 ? 1 : 0];
                if (i == 2)
                    kk = -kk;
            }
            s->k[i] = kk;
        }
    }
    steerSinCos(d, s->steer, s->sin, s->cos);
}

// Every touching tyre's contact and slip, the four wheels side by side (a
// lane each, a wheel in the air left out at the end).
struct ContactLanes {
    unsigned on;          // bit i: wheel i touches
    unsigned steeredBits; // the front wheels, and the rear ones too in four-wheel steering
    M4 onLane, steeredLane;
    F4 dx, dz;                 // the contact point's move by the steering
    F4 mountX, mountZ;         // the mount, where a wheel in the air hangs
    F4 cx, cy, cz;             // the contact point, in the body's axes
    F4 a;                      // the steer angle
    F4 vcx, vcy, vcz;          // the contact point's velocity
    F4 nx, ny, nz;             // the ground's unit normal
    F4 N;                      // the tyre's load
    F4 latX, latY, latZ;       // across the tyre, along the ground
    F4 rx, ry, rz;             // along the tyre, along the ground
    F4 vLong, vLat, t, spin, rim, ratio; // the slip: speeds, tangent, spin, ratio
};

ContactLanes contactLanes(const PHY_CAR* car, const Steering& s, const LoopStart& at, float dt)
{
    const PHY_DYNAMICS& d = car->dyn;
    const TMAT3& m = *d.bodyTransform;
    ContactLanes c;
    const PHY_WHEEL* wh = car->wheel;
    c.on = (d.controlFlags >> 16) & 15u;
    c.onLane = m4(c.on);
    c.steeredBits = car->drivingMode == 4 ? 15u : 3u;
    c.steeredLane = m4(c.steeredBits);
    const M4 steeredLane = c.steeredLane;
    const F4 zero = f4(0.0f), one = f4(1.0f);
    // Contact point, moved by the steering.
    const F4 kk = load4(s.k), sinA = load4(s.sin), cosA = load4(s.cos);
    c.dx = (one - cosA) * kk;
    const F4 dzSteer = kk * sinA;
    c.dz = select(steeredLane, dzSteer, zero);
    c.mountX = lanes4(wh, [](const PHY_WHEEL& w) { return w.mount[0]; });
    c.mountZ = lanes4(wh, [](const PHY_WHEEL& w) { return w.mount[2]; });
    const F4 cx = c.cx = select(steeredLane, c.mountX + c.dx, c.mountX);
    const F4 cy = c.cy = lanes4(wh, [](const PHY_WHEEL& w) { return w.mount[1] - w.compression * phy_WheelTravel(w); });
    const F4 cz = c.cz = select(steeredLane, c.mountZ + dzSteer, c.mountZ);
    c.a = select(steeredLane, load4(s.steer), zero);
    // vBody + omega x c.
    const F4 vcx = c.vcx = f4(at.vBody[0]) + (f4(at.omega[1]) * cz - f4(at.omega[2]) * cy);
    const F4 vcy = c.vcy = f4(at.vBody[1]) + (f4(at.omega[2]) * cx - f4(at.omega[0]) * cz);
    const F4 vcz = c.vcz = f4(at.vBody[2]) + (f4(at.omega[0]) * cy - f4(at.omega[1]) * cx);
    // The ground's normal in the body's axes, made unit (straight up without length).
    const F4 gx = lanes4(wh, [](const PHY_WHEEL& w) { return w.groundNormal[0]; });
    const F4 gy = lanes4(wh, [](const PHY_WHEEL& w) { return w.groundNormal[1]; });
    const F4 gz = lanes4(wh, [](const PHY_WHEEL& w) { return w.groundNormal[2]; });
    const F4 bx = toBody4(m, 0, gx, gy, gz), by = toBody4(m, 1, gx, gy, gz), bz = toBody4(m, 2, gx, gy, gz);
    const F4 bl = sqrt4(bx * bx + by * by + bz * bz);
    const M4 bLong = bl > f4(1e-12f);
    const F4 bk = one / bl;
    const F4 nx = c.nx = select(bLong, bx * bk, zero);
    const F4 ny = c.ny = select(bLong, by * bk, one);
    const F4 nz = c.nz = select(bLong, bz * bk, zero);
    F4 N = max4(zero, -lanes4(wh, [](const PHY_WHEEL& w) { return w.load; }));
    c.N = select(ny < f4(0.9635f), N * max4(ny * ny, f4(0.25f)), N);
    // The lateral direction: across the steered wheel, then along the ground.
    const F4 Z = cz - f4(wh[3].mount[2], wh[3].mount[2], wh[0].mount[2], wh[0].mount[2]);
    const F4 X = cosA / sinA * (Z - c.dz) - cx;
    const M4 turned = steeredLane && (c.a != zero);
    const M4 leftOf = X <= zero;
    F4 lx = select(turned, select(leftOf, -X, X), one);
    const F4 ly = zero;
    F4 lz = select(turned, select(leftOf, Z, -Z), zero);
    const F4 ln = lx * nx + ly * ny + lz * nz;
    const F4 ax = lx - nx * ln, ay = ly - ny * ln, az = lz - nz * ln;
    const F4 al = sqrt4(ax * ax + ay * ay + az * az);
    const M4 alongLong = al > f4(1e-12f);
    const F4 ak = one / al;
    F4 latX = ax * ak, latY = ay * ak, latZ = az * ak;
    // The fallback (across the ground's normal) only when the steered
    // direction has no length along the ground.
    if (bits4(!alongLong) & c.on) {
        const F4 fx = ny * one - nz * zero, fy = nz * zero - nx * one, fz = nx * zero - ny * zero;
        const F4 fl = sqrt4(fx * fx + fy * fy + fz * fz);
        const M4 fLong = fl > f4(1e-12f);
        const F4 fk = one / fl;
        latX = select(alongLong, latX, select(fLong, fx * fk, one));
        latY = select(alongLong, latY, select(fLong, fy * fk, zero));
        latZ = select(alongLong, latZ, select(fLong, fz * fk, zero));
    }
    c.latX = latX;
    c.latY = latY;
    c.latZ = latZ;
    // roll = lat x n.
    const F4 rx = c.rx = latY * nz - latZ * ny, ry = c.ry = latZ * nx - latX * nz, rz = c.rz = latX * ny - latY * nx;
    const F4 vLong = c.vLong = vcx * rx + vcy * ry + vcz * rz;
    const F4 vLat = c.vLat = vcx * latX + vcy * latY + vcz * latZ;
    // The tread takes up a new slip over a distance rolled (1 / TireRelaxK,
    // some 0.62 m), not over a fixed time: relaxed per second, the slip
    // lagged 0.6 s at every speed and the yaw rang at each turn of the wheel.
    const F4 t0 = lanes4(wh, [](const PHY_WHEEL& w) { return w.slipTangent; });
    const F4 speed = abs4(vLong);
    const F4 across = -vLat / speed;
    const F4 relaxed = t0 + (across - t0) * f4(phy_Tune.tireRelaxK) * speed * f4(dt);
    const F4 creep = select(vLat >= zero, f4(-0.00001f), f4(0.00001f));
    c.t = select(speed > f4(3.0f), relaxed,
                 select(speed > f4(0.1f), across, select(abs4(vLat) <= f4(0.01f), creep, -vLat * f4(10.0f))));
    c.spin = lanes4(wh, [](const PHY_WHEEL& w) { return w.spin; });
    c.rim = f4(at.R) * c.spin - vLong;
    c.ratio = select(vLong != zero, c.rim / speed, c.rim * f4(100.0f));
    return c;
}

// What the effects read of each wheel: where it meets the ground (a wheel
// in the air hangs at its full travel) and how that point moves.
void keepContacts(PHY_CAR* car, const ContactLanes& c)
{
    const F4 zero = f4(0.0f);
    const F4 hanging = lanes4(car->wheel, [](const PHY_WHEEL& w) { return w.mount[1] - phy_WheelTravel(w); });
    float out[8][4];
    store4(out[0], select(c.onLane, c.vLong, zero));
    store4(out[1], select(c.onLane, c.vLat, zero));
    store4(out[2], select(c.onLane, c.cx, c.mountX));
    store4(out[3], select(c.onLane, c.cy, hanging));
    store4(out[4], select(c.onLane, c.cz, c.mountZ));
    store4(out[5], select(c.onLane, c.vcx, zero));
    store4(out[6], select(c.onLane, c.vcy, zero));
    store4(out[7], select(c.onLane, c.vcz, zero));
    for (uint32_t i = 0; i < PHY_WHEELS; ++i) {
        PHY_WHEEL& w = car->wheel[i];
        w.contactSpeed[0] = out[0][i];
        w.contactSpeed[1] = out[1][i];
        for (int k = 0; k < 3; ++k) {
            w.contactLocal[k] = out[2 + k][i];
            w.contactVelocity[k] = out[5 + k][i];
        }
    }
}

// The slips the tyres' functions read (zeros for a wheel in the air), each
// touching wheel's kept in its record with the steering's offset.
struct Slips {
    float slipRatio[PHY_WHEELS], slipTan[PHY_WHEELS], load[PHY_WHEELS];
};

Slips keepSlips(PHY_CAR* car, const ContactLanes& c)
{
    const F4 zero = f4(0.0f);
    float offsetX[PHY_WHEELS], offsetZ[PHY_WHEELS];
    store4(offsetX, c.dx);
    store4(offsetZ, c.dz);
    Slips s;
    store4(s.slipRatio, select(c.onLane, c.ratio, zero));
    store4(s.slipTan, select(c.onLane, c.t, zero));
    store4(s.load, select(c.onLane, c.N, zero));
    for (uint32_t i = 0; i < PHY_WHEELS; ++i) {
        if (!(c.on & (1u << i)))
            continue;
        PHY_WHEEL& w = car->wheel[i];
        if (c.steeredBits & (1u << i)) {
            w.steerOffset[0] = offsetX[i];
            w.steerOffset[1] = offsetZ[i];
        }
        w.slipTangent = s.slipTan[i];
        w.slipRatio = s.slipRatio[i];
    }
    return s;
}

// Each touching tyre's grip on its surface, and that grip times its load.
void wheelGrip(const PHY_CAR* car, uint32_t states, const float load[PHY_WHEELS], float grip[PHY_WHEELS],
              float gripLoads[PHY_WHEELS])
{
    const PHY_DYNAMICS& d = car->dyn;
    for (uint32_t i = 0; i < PHY_WHEELS; ++i) {
        if (!phy_WheelTouching(d, i))
            continue;
        const PHY_WHEEL& w = car->wheel[i];
        float mu = 1.0f;
        if (w.surface >= 0 && w.surface < 32) {
            const float* row = phy_SurfaceRow(w.surface, d.tyreType);
            if (row) {
                mu = row[0] + car->wetGrip * 0.7f * row[1];
                if (((states >> (4 * i)) & 15u) == 2)
                    mu *= row[2];
            }
        }
        if (w.surface == 1)
            mu *= d.tyreGrip;
        grip[i] = mu;
        gripLoads[i] = mu * load[i];
    }
}

// Each wheel's grip state: gripping (nibble 1) lets go past its slide
// threshold, sliding (2) takes hold again below it; a sliding wheel that has
// all but stopped grips.
struct GripStates {
    uint32_t nibbles[PHY_WHEELS];
    unsigned active = 0, gripping = 0; // bit i: wheel i grips or slides; grips
    unsigned onSurface1 = 0; // bit i: a touching wheel up to i is on surface 1
};

GripStates gripStates(const PHY_CAR* car, uint32_t states, const ContactLanes& c, const float alphas[PHY_WHEELS],
                      float L)
{
    float threshold[PHY_WHEELS];
    for (uint32_t i = 0; i < PHY_WHEELS; ++i)
        threshold[i] = slideThreshold(car, i);
    const F4 absSpin = abs4(c.spin), absLong = abs4(c.vLong), absLat = abs4(c.vLat), absRatio = abs4(c.ratio);
    const F4 absAlpha = abs4(load4(alphas)), limit = c.N * load4(threshold) / f4(2048.0f);
    const unsigned still = bits4(absSpin <= f4(0.05f) && absLat <= f4(0.05f));
    const unsigned letsGo = bits4(absAlpha > limit || absRatio > f4(L));
    const unsigned takesHold =
        bits4((absAlpha < limit || absLat < f4(0.1f)) && (absRatio < f4(L) || absLong < f4(0.1f)));
    const unsigned stops = bits4(absSpin < f4(0.05f) && absLat < f4(0.05f));
    GripStates g;
    unsigned surface1 = 0;
    for (uint32_t i = 0; i < PHY_WHEELS; ++i) {
        uint32_t nibble = (states >> (4 * i)) & 15u;
        const unsigned bit = 1u << i;
        if (c.on & bit) {
            if (nibble == 1 && !(still & bit)) {
                if (letsGo & bit)
                    nibble = 2;
            } else if (nibble == 2) {
                if (takesHold & bit)
                    nibble = 1;
            }
            if (nibble == 1 || nibble == 2) {
                g.active |= bit;
                if (nibble == 2 && (stops & bit))
                    nibble = 1;
                if (nibble == 1)
                    g.gripping |= bit;
            }
            // Any touching wheel so far on surface 1 holds the front wheels' braking.
            if (car->wheel[i].surface == 1)
                surface1 = 1;
            if (surface1)
                g.onSurface1 |= bit;
        }
        g.nibbles[i] = nibble;
    }
    return g;
}

// What each wheel adds to the body, worked side by side: its force and
// moments, the sideways push of its grip left over, its yaw.
struct WheelSums {
    float Fx[4], Fy[4], Fz[4], Mx[4], My[4], Mz[4], Lx[4], Lz[4], fx[4], mz[4];
    float lateralGrip[PHY_WHEELS], push[PHY_WHEELS], yaw[PHY_WHEELS];
    unsigned pushes; // bit i: wheel i's push counts
};

WheelSums wheelSums(PHY_CAR* car, const ContactLanes& c, const TYRE_FORCES4& forces, const GripStates& g,
                    const float grip[PHY_WHEELS], const float gripLoads[PHY_WHEELS], const LoopStart& at, float dt)
{
    PHY_DYNAMICS& d = car->dyn;
    const F4 zero = f4(0.0f), one = f4(1.0f);
    const F4 absSpin = abs4(c.spin), absLong = abs4(c.vLong), absLat = abs4(c.vLat);
    const F4 a = c.a, cx = c.cx, cy = c.cy, cz = c.cz;
    WheelSums sums;
    const M4 activeLane = m4(g.active), front = m4(3u), rearSteer = m4(c.steeredBits & 12u);
    F4 fx = select(activeLane, load4(forces.fx), zero);
    F4 fy = select(activeLane, load4(forces.fy), zero);
    const F4 mz = select(activeLane, load4(forces.mz), zero);
    fx = select(absSpin < f4(0.1f) && absLong < f4(0.1f), fx * (absLong * f4(10.0f)), fx);
    fy = select(absLat < f4(0.0625f), fy * (absLat * f4(16.0f)), fy);
    const F4 gripLoad = load4(gripLoads), mu = load4(grip);
    store4(sums.lateralGrip, select(gripLoad > zero, min4(abs4(fy) / gripLoad, one), zero));
    fx = select(front && m4(g.onSurface1), max4(fx, f4(-8000.0f)), fx);
    // No more than half of what would stop the tread slipping in one step:
    // near rest full grip would overshoot every step and the car would
    // chatter instead of standing still. The same give for every wheel.
    const float give = (at.R * at.R * at.k + 4.0f * d.invMass) * dt;
    const F4 most = f4(0.5f) * abs4(c.rim) / f4(give);
    fx = select(fx < -most, -most, select(most < fx, most, fx));
    // The grip left over pushes the body sideways.
    F4 G = gripLoad - abs4(fy);
    sums.pushes = bits4(activeLane && G != zero && absLat >= f4(0.0625f));
    G = min4(G, f4(10000.0f));
    // The body's slip angle, only where a push or a sliding tyre reads it.
    if ((sums.pushes | (g.active & ~g.gripping)) && !d.bodySlipTaken) {
        d.bodySlipAngle = sim_Atan(d.bodySlipTangent);
        d.bodySlipTaken = 1;
    }
    const F4 share = min4(f4(std::fabs(d.bodySlipAngle) + 0.25f), one) * G;
    store4(sums.push, select(fy > zero, share, -share));
    // The yaw: a gripping tyre's steady one, a sliding tyre's aligning moment,
    // each with the steering's turn.
    const F4 forward = f4(at.vBody[2] > 0.0f ? 1.0f : -1.0f);
    F4 yawGrip = select(f4(d.angularMomentum[1]) >= zero, -mu, mu) * f4(phy_TwScaled.staMY);
    const F4 steerGrip = forward * a * mu * f4(phy_TwScaled.staSteer);
    yawGrip = select(front, yawGrip + steerGrip, select(rearSteer, yawGrip - steerGrip, yawGrip));
    const F4 turn = f4(std::fabs(d.bodySlipAngle) + 0.25f) * f4(phy_TwScaled.kinSteer) * mu * a;
    const F4 steerSlide = forward * turn;
    const F4 yawSlide = select(front, mz + steerSlide, select(rearSteer, mz - steerSlide, mz));
    store4(sums.yaw, select(m4(g.gripping), yawGrip, yawSlide) * f4(at.S));
    // The tyre's force on the body and its moment about the centre.
    const F4 susp = lanes4(car->wheel, [](const PHY_WHEEL& w) { return w.suspensionForce; });
    const F4 Fx = c.latX * fy + c.rx * fx + c.nx * susp;
    const F4 Fy = c.latY * fy + c.ry * fx + c.ny * susp;
    const F4 Fz = c.latZ * fy + c.rz * fx + c.nz * susp;
    store4(sums.Fx, Fx);
    store4(sums.Fy, Fy);
    store4(sums.Fz, Fz);
    store4(sums.Mx, cy * Fz - cz * Fy);
    store4(sums.My, cz * Fx - cx * Fz);
    store4(sums.Mz, cx * Fy - cy * Fx);
    store4(sums.Lx, -cy * Fx);
    store4(sums.Lz, -cy * Fz);
    store4(sums.fx, fx);
    store4(sums.mz, mz);
    return sums;
}

// Summed into the body wheel by wheel, in order; each wheel's spin takes
// its tyre's force back, and the wheel states their new nibbles.
void sumIntoBody(PHY_CAR* car, uint32_t mode, float dt, const ContactLanes& c, const GripStates& g,
                 const WheelSums& sums, const LoopStart& at)
{
    PHY_DYNAMICS& d = car->dyn;
    for (uint32_t i = 0; i < PHY_WHEELS; ++i) {
        PHY_WHEEL& w = car->wheel[i];
        const unsigned bit = 1u << i;
        float wheelFx = 0.0f;
        if (c.on & bit) {
            w.lateralGrip = sums.lateralGrip[i];
            if (g.active & bit) {
                if (sums.pushes & bit)
                    d.bodyForce[0] += sums.push[i];
                d.torque[1] += sums.yaw[i];
                if (i < 2)
                    car->steeringLoad += sums.mz[i];
            }
            wheelFx = sums.fx[i];
            const float launch = launchFactor(car, mode, w.slipRatio);
            d.bodyForce[2] *= launch;
            d.bodyForce[0] += sums.Fx[i];
            d.bodyForce[1] += sums.Fy[i];
            d.bodyForce[2] += sums.Fz[i];
            d.torque[0] += sums.Mx[i];
            d.torque[1] += sums.My[i];
            d.torque[2] += sums.Mz[i];
            d.loadMoment[0] += sums.Lx[i];
            d.loadMoment[1] += sums.Lz[i];
        } else {
            w.slipRatio = 0.0f;
        }
        if (!(w.brakeTorque >= 1000.0f && std::fabs(w.spin) >= 3.14f))
            w.spin -= at.R * wheelFx * at.k * dt;
        d.wheelStates = (d.wheelStates >> 4) | (g.nibbles[i] << 12);
    }
}

} // namespace

void phy_WheelLoop(PHY_CAR* car, uint32_t mode, float dt, uint32_t states)
{
    PHY_DYNAMICS& d = car->dyn;
    const float v = d.speedKmh;
    LoopStart at;
    at.S = v < 25.0f ? 0.0f : std::min((v - 25.0f) * 0.02f, 1.0f);
    at.L = 0.075f * at.S + 0.075f;
    std::memcpy(at.omega, d.angularVelocity, sizeof at.omega);
    std::memcpy(at.vBody, d.bodyVelocity, sizeof at.vBody);
    at.R = d.wheelRadius;
    at.k = phy_Tune.wheelInertia;
    d.wheelStates = 0;

    // The steered wheels' angles, then every tyre's slip up to the point
    // where the arc tangents and exponentials are due: those go four tyres at
    // a time (the tyres' functions are pure, so a wheel that turns out not to
    // need them costs nothing but a lane), and the forces follow wheel by
    // wheel in order.
    Steering steering;
    steerAngles(car, &steering);

    phy_WheelSpinStep4(car, dt);
    for (PHY_WHEEL& w : car->wheel)
        if (std::fabs(w.spin) < 3.14f && w.brakeTorque > 1000.0f)
            w.spin = 0.0f;

    const ContactLanes c = contactLanes(car, steering, at, dt);
    keepContacts(car, c);
    const Slips slips = keepSlips(car, c);
    float alphas[PHY_WHEELS];
    TYRE_SLIP4 tyres;
    tyre_Slip4(slips.slipRatio, slips.slipTan, slips.load, &tyres, alphas);
    keepSlipAtans(car, slips.slipTan, alphas);

    // Each tyre's grip, then the four tyres' forces side by side (a wheel in
    // the air costs a lane and its forces go unread).
    float grip[PHY_WHEELS] = {}, gripLoads[PHY_WHEELS] = {};
    wheelGrip(car, states, slips.load, grip, gripLoads);
    TYRE_FORCES4 forces;
    tyre_CombinedForce4(tyres, slips.load, gripLoads, &forces);

    const GripStates g = gripStates(car, states, c, alphas, at.L);
    const WheelSums sums = wheelSums(car, c, forces, g, grip, gripLoads, at, dt);
    sumIntoBody(car, mode, dt, c, g, sums, at);
}
