// The podium frame after a race: two champagne sprays from the bottles of
// the track scene, fading as the scene plays, drawn with the scene through
// the menus' 3D pass on a background of the podium's clear colour.
#pragma once
#include "scene/scene_anim.h"

#include <cstdint>

// The track scene object number of a champagne bottle; the first two carry
// the sprays.
constexpr uint32_t GFX_CHAMPAGNE_OBJECT = 912;
constexpr uint32_t GFX_CHAMPAGNE_PARTICLES = 100; // each spray's ring

// Makes the gravity force, the drop type ("data\fx\champagne.tga") and the
// two spray emitters; true, or false when the particle engine is not running or a
// part cannot be made (what was made is freed again).
bool gfx_ChampagneInit();
// Frees the emitters, the type and the force.
void gfx_ChampagneExit();

// The clear colour of the podium frame, 0..255 a channel (truncated).
void gfx_SetColourWords(float red, float green, float blue);
// Asks for a screenshot of the next finished podium frame.
void podium_RequestSnapshot();
// A podium frame comes in two halves around the show of the frame drawn
// before. The step moves the sprays along with the scene time (their drops
// go to the particle pass) and sets the viewport. Always true.
bool podium_Step();
// Once the previous frame is shown: takes an asked-for shot, clears, draws
// the scene and the drops through the menus' 3D pass and ends the frame.
// Always true.
bool podium_Draw();

// The drops' size and colour as their life runs (life fraction t, 0..1),
// scaled by the podium's current size and intensity.
void podium_ChampagneSize(float* sizeX, float* sizeY, float t, float speed);
void podium_ChampagneColour(float* alpha, float* red, float* green, float* blue, float t, float speed);
