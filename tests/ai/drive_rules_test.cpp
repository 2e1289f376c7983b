/*
 * Checks the rules the computer driver is built from one at a time, with plain numbers for speeds,
 * gaps and bends, so no car, track or physics step is involved. Many of the tests are tables whose
 * rows go through one function and are named in the failure message. The driving rules share a
 * CPU_DRIVE_STATE passed by pointer, and some tests call several rules in a row on the same one,
 * so the order of those calls matters. Its state numbers run 0 driving, 1 turning about, 2 stuck,
 * 3 overtaking, 4 alongside, 5 settling, 6 close traffic and 7 giving way.
 */
#include "ai/drive_rules.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The expected values below fix this step at 0.00625 s: a throttle rising at 2 per second has to
// go from 0.5 to 0.5125 in one call. Changing CPU_STEP breaks the literals that have the step
// multiplied in, such as those for steering and side push.
constexpr float kRulesDt = CPU_STEP;

TEST(DriveRules, LookAheadAndWindowGrowWithSpeedAndShrinkInBends)
{
    // Both values fit 5 + speed / 6: 180 / 6 = 30 gives 35. The test for cars ahead and behind
    // relies on the same slope when it takes 15 for 60 km/h.
    EXPECT_FLOAT_EQ(cpu_LookAhead(0.0f), 5.0f);
    EXPECT_FLOAT_EQ(cpu_LookAhead(180.0f), 35.0f);
    EXPECT_FLOAT_EQ(cpu_AheadWindow(0.0f, 5.0f), 35.0f);
    // At a look-ahead of 5, a bend of -0.5 takes 2.5 off the window of 35 that applies on the
    // straight.
    EXPECT_FLOAT_EQ(cpu_AheadWindow(-0.5f, 5.0f), 32.5f);
}

TEST(DriveRules, MainLineTargetFollowsLevelAndTrack)
{
    struct Row {
        uint32_t track, level;
        float want;
    };
    // The base target is 100, so each wanted value reads as a percentage: track 0 runs at 90 on
    // level 0, 95 on level 2 and 106 on level 4.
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
    // Track 8 has a pace of its own, and there the second argument decides between 30 and 40.
    EXPECT_FLOAT_EQ(cpu_PitLineTarget(8, 1, 0), 30.0f);
    EXPECT_FLOAT_EQ(cpu_PitLineTarget(8, 0, 0), 40.0f);
}

TEST(DriveRules, FarFactorWindowsAreOpenAtBothEnds)
{
    struct Row {
        uint32_t track;
        float d, want;
    };
    // Track 0 shows the open ends: 1200 lies inside the window and gives 5, while exactly 1000 and
    // exactly 1350 still give the 2 found outside it. The factor outside a window depends on the
    // track too, such as 2.5 on track 4 and 3.5 on track 6. Tracks 1 and 9 give 2 at 1200, where
    // track 0 gives 5.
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
    // Value initialisation clears every flag, the bend and both offsets, so a row sets only what
    // it is about. The pace factor has to be put back to 1, the neutral value for something that
    // multiplies the target.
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
    // Takes the change as auto because each row passes a lambda of its own type. It works on a
    // copy, so rows cannot influence one another.
    auto with = [](float target, auto change) {
        CPU_TARGET_CASE c = cruising(target);
        change(c);
        return c;
    };
    // The factors multiply. Slow-down is 0.9 and a sharp bend 0.75, so 100 becomes 67.5 with both.
    // Being 10 off the line lowers the bend factor to 0.5, and passing takes another 0.75 off
    // that: 100 x 0.5 x 0.75 = 37.5. A milder bend counts only while passing, where 0.2 costs 13 %
    // and 0.4 costs 17.5 %. Pace and line offset are added before they multiply, 1.02 + 0.01 =
    // 1.03, and the count bit turns the sign of the offset.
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
    // The change is a rate times the step, and the rate depends on the gap and the speed. At 100
    // km/h a gap of 1 turns at 27.5 per second (0.171875), a gap of 0.1 at 7.5 and a gap of 0.02
    // at 2. At a standstill the rate is 30, and the step is not cut off at the wish: aiming for
    // 0.15 lands on 0.1875.
    const Row rows[] = {
        {0.0f, 1.0f, 100.0f, 0.171875f}, {0.0f, -0.1f, 100.0f, -0.046875f}, {0.0f, 0.02f, 100.0f, 0.0125f},
        {0.3f, 0.3f, 100.0f, 0.3f},      {0.0f, 0.15f, 0.0f, 0.1875f},      {0.5f, 0.0f, 0.0f, 0.3125f},
    };
    for (const Row& r : rows)
        EXPECT_FLOAT_EQ(cpu_SteerTowards(r.from, r.wish, r.speed, kRulesDt), r.want) << r.from << " to " << r.wish;
    // The wish is the plain product -0.5 x 0.00625 x 800 = -2.5. It is not limited to the range -1
    // to 1 here.
    EXPECT_FLOAT_EQ(cpu_SteerWish(-0.5f, kRulesDt, 800.0f), -2.5f);
    EXPECT_FLOAT_EQ(cpu_SteerWish(0.0f, kRulesDt, 800.0f), 0.0f);
}

