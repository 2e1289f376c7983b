#include "ai/drive_rules.h"

#include "foundation/sim_math.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t kLevels = 5;
constexpr uint32_t kTableTracks = 9;

// Pace by track (rows) and driver level (columns).
constexpr float kLevelPace[kTableTracks][kLevels] = {
    {0.9f, 0.95f, 1.0f, 1.11f, 1.22f}, {0.9f, 0.95f, 1.0f, 1.12f, 1.24f}, {0.9f, 0.95f, 1.0f, 1.1f, 1.2f},
    {0.9f, 0.95f, 1.0f, 1.1f, 1.2f},   {0.9f, 0.95f, 1.0f, 1.12f, 1.25f}, {0.9f, 0.95f, 1.0f, 1.15f, 1.3f},
    {0.9f, 0.95f, 1.0f, 1.15f, 1.3f},  {0.9f, 0.95f, 1.0f, 1.12f, 1.25f}, {0.9f, 0.95f, 1.0f, 1.1f, 1.2f},
};

// Stretches of a lap where the driver looks further ahead (open at both ends).
struct FarWindow {
    float from, to, factor;
};
struct FarRow {
    float otherwise;
    FarWindow windows[5];
    uint32_t count;
};
constexpr FarRow kFar[kTableTracks] = {
    {2.0f, {{1000, 1350, 5}}, 1},
    {2.0f, {}, 0},
    {2.0f, {{1000, 1200, 5}, {1400, 1600, 5}}, 2},
    {2.0f, {}, 0},
    {2.5f, {{300, 450, 5}, {600, 900, 10}, {1300, 1500, 8}}, 3},
    {2.5f, {{300, 450, 5}, {600, 900, 12}, {1750, 1950, 5}, {2400, 2500, 5}, {2650, 2800, 6}}, 5},
    {3.5f, {{900, 1000, 5}}, 1},
    {3.0f, {{300, 500, 7}}, 1},
    {2.5f, {{1500, 1800, 7}}, 1},
};

constexpr float kCountsAsNone = 125.0f; // a car ahead this far away is not seen at all

// Steps of the hands on the wheel: big and medium moves shrink with speed.
constexpr float kSteerBig = 0.15f, kSteerMedium = 0.05f, kSteerSpeedLoss = 0.000125f;

float sharpFactor(float lateralOffset, float most) { return 0.75f - std::min(std::fabs(lateralOffset) * 0.05f, most); }

} // namespace

float cpu_LookAhead(float speedKmh) { return speedKmh / 6.0f + 5.0f; }

float cpu_AheadWindow(float bend, float lookAhead) { return (3.0f - std::fabs(bend)) * lookAhead + 20.0f; }

float cpu_LevelFactor(uint32_t trackId, uint32_t level)
{
    if (trackId >= kTableTracks)
        return 1.0f;
    return kLevelPace[trackId][std::min(level, kLevels - 1)];
}

float cpu_MainLineTarget(float rawTarget, uint32_t trackId, uint32_t level)
{
    return rawTarget * (1.0f - (1.1f - cpu_LevelFactor(trackId, level)) * 0.5f);
}

float cpu_PitLineTarget(uint32_t trackId, uint32_t pitSubState, uint32_t pitFlag)
{
    const bool calledIn = pitSubState == 1 && pitFlag == 0;
    if (trackId == 8)
        return calledIn ? 30.0f : 40.0f;
    if ((trackId == 2 || trackId == 6) && calledIn)
        return 50.0f;
    return 60.0f;
}

float cpu_FarFactor(uint32_t trackId, float lapDistance)
{
    if (trackId >= kTableTracks)
        return 2.0f;
    const FarRow& row = kFar[trackId];
    for (uint32_t i = 0; i < row.count; ++i)
        if (lapDistance > row.windows[i].from && lapDistance < row.windows[i].to)
            return row.windows[i].factor;
    return row.otherwise;
}

float cpu_DriveTarget(const CPU_TARGET_CASE& in)
{
    float target = in.closeTraffic ? 20.0f : in.target;
    if (in.capAt60 && !in.straightStart)
        target = std::min(target, 60.0f);
    if (in.slowDown)
        target *= 0.9f;
    const bool passing = in.driveState == 3 || in.driveState == 4 || in.driveState == 6;
    if (in.pitLine) {
        if (in.sharpBend && target > 40.0f && in.driveState == 0)
            target *= sharpFactor(in.lateralOffset, 0.25f);
        return target;
    }
    if (!in.straightStart)
        target *= in.countBit ? in.paceFactor - in.lineOffset : in.paceFactor + in.lineOffset;
    if (in.offTrackClass == 4)
        return target > 100.0f ? target * 0.5f : target;
    if (target <= 60.0f)
        return target;
    if (in.sharpBend) {
        if (in.driveState == 0)
            target *= sharpFactor(in.lateralOffset, 0.25f);
        else if (passing)
            target *= sharpFactor(in.lateralOffset, 0.375f);
    } else if (passing) {
        target *= 1.0f - std::min(std::fabs(in.bend) * 0.65f, 0.175f);
    }
    return target;
}

