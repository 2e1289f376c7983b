#include "car_fixture.h"

#include "physics/body.h"
#include "physics/drivetrain.h"
#include "physics/race_start.h"
#include "physics/state_hash.h"
#include "physics/tuning.h"
#include "scene/world_collision.h"
#include "scene/world_collision_sample.h"

#include "foundation/sim_math.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr float DT = 0.00625f;

class Body : public CarFixture {
protected:
    void SetUp() override
    {
        CarFixture::SetUp();
        raceOnSampleOval();
    }

    // The car level on the straight at x = 40, facing +z, at height y.
    PHY_CAR& place(uint32_t grid, float y, float z = 0.0f)
    {
        PHY_CAR& car = cars[grid];
        PHY_DYNAMICS& d = car.dyn;
        d.orientation[0] = 1.0f;
        d.orientation[1] = d.orientation[2] = d.orientation[3] = 0.0f;
        *d.bodyTransform = TMAT3{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {40.0f, y, z}};
        return car;
    }
    // Car 0 settled on the straight, turned to face +x with the wall at
    // x = 46 ahead: near the straight's end, past the pit lane that takes
    // the wall further out before it.
    PHY_CAR& facingTheWall(float x = 40.0f)
    {
        PHY_CAR& car = place(0, 0.45f);
        const float h = 0.70710678f;
        PHY_DYNAMICS& d = car.dyn;
        d.orientation[0] = h;
        d.orientation[2] = h;
        *d.bodyTransform = TMAT3{{0, 0, -1}, {0, 1, 0}, {1, 0, 0}, {x, 0.45f, 55.0f}};
        for (int i = 0; i < 100; ++i)
            step(car);
        return car;
    }
    void step(PHY_CAR& car)
    {
        phy_CarStep(&car, 5, DT);
        phy_CarDynamicsStep(&car, 1, DT, 5);
    }
    static bool finite(const PHY_CAR& car)
    {
        const PHY_DYNAMICS& d = car.dyn;
        for (int a = 0; a < 3; ++a)
            if (!std::isfinite(d.velocity[a]) || !std::isfinite(d.angularMomentum[a]) ||
                !std::isfinite(d.angularVelocity[a]))
                return false;
        return std::isfinite(d.bodyTransform->position.y);
    }
};

TEST_F(Body, RippleOfKerbsAndFlatSurfaces)
{
    ASSERT_EQ(setUp(0, PHY_PLAYER_HUMAN, 20), 1u);
    PHY_CAR& car = cars[0];
    struct Case {
        int32_t surface;
        float x, z, want;
    };
    const Case cases[] = {
        {0, 0.0f, 0.0f, 0.0356f},  // outside the bump window on both axes
        {0, 0.1f, 0.0f, 0.0228f},  // x in the window
        {0, -0.1f, 0.0f, 0.0228f}, // negative positions wrap into the period
        {1, 0.1f, 0.0f, 0.0f},     // no ripple on the road
        {3, 0.1f, 0.1f, 0.04f},    // offset only
    };
    for (const Case& c : cases) {
        car.wheel[0].surface = c.surface;
        const float p[3] = {c.x, 0.0f, c.z};
        EXPECT_NEAR(phy_SurfaceRipple(&car, 0, p), c.want, 1e-5f) << c.surface << " " << c.x;
    }
    // Amplitude fades with speed and is gone at 512 km/h.
    car.wheel[0].surface = 0;
    car.dyn.speedKmh = 512.0f;
    const float p[3] = {0.1f, 0.0f, 0.1f};
    EXPECT_NEAR(phy_SurfaceRipple(&car, 0, p), 0.01f, 1e-6f);
}

TEST_F(Body, LoadsSplitByWeightShareAndMissingWheelsPassTheirShareOn)
{
    ASSERT_EQ(setUp(0, PHY_PLAYER_HUMAN, 20), 1u);
    PHY_CAR& car = place(0, 0.45f);
    car.dyn.externalForce[1] = -12000.0f;
    car.dyn.controlFlags |= 0xFu << 16;
    phy_WheelLoads(&car, 4);
    EXPECT_FLOAT_EQ(car.wheel[0].load, -2880.0f);
    EXPECT_FLOAT_EQ(car.wheel[1].load, -2880.0f);
    EXPECT_FLOAT_EQ(car.wheel[2].load, -3120.0f);
    EXPECT_FLOAT_EQ(car.wheel[3].load, -3120.0f);

    // A lateral moment moves load from one side to the other.
    car.dyn.loadMoment[0] = 1000.0f;
    phy_WheelLoads(&car, 4);
    const float A = phy_Tune.momentXDist * 1000.0f;
    EXPECT_FLOAT_EQ(car.wheel[0].load, -2880.0f - A);
    EXPECT_FLOAT_EQ(car.wheel[1].load, -2880.0f + A);

    // One wheel whose mount is at the centre: no load instead of NaN.
    car.dyn.loadMoment[0] = 0.0f;
    car.dyn.controlFlags &= ~(0xFu << 16);
    car.dyn.controlFlags |= 1u << 16;
    car.wheel[0].mount[0] = car.wheel[0].mount[1] = car.wheel[0].mount[2] = 0.0f;
    phy_WheelLoads(&car, 1);
    EXPECT_EQ(car.wheel[0].load, 0.0f);
}

