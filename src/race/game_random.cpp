#include "race/game_random.h"

#include <ctime>

namespace {

uint32_t wallSeconds() { return uint32_t(std::time(nullptr)); }

struct RandomState {
    uint32_t seed = 1;
    uint32_t (*now)() = wallSeconds;
};

RandomState g;

} // namespace

uint32_t game_Rand()
{
    g.seed = g.seed * 214013u + 2531011u;
    return (g.seed >> 16) & GAME_RAND_MAX;
}

void game_SeedRandom(uint32_t seed) { g.seed = seed; }

void game_SeedRandomFromTime() { g.seed = g.now(); }

uint32_t game_FixedRandomTime() { return 1; }

void game_SetRandomTimeSource(uint32_t (*now)()) { g.now = now ? now : wallSeconds; }
