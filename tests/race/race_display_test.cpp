/*
 * Checks what the race display decides for each car from the settings, the camera and the place:
 * the end-of-race countdown, the detail level, whether a ground shadow is needed, whether the car
 * is in view, and its ambient light. The inputs are globals (RaceSetup, main_Settings, the camera
 * record, the current engine camera), which the tests set directly before they ask. Two tests
 * stand alone; the others build on the camera fixture, which supplies the record, the engine
 * camera and the map used here.
 */
#include "race/race_display.h"

#include "camera_fixture.h"
#include "physics/physics.h"
#include "race/camera.h"
#include "race/race_setup.h"
#include "race/race_setup_detail.h"
#include "renderer/gfx_car.h"
#include "scene/engine.h"
#include "scene/objects.h"
#include "scene_draw/engine_start.h"
#include "scene_draw/projection.h"
#include "shell/config_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(RaceDisplay, EndOfRaceCountdown)
{
    // A second is 160 steps and parts of one are dropped: 4784 steps left are 29.9 s and show 29,
    // a single step shows 0. The nearer of the finish wait and the limit at step 941760 counts:
    // 1600 steps against 4784 gives 10. A finish of 0 means none is set, and -1 that nothing is
    // shown.
    struct Case {
        const char* what;
        uint32_t step, finish;
        int32_t shown;
    } cases[] = {
        {"no finish yet", 5000, 0, -1},
        {"31 s before the finish wait ends", 5000, 5000 + 31 * 160, -1},
        {"29.9 s before", 5000, 5000 + 4784, 29},
        {"the last step", 5000, 5001, 0},
        {"finish wait passed", 5000, 4000, -1},
        {"29.9 s before the step limit", 941760 - 4784, 0, 29},
        {"both: the smaller", 941760 - 4784, 941760 - 4784 + 1600, 10},
        {"31 s before the limit", 941760 - 31 * 160, 0, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(game_CountdownSeconds(c.step, c.finish), c.shown) << c.what;
}

// The detail setting gives every car its level, the followed car its own
// one, fixed by the setting rather than by distance.
TEST(RaceDisplay, CarDetailLevels)
{
    // The level number falls as the setting rises, and the followed car's is never above the
    // others': setting 0 gives 1 against 2, setting 2 gives 0 against 1.
    struct Case {
        int32_t setting;
        uint32_t other, focus;
    } cases[] = {{0, 2, 1}, {1, 1, 1}, {2, 1, 0}, {3, 0, 0}};
    ASSERT_EQ(ge_Init(), 1u);
    GFX_CAR models[3] = {};
    RaceSetup = RaceSetupBlock{};
    RaceSetup.NumPlayers = 3;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(ge_ObjectCreate(&models[i].body), 1u);
        RaceSetup.Cars[i].loadedModel = &models[i];
    }
    game_SetFocusCar(1);
    for (const Case& c : cases) {
        EXPECT_EQ(game_CarDetailLevel(uint32_t(c.setting), false), c.other);
        EXPECT_EQ(game_CarDetailLevel(uint32_t(c.setting), true), c.focus);
        main_Settings.carDetail = c.setting;
        // Carries the setting into the scene: the level lands in each car's body object, with
        // levelFlag 0 for the followed car and 1 for the rest.
        game_DetailApply();
        for (int i = 0; i < 3; ++i) {
            GE_OBJECT* body = nullptr;
            ASSERT_EQ(ge_ObjectGetPointer(&body, models[i].body), 1u);
            EXPECT_EQ(body->level, i == 1 ? c.focus : c.other) << c.setting << " car " << i;
            EXPECT_EQ(body->levelFlag, i == 1 ? 0u : 1u) << c.setting << " car " << i;
        }
    }
    main_Settings.carDetail = 2;
    game_SetFocusCar(-1);
    // The cars point into the local models array, so the block is reset before that goes.
    RaceSetup = RaceSetupBlock{};
    ge_Exit();
}

using DisplayRace = CameraRace;

TEST_F(DisplayRace, GroundShadowByCameraMode)
{
    RaceSetup.NumPlayers = 2;
    // Car 0 is the followed one. Its answer changes with the camera mode and, for television and
    // track flight, with the kind of shot; car 1 needs its ground in all these cases.
    struct Case {
        uint32_t mode;
        int32_t tvKind;
        uint32_t followed, other;
    } cases[] = {
        {CAM_MODE_EYE, 0, 0, 1},
        {CAM_MODE_BONNET, 0, 0, 1},
        {CAM_MODE_ROOF, 0, 0, 1},
        {CAM_MODE_LOOK_BACK, 0, 0, 1},
        {CAM_MODE_NEAR_CHASE, 0, 1, 1},
        {CAM_MODE_FAR_CHASE, 0, 1, 1},
        {CAM_MODE_TELEVISION, 0, 0, 1},
        {CAM_MODE_TELEVISION, 1, 0, 1},
        {CAM_MODE_TELEVISION, 7, 0, 1},
        {CAM_MODE_TELEVISION, 3, 1, 1},
        {CAM_MODE_TRACK_FLIGHT, -1, 1, 1},
        {CAM_MODE_TRACK_FLIGHT, 1, 0, 1},
        {13, 0, 1, 1},
    };
    for (const Case& c : cases) {
        record->activeMode = c.mode;
        record->tvKind = uint32_t(c.tvKind);
        EXPECT_EQ(game_CarGroundNeeded(0), c.followed) << c.mode << " " << c.tvKind;
        EXPECT_EQ(game_CarGroundNeeded(1), c.other) << c.mode << " " << c.tvKind;
    }
    // In this mode both cars need their ground, so a 0 below can only come from the car's flags.
    record->activeMode = CAM_MODE_NEAR_CHASE;
    for (uint32_t flag : {1u, 2u}) {
        RaceSetup.Cars[1].carFlags = flag;
        EXPECT_EQ(game_CarGroundNeeded(1), 0u) << flag;
    }
}

TEST_F(DisplayRace, ACarOutsideTheViewCastsNoShadow)
{
    GFX_CAR model{};
    ASSERT_EQ(ge_ObjectCreate(&model.body), 1u);
    PHY_RACE race;
    race.map = line;
    phy_SetRace(race);
    RaceSetup.NumPlayers = 2;
    TMAT3 other{};
    other.xAxis = {1, 0, 0};
    other.yAxis = {0, 1, 0};
    other.zAxis = {0, 0, 1};
    RaceSetup.Cars[1].dyn.bodyTransform = &other;
    RaceSetup.Cars[1].loadedModel = &model;
    ge_CameraSetCurrent(engineCamera);
    ge_CameraSetFOV(engineCamera, 90);
    ge_CameraSetNear(engineCamera, 0.5f);
    ge_CameraSetFar(engineCamera, 300);
    ge_CameraSetPosition(engineCamera, 0, 1, 0);
    // The camera looks along +z, and a car counts as in view up to 3 units outside the near and
    // far planes: the edges lie at 0.5 - 3 = -2.5 and 300 + 3 = 303, with a case on either side of
    // each.
    struct Case {
        GE_VECTOR at;
        uint32_t inView;
    } cases[] = {{{0, 1, 20}, 1},    {{0, 1, -20}, 0},    {{0, 1, -2.4f}, 1},
                 {{0, 1, -2.6f}, 0}, {{0, 1, 302.9f}, 1}, {{0, 1, 303.1f}, 0}};
    for (const Case& c : cases) {
        other.position = c.at;
        EXPECT_EQ(game_CarInView(1), c.inView) << c.at.z; // the near plane lies at z = 0.5
    }
    // Placed at z = 20, where the first case was in view, so the missing model alone makes the
    // difference.
    RaceSetup.Cars[1].loadedModel = nullptr;
    other.position = {0, 1, 20};
    EXPECT_EQ(game_CarInView(1), 0u) << "a car without its model";
    const float* points = nullptr;
    int32_t count = 0;
    game_TrackUpdate();
    EXPECT_EQ(game_CarGroundPolygon(1, &points, &count), 0u);
    phy_SetRace(PHY_RACE{});
}

TEST_F(DisplayRace, AmbientLightFromThePlace)
{
    RaceSetup.NumPlayers = 1;
    RaceSetup.TrackWeatherFactor = 1.3f;
    RaceSetup.RainLevel = 1.0f;
    body.position = {0, 0, 0};
    game_CarAmbient(&car(), 0);
    // Full rain gives 7 parts of 13, here 1.3 * 7 / 13 = 0.7, with the light straight along z.
    EXPECT_FLOAT_EQ(car().ambientFactor, 1.3f * 7.0f / 13.0f);
    EXPECT_FLOAT_EQ(car().wetGripBase, 7.0f / 13.0f);
    EXPECT_FLOAT_EQ(car().ambientDirection[0], 0.0f);
    EXPECT_FLOAT_EQ(car().ambientDirection[2], 1.0f);
    RaceSetup.RainLevel = 0.0f;
    for (float x : {-300.0f, -17.5f, 3.0f, 41.0f, 900.0f}) {
        body.position = {x, 0, x * 0.7f};
        // The offset keeps the number positive before it becomes unsigned: x = -300 gives 100000.
        game_CarAmbient(&car(), uint32_t(x * 1000.0f + 400000.0f));
        // Undoes the weather factor and the division by 13, which leaves the place's own share,
        // from 1 to 13.
        const float m = car().ambientFactor * 13.0f / 1.3f;
        EXPECT_GE(m, 1.0f) << x;
        EXPECT_LE(m, 13.0f) << x;
        EXPECT_EQ(car().wetGripBase, 0.0f);
        EXPECT_NEAR(std::hypot(car().ambientDirection[0], car().ambientDirection[2]), 1.0f, 1e-5f) << x;
    }
}

} // namespace
