#include "ai/drive.h"
#include "ai/drive_rules.h"
#include "ai/line_tracking.h"
#include "ai/motion_sample.h"
#include "ai/track_data.h"
#include "line_fixture.h"
#include "physics/track_zones.h"
#include "race/race_setup_detail.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

constexpr float kDriveDt = CPU_STEP;

// The simulation step that moves nothing, and pit zones the test chooses.
struct Still {
    static uint32_t zones;
    static uint32_t steps, finishChecks, forcesCleared, lastControl;
    static void check(PHY_CAR*) { ++finishChecks; }
    static uint32_t carStep(PHY_CAR*, uint32_t, float) { return ++steps, 1; }
    static void dynamics(PHY_CAR*, uint32_t control, float, uint32_t) { lastControl = control; }
    static void clear(PHY_CAR*) { ++forcesCleared; }
    static uint32_t zone(float, float, uint32_t mask) { return zones & mask; }
};
uint32_t Still::zones, Still::steps, Still::finishChecks, Still::forcesCleared, Still::lastControl;

// The sample oval with its lines; cars are placed on the start straight
// (x = +40, driven towards +z) or in the bend after it.
class Drive : public SampleTrack {
protected:
    TMAT3 body[PHY_MAX_CARS] = {};
    float straight = 0.0f;    // main-line distance 5 m into the start straight
    float bend = 0.0f;        // main-line distance 15 m into the first half circle
    float pitStraight = 0.0f; // pit-line distance alongside the straight
    float lateralSign = 1.0f; // which way across the line a positive offset lies

    void SetUp() override
    {
        SampleTrack::SetUp();
        ASSERT_EQ(init(), 1u);
        RaceSetup.TrackId = 0;
        RaceSetup.GameDifficulty = 2;
        flattenLap(100.0f);
        static const CPU_SIMULATION still = {Still::check, Still::carStep, Still::dynamics, Still::clear, Still::zone};
        cpu_SetSimulation(&still);
        Still::zones = Still::steps = Still::finishChecks = Still::forcesCleared = 0;
        Still::lastControl = 99;
        straight = findDistance(ai_MainPath(), 40.0f, -55.0f);
        bend = findDistance(ai_MainPath(), 40.0f, 60.0f) + 15.0f;
        pitStraight = findDistance(ai_PitPath(), 52.0f, -40.0f);
        // One car on the line, a metre off it, to learn the sign.
        setCars(1);
        put(0, straight, 0.0f, 0.0f);
        car(0).driver.lateralOffset = 0.0f;
        float p[3], dir[3];
        linePose(ai_MainPath(), straight, p, dir);
        body[0].position = {p[0] + dir[2], 0.0f, p[2] - dir[0]};
        cpu_PathPositionUpdate(&car(0), kDriveDt);
        lateralSign = car(0).driver.lateralOffset > 0.0f ? 1.0f : -1.0f;
    }
    void TearDown() override
    {
        cpu_SetSimulation(nullptr);
        LineTest::TearDown();
    }

    static float findDistance(const AI_PATH* path, float x, float z)
    {
        float best = 0.0f, bestDistance = 1e9f;
        for (float d = 0.0f; d < path->length; d += 0.25f) {
            float p[3];
            ai_PathGetPos(path, p, d);
            const float e = (p[0] - x) * (p[0] - x) + (p[2] - z) * (p[2] - z);
            if (e < bestDistance)
                bestDistance = e, best = d;
        }
        return best;
    }
    static void linePose(const AI_PATH* path, float d, float* p, float* dir)
    {
        float q[3];
        ai_PathGetPos(path, p, d);
        ai_PathGetPos(path, q, d + 1.0f);
        const float v[3] = {q[0] - p[0], 0.0f, q[2] - p[2]};
        cpu_UnitXZ(v, dir);
    }

