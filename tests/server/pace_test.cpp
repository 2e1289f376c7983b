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
#include <functional>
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
    map.flags = closed ? uint32_t(WCOL_CLOSED) : 0u;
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

// Places of a car going round a circle of `radius` m at `speed` m/s from
// angle 0, `rate` a second for `seconds` s, starting at `start` s.
std::vector<PacePlace> paceRound(double radius, double speed, double rate, double seconds, double start = 0.0)
{
    std::vector<PacePlace> places;
    for (uint32_t k = 0; double(k) <= seconds * rate; ++k) {
        PacePlace p;
        p.time = start + double(k) / rate;
        const double a = speed * (p.time - start) / radius;
        p.x = radius * std::cos(a);
        p.z = radius * std::sin(a);
        places.push_back(p);
    }
    return places;
}

// Three places give the pull the velocity's change took: round a circle all
// of it across the path (v^2 / r, to the side the circle turns, the other
// sign the other way round), down a straight all of it along, braking
// below 0, and up a slope the climb; places out of time order give none.
TEST(PacePull, ThreePlacesGiveThePullAlongAndAcrossThePath)
{
    std::vector<PacePlace> round = paceRound(40.0, 20.0, 4.0, 0.5);
    PacePull pull;
    ASSERT_TRUE(pace_PullOf(round[0], round[1], round[2], &pull));
    EXPECT_NEAR(pull.speed, 20.0, 0.1);
    EXPECT_NEAR(pull.across, -20.0 * 20.0 / 40.0, 0.1);
    EXPECT_NEAR(pull.along, 0.0, 1e-6);
    EXPECT_EQ(pull.tyres, 1.0);
    EXPECT_EQ(pull.aloft, 0.0);
    for (PacePlace& p : round)
        p.z = -p.z;
    PacePull mirrored;
    ASSERT_TRUE(pace_PullOf(round[0], round[1], round[2], &mirrored));
    EXPECT_NEAR(mirrored.across, 20.0 * 20.0 / 40.0, 0.1);
    // The share of its time on its tyres and aloft, each half by its ends.
    round[1].air = round[1].aloft = true;
    ASSERT_TRUE(pace_PullOf(round[0], round[1], round[2], &pull));
    EXPECT_NEAR(pull.tyres, 0.5, 1e-9);
    EXPECT_NEAR(pull.aloft, 0.5, 1e-9);
    struct Case {
        double accel, slope; // m/s^2 along a straight, its rise over run
    };
    for (const Case c : {Case{6.0, 0.0}, Case{-9.0, 0.0}, Case{2.0, 0.1}}) {
        PacePlace p[3];
        for (uint32_t k = 0; k < 3; ++k) {
            p[k].time = 0.3 * k;
            const double s = 10.0 * p[k].time + c.accel * p[k].time * p[k].time / 2.0;
            p[k].x = s;
            p[k].y = s * c.slope;
        }
        ASSERT_TRUE(pace_PullOf(p[0], p[1], p[2], &pull));
        EXPECT_NEAR(pull.along, c.accel, 1e-6);
        EXPECT_NEAR(pull.across, 0.0, 1e-6);
        EXPECT_NEAR(pull.slope, c.slope, 1e-9);
    }
    EXPECT_FALSE(pace_PullOf(round[1], round[0], round[2], &pull));
    EXPECT_FALSE(pace_PullOf(round[0], round[0], round[2], &pull));
}

// What a pull asks of the car: its grip for the pull across and in braking
// together, its drive at that speed for going forward (its power above
// the speed where that is less than its grip), and a climb costs grip and
// drive alike.
TEST(PacePull, TheDemandIsThePullOverWhatTheCarHasAtThatSpeed)
{
    PaceCar car = paceCar(10.0, 5.0, 8.0, 60.0);
    car.power = 200.0; // W/kg: 10 m/s^2 up to 20 m/s
    struct Case {
        double speed, along, across, slope, demand;
    } const cases[] = {
        {20.0, 0.0, 10.0, 0.0, 1.0},                  // round a bend at its grip
        {20.0, -8.0, 0.0, 0.0, 1.0},                  // braking at its brakes
        {20.0, -4.0, 5.0, 0.0, std::hypot(0.5, 0.5)}, // half of each
        {10.0, 5.0, 0.0, 0.0, 0.5},                   // forward at half its grip
        {40.0, 5.0, 0.0, 0.0, 1.0},                   // at 40 m/s its power gives 5 m/s^2
        {40.0, 2.5, 0.0, 0.0, 0.5},
        {40.0, 0.0, 0.0, 0.1, 9.81 * 0.1 / std::sqrt(1.01) / 5.0}, // holding its speed up a slope
    };
    for (const Case& c : cases) {
        PacePull pull;
        pull.speed = c.speed;
        pull.along = c.along;
        pull.across = c.across;
        pull.slope = c.slope;
        EXPECT_NEAR(pace_Demand(car, pull), c.demand, 1e-3) << c.speed << " " << c.along << " " << c.across;
    }
}

// The hardest demand a fresh judge finds kept up over the car's places.
double hardestKeptUp(const PaceCar& car, const std::vector<PacePlace>& places)
{
    PaceJudge judge;
    pace_JudgeStart(&judge);
    double most = -1.0;
    for (const PacePlace& p : places)
        most = std::max(most, pace_JudgePlace(&judge, car, p));
    return most;
}