TEST_F(Body, SuspensionLimitsAndHangingWheels)
{
    ASSERT_EQ(setUp(0, PHY_PLAYER_HUMAN, 20), 1u);
    PHY_CAR& car = place(0, 0.45f);
    for (PHY_WHEEL& w : car.wheel) {
        w.surface = 1;
        w.groundNormal[1] = 1.0f;
        w.compression = 0.9f;
        w.groundDistance = w.tyreValue; // slammed to the mount in one step
    }
    car.wheel[3].surface = -1; // over a gap
    EXPECT_EQ(phy_SuspensionStep(&car, DT), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(car.wheel[i].compression, 0.0f);
        EXPECT_GE(car.wheel[i].suspensionForce, 0.0f);
        EXPECT_LE(car.wheel[i].suspensionForce, 60000.0f + 2.0f * car.dyn.suspension[0][0]);
    }
    EXPECT_EQ(car.wheel[3].compression, 1.0f);
    EXPECT_EQ(car.wheel[3].suspensionForce, 0.0f);
    EXPECT_EQ(car.dyn.controlFlags & (0xFu << 16), 0x7u << 16);
    // Springing back out fast: the damper pulls, the wheel force stays at 0.
    for (uint32_t i = 0; i < 3; ++i)
        car.wheel[i].groundDistance = 0.0f;
    phy_SuspensionStep(&car, DT);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(car.wheel[i].suspensionForce, 0.0f);
}

TEST_F(Body, SampleCarSettlesLevelAndStopsExactly)
{
    ASSERT_EQ(setUp(0, PHY_PLAYER_HUMAN, 20), 1u);
    PHY_CAR& car = place(0, 0.45f);
    for (int i = 0; i < 800; ++i)
        step(car);
    ASSERT_TRUE(finite(car));
    const float y0 = car.dyn.bodyTransform->position.y;
    for (int i = 0; i < 1000; ++i) {
        step(car);
        ASSERT_NEAR(car.dyn.bodyTransform->position.y, y0, 0.001f) << i;
    }
    for (const PHY_WHEEL& w : car.wheel) {
        EXPECT_GT(w.compression, 0.0f);
        EXPECT_LT(w.compression, 1.0f);
        EXPECT_EQ(w.spin, 0.0f);
    }
    EXPECT_EQ(car.dyn.velocity[0], 0.0f);
    EXPECT_EQ(car.dyn.velocity[2], 0.0f);
    EXPECT_NEAR(car.dyn.bodyTransform->yAxis.y, 1.0f, 1e-4f);
    EXPECT_NEAR(car.dyn.bodyTransform->position.x, 40.0f, 1e-3f);
    EXPECT_NEAR(car.dyn.bodyTransform->position.z, 0.0f, 1e-3f);

    // A step of no time changes nothing.
    const PHY_DYNAMICS before = car.dyn;
    const TMAT3 where = *car.dyn.bodyTransform;
    phy_CarDynamicsStep(&car, 1, 0.0f, 5);
    EXPECT_EQ(std::memcmp(&before, &car.dyn, sizeof before), 0);
    EXPECT_EQ(std::memcmp(&where, car.dyn.bodyTransform, sizeof where), 0);
}

TEST_F(Body, SampleCarDrivesOffAndBrakesToRest)
{
    ASSERT_EQ(setUp(0, PHY_PLAYER_HUMAN, 20), 1u);
    PHY_CAR& car = place(0, 0.45f, -50.0f);
    for (int i = 0; i < 200; ++i)
        step(car);
    car.controls.axisA = 1.0f;
    phy_Drive.raceClock = 100000; // well into the race: the engine follows the wheels
    float top = 0.0f;
    for (int i = 0; i < 480; ++i) {
        step(car);
        ASSERT_TRUE(finite(car)) << i;
        top = std::max(top, car.dyn.bodyVelocity[2]);
    }
    EXPECT_GT(top, 10.0f);
    EXPECT_EQ(car.dyn.gear, 2u); // up at 38.8 km/h
    EXPECT_NEAR(car.dyn.bodyTransform->position.x, 40.0f, 0.5f);
    // Effects and sound see each tyre meet the road and roll along +z, once
    // the frame's update has put the contacts in the world.
    phy_WheelContactUpdate(&car);
    for (const PHY_WHEEL& w : car.wheel) {
        EXPECT_NEAR(w.contactPoint[1], 0.0f, 0.01f);
        EXPECT_NEAR(w.contactSpeed[0], car.dyn.bodyVelocity[2], 0.5f);
        EXPECT_NEAR(w.contactSpeed[1], 0.0f, 0.2f);
        EXPECT_NEAR(w.contactHeading[2], 1.0f, 1e-3f);
        EXPECT_NEAR(w.contactAcross[0], 1.0f, 1e-3f);
    }
    car.controls.axisA = 0.0f;
    car.controls.axisB = 1.0f;
    int steps = 0;
    while (car.dyn.velocity[2] != 0.0f && steps < 4000) {
        step(car);
        ++steps;
    }
    EXPECT_LT(steps, 4000);
    EXPECT_TRUE(finite(car));
}

