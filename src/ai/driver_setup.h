// Every car's driver state, set up when the physics sets the car up and
// partly reset when the car is put back on its line. Two small spreads drawn
// from the drivers' own random generator make the computer drivers differ;
// the race preparation reseeds it, so a replay draws the same spreads.
#pragma once
#include "physics/car.h"

#include <cstdint>

enum : uint32_t {
    CPU_RAND_SEED = 1, // the generator's seed until the race preparation sets one
};

void cpu_SeedRand(uint32_t seed);
uint32_t cpu_Rand(); // 0..32767

void cpu_CarInit(PHY_CAR* car, const CarDataRecord* data);
// 1 when the car physics placed the car on its line.
uint32_t cpu_CarResetToLine(PHY_CAR* car, float seconds);

// The skill class of a car data rating: 0 up to 20, 1 up to 37, 2 above.
uint32_t cpu_SkillClass(uint32_t rating);
// The hidden driving mode a player name selects (0 for none).
uint32_t cpu_HiddenMode(const char* playerName);
