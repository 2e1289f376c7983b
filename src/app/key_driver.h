// The computer drivers at the human car's keys, for whole-program tests that
// record a human drive no person made and nobody edits. While a live race
// runs, at each poll of the input (before it is recorded), the computer's
// racing driver decides for the human car as it does for its own cars,
// without moving it; then the default layout's arrow keys are held or let go
// so that the car's controls, which the keys build up step by step, follow
// that decision. The car is driven through its keys alone: a playback of the
// recording drives it the same way.
#pragma once
#include "physics/car.h"

#include <cstdint>

enum : uint32_t {
    KEYDRIVER_LEFT = 0x1,
    KEYDRIVER_RIGHT = 0x2,
    KEYDRIVER_THROTTLE = 0x4,
    KEYDRIVER_BRAKE = 0x8,
};

struct KeyDriverWish {
    float steering; // -1..1, negative to the left
    float throttle; // 0..1
    float brake;    // 0..1
};

// What the pedal keys still owe their wishes: the wished minus the given
// amount, summed over the steps (s).
struct KeyDriverDebt {
    double throttle;
    double brake;
};

// The controls the keys give in one step of dt seconds, from the car's
// controls as the step before left them, as the race applies a player's.
PHY_CONTROLS keydriver_KeysGive(uint32_t keys, const PHY_CONTROLS& applied, double dt);

// The keys to hold for one step of dt seconds, from the car's controls as
// the keys left them: the steering key (or none) whose next steering comes
// closest to the wish, and each pedal key held or let go so that, over the
// steps, the pedal gives what was wished on average.
uint32_t keydriver_Choose(const KeyDriverWish& wish, const PHY_CONTROLS& applied, double dt, KeyDriverDebt* debt);

// Puts the computer's hands on the first human car's keys from now on; the
// removal takes them off.
void keydriver_Install();
void keydriver_Remove();