TEST_F(Body, WheelsInTheAirHangAndShowNoMotion)
{
    ASSERT_EQ(setUp(0, PHY_PLAYER_HUMAN, 20), 1u);
    PHY_CAR& car = place(0, 5.0f);
    car.dyn.velocity[2] = 10.0f;
    step(car);
    phy_WheelContactUpdate(&car);
    for (const PHY_WHEEL& w : car.wheel) {
        EXPECT_EQ(w.compression, 1.0f);
        const TMAT3& m = *car.dyn.bodyTransform;
        EXPECT_FLOAT_EQ(w.contactPoint[1], m.position.y + w.mount[1] - w.tyreValue);
        EXPECT_EQ(w.contactSpeed[0], 0.0f);
        EXPECT_EQ(w.contactHeading[2], 0.0f);
        EXPECT_EQ(w.contactAcross[0], 0.0f);
    }
}

TEST_F(Body, SampleCarStopsAtTheWall)
{
    ASSERT_EQ(setUp(0, PHY_PLAYER_HUMAN, 20), 1u);
    PHY_CAR& car = facingTheWall();
    PHY_DYNAMICS& d = car.dyn;
    d.velocity[0] = 60.0f / 3.6f;
    car.controls.axisA = 0.5f;
    bool hit = false;
    for (int i = 0; i < 640; ++i) {
        step(car);
        ASSERT_TRUE(finite(car)) << i;
        hit = hit || (d.contact.flags & PHY_CONTACT_WALL);
        for (uint32_t p = 0; p < PHY_BODY_POINTS; ++p) {
            const float* b = d.bodyPoint[p];
            const TMAT3& m = *d.bodyTransform;
            const float x = m.position.x + b[0] * m.xAxis.x + b[1] * m.yAxis.x + b[2] * m.zAxis.x;
            ASSERT_LT(x, 46.5f) << "step " << i << " point " << p;
        }
    }
    EXPECT_TRUE(hit);
    EXPECT_GT(car.collisionForce, 0.0f);
    EXPECT_EQ(car.crash.kind, 24u); // the wall, for sound, effects and damage
    EXPECT_GT(car.crash.strength, 0.0f);
    EXPECT_LT(d.bodyTransform->position.x, 46.0f);
}

// The body's kinetic energy, moving and turning.
double kineticEnergy(const PHY_DYNAMICS& d)
{
    double e = 0.0;
    for (int a = 0; a < 3; ++a)
        e += 0.5 * double(d.mass) * double(d.velocity[a]) * double(d.velocity[a]) +
             0.5 * double(d.invInertia[a]) * double(d.angularMomentum[a]) * double(d.angularMomentum[a]);
    return e;
}

// A car driven at the wall and spinning as it comes: each stretch of steps
// in which the body touches the wall ends with no more energy than the car
// brought into it. The knock's sideways friction acts 2 m off the centre,
// where the body gives far more easily than its whole mass: held to what
// stops the point's sliding it takes energy, never spins the car up.
TEST_F(Body, AKnockOnTheWallNeverLeavesTheCarMoreEnergyThanItBrought)
{
    const float speeds[] = {0.0f, 5.0f, 10.0f, 20.0f, 30.0f};
    const float spins[] = {0.0f, 2.0f, 4.0f, -4.0f, 8.0f, -8.0f};
    uint32_t contacts = 0;
    for (const float speed : speeds)
        for (const float spin : spins) {
            SCOPED_TRACE(testing::Message() << speed << " m/s, " << spin << " rad/s");
            cars[0] = PHY_CAR{};
            ASSERT_EQ(setUp(0, PHY_PLAYER_HUMAN, 20), 1u);
            // Nose 1 m short of the wall, so that a spin alone reaches it.
            PHY_CAR& car = facingTheWall(43.0f);
            PHY_DYNAMICS& d = car.dyn;
            d.velocity[0] = speed;
            d.angularMomentum[1] = spin / d.invInertia[1];
            double before = kineticEnergy(d);
            bool touching = false;
            for (int i = 0; i < 480; ++i) {
                const double energy = kineticEnergy(d);
                step(car);
                ASSERT_TRUE(finite(car)) << i;
                const bool touches = (d.contact.flags & PHY_CONTACT_TOUCH) != 0;
                if (touches && !touching) {
                    before = energy;
                    ++contacts;
                }
                if (!touches && touching) {
                    // The springs and tyres hold a little energy of their own.
                    EXPECT_LE(kineticEnergy(d), before * 1.001 + 100.0) << "contact ended at step " << i;
                }
                touching = touches;
            }
        }
    EXPECT_GT(contacts, 20u);
}

