// The four race series of the weekend game types: one single race weekend
// of each kind and one championship of each kind. They live for the whole
// run, so that a championship goes on where the last race left it and the
// in-race screen can read the weekend it belongs to. Made once at start-up
// (fe_RaceSeriesCreate) and destroyed at shut-down (fe_RaceSeriesDestroy);
// null outside that span.
#pragma once
#include "race/championship.h"

#include <cstdint>

extern ChampWeekend4* weekend4;        // game type 5: single race of four sessions
extern ChampWeekend3* weekend3;        // game type 6: single race of three sessions
extern Championship4* championship4;   // game type 7, kind 1
extern Championship3* championship3;   // game type 8, kind 2

// Makes the four in the order weekend4, weekend3, championship4,
// championship3 on the game's allocator. True, or false (reported) when memory ran
// out; then none is made. A second call changes nothing.
bool fe_RaceSeriesCreate();
// Destroys the four; nothing when none exists.
void fe_RaceSeriesDestroy();
