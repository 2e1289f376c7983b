// The graphics glue's camera maker: an engine camera with the race's lens,
// so the race code never sets one up by hand.
#pragma once
#include <cstdint>

// Creates an engine camera and makes it current: the car cameras' field of
// view from the settings, near plane 0.1 m, far plane the track's draw
// distance for the weather x the view-distance setting x 5 m. 1, or 0 when
// no camera can be made.
uint32_t gfx_CameraCreate(uint32_t* camera);