// A car running along the wall at speed, its side drifting onto it: the
// wall presses it only as hard as that slow drift, so its friction slows the
// car a little. Stopping the sliding of the touching corner outright would
// brake the car in one step and slew its nose into the wall.
TEST_F(Body, ACarGrazingTheWallRunsOnAlongIt)
{
    // Facing -z, back along the straight, 20 m/s, drifting sideways; its
    // right side 5 cm off the wall at x = 46, or in the open at x = 40.
    // Returns its speed along the straight 1/2 s later.
    const auto run = [&](float drift, bool atTheWall, bool& hit) {
        cars[0] = PHY_CAR{};
        EXPECT_EQ(setUp(0, PHY_PLAYER_HUMAN, 20), 1u);
        PHY_CAR& car = place(0, 0.45f);
        PHY_DYNAMICS& d = car.dyn;
        float side = 0.0f;
        for (uint32_t p = 0; p < PHY_BODY_POINTS; ++p)
            side = std::max(side, d.bodyPoint[p][0]);
        const float x = atTheWall ? 46.0f - side - 0.05f : 40.0f;
        d.orientation[0] = d.orientation[1] = d.orientation[3] = 0.0f;
        d.orientation[2] = 1.0f;
        *d.bodyTransform = TMAT3{{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}, {x, 0.45f, 55.0f}};
        for (int i = 0; i < 100; ++i)
            step(car);
        d.velocity[0] = drift;
        d.velocity[2] = -20.0f;
        hit = false;
        for (int i = 0; i < 80; ++i) {
            step(car);
            EXPECT_TRUE(finite(car)) << i;
            hit = hit || (d.contact.flags & PHY_CONTACT_WALL);
        }
        EXPECT_LT(std::fabs(d.bodyTransform->zAxis.x), 0.2f) << "heading along the straight";
        return -d.velocity[2];
    };
    const float drifts[] = {0.2f, 0.5f, 1.0f}; // m/s towards the wall
    for (const float drift : drifts) {
        SCOPED_TRACE(testing::Message() << drift << " m/s towards the wall");
        bool hit = false;
        const float free = run(drift, false, hit);
        EXPECT_FALSE(hit);
        const float grazing = run(drift, true, hit);
        EXPECT_TRUE(hit);
        EXPECT_GT(grazing, 0.9f * free) << "in the open " << free;
    }
}

