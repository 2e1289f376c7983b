// The race's display passes, run at the end of every frame, and what they
// decide before: the camera step of every fixed step, the graphics detail,
// the track update (ground shadows, the cars' ambient light, trackside
// objects) and the end-of-race countdown.
#pragma once
#include <cstdint>

// The camera mode the player sees and the sub-mode the cameras ran last.
uint32_t game_CameraMode();
uint32_t game_CameraSubMode();
void game_SetCameraMode(uint32_t mode);