TEST(DriveRules, SpeedControlChasesTheTarget)
{
    // The three calls work on the same pair of values. The first, below the target, raises the
    // throttle and drops the brake from 0.4 to 0 at once, which is why the second can expect a
    // brake built up from 0.
    float throttle = 0.5f, brake = 0.4f;
    cpu_SpeedControl(&throttle, &brake, 50.0f, 60.0f, 2.0f, 3.0f, kRulesDt);
    EXPECT_FLOAT_EQ(throttle, 0.5125f);
    EXPECT_FLOAT_EQ(brake, 0.0f);
    cpu_SpeedControl(&throttle, &brake, 70.0f, 60.0f, 2.0f, 3.0f, kRulesDt);
    EXPECT_FLOAT_EQ(throttle, 0.5125f - 3.0f * kRulesDt);
    EXPECT_FLOAT_EQ(brake, 0.3f * kRulesDt);
    // Exactly at the target neither pedal may move, so these are compared bit for bit and not
    // within a tolerance.
    const float t = throttle, b = brake;
    cpu_SpeedControl(&throttle, &brake, 60.0f, 60.0f, 2.0f, 3.0f, kRulesDt);
    EXPECT_EQ(throttle, t);
    EXPECT_EQ(brake, b);

    // Left unset on purpose of the check: cpu_PitRates has to write both. With the second argument
    // at 1 both rates fall to a fifth, 1.0 to 0.2 and 1.5 to 0.3.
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
    // A row that applies always brakes fully, and only the throttle factor varies with the closing
    // speed. The bounds matter: a gap of 10 falls in no row although 8 and 20 do, and a closing
    // speed of 0 or less never brakes. At a gap of 20 a closing speed of 15 is still ignored. The
    // four-decimal factors are exact constants, since EXPECT_FLOAT_EQ allows only a few units in
    // the last place and 4/7 would not pass for 0.5714.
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
    // Two limits apply to the gap. From 35 on a car no longer blocks but its gap is still
    // reported, and from 125, which is 90 beyond the window, it becomes CPU_GAP_NONE. Sideways the
    // clearance is exclusive, and a tendency of the same sign as the offset brings the car closer:
    // 3.0 - 0.7 = 2.3 blocks, 3.2 - 0.7 = 2.5 does not.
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
    // With L = 15 the window is 50, and a gap of exactly 50 is already outside it.
    EXPECT_FLOAT_EQ(cpu_SeeBehind(2 * L + 20, L, 0, 0, clearance).gap, CPU_GAP_NONE);
    // The offsets 1 and -1 are 2.0 apart, less than the clearance of 2.4, so the car blocks. It is
    // on the lower side of this one, hence side 0.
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
    // For a width of 8 the first bound is at 4.0, half of it, and the last at 10.8. A place
    // exactly on a bound belongs to the outer class, and the sign of the place plays no part. The
    // class for a body point is coarser: at 4.0 it is 1 and from 6.5 on it is 4 in these rows.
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
    // The second argument shifts the phase, so that two cars do not rev together: one starts at
    // 0.15 while the other starts at 0.9. The first reaches 0.9 at 0.785, about a quarter of pi.
    // By 3.5 both kinds of revving have given way to full throttle.
    EXPECT_NEAR(cpu_RevThrottle(0.0f, 0), 0.15f, 1e-6f);
    EXPECT_NEAR(cpu_RevThrottle(0.0f, 1), 0.9f, 1e-6f);
    EXPECT_NEAR(cpu_RevThrottle(0.785f, 0), 0.9f, 1e-5f);
    EXPECT_FLOAT_EQ(cpu_RevThrottle(3.5f, 0), 1.0f);
    EXPECT_FLOAT_EQ(cpu_RevThrottle(10.0f, 1), 1.0f);
    // Runs past 3.5, so the sweep also covers the change from revving to full throttle.
    for (float t = 0.0f; t < 4.0f; t += 0.05f) {
        EXPECT_GE(cpu_RevThrottle(t, 0), 0.0f);
        EXPECT_LE(cpu_RevThrottle(t, 1), 1.0f);
    }

    EXPECT_FLOAT_EQ(cpu_GridApproachTarget(25.0f), 45.0f);
    EXPECT_FLOAT_EQ(cpu_GridApproachTarget(10.0f), 22.5f);
    EXPECT_FLOAT_EQ(cpu_GridApproachTarget(5.0f), 18.0f);
    // Second arguments 0 and 1 brake alike when the first is 0; only 2 raises the value, to 0.125.
    // With the first at 1 the brake is stronger, 0.15 and 0.175.
    EXPECT_FLOAT_EQ(cpu_GridStopBrake(0, 0), 0.1125f);
    EXPECT_FLOAT_EQ(cpu_GridStopBrake(0, 1), 0.1125f);
    EXPECT_FLOAT_EQ(cpu_GridStopBrake(0, 2), 0.125f);
    EXPECT_FLOAT_EQ(cpu_GridStopBrake(1, 1), 0.15f);
    EXPECT_FLOAT_EQ(cpu_GridStopBrake(1, 2), 0.175f);
}

