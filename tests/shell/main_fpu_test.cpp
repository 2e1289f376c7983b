/*
 * Steps through the four rounding modes, ending in mode 0 so that later tests round normally.
 */
#include "shell/main_fpu.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(MainFpu, RoundingSwitchReturnsThePreviousMode)
{
    EXPECT_EQ(main_SetFpuRounding(1), 0u);
    // Volatile keeps the compiler from working out the rounding beforehand in the default mode.
    volatile float x = 2.5f;
    EXPECT_EQ(std::nearbyint(x), 2.0f);
    EXPECT_EQ(std::nearbyint(-x), -3.0f);
    EXPECT_EQ(main_SetFpuRounding(2 | 4), 1u); // only the low two bits count
    EXPECT_EQ(std::nearbyint(x), 3.0f);
    EXPECT_EQ(main_SetFpuRounding(3), 2u);
    EXPECT_EQ(std::nearbyint(-x), -2.0f);
    EXPECT_EQ(main_SetFpuRounding(0), 3u);
    EXPECT_EQ(std::nearbyint(x), 2.0f);
}

} // namespace
