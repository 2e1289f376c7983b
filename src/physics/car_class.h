// What a car's class and data say before any race sets it up: its class
// from the model id, the engine's rev limit and the wheel radius of a class,
// a set-up's gear factor, whether phy_Init can take a data record, and the
// top speed the car's gearing allows. No scene, no race: the dedicated game
// server bounds car states with it.
#pragma once
#include "physics/car.h"

#include <cstdint>

constexpr float PHY_FINAL_DRIVE = 5.0f;

// 0, 1 or 2 from the car's model id: below 20, 20..36, from 37.
uint32_t phy_CarClassOf(uint32_t carModelId);
// A class's engine rev limit (rpm) and wheel radius (m).
float phy_RevLimit(uint32_t carClass);
float phy_WheelRadius(uint32_t carClass);
// A set-up gear factor s (0.8 .. 1.2) as it scales a gear: 1 - (s - 1) x 0.5.
float phy_GearFactor(float s);
// What phy_Init refuses before touching the car: numbers the steps would
// divide by or index with.
bool phy_DataUsable(const CarDataRecord* data);
// The fastest a human's car of this model can drive under its own power:
// its engine at the rev limit in its longest gear, with the longest gearing a
// set-up allows (track gears: the track's table, which class 0 cars and the
// top gears take). m/s; 0 for data that phy_Init refuses. Faster than the
// car's drag lets it go, so a bound, not a prediction.
float phy_TopSpeed(const CarDataRecord* data, uint32_t carModelId, const float trackGears[PHY_GEARS]);
