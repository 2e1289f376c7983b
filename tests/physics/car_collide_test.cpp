#include "physics/car_collide.h"

#include "car_fixture.h"
#include "physics/body.h"

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

// Two sample cars nose to nose along z: A at the origin facing forward, B
// turned round, `gap` metres away.
class CarCollide : public CarFixture {
protected:
    PHY_CAR& a = cars[0];
    PHY_CAR& b = cars[1];

    void SetUp() override
    {
        CarFixture::SetUp();
        ASSERT_EQ(setUp(0, PHY_PLAYER_COMPUTER, 0), 1u);
        ASSERT_EQ(setUp(1, PHY_PLAYER_COMPUTER, 0), 1u);
        for (PHY_CAR* car : {&a, &b}) {
            ASSERT_FLOAT_EQ(car->dyn.mass, 1000.0f);
            for (float& ii : car->dyn.invInertia)
                ii = 0.0f; // no angular terms
        }
        place(4.0f, 0.0f);
    }
    TMAT3& body(PHY_CAR& car) { return *ge_ObjectGetMatrixPointer(car.dyn.bodyObject); }
    void place(float gap, float height)
    {
        body(a) = TMAT3{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
        body(b) = TMAT3{{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}, {0, height, gap}};
    }
    void closing(float speed)
    {
        a.dyn.velocity[2] = speed * 0.5f;
        b.dyn.velocity[2] = -speed * 0.5f;
    }
};

TEST_F(CarCollide, HeadOnImpulseByHand)
{
    struct Case {
        uint32_t aPlayer;
        float closing, recorded, changeA, changeB;
    };
    const Case cases[] = {
        {PHY_PLAYER_COMPUTER, 10.0f, 4000.0f, 4.0f, 4.0f},
        {PHY_PLAYER_HUMAN, 10.0f, 4000.0f, 3.0f, 4.0f},
        {PHY_PLAYER_COMPUTER, 100.0f, 30000.0f, 30.0f, 30.0f},
    };
    for (const Case& c : cases) {
        place(4.0f, 0.0f);
        a.playerType = c.aPlayer;
        a.crash = b.crash = PHY_CRASH{};
        a.crashSecond = b.crashSecond = 0.0f;
        closing(c.closing);
        phy_CarCarCollide(&a, &b, 0.00625f);
        EXPECT_NEAR(a.crash.strength, c.recorded, 1.0f) << c.closing;
        EXPECT_NEAR(b.crash.strength, c.recorded, 1.0f) << c.closing;
        EXPECT_EQ(a.crash.other, &b);
        EXPECT_EQ(b.crash.other, &a);
        EXPECT_EQ(a.crash.kind, uint32_t(PHY_CRASH_CAR));
        EXPECT_NEAR(a.collisionForce, c.recorded, 1.0f);
        EXPECT_NEAR(a.dyn.velocity[2], c.closing * 0.5f - c.changeA, 1e-3f) << c.aPlayer;
        EXPECT_NEAR(b.dyn.velocity[2], -c.closing * 0.5f + c.changeB, 1e-3f) << c.aPlayer;
    }
}

// The crash record keeps the strongest knock of the race; the sound hears
// every knock, the strongest since it last read the car.
TEST_F(CarCollide, EveryKnockReachesTheSoundOnceItHasReadTheLast)
{
    closing(100.0f);
    phy_CarCarCollide(&a, &b, 0.00625f);
    for (const PHY_CAR* car : {&a, &b}) {
        EXPECT_NEAR(car->sound.collisionImpulse, 30000.0f, 1.0f);
        EXPECT_EQ(car->sound.collisionType, uint32_t(PHY_CRASH_STATE));
        EXPECT_EQ(car->sound.frictionMaterial, uint32_t(PHY_CRASH_CAR));
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(car->sound.contactPosition[k], car->crash.point[k]) << k;
    }
    for (PHY_CAR* car : {&a, &b}) {
        car->sound.soundAcknowledge |= PHY_SOUND_ACKNOWLEDGED;
        phy_ContactSoundBegin(car);
        EXPECT_EQ(car->sound.collisionImpulse, 0.0f);
    }
    place(4.0f, 0.0f);
    closing(10.0f);
    phy_CarCarCollide(&a, &b, 0.00625f);
    EXPECT_NEAR(a.crash.strength, 30000.0f, 1.0f);
    EXPECT_NEAR(a.sound.collisionImpulse, 4000.0f, 1.0f);
    EXPECT_NEAR(b.sound.collisionImpulse, 4000.0f, 1.0f);
}

TEST_F(CarCollide, EqualDepthsPushTheSecondCarAndNeverLift)
{
    phy_CarCarCollide(&a, &b, 0.00625f);
    // Equal depths both ways: A's hull takes the points, B is pushed second.
    EXPECT_EQ(b.dyn.contact.normal[0], 1.5f);
    EXPECT_NEAR(a.dyn.contact.normal[2], 1.0f, 1e-6f);
    EXPECT_GT(body(b).position.z, 4.0f);
    EXPECT_LT(body(a).position.z, 0.0f);
    EXPECT_FLOAT_EQ(a.dyn.contact.timer, 0.2f);
    for (float height : {-0.3f, 0.3f}) {
        place(4.0f, height);
        phy_CarCarCollide(&a, &b, 0.00625f);
        EXPECT_LE(body(a).position.y, 0.0f) << height;
        EXPECT_LE(body(b).position.y, height) << height;
        EXPECT_TRUE(body(a).position.y < 0.0f || body(b).position.y < height) << height;
    }
}

// A network car put where its received states say every step drives on
// into the car it met: the car simulated here takes the whole push out,
// along the road, never pressed down into it a little more each step (it
// sank through the road). Shown nose down or up as it rams, the played-back
// car's hull gives a slanted plane: the knock still goes along the road.
// Once its states stop (the player out of the race) the car stands where it
// was left and shares the push as any car, or it would be a wall.
TEST_F(CarCollide, APlayedBackCarPushesTheOtherOutAlongTheRoadNeverDown)
{
    struct Case {
        bool firstPlayedBack; // the pair's first car (at the origin) is the played-back one
        float height;         // of the second car
    };
    const Case cases[] = {{false, -0.3f}, {false, 0.3f}, {true, -0.3f}, {true, 0.3f}};
    for (const Case& c : cases) {
        a.playerType = c.firstPlayedBack ? PHY_PLAYER_NETWORK : PHY_PLAYER_HUMAN;
        b.playerType = c.firstPlayedBack ? PHY_PLAYER_HUMAN : PHY_PLAYER_NETWORK;
        PHY_CAR& shown = c.firstPlayedBack ? a : b;
        PHY_CAR& here = c.firstPlayedBack ? b : a;
        shown.controls.buttons = 1;
        here.controls.buttons = 0;
        place(4.0f, c.height);
        const float y = body(here).position.y;
        // Forward for the played-back car: towards the other.
        const float towards = c.firstPlayedBack ? 1.0f : -1.0f;
        TMAT3 received = body(shown);
        for (int step = 0; step < 40; ++step) {
            const float gap = std::fabs(body(here).position.z - received.position.z);
            phy_CarCarCollide(&a, &b, 0.00625f);
            EXPECT_EQ(body(here).position.y, y) << c.firstPlayedBack << " " << c.height << " step " << step;
            EXPECT_GE(std::fabs(body(here).position.z - received.position.z), gap)
                << c.firstPlayedBack << " " << c.height << " step " << step;
            received.position.z += towards * 0.05f;
            body(shown) = received;
        }
        // Pushed away by the whole overlap of each step, it is 2 m further on.
        EXPECT_GT(std::fabs(body(here).position.z - received.position.z), 4.0f) << c.firstPlayedBack << " " << c.height;
    }
    b.playerType = PHY_PLAYER_NETWORK;
    b.controls.buttons = 1;
    a.playerType = PHY_PLAYER_HUMAN;
    a.controls.buttons = 0;
    for (float pitch : {-0.5f, 0.5f}) {
        place(3.6f, 0.0f);
        const float c = std::cos(pitch), s = std::sin(pitch);
        body(b).yAxis = {0, c, s};
        body(b).zAxis = {0, -s, c};
        a.dyn.velocity[0] = a.dyn.velocity[1] = 0.0f;
        closing(20.0f);
        phy_CarCarCollide(&a, &b, 0.00625f);
        ASSERT_GT(a.crash.strength, 0.0f) << pitch;
        EXPECT_EQ(a.dyn.velocity[1], 0.0f) << pitch;
        EXPECT_LT(a.dyn.velocity[2], 10.0f) << pitch;
    }
    // The states stopped: both cars move apart, half the overlap each.
    b.controls.buttons = 0;
    place(4.0f, 0.0f);
    phy_CarCarCollide(&a, &b, 0.00625f);
    EXPECT_LT(body(a).position.z, 0.0f);
    EXPECT_GT(body(b).position.z, 4.0f);
    EXPECT_NEAR(-body(a).position.z, body(b).position.z - 4.0f, 1e-5f);
}

TEST_F(CarCollide, OverlappingSpheresWithHullsApartDoNothing)
{
    place(4.3f, 0.0f);
    ASSERT_LT(4.3f, a.dyn.boundRadius + b.dyn.boundRadius);
    closing(10.0f);
    phy_CarCarCollide(&a, &b, 0.00625f);
    EXPECT_EQ(a.dyn.velocity[2], 5.0f);
    EXPECT_EQ(b.dyn.velocity[2], -5.0f);
    EXPECT_EQ(body(b).position.z, 4.3f);
    EXPECT_EQ(a.crash.strength, 0.0f);
    // Out of the traffic: not even touching cars are tested.
    place(4.0f, 0.0f);
    b.raceStatus = 2;
    phy_CarCarCollide(&a, &b, 0.00625f);
    EXPECT_EQ(a.dyn.velocity[2], 5.0f);
}

TEST_F(CarCollide, PointsCentredOnTheirOwnCarFindNoPlane)
{
    place(0.0f, 0.0f);
    body(b) = body(a);
    a.dyn.bodyPointCount = 2;
    a.dyn.bodyPoint[0][0] = 0.5f;
    a.dyn.bodyPoint[1][0] = -0.5f;
    a.dyn.bodyPoint[0][1] = a.dyn.bodyPoint[0][2] = a.dyn.bodyPoint[1][1] = a.dyn.bodyPoint[1][2] = 0.0f;
    b.dyn.contact.normal[1] = 1.0f;
    PHY_PENETRATION pen;
    EXPECT_EQ(phy_HullPenetration(&a, &b, &pen), 10000.0f);
    EXPECT_EQ(pen.inside, 2u);
    EXPECT_EQ(b.dyn.contact.normal[1], 1.0f);
    for (float n : b.dyn.contact.normal)
        EXPECT_FALSE(std::isnan(n));
}

} // namespace