TEST(DriveRules, UnitDirectionOfNothingIsZeroNotNaN)
{
    // The height of 7 is there to show that it does not count: the length is taken over x and z
    // only, so this vector has none and must not be divided by it.
    const float nothing[3] = {0.0f, 7.0f, 0.0f};
    // Filled with 9 so that a component left unwritten would show.
    float unit[3] = {9, 9, 9};
    cpu_UnitXZ(nothing, unit);
    EXPECT_EQ(unit[0], 0.0f);
    EXPECT_EQ(unit[1], 0.0f);
    EXPECT_EQ(unit[2], 0.0f);
    // The steering wish from it stays a number.
    EXPECT_EQ(cpu_SteerWish(unit[0] * 1.0f - unit[2] * 0.0f, kRulesDt, 800.0f), 0.0f);

    // The length over x and z is 5, giving 3 / 5 and -4 / 5. Had the height of 5 been counted,
    // both would come out smaller.
    const float v[3] = {3.0f, 5.0f, -4.0f};
    cpu_UnitXZ(v, unit);
    EXPECT_FLOAT_EQ(unit[0], 0.6f);
    EXPECT_FLOAT_EQ(unit[1], 0.0f);
    EXPECT_FLOAT_EQ(unit[2], -0.8f);
}

} // namespace

