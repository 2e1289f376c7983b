// Where the game puts a car on the start grid, worked out on the server from
// the track's collision map: the race lays its standing start's grid out
// with the physics' placement (phy_CarPlaceOnGrid) along its driving line
// from the start line; the server runs that same placement along the map's
// centre line, which the driving line follows within the track's width, so
// that a car first heard after the start can be held to its place.
#pragma once
#include "scene/world_collision.h"

#include <cstdint>

// The standing start's grid as the race lays it out: the first row this
// many m behind the start line, rows apart, the two places of a row apart
// side by side, the second of a row further back.
constexpr float GRID_START = -5.1f, GRID_ROW = 7.4f, GRID_SIDE = 5.0f, GRID_STAGGER = 1.5f;

// The track's start line and the way its grid faces, from its track table
// entry's block for the way round the race goes: the map's segment the
// line lies at, and whether the grid is laid out against the map's order.
struct GridStart {
    uint32_t sector = 0;
    bool reversed = false;
};

// A track table entry's block for a track mode (its bytes, at least 10):
// the start line's sector (the word at byte 8) and the grid's direction
// (the word at byte 2, above 0 against the map's order). False for a block
// too short.
bool grid_StartOf(const uint8_t* block, uint32_t size, GridStart* out);

// The place (x, y, z, m) of grid position `index` on the map (a sector
// past its end taken round it, as the race does); false for a map with no
// closed line. The physics' race
// description and hooks are the caller's again afterwards.
bool grid_PlaceOf(const WCOL_MAP* map, const GridStart& start, uint32_t index, float out[3]);
