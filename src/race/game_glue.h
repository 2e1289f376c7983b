// Small game functions between the race logic and the shell, the front end,
// the renderer and the scene engine: the in-race menu screen's steps, the
// drawing of one race frame, which car models a view shows, the screenshot
// key, the view-turn keys and the free camera.
#pragma once
#include "shell_media/game_input.h"

#include <cstdint>

enum : uint32_t {
    GAME_KEY_LEFT_SHIFT = 42, // input handles of the first keyboard's keys
    GAME_KEY_RIGHT_SHIFT = 54,
    GAME_MOUSE_X = 0x10000000, // the first mouse's axes, their negative halves and buttons
    GAME_MOUSE_Y = 0x10000001,
    GAME_MOUSE_X_NEGATIVE = 0x10000100,
    GAME_MOUSE_Y_NEGATIVE = 0x10000101,
    GAME_MOUSE_LEFT = 0x10000080,
    GAME_MOUSE_RIGHT = 0x10000081,
};

// GameType = 0.
void game_TypeReset();

// The in-race menu screen (through the race hooks; without a front end no
// screen exists and each step succeeds doing nothing).
uint32_t game_IngameMenuCreate();
uint32_t game_IngameMenuDelete();
uint32_t game_IngameMenuInput(float seconds);
uint32_t game_IngameMenuUpdate(float seconds);
uint32_t game_IngameMenuRun(float seconds);

// The frame saver's file name ("-saveframes"; empty: no saving), which moves
// on with every frame saved. Null: none.
void game_SetFrameSaveName(char* name);
// The frame saver's turn for a frame shown outside the race (the podium):
// the visible picture saved under the name, which moves on. Nothing without
// a name, or while a Shift key is held.
void game_SaveFrame();
// The loading bar of a race load at the progress (0..1) as a frame of its
// own, saved by the frame saver like a race frame. Without a display nothing
// is drawn; a bar that cannot be drawn leaves the load going (reported by
// the drawing).
void game_LoadingBar(float progress);
// A race frame comes in two halves around its show by the program's loop,
// which shows the frame drawn before. The first readies it (the viewport,
// whether it has the mirrors). 1.
uint32_t game_RenderFrame(uint32_t mirror);
// The second, once the loop showed the frame before: the frame saving, the
// mirror passes, then the 3D, 2D and debug passes. A failed show or begin
// skips the frame, no error.
void game_FrameShown(bool shown);
// The rear-view mirror wanted for a camera mode and sub-mode.
uint32_t game_RearMirrorWanted(uint32_t mirror, uint32_t cameraMode, uint32_t subMode);
// The front mirror wanted: the near chase view's.
uint32_t game_FrontMirrorWanted(uint32_t mirror, uint32_t cameraMode, uint32_t subMode);

// Shows, hides and flags each race player's two car models by its view bytes
// (the camera step's) and marks the first as owned by the car's grid index.
bool game_CarModelsSelect();
// One car's two models by a view value.
void game_CarModelsShow(uint32_t viewValue, uint32_t firstModel, uint32_t secondModel);

// The screenshot key of a control record with a layout (action 30); not
// while the lock word is 1. 1, or 0 when the layout cannot be applied.
uint32_t game_SnapshotCheck(PlayerControl* record);
void game_SetSnapshotLock(uint32_t lock);

// The view-turn words, cleared and read each frame: the mouse buttons turn
// by 30 degrees, or 5 while the left shift key is held.
void game_ReadCameraTurn();
const float* game_CameraTurn(); // three words
// Turns the camera with the mouse and moves it along its own axes by the
// view-turn words x StepLength.
void game_FreeCameraMove(uint32_t camera);

// "Data\Scenes\%03ld.ZQS" loaded whole; null when missing.
void* game_SceneFileLoad(uint32_t sceneNumber, uint32_t* size);
void game_SceneFileFree(void* buffer);
uint32_t game_DrawPassValue(uint32_t value);
