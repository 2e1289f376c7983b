/*
 * Puts cars on the start grid and on the driving line, using a made-up straight line in place of a
 * real path. Two hooks read the line's position and widths from one shared struct, so a test first
 * changes that struct or the race's direction, then calls the placing function and reads the
 * results. Grid slots can be computed for cars that were never set up; the tests that move a body
 * first set up car 0 and race it on the sample oval's map. The last test turns the body by hand
 * and checks the points attached to it.
 */
#include "car_fixture.h"

#include "physics/car_place.h"
#include "scene/world_collision.h"
#include "scene/world_collision_sample.h"

#include <cmath>

namespace {

// A level straight line through the origin along +z, or along -z, with
// widths the test sets.
struct StraightLine {
    float direction = 1.0f;
    float left = 6.0f, right = 6.0f;
    float height = 0.0f;
};
// Both hooks are plain functions without a context argument, so they share this global. SetUp
// restores the defaults before each test; otherwise one test's widths would carry over into the
// next.
StraightLine s_line;

// Ignores the path and maps the distance straight to z: 10 lies at z = 10, or at z = -10 when
// direction is -1.
void linePos(const AI_PATH*, float* out, float distance)
{
    out[0] = 0.0f;
    out[1] = s_line.height;
    out[2] = distance * s_line.direction;
}

void lineWidth(const AI_PATH*, float, float* left, float* right)
{
    *left = s_line.left;
    *right = s_line.right;
}

class CarPlace : public CarFixture {
protected:
    void SetUp() override
    {
        // The base set-up must run first, since it starts the physics module before the hooks go
        // in. Its TearDown clears the hooks again.
        CarFixture::SetUp();
        s_line = StraightLine{};
        PHY_HOOKS hooks;
        hooks.pathGetPos = linePos;
        hooks.trackWidthAt = lineWidth;
        phy_SetHooks(hooks);
    }
    // Edits a copy of the current race, so the cars and the map already in it are kept. Leaving
    // out the second argument puts trackDirection back to 0.
    void reversed(uint32_t on, int16_t direction = 0)
    {
        PHY_RACE race = phy_GetRace();
        race.reversed = on;
        race.trackDirection = direction;
        phy_SetRace(race);
    }
};

TEST_F(CarPlace, GridTwoAbreastBehindTheStart)
{
    struct Case {
        uint32_t grid;
        uint32_t reversed;
        float x, z;
    } cases[] = {
        {0, 0, 2.5f, -5.1f},   {1, 0, -2.5f, -6.6f}, {2, 0, 2.5f, -12.5f},
        {3, 0, -2.5f, -14.0f}, {0, 1, -2.5f, 5.1f},  {1, 1, 2.5f, 6.6f},
    };
    for (const Case& c : cases) {
        reversed(c.reversed);
        PHY_CAR& car = cars[c.grid];
        // The slots follow from the arguments: 7.4 between rows, 5.0 between the two columns, 1.5
        // extra for the odd car. Car 3 is in the second row, so z = -5.1 - 7.4 - 1.5 = -14.0 and x
        // = -5.0 / 2. A reversed race flips both signs.
        phy_CarPlaceOnGrid(&car, c.grid, -5.1f, 7.4f, 5.0f, 1.5f);
        EXPECT_NEAR(car.gridPosition[0], c.x, 1e-5f) << c.grid << " reversed " << c.reversed;
        EXPECT_NEAR(car.gridPosition[1], 0.0f, 1e-6f);
        EXPECT_NEAR(car.gridPosition[2], c.z, 1e-5f) << c.grid << " reversed " << c.reversed;
    }
    // Uneven widths move the grid towards the wider side; sides swap reversed.
    s_line.left = 4.0f;
    // With no column spacing only the widths move the slot: (8 - 4) / 2 = 2 towards +x.
    s_line.right = 8.0f;
    reversed(0);
    phy_CarPlaceOnGrid(&cars[0], 0, 0.0f, 7.4f, 0.0f, 0.0f);
    EXPECT_NEAR(cars[0].gridPosition[0], 2.0f, 1e-5f);
    // The column offsets above change sign when reversed, but this shift does not: the wider side
    // is the same stretch of road whichever way the race runs.
    reversed(1);
    phy_CarPlaceOnGrid(&cars[0], 0, 0.0f, 7.4f, 0.0f, 0.0f);
    EXPECT_NEAR(cars[0].gridPosition[0], 2.0f, 1e-5f);
}

TEST_F(CarPlace, WithoutTheLineHooksNoCarIsPlaced)
{
    phy_SetHooks(PHY_HOOKS{});
    // A marker no slot would give, so any write to the position shows up.
    cars[0].gridPosition[0] = 42.0f;
    phy_CarPlaceOnGrid(&cars[0], 0, -5.1f, 7.4f, 5.0f, 1.5f);
    EXPECT_EQ(cars[0].gridPosition[0], 42.0f);
}

class CarOnPath : public CarPlace {
protected:
    void SetUp() override
    {
        CarPlace::SetUp();
        // The car is set up before the map is added, because raceOnSampleOval changes the existing
        // race and keeps its car list.
        ASSERT_EQ(setUp(0, PHY_PLAYER_COMPUTER, 3), 1u);
        raceOnSampleOval();
    }
};

TEST_F(CarOnPath, StandsInsideTheWiderHalfFacingAlongTheLine)
{
    // The car stands 1.6 inside the edge of the half it is put in: 5.0 - 1.6 = 3.4, and 4.0 - 1.6
    // = 2.4 when both halves are equal. The quaternion's first element is the scalar, so {0, 0, 1,
    // 0} is a half turn about y.
    struct Case {
        float left, right, direction;
        int16_t trackDirection;
        float x;
        float q[4];
    } cases[] = {
        {5.0f, 3.0f, 1.0f, 0, 3.4f, {1, 0, 0, 0}},  // o = -3.4: towards +x for a line along +z
        {4.0f, 4.0f, 1.0f, 0, -2.4f, {1, 0, 0, 0}}, // o = 2.4
        {4.0f, 4.0f, -1.0f, 0, 2.4f, {0, 0, 1, 0}}, // along -z: the half turn
        {4.0f, 4.0f, 1.0f, 1, -2.4f, {0, 0, 1, 0}}, // a reversed track faces against the line
    };
    PHY_CAR& car = cars[0];
    for (const Case& c : cases) {
        s_line.left = c.left;
        s_line.right = c.right;
        s_line.direction = c.direction;
        s_line.height = 0.5f;
        reversed(0, c.trackDirection);
        // Leftovers of a moving car: speed, wheel spin, gear and line following must all be
        // cleared by the placing, or the car would drive off from its new place.
        car.lineDistance = 10.0f;
        car.dyn.speedKmh = 120.0f;
        car.dyn.velocity[2] = 33.0f;
        car.wheel[1].spin = 50.0f;
        car.dyn.gear = 4;
        car.lineFollow[3] = 7.0f;
        phy_CarPlaceOnPath(&car, 0);
        const TMAT3& m = *car.dyn.bodyTransform;
        EXPECT_NEAR(m.position.x, c.x, 1e-5f) << c.left << "/" << c.right;
        // The line's height of 0.5 plus a lift of 0.2.
        EXPECT_NEAR(m.position.y, 0.7f, 1e-6f);
        EXPECT_NEAR(m.position.z, 10.0f * c.direction, 1e-5f);
        for (uint32_t k = 0; k < 4; ++k)
            EXPECT_NEAR(car.dyn.orientation[k], c.q[k], 1e-6f) << k;
        // A half turn about y negates the x and z axes together, so one sign serves for both.
        const float turn = c.q[0] == 1.0f ? 1.0f : -1.0f;
        EXPECT_NEAR(m.zAxis.z, turn, 1e-6f);
        EXPECT_NEAR(m.xAxis.x, turn, 1e-6f);
        EXPECT_EQ(car.trackWidth[0], c.left);
        EXPECT_EQ(car.trackWidth[1], c.right);
        EXPECT_EQ(car.dyn.speedKmh, 0.0f);
        EXPECT_EQ(car.dyn.velocity[2], 0.0f);
        EXPECT_EQ(car.wheel[1].spin, 0.0f);
        EXPECT_EQ(car.dyn.gear, 1u);
        EXPECT_EQ(car.lineFollow[3], 0.0f);
        EXPECT_EQ(car.lineFollowCounter, 10u);
    }
}

TEST_F(CarOnPath, StandsOnItsGridSlotFacingTheWayTheRaceRuns)
{
    PHY_CAR& car = cars[0];
    s_line.height = 0.5f;
    for (const int reverse : {0, 1}) {
        reversed(reverse);
        // Only works out the slot; phy_CarStandOnGrid then moves the body there, so the two calls
        // must come in this order.
        phy_CarPlaceOnGrid(&car, 1, -5.1f, 7.4f, 5.0f, 1.5f);
        car.dyn.velocity[2] = 33.0f;
        car.dyn.gear = 4;
        phy_CarStandOnGrid(&car);
        const TMAT3& m = *car.dyn.bodyTransform;
        EXPECT_NEAR(m.position.x, car.gridPosition[0], 1e-6f) << reverse;
        EXPECT_NEAR(m.position.y, car.gridPosition[1] + 0.2f, 1e-6f);
        EXPECT_NEAR(m.position.z, car.gridPosition[2], 1e-6f);
        EXPECT_NEAR(m.zAxis.z, reverse ? -1.0f : 1.0f, 1e-6f) << "along the line, or against it reversed";
        EXPECT_EQ(car.dyn.velocity[2], 0.0f);
        EXPECT_EQ(car.dyn.gear, 1u);
        EXPECT_EQ(car.query.query.point[2], car.gridPosition[2]) << "queries start from the slot";
    }
}

TEST_F(CarOnPath, EveryQueryStartsAgainFromTheNewPlace)
{
    PHY_CAR& car = cars[0];
    // Changed after the set-up, which made it a computer car, to reach the handling of received
    // controls checked at the end.
    car.playerType = PHY_PLAYER_NETWORK;
    car.controls.buttons = 1;
    car.query.surface = 3;
    car.lineDistance = 40.0f;
    phy_CarPlaceOnPath(&car, 0);
    std::vector<const PHY_QUERY*> queries = {&car.query};
    for (const PHY_WHEEL& w : car.wheel)
        queries.push_back(&w.ground);
    for (const PHY_QUERY& q : car.pointQuery)
        queries.push_back(&q);
    for (const PHY_QUERY* q : queries) {
        EXPECT_EQ(q->surface, -1);
        EXPECT_EQ(q->flags, 0x3Fu);
        EXPECT_GE(q->query.segment, 0); // found on the oval's map
    }
    EXPECT_EQ(car.controls.buttons, 0u); // waits for the next received state
}

TEST_F(CarOnPath, AttachmentPointsFollowTheBodyAndTheSteering)
{
    PHY_CAR& car = cars[0];
    TMAT3& m = *car.dyn.bodyTransform;
    // Turned half round about y, at (10, 1, 20).
    m.xAxis = {-1, 0, 0};
    m.yAxis = {0, 1, 0};
    m.zAxis = {0, 0, -1};
    m.position = {10, 1, 20};
    car.dyn.steerAngle[0] = 0.0f;
    phy_CarPointsUpdate(&car);
    // A reference, so the checks after each later update read the new values.
    const PHY_ATTACHMENTS& a = car.attach;
    EXPECT_EQ(a.steeredForward[2], -1.0f);
    EXPECT_EQ(a.steeredRight[0], -1.0f);
    EXPECT_EQ(a.up[1], 1.0f);
    // The offset from the body is (0, 0.5, 2) in its own axes. The z axis points to -z, so 20 - 2
    // = 18.
    EXPECT_FLOAT_EQ(a.pointA[0], 10.0f);
    EXPECT_FLOAT_EQ(a.pointA[1], 1.5f);
    EXPECT_FLOAT_EQ(a.pointA[2], 18.0f); // 2 m ahead of the body, which faces -z
    EXPECT_FLOAT_EQ(a.pointC[1][0], 10.0f - 0.6f);
    EXPECT_FLOAT_EQ(a.directionE[0][2], -1.0f); // a direction has no position
    EXPECT_FLOAT_EQ(a.directionE[0][0], 0.0f);

    car.dyn.steerAngle[0] = 0.5f;
    phy_CarPointsUpdate(&car);
    // Steering turns forward towards the body's right, here -x, so both sine and cosine come out
    // negative. The unsteered forward vector must stay as it was.
    EXPECT_NEAR(a.steeredForward[0], -std::sin(0.5f), 1e-6f);
    EXPECT_NEAR(a.steeredForward[2], -std::cos(0.5f), 1e-6f);
    EXPECT_NEAR(a.steeredRight[0], -std::cos(0.5f), 1e-6f);
    EXPECT_NEAR(a.steeredRight[2], std::sin(0.5f), 1e-6f);
    EXPECT_EQ(a.forward[2], -1.0f);

    // With every offset zero, a point falls on the body's own position and a direction becomes
    // zero.
    CarDataRecord zero = {};
    car.carData = &zero;
    phy_CarPointsUpdate(&car);
    EXPECT_EQ(a.pointF[3][2], 20.0f);
    EXPECT_EQ(a.directionE[2][1], 0.0f);
}

} // namespace
