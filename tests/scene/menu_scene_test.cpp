// One frame of a menu scene: the animation moves its bound objects, the
// engine viewport covers the system screen and the menus' 3D pass draws
// with the menu-scene flag set.
#include "renderer/geodraw.h"
#include "renderer/geodraw_3d.h"
#include "scene/cameras.h"
#include "scene/objects.h"
#include "scene/scene_anim_sample.h"
#include "scene_draw/frame_draw_hooks.h"
#include "scene_draw/menu_scene.h"
#include "shell/system_screen.h"
#include "texture_fixture.h"

namespace {

// Starts the renderer with the engine's frame hooks on top of the texture fixture and takes it
// down again. The base fixture comes up first and goes down last, since gd_Init and gd_Exit run
// between its two calls.
class MenuScene : public SceneTextures {
protected:
    void SetUp() override
    {
        SceneTextures::SetUp();
        gd_Init();
        gd_SetSceneHooks(ge_FrameDrawHooks());
        sys_SetScreenSize(640, 480);
    }
    void TearDown() override
    {
        // The menu scene was handed this animation by menuscene_SetAnimation, so it is shut down
        // before the scene is closed.
        menuscene_Exit();
        if (scene)
            scene_Close(scene);
        gd_SetSceneHooks(GD_SCENE_HOOKS{});
        sys_SetScreenSize(0, 0);
        gd_Exit();
        SceneTextures::TearDown();
    }
    // Kept in the fixture because a failed ASSERT returns from the test body at once; TearDown
    // still closes it. Null means that none was opened.
    SCENE* scene = nullptr;
};

TEST_F(MenuScene, AFrameMovesTheSceneAndDrawsItAsAMenuScene)
{
    const std::vector<uint8_t> file = scene_SampleScene();
    scene = scene_Open(file.data(), file.size());
    ASSERT_NE(scene, nullptr);
    uint32_t object = 0;
    ASSERT_EQ(ge_ObjectCreate(&object), 1u);
    ASSERT_NE(scene_ObjectFirst(scene), 0u);
    ASSERT_TRUE(scene_ObjectSetHandle(scene, object));
    menuscene_SetAnimation(scene, 0.25f);
    // Set unlike the expected result, so that 0, 0, 640, 480 and aspect 1 below can only come from
    // the draw.
    ge_ViewportSet(10, 10, 100, 100, 0.75f, 1, 1);

    EXPECT_EQ(gd_GetMenuSceneFlag(), 0u);
    recorder.Clear();
    EXPECT_EQ(menu_SceneDrawPlatform(), 1) << "no camera: only the cleared frame";
    EXPECT_EQ(gd_GetMenuSceneFlag(), 1u);
    EXPECT_EQ(recorder.Matching("BeginScene").size(), 1u);
    EXPECT_EQ(recorder.Matching("EndScene").size(), 1u);
    EXPECT_FALSE(gd_IsDrawBegun());
    int32_t x = -1, y = -1, w = 0, h = 0, mx = -1, my = -1;
    float aspect = 0;
    ASSERT_EQ(ge_ViewportGet(&x, &y, &w, &h, &aspect, &mx, &my), 1u);
    EXPECT_EQ((std::vector<int32_t>{x, y, w, h, mx, my}), (std::vector<int32_t>{0, 0, 640, 480, 0, 0}));
    EXPECT_EQ(aspect, 1.0f);

    EXPECT_EQ(scene_GetTime(scene), 0.25f);
    TMAT3 first{}, second{};
    ASSERT_EQ(ge_ObjectGetMatrix(object, &first), 1u);
    EXPECT_EQ(menu_SceneDrawPlatform(), 1);
    ASSERT_EQ(ge_ObjectGetMatrix(object, &second), 1u);
    EXPECT_NE(std::memcmp(&first, &second, sizeof first), 0) << "the object went on round its motion";

    // The test opens this frame itself, so the refused draw leaves it for the test to end.
    ASSERT_EQ(gd_BeginDraw(), 1);
    EXPECT_EQ(menu_SceneDrawPlatform(), 0) << "a frame is already open";
    gd_EndDraw();
}

} // namespace