namespace {

CPU_DRIVE_STATE inState(uint32_t state, float timer = 0.0f, uint32_t subStep = 0)
{
    // The braces follow the member order, where the sub-step comes before the timer, while the
    // parameters take the timer first. The rest is fixed: car 4 is the chosen car T, the side is 1
    // and no steering lock is set.
    return {state, subStep, timer, 4, 1, 0.0f};
}

TEST(DriveStates, PitLaneReturnsPassingAndGivingWayToDriving)
{
    for (uint32_t state = 0; state < 8; ++state) {
        CPU_DRIVE_STATE s = inState(state);
        cpu_PitLineState(&s);
        // Only the states that deal with other cars are dropped. Turning about, stuck and settling
        // (1, 2 and 5) must survive the pit lane, or a car in trouble there would lose its
        // recovery half way.
        const bool back = state == 3 || state == 4 || state == 6 || state == 7;
        EXPECT_EQ(s.state, back ? 0u : state) << state;
        EXPECT_EQ(s.chosen, 4) << "T stays known";
    }
}

TEST(DriveStates, SideChoice)
{
    struct Row {
        const char* what;
        CPU_SIDE_VIEW v;
        uint32_t taken, side;
    };
    // A side needs more room than the last value, 4, for this car (first pair) and for X (second
    // pair). In a bend only one side is considered: with 3 on side 1 the answer is no, although
    // side 0 has 9. On the straight X's roomier side is tried first, then the other. At 20 km/h
    // the room of 4 is not asked for: the side X does not lean to is taken if X has 1.5 there, and
    // the other one if it has only 1.0.
    const Row rows[] = {
        {"bend right: only side 1", {0.2f, 100, {9, 9}, {9, 9}, 0, 4}, 1, 1},
        {"bend left: only side 0", {-0.2f, 100, {9, 9}, {9, 9}, 0, 4}, 1, 0},
        {"bend right, no room there", {0.2f, 100, {9, 3}, {9, 3}, 0, 4}, 0, 0},
        {"X has more room on side 0", {0.0f, 100, {9, 9}, {8, 5}, 0, 4}, 1, 0},
        {"tie tries side 1 first", {0.0f, 100, {9, 9}, {6, 6}, 0, 4}, 1, 1},
        {"first side too narrow for this car", {0.0f, 100, {3, 9}, {8, 5}, 0, 4}, 1, 1},
        {"room must exceed R", {0.0f, 100, {4, 4}, {4, 4}, 0, 4}, 0, 0},
        {"slow, X leans 0: side 1", {0.0f, 20, {0, 0}, {0, 1.5f}, 0, 4}, 1, 1},
        {"slow, X leans 0, no edge: side 0", {0.0f, 20, {0, 0}, {0, 1.0f}, 0, 4}, 1, 0},
        {"slow, X leans 1: side 0", {0.0f, 20, {0, 0}, {1.5f, 0}, 1, 4}, 1, 0},
        {"slow, X leans 1, no edge: side 1", {0.0f, 20, {0, 0}, {0.5f, 0}, 1, 4}, 1, 1},
    };
    for (const Row& r : rows) {
        // A value that is no side, so a choice reported as taken must also have written one. When
        // nothing is taken the side is not looked at.
        uint32_t side = 7;
        EXPECT_EQ(cpu_ChooseSide(r.v, &side), r.taken) << r.what;
        if (r.taken) {
            EXPECT_EQ(side, r.side) << r.what;
        }
    }
}

TEST(DriveStates, CloseTrafficAndGivingWay)
{
    const float far[5] = {1000, 1000, 1000, 1000, 1000};
    const float dClose[5] = {1000, 1000, 1000, 5, 1000};
    uint32_t closeCase = 9;

    CPU_DRIVE_STATE s = inState(0);
    // The result is a bit mask with one bit per car index: the car at index 3 is 5 away, so bit 3
    // is set.
    EXPECT_EQ(cpu_CloseTraffic(&s, dClose, 100, 0, &closeCase), 1u << 3);
    EXPECT_EQ(s.state, 6u);
    EXPECT_EQ(closeCase, 0u);
    // Goes on with the state 6 left by the call above, to show that it falls back to driving once
    // nobody is near.
    EXPECT_EQ(cpu_CloseTraffic(&s, far, 100, 0, &closeCase), 0u);
    EXPECT_EQ(s.state, 0u);

    s = inState(3);
    cpu_CloseTraffic(&s, dClose, 20, 0, &closeCase);
    // At 20 km/h an overtaker stays in state 3, and the close case of 1 reports that the traffic
    // was seen all the same. The same call with the straight-start flag set goes to state 6.
    EXPECT_EQ(s.state, 3u) << "slow overtaker keeps at it";
    EXPECT_EQ(closeCase, 1u);
    s = inState(3);
    cpu_CloseTraffic(&s, dClose, 20, 1, &closeCase);
    EXPECT_EQ(s.state, 6u) << "not on the straight start";
    s = inState(5);
    cpu_CloseTraffic(&s, dClose, 20, 0, &closeCase);
    EXPECT_EQ(s.state, 5u);

    // Two cars are described by gap and speed; the second, at 1000, is out of reach. The speeds 41
    // and 39 lie either side of the limit above which a car is given way to.
    const float gap50[2] = {50, 1000}, speed41[2] = {41, 0}, speed39[2] = {39, 0};
    s = inState(0);
    cpu_OffTrackState(&s, 4, gap50, speed41, 0);
    EXPECT_EQ(s.state, 7u);
    CPU_OUTPUTS out{0.3f, 0.6f, 0.0f};
    // Giving way overrides all three outputs: the steering of 0.3 and the throttle of 0.6 are
    // cleared and the brake is full.
    EXPECT_TRUE(cpu_FixedOutputs(&s, 3.0f, 10.0f, 0.0f, &out));
    EXPECT_EQ(out.brake, 1.0f);
    EXPECT_EQ(out.throttle, 0.0f);
    EXPECT_EQ(out.steering, 0.0f);
    // Set by hand to show that leaving state 7, here because the car is back in class 3, also
    // clears the timer.
    s.timer = 1.0f;
    cpu_OffTrackState(&s, 3, gap50, speed41, 0);
    EXPECT_EQ(s.state, 0u);
    EXPECT_EQ(s.timer, 0.0f);

    s = inState(6);
    cpu_OffTrackState(&s, 4, gap50, speed39, 0);
    EXPECT_EQ(s.state, 0u) << "a slow car behind is no reason to give way";
    s = inState(6);
    cpu_OffTrackState(&s, 4, gap50, speed39, 1);
    EXPECT_EQ(s.state, 6u) << "close-traffic case stays";
    s = inState(2);
    cpu_OffTrackState(&s, 4, gap50, speed39, 0);
    EXPECT_EQ(s.state, 2u);
}

TEST(DriveStates, TimersStuckWrongWayAndSettling)
{
    const float dt = 0.5f;
    struct Row {
        const char* what;
        CPU_DRIVE_STATE from;
        float speed, headingDot;
        uint32_t state, subStep;
        float timer;
    };
    // The step of 0.5 s is added before the limit is tested: 5.5 + 0.5 = 6 is already stuck, and
    // 1.8 + 0.5 = 2.3 ends a turning sub-step. Sub-step 0 counts to 2.3 without moving on, because
    // cpu_FixedOutputs ends it when the car stands. Changing state clears the timer and the
    // sub-step, except from settling to driving, where the timer stays at 1.0.
    const Row rows[] = {
        {"slow driving counts", inState(0, 1.0f), 3, 1, 0, 0, 1.5f},
        {"moving clears", inState(4, 1.0f), 10, 1, 4, 0, 0.0f},
        {"6 s slow: stuck", inState(6, 5.5f), 3, 1, 2, 0, 0.0f},
        {"facing back: turn about", inState(3, 1.0f), 50, -0.1f, 1, 0, 0.0f},
        {"turning, facing on: settle", inState(1, 1.0f, 3), 5, 0.2f, 5, 0, 0.0f},
        {"turning 1 to 2 after 2 s", inState(1, 1.8f, 1), 5, 0.0f, 1, 2, 0.0f},
        {"turning 3 ends after 2 s", inState(1, 1.8f, 3), 5, 0.0f, 5, 0, 0.0f},
        {"turning 0 waits", inState(1, 1.8f, 0), 5, 0.0f, 1, 0, 2.3f},
        {"stuck 2 s: settle", inState(2, 2.1f), 0, 1, 5, 0, 0.0f},
        {"stuck counts", inState(2, 1.0f), 0, 1, 2, 0, 1.5f},
        {"settled", inState(5, 1.0f), 0.05f, 1, 0, 0, 1.0f},
        {"still rolling", inState(5, 1.0f), 0.5f, 1, 5, 0, 1.0f},
    };
    for (const Row& r : rows) {
        CPU_DRIVE_STATE s = r.from;
        cpu_DriveTimers(&s, r.speed, r.headingDot, dt);
        EXPECT_EQ(s.state, r.state) << r.what;
        EXPECT_EQ(s.subStep, r.subStep) << r.what;
        EXPECT_FLOAT_EQ(s.timer, r.timer) << r.what;
    }
}

TEST(DriveStates, TurningAboutStopsLocksAndDrives)
{
    CPU_DRIVE_STATE s = inState(1);
    CPU_OUTPUTS out{0.4f, 0.0f, 0.0f};
    cpu_FixedOutputs(&s, -2.0f, 5.0f, 1.0f, &out);
    EXPECT_EQ(out.steering, 0.0f);
    EXPECT_EQ(out.throttle, 0.5f) << "rolling back: throttle stops it";
    EXPECT_EQ(s.subStep, 0u);
    // At a standstill this call only chooses the lock, opposite in sign to the 1.0 passed in, and
    // advances the sub-step. The steering follows from the next call on.
    cpu_FixedOutputs(&s, 0.0f, 0.0f, 1.0f, &out);
    EXPECT_EQ(s.subStep, 1u);
    EXPECT_EQ(s.lock, -1.0f);
    cpu_FixedOutputs(&s, 0.0f, 0.0f, 1.0f, &out);
    EXPECT_EQ(out.steering, -1.0f);
    EXPECT_EQ(out.brake, 1.0f);
    // Stands in for cpu_DriveTimers, which takes sub-step 1 to 2 once its two seconds are over.
    s.subStep = 2;
    cpu_FixedOutputs(&s, 0.0f, 0.0f, 1.0f, &out);
    EXPECT_EQ(s.subStep, 3u);
    EXPECT_EQ(s.lock, 1.0f) << "the opposite lock";
    cpu_FixedOutputs(&s, 0.0f, 0.0f, 1.0f, &out);
    EXPECT_EQ(out.steering, 1.0f);
    EXPECT_EQ(out.throttle, 1.0f);
    EXPECT_EQ(out.brake, 0.0f);

    s = inState(0);
    // False tells the caller that the state sets no outputs of its own.
    EXPECT_FALSE(cpu_FixedOutputs(&s, 0.0f, 0.0f, 1.0f, &out)) << "driving follows the line";
}

TEST(DriveStates, PassingSteeringPushAndNudges)
{
    const float dt = CPU_STEP;
    // Class 0 steers by the first wish, 0.1 x 0.00625 x 800 = 0.5, and class 4 by the second,
    // which gives -0.75. Class 2 takes the mean of the two, -0.125. When the wish a class uses is
    // 0, the result is the 0.3 passed in.
    EXPECT_FLOAT_EQ(cpu_ClassSteer(0, 0.1f, -0.2f, 0.3f, dt), 0.5f);
    EXPECT_FLOAT_EQ(cpu_ClassSteer(0, 0.0f, -0.2f, 0.3f, dt), 0.3f);
    EXPECT_FLOAT_EQ(cpu_ClassSteer(2, 0.1f, -0.2f, 0.3f, dt), (0.5f - 0.75f) / 2.0f);
    EXPECT_FLOAT_EQ(cpu_ClassSteer(4, 0.1f, -0.2f, 0.3f, dt), -0.75f);
    EXPECT_FLOAT_EQ(cpu_ClassSteer(3, 0.1f, 0.0f, 0.3f, dt), 0.3f);

    // Side 1 pushes to the positive and side 0 to the negative. The push weakens with speed, from
    // 1.25 at a standstill to 0.3125 at 200 km/h, unless the last flag is set, which keeps it at
    // 1.25.
    EXPECT_FLOAT_EQ(cpu_SidePush(0.0f, 0.0f, 1, 0, dt), 1.25f);
    EXPECT_FLOAT_EQ(cpu_SidePush(0.0f, 100.0f, 0, 0, dt), -0.5f);
    EXPECT_FLOAT_EQ(cpu_SidePush(0.0f, 200.0f, 1, 0, dt), 0.3125f);
    EXPECT_FLOAT_EQ(cpu_SidePush(0.0f, 200.0f, 1, 1, dt), 1.25f);

    // An offset of 5 is answered against its sign at the given rate, an offset of 1 with its sign
    // at twice the rate. An offset of 0 leaves the value as it is.
    EXPECT_FLOAT_EQ(cpu_Nudge(0.0f, -5.0f, 3.0f, dt), 3.0f * dt);
    EXPECT_FLOAT_EQ(cpu_Nudge(0.0f, 5.0f, 3.0f, dt), -3.0f * dt);
    EXPECT_FLOAT_EQ(cpu_Nudge(0.0f, 1.0f, 3.0f, dt), 6.0f * dt);
    EXPECT_FLOAT_EQ(cpu_Nudge(0.0f, -1.0f, 3.0f, dt), -6.0f * dt);
    EXPECT_FLOAT_EQ(cpu_Nudge(0.2f, 0.0f, 3.0f, dt), 0.2f);

    CPU_OUTPUTS out{0.0f, 0.8f, 0.1f};
    // The limit is exclusive: 30 changes nothing, while 30.5 cuts the throttle and brakes fully.
    cpu_OutrunRule(&out, 30.0f);
    EXPECT_EQ(out.throttle, 0.8f);
    cpu_OutrunRule(&out, 30.5f);
    EXPECT_EQ(out.throttle, 0.0f);
    EXPECT_EQ(out.brake, 1.0f);
}

} // namespace

