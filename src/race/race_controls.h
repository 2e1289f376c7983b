// The game-control layer over the car table: once per simulation step (and
// once per menu frame) the input is polled and each human player's control
// record updated; then each human car's record becomes its control words.
// Force feedback for the human cars is made at race start, updated each frame
// and freed at race end.
#pragma once
#include "physics/car.h"

#include <cstdint>

enum : uint32_t {
    GINPUT_READ_RACE_STEP = 0x1, // records get mode 1, or 2 while a replay plays
    GINPUT_READ_REFRESH = 0x2,   // refresh the controls instead of reading the devices
    // No poll at all: a race run ahead of its replay reads its recording
    // only, so a script being played or an input recording being made sees
    // none of its steps.
    GINPUT_READ_NO_POLL = 0x4,
};

uint32_t ginput_ReadControls(uint32_t flags);
// The went-down (held) bit of an action: of the single active record when
// one is set, else of the first human player that has it (*player gets that
// car, null first). Without human players only action 28 answers 1.
uint32_t ginput_ActionPressed(uint32_t action, PHY_CAR** player);
uint32_t ginput_ActionHeld(uint32_t action, PHY_CAR** player);
void ginput_ApplyControlsAll();
void ginput_ClearAll();

bool ff_CreateAll();
void ff_FreeAll();
// value is not used.
void ginput_ForceFeedbackUpdateAll(uint32_t value);
void ginput_ForceFeedbackStopAll();