// The judge keeps the least demand of the last PACE_PULL_SUSTAIN s: a car
// round a bend at 0.95 of its grip stays under it at every state rate a
// join may ask for,
// the same lap 1.25 times as fast asks 1.56 times as much, and a knock (one
// state 3 m aside) or a few states lost change nothing that lasts.
TEST(PaceJudge, ASustainedPullCountsAndAMomentOneDoesNot)
{
    const PaceCar car = paceCar(12.0, 7.0, 12.0, 70.0);
    const double radius = 40.0, limit = std::sqrt(0.95 * 12.0 * radius);
    const auto hardest = [&](const std::vector<PacePlace>& places) { return hardestKeptUp(car, places); };
    for (double rate : {5.0, 10.0, 40.0, 160.0}) {
        EXPECT_NEAR(hardest(paceRound(radius, limit, rate, 6.0)), 0.95, 0.01) << rate;
        EXPECT_NEAR(hardest(paceRound(radius, 1.25 * limit, rate, 6.0)), 0.95 * 1.5625, 0.02) << rate;
    }
    // Too short to say: no demand yet.
    EXPECT_LT(hardest(paceRound(radius, limit, 10.0, PACE_PULL_SUSTAIN / 2)), 0.0);
    std::vector<PacePlace> knocked = paceRound(radius, 0.5 * limit, 10.0, 6.0);
    knocked[30].x += 3.0;
    EXPECT_LT(hardest(knocked), 0.5);
    std::vector<PacePlace> gaps = paceRound(radius, 0.5 * limit, 10.0, 6.0);
    gaps.erase(gaps.begin() + 20, gaps.begin() + 26);
    EXPECT_NEAR(hardest(gaps), 0.95 / 4.0, 0.02);
    // A state no later than the last, or too soon after it, is passed over.
    PaceJudge judge;
    pace_JudgeStart(&judge);
    const std::vector<PacePlace> places = paceRound(radius, limit, 10.0, 3.0);
    for (const PacePlace& p : places)
        pace_JudgePlace(&judge, car, p);
    EXPECT_LT(pace_JudgePlace(&judge, car, places[3]), 0.0);
    PacePlace soon = places.back();
    soon.time += PACE_PULL_STEP / 2;
    EXPECT_LT(pace_JudgePlace(&judge, car, soon), 0.0);
}

// Off its tyres a car has no grip: round a bend at 1.5 times what its grip
// holds, flying or tumbling, it asks far more than on its tyres, as it
// does round a bend it could take on them. What it asks off its tyres:
// its forward pull over its drive at that speed (its grip below 40.8 m/s,
// its power above), as on its tyres; the pull across its path over what
// the air gives (at least PACE_AIR_FLOOR, its drive at its top speed there,
// with the square of its speed); slowing aloft over the air's too, on the
// ground (tumbling) over its brakes'.
TEST(PaceJudge, OffItsTyresNothingTurnsTheCarAndAloftOnlyTheAirSlowsIt)
{
    const PaceCar car = paceCar(12.0, 7.0, 12.0, 70.0);
    const double radius = 40.0, limit = std::sqrt(12.0 * radius);
    const auto hardest = [&](const std::vector<PacePlace>& places) { return hardestKeptUp(car, places); };
    std::vector<PacePlace> round = paceRound(radius, 1.5 * limit, 10.0, 6.0);
    EXPECT_NEAR(hardest(round), 2.25, 0.05);
    for (PacePlace& p : round)
        p.air = true;
    EXPECT_GT(hardest(round), 10.0);
    std::vector<PacePlace> slow = paceRound(radius, 0.6 * limit, 10.0, 6.0);
    for (PacePlace& p : slow)
        p.air = p.aloft = true;
    EXPECT_GT(hardest(slow), 2.0); // 4.3 m/s^2 across, 0.36 of its grip
    const double air = 7.0 * (60.0 / 70.0) * (60.0 / 70.0);
    EXPECT_NEAR(pace_AirPull(car, 20.0), PACE_AIR_FLOOR, 1e-9);
    EXPECT_NEAR(pace_AirPull(car, 60.0), air, 1e-9);
    EXPECT_NEAR(pace_AirPull(car, 300.0), 12.0, 1e-9);
    struct Pull {
        double speed, along, across, slope, aloft, demand;
    } const pulls[] = {
        {20.0, 6.0, 0.0, 0.0, 1.0, 0.5},
        {20.0, 18.0, 0.0, 0.0, 1.0, 1.5},
        {60.0, 8.0, 0.0, 0.0, 1.0, 8.0 * 60.0 / 490.0},
        {20.0, 0.0, 0.0, -0.5, 1.0, 0.0}, // a drop
        {20.0, 0.0, -3.0, 0.0, 1.0, 1.5},
        {60.0, 0.0, 2.0 * air, 0.0, 1.0, 2.0},
        {20.0, -1.0, 0.0, 0.0, 1.0, 0.5},
        {20.0, -9.0, 0.0, 0.0, 1.0, 4.5},
        {20.0, -9.0, 0.0, 0.0, 0.0, 0.75}, // tumbling over the ground
        {20.0, -9.0, 1.0, 0.0, 0.0, std::hypot(0.75, 0.5)},
    };
    for (const Pull& c : pulls) {
        PacePull pull;
        pull.speed = c.speed;
        pull.along = c.along;
        pull.across = c.across;
        pull.slope = c.slope;
        pull.tyres = 0.0;
        pull.aloft = c.aloft;
        EXPECT_NEAR(pace_Demand(car, pull), c.demand, 1e-3) << c.speed << " " << c.along << " " << c.across;
        // Judged to one side, only the pull to that side counts.
        pull.across = -std::fabs(c.across);
        EXPECT_LE(pace_Demand(car, pull, 1), pace_Demand(car, pull) + 1e-12);
        EXPECT_NEAR(pace_Demand(car, pull, -1), c.demand, 1e-3);
    }
    // Down a straight 3 m over the road for 3.5 s: pushed on at 20 m/s^2
    // from 10 m/s it keeps up more than 1.6 of its drive; slowing a little
    // as the air slows it, nothing over its limit; braking hard, far over.
    struct Case {
        double from, accel, least, most;
    } const cases[] = {{10.0, 20.0, 1.6, 10.0}, {30.0, -1.0, -1.0, 1.0}, {40.0, -8.0, 3.0, 100.0}};
    for (const Case& c : cases) {
        std::vector<PacePlace> straight;
        for (uint32_t k = 0; k <= 70; ++k) {
            PacePlace p;
            p.time = 0.05 * k;
            p.z = c.from * p.time + c.accel * p.time * p.time / 2.0;
            p.y = 3.0;
            p.air = p.aloft = true;
            straight.push_back(p);
        }
        const double most = hardest(straight);
        EXPECT_GT(most, c.least) << c.accel;
        EXPECT_LT(most, c.most) << c.accel;
    }
}

