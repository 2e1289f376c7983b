/*
 * A linear congruential generator on one shared seed word: each draw steps the full 32 bits and
 * returns 15 of the upper ones. From seed 1 the first draw is 41.
 */
#include "race/game_random.h"

#include <ctime>

namespace {

uint32_t wallSeconds() { return uint32_t(std::time(nullptr)); }

struct RandomState {
    uint32_t seed = 1;
    uint32_t (*now)() = wallSeconds;
};

RandomState g_gameRandom;

} // namespace

uint32_t game_Rand()
{
    g_gameRandom.seed = g_gameRandom.seed * 214013u + 2531011u;
    return (g_gameRandom.seed >> 16) & GAME_RAND_MAX;
}

void game_SeedRandom(uint32_t seed) { g_gameRandom.seed = seed; }

void game_SeedRandomFromTime() { g_gameRandom.seed = g_gameRandom.now(); }

uint32_t game_FixedRandomTime() { return 1; }

void game_SetRandomTimeSource(uint32_t (*now)()) { g_gameRandom.now = now ? now : wallSeconds; }
