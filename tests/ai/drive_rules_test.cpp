#include "ai/drive_rules.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr float kDt = CPU_STEP;

TEST(DriveRules, LookAheadAndWindowGrowWithSpeedAndShrinkInBends)
{
    EXPECT_FLOAT_EQ(cpu_LookAhead(0.0f), 5.0f);
    EXPECT_FLOAT_EQ(cpu_LookAhead(180.0f), 35.0f);
    EXPECT_FLOAT_EQ(cpu_AheadWindow(0.0f, 5.0f), 35.0f);
    EXPECT_FLOAT_EQ(cpu_AheadWindow(-0.5f, 5.0f), 32.5f);
}

TEST(DriveRules, MainLineTargetFollowsLevelAndTrack)
{
    struct Row {
        uint32_t track, level;
        float want;
    };
    const Row rows[] = {
        {0, 2, 95.0f},  {0, 4, 106.0f}, {0, 0, 90.0f},
        {5, 4, 110.0f}, {1, 3, 101.0f}, {12, 4, 95.0f}, // tracks beyond the table run at the middle pace
        {0, 9, 106.0f},                                 // a level beyond 4 is taken as 4
    };
    for (const Row& r : rows)
        EXPECT_NEAR(cpu_MainLineTarget(100.0f, r.track, r.level), r.want, 1e-4f) << r.track << "/" << r.level;
}

TEST(DriveRules, PitLineTargetSlowsWhenCalledIn)
{
    EXPECT_FLOAT_EQ(cpu_PitLineTarget(0, 1, 0), 60.0f);
    EXPECT_FLOAT_EQ(cpu_PitLineTarget(2, 1, 0), 50.0f);
    EXPECT_FLOAT_EQ(cpu_PitLineTarget(6, 1, 1), 60.0f);
    EXPECT_FLOAT_EQ(cpu_PitLineTarget(8, 1, 0), 30.0f);
    EXPECT_FLOAT_EQ(cpu_PitLineTarget(8, 0, 0), 40.0f);
}

TEST(DriveRules, FarFactorWindowsAreOpenAtBothEnds)
{
    struct Row {
        uint32_t track;
        float d, want;
    };
    const Row rows[] = {
        {0, 1200, 5},   {0, 900, 2},  {0, 1000, 2},    {0, 1350, 2}, {2, 1500, 5}, {4, 700, 10},
        {4, 100, 2.5f}, {5, 2700, 6}, {5, 2450, 5},    {6, 950, 5},  {6, 0, 3.5f}, {7, 400, 7},
        {7, 600, 3},    {8, 1600, 7}, {8, 1900, 2.5f}, {1, 1200, 2}, {9, 1200, 2},
    };
    for (const Row& r : rows)
        EXPECT_FLOAT_EQ(cpu_FarFactor(r.track, r.d), r.want) << r.track << " at " << r.d;
}

// A car cruising on the main line, pace and offset neutral, no bend.
CPU_TARGET_CASE cruising(float target)
{
    CPU_TARGET_CASE c{};
    c.target = target;
    c.paceFactor = 1.0f;
    return c;
}