// Places of a car round a bend of `radius` m at `pull` m/s^2 across for
// `seconds`, each state claimed as `claim` says.
enum ClaimedPose { POSE_UPRIGHT, POSE_ROLLED, POSE_UP, POSE_ROLLED_NOW_AND_THEN, POSE_UP_NOW_AND_THEN };
std::vector<PacePlace> paceClaimed(double radius, double pull, double rate, double seconds, ClaimedPose claim)
{
    std::vector<PacePlace> places = paceRound(radius, std::sqrt(pull * radius), rate, seconds);
    for (PacePlace& p : places) {
        // Every other quarter-second, or all through.
        const bool now = claim < POSE_ROLLED_NOW_AND_THEN || (uint32_t(std::floor(p.time / 0.25)) & 1) != 0;
        p.air = claim != POSE_UPRIGHT && now;
        p.aloft = (claim == POSE_UP || claim == POSE_UP_NOW_AND_THEN) && now;
        p.y = p.aloft ? 3.0 : 0.3;
    }
    return places;
}

// A claim buys no bend: round a bend of the sample track at 1.6 g for
// 4.6 s, a car claimed rolled over or 3 m up, all through or on every other
// quarter-second only, keeps up more than the upright car does, at every
// state rate a join may ask for; and an honest bend at 0.9 g stays under
// the car's limit upright.
TEST(PaceJudge, AClaimedRollOrHeightBuysNoBend)
{
    const PaceCar car = paceCar(12.0, 7.0, 12.0, 70.0);
    const double g = 9.81;
    const auto hardest = [&](const std::vector<PacePlace>& places) { return hardestKeptUp(car, places); };
    for (double rate : {5.0, 10.0, 40.0}) {
        const double upright = hardest(paceClaimed(40.0, 1.6 * g, rate, 4.6, POSE_UPRIGHT));
        EXPECT_NEAR(upright, 1.6 * g / 12.0, 0.02) << rate;
        for (ClaimedPose claim : {POSE_ROLLED, POSE_UP, POSE_ROLLED_NOW_AND_THEN, POSE_UP_NOW_AND_THEN}) {
            const double claimed = hardest(paceClaimed(40.0, 1.6 * g, rate, 4.6, claim));
            EXPECT_GT(claimed, 1.5) << rate << " claim " << claim;
            EXPECT_GT(claimed, upright) << rate << " claim " << claim;
        }
        EXPECT_LT(hardest(paceClaimed(40.0, 0.9 * g, rate, 4.6, POSE_UPRIGHT)), 0.8) << rate;
    }
}

// Knocks either side of a flight keep nothing up: a car down a straight at
// 30 m/s knocked aside for 0.2 s (at 5.6 times its grip) just before a
// 3.3 s hop and again, the other way, just after it lands keeps up no more
// than the knocks alone or the hop alone do, whatever it lands on.
TEST(PaceJudge, KnocksEitherSideOfAFlightAreMoments)
{
    const PaceCar car = paceCar(12.0, 7.0, 12.0, 70.0);
    constexpr double kSpeed = 30.0, kKnock = 5.6 * 12.0, kKnockTime = 0.2, kHop = 3.3;
    // States ten a second; x across the straight, z along it.
    const auto drive = [&](bool knocks, bool hop, bool tumbles) {
        std::vector<PacePlace> places;
        double x = 0.0, vx = 0.0;
        const double knock1 = 2.0, flight = knock1 + 2.0 * kKnockTime, land = flight + kHop;
        for (uint32_t k = 0; k <= 100; ++k) {
            PacePlace p;
            p.time = 0.1 * k;
            for (uint32_t s = 0; s < 10; ++s) {
                const double t = p.time - 0.1 + 0.01 * s;
                double push = 0.0;
                if (knocks && t >= knock1 && t < flight)
                    push = kKnock;
                if (knocks && t >= land + kKnockTime && t < land + 2.0 * kKnockTime)
                    push = -kKnock;
                if (k > 0) {
                    vx += push * 0.01;
                    x += vx * 0.01;
                }
            }
            p.x = x;
            p.z = kSpeed * p.time;
            const bool up = hop && p.time > flight && p.time < land;
            if (up) {
                const double t = p.time - flight;
                p.y = 0.3 + 9.81 * t * (kHop - t) / 2.0;
            } else {
                p.y = 0.3;
            }
            p.air = up || (tumbles && hop && p.time >= land && p.time < land + 1.0);
            p.aloft = up && p.y > PACE_AIR_HEIGHT;
            places.push_back(p);
        }
        return hardestKeptUp(car, places);
    };
    struct Case {
        const char* name;
        bool knocks, hop, tumbles;
    } const cases[] = {
        {"knocks alone", true, false, false},
        {"hop alone", false, true, false},
        {"knocks either side of the hop", true, true, false},
        {"knocks either side of the hop, landing on its roof", true, true, true},
    };
    for (const Case& c : cases)
        EXPECT_LT(drive(c.knocks, c.hop, c.tumbles), 1.0) << c.name;
}