namespace {

// Two or three cars of the sample model, turned any way, moving and spinning
// as a race's knocks find them. B is heavier and turns harder than A.
class CarKnockEnergy : public CarFixture {
protected:
    std::mt19937 draw{20261217u};

    void SetUp() override
    {
        CarFixture::SetUp();
        for (uint32_t i = 0; i < 3; ++i)
            ASSERT_EQ(setUp(i, PHY_PLAYER_COMPUTER, i), 1u);
        PHY_DYNAMICS& b = cars[1].dyn;
        b.mass = 1400.0f;
        b.invMass = 1.0f / b.mass;
        for (float& ii : b.invInertia)
            ii /= 1.4f;
    }
    float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(draw); }
    TMAT3& body(PHY_CAR& car) { return *ge_ObjectGetMatrixPointer(car.dyn.bodyObject); }

    // Car `car` at `at`, turned by yaw, then a little pitch and roll as on a
    // banked or bumpy road, with its crash record cleared.
    void place(PHY_CAR& car, float x, float y, float z)
    {
        const float yaw = uniform(-3.1416f, 3.1416f), pitch = uniform(-0.2f, 0.2f), roll = uniform(-0.2f, 0.2f);
        const float cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(pitch), sp = std::sin(pitch),
                    cr = std::cos(roll), sr = std::sin(roll);
        // Yaw about y, pitch about x, roll about z: the body's axes in world axes.
        const GE_VECTOR zAxis = {sy * cp, -sp, cy * cp};
        const GE_VECTOR xRolled = {cy * cr + sy * sp * sr, cp * sr, -sy * cr + cy * sp * sr};
        const GE_VECTOR yAxis = {zAxis.y * xRolled.z - zAxis.z * xRolled.y, zAxis.z * xRolled.x - zAxis.x * xRolled.z,
                                 zAxis.x * xRolled.y - zAxis.y * xRolled.x};
        body(car) = TMAT3{xRolled, yAxis, zAxis, {x, y, z}};
        car.crash = PHY_CRASH{};
        car.crashSecond = 0.0f;
        car.dyn.contact.normal[0] = car.dyn.contact.normal[1] = car.dyn.contact.normal[2] = 0.0f;
    }
    // Moving at `v` and spinning at `spin` (body axes, rad/s). The body
    // step's own copy of the spin is the same, as at the start of a step.
    static void motion(PHY_CAR& car, const float* v, const float* spin)
    {
        PHY_DYNAMICS& d = car.dyn;
        for (int k = 0; k < 3; ++k) {
            d.velocity[k] = v[k];
            d.angularVelocity[k] = spin[k];
            d.angularMomentum[k] = spin[k] / d.invInertia[k];
        }
    }
};

