// The race logic's own random numbers (0..32767), apart from the physics'
// generator so that seasons do not disturb a race and its replay. Seeded
// from the wall clock where a season wants fresh draws; tests seed it and
// replace the clock.
#pragma once
#include <cstdint>

enum : uint32_t {
    GAME_RAND_MAX = 32767,
};

uint32_t game_Rand();
void game_SeedRandom(uint32_t seed);
// Seeds from the time source (the wall clock in seconds until replaced).
void game_SeedRandomFromTime();
// Replaces the time source; null restores the wall clock.
void game_SetRandomTimeSource(uint32_t (*now)());
// The time source of runs that must repeat to the bit (a whole-game run on a
// fixed frame time, racesim): a clock that always reads the same second, so
// a single race draws the same field and grid on every such run.
uint32_t game_FixedRandomTime();