// Where the server has a car by its state: over the sample oval's flat road
// (its floor at y = 0, walls 6 m either side of the line) a body 0.3 m up
// stands on its wheels, 3 m up it flies, and beyond the depth the map is
// looked into there is no ground under it at all. Rolled onto its side or
// its roof it tumbles; an orientation that is no rotation claims nothing.
TEST(PaceGround, HeightOverTheGroundAndTiltFromTheCarsState)
{
    WCOL_MAP* map = paceOval();
    ASSERT_NE(map, nullptr);
    const float upright[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    const float turned[4] = {0.7071068f, 0.0f, 0.7071068f, 0.0f};  // a quarter turn about the vertical
    const float side[4] = {0.7071068f, 0.0f, 0.0f, 0.7071068f};    // rolled onto its side
    const float pitched[4] = {0.9659258f, 0.2588190f, 0.0f, 0.0f}; // nose 30 degrees up, as off a kerb
    const float roof[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    const float none[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    struct Case {
        float x, y, z;
        const float* q;
        double height, upright;
        bool off;
    } const cases[] = {
        {40.0f, 0.3f, 10.0f, upright, 0.3, 1.0, false},
        {45.5f, 0.3f, 10.0f, turned, 0.3, 1.0, false}, // by the wall
        {40.0f, 0.3f, 10.0f, pitched, 0.3, 0.866, false},
        {40.0f, 1.0f, 10.0f, upright, 1.0, 1.0, false},
        {40.0f, 3.0f, 10.0f, upright, 3.0, 1.0, true},
        {-40.0f, 7.5f, -20.0f, upright, 7.5, 1.0, true},
        {40.0f, 12.0f, 10.0f, upright, INFINITY, 1.0, true},
        {40.0f, 0.9f, 10.0f, side, 0.9, 0.0, true},
        {40.0f, 0.5f, 10.0f, roof, 0.5, -1.0, true},
        {40.0f, 0.3f, 10.0f, none, 0.3, 1.0, false},
    };
    for (const Case& c : cases) {
        const float at[3] = {c.x, c.y, c.z};
        int32_t segment = -1;
        PaceGround g;
        ASSERT_TRUE(pace_GroundOf(map, at, c.q, &segment, &g)) << c.y;
        EXPECT_GE(segment, 0);
        if (std::isinf(c.height))
            EXPECT_TRUE(std::isinf(g.height)) << g.height;
        else
            EXPECT_NEAR(g.height, c.height, 1e-3) << c.x << " " << c.y;
        EXPECT_NEAR(g.upright, c.upright, 1e-3) << c.y;
        EXPECT_EQ(pace_OffTyres(g), c.off) << c.x << " " << c.y;
        // Found again from the segment it was in.
        PaceGround again;
        ASSERT_TRUE(pace_GroundOf(map, at, c.q, &segment, &again));
        EXPECT_EQ(again.height, g.height);
    }
    int32_t segment = -1;
    PaceGround g;
    const float at[3] = {40.0f, 0.3f, 10.0f};
    EXPECT_FALSE(pace_GroundOf(nullptr, at, upright, &segment, &g));
    EXPECT_FALSE(pace_GroundOf(map, at, upright, nullptr, &g));
    wcol_MapFree(map);
}

// A bend of the sample oval's radius driven at a steady speed from a
// straight and out onto the next, as states `every` s apart: its path round
// the bend as the arc, or as straight chords between places `corner` s
// apart on it. Each state timed by the judge's clock (which runs `stretch`
// times as fast in the bend) and by its arrival, which comes at the end of
// frames `frame` s long (0: at once).
struct TurnShape {
    double pull = 0.0;    // m/s^2 round the bend
    double every = 0.025; // s between states
    double corner = 0.0;  // s between the chords' corners, 0 an arc
    double stretch = 1.0;
    double frame = 0.0;
    double wiggle = 0.0; // m each state is put to one side and the other in turn, in the bend
};
struct TurnState {
    double x = 0.0, z = 0.0;
    double time[PACE_TURN_CLOCKS] = {};
};
std::vector<TurnState> turnStates(const TurnShape& shape)
{
    const double radius = 40.0, speed = std::sqrt(shape.pull * radius);
    const double straight = 3.0, bend = kPacePi * radius / speed, total = 2.0 * straight + bend;
    const auto at = [&](double t, double* x, double* z) {
        if (t < straight) {
            *x = radius;
            *z = -(straight - t) * speed;
        } else if (t < straight + bend) {
            const double a = (t - straight) * speed / radius;
            *x = radius * std::cos(a);
            *z = radius * std::sin(a);
        } else {
            *x = -radius;
            *z = -(t - straight - bend) * speed;
        }
    };
    std::vector<TurnState> states;
    double clock = 0.0;
    for (double t = 0.0; t < total; t += shape.every) {
        TurnState s;
        const double in = t - straight;
        if (shape.corner > 0.0 && in > 0.0 && in < bend) {
            const double from = straight + std::floor(in / shape.corner) * shape.corner;
            const double to = std::min(from + shape.corner, straight + bend);
            double ax, az, bx, bz;
            at(from, &ax, &az);
            at(to, &bx, &bz);
            s.x = ax + (t - from) / (to - from) * (bx - ax);
            s.z = az + (t - from) / (to - from) * (bz - az);
        } else {
            at(t, &s.x, &s.z);
        }
        if (shape.wiggle > 0.0 && in > 0.0 && in < bend) {
            const double out = (states.size() % 2 ? shape.wiggle : -shape.wiggle) / radius;
            s.x += s.x * out;
            s.z += s.z * out;
        }
        s.time[0] = clock;
        s.time[1] = shape.frame > 0.0 ? std::ceil(t / shape.frame) * shape.frame : t;
        clock += shape.every * (in > 0.0 && in < bend ? shape.stretch : 1.0);
        states.push_back(s);
    }
    return states;
}
double hardestTurn(const PaceCar& car, const std::vector<TurnState>& states)
{
    PaceTurn turn;
    pace_TurnStart(&turn);
    double hardest = -1.0;
    for (const TurnState& s : states)
        hardest = std::max(hardest, pace_TurnPlace(&turn, car, s.x, s.z, s.time));
    return hardest;
}

// The turn of the path kept up: a bend at 1.6 g asks 1.31 of a car whose
// grip is 12 m/s^2, whether its states draw the arc, straight chords
// between corners up to 1.0 s apart or the corners alone, whether the judge's clock runs 1.12
// or 1.15 times as fast through it (the arrivals' clock keeps the pull) and
// whether the states come a frame at a time (wiggles between the corners
// only lengthen the path). Corners 1.2 s apart (43
// degrees each) lose the first and last chord's half-turns and keep up a
// little less. A bend the car can take asks what it takes, and a knock on
// a straight keeps nothing up.
TEST(PaceTurn, ABendsWholeTurnCountsHoweverItsStatesAreSpacedOrTimed)
{
    const PaceCar car = paceCar(12.0, 7.0, 12.0, 70.0);
    const double g16 = 1.6 * 9.81;
    struct Case {
        const char* name;
        TurnShape shape;
        double least, most; // what it keeps up
    } const cases[] = {
        {"the arc, 40 states a second", {g16}, 1.30, 1.32},
        {"the arc, 10 states a second", {g16, 0.1}, 1.30, 1.32},
        {"chords, corners 0.5 s apart", {g16, 0.025, 0.5}, 1.29, 1.32},
        {"chords, corners 0.6 s apart", {g16, 0.025, 0.6}, 1.29, 1.32},
        {"chords, corners 0.75 s apart", {g16, 0.025, 0.75}, 1.28, 1.32},
        {"chords, corners 0.75 s apart, 10 states a second", {g16, 0.1, 0.75}, 1.27, 1.32},
        {"chords, corners 1.0 s apart", {g16, 0.025, 1.0}, 1.27, 1.32},
        {"chords 0.75 s apart, each state 0.1 m to one side and the other",
         {g16, 0.025, 0.75, 1.0, 0.0, 0.1},
         1.28,
         1.40},
        {"chords, corners 1.2 s apart", {g16, 0.025, 1.2}, 1.23, 1.32},
        {"states at the corners alone, 0.5 s apart", {g16, 0.5}, 1.30, 1.35},
        {"states at the corners alone, 0.75 s apart", {g16, 0.75}, 1.30, 1.35},
        {"the arc, the judge's clock 1.12 times as fast in it", {g16, 0.025, 0.0, 1.12}, 1.30, 1.32},
        {"chords 0.6 s apart, the clock 1.15 times as fast", {g16, 0.025, 0.6, 1.15}, 1.29, 1.32},
        {"the arc, its states a 200 ms frame at a time", {g16, 0.025, 0.0, 1.0, 0.2}, 1.27, 1.34},
        {"a bend at 0.9 of the grip", {0.9 * 12.0}, 0.88, 0.91},
    };
    for (const Case& c : cases) {
        const double kept = hardestTurn(car, turnStates(c.shape));
        EXPECT_GE(kept, c.least) << c.name;
        EXPECT_LE(kept, c.most) << c.name;
    }
    // A knock on a straight: a 30-degree kink at 30 m/s.
    std::vector<TurnState> knocked;
    for (int k = 0; k < 240; ++k) {
        const double t = k * 0.025, after = std::max(t - 3.0, 0.0);
        TurnState s;
        s.z = 30.0 * (t - after) + 30.0 * after * std::cos(kPacePi / 6.0);
        s.x = 30.0 * after * std::sin(kPacePi / 6.0);
        s.time[0] = s.time[1] = t;
        knocked.push_back(s);
    }
    EXPECT_LT(hardestTurn(car, knocked), 0.1);
    // A state too soon after the last, or out of the arrivals' order, is passed over.
    PaceTurn turn;
    pace_TurnStart(&turn);
    const std::vector<TurnState> states = turnStates({g16});
    for (const TurnState& s : states)
        pace_TurnPlace(&turn, car, s.x, s.z, s.time);
    TurnState late = states.back();
    late.time[0] += PACE_TURN_STEP / 2;
    EXPECT_LT(pace_TurnPlace(&turn, car, late.x, late.z, late.time), 0.0);
    late.time[0] += PACE_TURN_STEP;
    late.time[1] -= 1.0;
    EXPECT_LT(pace_TurnPlace(&turn, car, late.x, late.z, late.time), 0.0);
}

// Aloft a car falls as gravity has it: thrown up and falling at the game's
// 12 m/s^2, or lying on a wall, it keeps nothing up, and kept up in a
// pile-up by knocks every half second (each a moment between falls) little
// of what its car has; a path
// that climbs 4.5 m through the air over 2.5 s as a smooth arc is held up
// all its way.
TEST(PaceFlight, AloftACarFallsAsGravityHasIt)
{
    const PaceCar car = paceCar(12.0, 7.0, 12.0, 70.0);
    const auto hardest = [&](const std::function<double(double)>& height, double length, double every) {
        PaceFlight flight;
        pace_FlightStart(&flight);
        double most = -1.0;
        for (double t = 0.0; t <= length; t += every) {
            PacePlace p;
            p.x = 25.0 * t;
            p.y = height(t);
            p.time = t;
            most = std::max(most, pace_FlightPlace(&flight, car, p, p.y > PACE_AIR_HEIGHT));
        }
        return most;
    };
    const auto thrown = [](double t) { return 0.3 + 9.0 * t - 6.0 * t * t; };
    const auto pileUp = [](double t) {
        // Up at 9 m/s, then from 0.75 s on knocked up to 2.45 m/s every 0.5 s.
        if (t < 0.75)
            return 0.3 + 9.0 * t - 6.0 * t * t;
        const double top = 0.3 + 9.0 * 0.75 - 6.0 * 0.5625, since = std::fmod(t - 0.75, 0.5);
        return top + 2.45 * since - 6.0 * since * since;
    };
    const auto onAWall = [](double) { return 2.0; };
    const auto arc = [](double t) { return 0.3 + 4.5 * std::sin(kPacePi * std::min(t / 2.5, 1.0)); };
    for (double every : {0.025, 0.1}) {
        EXPECT_LT(hardest(thrown, 1.5, every), 0.05) << every;
        // States that straddle a knock ask much for a moment; the median
        // of the climbs keeps little of it.
        EXPECT_LT(hardest(pileUp, 4.0, every), 0.5) << every;
        EXPECT_LT(hardest(onAWall, 3.0, every), 0.0) << every;
        EXPECT_GT(hardest(arc, 2.5, every), 1.0 + 0.25) << every;
    }
}

} // namespace

namespace {

// What could push a car besides its tyres, on the sample oval (walls 6 m
// either side of its centre line, the outer ones a little further in the
// bends, as the segments' straight walls lie): a car riding within reach of
// a wall is pushed away from it, to the side its pull across points when
// the wall turns it; in the road's middle nothing pushes it, nor beyond a
// wall, inside its solid, where no car can be (a path cut through the
// infield is no ride along its barrier). Another car pushes it only
// touching its side, away from itself.
TEST(PaceWalls, AWallOrACarAtItsSidePushesItAway)
{
    WCOL_MAP* map = paceOval();
    ASSERT_NE(map, nullptr);
    struct Case {
        double radius;  // m from the first bend's centre (0, 60)
        bool clockwise; // the way it drives round
        uint32_t push;
        bool inside = false; // inside a wall's solid
    } const cases[] = {
        {40.0, false, 0},
        {43.0, false, 0},
        {44.5, false, PACE_PUSH_MINUS}, // the outer wall: towards the bend's centre
        {45.5, true, PACE_PUSH_PLUS},   // the same driven the other way
        {35.5, false, PACE_PUSH_PLUS},  // the inner wall: outward
        {37.0, false, 0},
        {32.5, false, 0, true}, // in the infield, beyond the inner wall
        {28.0, true, 0, true},
        {48.0, false, 0, true}, // beyond the outer wall
    };
    for (const Case& c : cases) {
        int32_t segment = -1;
        const double a = 0.5, x = c.radius * std::cos(a), z = 60.0 + c.radius * std::sin(a);
        const double headX = c.clockwise ? std::sin(a) : -std::sin(a), headZ = c.clockwise ? -std::cos(a) : std::cos(a);
        EXPECT_EQ(pace_WallPush(map, x, 0.5, z, headX, headZ, &segment), c.push) << c.radius;
        EXPECT_EQ(pace_InsideWall(map, x, 0.5, z, &segment), c.inside) << c.radius;
        // The pull across a wall's push gives points where pace_PullOf has
        // the bend's pull: towards its centre when the outer wall turns it.
        PacePlace places[3];
        for (int i = 0; i < 3; ++i) {
            const double t = i * 0.25, b = a + (c.clockwise ? -0.2 : 0.2) * t;
            places[i].x = c.radius * std::cos(b);
            places[i].z = 60.0 + c.radius * std::sin(b);
            places[i].time = t;
        }
        PacePull pull;
        ASSERT_TRUE(pace_PullOf(places[0], places[1], places[2], &pull));
        if (c.push && c.radius > 40.0)
            EXPECT_EQ(pull.across > 0.0 ? PACE_PUSH_PLUS : PACE_PUSH_MINUS, c.push) << c.radius;
    }
    EXPECT_EQ(pace_WallPush(nullptr, 0.0, 0.0, 0.0, 1.0, 0.0, nullptr), 0u);
    // Another car: heading +z, a pull across above 0 points to (1, 0).
    EXPECT_EQ(pace_CarPush(0.0, 0.0, 0.0, 1.0, 2.0, 1.0), uint32_t(PACE_PUSH_MINUS));
    EXPECT_EQ(pace_CarPush(0.0, 0.0, 0.0, 1.0, -2.0, -3.0), uint32_t(PACE_PUSH_PLUS));
    EXPECT_EQ(pace_CarPush(0.0, 0.0, 0.0, 1.0, 4.0, 0.0), 0u);  // a lane over
    EXPECT_EQ(pace_CarPush(0.0, 0.0, 0.0, 1.0, 0.5, 8.0), 0u);  // ahead
    EXPECT_EQ(pace_CarPush(0.0, 0.0, 0.0, 1.0, 0.5, 1.0), 0u);  // in its body: beside it on neither side
    EXPECT_EQ(pace_CarPush(0.0, 0.0, 0.0, 1.0, -0.5, 4.0), 0u); // in line ahead of it
    wcol_MapFree(map);
}

// Pushed to the side its pull points, the car is held to its drive against
// the rub, not to its grip: a wall ride at twice the grip, holding its
// speed at a speed its drive covers the rub at, asks less than the car
// has; the same ride with no wall asks twice the grip; a push to the other
// side excuses nothing.
TEST(PaceWalls, APushedPullIsHeldToTheDriveAgainstTheRub)
{
    const PaceCar car = paceCar(12.0, 7.0, 12.0, 70.0);
    PacePull ride;
    ride.speed = 30.0;
    ride.across = -24.0;
    ride.along = -1.0;
    const double alone = pace_Demand(car, ride);
    EXPECT_NEAR(alone, 2.0, 0.01);
    ride.push = PACE_PUSH_MINUS;
    const double rubbed = -1.0 + PACE_WALL_RUB * 12.0;
    EXPECT_NEAR(pace_Demand(car, ride), std::max(rubbed / 12.0, rubbed / std::min(12.0, car.power / 30.0)), 1e-9);
    EXPECT_LT(pace_Demand(car, ride), 1.0);
    ride.push = PACE_PUSH_PLUS;
    EXPECT_NEAR(pace_Demand(car, ride), alone, 1e-9);
    // Holding 55 m/s round 46 m (66 m/s^2) takes more drive than the car has.
    ride.push = PACE_PUSH_MINUS;
    ride.speed = 55.0;
    ride.across = -55.0 * 55.0 / 46.0;
    ride.along = 0.0;
    EXPECT_GT(pace_Demand(car, ride), 1.0 + 0.25);
}

// With its walls, the fastest a car rides the sample oval: round each bend
// along the outer wall faster than its tyres hold the line (the barrier
// turns it), but slowing as the rub takes more than its drive gives, so
// the lap still takes longer than the line at its top speed.
TEST(PaceWalls, TheFastestLapRidesTheOuterWallsAtWhatTheRubLeaves)
{
    WCOL_MAP* map = paceOval();
    ASSERT_NE(map, nullptr);
    const PaceCar car = paceCar(12.0, 7.0, 12.0, 70.0);
    for (bool reverse : {false, true}) {
        PaceProfile grip, walls;
        ASSERT_TRUE(pace_Profile(map, car, reverse, 6.0, &grip));
        ASSERT_TRUE(pace_Profile(map, car, reverse, 6.0, &walls, true));
        ASSERT_EQ(grip.speed.size(), walls.speed.size());
        // The middle of the first bend the way it is driven.
        const double middle = reverse ? 120.0 + 3.14159265 * 40.0 * 1.5 : 120.0 + 3.14159265 * 40.0 * 0.5;
        const size_t k = size_t(middle / PACE_STEP);
        const double gripSpeed = std::sqrt(12.0 * 46.0);
        EXPECT_NEAR(grip.speed[k], gripSpeed, 0.5) << reverse;
        EXPECT_GT(walls.speed[k], gripSpeed * 1.3) << reverse;
        // Faster than the drive covers the rub round the wall's radius
        // (some 45 m), it slows all through the bend.
        const double ride = std::sqrt(45.3 * (car.lateral + car.traction / PACE_WALL_RUB));
        const size_t into = size_t((middle - 3.14159265 * 40.0 * 0.5) / PACE_STEP) + 5;
        ASSERT_GT(walls.speed[into], ride) << reverse;
        for (size_t i = into; i < k; ++i)
            ASSERT_LT(walls.speed[i + 1], walls.speed[i]) << reverse << " " << i;
        EXPECT_LT(walls.time.back(), grip.time.back()) << reverse;
        EXPECT_GT(walls.time.back(), grip.length / car.topSpeed) << reverse;
        for (size_t i = 0; i < walls.speed.size(); ++i)
            ASSERT_GE(walls.speed[i], grip.speed[i] - 1e-9) << reverse << " " << i;
    }
    wcol_MapFree(map);
}

// A stretch of a bend, its states 0.1 s apart or silent between: in the
// road's middle its turn is judged on the tyres; where a wall on its outer
// side could have turned it (a silence's chord included), it is a ride
// along the wall, and a ride faster than the car's drive makes good
// against the rub is a claim too, not excused.
TEST(PaceStretch, AStretchAWallCouldHaveTurnedIsHeldToTheDriveAgainstTheRub)
{
    const PaceCar car = paceCar(12.0, 7.0, 12.0, 73.7);
    struct Case {
        double speed, radius; // m/s, m: counter-clockwise, the pull across below 0
        double every;         // s between states
        uint32_t push;        // on every state
        bool over;            // demand over 1.25
        bool air = false;     // every state off its tyres
    } const cases[] = {
        {20.0, 25.0, 0.1, 0, true},                      // 16 m/s^2 on the tyres alone
        {22.0, 25.0, 1.0, 0, true},                      // 19 m/s^2 through a silence's chords
        {20.0, 25.0, 0.1, PACE_PUSH_MINUS, false},       // along the outer wall: the rub is small
        {22.0, 25.0, 1.0, PACE_PUSH_MINUS, false},       // the same hidden in silences
        {50.0, 30.0, 0.1, PACE_PUSH_MINUS, true},        // 83 m/s^2: the rub beyond the drive
        {60.0, 30.0, 0.8, PACE_PUSH_MINUS, true},        // a silence hides where it rode, not how fast
        {20.0, 25.0, 0.1, PACE_PUSH_PLUS, true},         // a wall on its inner side turns it nowhere
        {16.0, 25.0, 0.1, 0, false},                     // 10 m/s^2: within its grip
        {50.0, 30.0, 0.1, PACE_PUSH_MINUS, false, true}, // thrown against the wall: a crash, not a ride
        // States only 1.5 s apart, the bend between them.
        {24.0, 30.0, 1.5, 0, true},  // 19 m/s^2
        {15.0, 30.0, 1.5, 0, false}, // 7.5 m/s^2
    };
    for (const Case& c : cases) {
        PaceStretch stretch;
        pace_StretchStart(&stretch);
        double hardest = -1.0;
        // Two seconds straight, a half-turn round the bend, two seconds straight.
        const double lead = 2.0 * c.speed, bend = 3.14159265 * c.radius;
        for (double t = 0.0; t <= (2.0 * lead + bend) / c.speed + 1e-9; t += c.every) {
            const double s = c.speed * t;
            double x = c.radius, z = s - lead;
            if (s > lead + bend) {
                x = -c.radius;
                z = lead + bend - s;
            } else if (s > lead) {
                const double angle = (s - lead) / c.radius;
                x = c.radius * std::cos(angle);
                z = c.radius * std::sin(angle);
            }
            PaceStretchState state;
            state.x = x;
            state.z = z;
            state.time[0] = state.time[1] = t;
            state.push = c.push;
            state.air = c.air;
            hardest = std::max(hardest, pace_StretchPlace(&stretch, car, state));
        }
        EXPECT_EQ(hardest > 1.25, c.over) << c.speed << " m/s, " << c.every << " s, push " << c.push << ": " << hardest;
    }
}

// A bend as straight chords between corners 2 s apart (1.6 times the grip
// on its arc), its states 25 ms apart: wherever the states fall against
// the corners, the stretch asks about as much and more than the car has.
// A corner between two states cuts their chord short, and the car looks
// slow there only over that one chord, not over a run of them.
TEST(PaceStretch, AKinkBetweenTwoStatesMakesNoStretchSlower)
{
    const PaceCar car = paceCar(12.0, 7.0, 12.0, 73.7);
    const double radius = 40.0, speed = std::sqrt(1.6 * 12.0 * radius), corner = 2.0, every = 0.025;
    const double lead = 2.0 * speed, bend = 3.14159265 * radius, apart = corner * speed;
    // The place on the centre line `s` m along: a straight, the half-turn, a straight.
    const auto line = [&](double s, double* x, double* z) {
        *x = radius;
        *z = s - lead;
        if (s > lead + bend) {
            *x = -radius;
            *z = lead + bend - s;
        } else if (s > lead) {
            *x = radius * std::cos((s - lead) / radius);
            *z = radius * std::sin((s - lead) / radius);
        }
    };
    for (bool air : {false, true}) {
        double least = INFINITY, most = 0.0;
        for (int phase = 0; phase < 10; ++phase) {
            PaceStretch stretch;
            pace_StretchStart(&stretch);
            double hardest = -1.0;
            for (double t = phase * every / 10.0; t <= (2.0 * lead + bend) / speed; t += every) {
                const double s = speed * t;
                double x, z;
                line(s, &x, &z);
                if (s > lead && s < lead + bend) {
                    // On the chord between the corners either side.
                    const double from = lead + std::floor((s - lead) / apart) * apart;
                    const double to = std::min(from + apart, lead + bend), part = (s - from) / (to - from);
                    double ax, az, bx, bz;
                    line(from, &ax, &az);
                    line(to, &bx, &bz);
                    x = ax + part * (bx - ax);
                    z = az + part * (bz - az);
                }
                PaceStretchState state;
                state.x = x;
                state.z = z;
                state.time[0] = state.time[1] = t;
                state.air = air;
                hardest = std::max(hardest, pace_StretchPlace(&stretch, car, state));
            }
            EXPECT_GT(hardest, 1.25) << "phase " << phase;
            least = std::min(least, hardest);
            most = std::max(most, hardest);
        }
        EXPECT_GT(least, 0.9 * most) << least << " to " << most;
    }
}

} // namespace