    PHY_CAR& car(uint32_t i) { return RaceSetup.Cars[i]; }
    void setCars(uint32_t n)
    {
        RaceSetup.NumPlayers = n;
        for (uint32_t i = 0; i < n; ++i) {
            PHY_CAR& c = car(i);
            c = PHY_CAR{};
            c.playerType = PHY_PLAYER_COMPUTER;
            c.dyn.bodyTransform = &body[i];
            c.driver.paceFactor = 1.0f;
            c.driver.lineOffset = 0.0f;
            c.driver.chosen = CPU_NO_CAR;
            c.driver.throttle = 0.5f;
        }
    }
    // A car at a line distance, an offset across the line (m), a speed
    // (km/h), facing along the line turned by `turn` radians.
    void put(uint32_t i, float distance, float lateral, float speed, bool pit = false, float turn = 0.0f)
    {
        PHY_CAR& c = car(i);
        const AI_PATH* path = pit ? ai_PitPath() : ai_MainPath();
        c.line = path;
        c.driver.pathIndex = pit ? AI_PATH_PIT : AI_PATH_MAIN;
        c.lineDistance = ai_WrapDistance(distance, path->length);
        float p[3], dir[3];
        linePose(path, c.lineDistance, p, dir);
        const float k = lateral * lateralSign;
        const float cs = std::cos(turn), sn = std::sin(turn);
        const float f[2] = {dir[0] * cs - dir[2] * sn, dir[0] * sn + dir[2] * cs};
        body[i] = {{f[1], 0, -f[0]}, {0, 1, 0}, {f[0], 0, f[1]}, {p[0] + k * dir[2], 0.0f, p[2] - k * dir[0]}};
        c.dyn.speedKmh = speed;
        c.dyn.bodyVelocity[2] = speed / 3.6f;
    }
    // The track order by lap distance and every car's line tracking, as the
    // car update leaves them before the cars are driven.
    void settle()
    {
        const uint32_t n = RaceSetup.NumPlayers;
        std::vector<PHY_CAR*> order;
        for (uint32_t i = 0; i < n; ++i)
            order.push_back(&car(i));
        std::stable_sort(order.begin(), order.end(),
                         [](const PHY_CAR* a, const PHY_CAR* b) { return a->lineDistance > b->lineDistance; });
        for (uint32_t i = 0; i < n; ++i) {
            order[i]->racePrev = order[i]->raceNext = nullptr;
            ai_OrderInsert(order[i], i ? order[i - 1] : nullptr, nullptr);
        }
        for (uint32_t i = 0; i < n; ++i)
            cpu_PathPositionUpdate(&car(i), kDriveDt);
    }
    void drive(uint32_t mode = 5) { cpu_Drive(&car(0), mode, kDriveDt, 0, 0); }
};

// Steering in [-1, 1], throttle and brake in [0, 1]; a NaN is in no range.
testing::AssertionResult outputsInRange(const PHY_DRIVER& d)
{
    if (d.steering >= -1.0f && d.steering <= 1.0f && d.throttle >= 0.0f && d.throttle <= 1.0f && d.brake >= 0.0f &&
        d.brake <= 1.0f)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "steering " << d.steering << ", throttle " << d.throttle << ", brake "
                                       << d.brake;
}

// A row: the test car (0) and up to two others, set by hand, then one step.
struct Other {
    float gap;     // m ahead (negative: behind); 0 for no car
    float speed;   // km/h
    float lateral; // m
    float tendency;
};
struct Row {
    const char* what;
    float speed, lateral;
    uint32_t state;
    int32_t chosen; // T before the step
    Other others[2];
    uint32_t expectState;
    int32_t expectChosen;
    float expectThrottle, expectBrake; // < 0: not checked
    bool onBend = false;
    uint32_t straightStart = 0;
};