// Dropped 2 m, level or tilted, the car lands and comes to rest on the road:
// the road takes the fall's speed, it does not give it back.
TEST_F(Body, ACarDroppedOntoTheRoadComesToRest)
{
    const struct {
        const char* name;
        float q[4]; // orientation
    } cases[] = {
        {"level", {1.0f, 0.0f, 0.0f, 0.0f}},
        {"rolled 25 degrees", {0.97629601f, 0.0f, 0.0f, 0.21643961f}},
        {"pitched 25 degrees", {0.97629601f, 0.21643961f, 0.0f, 0.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cars[0] = PHY_CAR{};
        ASSERT_EQ(setUp(0, PHY_PLAYER_HUMAN, 20), 1u);
        PHY_CAR& car = place(0, 2.45f);
        PHY_DYNAMICS& d = car.dyn;
        std::copy(c.q, c.q + 4, d.orientation);
        phy_AxesFromOrientation(d.bodyTransform, d.orientation);
        bool landed = false;
        float top = 0.0f;
        for (int i = 0; i < 160 * 8; ++i) {
            step(car);
            ASSERT_TRUE(finite(car)) << i;
            const float y = d.bodyTransform->position.y;
            landed = landed || y < 1.0f;
            if (landed)
                top = std::max(top, y);
        }
        EXPECT_TRUE(landed);
        EXPECT_LT(top, 1.0f) << "no hop back up";
        // Down on its wheels, nothing left of the fall: at most a roll at a
        // walking pace, no bouncing.
        EXPECT_LT(std::fabs(d.velocity[1]), 0.05f);
        EXPECT_LT(kineticEnergy(d), 100.0) << "at rest";
        EXPECT_NEAR(d.bodyTransform->yAxis.y, 1.0f, 0.01f) << "on its wheels";
        EXPECT_NEAR(d.bodyTransform->position.y, 0.45f, 0.2f);
    }
}

// With no sound reading the car the sound block keeps the strongest knock,
// which is the crash record's; the touching body points show in its mask.
TEST_F(Body, AWallKnockFillsTheSoundBlock)
{
    ASSERT_EQ(setUp(0, PHY_PLAYER_HUMAN, 20), 1u);
    PHY_CAR& car = facingTheWall();
    PHY_DYNAMICS& d = car.dyn;
    EXPECT_EQ(car.sound.collisionImpulse, 0.0f);
    EXPECT_EQ(car.sound.bodyContactMask, 0u);
    d.velocity[0] = 60.0f / 3.6f;
    uint32_t mask = 0;
    for (int i = 0; i < 400; ++i) {
        step(car);
        mask |= car.sound.bodyContactMask;
        if (car.sound.bodyContactMask) {
            EXPECT_TRUE(d.contact.flags & PHY_CONTACT_TOUCH) << i;
        }
    }
    ASSERT_GT(car.crash.strength, 0.0f);
    const PhyCarSound& s = car.sound;
    EXPECT_EQ(s.collisionImpulse, car.crash.strength);
    EXPECT_EQ(s.collisionType, uint32_t(PHY_CRASH_STATE));
    EXPECT_EQ(s.frictionMaterial, 24u);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(s.contactPosition[k], car.crash.point[k]) << k;
    EXPECT_NE(mask, 0u);
    EXPECT_EQ(mask & ~0xFFFu, 0u) << "one bit per body point";
    EXPECT_EQ(s.frictionValue, 0.0f) << "no scrape surface on the sample map";
}

// The sound layers acknowledge what they read; the next body step starts
// the contact values afresh, and a step of no time changes nothing.
TEST_F(Body, ContactSoundsLastUntilTheSoundHasReadThem)
{
    ASSERT_EQ(setUp(0, PHY_PLAYER_HUMAN, 20), 1u);
    PHY_CAR& car = place(0, 5.0f); // in the air: nothing new is posted
    PhyCarSound& s = car.sound;
    const float p[3] = {1, 2, 3}, q[3] = {4, 5, 6}, r[3] = {7, 8, 9};
    phy_ContactSoundImpulse(&car, 500.0f, 2, 24, p);
    phy_ContactSoundImpulse(&car, 300.0f, 1, 0, q);
    EXPECT_EQ(s.collisionImpulse, 500.0f);
    EXPECT_EQ(s.collisionType, 2u);
    EXPECT_EQ(s.frictionMaterial, 24u);
    EXPECT_EQ(s.contactPosition[0], 1.0f);
    phy_ContactSoundFriction(&car, 400.0f, PHY_SURFACE_SCRAPE, r);
    EXPECT_EQ(s.frictionValue, 400.0f);
    EXPECT_EQ(s.frictionMaterial, uint32_t(PHY_SURFACE_SCRAPE));
    EXPECT_EQ(s.contactPosition[2], 9.0f);

    step(car);
    EXPECT_EQ(s.collisionImpulse, 500.0f) << "not read yet";
    EXPECT_EQ(s.frictionValue, 400.0f);
    s.soundAcknowledge = PHY_SOUND_ACKNOWLEDGED | 0x100u;
    phy_CarDynamicsStep(&car, 1, 0.0f, 5);
    EXPECT_EQ(s.collisionImpulse, 500.0f) << "a step of no time";
    step(car);
    EXPECT_EQ(s.collisionImpulse, 0.0f);
    EXPECT_EQ(s.frictionValue, 0.0f);
    EXPECT_EQ(s.soundAcknowledge, 0x100u);
    phy_ContactSoundImpulse(&car, 300.0f, 1, 0, q);
    EXPECT_EQ(s.collisionImpulse, 300.0f);
}

// Scraping the body along the scrape surface is heard as friction at the
// contact point, unless the contact keeps quiet.
TEST_F(Body, AScrapeIsHeardAsFrictionUnlessQuiet)
{
    ASSERT_EQ(setUp(0, PHY_PLAYER_HUMAN, 20), 1u);
    for (bool quiet : {false, true}) {
        PHY_CAR& car = place(0, 5.0f);
        car.sound = PhyCarSound{};
        PHY_CONTACT& ct = car.dyn.contact;
        ct.flags = PHY_CONTACT_SCRAPE | (quiet ? uint32_t(PHY_CONTACT_QUIET) : 0u);
        ct.point[0] = 41.0f, ct.point[1] = 0.2f, ct.point[2] = 3.0f;
        car.dyn.velocity[0] = 0.0f, car.dyn.velocity[1] = 0.0f, car.dyn.velocity[2] = 20.0f;
        phy_TyreForces(&car, DT, 4);
        EXPECT_FLOAT_EQ(car.sound.frictionValue, quiet ? 0.0f : 400.0f) << quiet;
        EXPECT_EQ(car.sound.frictionMaterial, quiet ? 0u : uint32_t(PHY_SURFACE_SCRAPE)) << quiet;
        EXPECT_EQ(car.sound.contactPosition[0], quiet ? 0.0f : 41.0f) << quiet;
        EXPECT_EQ((ct.flags & PHY_CONTACT_NEW_SOUND) != 0, !quiet);
    }
}

// A straight road of 5 km along +z, flat at y = 0, nothing beside it.
class FlatRoad : public Body {
protected:
    void SetUp() override
    {
        CarFixture::SetUp();
        const std::vector<uint8_t> image = wcol_SampleFlatRoad(-100.0f, 101, 1);
        map = wcol_MapInit(image.data(), uint32_t(image.size()));
        ASSERT_NE(map, nullptr);
        PHY_RACE race = phy_GetRace();
        race.map = map;
        phy_SetRace(race);
    }

    // The player's car (with the set-up given, or the player's own) settled
    // on the road at x = 0, then the throttle fully open.
    PHY_CAR& launched(PHY_CARSETUP* setup = nullptr)
    {
        cars[0] = PHY_CAR{};
        EXPECT_EQ(setUp(0, PHY_PLAYER_HUMAN, 20, setup), 1u);
        PHY_CAR& car = place(0, 0.45f, 0.0f);
        car.dyn.bodyTransform->position.x = 0.0f;
        for (int i = 0; i < 200; ++i)
            step(car);
        car.controls.axisA = 1.0f;
        phy_Drive.raceClock = 100000;
        return car;
    }
};

// Full throttle from rest with the automatic gearbox: each up-shift starts
// as the car passes its gear's shift speed, up to sixth; then the brake
// brings it to rest.
TEST_F(FlatRoad, SampleCarShiftsUpAtItsShiftSpeedsAndBrakesToRest)
{
    PHY_CAR& car = launched();
    const float want[5] = {38.8f, 67.4f, 91.2f, 119.3f, 147.7f};
    float shiftedAt[5] = {};
    uint32_t shifts = 0;
    for (int i = 0; i < 30 * 160 && car.dyn.gear < 6; ++i) {
        const uint32_t before = car.dyn.shiftState;
        step(car);
        ASSERT_TRUE(finite(car)) << i;
        if (car.dyn.shiftState == 1 && before != 1) {
            ASSERT_LT(shifts, 5u);
            const float* v = car.dyn.velocity;
            shiftedAt[shifts++] = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]) * 3.6f;
        }
    }
    ASSERT_EQ(car.dyn.gear, 6u);
    ASSERT_EQ(shifts, 5u);
    for (uint32_t g = 0; g < 5; ++g) {
        EXPECT_NEAR(car.dyn.upshiftKmh[g], want[g], 0.05f) << "gear " << g + 1;
        EXPECT_NEAR(shiftedAt[g], want[g], 0.3f) << "gear " << g + 1;
    }
    EXPECT_NEAR(car.dyn.bodyTransform->position.x, 0.0f, 0.5f);

    car.controls.axisA = 0.0f;
    car.controls.axisB = 1.0f;
    int steps = 0;
    while (car.dyn.velocity[2] != 0.0f && steps < 20 * 160) {
        step(car);
        ++steps;
    }
    EXPECT_LT(steps, 20 * 160);
    EXPECT_TRUE(finite(car));
}

