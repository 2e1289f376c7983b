/*
 * Turns the physics state of a car into the transforms of its four wheel objects. The update first
 * moves the shown steering and spin angles on by dt; these two are kept in the car's dynamics
 * between frames. It then builds a position and three angles per wheel, turns all four wheels side
 * by side in SIMD lanes, and hands each finished matrix to its scene object. The small angle
 * functions at the end read the same set-up tables as the update, so they agree with what is
 * drawn.
 */
#include "physics/wheel_pose.h"

#include "foundation/error_reporter.h"
#include "physics/car_detail.h"
#include "physics/lanes.h"
#include "foundation/sim_math.h"
#include "scene/objects.h"

#include <algorithm>

namespace {

constexpr float kWheelPosePi = 3.1415927f;
// A whole number of turns (20), so taking it off leaves sine and cosine as they were while the
// angle stays small enough for float precision.
constexpr float kSpinWrap = 125.66371f; // 40 pi
constexpr float kSteerRate = 4.0f;      // rad/s the shown steering follows at

// Set-up indices to radians.
constexpr float kToeFront[17] = {-0.08f, -0.07f, -0.06f, -0.05f, -0.04f, -0.03f, -0.02f, -0.01f, 0.0f,
                                 0.01f,  0.02f,  0.03f,  0.04f,  0.05f,  0.06f,  0.07f,  0.08f};
constexpr float kToeRear[11] = {-0.05f, -0.04f, -0.03f, -0.02f, -0.01f, 0.0f, 0.01f, 0.02f, 0.03f, 0.04f, 0.05f};
constexpr float kCamber[7] = {0.0f, 0.017f, 0.033f, 0.05f, 0.067f, 0.083f, 0.1f};

template <size_t N>
float angleAt(const float (&table)[N], uint32_t index)
{
    return table[std::min<size_t>(index, N - 1)];
}

// Moves shown towards target by at most kSteerRate * dt and never past it. At dt = 0.016 the step
// is 0.064 rad, so a gap of 0.1 closes by 0.064, then by 0.036. dt must not be negative, since
// clamp needs its lower bound first.
void follow(float& shown, float target, float dt)
{
    const float step = kSteerRate * dt;
    shown += std::clamp(target - shown, -step, step);
}

} // namespace

