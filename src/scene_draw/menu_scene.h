// The animated 3D scene behind a menu screen: each frame moves the scene's
// bound objects along their motions and draws the scene through the menus'
// 3D pass, whose menu-scene flag turns the scene's translucent lists into
// solid dark shapes.
#pragma once
#include "scene/scene_anim.h"

#include <cstdint>

// The scene whose animation each frame steps (null: none) and the scene
// time a frame moves it on, s.
void menuscene_SetAnimation(SCENE* scene, float frameSeconds);
// One frame: steps the animation, sets the engine viewport to the system
// screen (aspect 1.0, no mirroring), begins a frame on a cleared background,
// sets the menu-scene flag, draws the menus' 3D pass and ends the frame.
// 1, or 0 when the frame cannot be begun or drawn.
int menu_SceneDrawPlatform();
// The scene's pass inside a frame already begun (the main menu's turntable,
// drawn between its kept backdrop and its widgets): the viewport, the
// menu-scene flag and the menus' 3D pass. 1 when the pass drew.
int menuscene_DrawPass();
// Forgets the scene (module start and end).
void menuscene_Exit();
