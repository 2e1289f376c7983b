#include "physics/wheel_pose.h"

#include "car_fixture.h"

#include <cmath>

namespace {

class WheelPose : public CarFixture {
protected:
    PHY_CAR& car = cars[0];

    // A computer car on the default set-up, wheels half compressed, standing.
    void SetUp() override
    {
        CarFixture::SetUp();
        ASSERT_EQ(setUp(0, PHY_PLAYER_COMPUTER, 20), 1u); // class 1
        for (PHY_WHEEL& w : car.wheel)
            w.compression = 0.5f;
    }
    TMAT3 matrix(uint32_t wheel)
    {
        TMAT3 m{};
        EXPECT_EQ(ge_ObjectGetMatrix(car.wheel[wheel].object, &m), 1u);
        return m;
    }
};

void expectVec(const GE_VECTOR& v, float x, float y, float z)
{
    EXPECT_NEAR(v.x, x, 2e-6f);
    EXPECT_NEAR(v.y, y, 2e-6f);
    EXPECT_NEAR(v.z, z, 2e-6f);
}

TEST_F(WheelPose, WheelHangsAtItsMountTiltedByTheCamber)
{
    ASSERT_EQ(car.carClass, 1u);
    ASSERT_FLOAT_EQ(car.wheel[1].tyreValue, 0.28125f);
    phy_WheelPoseUpdate(&car, 0.0f);
    TMAT3 m = matrix(1);
    expectVec(m.xAxis, 0.99875f, 0.049979f, 0.0f);
    expectVec(m.yAxis, -0.049979f, 0.99875f, 0.0f);
    expectVec(m.zAxis, 0.0f, 0.0f, 1.0f);
    expectVec(m.position, 0.78f, -0.140625f, 1.3f);
    // Wheel 0 faces the other way: turned half round, tilted the mirrored way.
    m = matrix(0);
    EXPECT_NEAR(m.xAxis.x, -0.99875f, 2e-6f);
    EXPECT_NEAR(m.xAxis.y, 0.049979f, 2e-6f);
    // Wheel 3 gets its half turn before its camber (0.067 at the rear).
    m = matrix(3);
    EXPECT_NEAR(m.xAxis.x, -std::cos(0.067f), 2e-6f);
    EXPECT_NEAR(m.zAxis.z, -1.0f, 2e-6f);

    // Over a gap the wheel hangs by its full travel.
    car.wheel[1].compression = 1.0f;
    phy_WheelPoseUpdate(&car, 0.0f);
    EXPECT_NEAR(matrix(1).position.y, -0.28125f, 1e-6f);

    // The smallest class shows half the camber.
    car.carClass = 2;
    phy_WheelPoseUpdate(&car, 0.0f);
    EXPECT_NEAR(matrix(1).xAxis.y, std::sin(0.025f), 2e-6f);
}

TEST_F(WheelPose, ShownSteeringFollowsAtFourRadiansASecond)
{
    struct Case {
        uint32_t drivingMode;
        int stepsToFull;
    };
    for (const Case c : {Case{0, 8}, Case{4, 4}}) {
        car.drivingMode = c.drivingMode;
        car.dyn.shownSteer[0] = car.dyn.shownSteer[1] = 0.0f;
        car.dyn.steerAngle[0] = car.dyn.steerAngle[1] = 0.2f;
        for (int i = 0; i < c.stepsToFull - 1; ++i)
            phy_WheelPoseUpdate(&car, 0.00625f);
        EXPECT_LT(car.dyn.shownSteer[0], 0.19f) << c.drivingMode;
        phy_WheelPoseUpdate(&car, 0.00625f);
        EXPECT_NEAR(car.dyn.shownSteer[0], 0.2f, 1e-6f) << c.drivingMode;
        EXPECT_NEAR(car.dyn.shownSteer[1], 0.2f, 1e-6f) << c.drivingMode;
    }
}

TEST_F(WheelPose, UndrivenWheelsNeverTurnFasterThanTheCarRolls)
{
    ASSERT_EQ(car.dyn.driveType, 20u % 3); // 2 all wheels; make it front drive
    car.dyn.driveType = 0;
    car.dyn.controlFlags |= 0xF << 16; // all on the ground
    car.wheel[0].spin = 30.0f;
    car.wheel[2].spin = car.wheel[3].spin = -30.0f;
    car.dyn.bodyVelocity[2] = 0.0f;
    phy_WheelPoseUpdate(&car, 0.1f);
    EXPECT_FLOAT_EQ(car.dyn.spinAngle[0], 3.0f); // driven: spins at a standstill
    EXPECT_FLOAT_EQ(car.dyn.spinAngle[2], 0.0f);
    car.wheel[2].spin = car.wheel[3].spin = 30.0f;
    // Rolling at 3.3 m/s: 10 rad/s for a 0.33 m wheel.
    car.dyn.bodyVelocity[2] = 3.3f;
    phy_WheelPoseUpdate(&car, 0.1f);
    EXPECT_NEAR(car.dyn.spinAngle[2], 1.0f, 1e-5f);
    // Off the ground it may turn backwards no faster than that either.
    car.dyn.controlFlags &= ~(0xFu << 16);
    car.wheel[3].spin = -30.0f;
    phy_WheelPoseUpdate(&car, 0.1f);
    EXPECT_NEAR(car.dyn.spinAngle[3], 1.0f - 1.0f, 1e-5f);
    // The shown angle stays within 40 pi.
    car.dyn.spinAngle[0] = 125.0f;
    phy_WheelPoseUpdate(&car, 0.1f);
    EXPECT_NEAR(car.dyn.spinAngle[0], 125.0f + 3.0f - 125.66371f, 1e-4f);
}

TEST_F(WheelPose, ZeroStepRebuildsTheSameTransforms)
{
    car.dyn.steerAngle[0] = 0.3f;
    car.wheel[2].spin = 12.0f;
    phy_WheelPoseUpdate(&car, 0.05f);
    TMAT3 before[PHY_WHEELS];
    for (uint32_t i = 0; i < PHY_WHEELS; ++i) {
        before[i] = matrix(i);
        ge_ObjectSetIdentity(car.wheel[i].object);
    }
    const PHY_DYNAMICS kept = car.dyn;
    phy_WheelPoseUpdate(&car, 0.0f);
    EXPECT_EQ(std::memcmp(&kept, &car.dyn, sizeof kept), 0);
    for (uint32_t i = 0; i < PHY_WHEELS; ++i) {
        const TMAT3 m = matrix(i);
        EXPECT_EQ(std::memcmp(&m, &before[i], sizeof m), 0) << i;
    }
}

} // namespace
