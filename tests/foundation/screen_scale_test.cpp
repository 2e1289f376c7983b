/*
 * Checks the scaling of positions for each anchor and of widths and heights, with factors set to
 * known values.
 */
#include "foundation/screen_scale.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(ScreenScale, ScalingAnchors)
{
    float saved[4];
    // The factors are global, so they are saved here and put back at the end for other tests.
    std::memcpy(saved, screen_Factors, sizeof saved);
    screen_Factors[0] = 1.5f;
    screen_Factors[1] = 2.0f;
    screen_Factors[2] = 0.5f;
    screen_Factors[3] = 0.25f;
    // The results are in * factor plus 0, -480, 480, -960 or 960 for anchors 0 to 4; anchor 5
    // leaves the value alone. Anchor 3 shows that the fraction is cut last: 101 * 1.5 - 960 =
    // -808.5 gives -808.
    struct Case {
        uint32_t anchor;
        int32_t in, x, y;
    } cases[] = {
        {0, 100, 150, 200},   {1, 100, -330, -280}, {2, 100, 630, 680},
        {3, 101, -808, -758}, {4, 100, 1110, 1160}, {5, 100, 100, 100},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(screen_ScaleX(c.anchor, c.in), c.x) << c.anchor;
        EXPECT_EQ(screen_ScaleY(c.anchor, c.in), c.y) << c.anchor;
    }
    EXPECT_EQ(screen_ScaleW(7), 3);
    EXPECT_EQ(screen_ScaleH(-7), -1); // toward zero
    std::memcpy(screen_Factors, saved, sizeof saved);
}

} // namespace
