// The one entry through which the race advances every car by one fixed
// physics step: who drives each car in the step's mode (the player through
// the car simulation, a computer driver, or the last received network
// state), the pit lane, black-flag and reset zones while racing, car
// against car, lasting damage and the trackside props. And the smaller entry
// that refreshes every car's drawn wheels and sound once per frame.
#pragma once
#include "physics/car.h"

#include <cstdint>

enum : uint32_t {
    PHY_MODE_SETTLE = 0, // on the grid before anything is shown
    PHY_MODE_INTRO = 1,
    PHY_MODE_COUNTDOWN = 2,   // the countdown; 3 and 4 are its variants
    PHY_MODE_COUNTDOWN_3 = 3, // the race options' countdown with bit 0x10
    PHY_MODE_COUNTDOWN_4 = 4, // and with bit 0x20
    PHY_MODE_RACE = 5,
    // ms the field stands on the grid in the countdown before the cars go.
    // A network game runs it once its server says the grid is complete, and
    // the server starts the race's clock that long after saying so.
    PHY_COUNTDOWN_MS = 6000,
    PHY_STATE_HOLD = 0x10, // control flags: held on the grid
    PHY_PATH_MAIN = 0,     // the driver block's path index
    PHY_PATH_PIT = 1,
};

// mode 0..5, dt in s (0.00625 in a race). dt 0 changes nothing. 1.
uint32_t phy_Update(uint32_t mode, double dt);
// Every car's drawn wheels, and the sound state of every car this machine
// drives; once per frame with its length in s.
void phy_UpdateCars(double dt);
// The countdown's hold: the player's controls read neutral for its first
// second.
void phy_StartHold(PHY_CAR* car, float dt);
// Puts a network car where its last received state says.
void phy_NetCarApplyState(PHY_CAR* car, const PHY_NETSTATE& state);
// The tyres' wet-grip term for this step (sets the base value in a rain race).
float phy_WetGripTerm(PHY_CAR* car, uint32_t mode);