namespace {

// This car at 100 km/h, 20 behind its T (grid 4) and level with it; car A
// (grid 2) out of reach; room everywhere.
CPU_PASS_VIEW passView()
{
    // The rows change one or two things from here. Clearing first leaves every flag and class at
    // 0, so this car and T are on the track, on the main line and in no bend.
    CPU_PASS_VIEW v{};
    v.speedKmh = 100.0f;
    v.window = 50.0f;
    v.carA = 2;
    v.gapA = CPU_GAP_NONE;
    v.speedA = 100.0f;
    v.targetA = 100.0f;
    v.sideA = {0.0f, 100.0f, {9, 9}, {9, 9}, 0, 4};
    v.ownLap = 500.0f;
    v.tLap = 520.0f;
    v.pathLength = 2000.0f;
    v.clearance = 2.4f;
    v.ownEdge[0] = v.ownEdge[1] = v.tEdge[0] = v.tEdge[1] = 9.0f;
    v.roomT = 4.0f;
    return v;
}

TEST(DriveStates, PassingTransitions)
{
    struct Row {
        const char* what;
        CPU_DRIVE_STATE from;
        // A plain function pointer, so the lambdas in the rows cannot capture anything.
        void (*change)(CPU_PASS_VIEW&);
        uint32_t state;
        int32_t chosen;
        uint32_t side, holdBack;
    };
    // A blocking car is worth passing when it is more than about 2.5 km/h slower (97.4 against
    // 100), or far below its own pace, as at 110 with a target of 141. Overtaking ends in state 4
    // once this car is between 2.7 and 2.8 to the side, more than the clearance of 2.4. It also
    // ends when this car is 5 ahead of T, and what follows then depends on how near A is.
    const Row rows[] = {
        {"alone stays driving", inState(0), [](CPU_PASS_VIEW&) {}, 0, 4, 1, 0},
        {"A blocked, 2.6 slower: overtake A", inState(0),
         [](CPU_PASS_VIEW& v) { v.gapA = 20, v.blockedA = 1, v.speedA = 97.4f; }, 3, 2, 1, 0},
        {"A blocked, 2.4 slower: stay", inState(0),
         [](CPU_PASS_VIEW& v) { v.gapA = 20, v.blockedA = 1, v.speedA = 97.6f; }, 0, 4, 1, 0},
        {"A far under its pace", inState(6),
         [](CPU_PASS_VIEW& v) { v.gapA = 20, v.blockedA = 1, v.speedA = 110, v.targetA = 141; }, 3, 2, 1, 0},
        {"mild bend at 50: hold back", inState(0),
         [](CPU_PASS_VIEW& v) { v.gapA = 20, v.blockedA = 1, v.speedKmh = 50, v.speedA = 40, v.mildBend = 1; }, 0, 4, 1,
         1},
        {"no room beside A: forget and hold back", inState(0),
         [](CPU_PASS_VIEW& v) {
             // A room of 3 on both sides is below the 4 that sideA asks for, so no side can be
             // chosen.
             v.gapA = 20, v.blockedA = 1, v.speedA = 90, v.sideA.ownEdge[0] = v.sideA.ownEdge[1] = 3;
         },
         0, CPU_NO_CAR, 1, 1},
        {"no overtaking in the pit lane", inState(0),
         [](CPU_PASS_VIEW& v) { v.gapA = 20, v.blockedA = 1, v.speedA = 90, v.pitLine = 1; }, 0, 4, 1, 0},
        {"overtaking, T gone", {3, 0, 0, CPU_NO_CAR, 1, 0}, [](CPU_PASS_VIEW&) {}, 0, CPU_NO_CAR, 1, 0},
        {"overtaking, drawn clear sideways", inState(3), [](CPU_PASS_VIEW& v) { v.ownLateral = 2.8f; }, 4, 4, 1, 0},
        {"overtaking, not yet clear", inState(3), [](CPU_PASS_VIEW& v) { v.ownLateral = 2.7f; }, 3, 4, 1, 0},
        {"overtaking, just ahead, A far: close traffic", inState(3), [](CPU_PASS_VIEW& v) { v.ownLap = 525; }, 6,
         CPU_NO_CAR, 1, 0},
        {"overtaking, just ahead, A near and free: alongside A", inState(3),
         [](CPU_PASS_VIEW& v) { v.ownLap = 525, v.gapA = 37.4f; }, 4, 2, 1, 0},
        {"overtaking, just ahead, A near and slower: overtake A", inState(3),
         [](CPU_PASS_VIEW& v) { v.ownLap = 525, v.gapA = 20, v.blockedA = 1, v.speedA = 90; }, 3, 2, 1, 0},
        {"overtaking, A between 110 and 125", inState(3), [](CPU_PASS_VIEW& v) { v.gapA = 115; }, 6, CPU_NO_CAR, 1, 0},
        {"overtaking, T off the track", inState(3), [](CPU_PASS_VIEW& v) { v.tClass = 4; }, 0, CPU_NO_CAR, 1, 0},
        {"overtaking, T off the track, slow", inState(3), [](CPU_PASS_VIEW& v) { v.tClass = 4, v.speedKmh = 20; }, 3, 4,
         1, 0},
        {"overtaking, room closing on the chosen side", inState(3), [](CPU_PASS_VIEW& v) { v.tEdge[1] = 3.5f; }, 6,
         CPU_NO_CAR, 1, 1},
        {"overtaking, room closing on the other side", inState(3), [](CPU_PASS_VIEW& v) { v.tEdge[0] = 3.5f; }, 3, 4, 1,
         0},
        {"alongside, A blocked and slower", inState(4),
         [](CPU_PASS_VIEW& v) { v.gapA = 20, v.blockedA = 1, v.speedA = 90; }, 3, 2, 1, 0},
        {"alongside, off the track", inState(4), [](CPU_PASS_VIEW& v) { v.ownClass = 4; }, 0, CPU_NO_CAR, 1, 0},
        {"alongside, carries on", inState(4), [](CPU_PASS_VIEW&) {}, 4, 4, 1, 0},
        {"giving way ignores A", inState(7), [](CPU_PASS_VIEW& v) { v.gapA = 20, v.blockedA = 1, v.speedA = 50; }, 7, 4,
         1, 0},
    };
    for (const Row& r : rows) {
        CPU_PASS_VIEW v = passView();
        r.change(v);
        CPU_DRIVE_STATE s = r.from;
        uint32_t holdBack = 0;
        cpu_PassTransitions(&s, v, &holdBack);
        EXPECT_EQ(s.state, r.state) << r.what;
        EXPECT_EQ(s.chosen, r.chosen) << r.what;
        EXPECT_EQ(s.side, r.side) << r.what;
        EXPECT_EQ(holdBack, r.holdBack) << r.what;
    }
}

} // namespace

