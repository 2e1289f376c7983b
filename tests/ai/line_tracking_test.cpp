/*
 * Checks where a car is found to stand relative to its racing line, how it is put back on the
 * line, and how its wheels wear by surface. The line tests run on circles: the body is placed at a
 * known distance and offset, cpu_PathPositionUpdate runs, and the driver's offsets and track
 * widths are compared with the geometry. The wear tests need no line; they hold surface,
 * drivetrain, traction and speed constant over many steps and read what has built up in the car.
 */
#include "ai/driver_setup.h"
#include "ai/line_tracking.h"
#include "physics/physics.h"
#include "line_fixture.h"
#include "race/race_setup_detail.h"
#include "scene/records.h"
#include "shell/track_table.h"

#include <cmath>
#include <cstring>

namespace {

class LineTracking : public LineTest {
protected:
    PHY_CAR car{};
    TMAT3 body = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
    TrackEntry tracks[1] = {};
    void SetUp() override
    {
        LineTest::SetUp();
        // The pit line runs at radius 102 on a track centred on 100 with half width 6, so its
        // edges are 8 inside (94) and 4 outside (106). The text has to be replaced before init()
        // loads the lines.
        pitText = circleMotion(64, 102.0f);
        ASSERT_EQ(init(), 1u);
        // Set after LineTest::SetUp, which clears RaceSetup and would drop the table.
        RaceSetup.Tracks = tracks;
        RaceSetup.TrackCount = 1;
        // The car refers to the fixture's matrix, so a test moves the car by writing to body.
        car.dyn.bodyTransform = &body;
        car.line = ai_MainPath();
    }
    // The car's body at the line point of a distance, moved outward (away
    // from the circle's centre) by the given amount.
    void putCar(float distance, float outward)
    {
        car.lineDistance = distance;
        float p[3];
        ai_PathGetPos(car.line, p, distance);
        const float r = std::sqrt(p[0] * p[0] + p[2] * p[2]);
        // Scaling x and z by (r + outward) / r moves the point along its radius. The height of 3
        // is off the line's plane, so the zero heights expected of the line point and offset
        // vector mean something.
        body.position = {p[0] * (r + outward) / r, 3.0f, p[2] * (r + outward) / r};
    }
    void reverse() { tracks[0].modeBlock[0][2] = 1; }
};

TEST_F(LineTracking, LateralOffsetIsSignedBySideOfTheLine)
{
    // The lap runs clockwise, so the centre is on the right: 2 outside is left of the line and
    // negative, 3 inside is positive.
    const struct {
        float outward, lateral;
    } cases[] = {{0.0f, 0.0f}, {2.0f, -2.0f}, {-3.0f, 3.0f}};
    for (const auto& c : cases) {
        putCar(150.0f, c.outward);
        cpu_PathPositionUpdate(&car, 0.00625f);
        const PHY_DRIVER& d = car.driver;
        EXPECT_NEAR(d.lateralOffset, c.lateral, 1e-3f) << c.outward;
        EXPECT_EQ(d.linePoint[1], 0.0f);
        EXPECT_EQ(d.offsetVector[1], 0.0f);
        EXPECT_NEAR(vec_LengthXZ(d.heading), 1.0f, 0.01f);
        // The widths are measured from the line and not from the car, so they stay at 6 in all
        // three cases.
        EXPECT_NEAR(car.trackWidth[0], 6.0f, 0.05f);
        EXPECT_NEAR(car.trackWidth[1], 6.0f, 0.05f);
        EXPECT_NEAR(d.centreOffset, 0.0f, 0.05f);
    }
}

TEST_F(LineTracking, ReversedTrackLooksBackAndSwapsTheEdges)
{
    car.line = ai_PitPath(); // edges 8 inside, 4 outside
    putCar(200.0f, 0.0f);
    cpu_PathPositionUpdate(&car, 0.00625f);
    // Copied now because the next update overwrites the heading.
    const float forward[3] = {car.driver.heading[0], 0.0f, car.driver.heading[2]};
    EXPECT_NEAR(car.trackWidth[0], 8.0f, 0.05f);
    EXPECT_NEAR(car.trackWidth[1], 4.0f, 0.05f);
    // Half the difference of the widths: (4 - 8) / 2 = -2; with the edges swapped it becomes +2.
    EXPECT_NEAR(car.driver.centreOffset, -2.0f, 0.05f);

    reverse();
    cpu_PathPositionUpdate(&car, 0.00625f);
    EXPECT_NEAR(vec_DotXZ(forward, car.driver.heading), -1.0f, 1e-3f);
    EXPECT_NEAR(car.trackWidth[0], 4.0f, 0.05f);
    EXPECT_NEAR(car.trackWidth[1], 8.0f, 0.05f);
    EXPECT_NEAR(car.driver.centreOffset, 2.0f, 0.05f);
    // The same side of the line now counts the other way.
    putCar(200.0f, 2.0f);
    cpu_PathPositionUpdate(&car, 0.00625f);
    EXPECT_NEAR(car.driver.lateralOffset, 2.0f, 1e-3f);
}

TEST_F(LineTracking, ReferencePointsAreMeasuredAcrossTheLine)
{
    // A quarter round from the first key, at (0, -100), the line runs
    // towards -x and its right-hand side (+z) points to the circle's centre;
    // the car stands 1 outside.
    putCar(ai_MainPath()->length / 4.0f - ai_MainPath()->startOffset, 1.0f);
    // The body is unrotated and its centre is at -1. Two towards the circle's centre gives +1 and
    // two away gives -3, while shifts along the line or upwards leave -1.
    const float points[4][3] = {{0, 0, 2}, {0, 0, -2}, {3, 0, 0}, {0, 5, 0}};
    std::memcpy(car.referencePoint, points, sizeof points);
    cpu_PathPositionUpdate(&car, 0.00625f);
    const float expected[4] = {1.0f, -3.0f, -1.0f, -1.0f};
    for (int p = 0; p < 4; ++p)
        EXPECT_NEAR(car.driver.bodyPointOffset[p], expected[p], 0.02f) << p;

    // A body turned a quarter round the vertical: its x axis along the line.
    body.xAxis = {0, 0, -1};
    body.zAxis = {1, 0, 0};
    cpu_PathPositionUpdate(&car, 0.00625f);
    EXPECT_TRUE(std::isfinite(car.driver.bodyPointOffset[0]));
    EXPECT_EQ(car.driver.stepCounter, 0u);
}

TEST_F(LineTracking, ResetPutsTheCarBackBesideItsMainLine)
{
    // Adds the line queries to the current hooks; the reset cannot place the car without them, as
    // the last call shows.
    PHY_HOOKS hooks = phy_GetHooks();
    ai_FillPhysicsHooks(&hooks);
    phy_SetHooks(hooks);
    car.line = ai_PitPath();
    car.driver.pathIndex = AI_PATH_PIT;
    // Measured from the pit line, this puts the car at radius 132, far beyond the outer edge at
    // 106.
    putCar(300.0f, 30.0f);
    EXPECT_EQ(cpu_CarResetToLine(&car, 0.0f), 1u);
    EXPECT_EQ(car.line, ai_MainPath());
    EXPECT_EQ(car.driver.pathIndex, 0u);
    float p[3];
    ai_PathGetPos(ai_MainPath(), p, 300.0f);
    const float dx = body.position.x - p[0], dz = body.position.z - p[2];
    EXPECT_LT(std::sqrt(dx * dx + dz * dz), 6.0f);
    phy_SetHooks(PHY_HOOKS{});
    EXPECT_EQ(cpu_CarResetToLine(&car, 0.0f), 0u);
}

class Wear : public ::testing::Test {
protected:
    PHY_CAR car{};
    void SetUp() override
    {
        // Wear builds up in this mode. The mode is global, so TearDown puts it back to 0.
        cpu_SetStepMode(2);
        car.wearScale = 1.0f;
    }
    void TearDown() override { cpu_SetStepMode(0); }
    void run(uint32_t steps, uint32_t kind, uint32_t type, float traction, float kmh)
    {
        for (uint32_t& k : car.wheelSurfaceKind)
            k = kind;
        car.dyn.driveType = type;
        car.dyn.speedKmh = kmh;
        car.traction = traction;
        // 160 steps of 0.00625 s make one second, so the expected values can be read as rates per
        // second. Wear carries over from one run to the next.
        for (uint32_t i = 0; i < steps; ++i)
            cpu_WheelSurfaceWearUpdate(&car, 0.00625f);
    }
};

TEST_F(Wear, SpinningOnKindOneWearsByDrivetrain)
{
    const struct {
        uint32_t type;
        float first, second;
    } cases[] = {{0, 0.0015f, 0.0005f}, {1, 0.0005f, 0.0015f}, {2, 0.001f, 0.001f}, {3, 0.0f, 0.0f}};
    for (const auto& c : cases) {
        car = {};
        // Clearing the car also wiped the scale set by SetUp.
        car.wearScale = 1.0f;
        // The traction is negative, so its size decides: 0.7 wears, while 0.6 in the next test
        // does not.
        run(160, 1, c.type, -0.7f, 10.0f);
        const float* w = car.driver.wear;
        EXPECT_NEAR(w[0], c.first, 1e-6f) << c.type;
        EXPECT_NEAR(w[1], c.first, 1e-6f) << c.type;
        EXPECT_NEAR(w[2], c.second, 1e-6f) << c.type;
        EXPECT_NEAR(w[3], c.second, 1e-6f) << c.type;
        EXPECT_NEAR(w[4], 0.0001f, 1e-7f) << c.type;
        EXPECT_NEAR(car.driver.offSurfaceTime, 1.0f, 1e-4f);
        // At scale 1 the output is ten times the wear, for example 0.0015 gives 0.015.
        EXPECT_NEAR(car.wearOutput[0], c.first * 10.0f, 1e-5f) << c.type;
        EXPECT_NEAR(car.wearOutput[3], c.second * 10.0f, 1e-5f) << c.type;
        EXPECT_EQ((car.physicsFlags & CPU_WEAR_FLAG) != 0, c.type <= 2) << c.type;
    }
}

TEST_F(Wear, TractionAtTheLimitAndRoadSurfacesWearNothing)
{
    run(160, 1, 0, 0.6f, 10.0f);
    EXPECT_EQ(car.driver.wear[0], 0.0f);
    EXPECT_EQ(car.physicsFlags, 0u);
    EXPECT_EQ(car.wearOutput[0], 0.0f);
    for (uint32_t kind : {0u, 2u, 4u, 5u, 12u, 19u}) {
        run(160, kind, 0, 0.9f, 200.0f);
        EXPECT_EQ(car.driver.wear[0] + car.driver.wear[4], 0.0f) << kind;
        EXPECT_EQ(car.driver.offSurfaceTime, 0.0f) << kind;
    }
}

TEST_F(Wear, OffTheRoadAtSpeedWearsEveryWheelAndCaps)
{
    run(160, 3, 0, 0.0f, 30.0f);
    for (int w = 0; w < 5; ++w)
        EXPECT_NEAR(car.driver.wear[w], 0.0001f, 1e-7f) << w;
    car.wearScale = 2000.0f;
    run(1, 3, 0, 0.0f, 30.0f);
    EXPECT_EQ(car.wearOutput[2], 1.0f);
    // Hours off the road: the wheel values stop at 0.1, the overall at 0.4.
    car.driver.wear[0] = car.driver.wear[4] = 0.39999f;
    run(200, 1, 2, 1.0f, 30.0f);
    EXPECT_EQ(car.driver.wear[0], 0.1f);
    EXPECT_EQ(car.driver.wear[4], 0.4f);
    // Slow off the road: only the time off the surface grows.
    car = {};
    run(160, 3, 0, 0.0f, 20.0f);
    EXPECT_EQ(car.driver.wear[0], 0.0f);
    EXPECT_NEAR(car.driver.offSurfaceTime, 1.0f, 1e-4f);
}

TEST_F(Wear, NothingBeforeTheRaceRuns)
{
    run(160, 1, 0, 0.9f, 30.0f);
    ASSERT_GT(car.wearOutput[0], 0.0f);
    // The same slip that wore the wheels now clears them: one step in this mode zeroes both the
    // wear and the outputs.
    cpu_SetStepMode(1);
    run(1, 1, 0, 0.9f, 30.0f);
    for (int w = 0; w < 4; ++w) {
        EXPECT_EQ(car.driver.wear[w], 0.0f);
        EXPECT_EQ(car.wearOutput[w], 0.0f);
    }
    EXPECT_EQ(car.driver.wear[4], 0.0f);
}

} // namespace
