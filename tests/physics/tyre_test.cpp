#include "foundation/sim_math.h"
#include "physics/tuning.h"
#include "physics/tyre.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <iterator>

namespace {

class Tyre : public ::testing::Test {
protected:
    PHY_DYNAMICS dyn{};
    void SetUp() override { ASSERT_EQ(phy_InitTweak(&dyn), 1u); }
};

TEST_F(Tyre, LoadParamsInterpolateRowsAndHoldTheLastRow)
{
    const TYRE_PARAMS mid = tyre_LoadParams(750.0f);
    const float want[4] = {0.4126095f, 0.3117355f, 1.02683f, 1.07251f};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(mid.p[i], want[i], 2e-6f) << i;
    for (float load : {9500.0f, 9999.0f, 1e6f}) {
        const TYRE_PARAMS top = tyre_LoadParams(load);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(top.p[i], tyre_LoadTable[19][i]) << load;
    }
    // Just under the last row still interpolates towards it without reading past it.
    EXPECT_NEAR(tyre_LoadParams(9499.0f).p[0], 0.569186f, 3e-5f);
}

TEST_F(Tyre, CurvesSaturateAreOddInSlipAndVanishWithoutLoad)
{
    EXPECT_NEAR(tyre_LongCurve(4000.0f, 0.1f), 0.745813f, 2e-6f);
    EXPECT_EQ(tyre_LongCurve(4000.0f, -0.1f), -tyre_LongCurve(4000.0f, 0.1f));
    EXPECT_EQ(tyre_LongCurve(0.0f, 0.1f), 0.0f);
    EXPECT_EQ(tyre_LatCurve(0.0f, 0.1f), 0.0f);
    EXPECT_EQ(tyre_LatCurveDouble(0.0f, 0.1f), 0.0f);
    EXPECT_NEAR(tyre_AlignMoment(2000.0f, 0.1f), -1.26552f, 2e-5f);
    EXPECT_NEAR(tyre_AlignMoment(2000.0f, -0.1f), 1.26552f, 2e-5f);
    EXPECT_EQ(tyre_AlignMoment(-1.0f, 0.1f), 0.0f);
    // Huge slip: the falling term would go below zero; the force stays at 0.
    EXPECT_EQ(tyre_LongCurve(4000.0f, 100.0f), 0.0f);
    // Stiffness falls with load but never below 1: at 200 kN the curve still rises.
    EXPECT_GT(tyre_LongCurve(200000.0f, 0.2f), tyre_LongCurve(200000.0f, 0.1f));
}

TEST_F(Tyre, CombinedForceOpposesSlipAndBrakingMirrorsDriving)
{
    struct Case {
        float slip, tan;
    };
    for (const Case c : {Case{0.1f, 0.0f}, Case{0.05f, 0.05f}, Case{0.3f, -0.2f}}) {
        const TYRE_FORCES drive = tyre_CombinedForce(c.slip, c.tan, 4000.0f, 4000.0f);
        const TYRE_FORCES brake = tyre_CombinedForce(-c.slip, c.tan, 4000.0f, 4000.0f);
        EXPECT_GT(drive.fx, 0.0f);
        EXPECT_FLOAT_EQ(brake.fx, -drive.fx);
        EXPECT_FLOAT_EQ(brake.fy, drive.fy);
        EXPECT_FLOAT_EQ(brake.slipRatio, -drive.slipRatio);
        EXPECT_LE(std::hypot(drive.fx, drive.fy), 4000.0f * 1.11f);
    }
    // Lateral slip alone gives a lateral force along the slip tangent and an aligning moment against it.
    const TYRE_FORCES side = tyre_CombinedForce(0.0f, 0.1f, 3000.0f, 3000.0f);
    EXPECT_GT(side.fy, 0.0f);
    EXPECT_NEAR(side.fx, 0.0f, 1e-3f);
    EXPECT_LT(side.mz, 0.0f);
    // A locked wheel (slip -1) takes the full-slide branch, with finite forces.
    const TYRE_FORCES locked = tyre_CombinedForce(-1.0f, 0.01f, 3000.0f, 3000.0f);
    EXPECT_TRUE(std::isfinite(locked.fx) && std::isfinite(locked.fy) && std::isfinite(locked.mz));
    EXPECT_LT(locked.fx, 0.0f);
    // No slip at all: no force and no NaN.
    const TYRE_FORCES none = tyre_CombinedForce(0.0f, 0.0f, 3000.0f, 3000.0f);
    EXPECT_EQ(none.fx, 0.0f);
    EXPECT_EQ(none.fy, 0.0f);
}

// The four-tyre forms give each lane the one-tyre bits, over slips and loads
// from rest to past every clamp: zero and negative slips, a slip ratio of -1
// and beyond, no load, a load past the table, and values that are not finite.
TEST_F(Tyre, FourTyresSideBySideGiveEachTyresOwnBits)
{
    const float ratios[] = {0.0f, -0.0f, 0.01f, -0.01f, 0.2f, -0.5f, -1.0f, -3.0f, 5.0f, 100.0f, NAN, INFINITY};
    const float tangents[] = {0.0f, -0.0f, 0.001f, -0.05f, 0.3f, -2.0f, 40.0f, -INFINITY};
    const float loads[] = {0.0f, -10.0f, 350.0f, 4000.0f, 9499.0f, 20000.0f};
    auto bits = [](float x) { return std::isnan(x) ? 0x7fc00000u : std::bit_cast<uint32_t>(x); };
    uint32_t checked = 0;
    for (float ratio : ratios)
        for (float tangent : tangents)
            for (size_t k = 0; k < std::size(loads); ++k) {
                // Four lanes of different inputs: this case in lane k % 4, its neighbours beside it.
                float r[4], t[4], load[4], grip[4], alpha[4];
                for (int i = 0; i < 4; ++i) {
                    r[i] = i == int(k % 4) ? ratio : ratio * float(i + 1) * 0.5f;
                    t[i] = i == int(k % 4) ? tangent : -tangent * float(i);
                    load[i] = loads[(k + size_t(i)) % std::size(loads)];
                    grip[i] = load[i] * (0.8f + 0.1f * float(i));
                }
                TYRE_SLIP4 slip;
                TYRE_FORCES4 f;
                tyre_Slip4(r, t, load, &slip, alpha);
                tyre_CombinedForce4(slip, load, grip, &f);
                for (int i = 0; i < 4; ++i) {
                    const TYRE_FORCES want = tyre_CombinedForce(r[i], t[i], load[i], grip[i]);
                    const float got[5] = {f.slipRatio[i], f.slipAngle[i], f.fx[i], f.fy[i], f.mz[i]};
                    const float wanted[5] = {want.slipRatio, want.slipAngle, want.fx, want.fy, want.mz};
                    for (int v = 0; v < 5; ++v)
                        ASSERT_EQ(bits(got[v]), bits(wanted[v]))
                            << "value " << v << " of ratio " << r[i] << " tangent " << t[i] << " load " << load[i];
                    ASSERT_EQ(bits(alpha[i]), bits(sim_Atan(t[i])));
                    ++checked;
                }
            }
    EXPECT_EQ(checked, 4u * std::size(ratios) * std::size(tangents) * std::size(loads));
}

TEST_F(Tyre, SpinStepBrakesToZeroAndLaunchesHarderInFirstGear)
{
    PHY_CAR car{};
    car.dyn.gear = 3;
    car.wheel[0].spin = 10.0f;
    car.wheel[0].brakeTorque = 885.36f;
    phy_WheelSpinStep(&car, 0, 0.00625f);
    EXPECT_NEAR(10.0f - car.wheel[0].spin, 0.276824f, 2e-5f);
    // The brake stops the wheel; it never turns it backwards.
    car.wheel[1].spin = -0.1f;
    car.wheel[1].brakeTorque = 885.36f;
    phy_WheelSpinStep(&car, 1, 0.00625f);
    EXPECT_EQ(car.wheel[1].spin, 0.0f);

    struct Case {
        uint32_t driveType, wheel;
        float factor; // at spin 0
    };
    for (const Case c : {Case{0, 0, 4.0f}, Case{1, 2, 4.0f}, Case{2, 1, 5.0f}, Case{5, 0, 1.0f}}) {
        PHY_CAR launch{};
        launch.dyn.gear = 1;
        launch.dyn.throttle = 1.0f;
        launch.dyn.driveType = c.driveType;
        launch.wheel[c.wheel].driveTorque = 100.0f;
        phy_WheelSpinStep(&launch, c.wheel, 0.00625f);
        EXPECT_FLOAT_EQ(launch.wheel[c.wheel].spin, c.factor * phy_Tune.wheelInertia * 100.0f * 0.00625f)
            << c.driveType << " " << c.wheel;
    }
}

// The four wheels' spin step side by side gives each wheel the one-wheel
// step's bits: spinning either way or still, braked past rest or not, in
// the launch gears with each drive and above them.
TEST_F(Tyre, FourSpinStepsSideBySideGiveEachWheelsOwnBits)
{
    const float spins[] = {0.0f, -0.0f, 0.5f, -0.5f, 3.0f, -30.0f, 120.0f};
    const float brakes[] = {0.0f, 100.0f, 5000.0f};
    const float drives[] = {0.0f, 300.0f, -800.0f};
    uint32_t checked = 0;
    for (uint32_t driveType = 0; driveType < 4; ++driveType)
        for (uint32_t gear : {0u, 1u, 3u})
            for (float throttle : {0.0f, 0.8f})
                for (size_t a = 0; a < std::size(spins); ++a)
                    for (size_t b = 0; b < std::size(brakes); ++b)
                        for (size_t c = 0; c < std::size(drives); ++c) {
                            PHY_CAR four{}, one{};
                            four.dyn.driveType = one.dyn.driveType = driveType;
                            four.dyn.gear = one.dyn.gear = gear;
                            four.dyn.throttle = one.dyn.throttle = throttle;
                            for (uint32_t i = 0; i < 4; ++i) {
                                PHY_WHEEL& w = four.wheel[i];
                                w.spin = spins[(a + i) % std::size(spins)];
                                w.brakeTorque = brakes[(b + i) % std::size(brakes)];
                                w.driveTorque = drives[(c + i) % std::size(drives)];
                                one.wheel[i] = w;
                            }
                            phy_WheelSpinStep4(&four, 0.00625f);
                            for (uint32_t i = 0; i < 4; ++i) {
                                phy_WheelSpinStep(&one, i, 0.00625f);
                                ASSERT_EQ(std::bit_cast<uint32_t>(four.wheel[i].spin),
                                          std::bit_cast<uint32_t>(one.wheel[i].spin))
                                    << "drive " << driveType << " gear " << gear << " wheel " << i;
                                ++checked;
                            }
                        }
    EXPECT_EQ(checked, 4u * 4u * 3u * 2u * std::size(spins) * std::size(brakes) * std::size(drives));
}

} // namespace
