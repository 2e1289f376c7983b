// The graphics glue's calls that read the race set-up: a camera with the
// race's lens, and the level of detail of a car of the grid.
#pragma once
#include <cstdint>

// Creates an engine camera and makes it current: the car cameras' field of
// view from the settings, near plane 0.1 m, far plane the track's draw
// distance for the weather x the view-distance setting x 5 m. True, or false when
// no camera can be made.
bool gfx_CameraCreate(uint32_t* camera);

// The level-of-detail bias and its distance switch of the body of the car
// at that grid position; the engine's result, 0 for a car beyond the grid.
uint32_t gfx_CarSetLevel(uint32_t car, uint32_t level);
uint32_t gfx_CarSetLevelFlag(uint32_t car, uint32_t flag);
