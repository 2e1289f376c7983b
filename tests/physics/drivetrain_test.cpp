/*
 * Checks the engine, gearbox and air forces, partly through whole car steps and partly by calling
 * single routines on prepared values. Cars come from the shared fixture, whose model number
 * decides the driven wheels and whose last argument makes the gearbox manual. Tests set rpm, gear,
 * speed or controls directly and then compare wheel torques, gears or forces with worked-out
 * numbers. The shift tests count steps, so their results depend on the step length.
 */
#include "car_fixture.h"

#include "physics/body.h"
#include "physics/drivetrain.h"
#include "physics/tuning.h"

#include <cmath>

namespace {

// 1/160 of a second, so 160 steps make one second.
constexpr float kDrivetrainDt = 0.00625f;

using Drivetrain = CarFixture;

TEST_F(Drivetrain, TorqueCurveInterpolatesTheTableAndCutsAtTheRevLimit)
{
    ASSERT_EQ(setUp(0, PHY_PLAYER_HUMAN, 20), 1u);
    PHY_CAR& car = cars[0];
    car.dyn.engineRpm = 4000.0f;
    EXPECT_NEAR(phy_TorqueCurve(&car), 0.468799f, 1e-6f);
    car.dyn.engineRpm = 6000.0f;
    EXPECT_NEAR(phy_TorqueCurve(&car), 0.720618f, 1e-6f);

    struct Case {
        uint32_t model;
        float limit;
    };
    // The limit follows the car class alone, which is why one car serves for all three models.
    // Past the limit the curve returns no torque, closes the throttle and moves the rpm to a spot
    // between 1 and 64 above the limit. That spot can vary, hence the 200 draws.
    for (const Case c : {Case{1, 8450.0f}, Case{20, 6750.0f}, Case{38, 17950.0f}})
        for (int draw = 0; draw < 200; ++draw) {
            car.carClass = phy_CarClassOf(c.model);
            // The cut overwrites both rpm and throttle, so each draw sets them again.
            car.dyn.engineRpm = c.limit + 0.5f;
            car.dyn.throttle = 1.0f;
            EXPECT_EQ(phy_TorqueCurve(&car), 0.0f);
            EXPECT_EQ(car.dyn.throttle, 0.0f);
            EXPECT_GE(car.dyn.engineRpm, c.limit + 1.0f);
            EXPECT_LE(car.dyn.engineRpm, c.limit + 64.0f);
        }
}

TEST_F(Drivetrain, EngineBrakesInGearAndOnlyDrivenWheelsGetRollingDragInTheAir)
{
    ASSERT_EQ(setUp(0, PHY_PLAYER_HUMAN, 20, nullptr, 1), 1u); // all-wheel drive, manual
    PHY_CAR& car = cars[0];
    car.dyn.gear = 3;
    car.dyn.engineRpm = 4000.0f;
    for (PHY_WHEEL& w : car.wheel)
        w.spin = 50.0f;
    // Wheel 0 on the ground takes its surface's drag on top.
    car.dyn.controlFlags |= 1u << 16;
    car.wheel[0].surface = 1;
    car.wheel[0].load = -2048.0f;
    ASSERT_EQ(phy_CarStep(&car, 5, kDrivetrainDt), 1u);
    EXPECT_EQ(car.dyn.engineRpm, 4000.0f); // the clock has not run: the rpm holds
    // -517.5 is the engine's braking torque at 4000 rpm, and each wheel of the all-wheel drive car
    // takes 0.975 of it.
    const float split = 0.975f * -517.5f;
    const float air = split - 50.0f * phy_Tune.rollK;
    // Three quarters of the touching wheel's drag are shared by all four.
    EXPECT_FLOAT_EQ(car.wheel[1].driveTorque, car.wheel[2].driveTorque);
    EXPECT_FLOAT_EQ(car.wheel[1].driveTorque, car.wheel[3].driveTorque);
    EXPECT_LT(car.wheel[1].driveTorque, air);
    // The touching wheel keeps a quarter of its drag and takes a quarter of the shared three
    // quarters: 1/4 + 3/16 = 7/16. The others get 3/16 each, so the ratio is 7 to 3.
    EXPECT_NEAR((car.wheel[0].driveTorque - air) / (car.wheel[1].driveTorque - air), 7.0f / 3.0f, 1e-4f);

    // Front drive: a wheel that is not driven and not on the ground has no drag at all.
    ASSERT_EQ(setUp(1, PHY_PLAYER_COMPUTER, 21, nullptr, 1), 1u);
    PHY_CAR& front = cars[1];
    front.dyn.gear = 3;
    front.dyn.engineRpm = 4000.0f;
    front.dyn.bodyVelocity[2] = 20.0f;
    for (PHY_WHEEL& w : front.wheel)
        w.spin = 50.0f;
    phy_CarStep(&front, 5, kDrivetrainDt);
    EXPECT_FLOAT_EQ(front.wheel[0].driveTorque, 1.5f * -517.5f - 50.0f * phy_Tune.rollK);
    // The rear wheel still gets its part of the engine braking, but no rolling drag is taken off
    // although it spins as fast as the front one.
    EXPECT_FLOAT_EQ(front.wheel[3].driveTorque, 0.5f * -517.5f);
}

// The limit is in km/h while the cases are in m/s: 5 m/s is 18 km/h and lies below 40, 20 m/s is
// 72 km/h and lies above.
TEST_F(Drivetrain, FrontDriveHumanSendsNothingRearwardsBelow40)
{
    struct Case {
        float speed; // m/s
        bool rearDriven;
    };
    for (const Case c : {Case{5.0f, false}, Case{20.0f, true}}) {
        ASSERT_EQ(setUp(0, PHY_PLAYER_HUMAN, 21, nullptr, 1), 1u);
        PHY_CAR& car = cars[0];
        car.dyn.gear = 2;
        car.dyn.engineRpm = 3000.0f;
        car.dyn.bodyVelocity[2] = c.speed;
        car.controls.axisA = 1.0f;
        phy_CarStep(&car, 5, kDrivetrainDt);
        EXPECT_GT(car.wheel[0].driveTorque, 0.0f) << c.speed;
        EXPECT_EQ(car.wheel[2].driveTorque != 0.0f, c.rearDriven) << c.speed;
        EXPECT_EQ(car.wheel[3].driveTorque != 0.0f, c.rearDriven) << c.speed;
    }
}

TEST_F(Drivetrain, AutomaticEngagesReverseOnTheBrakeAndDrivesBackwards)
{
    ASSERT_EQ(setUp(0, PHY_PLAYER_HUMAN, 20), 1u);
    PHY_CAR& car = cars[0];
    ASSERT_EQ(car.dyn.gear, 1u);
    car.controls.axisB = 1.0f;
    phy_CarStep(&car, 5, kDrivetrainDt);
    EXPECT_EQ(car.dyn.shiftState, 2u);
    // The shift starts in the first step and gear 1 stays for 24 more. The step after those
    // engages reverse, 25 steps or about 0.16 s after the start.
    for (int step = 1; step < 25; ++step) {
        phy_CarStep(&car, 5, kDrivetrainDt);
        ASSERT_EQ(car.dyn.gear, 1u) << step;
    }
    phy_CarStep(&car, 5, kDrivetrainDt);
    EXPECT_EQ(car.dyn.gear, 0u);
    EXPECT_EQ(car.dyn.shiftState, 0u);
    // The pedals swap only once reverse is in, so it takes one more step to see the brake axis act
    // as throttle.
    phy_CarStep(&car, 5, kDrivetrainDt);
    EXPECT_EQ(car.dyn.throttle, 1.0f); // the brake axis drives in reverse
    EXPECT_EQ(car.dyn.brake, 0.0f);
    for (const PHY_WHEEL& w : car.wheel)
        EXPECT_LT(w.driveTorque, 0.0f);
}

// The fault word is a set of bits, and which gear a bit disables depends on the model: 8 makes
// model 1 skip gear 4, but model 20 still shifts from 3 to 4.
TEST_F(Drivetrain, FaultyGearsAreSkippedInBothDirections)
{
    struct Case {
        uint32_t model, faults, from, button, want;
    };
    const Case cases[] = {
        {20, 4, 1, PHY_BUTTON_UP, 3},  {20, 4, 3, PHY_BUTTON_DOWN, 1}, {1, 8, 3, PHY_BUTTON_UP, 5},
        {1, 8, 5, PHY_BUTTON_DOWN, 3}, {20, 0, 1, PHY_BUTTON_UP, 2},   {20, 8, 3, PHY_BUTTON_UP, 4},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(setUp(0, PHY_PLAYER_HUMAN, c.model, nullptr, 1), 1u);
        PHY_CAR& car = cars[0];
        car.gearboxFaults = uint16_t(c.faults);
        car.dyn.gear = c.from;
        phy_GearboxStep(&car, c.button, kDrivetrainDt);
        // The button is pressed for one step only; the steps without it give the shift time to
        // finish and would show a second, unwanted shift.
        for (int step = 0; step < 20; ++step)
            phy_GearboxStep(&car, 0, kDrivetrainDt);
        EXPECT_EQ(car.dyn.gear, c.want) << c.model << " " << c.faults << " " << c.from;
    }
}

TEST_F(Drivetrain, SetGearWaitsForAShiftAndKeepsToTheBox)
{
    ASSERT_EQ(setUp(0, PHY_PLAYER_COMPUTER, 20), 1u);
    PHY_CAR& car = cars[0];
    phy_SetGear(&car, 4);
    EXPECT_EQ(car.dyn.gear, 4u);
    // A gear above the box's count is ignored, not clamped to the top gear.
    phy_SetGear(&car, car.dyn.gearCount + 1);
    EXPECT_EQ(car.dyn.gear, 4u);
    car.dyn.shiftState = 1;
    phy_SetGear(&car, 2);
    EXPECT_EQ(car.dyn.gear, 4u);
}

// Drag is 2.0 x 30 x 30 = 1800 against the motion. Downwards, 1.25 x 900 = 1125 comes on top of
// 12000 for the 1000 kg car, together 13125.
TEST_F(Drivetrain, AirAndGravityOnALevelCar)
{
    PHY_DYNAMICS d{};
    d.mass = 1000.0f;
    d.airKZZ = 2.0f;
    d.airKZY = 1.25f;
    d.velocity[2] = d.bodyVelocity[2] = 30.0f;
    phy_AirForce(&d);
    EXPECT_FLOAT_EQ(d.externalForce[0], 0.0f);
    EXPECT_FLOAT_EQ(d.externalForce[1], -13125.0f);
    EXPECT_FLOAT_EQ(d.externalForce[2], -1800.0f);
    d.velocity[2] = d.bodyVelocity[2] = -30.0f; // reversing: drag turns round, down-force does not
    phy_AirForce(&d);
    // The same value after a second call shows that the routine sets the external force and does
    // not add to it.
    EXPECT_FLOAT_EQ(d.externalForce[1], -13125.0f);
    EXPECT_FLOAT_EQ(d.externalForce[2], 1800.0f);

    // Heading along world x the drag still opposes the motion and pushes
    // nothing sideways.
    TMAT3 turned{{0, 0, -1}, {0, 1, 0}, {1, 0, 0}, {0, 0, 0}};
    d.bodyTransform = &turned;
    d.velocity[0] = 30.0f;
    d.velocity[2] = 0.0f;
    d.bodyVelocity[2] = 30.0f;
    phy_AirForce(&d);
    EXPECT_FLOAT_EQ(d.externalForce[0], -1800.0f);
    EXPECT_FLOAT_EQ(d.externalForce[1], -13125.0f);
    EXPECT_FLOAT_EQ(d.externalForce[2], 0.0f);
    phy_ClearForces(&cars[0]);
}

// Full throttle in reverse with the car in the air (as after a roll): the
// wheels spin up to the engine's limit and stay there; the low-speed bonus
// must not grow with the backward engine speed.
TEST_F(Drivetrain, ReverseWheelsInTheAirSpinUpToALimit)
{
    for (const uint32_t type : {PHY_PLAYER_HUMAN, PHY_PLAYER_COMPUTER}) {
        ASSERT_EQ(setUp(0, type, 20, nullptr, 1), 1u); // all-wheel drive, manual
        PHY_CAR& car = cars[0];
        car.dyn.gear = 0;
        car.controls.axisA = 1.0f;
        // With the clock at zero the rpm would hold its value; a clock that has run lets it follow
        // the wheels.
        phy_Drive.raceClock = 100000;
        // 3200 steps are 20 seconds, time enough for a runaway spin to leave the range checked
        // below.
        for (int i = 0; i < 160 * 20; ++i) {
            phy_CarStep(&car, 5, kDrivetrainDt);
            phy_CarDynamicsStep(&car, 1, kDrivetrainDt, 5); // no map: nothing under the wheels
        }
        for (const PHY_WHEEL& w : car.wheel) {
            ASSERT_TRUE(std::isfinite(w.spin)) << type;
            EXPECT_LT(w.spin, -30.0f) << type;
            EXPECT_GT(w.spin, -70.0f) << type; // 10000 rpm in reverse is about 64 rad/s
        }
        car.dyn.engineRpm = -20000.0f;
        // Far beyond the limit in reverse the engine has to give no torque at all, or the wheels
        // would go on gaining speed.
        EXPECT_EQ(phy_EngineTorque(&car, 5), 0.0f) << type;
    }
}

} // namespace
