#include "physics/net_car.h"

#include "car_fixture.h"
#include "physics/body.h"

#include <cmath>
#include <cstring>

namespace {

constexpr float kNetDt = 0.00625f;
// Along the start straight where the outer wall stands at x = 46: past the
// pit lane, which takes the wall further out before it.
constexpr float kByTheWall = 55.0f;

// A network car on the sample oval, put where a received state would put it:
// all four wheels down, the body at rest height on the straight at x = 40.
class NetCar : public CarFixture {
protected:
    PHY_CAR& car = cars[0];

    void SetUp() override
    {
        CarFixture::SetUp();
        raceOnSampleOval();
        ASSERT_EQ(setUp(0, PHY_PLAYER_NETWORK, 20), 1u);
        car.dyn.controlFlags |= 0xFu << 16;
    }
    // Facing +z, or turned to face the right-hand wall at x = 46 (+x).
    void put(float x, float z, bool facingWall)
    {
        PHY_DYNAMICS& d = car.dyn;
        const float h = 0.70710678f;
        d.orientation[0] = facingWall ? h : 1.0f;
        d.orientation[1] = d.orientation[3] = 0.0f;
        d.orientation[2] = facingWall ? h : 0.0f;
        *d.bodyTransform = facingWall ? TMAT3{{0, 0, -1}, {0, 1, 0}, {1, 0, 0}, {x, 0.45f, z}}
                                      : TMAT3{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {x, 0.45f, z}};
    }
};

TEST_F(NetCar, OnTheOpenRoadTheBodyTouchesNothing)
{
    put(40.0f, 0.0f, false);
    car.dyn.velocity[2] = 20.0f;
    phy_NetCarGroundQuery(&car, 5, 0);
    EXPECT_EQ(car.dyn.contact.flags & (PHY_CONTACT_TOUCH | PHY_CONTACT_WALL | PHY_CONTACT_SCRAPE), 0u);
    EXPECT_EQ(phy_NetCarStep(&car, kNetDt, 0), 0u);
    EXPECT_EQ(car.dyn.velocity[2], 20.0f);
    EXPECT_EQ(car.crash.strength, 0.0f);
}

// The front of the car 5 cm into the wall at 60 km/h: knocked back along the
// wall's normal, never lifted, with a crash record of the wall for sound,
// effects and damage.
TEST_F(NetCar, DrivenIntoTheWallIsKnockedBackAndRecordsTheKnock)
{
    put(44.05f, kByTheWall, true);
    car.dyn.velocity[0] = 60.0f / 3.6f;
    phy_NetCarGroundQuery(&car, 5, 1);
    const PHY_CONTACT& ct = car.dyn.contact;
    ASSERT_TRUE(ct.flags & PHY_CONTACT_TOUCH);
    EXPECT_TRUE(ct.flags & PHY_CONTACT_WALL);
    EXPECT_EQ(ct.surface, 24);
    EXPECT_NEAR(ct.normal[0], -1.0f, 1e-6f);
    EXPECT_NEAR(ct.point[0], 46.05f, 1e-4f);

    EXPECT_EQ(phy_NetCarStep(&car, kNetDt, 1), 1u);
    // The wall takes its share (0.15) of the closing speed, head-on at the
    // front's middle the speed of the whole 1000 kg car.
    const float taken = 60.0f / 3.6f - car.dyn.velocity[0];
    EXPECT_NEAR(taken, 0.15f * 60.0f / 3.6f, 0.1f);
    EXPECT_LE(car.dyn.velocity[1], 0.0f);
    EXPECT_GT(car.collisionForce, 0.0f);
    EXPECT_EQ(car.crash.kind, 24u);
    EXPECT_EQ(car.crash.state, uint32_t(PHY_CRASH_STATE));
    EXPECT_EQ(car.crash.other, nullptr);
    EXPECT_NEAR(car.crash.point[0], 46.05f, 1e-4f);
    EXPECT_NEAR(car.crash.direction[0], -1.0f, 1e-6f);
    // A wall counts eight times the impulse; the record keeps what is above 100.
    EXPECT_NEAR(car.crash.strength, 8.0f * 1000.0f * taken - 100.0f, 1.0f);
    EXPECT_EQ(car.crashSecond, car.crash.strength);
    EXPECT_EQ(car.collisionSide, 0.0f); // head-on

    // A weaker knock later keeps the strongest.
    const float strongest = car.crash.strength;
    car.dyn.velocity[0] = 1.0f;
    phy_NetCarGroundQuery(&car, 5, 0);
    phy_NetCarStep(&car, kNetDt, 0);
    EXPECT_EQ(car.crash.strength, strongest);

    // Sliding sideways into it: the knock comes from the car's right.
    car.crash = PHY_CRASH{};
    put(45.2f, kByTheWall, false);
    car.dyn.velocity[0] = 5.0f;
    phy_NetCarGroundQuery(&car, 5, 0);
    EXPECT_EQ(phy_NetCarStep(&car, kNetDt, 0), 1u);
    EXPECT_LT(car.dyn.velocity[0], 5.0f);
    EXPECT_GT(car.crash.strength, 0.0f);
    EXPECT_FLOAT_EQ(car.collisionSide, -1.0f);
}

// A received state may put the car anywhere: queries that never looked, or
// last looked on the other side of the track, find their sector again.
TEST_F(NetCar, QueriesFindTheirSectorAfterAJump)
{
    for (int32_t start : {-1, 25, 1000}) {
        for (PHY_QUERY& q : car.pointQuery)
            q.query.segment = start;
        car.dyn.contact.flags = 0;
        put(44.05f, kByTheWall, true);
        phy_NetCarGroundQuery(&car, 5, 0);
        EXPECT_TRUE(car.dyn.contact.flags & PHY_CONTACT_WALL) << start;
        EXPECT_EQ(car.dyn.contact.surface, 24) << start;
    }
}

// Scraping the body along the ground slows the car by 0.001 |v| v and posts
// a scrape sound of |v| x 10 + 200 at the contact point, marked new unless
// the contact is kept quiet.
TEST_F(NetCar, ScrapingSlowsTheCarAndPostsASound)
{
    put(44.05f, 0.0f, true);
    phy_NetCarGroundQuery(&car, 5, 0);
    for (bool quiet : {false, true}) {
        car.dyn.contact.flags = PHY_CONTACT_SCRAPE | (quiet ? uint32_t(PHY_CONTACT_QUIET) : 0u);
        car.dyn.velocity[0] = 0.0f;
        car.dyn.velocity[1] = 0.0f;
        car.dyn.velocity[2] = 20.0f;
        EXPECT_EQ(phy_NetCarStep(&car, kNetDt, 0), 0u);
        EXPECT_FLOAT_EQ(car.dyn.velocity[2], 20.0f - 0.001f * 20.0f * 20.0f);
        EXPECT_FLOAT_EQ(car.sound.scrapeStrength, 400.0f);
        EXPECT_EQ(car.sound.scrapeId, uint32_t(PHY_SURFACE_SCRAPE));
        EXPECT_EQ(car.sound.scrapePosition[0], car.dyn.contact.point[0]);
        EXPECT_EQ((car.dyn.contact.flags & PHY_CONTACT_NEW_SOUND) != 0, !quiet);
    }
    // A damaged axle's scrape still waiting for the sound layer stays.
    car.sound.scrapeStrength = 1000.0f;
    car.sound.scrapeId = 65;
    car.dyn.contact.flags = PHY_CONTACT_SCRAPE;
    phy_NetCarStep(&car, kNetDt, 0);
    EXPECT_EQ(car.sound.scrapeStrength, 1000.0f);
    EXPECT_EQ(car.sound.scrapeId, 65u);
    EXPECT_FALSE(car.dyn.contact.flags & PHY_CONTACT_NEW_SOUND);
}

TEST_F(NetCar, NoTimeChangesNothingAndNoCarIsReported)
{
    put(44.05f, 0.0f, true);
    car.dyn.velocity[0] = 10.0f;
    phy_NetCarGroundQuery(&car, 5, 0);
    const PHY_DYNAMICS before = car.dyn;
    EXPECT_EQ(phy_NetCarStep(&car, 0.0f, 0), 0u);
    EXPECT_EQ(std::memcmp(&before, &car.dyn, sizeof before), 0);
    EXPECT_EQ(car.crash.strength, 0.0f);

    EXPECT_EQ(phy_NetCarStep(nullptr, kNetDt, 0), 0u);
    phy_NetCarGroundQuery(nullptr, 5, 0);
    EXPECT_EQ(log.lines().size(), 2u);
}

} // namespace
