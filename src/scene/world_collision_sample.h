// The sample oval's collision map, made with the map's own writer.
#pragma once
#include <cstdint>
#include <vector>

// "Track.WC": 40 segments along a closed loop of two 120 m straights (x = +40
// driven towards +z, and x = -40) and two half circles of 40 m round (0, +-60),
// 12 m wide, flat at y = 0, a floor plane of surface 1 under each segment
// (surface 0, a kerb, on segments 10 and 11 where the first bend starts) and
// walls of surface 24 6 m either side of the line, facing the road; along the
// start straight the outer wall stands beyond the pit lane
// (scene/sample_oval.h), 14 m out, closing in over the lane's two ramps.
std::vector<uint8_t> wcol_SampleOval();

// A straight road along +z from z = `start`, `segments` of 50 m, flat at
// y = 0 and unbounded sideways, one floor plane of `surface` per segment:
// where a car's own behaviour is measured without a track around it.
std::vector<uint8_t> wcol_SampleFlatRoad(float start, uint32_t segments, uint32_t surface);