float cpu_SteerWish(float cross, float dt, float gain)
{
    const float size = std::fabs(cross * dt * gain);
    return cross > 0.0f ? size : cross < 0.0f ? -size : 0.0f;
}

float cpu_SteerTowards(float steering, float wish, float speedKmh, float dt)
{
    const float apart = std::fabs(wish - steering);
    if (apart == 0.0f)
        return steering;
    float move = 2.0f * dt;
    if (apart >= kSteerBig)
        move = (kSteerBig - speedKmh * kSteerSpeedLoss) * 200.0f * dt;
    else if (apart >= kSteerMedium)
        move = (kSteerMedium - speedKmh * kSteerSpeedLoss) * 200.0f * dt;
    return wish > steering ? steering + move : steering - move;
}

void cpu_SpeedControl(float* throttle, float* brake, float speedKmh, float target, float rise, float fall, float dt)
{
    if (speedKmh < target) {
        *brake = 0.0f;
        *throttle += rise * dt;
    } else if (speedKmh > target) {
        *throttle -= fall * dt;
        *brake += 0.3f * dt;
    }
}

void cpu_PitRates(uint32_t pitSubState, uint32_t pitFlag, float* rise, float* fall)
{
    const bool calledIn = pitSubState == 1 && pitFlag == 0;
    *rise = calledIn ? 1.0f : 0.2f;
    *fall = calledIn ? 1.5f : 0.3f;
}

void cpu_TrafficBrake(float* throttle, float* brake, float gap, float delta, uint32_t rows)
{
    if (!(delta > 0.0f))
        return;
    if (gap < 6.0f) {
        if (!(rows & CPU_BRAKE_ROW_NEAR))
            return;
        *throttle *= delta > 20.0f ? 0.2f : delta > 10.0f ? 0.25f : delta > 5.0f ? 0.5f : 0.5714f;
        *brake = 1.0f;
    } else if (gap < 10.0f) {
        if (!(rows & CPU_BRAKE_ROW_CLOSE))
            return;
        *throttle *= delta > 20.0f ? 0.2f : delta > 10.0f ? 0.3333f : delta > 5.0f ? 0.5714f : 0.6667f;
        *brake = 1.0f;
    } else if ((rows & CPU_BRAKE_ROW_FAR) && delta > 20.0f && gap > 10.0f && gap < 40.0f) {
        *throttle = 0.0f;
        *brake = 1.0f;
    }
}

CPU_SEEN_CAR cpu_SeeAhead(float gap, float window, float ownLateral, float itsLateral, float itsTendency,
                          float clearance)
{
    if (gap >= window)
        return {gap >= kCountsAsNone ? CPU_GAP_NONE : gap, 0, 0};
    const uint32_t blocked = std::fabs(itsLateral - ownLateral) < std::fabs(itsTendency) + clearance ? 1u : 0u;
    return {gap, blocked, itsLateral >= ownLateral ? 1u : 0u};
}

CPU_SEEN_CAR cpu_SeeBehind(float gap, float lookAhead, float ownLateral, float itsLateral, float clearance)
{
    if (gap >= 2.0f * lookAhead + 20.0f)
        return {CPU_GAP_NONE, 0, 0};
    const uint32_t blocked = std::fabs(itsLateral - ownLateral) < clearance ? 1u : 0u;
    return {gap, blocked, itsLateral >= ownLateral ? 1u : 0u};
}

uint32_t cpu_OffTrackClass(float place, float halfWidth)
{
    const float p = std::fabs(place);
    if (p < 0.5f * halfWidth)
        return 0;
    if (p < 0.8125f * halfWidth)
        return 1;
    if (p < 1.125f * halfWidth)
        return 2;
    if (p < 1.35f * halfWidth)
        return 3;
    return 4;
}

uint32_t cpu_BodyPointClass(float place, float halfWidth) { return std::fabs(place) >= 0.8125f * halfWidth ? 4u : 1u; }

float cpu_RevThrottle(float t, uint32_t sideBit)
{
    if (t >= 3.5f)
        return 1.0f;
    const float wave = sideBit ? sim_Sin(2.0f * t) : sim_Cos(2.0f * t);
    return 0.9f - 0.75f * wave * wave;
}

float cpu_GridApproachTarget(float distance) { return std::max(60.0f - 375.0f / distance, 18.0f); }

float cpu_GridStopBrake(uint32_t humanCar, uint32_t driveType)
{
    // Drivetrain type 2 needs a firmer foot to stay put.
    if (humanCar)
        return driveType == 2 ? 0.175f : 0.15f;
    return driveType == 2 ? 0.125f : 0.1125f;
}

void cpu_UnitXZ(const float* v, float* out)
{
    const float length = std::sqrt(v[0] * v[0] + v[2] * v[2]);
    out[1] = 0.0f;
    if (length == 0.0f) {
        out[0] = out[2] = 0.0f;
        return;
    }
    out[0] = v[0] / length;
    out[2] = v[2] / length;
}