struct KnockMotion {
    double energy = 0.0; // moving and turning, J
    double momentum[3] = {};
};
KnockMotion motionOf(const PHY_CAR* cars, uint32_t count)
{
    KnockMotion m;
    for (uint32_t i = 0; i < count; ++i) {
        const PHY_DYNAMICS& d = cars[i].dyn;
        for (int k = 0; k < 3; ++k) {
            m.energy += 0.5 * double(d.mass) * double(d.velocity[k]) * double(d.velocity[k]) +
                        0.5 * double(d.invInertia[k]) * double(d.angularMomentum[k]) * double(d.angularMomentum[k]);
            m.momentum[k] += double(d.mass) * double(d.velocity[k]);
        }
    }
    return m;
}

// The spins a knock meets: none, 2 or 8 rad/s either way about each body
// axis, and all three at once.
const float kKnockSpins[][3] = {
    {0, 0, 0}, {8, 0, 0}, {-2, 0, 0}, {0, 8, 0}, {0, -8, 0}, {0, 2, 0}, {0, 0, 8}, {0, 0, -2}, {8, -8, 8},
};

// Two cars closing at 0 to 40 m/s while both drift up to 40 m/s any way,
// each with any of the spins above, at any heading: the knock never leaves
// the pair more kinetic energy, moving and turning, than it brought, and
// the pair keeps its momentum. A human's car takes only three quarters of
// a knock, so its pair's momentum changes, but never its energy upwards.
TEST_F(CarKnockEnergy, AKnockNeverGivesThePairEnergyAndKeepsItsMomentum)
{
    PHY_CAR& a = cars[0];
    PHY_CAR& b = cars[1];
    uint32_t knocks = 0;
    for (const uint32_t aPlayer : {PHY_PLAYER_COMPUTER, PHY_PLAYER_HUMAN})
        for (const float closing : {0.0f, 5.0f, 15.0f, 40.0f})
            for (const auto& spinA : kKnockSpins)
                for (const auto& spinB : kKnockSpins)
                    for (int draws = 0; draws < 8; ++draws) {
                        a.playerType = aPlayer;
                        const float angle = uniform(-3.1416f, 3.1416f), gap = uniform(0.8f, 4.2f);
                        const float dx = std::sin(angle), dz = std::cos(angle);
                        place(a, 0.0f, 0.0f, 0.0f);
                        place(b, dx * gap, uniform(-0.2f, 0.2f), dz * gap);
                        const float drift = uniform(0.0f, 40.0f), course = uniform(-3.1416f, 3.1416f);
                        const float common[3] = {drift * std::sin(course), uniform(-2.0f, 2.0f), drift * std::cos(course)};
                        const float va[3] = {common[0] + dx * closing * 0.5f, common[1], common[2] + dz * closing * 0.5f};
                        const float vb[3] = {common[0] - dx * closing * 0.5f, common[1], common[2] - dz * closing * 0.5f};
                        motion(a, va, spinA);
                        motion(b, vb, spinB);
                        const KnockMotion before = motionOf(cars, 2);
                        phy_CarCarCollide(&a, &b, 0.00625f);
                        if (a.crash.strength == 0.0f)
                            continue;
                        ++knocks;
                        const KnockMotion after = motionOf(cars, 2);
                        const std::string where = testing::PrintToString(std::vector<float>{
                            float(aPlayer), closing, spinA[0], spinA[1], spinA[2], spinB[0], spinB[1], spinB[2], angle, gap});
                        ASSERT_LE(after.energy, before.energy * (1.0 + 1e-6) + 0.01) << where;
                        if (aPlayer == PHY_PLAYER_COMPUTER)
                            for (int k = 0; k < 3; ++k)
                                ASSERT_NEAR(after.momentum[k], before.momentum[k], 0.05) << where << " axis " << k;
                    }
    // Most draws put a corner of one car inside the other.
    EXPECT_GT(knocks, 2000u);
}

