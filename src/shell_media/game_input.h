// The game-control layer: the game reads its controls through per-player
// control records, never through devices. Each step a record is filled from
// its control layout, shaped (axis responses, digital gear keys) and turned
// into pressed, held and auto-repeat bit words; the record then becomes the
// control words of the player's car.
//
// The car table lives with the race logic; it walks its cars and calls the
// per-record functions here. What the layer needs of the game state (the
// state word, the step length, the text-entry flag) it reads through the
// pointers given with ginput_SetGameState.
#pragma once
#include "shell/control_record.h"

#include <cstdint>

// Steps of the replay (recording and playing the records) and of the layout
// evaluation, which the race logic installs; null members leave the step out.
// The layout step defaults to ctrllayout_Apply.
struct GInputHooks {
    uint32_t (*layoutStep)(PlayerControl* record);
    uint32_t (*recordControls)(PlayerControl* record);
    uint32_t (*playControls)(PlayerControl* record); // 0 when the replay has no more data
};
void ginput_SetHooks(const GInputHooks* hooks);
GInputHooks ginput_GetHooks();
// Puts the hooks, the game-state binding, the active record and the spare
// record back to their start values.
void ginput_Exit();

// The game-state words the layer reads and writes; null pointers fall back
// to words of its own (state 0, step 1/160 s, text entry 0).
void ginput_SetGameState(uint32_t* state, const double* stepLength, uint32_t* textEntry);

// The record that serves every player when set (Input.pControl); null: each
// human player's own record is read.
void ginput_SetActive(PlayerControl* record);
PlayerControl* ginput_GetActive();
// The spare record used when no player is human.
PlayerControl* ginput_Spare();

// Polls the input: readMode 1 reads the devices, otherwise only refreshes the
// controls. A failed poll sets the quit bit of the game state and gives 0.
bool ginput_Poll(uint32_t readMode);
// The step for the single active record (or the spare one): mode 0, update,
// and the text-entry request of action 20.
bool ginput_ReadActive(PlayerControl* record);
// Action 20 on asks for text entry (typed characters flushed) unless a
// replay file plays or text entry is already on.
void ginput_CheckTextEntry(const PlayerControl* record);

uint32_t ginput_ControlUpdate(PlayerControl* record, const uint8_t* replayResponse);
uint32_t ginput_AxisResponse(uint32_t value, uint32_t deadZone, uint32_t range, uint32_t curve, uint32_t scale);
void ginput_Digitise(uint32_t* value);

// The record's went-down and held bit of an action (5-31).
uint32_t ginput_RecordPressed(const PlayerControl* record, uint32_t action);
uint32_t ginput_RecordHeld(const PlayerControl* record, uint32_t action);

// Turns a record into the car's control words; nothing is written when the
// car's flags carry GINPUT_CAR_NO_CONTROLS. dt: the game step, s.
void ginput_ApplyControls(const PlayerControl* record, uint32_t carFlags, double dt, CarControlWords* words);
// Zeroes a record's action values and previous values.
void ginput_ClearPlayer(GInputCar* car);