TEST(DriveRules, DriveTargetRules)
{
    struct Row {
        const char* what;
        CPU_TARGET_CASE in;
        float want;
    };
    auto with = [](float target, auto change) {
        CPU_TARGET_CASE c = cruising(target);
        change(c);
        return c;
    };
    const Row rows[] = {
        {"alone, straight", cruising(95.0f), 95.0f},
        {"slow-down first", with(95.0f, [](auto& c) { c.slowDown = 1; }), 85.5f},
        {"slow-down before the sharp bend", with(100.0f, [](auto& c) { c.slowDown = 1, c.sharpBend = 1; }), 67.5f},
        {"sharp bend above 60", with(61.0f, [](auto& c) { c.sharpBend = 1; }), 45.75f},
        {"sharp bend at 59 left alone", with(59.0f, [](auto& c) { c.sharpBend = 1; }), 59.0f},
        {"sharp bend, wide of the line", with(100.0f, [](auto& c) { c.sharpBend = 1, c.lateralOffset = -10.0f; }),
         50.0f},
        {"sharp bend while passing",
         with(100.0f, [](auto& c) { c.sharpBend = 1, c.lateralOffset = 10.0f, c.driveState = 3; }), 37.5f},
        {"sharp bend while turning about", with(100.0f, [](auto& c) { c.sharpBend = 1, c.driveState = 1; }), 100.0f},
        {"mild bend while passing", with(100.0f, [](auto& c) { c.bend = -0.2f, c.driveState = 6; }), 87.0f},
        {"big bend while passing", with(100.0f, [](auto& c) { c.bend = 0.4f, c.driveState = 4; }), 82.5f},
        {"mild bend while driving", with(100.0f, [](auto& c) { c.bend = 0.4f; }), 100.0f},
        {"pace plus offset", with(100.0f, [](auto& c) { c.paceFactor = 1.02f, c.lineOffset = 0.01f; }), 103.0f},
        {"count bit: pace minus offset",
         with(100.0f, [](auto& c) { c.paceFactor = 1.02f, c.lineOffset = 0.01f, c.countBit = 1; }), 101.0f},
        {"straight start keeps the pace out", with(100.0f, [](auto& c) { c.paceFactor = 1.02f, c.straightStart = 1; }),
         100.0f},
        {"class 4 halves above 100, no bend factor",
         with(120.0f, [](auto& c) { c.offTrackClass = 4, c.sharpBend = 1; }), 60.0f},
        {"class 4 at 90 kept", with(90.0f, [](auto& c) { c.offTrackClass = 4; }), 90.0f},
        {"close traffic", with(150.0f, [](auto& c) { c.closeTraffic = 1; }), 20.0f},
        {"computer control caps at 60", with(150.0f, [](auto& c) { c.capAt60 = 1; }), 60.0f},
        {"cap waits for the straight start", with(150.0f, [](auto& c) { c.capAt60 = 1, c.straightStart = 1; }), 150.0f},
        {"pit line sharp bend from 40", with(41.0f, [](auto& c) { c.pitLine = 1, c.sharpBend = 1; }), 30.75f},
        {"pit line, no pace", with(60.0f, [](auto& c) { c.pitLine = 1, c.paceFactor = 1.02f, c.lineOffset = 0.01f; }),
         60.0f},
        {"pit line sharp bend only in state 0",
         with(60.0f, [](auto& c) { c.pitLine = 1, c.sharpBend = 1, c.driveState = 3; }), 60.0f},
    };
    for (const Row& r : rows)
        EXPECT_NEAR(cpu_DriveTarget(r.in), r.want, 1e-3f) << r.what;
}

TEST(DriveRules, SteeringMovesByTheGapToTheWish)
{
    struct Row {
        float from, wish, speed, want;
    };
    const Row rows[] = {
        {0.0f, 1.0f, 100.0f, 0.171875f}, {0.0f, -0.1f, 100.0f, -0.046875f}, {0.0f, 0.02f, 100.0f, 0.0125f},
        {0.3f, 0.3f, 100.0f, 0.3f},      {0.0f, 0.15f, 0.0f, 0.1875f},      {0.5f, 0.0f, 0.0f, 0.3125f},
    };
    for (const Row& r : rows)
        EXPECT_FLOAT_EQ(cpu_SteerTowards(r.from, r.wish, r.speed, kDt), r.want) << r.from << " to " << r.wish;
    EXPECT_FLOAT_EQ(cpu_SteerWish(-0.5f, kDt, 800.0f), -2.5f);
    EXPECT_FLOAT_EQ(cpu_SteerWish(0.0f, kDt, 800.0f), 0.0f);
}

TEST(DriveRules, SpeedControlChasesTheTarget)
{
    float throttle = 0.5f, brake = 0.4f;
    cpu_SpeedControl(&throttle, &brake, 50.0f, 60.0f, 2.0f, 3.0f, kDt);
    EXPECT_FLOAT_EQ(throttle, 0.5125f);
    EXPECT_FLOAT_EQ(brake, 0.0f);
    cpu_SpeedControl(&throttle, &brake, 70.0f, 60.0f, 2.0f, 3.0f, kDt);
    EXPECT_FLOAT_EQ(throttle, 0.5125f - 3.0f * kDt);
    EXPECT_FLOAT_EQ(brake, 0.3f * kDt);
    const float t = throttle, b = brake;
    cpu_SpeedControl(&throttle, &brake, 60.0f, 60.0f, 2.0f, 3.0f, kDt);
    EXPECT_EQ(throttle, t);
    EXPECT_EQ(brake, b);

    float rise, fall;
    cpu_PitRates(1, 0, &rise, &fall);
    EXPECT_FLOAT_EQ(rise, 1.0f);
    EXPECT_FLOAT_EQ(fall, 1.5f);
    cpu_PitRates(1, 1, &rise, &fall);
    EXPECT_FLOAT_EQ(rise, 0.2f);
    EXPECT_FLOAT_EQ(fall, 0.3f);
}

