// The race order: each car's lap progress (the lap tracker over the
// collision map's segments) and the metres it raced along its line from the
// start line, kept every race step, and the field sorted by the metres, the
// finished cars ahead in the order they finished. The display and the
// results read positions, laps and the finish here.
#pragma once
#include "foundation/lap_tracker.h"

#include <cstdint>

struct PHY_CAR;

// Starts every car's progress for a race of `laps` laps on a loop of
// `nodeCount` segments (the start line at `startNode`), driven against the
// segments' order when `reverse` is not 0. The first lap counts from the line
// for every car, wherever its grid slot stands: a car past the line has the
// progress from the line to its slot, one behind it is short of the line.
void race_OrderInit(uint32_t nodeCount, uint32_t startNode, uint32_t laps, uint32_t reverse);
// One race step: each car's progress from its wheels' segments at the race
// time (1/10000 s), then the field sorted. A car that finished gets its
// finished status bit (which stays), and its wrong-way bit follows its
// progress. True, or false when a car's step failed.
bool race_OrderStep(uint32_t raceTime);
// Called after a race step in which a car crossed the lap line (a lap
// counted, a finish, or lap 1's first pass over it), the order of that step
// set; null for none. A watch of the order at the line.
void race_OrderSetCrossingWatch(void (*watch)());
// The car's progress block; null beyond the car table.
ProgressState* race_CarProgress(uint32_t grid);
bool race_CarFinished(uint32_t grid);
// 0 = leading; the car's index in the sorted field.
uint32_t race_CarPosition(uint32_t grid);
// The car at a place of the sorted field, null beyond the players.
PHY_CAR* race_OrderCar(uint32_t place);
// Sorts cars by their progress: a larger score first, on equal scores the one
// further along the lap the way the race is driven (`reverse`: against the
// line's distance). Stable. The order of a race step where no lap length or
// no segments are known.
void race_OrderSort(PHY_CAR** cars, const uint32_t* scores, uint32_t count, bool reverse);
// The length (m) of the line the cars' line distance runs along, where it
// wraps to nought: two cars either side of that seam are ordered the short
// way round. 0, or none set, takes the distances as they are.
void race_OrderSetLapLength(float metres);