TEST_F(Drive, ScenarioTable)
{
    // The test car starts with throttle 0.5 and brake 0; below its target of
    // 95 km/h the speed control first adds 2 dt to the throttle.
    const float t0 = 0.5f + 2.0f * kDriveDt;
    // Braking behind a blocked car 5 and 8 ahead at 50 km/h, A 25/15/7/3 slower.
    const float deltas[] = {25, 15, 7, 3};
    const float near[] = {0.2f, 0.25f, 0.5f, 0.5714f}, close[] = {0.2f, 0.3333f, 0.5714f, 0.6667f};
    std::vector<Row> rows = {
        {"alone", 90, 0, 0, CPU_NO_CAR, {}, 0, CPU_NO_CAR, t0, 0.0f},
        {"A 25 slower at gap 20: the far row", 60, 0, 0, CPU_NO_CAR, {{20, 35, 0.5f, 0}}, 3, 1, 0.0f, 1.0f},
        {"D at gap 5 closes in", 60, 0, 0, CPU_NO_CAR, {{-5, 60, 1.0f, 0}}, 6, CPU_NO_CAR, -1, -1},
        {"A blocked and 2.6 slower", 60, 0, 0, CPU_NO_CAR, {{30, 57.4f, 0.5f, 0}}, 3, 1, -1, -1},
        {"A blocked far slower, 50 km/h in the bend: hold back",
         50,
         0,
         0,
         CPU_NO_CAR,
         {{45, 15, 0.5f, 0}},
         0,
         CPU_NO_CAR,
         0.0f,
         1.0f,
         true},
        {"A blocked far slower, 49.9 km/h in the bend: overtake",
         49.9f,
         0,
         0,
         CPU_NO_CAR,
         {{45, 15, 0.5f, 0}},
         3,
         1,
         -1,
         -1,
         true},
        {"3 clear of T sideways: alongside", 60, 0, 3, 1, {{20, 55, 3.0f, 0}}, 4, 1, -1, -1},
        {"3 not yet clear of T", 60, 0, 3, 1, {{20, 59, 2.5f, 0}}, 3, 1, -1, -1},
        {"3 under 10 ahead of T, nothing ahead: close traffic",
         60,
         0,
         3,
         1,
         {{-5, 59, 2.5f, 0}},
         6,
         CPU_NO_CAR,
         -1,
         -1},
        {"off the track, D at 50 doing 41: give way",
         70,
         9.0f,
         0,
         CPU_NO_CAR,
         {{-50, 41, 0, 0}},
         7,
         CPU_NO_CAR,
         0.0f,
         1.0f},
        {"off the track, D doing 40: drive on", 70, 9.0f, 0, CPU_NO_CAR, {{-50, 40, 0, 0}}, 0, CPU_NO_CAR, -1, -1},
        {"back on the track: giving way ends", 70, 0.0f, 7, CPU_NO_CAR, {{-50, 41, 0, 0}}, 0, CPU_NO_CAR, -1, -1},
    };
    for (uint32_t k = 0; k < 4; ++k) {
        rows.push_back(
            {"A blocked at gap 5", 50, 0, 0, CPU_NO_CAR, {{5, 50 - deltas[k], 0.5f, 0}}, 6, 1, t0 * near[k], 1.0f});
        rows.push_back(
            {"A blocked at gap 8", 50, 0, 0, CPU_NO_CAR, {{8, 50 - deltas[k], 0.5f, 0}}, 3, 1, t0 * close[k], 1.0f});
    }
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        uint32_t n = 1;
        while (n < 3 && r.others[n - 1].gap != 0.0f)
            ++n;
        setCars(n);
        const float at = r.onBend ? bend : straight;
        put(0, at, r.lateral, r.speed);
        for (uint32_t i = 1; i < n; ++i)
            put(i, at + r.others[i - 1].gap, r.others[i - 1].lateral, r.others[i - 1].speed);
        settle();
        for (uint32_t i = 1; i < n; ++i)
            car(i).driver.tendency = r.others[i - 1].tendency;
        PHY_DRIVER& d = car(0).driver;
        d.driveState = r.state;
        d.chosen = r.chosen;
        d.straightStart = r.straightStart;
        drive();
        EXPECT_EQ(d.driveState, r.expectState);
        EXPECT_EQ(d.chosen, r.expectChosen);
        if (r.expectThrottle >= 0.0f) {
            EXPECT_NEAR(d.throttle, r.expectThrottle, 1e-5f);
        }
        if (r.expectBrake >= 0.0f) {
            EXPECT_NEAR(d.brake, r.expectBrake, 1e-5f);
        }
        EXPECT_TRUE(outputsInRange(d));
        // The physics got the outputs and one step.
        EXPECT_EQ(car(0).controls.steering, d.steering);
        EXPECT_EQ(car(0).controls.axisA, d.throttle);
        EXPECT_EQ(car(0).controls.axisB, d.brake);
    }
    EXPECT_EQ(Still::steps, rows.size());
    EXPECT_EQ(Still::finishChecks, rows.size());
}

