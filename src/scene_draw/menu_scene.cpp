/*
 * Keeps one animated scene and draws it through the menus' 3D pass. A full frame first advances
 * the scene's clock and moves its objects, then draws, so the picture shows the new positions.
 * menuscene_DrawPass only draws and leaves the clock alone.
 */
#include "scene_draw/menu_scene.h"

#include "renderer/geodraw.h"
#include "renderer/geodraw_3d.h"
#include "scene/cameras.h"
#include "scene_draw/gfx_scene.h"
#include "shell/system_screen.h"

namespace {

struct MenuSceneState {
    SCENE* scene = nullptr;
    float frameSeconds = 0; // s of scene time a frame
};

MenuSceneState g_menuScene;

// Moves the scene on and puts every bound object where its motion is now.
void step()
{
    SCENE* s = g_menuScene.scene;
    if (!s)
        return;
    scene_SetTime(s, scene_GetTime(s) + g_menuScene.frameSeconds);
    gfx_SceneMoveObjects(s);
}

} // namespace

void menuscene_SetAnimation(SCENE* scene, float frameSeconds)
{
    g_menuScene.scene = scene;
    g_menuScene.frameSeconds = frameSeconds;
}

void menuscene_Exit() { g_menuScene = MenuSceneState{}; }

int menuscene_DrawPass()
{
    ge_ViewportSet(0, 0, int32_t(sys_ScreenWidth), int32_t(sys_ScreenHeight), 1.0f, 0, 0);
    gd_SetMenuSceneFlag();
    return gd_Draw3DPicture();
}

int menu_SceneDrawPlatform()
{
    step();
    ge_ViewportSet(0, 0, int32_t(sys_ScreenWidth), int32_t(sys_ScreenHeight), 1.0f, 0, 0);
    if (!gd_BeginDraw())
        return 0;
    gd_ClearBack(0, 0, 0, 1);
    const int drawn = menuscene_DrawPass();
    // The frame is ended even when the pass failed, so one that was begun is not left open.
    return gd_EndDraw() == 1 && drawn == 1 ? 1 : 0;
}