// The computer drivers' way of steering (aim at a point half a look-ahead
// ahead, a wish of 800 dt times the cross with the heading, moved towards at
// their rates) brings the sample car from 2.5 m beside a straight onto it
// at town and road speeds. A tyre slip that lagged by time instead of by
// distance rolled made the car weave ever wider round the line.
TEST_F(FlatRoad, TheDriversSteeringLawSettlesTheSampleCarOnAStraight)
{
    for (const float kmh : {15.0f, 30.0f, 60.0f}) {
        cars[0] = PHY_CAR{};
        ASSERT_EQ(setUp(0, PHY_PLAYER_HUMAN, 20), 1u);
        PHY_CAR& car = place(0, 0.45f, 0.0f);
        PHY_DYNAMICS& d = car.dyn;
        d.bodyTransform->position.x = 0.0f;
        for (int i = 0; i < 200; ++i)
            step(car);
        phy_Drive.raceClock = 100000;
        auto holdSpeed = [&] {
            const float e = kmh - d.bodyVelocity[2] * 3.6f;
            car.controls.axisA = std::clamp(0.3f + e * 0.15f, 0.0f, 1.0f);
            car.controls.axisB = e < -2.0f ? std::min(-e * 0.05f, 1.0f) : 0.0f;
        };
        for (int i = 0; i < 160 * 20 && d.bodyVelocity[2] * 3.6f < kmh; ++i) {
            holdSpeed();
            step(car);
        }
        d.bodyTransform->position.x = 2.5f;
        float steer = 0.0f, late = 0.0f;
        for (int i = 0; i < 160 * 12; ++i) {
            const TMAT3& m = *d.bodyTransform;
            const float ahead = (kmh / 6.0f + 5.0f) * 0.5f;
            const float al = std::sqrt(m.position.x * m.position.x + ahead * ahead);
            const float hl = std::sqrt(m.zAxis.x * m.zAxis.x + m.zAxis.z * m.zAxis.z);
            const float cross = (-m.position.x * m.zAxis.z - ahead * m.zAxis.x) / (al * hl);
            const float wish = std::clamp(cross * DT * 800.0f, -1.0f, 1.0f);
            const float apart = std::fabs(wish - steer);
            const float v = std::fabs(d.bodyVelocity[2] * 3.6f);
            const float move = apart >= 0.15f   ? (0.15f - v * 0.000125f) * 200.0f * DT
                               : apart >= 0.05f ? (0.05f - v * 0.000125f) * 200.0f * DT
                                                : 2.0f * DT;
            steer = wish > steer ? std::min(steer + move, wish) : std::max(steer - move, wish);
            car.controls.steering = steer;
            holdSpeed();
            step(car);
            ASSERT_TRUE(finite(car)) << kmh << " km/h, step " << i;
            if (i >= 160 * 8)
                late = std::max(late, std::fabs(d.bodyTransform->position.x));
        }
        EXPECT_LT(late, 0.25f) << kmh << " km/h: still weaving across the line after 8 s; speed "
                               << car.dyn.bodyVelocity[2] * 3.6f << " x " << car.dyn.bodyTransform->position.x;
    }
}

