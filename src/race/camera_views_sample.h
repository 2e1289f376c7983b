// The sample oval's camera views, made with the views' own writer.
#pragma once
#include <cstdint>
#include <vector>

// "Track.cam" for the sample oval's 40 segments (scene/world_collision_sample.h):
// a fixed view over the start line (36-3), a moving view along the first
// straight (4-13), a car-relative view with widths as zoom (14-23) and the
// near chase for the rest (24-35), linked both ways round the ring.
std::vector<uint8_t> cam_SampleViews();
