// The computer's hands on the human car's keys: the keys chosen step by step
// make the controls the keys build up follow the driver's wishes.
#include "app/key_driver.h"

#include <gtest/gtest.h>

namespace {

constexpr double kStep = 0.00625;

struct Drive {
    float steering = 0.0f; // the last step's
    double throttle = 0.0; // summed over the second half of the steps
    double brake = 0.0;
};

Drive follow(const KeyDriverWish& wish, uint32_t steps)
{
    PHY_CONTROLS controls{};
    KeyDriverDebt debt{};
    Drive d;
    for (uint32_t i = 0; i < steps; ++i) {
        controls = keydriver_KeysGive(keydriver_Choose(wish, controls, kStep, &debt), controls, kStep);
        if (2 * i < steps)
            continue;
        d.throttle += controls.axisA;
        d.brake += controls.axisB;
    }
    d.steering = controls.steering;
    return d;
}

// Over two seconds, once the keys have built the controls up, they keep the
// steering near the wish and the pedals at the wished amount on average; a
// wish of nothing holds no key.
TEST(KeyDriver, TheKeysFollowTheWishes)
{
    struct Case {
        KeyDriverWish wish;
    };
    const Case cases[] = {
        {{0.0f, 0.0f, 0.0f}}, {{0.5f, 1.0f, 0.0f}}, {{-0.3f, 0.4f, 0.0f}}, {{0.9f, 0.0f, 0.6f}}, {{-1.0f, 0.2f, 0.1f}},
    };
    constexpr uint32_t kSteps = 320;
    for (const Case& c : cases) {
        const Drive d = follow(c.wish, kSteps);
        EXPECT_NEAR(d.steering, c.wish.steering, 0.03f) << c.wish.steering;
        EXPECT_NEAR(d.throttle / (kSteps / 2), c.wish.throttle, 0.05) << c.wish.throttle;
        EXPECT_NEAR(d.brake / (kSteps / 2), c.wish.brake, 0.05) << c.wish.brake;
    }
    PHY_CONTROLS still{};
    KeyDriverDebt debt{};
    EXPECT_EQ(keydriver_Choose({0.0f, 0.0f, 0.0f}, still, kStep, &debt), 0u);
}

} // namespace