TEST_F(Drive, WindowsAheadAndBehind)
{
    // At 0 km/h on the straight (c = 0) the window ahead is 35 m; a car from
    // 125 m on is not seen at all. At 180 km/h the look-ahead is 35, so the
    // window behind is 90 m.
    const struct {
        float speed, gap, lateral, tendency;
        uint32_t blocked;
        float seenGap;
    } cases[] = {
        {0, 34.9f, 0.5f, 0, 1, 34.9f},    {0, 35.0f, 0.5f, 0, 0, 35.0f},    {0, 124.9f, 0.5f, 0, 0, 124.9f},
        {0, 125.0f, 0.5f, 0, 0, 1000},    {0, 20.0f, 3.3f, 1.0f, 1, 20},    {0, 20.0f, 3.5f, 1.0f, 0, 20},
        {0, 20.0f, 3.5f, -1.2f, 1, 20},   {180, -89.9f, 0.5f, 0, 1, 89.9f}, {180, -90.0f, 0.5f, 0, 0, 1000},
        {180, -20.0f, 2.3f, 5.0f, 1, 20}, {180, -20.0f, 2.5f, 5.0f, 0, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.speed << " km/h, gap " << c.gap << ", lateral " << c.lateral);
        setCars(2);
        put(0, straight, 0.0f, c.speed);
        put(1, straight + c.gap, c.lateral, c.speed);
        settle();
        car(1).driver.tendency = c.tendency;
        drive();
        const uint32_t slot = c.gap > 0.0f ? 0 : 3;
        EXPECT_EQ(car(0).driver.blocked[slot], c.blocked);
        EXPECT_NEAR(car(0).driver.trafficGap[slot], c.seenGap, 0.02f);
        for (uint32_t other = 0; other < 5; ++other)
            if (other != slot) {
                EXPECT_EQ(car(0).driver.trafficGap[other], 1000.0f);
            }
    }
    // Without traffic handling nobody is seen.
    RaceSetup.RaceOptions = 0x40;
    setCars(2);
    put(0, straight, 0.0f, 50.0f);
    put(1, straight + 5.0f, 0.0f, 20.0f);
    settle();
    drive();
    EXPECT_EQ(car(0).driver.blocked[0], 0u);
    EXPECT_EQ(car(0).driver.trafficGap[0], 1000.0f);
    EXPECT_EQ(car(0).driver.driveState, CPU_STATE_DRIVING);
}

// Driven backwards, the cars ahead are those towards which the car drives,
// at smaller lap distances, and the gaps count that way: the windows of a
// forward race hold as they are.
TEST_F(Drive, DrivenBackwardsTheCarsAheadAreThoseItDrivesTowards)
{
    RaceSetup.GameTrackMode = 1;
    ASSERT_GT(ai_TrackDirection(), 0);
    constexpr float kBackwards = 3.14159265f;
    const struct {
        float speed, ahead; // m along the way driven; negative behind
        uint32_t slot, blocked;
        float seenGap;
    } cases[] = {
        {0, 10.0f, 0, 1, 10.0f},   {0, 20.0f, 0, 1, 20.0f},    {0, 125.0f, 0, 0, 1000},
        {180, -20.0f, 3, 1, 20.0f}, {180, -89.9f, 3, 1, 89.9f}, {180, -90.0f, 3, 0, 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.speed << " km/h, " << c.ahead << " m ahead");
        setCars(2);
        put(0, straight, 0.0f, c.speed, false, kBackwards);
        put(1, straight - c.ahead, 0.5f, c.speed, false, kBackwards);
        settle();
        drive();
        EXPECT_EQ(car(0).driver.blocked[c.slot], c.blocked);
        EXPECT_NEAR(car(0).driver.trafficGap[c.slot], c.seenGap, 0.02f);
        for (uint32_t other = 0; other < 5; ++other)
            if (other != c.slot) {
                EXPECT_EQ(car(0).driver.trafficGap[other], 1000.0f) << other;
            }
    }
    // Three cars ahead and two behind, seen nearest first on either side.
    setCars(6);
    const float at[] = {0.0f, 8.0f, 16.0f, 24.0f, -10.0f, -20.0f};
    for (uint32_t i = 0; i < 6; ++i)
        put(i, straight - at[i], i ? 3.0f : 0.0f, 60.0f, false, kBackwards);
    settle();
    drive();
    const float gaps[] = {8.0f, 16.0f, 24.0f, 10.0f, 20.0f};
    for (uint32_t slot = 0; slot < 5; ++slot)
        EXPECT_NEAR(car(0).driver.trafficGap[slot], gaps[slot], 0.02f) << slot;
}

