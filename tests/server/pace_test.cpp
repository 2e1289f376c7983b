// The fastest a car can go round a track as a point mass: bends at the
// speed its grip allows, straights as its drive and brakes allow, and the
// sample cars' figures from their data.
#include "server/pace.h"

#include "physics/car_class.h"
#include "physics/car_sample.h"
#include "physics/telemetry_sample.h"
#include "scene/world_collision_sample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr double kPacePi = 3.14159265358979;

// A flat closed circle of `nodes` segment origins round (0, 0).
WCOL_MAP* paceCircle(double radius, uint32_t nodes, bool closed = true)
{
    std::vector<WCOL_SEGMENT> segments(nodes);
    std::vector<WCOL_NODE> planes(nodes);
    for (uint32_t i = 0; i < nodes; ++i) {
        const double a = 2.0 * kPacePi * i / nodes;
        segments[i] = {};
        segments[i].origin[0] = float(radius * std::cos(a));
        segments[i].origin[2] = float(radius * std::sin(a));
        segments[i].edge[0] = float(-std::sin(a));
        segments[i].edge[1] = float(std::cos(a));
        segments[i].nodeCount = 1;
        segments[i].firstNode = uint16_t(i);
        planes[i] = {};
        planes[i].normal[1] = 1.0f;
        planes[i].surface = 1;
    }
    WCOL_MAP map{};
    map.segmentCount = nodes;
    map.nodeCount = nodes;
    map.flags = closed ? WCOL_CLOSED : 0;
    map.segments = segments.data();
    map.nodes = planes.data();
    const std::vector<uint8_t> bytes = wcol_MapEncode(&map);
    return wcol_MapInit(bytes.data(), uint32_t(bytes.size()));
}

WCOL_MAP* paceOval()
{
    const std::vector<uint8_t> bytes = wcol_SampleOval();
    return wcol_MapInit(bytes.data(), uint32_t(bytes.size()));
}

PaceCar paceCar(double lateral, double traction, double braking, double topSpeed)
{
    PaceCar c;
    c.lateral = lateral;
    c.traction = traction;
    c.braking = braking;
    c.power = traction * topSpeed;
    c.topSpeed = topSpeed;
    return c;
}

// Round a circle the car runs at one speed, the grip's on the radius and
// the spread together, or its top speed where that is lower; the lap is the
// circle's length at that speed, whichever way round.
TEST(PaceProfile, ACircleIsDrivenAtTheSpeedItsGripOrTopSpeedAllows)
{
    struct Case {
        double radius, spread, lateral, topSpeed;
    };
    const Case cases[] = {
        {50.0, 0.0, 10.0, 80.0},  // grip: sqrt(500)
        {50.0, 6.0, 10.0, 80.0},  // grip on 56 m
        {200.0, 0.0, 12.0, 30.0}, // top speed
    };
    for (const Case& c : cases) {
        WCOL_MAP* map = paceCircle(c.radius, 120);
        ASSERT_NE(map, nullptr);
        const double v = std::min(c.topSpeed, std::sqrt(c.lateral * (c.radius + c.spread)));
        for (bool reverse : {false, true}) {
            PaceProfile p;
            ASSERT_TRUE(pace_Profile(map, paceCar(c.lateral, 5.0, 8.0, c.topSpeed), reverse, c.spread, &p));
            for (double speed : p.speed)
                ASSERT_NEAR(speed, v, v * 0.01) << c.radius;
            EXPECT_NEAR(p.time.back(), p.length / v, 0.02 * p.length / v) << c.radius;
            EXPECT_NEAR(pace_Time(p, 0.0, p.length / 2), p.time.back() / 2, 0.01);
        }
        wcol_MapFree(map);
    }
}

