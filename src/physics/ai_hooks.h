// The calls the car physics makes into the computer drivers, which sit above
// it: the drivers install them at start-up, so this library never includes
// their headers. A hook left unset does nothing (its comment says what that
// means); nothing is made up in its place.
#pragma once
#include "physics/car.h"

#include <cstdint>

struct PHY_AI_HOOKS {
    // Sets up the car's driver block and its driving mode (phy_Init, every
    // car). Unset: the block stays as it was.
    void (*carInit)(PHY_CAR* car, const CarDataRecord* data) = nullptr;
    // Puts a stuck or reset car back on its main line; the placement's result.
    uint32_t (*carResetToLine)(PHY_CAR* car, float seconds) = nullptr;
    // The point (x, y, z) at a distance along a line. Unset: no car is placed.
    void (*pathGetPos)(const AI_PATH* line, float* out, float distance) = nullptr;
    // The edge distances (negative across-track side, positive side) at a
    // distance along a line. Unset: as pathGetPos.
    void (*trackWidthAt)(const AI_PATH* line, float distance, float* first, float* second) = nullptr;
    // Clears the car's line-following state when the car is put on its line.
    uint32_t (*carClearLineState)(PHY_CAR* car, const float* vector) = nullptr;
    // Once per physics step before any car moves: the mode of the step, then
    // every car's lap distance and the track order.
    void (*stepBegin)(uint32_t stepMode) = nullptr;
    void (*updateRaceOrder)() = nullptr;
    // Per car and step: the human car's tyre wear, then every car's place
    // relative to its line.
    void (*wheelSurfaceWearUpdate)(PHY_CAR* car, float dt) = nullptr;
    void (*pathPositionUpdate)(PHY_CAR* car, float dt) = nullptr;
};

void phy_SetAiHooks(const PHY_AI_HOOKS& hooks);
const PHY_AI_HOOKS& phy_GetAiHooks();