namespace {

TEST(DriveStates, PitZones)
{
    struct Row {
        const char* what;
        CPU_PIT_STATE from;
        uint32_t zones;
        float speed;
        CPU_PIT_STATE want;
    };
    // The states read target, flag, call, counter, timer. A car called in gets a target of 0 in
    // the waiting zone; at 0.5 it counts as stopped, so the target returns to 60 and call, counter
    // and timer are cleared. Without a call, speed 8 clears the timer and 30 leaves it alone. The
    // lane end sets the target to 100 and clears the counter only if the call is still open.
    const Row rows[] = {
        {"lane start", {60, 0, 1, 3, 2}, CPU_IN_PIT_START, 55, {60, 1, 1, 3, 2}},
        {"called in, waiting", {60, 1, 1, 3, 2}, CPU_IN_PIT_WAIT, 30, {0, 1, 1, 3, 2}},
        {"called in, stopped", {60, 1, 1, 3, 2}, CPU_IN_PIT_WAIT, 0.5f, {60, 1, 0, 0, 0}},
        {"slow in the box keeps the timer clear", {60, 1, 0, 3, 2}, CPU_IN_PIT_WAIT, 8, {60, 1, 0, 3, 0}},
        {"not called in drives through", {60, 1, 0, 3, 2}, CPU_IN_PIT_WAIT, 30, {60, 1, 0, 3, 2}},
        {"lane end", {60, 1, 1, 3, 2}, CPU_IN_PIT_END, 55, {100, 0, 0, 0, 2}},
        {"lane end, serviced", {60, 1, 0, 3, 2}, CPU_IN_PIT_END, 55, {100, 0, 0, 3, 2}},
        {"outside every zone", {60, 1, 1, 3, 2}, 0, 55, {60, 1, 1, 3, 2}},
    };
    for (const Row& r : rows) {
        CPU_PIT_STATE p = r.from;
        cpu_PitZones(&p, r.zones, r.speed);
        EXPECT_FLOAT_EQ(p.target, r.want.target) << r.what;
        EXPECT_EQ(p.pitFlag, r.want.pitFlag) << r.what;
        EXPECT_EQ(p.pitSubState, r.want.pitSubState) << r.what;
        EXPECT_EQ(p.pitCounter, r.want.pitCounter) << r.what;
        EXPECT_FLOAT_EQ(p.timer, r.want.timer) << r.what;
    }
}

TEST(DriveStates, StraightStartTakesASlowerCarAhead)
{
    const float roomy[2] = {9, 9}, narrowSecond[2] = {9, 2}, narrow[2] = {2, 2};
    const CPU_START_CAR none{CPU_NO_CAR, 0, 0, {0, 0}, 4};
    // Each car is given as index, blocked flag, speed, its room on both sides and the room needed.
    // B and C differ in index so that the chosen car tells which one was taken.
    const CPU_START_CAR slowB{5, 1, 40, {9, 9}, 4}, freeB{5, 0, 40, {9, 9}, 4}, slowC{6, 1, 40, {9, 9}, 4};
    struct Row {
        const char* what;
        uint32_t state;
        CPU_START_CAR b, c;
        float speed;
        uint32_t mild;
        const float* edge;
        uint32_t took, wantState;
        int32_t chosen;
        uint32_t side, holdBack;
    };
    // C is asked only when B does not block. A blocking B that is faster, 50 against 45, ends the
    // search although C would be slow enough. Finding no room still counts as handled: the result
    // is 1, with the chosen car forgotten and hold-back set.
    const Row rows[] = {
        {"B slower: side 1", 0, slowB, none, 45, 0, roomy, 1, 3, 5, 1, 0},
        {"no room on side 1: side 0", 0, slowB, none, 45, 0, narrowSecond, 1, 3, 5, 0, 0},
        {"no room at all: close traffic", 6, slowB, none, 45, 0, narrow, 1, 6, CPU_NO_CAR, 9, 1},
        {"B free: C", 4, freeB, slowC, 45, 0, roomy, 1, 3, 6, 1, 0},
        {"B faster: nothing, C not asked", 0, {5, 1, 50, {9, 9}, 4}, slowC, 45, 0, roomy, 0, 0, 4, 9, 0},
        {"mild bend at speed", 0, slowB, none, 60, 1, roomy, 0, 0, 4, 9, 0},
        {"overtaking already", 3, slowB, none, 45, 0, roomy, 0, 3, 4, 9, 0},
        {"nobody ahead", 0, none, none, 45, 0, roomy, 0, 0, 4, 9, 0},
    };
    for (const Row& r : rows) {
        // The side starts at 9, so rows that expect 9 prove that it was not touched.
        CPU_DRIVE_STATE s{r.state, 0, 0.0f, 4, 9, 0.0f};
        uint32_t holdBack = 0;
        EXPECT_EQ(cpu_StraightStart(&s, r.b, r.c, r.speed, r.mild, r.edge, &holdBack), r.took) << r.what;
        EXPECT_EQ(s.state, r.wantState) << r.what;
        EXPECT_EQ(s.chosen, r.chosen) << r.what;
        EXPECT_EQ(s.side, r.side) << r.what;
        EXPECT_EQ(holdBack, r.holdBack) << r.what;
    }
}

} // namespace