// On the oval the straights are where the drive and brakes tell: more of
// either gives a shorter lap, and no figure gives a lap shorter than the
// track at the bends' speed allows. Either way round the lap is as long,
// its quarters mirrored.
TEST(PaceProfile, DriveAndBrakesShapeTheStraightsBetweenTheBends)
{
    WCOL_MAP* map = paceOval();
    ASSERT_NE(map, nullptr);
    PaceProfile slow, stronger, harder, reversed;
    ASSERT_TRUE(pace_Profile(map, paceCar(10.0, 3.0, 6.0, 70.0), false, 6.0, &slow));
    ASSERT_TRUE(pace_Profile(map, paceCar(10.0, 6.0, 6.0, 70.0), false, 6.0, &stronger));
    ASSERT_TRUE(pace_Profile(map, paceCar(10.0, 3.0, 12.0, 70.0), false, 6.0, &harder));
    ASSERT_TRUE(pace_Profile(map, paceCar(10.0, 3.0, 6.0, 70.0), true, 6.0, &reversed));
    EXPECT_LT(stronger.time.back(), slow.time.back() - 0.2);
    EXPECT_LT(harder.time.back(), slow.time.back() - 0.1);
    const double bendSpeed = std::sqrt(10.0 * 46.0);
    EXPECT_GT(slow.time.back(), slow.length / 70.0);
    const double bends = 2.0 * kPacePi * 40.0 / bendSpeed;
    EXPECT_GT(slow.time.back(), bends);
    EXPECT_NEAR(reversed.time.back(), slow.time.back(), 0.05);
    const double q = slow.length / 4;
    EXPECT_NEAR(pace_Time(reversed, 0.0, q), pace_Time(slow, 3 * q, 4 * q), 0.1);
    // Over the line: the last quarter and the first together.
    EXPECT_NEAR(pace_Time(slow, 3 * q, q), pace_Time(slow, 3 * q, 4 * q) + pace_Time(slow, 0.0, q), 1e-6);
    // Nowhere faster than the car's top speed, nor in a bend than its grip.
    for (double v : slow.speed)
        EXPECT_LE(v, 70.0);
    EXPECT_LE(*std::min_element(slow.speed.begin(), slow.speed.end()), bendSpeed * 1.01);
    wcol_MapFree(map);
}

TEST(PaceProfile, ALineOrACarThatCannotBeDrivenHasNoProfile)
{
    WCOL_MAP* open = paceCircle(50.0, 60, false);
    WCOL_MAP* tiny = paceCircle(2.0, 8);
    WCOL_MAP* oval = paceOval();
    ASSERT_TRUE(open && tiny && oval);
    const PaceCar good = paceCar(10.0, 5.0, 8.0, 60.0);
    PaceCar noGrip = good, nanDrive = good, noTop = good;
    noGrip.lateral = 0.0;
    nanDrive.traction = NAN;
    noTop.topSpeed = -1.0;
    PaceProfile p;
    EXPECT_FALSE(pace_Profile(nullptr, good, false, 6.0, &p));
    EXPECT_FALSE(pace_Profile(open, good, false, 6.0, &p));
    EXPECT_FALSE(pace_Profile(tiny, good, false, 6.0, &p));
    EXPECT_FALSE(pace_Profile(oval, good, false, -1.0, &p));
    for (const PaceCar& bad : {noGrip, nanDrive, noTop})
        EXPECT_FALSE(pace_Profile(oval, bad, false, 6.0, &p));
    EXPECT_TRUE(pace_Profile(oval, good, false, 6.0, &p));
    wcol_MapFree(open);
    wcol_MapFree(tiny);
    wcol_MapFree(oval);
}

// Every sample car has figures, its drive from its power for its mass; a
// heavier car pushes less, and data a race refuses gives none.
TEST(PaceCarOf, TheSampleCarsFiguresComeFromTheirData)
{
    for (uint32_t id = 0; id < CARDATA_SAMPLE_COUNT; ++id) {
        const CarDataRecord car = cardata_SampleCar(id);
        PaceCar c;
        ASSERT_TRUE(pace_CarOf(&car, id, tm_SampleRatios, &c)) << id;
        EXPECT_DOUBLE_EQ(c.lateral, PACE_GRIP) << id;
        EXPECT_GT(c.traction, 3.0) << id;
        EXPECT_LE(c.traction, PACE_GRIP) << id;
        EXPECT_NEAR(c.topSpeed, double(phy_TopSpeed(&car, id, tm_SampleRatios)), 1e-3) << id;
    }
    CarDataRecord heavy = cardata_SampleCar(0);
    heavy.word[CARDATA_MASS].f *= 3.0f;
    PaceCar light, loaded;
    const CarDataRecord sample = cardata_SampleCar(0);
    ASSERT_TRUE(pace_CarOf(&sample, 0, tm_SampleRatios, &light));
    ASSERT_TRUE(pace_CarOf(&heavy, 0, tm_SampleRatios, &loaded));
    EXPECT_NEAR(loaded.traction, light.traction / 3.0, 1e-6);
    CarDataRecord broken = sample;
    broken.word[CARDATA_MASS].f = 0.0f;
    PaceCar none;
    EXPECT_FALSE(pace_CarOf(&broken, 0, tm_SampleRatios, &none));
    EXPECT_FALSE(pace_CarOf(nullptr, 0, tm_SampleRatios, &none));
}

} // namespace