// Two cars side by side weaving down the straight and round the bend:
// the same start gives the same bits, and any change of state shows.
TEST_F(Body, TwoRunsEndInTheSameState)
{
    auto run = [this](uint32_t steps, float nudge) {
        for (uint32_t g = 0; g < 2; ++g) {
            cars[g] = PHY_CAR{};
            EXPECT_EQ(setUp(g, g ? PHY_PLAYER_COMPUTER : PHY_PLAYER_HUMAN, 20 + g), 1u);
            place(g, 0.45f + nudge, -50.0f + 8.0f * float(g));
            cars[g].dyn.bodyTransform->position.x += 2.5f * float(g);
        }
        phy_Drive = PHY_DRIVE_CONTEXT{};
        phy_Drive.raceClock = 100000;
        phy_SeedRand(PHY_RAND_SEED);
        for (uint32_t i = 0; i < steps; ++i)
            for (uint32_t g = 0; g < 2; ++g) {
                cars[g].controls.axisA = 0.6f;
                cars[g].controls.steering = 0.3f * sim_Sin(float(i) * 0.004f + float(g));
                step(cars[g]);
            }
        for (uint32_t g = 0; g < 2; ++g)
            EXPECT_TRUE(finite(cars[g]));
        return phy_StateHash(cars, 2);
    };
    const uint64_t first = run(10000, 0.0f);
    EXPECT_EQ(run(10000, 0.0f), first);
    EXPECT_NE(run(10000, 0.0001f), first);
    EXPECT_NE(run(9999, 0.0f), first);
}

} // namespace

TEST_F(Body, ATyreThrownSidewaysShowsItsSideGripSpentAndARestingOneNone)
{
    ASSERT_EQ(setUp(0, PHY_PLAYER_HUMAN, 20), 1u);
    PHY_CAR& car = place(0, 0.45f);
    for (int i = 0; i < 800; ++i)
        step(car);
    for (const PHY_WHEEL& w : car.wheel)
        EXPECT_LT(w.lateralGrip, 0.05f) << "at rest";
    car.dyn.velocity[0] = 15.0f; // m/s, straight across the car's heading
    step(car);
    for (const PHY_WHEEL& w : car.wheel) {
        EXPECT_GT(w.lateralGrip, 0.9f) << "sliding sideways: nearly all of it in use";
        EXPECT_LE(w.lateralGrip, 1.0f);
    }
}