void phy_WheelPoseUpdate(PHY_CAR* car, float dt)
{
    if (!car) {
        LOG_NULL_ARG();
        return;
    }
    PHY_DYNAMICS& d = car->dyn;
    const bool mode4 = car->drivingMode == 4;
    follow(d.shownSteer[0], d.steerAngle[0], dt);
    follow(d.shownSteer[1], d.steerAngle[1], dt);
    // In mode 4 both angles take a second step, so they follow at up to 8 rad/s.
    if (mode4) {
        follow(d.shownSteer[1], d.steerAngle[1], dt);
        follow(d.shownSteer[0], d.steerAngle[0], dt);
    }
    // The spin in rad/s at which a wheel rolls without slipping at the body's speed along z.
    const float roll = d.bodyVelocity[2] / d.wheelRadius;

    float tF = 0, tR = 0, cF = 0, cR = 0;
    // Without a set-up all four angles stay zero.
    if (const PHY_CARSETUP* s = d.setup) {
        tF = angleAt(kToeFront, s->toeFront);
        tR = angleAt(kToeRear, s->toeRear);
        cF = angleAt(kCamber, s->camberFront);
        cR = angleAt(kCamber, s->camberRear);
    }
    const float k = car->carClass >= 2 ? 0.5f : 1.0f;
    const float s1 = d.shownSteer[0], s2 = d.shownSteer[1];

    // Each wheel's camber, heading and spin angles, turned in that order.
    TMAT3 pose[PHY_WHEELS];
    // Camber, heading and spin, four wheels each, one after the other.
    float cosines[3 * PHY_WHEELS], sines[3 * PHY_WHEELS];
    for (uint32_t i = 0; i < PHY_WHEELS; ++i) {
        PHY_WHEEL& w = car->wheel[i];
        float s = w.spin;
        if (phy_WheelUndriven(d.driveType, i)) {
            // Bits 16 to 19 stand for wheels 0 to 3. With its bit set, a wheel is limited only in
            // the direction of roll: at roll 30 a spin of 45 shows as 30, while -10 stays. Only
            // the local copy changes, not the wheel's own spin.
            if (!(d.controlFlags & (1u << (16 + i))))
                s = std::max(std::min(s, roll), -roll);
            else
                s = roll > 0.0f ? std::min(s, roll) : std::max(s, roll);
        }
        float& a = d.spinAngle[i];
        a += s * dt;
        if (a > kSpinWrap)
            a -= kSpinWrap;
        if (a < -kSpinWrap)
            a += kSpinWrap;

        TMAT3 m{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
        m.position = {w.mount[0], w.mount[1] - w.tyreValue * w.compression + d.wheelRadius, w.mount[2]};
        if (i < 2 || mode4) {
            m.position.x += w.steerOffset[0];
            m.position.z += w.steerOffset[1];
        }
        float camber, heading, spin;
        // Wheels 0 and 3 face the other way, half a turn about y, so their spin is negated to roll
        // the same way as wheels 1 and 2.
        switch (i) {
        case 0: camber = -k * cF, heading = s1 - tF + kWheelPosePi, spin = -a; break;
        case 1: camber = k * cF, heading = tF + s2, spin = a; break;
        case 2:
            camber = mode4 ? k * cF : k * cR;
            // In mode 4 the rear wheels use the front toe and steer against the front wheel on
            // their side.
            heading = mode4 ? tF - s2 : tR;
            spin = a;
            break;
        default:
            camber = mode4 ? -k * cF : k * cR;
            heading = mode4 ? kWheelPosePi - tF - s1 : -tR;
            spin = -a;
            // The half turn is put into the starting axes here instead of the heading. Because it
            // comes before the camber turn it mirrors the tilt, which is why this camber is
            // positive where wheel 0 has a negative one.
            if (!mode4) {
                m.xAxis.x = -1.0f;
                m.zAxis.z = -1.0f;
            }
            break;
        }
        pose[i] = m;
        // Both arrays take the plain angles, which the calls below replace in place.
        cosines[i] = sines[i] = camber;
        cosines[PHY_WHEELS + i] = sines[PHY_WHEELS + i] = heading;
        cosines[2 * PHY_WHEELS + i] = sines[2 * PHY_WHEELS + i] = spin;
    }
    // The twelve sines and cosines eight and four at a time, then the turns.
    sim_Cos8(cosines);
    sim_Cos4(cosines + 8);
    sim_Sin8(sines);
    sim_Sin4(sines + 8);
    // The three turns of the four wheels side by side, each lane with the
    // one-wheel turns' operations (turnZ, turnY, turnX) in order.
    F4 x[3] = {lanes4(pose, [](const TMAT3& m) { return m.xAxis.x; }),
               lanes4(pose, [](const TMAT3& m) { return m.xAxis.y; }),
               lanes4(pose, [](const TMAT3& m) { return m.xAxis.z; })};
    F4 y[3] = {lanes4(pose, [](const TMAT3& m) { return m.yAxis.x; }),
               lanes4(pose, [](const TMAT3& m) { return m.yAxis.y; }),
               lanes4(pose, [](const TMAT3& m) { return m.yAxis.z; })};
    F4 z[3] = {lanes4(pose, [](const TMAT3& m) { return m.zAxis.x; }),
               lanes4(pose, [](const TMAT3& m) { return m.zAxis.y; }),
               lanes4(pose, [](const TMAT3& m) { return m.zAxis.z; })};
    const F4 cZ = load4(cosines), sZ = load4(sines);
    const F4 cY = load4(cosines + PHY_WHEELS), sY = load4(sines + PHY_WHEELS);
    const F4 cX = load4(cosines + 2 * PHY_WHEELS), sX = load4(sines + 2 * PHY_WHEELS);
    // Each turn mixes whole axes, so it acts about the wheel's own, already turned axis; the order
    // therefore matters. The old values are copied first because both results need them.
    for (int k = 0; k < 3; ++k) {
        const F4 x0 = x[k], y0 = y[k];
        x[k] = x0 * cZ + y0 * sZ;
        y[k] = y0 * cZ - x0 * sZ;
    }
    for (int k = 0; k < 3; ++k) {
        const F4 x0 = x[k], z0 = z[k];
        x[k] = x0 * cY - z0 * sY;
        z[k] = z0 * cY + x0 * sY;
    }
    // Spin comes last and leaves the x axis alone, so the wheel rolls about its cambered and
    // steered axle.
    for (int k = 0; k < 3; ++k) {
        const F4 y0 = y[k], z0 = z[k];
        y[k] = y0 * cX + z0 * sX;
        z[k] = z0 * cX - y0 * sX;
    }
    float out[9][4];
    for (int k = 0; k < 3; ++k) {
        store4(out[k], x[k]);
        store4(out[3 + k], y[k]);
        store4(out[6 + k], z[k]);
    }
    // Only the axes are written back; the position set earlier stays.
    for (uint32_t i = 0; i < PHY_WHEELS; ++i) {
        TMAT3& m = pose[i];
        m.xAxis = {out[0][i], out[1][i], out[2][i]};
        m.yAxis = {out[3][i], out[4][i], out[5][i]};
        m.zAxis = {out[6][i], out[7][i], out[8][i]};
        ge_ObjectSetMatrix(car->wheel[i].object, &m);
    }
}

// Step 8 is zero toe; steps 0 and 16 are the ends, -0.08 and 0.08.
float phy_ToeFrontAngle(uint32_t step) { return angleAt(kToeFront, step); }

// Zero toe is step 5 here, not 8 as at the front.
float phy_ToeRearAngle(uint32_t step) { return angleAt(kToeRear, step); }

float phy_CamberAngle(uint32_t step) { return angleAt(kCamber, step); }
