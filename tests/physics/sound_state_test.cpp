/*
 * Checks what phy_SoundStateUpdate works out for the sound side from one car's physics state. Each
 * test writes input fields of car 0, calls the update and reads the results, mostly in car.sound.
 * Some results depend on an earlier call: the velocity direction stays while the car stands, and a
 * pending scrape blocks a new one. The tests for these call the update more than once, in a fixed
 * order.
 */
#include "physics/sound_state.h"

#include "car_fixture.h"

#include <cmath>

namespace {

class SoundState : public CarFixture {
protected:
    PHY_CAR& car = cars[0];
    void SetUp() override
    {
        CarFixture::SetUp();
        ASSERT_EQ(setUp(0, PHY_PLAYER_HUMAN, 0), 1u);
        // At 1 no axle counts as badly damaged, so no scrape is posted unless a test lowers both
        // factors of an axle.
        for (float& f : car.dyn.wheelFactor)
            f = 1.0f;
    }
};

TEST_F(SoundState, EngineSpeedIsCappedByClassAndRaisedWhenPullingAway)
{
    struct Case {
        uint32_t carClass;
        float rpm, reported;
    };
    // Classes 0 and 1 stop at 10000 and class 3 at 20000; class 2 passes 18000 unchanged.
    for (const Case c : {Case{2, 18000, 18000}, Case{0, 12000, 10000}, Case{1, 12000, 10000}, Case{3, 25000, 20000}}) {
        car.carClass = c.carClass;
        car.dyn.engineRpm = c.rpm;
        phy_SoundStateUpdate(&car);
        EXPECT_EQ(car.sound.engineRpm, c.reported) << c.carClass;
    }
    struct Pull {
        uint32_t gear;
        float throttle, before, after;
    };
    // The raise to 3000 needs gear 0 or 1 and enough throttle (0.3 does, 0.2 does not). It is a
    // lower bound, so 4000 is not pulled down.
    for (const Pull p : {Pull{1, 0.3f, 900, 3000}, Pull{0, 0.3f, 900, 3000}, Pull{1, 0.2f, 900, 900},
                         Pull{2, 0.3f, 900, 900}, Pull{1, 0.3f, 4000, 4000}}) {
        car.dyn.gear = p.gear;
        car.dyn.throttle = p.throttle;
        car.soundEngineRpm = p.before;
        phy_SoundStateUpdate(&car);
        EXPECT_EQ(car.soundEngineRpm, p.after) << p.gear << " " << p.throttle << " " << p.before;
    }
}

TEST_F(SoundState, FlagsFollowGearboxPitIdleFlagsAndHandbrake)
{
    struct Case {
        const char* what;
        uint32_t playerType, shiftState, pitFlag, control, flagged, disqualified;
        float handbrake;
        uint32_t want;
    };
    const Case cases[] = {
        {"nothing", PHY_PLAYER_HUMAN, 0, 0, 0, 0, 0, 0.0f, 0},
        {"up-shift", PHY_PLAYER_HUMAN, 1, 0, 0, 0, 0, 0.0f, PHY_SOUND_UPSHIFT},
        {"down-shift", PHY_PLAYER_HUMAN, 2, 0, 0, 0, 0, 0.0f, PHY_SOUND_DOWNSHIFT},
        {"pit flag", PHY_PLAYER_COMPUTER, 0, 1, 0, 0, 0, 0.0f, PHY_SOUND_PIT},
        {"pit flag other than 1", PHY_PLAYER_HUMAN, 0, 2, 0, 0, 0, 0.0f, 0},
        {"idling", PHY_PLAYER_HUMAN, 0, 0, 1u << 5, 0, 0, 0.0f, PHY_SOUND_IDLE},
        {"black flag", PHY_PLAYER_HUMAN, 0, 0, 0, 1, 0, 0.0f, PHY_SOUND_BLACK_FLAG},
        {"disqualified", PHY_PLAYER_HUMAN, 0, 0, 0, 0, 1, 0.0f, PHY_SOUND_DISQUALIFIED},
        {"handbrake at 0.1", PHY_PLAYER_HUMAN, 0, 0, 0, 0, 0, 0.1f, 0},
        {"human handbrake", PHY_PLAYER_HUMAN, 0, 0, 0, 0, 0, 0.2f, PHY_SOUND_HANDBRAKE},
        {"computer handbrake", PHY_PLAYER_COMPUTER, 0, 0, 0, 0, 0, 1.0f, PHY_SOUND_HANDBRAKE},
        {"network control block", PHY_PLAYER_NETWORK, 0, 0, 0, 0, 0, 1.0f, 0},
        {"all", PHY_PLAYER_HUMAN, 1, 1, 1u << 5, 1, 1, 0.5f, 0x7D},
    };
    // Every input is written for each case, so nothing is left over from the one before. In the
    // last case shiftState can only mean one direction, so 0x7D holds six of the seven flags and
    // leaves out the down-shift.
    for (const Case& c : cases) {
        car.playerType = c.playerType;
        car.dyn.shiftState = c.shiftState;
        car.driver.pitFlag = c.pitFlag;
        car.dyn.controlFlags = c.control;
        car.flagged = c.flagged;
        car.disqualified = c.disqualified;
        car.controls.third = c.handbrake;
        phy_SoundStateUpdate(&car);
        EXPECT_EQ(car.sound.soundFlags, c.want) << c.what;
    }
}

TEST_F(SoundState, StandingCarKeepsItsVelocityDirection)
{
    car.dyn.velocity[0] = 3.0f;
    car.dyn.velocity[2] = -4.0f;
    phy_SoundStateUpdate(&car);
    EXPECT_FLOAT_EQ(car.sound.velocityDirection[0], 0.6f);
    EXPECT_FLOAT_EQ(car.sound.velocityDirection[2], -0.8f);
    // A zero velocity has no direction, so the result of the first update, 3/5 = 0.6 and -4/5 =
    // -0.8, has to stay.
    car.dyn.velocity[0] = car.dyn.velocity[2] = 0.0f;
    phy_SoundStateUpdate(&car);
    EXPECT_FLOAT_EQ(car.sound.velocityDirection[0], 0.6f);
    EXPECT_FLOAT_EQ(car.sound.velocityDirection[2], -0.8f);
}

TEST_F(SoundState, OnlyDrivenWheelsShowSpinTheWayTheCarMoves)
{
    car.dyn.driveType = 1; // rear
    car.dyn.bodyVelocity[2] = 10.0f;
    for (PHY_WHEEL& w : car.wheel) {
        w.slipRatio = 0.5f;
        w.spin = 40.0f;
    }
    car.wheel[3].slipRatio = -0.5f; // against the car: shows at once
    phy_SoundStateUpdate(&car);
    EXPECT_EQ(car.sound.spinLevel[0], 0.0f);
    EXPECT_EQ(car.sound.spinLevel[1], 0.0f);
    // Slip ratios of equal size and opposite sign give levels of different size: 0.5 shows as 0.4,
    // -0.5 as -0.9. Wheels 0 and 1 are not driven and stay at 0 despite their slip.
    EXPECT_FLOAT_EQ(car.sound.spinLevel[2], 0.4f);
    EXPECT_FLOAT_EQ(car.sound.spinLevel[3], -0.9f);
    EXPECT_FLOAT_EQ(car.sound.rimSpeed[2], 40.0f * car.dyn.wheelRadius);
    // A slowly turning wheel shows a fraction of its slip.
    car.wheel[2].spin = 2.0f;
    phy_SoundStateUpdate(&car);
    EXPECT_FLOAT_EQ(car.sound.spinLevel[2], 0.1f);
}

TEST_F(SoundState, SkidLevelGrowsWithTheSlipAngle)
{
    car.sound.slipValue = 1.0f;
    car.wheel[0].slipTangent = 1.0f; // 45 degrees
    car.sound.wheelSlipValue[0] = 1.0f;
    car.sound.wheelSlipValue[1] = 3.0f;
    car.wheel[1].slipTangent = 0.1f;
    phy_SoundStateUpdate(&car);
    // Wheel 0 comes to 0.5 x 1.5 x 0.785 = 0.589, wheel 1 to 0.25 + 1.5 x 0.0997, about 0.4.
    EXPECT_NEAR(car.sound.skidLevel[0], 0.5f * 1.5f * 0.785398f, 1e-5f);
    EXPECT_NEAR(car.sound.skidLevel[1], 0.25f + 1.5f * std::atan(0.1f), 1e-5f);
    car.sound.wheelSlipValue[0] = 8.0f;
    phy_SoundStateUpdate(&car);
    EXPECT_EQ(car.sound.skidLevel[0], 1.0f);
}

TEST_F(SoundState, BadlyDamagedAxlePostsOneScrape)
{
    // One damaged wheel is not enough; the scrape comes once wheel 1 is down to 0.3 as well.
    car.dyn.wheelFactor[0] = 0.4f;
    phy_SoundStateUpdate(&car);
    EXPECT_EQ(car.sound.scrapeId, 0u);
    car.dyn.wheelFactor[1] = 0.3f;
    phy_SoundStateUpdate(&car);
    EXPECT_EQ(car.sound.scrapeStrength, 1000.0f);
    EXPECT_EQ(car.sound.scrapeId, 65u);
    EXPECT_EQ(car.sound.scrapeKind, 2u);
    const TMAT3* m = ge_ObjectGetMatrixPointer(car.dyn.bodyObject);
    ASSERT_NE(m, nullptr);
    EXPECT_FLOAT_EQ(car.sound.scrapePosition[1], m->position.y + m->yAxis.y * car.wheel[0].mount[1]);
    // Pending: not posted again until the sound has taken it.
    car.sound.scrapeStrength = 5.0f;
    // The 5 stands for a scrape not yet taken; a new post would write 1000 over it.
    phy_SoundStateUpdate(&car);
    EXPECT_EQ(car.sound.scrapeStrength, 5.0f);
}

} // namespace
