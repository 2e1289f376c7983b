/*
 * Checks when the rear mirror is wanted and which of a car's two models is shown. The mirror
 * choice is a plain table of arguments plus one global setting. The model tests need the scene
 * engine running, with two real objects whose shown state and flag are read back, first by passing
 * a view value directly and then by letting the selection find it in the race setup.
 */
#include "race/game_glue.h"

#include "race/camera.h"
#include "race/race_setup.h"
#include "race/race_setup_detail.h"
#include "renderer/gfx_car.h"
#include "scene/engine.h"
#include "scene/objects.h"
#include "scene_draw/engine_start.h"
#include "shell/config_values.h"

#include <gtest/gtest.h>

namespace {

TEST(GameGlue, RearMirrorByCameraMode)
{
    main_Settings.rearMirror = 1;
    struct Case {
        // Mode and sub-mode both count: the eye camera alone gives a mirror, but eye with swoop or
        // look-back does not.
        uint32_t mirror, mode, subMode, wanted;
    } cases[] = {
        {1, CAM_MODE_EYE, CAM_MODE_EYE, 1},   {1, CAM_MODE_BONNET, CAM_MODE_BONNET, 1},
        {1, CAM_MODE_ROOF, CAM_MODE_ROOF, 1}, {1, CAM_MODE_NEAR_CHASE, CAM_MODE_NEAR_CHASE, 0},
        {1, CAM_MODE_EYE, CAM_MODE_SWOOP, 0}, {1, CAM_MODE_EYE, CAM_MODE_LOOK_BACK, 0},
        {0, CAM_MODE_EYE, CAM_MODE_EYE, 0},   {1, CAM_MODE_TELEVISION, CAM_MODE_TELEVISION, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(game_RearMirrorWanted(c.mirror, c.mode, c.subMode), c.wanted) << c.mode << " " << c.subMode;
    // The player's setting overrides the arguments, as the same three values gave 1 in the table.
    main_Settings.rearMirror = 0;
    EXPECT_EQ(game_RearMirrorWanted(1, CAM_MODE_EYE, CAM_MODE_EYE), 0u);
}

class CarModels : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(ge_Init(), 1u);
        ASSERT_EQ(ge_ObjectCreate(&first), 1u);
        ASSERT_EQ(ge_ObjectCreate(&second), 1u);
    }
    void TearDown() override
    {
        // The last test stores the address of a local model in the setup, so the block is cleared
        // to leave no stale pointer to later tests.
        RaceSetup = RaceSetupBlock{};
        ge_Exit();
    }
    void reset(bool shown, bool flagged)
    {
        for (uint32_t o : {first, second}) {
            shown ? ge_ObjectShow(o) : ge_ObjectHide(o);
            flagged ? ge_ObjectSetFlag2(o) : ge_ObjectClearFlag2(o);
        }
    }
    uint32_t first = 0, second = 0;
};

TEST_F(CarModels, ViewValueShowsAndFlagsTheModels)
{
    struct Case {
        uint32_t view;
        int firstShown, firstFlag, secondShown, secondFlag; // -1: left as it was
    } cases[] = {
        {0, 0, 0, 0, 0}, {3, 0, 0, 0, 0}, {1, 0, 0, 1, 0},     {2, 1, 0, 0, 0},
        {5, 0, 0, 1, 2}, {6, 1, 2, 0, 0}, {4, -1, -1, -1, -1}, {7, -1, -1, -1, -1},
    };
    // Every row runs from all off and from all on. A single start could not tell a value that was
    // written from one that merely stayed: for view 4 both objects must keep either start, while
    // view 1 must hide the first even if it was shown.
    for (bool before : {false, true}) {
        for (const Case& c : cases) {
            reset(before, before);
            game_CarModelsShow(c.view, first, second);
            const int was = before ? 1 : 0;
            EXPECT_EQ(int(ge_ObjectIsShown(first)), c.firstShown < 0 ? was : c.firstShown) << c.view;
            // The flag test yields 2 when set, not 1, hence the doubling of the earlier state.
            EXPECT_EQ(int(ge_ObjectTestFlag2(first)), c.firstFlag < 0 ? 2 * was : c.firstFlag) << c.view;
            EXPECT_EQ(int(ge_ObjectIsShown(second)), c.secondShown < 0 ? was : c.secondShown) << c.view;
            EXPECT_EQ(int(ge_ObjectTestFlag2(second)), c.secondFlag < 0 ? 2 * was : c.secondFlag) << c.view;
        }
    }
    // A car without its second model is fine.
    game_CarModelsShow(1, first, 0);
    EXPECT_EQ(ge_ObjectIsShown(first), 0u);
}

TEST_F(CarModels, EveryPlayerByItsViewByte)
{
    GFX_CAR model{};
    model.body = first;
    model.cockpit = second;
    RaceSetup.NumPlayers = 2;
    RaceSetup.Cars[1].loadedModel = &model;
    RaceSetup.Cars[1].cameraDraw[0] = 2;
    // The first object starts hidden and flagged, the opposite of what view 2 asks for, so the
    // checks on it pass only if the selection reached this car's model.
    reset(false, true);
    EXPECT_TRUE(game_CarModelsSelect());
    EXPECT_EQ(ge_ObjectIsShown(first), 1u);
    EXPECT_EQ(ge_ObjectIsShown(second), 0u);
    EXPECT_EQ(ge_ObjectTestFlag2(first), 0u);
}

} // namespace