// Three cars in a heap, each touching the other two: the middle car's second
// knock meets the spin its first gave it. The three never leave with more
// energy than they brought.
TEST_F(CarKnockEnergy, AHeapOfThreeNeverGainsEnergy)
{
    uint32_t heaps = 0;
    for (const float closing : {5.0f, 20.0f, 40.0f})
        for (const auto& spin : kKnockSpins)
            for (int draws = 0; draws < 40; ++draws) {
                // B and C either side of A, nearly touching each other too.
                const float angle = uniform(-3.1416f, 3.1416f);
                const float dx = std::sin(angle), dz = std::cos(angle);
                place(cars[0], 0.0f, 0.0f, 0.0f);
                const float ahead = uniform(1.0f, 2.5f), aside = uniform(0.6f, 1.6f);
                place(cars[1], dx * ahead, 0.0f, dz * ahead);
                place(cars[2], dz * aside, 0.0f, -dx * aside);
                for (uint32_t i = 0; i < 3; ++i) {
                    const TMAT3& m = body(cars[i]);
                    const float v[3] = {-m.position.x * closing / 2.0f, 0.0f, -m.position.z * closing / 2.0f};
                    const float s[3] = {spin[0] * float(i == 1 ? -1 : 1), spin[1], spin[2] * float(i == 2 ? -1 : 1)};
                    motion(cars[i], v, s);
                }
                const KnockMotion before = motionOf(cars, 3);
                phy_CarsCollide(cars, 3, 0.00625f);
                const uint32_t knocked = (cars[0].crash.strength > 0.0f) + (cars[1].crash.strength > 0.0f) +
                                         (cars[2].crash.strength > 0.0f);
                if (knocked < 3)
                    continue;
                ++heaps;
                const KnockMotion after = motionOf(cars, 3);
                ASSERT_LE(after.energy, before.energy * (1.0 + 1e-6) + 0.01)
                    << closing << " m/s, spin " << spin[0] << " " << spin[1] << " " << spin[2] << ", at " << angle;
                for (int k = 0; k < 3; ++k)
                    ASSERT_NEAR(after.momentum[k], before.momentum[k], 0.05) << "axis " << k;
            }
    EXPECT_GT(heaps, 100u);
}

} // namespace