TEST(DriveRules, TrafficBrakingRows)
{
    struct Row {
        float gap, delta;
        uint32_t rows;
        float throttleFactor, brake; // factor on a full throttle; brake from 0
    };
    const Row rows[] = {
        {5, 25, CPU_BRAKE_ROWS_ALL, 0.2f, 1},   {5, 15, CPU_BRAKE_ROWS_ALL, 0.25f, 1},
        {5, 7, CPU_BRAKE_ROWS_ALL, 0.5f, 1},    {5, 3, CPU_BRAKE_ROWS_ALL, 0.5714f, 1},
        {8, 25, CPU_BRAKE_ROWS_ALL, 0.2f, 1},   {8, 15, CPU_BRAKE_ROWS_ALL, 0.3333f, 1},
        {8, 7, CPU_BRAKE_ROWS_ALL, 0.5714f, 1}, {8, 3, CPU_BRAKE_ROWS_ALL, 0.6667f, 1},
        {20, 25, CPU_BRAKE_ROWS_ALL, 0.0f, 1},  {20, 15, CPU_BRAKE_ROWS_ALL, 1.0f, 0},
        {10, 25, CPU_BRAKE_ROWS_ALL, 1.0f, 0},  {40, 25, CPU_BRAKE_ROWS_ALL, 1.0f, 0},
        {5, -3, CPU_BRAKE_ROWS_ALL, 1.0f, 0},   {5, 0, CPU_BRAKE_ROWS_ALL, 1.0f, 0},
        {8, 25, CPU_BRAKE_ROW_NEAR, 1.0f, 0},   {20, 25, CPU_BRAKE_ROW_NEAR, 1.0f, 0},
        {5, 25, CPU_BRAKE_ROW_FAR, 1.0f, 0},    {1000, 25, CPU_BRAKE_ROWS_ALL, 1.0f, 0},
    };
    for (const Row& r : rows) {
        float throttle = 1.0f, brake = 0.0f;
        cpu_TrafficBrake(&throttle, &brake, r.gap, r.delta, r.rows);
        EXPECT_FLOAT_EQ(throttle, r.throttleFactor) << "gap " << r.gap << " delta " << r.delta;
        EXPECT_FLOAT_EQ(brake, r.brake) << "gap " << r.gap << " delta " << r.delta;
    }
}

TEST(DriveRules, CarsAheadAndBehindAreSeenInsideTheirWindow)
{
    const float window = cpu_AheadWindow(0.0f, cpu_LookAhead(0.0f)); // 35
    const float clearance = 2.4f;                                    // straight: |c| 1.5 + 2.4
    struct Row {
        float gap, lateral, tendency;
        CPU_SEEN_CAR want;
    };
    const Row rows[] = {
        {34.9f, 0.0f, 0.0f, {34.9f, 1, 1}},   {35.0f, 0.0f, 0.0f, {35.0f, 0, 0}},
        {124.9f, 0.0f, 0.0f, {124.9f, 0, 0}}, {125.0f, 0.0f, 0.0f, {CPU_GAP_NONE, 0, 0}},
        {5.0f, 2.39f, 0.0f, {5.0f, 1, 1}},    {5.0f, -2.4f, 0.0f, {5.0f, 0, 0}},
        {5.0f, -3.0f, -0.7f, {5.0f, 1, 0}},   {5.0f, 3.2f, 0.7f, {5.0f, 0, 1}},
    };
    for (const Row& r : rows) {
        const CPU_SEEN_CAR seen = cpu_SeeAhead(r.gap, window, 0.0f, r.lateral, r.tendency, clearance);
        EXPECT_FLOAT_EQ(seen.gap, r.want.gap) << r.gap << " / " << r.lateral;
        EXPECT_EQ(seen.blocked, r.want.blocked) << r.gap << " / " << r.lateral;
        EXPECT_EQ(seen.side, r.want.side) << r.gap << " / " << r.lateral;
    }
    // Behind, the window is 2L + 20 and the other car's tendency is not added.
    const float L = cpu_LookAhead(60.0f); // 15
    EXPECT_FLOAT_EQ(cpu_SeeBehind(2 * L + 20, L, 0, 0, clearance).gap, CPU_GAP_NONE);
    const CPU_SEEN_CAR behind = cpu_SeeBehind(5.0f, L, 1.0f, -1.0f, clearance);
    EXPECT_EQ(behind.blocked, 1u);
    EXPECT_EQ(behind.side, 0u);
}