namespace {

TEST(DriveRoutines, TargetsOfTheGridFileAndGuidedRoutines)
{
    // 10 m/s is 36 km/h. With 2 as the second argument it is scaled by 0.85 or 0.75, depending on
    // the third.
    EXPECT_FLOAT_EQ(cpu_RawTarget(10.0f, 0, 1), 36.0f);
    EXPECT_FLOAT_EQ(cpu_RawTarget(10.0f, 2, 0), 30.6f);
    EXPECT_FLOAT_EQ(cpu_RawTarget(10.0f, 2, 1), 27.0f);
    struct Row {
        const char* what;
        uint32_t routine;
        float raw;
        uint32_t slowDown, sharp;
        float lateral, bend, want;
    };
    // The cap comes before the slow-down: 100 is cut to 70 and then to 63. A sharp bend uses 0.75
    // less 0.05 for each unit off the line, so -2 gives 0.65. Milder bends take 0.65 times the
    // bend on the grid, 60 x 0.87 = 52.2, and 0.75 times in the file routine, 35 x 0.85 = 29.75.
    // The loss has an upper limit for grid and guided driving.
    const Row rows[] = {
        {"grid cap", CPU_ROUTINE_GRID, 100, 0, 0, 0, 0, 70},
        {"file cap", CPU_ROUTINE_FILES, 100, 0, 0, 0, 0, 75},
        {"guided, no cap", CPU_ROUTINE_GUIDED, 100, 0, 0, 0, 0, 100},
        {"slow-down after the cap", CPU_ROUTINE_GRID, 100, 1, 0, 0, 0, 63},
        {"sharp bend above 40", CPU_ROUTINE_GUIDED, 100, 0, 1, -2, 0, 65},
        {"sharp bend at 40 kept", CPU_ROUTINE_GUIDED, 40, 0, 1, 0, 0, 40},
        {"grid bend", CPU_ROUTINE_GRID, 60, 0, 0, 0, 0.2f, 52.2f},
        {"grid bend at most 0.2", CPU_ROUTINE_GRID, 60, 0, 0, 0, 0.9f, 48},
        {"guided bend at most 0.175", CPU_ROUTINE_GUIDED, 60, 0, 0, 0, -0.9f, 49.5f},
        {"guided bend at 40 kept", CPU_ROUTINE_GUIDED, 40, 0, 0, 0, 0.9f, 40},
        {"file bend from 30", CPU_ROUTINE_FILES, 35, 0, 0, 0, 0.2f, 29.75f},
        {"file bend at 30 kept", CPU_ROUTINE_FILES, 30, 0, 0, 0, 0.2f, 30},
    };
    for (const Row& r : rows)
        EXPECT_NEAR(cpu_RoutineTarget(r.routine, r.raw, r.slowDown, r.sharp, r.lateral, r.bend), r.want, 1e-4f)
            << r.what;
}

TEST(DriveRoutines, FilePointsLieEitherSideOfTheMiddle)
{
    // The line runs along +z; across it is +x.
    const float n1[3] = {10.0f, 1.0f, 20.0f}, n2[3] = {10.0f, 1.0f, 21.0f};
    float p[3];
    cpu_FilePoint(n1, n2, 2.0f, 0.0f, p);
    EXPECT_FLOAT_EQ(p[0], 12.0f);
    EXPECT_FLOAT_EQ(p[1], 1.0f);
    EXPECT_FLOAT_EQ(p[2], 20.0f);
    cpu_FilePoint(n1, n2, -2.0f, 0.5f, p);
    // The extra 0.5 moves the point further out on the side it is already on: 10 - 2 - 0.5 = 7.5.
    EXPECT_FLOAT_EQ(p[0], 7.5f);
    // Both near points on one spot: the file point is N1, not NaN.
    cpu_FilePoint(n1, n1, 2.0f, 0.0f, p);
    // With no direction between the points there is nothing to step across, so the offset of 2 has
    // no effect.
    EXPECT_FLOAT_EQ(p[0], 10.0f);
    EXPECT_FLOAT_EQ(p[2], 20.0f);
}

} // namespace