TEST_F(Drive, TargetByLevelSlowDownAndPace)
{
    const struct {
        uint32_t level, slowDown, countBit;
        float pace, offset, target;
    } cases[] = {
        {2, 0, 0, 1.0f, 0.0f, 95.0f}, {4, 0, 0, 1.0f, 0.0f, 106.0f},       {0, 0, 0, 1.0f, 0.0f, 90.0f},
        {2, 1, 0, 1.0f, 0.0f, 85.5f}, {2, 0, 0, 1.02f, 0.01f, 95 * 1.03f}, {2, 0, 1, 1.02f, 0.01f, 95 * 1.01f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << " slow " << c.slowDown << " bit " << c.countBit);
        RaceSetup.GameDifficulty = c.level;
        RaceSetup.SlowDown = c.slowDown;
        setCars(1);
        put(0, straight, 0.0f, 50.0f);
        settle();
        car(0).driver.straightStart = 0;
        car(0).driver.paceFactor = c.pace;
        car(0).driver.lineOffset = c.offset;
        car(0).lapsCompleted = uint16_t(c.countBit);
        drive();
        EXPECT_NEAR(car(0).driver.targetSpeed, c.target, 1e-3f);
    }
    // Off the straight start the pace spread does not apply yet; a car the
    // computer took over is held to 60 once it has left the start.
    RaceSetup.GameDifficulty = 2;
    RaceSetup.SlowDown = 0;
    car(0).lapsCompleted = 0;
    car(0).driver.lineOffset = 0.0f;
    car(0).driver.paceFactor = 1.1f;
    car(0).driver.straightStart = 1;
    drive();
    EXPECT_NEAR(car(0).driver.targetSpeed, 95.0f, 1e-3f);
    car(0).carFlags = PHY_CARFLAG_COMPUTER;
    car(0).driver.computerStarted = 0;
    car(0).driver.straightStart = 0;
    drive();
    EXPECT_EQ(car(0).driver.computerStarted, 1u);
    EXPECT_EQ(car(0).driver.straightStart, 1u); // the first time it starts afresh
    EXPECT_NEAR(car(0).driver.targetSpeed, 95.0f, 1e-3f);
    car(0).driver.straightStart = 0;
    drive();
    EXPECT_NEAR(car(0).driver.targetSpeed, 60.0f * 1.1f, 1e-3f);
}