// The body's slip angle is taken in a step only where a tyre reads it;
// read afterwards it is the arc tangent of that step's -vx / vz all the
// same: rolling straight (no tyre reads it), thrown sideways (the pushes
// read it) and standing (0).
TEST_F(Body, TheBodysSlipAngleReadsTheSameWhetherTheStepTookItOrNot)
{
    ASSERT_EQ(setUp(0, PHY_PLAYER_HUMAN, 20), 1u);
    PHY_CAR& car = place(0, 0.45f);
    for (int i = 0; i < 800; ++i)
        step(car);
    const struct {
        float vx, vz;
        bool taken;
    } cases[] = {{0.0f, 12.0f, false}, {15.0f, 5.0f, true}, {0.0f, 0.0f, true}};
    for (const auto& c : cases) {
        car.dyn.velocity[0] = c.vx;
        car.dyn.velocity[2] = c.vz;
        car.dyn.angularMomentum[1] = 0.0f;
        step(car);
        const float* vb = car.dyn.bodyVelocity;
        const float want = vb[2] != 0.0f ? sim_Atan(-vb[0] / vb[2]) : 0.0f;
        EXPECT_EQ(car.dyn.bodySlipTaken != 0, c.taken) << c.vx << ", " << c.vz;
        EXPECT_EQ(phy_BodySlipAngle(car.dyn), want) << c.vx << ", " << c.vz;
    }
}

// A full brake from 120 km/h: a brake stronger than the tyre can hold
// stops its wheel dead and the tyre slides (slip -1, what lays a braking
// mark) until the car stops; a weaker brake leaves the tyre rolling, however
// hard it is pressed. The player's car with its brakes set 1.5 to the front
// (1035 a front wheel) locks its front wheels and not its rear (345); with
// even brakes (690 a wheel) no wheel locks.
TEST_F(FlatRoad, OnlyABrakeAboveWhatTheTyreHoldsLocksItsWheel)
{
    PHY_CARSETUP even = phy_CpuSetupDefaults();
    even.brakeBalance = 1.0f;
    struct Case {
        const char* what;
        PHY_CARSETUP* setup;
        bool frontLocks, rearLocks;
    } cases[] = {
        {"brakes set to the front", nullptr, true, false},
        {"even brakes", &even, false, false},
    };
    for (const Case& c : cases) {
        PHY_CAR& car = launched(c.setup);
        for (int i = 0; i < 30 * 160 && car.dyn.speedKmh < 120.0f; ++i)
            step(car);
        ASSERT_GE(car.dyn.speedKmh, 120.0f) << c.what;
        car.controls.axisA = 0.0f;
        car.controls.axisB = 1.0f;
        // Locked while the car still runs at 10 m/s or more.
        bool locked[PHY_WHEELS] = {};
        int steps = 0;
        for (; car.dyn.velocity[2] != 0.0f && steps < 20 * 160; ++steps) {
            step(car);
            ASSERT_TRUE(finite(car)) << c.what;
            if (car.dyn.bodyVelocity[2] >= 10.0f)
                for (uint32_t i = 0; i < PHY_WHEELS; ++i)
                    locked[i] = locked[i] || car.wheel[i].slipRatio == -1.0f;
        }
        EXPECT_LT(steps, 20 * 160) << c.what;
        for (uint32_t i = 0; i < PHY_WHEELS; ++i)
            EXPECT_EQ(locked[i], i < 2 ? c.frontLocks : c.rearLocks) << c.what << ", wheel " << i;
        EXPECT_NEAR(car.dyn.bodyTransform->position.x, 0.0f, 0.5f) << c.what;
    }
}

// The wheel loop keeps the sines and cosines of its steer angles and each
// wheel's slip tangent with its arc tangent, and the next step takes them
// again only for changed arguments. A run whose kept values are thrown away
// before every step (each one taken afresh) must match a run that keeps them,
// bit for bit, also where the steering holds still, swings, or a slip tangent
// is changed between steps the way a reset changes it.
TEST_F(FlatRoad, KeptSinesAndArcTangentsGiveTheBitsOfNewOnes)
{
    auto run = [&](bool forget) {
        PHY_CAR& car = launched();
        uint32_t reused = 0;
        for (int i = 0; i < 6 * 160; ++i) {
            // Straight ahead, then a held turn, then a swing every step.
            car.controls.steering = i < 320 ? 0.0f : i < 640 ? 0.25f : 0.25f * float((i % 7) - 3) / 3.0f;
            if (i % 50 == 49)
                car.wheel[i % PHY_WHEELS].slipTangent = 0.3f;
            if (forget) {
                car.dyn.steerTrigSet = 0;
                for (PHY_WHEEL& w : car.wheel)
                    w.slipAtanSet = 0;
            } else {
                reused += car.dyn.steerTrigSet && car.dyn.steerTrigOf[0] == car.dyn.steerAngle[0];
            }
            step(car);
        }
        EXPECT_GT(car.dyn.speedKmh, 60.0f); // the drivetrain takes the arc tangents from 60 km/h
        if (!forget) {
            EXPECT_GT(reused, 0u);
        }
        return phy_StateHash(cars, 1);
    };
    const uint64_t fresh = run(true);
    EXPECT_EQ(run(false), fresh);
}
