#include "scene/tmat3.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr float kHalfTurn = float(M_PI / 2);

void expectNear(const GE_VECTOR& got, const GE_VECTOR& want, const char* what)
{
    EXPECT_NEAR(got.x, want.x, 1e-6f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-6f) << what;
    EXPECT_NEAR(got.z, want.z, 1e-6f) << what;
}

TEST(Transform, QuarterTurnsMoveTheRowsAsTheAxesSay)
{
    struct Case {
        const char* what;
        void (*turn)(TMAT3*, float);
        GE_VECTOR x, y, z; // rows after a quarter turn of the identity
    } cases[] = {
        {"world x", tmat3_RotateWorldX, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
        {"world y", tmat3_RotateWorldY, {0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
        {"world z", tmat3_RotateWorldZ, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}},
        {"own x", tmat3_RotateLocalX, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
        {"own y", tmat3_RotateLocalY, {0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
        {"own z", tmat3_RotateLocalZ, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        TMAT3 m;
        tmat3_Identity(&m);
        m.position = {1, 2, 3};
        c.turn(&m, kHalfTurn);
        expectNear(m.xAxis, c.x, c.what);
        expectNear(m.yAxis, c.y, c.what);
        expectNear(m.zAxis, c.z, c.what);
        expectNear(m.position, {1, 2, 3}, c.what); // turning never moves
    }

    // Own axes follow the object, world axes do not: after turning about
    // world Y, an own X turn differs from a world X turn.
    TMAT3 own, world;
    tmat3_Identity(&own);
    tmat3_RotateWorldY(&own, kHalfTurn);
    world = own;
    tmat3_RotateLocalX(&own, kHalfTurn);
    tmat3_RotateWorldX(&world, kHalfTurn);
    expectNear(own.zAxis, {0, -1, 0}, "own x after world y");
    expectNear(world.zAxis, {1, 0, 0}, "world x after world y");
}

TEST(Transform, MovingGoesAlongTheOwnRows)
{
    TMAT3 m;
    tmat3_Identity(&m);
    tmat3_RotateWorldY(&m, kHalfTurn); // forward is now +x
    tmat3_MoveAlongZ(&m, 2);
    tmat3_MoveAlongY(&m, 1);
    tmat3_MoveAlongX(&m, 3); // the X row is now -z
    expectNear(m.position, {2, 1, -3}, "along");
    tmat3_Translate(&m, 1, 1, 1);
    expectNear(m.position, {3, 2, -2}, "translate");
}

TEST(Transform, LookAtBuildsRowsAndGivesUpBack)
{
    TMAT3 m;
    GE_VECTOR direction{0, 0, 2}, up{0, 3, 0}, position{4, 5, 6};
    tmat3_LookAt(&m, &direction, &up, &position);
    expectNear(m.xAxis, {1, 0, 0}, "x");
    expectNear(m.yAxis, {0, 1, 0}, "y");
    expectNear(m.zAxis, {0, 0, 1}, "z");
    expectNear(up, {0, 1, 0}, "up written back");
    expectNear(direction, {0, 0, 1}, "direction normalised");
    expectNear(m.position, {4, 5, 6}, "position");

    // An up that leans forward still gives a perpendicular Y row.
    direction = {1, 0, 0};
    up = {1, 1, 0};
    tmat3_LookAt(&m, &direction, &up, &position);
    expectNear(m.xAxis, {0, 0, -1}, "leaning x");
    expectNear(up, {0, 1, 0}, "leaning up");

    GE_VECTOR tiny{0.00001f, 0, 0};
    expectNear(gevec_Normalised(tiny), {0, 0, 0}, "too short");
}

} // namespace
