/*
 * Measures where a car stands against its line and the track edges, and wears its tyres.
 * cpu_PathPositionUpdate turns lineDistance into a line point and a heading, then derives the
 * signed lateral offset and the body point offsets from them. cpu_WheelSurfaceWearUpdate adds up
 * wear in the driver state and writes scaled copies to the car. It reads the shared step mode, so
 * cpu_SetStepMode has to run first; until then the mode is 0 and wear is cleared.
 */
#include "ai/line_tracking.h"

#include "ai/car_access_detail.h"
#include "ai/racing_line.h"
#include "ai/track_data.h"

#include <cmath>
#include <cstring>

namespace {

struct LineTrackingState {
    uint32_t stepMode;
};
LineTrackingState s_lineTracking;

// The surface kinds that count as the road: off them the tyres wear.
bool roadSurface(uint32_t kind) { return kind == 0 || kind == 2 || kind == 4 || kind == 5 || kind == 12 || kind == 19; }

void addCapped(float& value, float amount, float cap)
{
    value += amount;
    if (value > cap)
        value = cap;
}

} // namespace

void cpu_SetStepMode(uint32_t mode) { s_lineTracking.stepMode = mode; }
uint32_t cpu_StepMode() { return s_lineTracking.stepMode; }

void cpu_PathPositionUpdate(PHY_CAR* car, float)
{
    PHY_DRIVER& d = car->driver;
    const AI_PATH* path = car->line ? car->line : ai_MainPath();
    ai_PathGetPos(path, d.linePoint, car->lineDistance);
    d.linePoint[1] = 0.0f;

    float body[3];
    ai_detail::bodyPosition(car, body);
    d.offsetVector[0] = body[0] - d.linePoint[0];
    d.offsetVector[1] = 0.0f;
    d.offsetVector[2] = body[2] - d.linePoint[2];
    d.lateralOffset = vec_LengthXZ(d.offsetVector);

    // When reversed, the heading is taken towards one unit less lap distance, and the two edges
    // swap with it so that their order matches the heading.
    const bool reversed = ai_TrackDirection() > 0;
    float ahead[3];
    ai_PathGetPos(path, ahead, car->lineDistance + (reversed ? -1.0f : 1.0f));
    float* edge = car->trackWidth;
    if (reversed)
        ai_TrackWidthAt(path, &edge[1], car->lineDistance, &edge[0]);
    else
        ai_TrackWidthAt(path, &edge[0], car->lineDistance, &edge[1]);
    d.heading[0] = ahead[0] - d.linePoint[0];
    d.heading[1] = 0.0f;
    d.heading[2] = ahead[2] - d.linePoint[2];

    // The length has no side; the cross product with the heading supplies it as the sign.
    if (vec_CrossXZ(d.heading, d.offsetVector) >= 0.0f)
        d.lateralOffset = -d.lateralOffset;

    // The line's right-hand direction in the body's axes.
    const float right[3] = {d.heading[2], 0.0f, -d.heading[0]};
    const TMAT3* t = ai_detail::bodyTransform(car);
    static const TMAT3 kIdentity = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
    const TMAT3& m = t ? *t : kIdentity;
    const GE_VECTOR* rows[3] = {&m.xAxis, &m.yAxis, &m.zAxis};
    float across[3];
    for (int k = 0; k < 3; ++k)
        across[k] = rows[k]->x * right[0] + rows[k]->y * right[1] + rows[k]->z * right[2];
    const float length = std::sqrt(across[0] * across[0] + across[1] * across[1] + across[2] * across[2]);
    for (int p = 0; p < 4; ++p) {
        // If the two line points coincide there is no direction, and the division below would give
        // NaN.
        if (!(length > 0.0f)) {
            d.bodyPointOffset[p] = 0.0f;
            continue;
        }
        const float* r = car->referencePoint[p];
        float world[3];
        world[0] = r[0] * m.xAxis.x + r[1] * m.yAxis.x + r[2] * m.zAxis.x + d.offsetVector[0];
        world[1] = r[0] * m.xAxis.y + r[1] * m.yAxis.y + r[2] * m.zAxis.y + d.offsetVector[1];
        world[2] = r[0] * m.xAxis.z + r[1] * m.yAxis.z + r[2] * m.zAxis.z + d.offsetVector[2];
        d.bodyPointOffset[p] = (world[0] * across[0] + world[1] * across[1] + world[2] * across[2]) / length;
    }
    // Edge distances 4 and 6 give 1: the middle lies 1 from the line towards the second edge.
    d.centreOffset = (edge[1] - edge[0]) * 0.5f;
    d.stepCounter = 0;
}

void cpu_WheelSurfaceWearUpdate(PHY_CAR* car, float dt)
{
    float* wear = car->driver.wear;
    // Returns before offSurfaceTime and the wear flag, which keep their values here.
    if (s_lineTracking.stepMode < CPU_WEAR_FROM_MODE) {
        std::memset(car->driver.wear, 0, sizeof car->driver.wear);
        std::memset(car->wearOutput, 0, sizeof car->wearOutput);
        return;
    }
    const uint32_t* kind = car->wheelSurfaceKind;
    bool allSpin = true, allRoad = true;
    for (uint32_t w = 0; w < PHY_WHEELS; ++w) {
        allSpin = allSpin && kind[w] == CPU_SPIN_SURFACE;
        allRoad = allRoad && roadSurface(kind[w]);
    }
    if (allSpin && std::fabs(car->traction) > 0.6f) {
        float first = 0.0f, second = 0.0f;
        // Types 0 and 1 wear one pair three times as fast as the other; at 0.0015 per second the
        // 0.1 cap takes about 67 s.
        switch (ai_detail::driveType(car)) {
        case 0: first = 0.0015f, second = 0.0005f; break;
        case 1: first = 0.0005f, second = 0.0015f; break;
        case 2: first = second = 0.001f; break;
        default: break;
        }
        for (uint32_t w = 0; w < PHY_WHEELS; ++w)
            addCapped(wear[w], dt * (w < 2 ? first : second), 0.1f);
        addCapped(wear[4], dt * 0.0001f, 0.4f);
    }
    // One wheel off the road is enough. CPU_SPIN_SURFACE is not a road kind, so spinning there
    // above 20 km/h adds both amounts.
    if (!allRoad) {
        car->driver.offSurfaceTime += dt;
        if (ai_detail::speedKmh(car) > 20.0f) {
            for (uint32_t w = 0; w < PHY_WHEELS; ++w)
                addCapped(wear[w], dt * 0.0001f, 0.1f);
            addCapped(wear[4], dt * 0.0001f, 0.4f);
        }
    } else {
        car->driver.offSurfaceTime = 0.0f;
    }
    // Comparing with exact zero works because wear is cleared to 0 and otherwise only added to
    // here.
    if (wear[0] == 0.0f && wear[1] == 0.0f && wear[2] == 0.0f && wear[3] == 0.0f)
        return;
    car->physicsFlags |= CPU_WEAR_FLAG;
    for (uint32_t w = 0; w < PHY_WHEELS; ++w) {
        // With a wearScale of 1, wear 0.05 gives 0.5 and the 0.1 cap gives full output.
        const float out = wear[w] * car->wearScale * 10.0f;
        car->wearOutput[w] = out > 1.0f ? 1.0f : out;
    }
}