TEST(DriveRules, OffTrackClassesCountBoundsOutward)
{
    struct Row {
        float place;
        uint32_t want, body;
    };
    const Row rows[] = {
        {0.0f, 0, 1}, {-3.99f, 0, 1}, {4.0f, 1, 1},   {-6.5f, 2, 4}, {8.99f, 2, 4},
        {9.0f, 3, 4}, {10.79f, 3, 4}, {-10.8f, 4, 4}, {50.0f, 4, 4},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(cpu_OffTrackClass(r.place, 8.0f), r.want) << r.place;
        EXPECT_EQ(cpu_BodyPointClass(r.place, 8.0f), r.body) << r.place;
    }
}

TEST(DriveRules, RevvingAndTheGridSlot)
{
    EXPECT_NEAR(cpu_RevThrottle(0.0f, 0), 0.15f, 1e-6f);
    EXPECT_NEAR(cpu_RevThrottle(0.0f, 1), 0.9f, 1e-6f);
    EXPECT_NEAR(cpu_RevThrottle(0.785f, 0), 0.9f, 1e-5f);
    EXPECT_FLOAT_EQ(cpu_RevThrottle(3.5f, 0), 1.0f);
    EXPECT_FLOAT_EQ(cpu_RevThrottle(10.0f, 1), 1.0f);
    for (float t = 0.0f; t < 4.0f; t += 0.05f) {
        EXPECT_GE(cpu_RevThrottle(t, 0), 0.0f);
        EXPECT_LE(cpu_RevThrottle(t, 1), 1.0f);
    }

    EXPECT_FLOAT_EQ(cpu_GridApproachTarget(25.0f), 45.0f);
    EXPECT_FLOAT_EQ(cpu_GridApproachTarget(10.0f), 22.5f);
    EXPECT_FLOAT_EQ(cpu_GridApproachTarget(5.0f), 18.0f);
    EXPECT_FLOAT_EQ(cpu_GridStopBrake(0, 0), 0.1125f);
    EXPECT_FLOAT_EQ(cpu_GridStopBrake(0, 1), 0.1125f);
    EXPECT_FLOAT_EQ(cpu_GridStopBrake(0, 2), 0.125f);
    EXPECT_FLOAT_EQ(cpu_GridStopBrake(1, 1), 0.15f);
    EXPECT_FLOAT_EQ(cpu_GridStopBrake(1, 2), 0.175f);
}

TEST(DriveRules, UnitDirectionOfNothingIsZeroNotNaN)
{
    const float nothing[3] = {0.0f, 7.0f, 0.0f};
    float unit[3] = {9, 9, 9};
    cpu_UnitXZ(nothing, unit);
    EXPECT_EQ(unit[0], 0.0f);
    EXPECT_EQ(unit[1], 0.0f);
    EXPECT_EQ(unit[2], 0.0f);
    // The steering wish from it stays a number.
    EXPECT_EQ(cpu_SteerWish(unit[0] * 1.0f - unit[2] * 0.0f, kDt, 800.0f), 0.0f);

    const float v[3] = {3.0f, 5.0f, -4.0f};
    cpu_UnitXZ(v, unit);
    EXPECT_FLOAT_EQ(unit[0], 0.6f);
    EXPECT_FLOAT_EQ(unit[1], 0.0f);
    EXPECT_FLOAT_EQ(unit[2], -0.8f);
}

} // namespace