TEST_F(Drive, PitLine)
{
    const struct {
        const char* what;
        uint32_t state, zones, subState, pitFlag;
        float speed;
        uint32_t expectState;
        float target;
        uint32_t expectSubState, expectPitFlag;
    } cases[] = {
        {"overtaking ends", 3, 0, 0, 0, 40, 0, 60, 0, 0},
        {"alongside ends", 4, 0, 0, 0, 40, 0, 60, 0, 0},
        {"close traffic ends", 6, 0, 0, 0, 40, 0, 60, 0, 0},
        {"giving way ends", 7, 0, 0, 0, 40, 0, 60, 0, 0},
        {"pit start", 0, 1u << ZONE_PITSTART, 0, 0, 40, 0, 60, 0, 1},
        {"pit wait, called in", 0, 1u << ZONE_PITWAIT, 1, 1, 20, 0, 0, 1, 1},
        {"pit wait, stopped", 0, 1u << ZONE_PITWAIT, 1, 1, 0.5f, 0, 60, 0, 1},
        {"pit end", 0, 1u << ZONE_PITEND, 1, 1, 40, 0, 100, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        setCars(1);
        put(0, pitStraight, 0.0f, c.speed, true);
        settle();
        PHY_DRIVER& d = car(0).driver;
        d.driveState = c.state;
        d.chosen = 0;
        d.pitSubState = c.subState;
        d.pitFlag = c.pitFlag;
        d.pitCounter = 3;
        Still::zones = c.zones;
        drive();
        EXPECT_EQ(d.driveState, c.expectState);
        EXPECT_NEAR(d.targetSpeed, c.target, 1e-4f);
        EXPECT_EQ(d.pitSubState, c.expectSubState);
        EXPECT_EQ(d.pitFlag, c.expectPitFlag);
        EXPECT_EQ(d.pitCounter, c.expectSubState ? 3u : (c.subState ? 0u : 3u));
        if (d.pitFlag) {
            for (uint32_t p : d.bodyPointClass)
                EXPECT_EQ(p, 4u);
        }
    }

    // The computer-driven human car is serviced in its box.
    setCars(1);
    car(0).playerType = PHY_PLAYER_HUMAN;
    put(0, pitStraight, 0.0f, 0.5f, true);
    settle();
    PHY_DRIVER& d = car(0).driver;
    d.serviceFlag = 1;
    d.wear[0] = 0.05f;
    car(0).wearOutput[0] = 0.5f;
    RaceSetup.RaceOptions = 0x200;
    Still::zones = 1u << ZONE_PITWAIT;
    drive();
    EXPECT_EQ(d.serviceFlag, 0u);
    EXPECT_EQ(Still::forcesCleared, 1u);
    EXPECT_EQ(d.wear[0], 0.0f);
    EXPECT_EQ(car(0).wearOutput[0], 0.0f);
    EXPECT_NEAR(d.targetSpeed, 60.0f, 1e-4f);
    EXPECT_EQ(Still::lastControl, 1u); // the human car's dynamics run as driven by hand
}

TEST_F(Drive, StuckWrongWayTurningAndSettling)
{
    const struct {
        const char* what;
        uint32_t state;
        float timer, speed, turn;
        uint32_t expectState;
    } cases[] = {
        {"slow for almost 6 s", 0, 6.0f - 1.5f * kDriveDt, 3.0f, 0.0f, 0},
        {"slow for 6 s: stuck", 0, 6.0f - 0.5f * kDriveDt, 3.0f, 0.0f, 2},
        {"stuck for 2 s: settle", 2, 2.0f + kDriveDt, 0.0f, 0.0f, 5},
        {"settled", 5, 0.0f, 0.05f, 0.0f, 0},
        {"still rolling", 5, 0.0f, 0.2f, 0.0f, 5},
        {"facing the wrong way: turn about", 0, 0.0f, 10.0f, 3.0f, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        setCars(1);
        put(0, straight, 0.0f, c.speed, false, c.turn);
        settle();
        PHY_DRIVER& d = car(0).driver;
        d.driveState = c.state;
        d.driveTimer = c.timer;
        d.subStep = 0;
        drive();
        EXPECT_EQ(d.driveState, c.expectState);
    }
    // Stuck: brake on, wheel straight.
    setCars(1);
    put(0, straight, 0.0f, 0.0f);
    settle();
    car(0).driver.driveState = CPU_STATE_STUCK;
    car(0).driver.steering = 0.3f;
    drive();
    EXPECT_EQ(car(0).driver.steering, 0.0f);
    EXPECT_EQ(car(0).driver.throttle, 0.0f);
    EXPECT_EQ(car(0).driver.brake, 1.0f);
    // Step modes 0 and 2 start every step from driving.
    car(0).driver.driveState = CPU_STATE_STUCK;
    car(0).driver.driveTimer = 1.0f;
    drive(0);
    EXPECT_EQ(car(0).driver.driveState, CPU_STATE_DRIVING);
}

TEST_F(Drive, RevvingOnTheGrid)
{
    const struct {
        float timer;
        uint32_t index;
        float throttle;
    } cases[] = {{0.0f, 0, 0.15f}, {0.0f, 1, 0.9f}, {0.785f, 0, 0.9f}, {3.5f, 0, 1.0f}, {10.0f, 1, 1.0f}};
    for (const auto& c : cases) {
        setCars(1);
        put(0, straight, 0.0f, 0.0f);
        settle();
        car(0).driver.startTimer = c.timer;
        cpu_Drive(&car(0), 2, kDriveDt, c.index, 0);
        EXPECT_NEAR(car(0).driver.throttle, c.throttle, 2e-3f) << c.timer << " s, car " << c.index;
        EXPECT_NEAR(car(0).driver.startTimer, c.timer + kDriveDt, 1e-6f);
        EXPECT_EQ(car(0).driver.straightStart, 1u);
    }
    // Mode 0 restarts the clock.
    cpu_Drive(&car(0), 0, kDriveDt, 0, 0);
    EXPECT_EQ(car(0).driver.startTimer, 0.0f);
}

TEST_F(Drive, SteeringTowardsTheLineIsRateLimited)
{
    // Off the line at 100 km/h the wheel moves by the big, medium or small
    // step toward its wish, depending on how far off the wish it is.
    const struct {
        float from, step;
    } cases[] = {{-0.5f, 0.171875f}, {0.0f, 0.046875f}, {0.0f, 0.0125f}};
    const float lateral[] = {3.0f, 0.2f, 0.02f};
    for (uint32_t k = 0; k < 3; ++k) {
        setCars(1);
        put(0, straight, lateral[k], 100.0f);
        settle();
        PHY_DRIVER& d = car(0).driver;
        d.steering = cases[k].from;
        drive();
        EXPECT_NEAR(std::fabs(d.steering - cases[k].from), cases[k].step, 1e-5f) << k;
    }
}

TEST_F(Drive, CarExactlyOnItsAimPointSteersStraight)
{
    // The body right on N1 and F on the line point: no direction to aim at.
    setCars(1);
    put(0, straight, 0.0f, 0.0f);
    settle();
    PHY_DRIVER& d = car(0).driver;
    float n1[3];
    ai_PathGetPos(ai_MainPath(), n1, straight + 2.5f);
    body[0].position = {n1[0], 0.0f, n1[2]};
    d.steering = 0.0f;
    drive();
    EXPECT_FALSE(std::isnan(d.steering));
    EXPECT_FALSE(std::isnan(d.throttle));
    EXPECT_FALSE(std::isnan(d.brake));
    EXPECT_FALSE(std::isnan(car(0).controls.steering));
}

TEST_F(Drive, GridApproach)
{
    // The slot lies straight ahead on the line.
    const struct {
        float away, target;
    } cases[] = {{25.0f, 45.0f}, {10.0f, 22.5f}, {5.0f, 18.0f}};
    for (const auto& c : cases) {
        setCars(1);
        put(0, straight, 0.0f, 10.0f);
        settle();
        ai_PathGetPos(ai_MainPath(), car(0).gridPosition, straight + c.away);
        cpu_DriveMode1(&car(0), 1, kDriveDt, 0, 0);
        EXPECT_NEAR(car(0).driver.targetSpeed, c.target, 0.05f) << c.away;
        EXPECT_EQ(car(0).driver.driveState, CPU_STATE_DRIVING);
    }
    const struct {
        uint32_t human, driveType;
        float brake;
    } stops[] = {{0, 0, 0.1125f}, {0, 2, 0.125f}, {1, 1, 0.15f}, {1, 2, 0.175f}};
    for (const auto& s : stops) {
        setCars(1);
        car(0).playerType = s.human ? PHY_PLAYER_HUMAN : PHY_PLAYER_COMPUTER;
        car(0).dyn.driveType = s.driveType;
        put(0, straight, 0.0f, 3.0f);
        settle();
        ai_PathGetPos(ai_MainPath(), car(0).gridPosition, straight + 2.0f);
        cpu_DriveMode1(&car(0), 1, kDriveDt, 0, 0);
        EXPECT_NEAR(car(0).driver.brake, s.brake, 1e-6f);
        EXPECT_EQ(car(0).driver.throttle + car(0).driver.steering + car(0).driver.targetSpeed, 0.0f);
        EXPECT_EQ(car(0).driver.parked, 0u);
    }
    put(0, straight, 0.0f, 0.4f);
    settle();
    cpu_DriveMode1(&car(0), 1, kDriveDt, 0, 0);
    EXPECT_EQ(car(0).driver.brake, 0.0f);
    EXPECT_EQ(car(0).driver.parked, 1u);
    EXPECT_EQ(Still::finishChecks, 0u); // only the racing driver checks the race rules
}

TEST_F(Drive, TwoFilesAimBesideTheMiddle)
{
    // On the straight the middle is on the line; the file of a car with the
    // side bit clear lies at +2, the other at -2, and each car steers to it.
    float wheel[2], side[2];
    for (uint32_t index = 0; index < 2; ++index) {
        setCars(1);
        put(0, straight, 0.0f, 30.0f);
        settle();
        cpu_DriveMode3(&car(0), 3, kDriveDt, index, 0);
        EXPECT_EQ(car(0).driver.startOffset, index ? -2.0f : 2.0f);
        EXPECT_EQ(car(0).driver.straightStart, 1u);
        wheel[index] = car(0).driver.steering;
        // The file point lies to the side its lateral offset says.
        float n1[3], n2[3], file[3];
        const float look = cpu_LookAhead(30.0f);
        ai_PathGetPos(ai_MainPath(), n1, straight + look);
        ai_PathGetPos(ai_MainPath(), n2, straight + look + 1.0f);
        cpu_FilePoint(n1, n2, car(0).driver.startOffset, car(0).driver.centreOffset, file);
        setCars(1);
        body[0].position = {file[0], 0.0f, file[2]};
        car(0).line = ai_MainPath();
        car(0).lineDistance = straight + look;
        cpu_PathPositionUpdate(&car(0), kDriveDt);
        side[index] = car(0).driver.lateralOffset;
        EXPECT_NEAR(std::fabs(side[index]), 2.0f, 0.05f);
    }
    EXPECT_LT(side[0] * side[1], 0.0f);
    EXPECT_NE(wheel[0], 0.0f);
    EXPECT_LT(wheel[0] * wheel[1], 0.0f); // the two files steer apart
    // The human car's throttle rises three times as fast below the target.
    setCars(1);
    car(0).playerType = PHY_PLAYER_HUMAN;
    put(0, straight, 0.0f, 10.0f);
    settle();
    cpu_DriveMode3(&car(0), 3, kDriveDt, 0, 0);
    EXPECT_NEAR(car(0).driver.throttle, 0.5f + 6.0f * kDriveDt, 1e-6f);
}

TEST_F(Drive, GuidedHumanCarIgnoresTraffic)
{
    setCars(2);
    car(0).playerType = PHY_PLAYER_HUMAN;
    put(0, straight, 0.0f, 60.0f);
    put(1, straight + 5.0f, 0.0f, 10.0f);
    settle();
    cpu_DriveMode4(&car(0), 4, kDriveDt, 0, 0);
    EXPECT_EQ(car(0).driver.brake, 0.0f);
    EXPECT_NEAR(car(0).driver.throttle, 0.5f + 2.0f * kDriveDt, 1e-6f);
    EXPECT_EQ(car(0).driver.trafficGap[0], 1000.0f);
    // The file routine brakes for the same car.
    cpu_DriveMode3(&car(0), 3, kDriveDt, 0, 0);
    EXPECT_EQ(car(0).driver.brake, 1.0f);
}

} // namespace

namespace {

TEST_F(Drive, NoStepLeavesTheOutputRanges)
{
    // Six cars thrown anywhere on either line in any state, at any speed and
    // heading, some out of the traffic, the chosen car anything: every
    // routine's outputs stay in range and are numbers.
    uint32_t seed = 12345;
    auto next = [&seed](float lo, float hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * float(seed >> 8) / float(1u << 24);
    };
    for (int round = 0; round < 300; ++round) {
        setCars(6);
        for (uint32_t i = 0; i < 6; ++i) {
            const bool pit = next(0, 1) < 0.3f;
            put(i, next(0, 500), next(-12, 12), next(0, 250), pit, next(-3.2f, 3.2f));
        }
        settle();
        for (uint32_t i = 0; i < 6; ++i) {
            PHY_CAR& c = car(i);
            PHY_DRIVER& d = c.driver;
            d.tendency = next(-2.5f, 2.5f);
            d.driveState = uint32_t(next(0, 8));
            d.subStep = uint32_t(next(0, 4));
            d.driveTimer = next(0, 8);
            d.chosen = int32_t(next(-3, 9));
            d.chosenSide = uint32_t(next(0, 2));
            d.straightStart = uint32_t(next(0, 2));
            d.steering = next(-1, 1);
            d.throttle = next(0, 1);
            d.brake = next(0, 1);
            d.pitSubState = uint32_t(next(0, 2));
            d.pitFlag = uint32_t(next(0, 2));
            c.raceStatus = uint8_t(next(0, 4));
            c.playerType = i == 0 ? PHY_PLAYER_HUMAN : PHY_PLAYER_COMPUTER;
            c.dyn.bodyVelocity[2] *= next(-1, 1) < 0 ? -1.0f : 1.0f;
            c.carFlags = next(0, 1) < 0.2f ? uint32_t(PHY_CARFLAG_COMPUTER) : 0u;
        }
        Still::zones = uint32_t(next(0, 64));
        RaceSetup.SlowDown = uint32_t(next(0, 2));
        const uint32_t mode = uint32_t(next(0, 6));
        const uint32_t who = uint32_t(next(0, 6));
        PHY_CAR& c = car(who);
        switch (mode) {
        case 1: cpu_DriveMode1(&c, mode, kDriveDt, who, 0); break;
        case 3: cpu_DriveMode3(&c, mode, kDriveDt, who, 0); break;
        case 4: cpu_DriveMode4(&c, mode, kDriveDt, who, 0); break;
        default: cpu_Drive(&c, mode, kDriveDt, who, 0); break;
        }
        const PHY_DRIVER& d = c.driver;
        SCOPED_TRACE(testing::Message() << "round " << round << " mode " << mode << " state " << d.driveState);
        ASSERT_TRUE(outputsInRange(d));
        ASSERT_FALSE(std::isnan(d.targetSpeed));
        ASSERT_LE(d.driveState, 7u);
        if (mode != 1 && mode != 3 && mode != 4) { // the racing driver lets go of a car that is not there
            ASSERT_TRUE(d.chosen == CPU_NO_CAR || (d.chosen >= 0 && d.chosen < 6));
        }
    }
}

} // namespace
