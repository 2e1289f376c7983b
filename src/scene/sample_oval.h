// The sample oval's layout, shared by everything the sample-data builder
// makes of it (drawn road, collision map, zones, racing lines, recorded lap),
// so that the pit lane is the same road in each of them.
#pragma once
#include <cstdint>

// Distances along the centre line (m) from the start of the straight at
// x = +40, driven towards +z; lateral offsets (m) positive outward.
constexpr float OVAL_RADIUS = 40.0f, OVAL_STRAIGHT = 120.0f, OVAL_HALF_WIDTH = 6.0f;
// The pit lane beside the start straight, outside the track: it leaves the
// road over the ramp from OVAL_PIT_FROM (in the last bend) to
// OVAL_PIT_FULL_FROM, runs OVAL_PIT_LINE out from the centre line until
// OVAL_PIT_FULL_TO and rejoins over the ramp to OVAL_PIT_TO, still on the
// straight, so that a car leaving the lane at pit-lane speed is back on the
// racing line before the first bend. Its road reaches OVAL_PIT_EDGE out;
// between the track and the lane the road is one.
constexpr float OVAL_PIT_FROM = -60.0f, OVAL_PIT_FULL_FROM = 0.0f, OVAL_PIT_FULL_TO = 50.0f, OVAL_PIT_TO = 105.0f;
constexpr float OVAL_PIT_LINE = 10.0f, OVAL_PIT_EDGE = 14.0f;

// The whole lap of the centre line, m.
float oval_LapLength();
// The point at a distance s along the centre line (any s; wrapped into the
// lap), shifted by `outward`; point is x, y = 0, z.
void oval_Point(float s, float outward, float* point);
// How far out of the track the pit lane is at a distance s: 0 where it is the
// track itself, 1 along the straight, easing between.
float oval_PitBlend(float s);
// The pit line's lateral offset at s.
float oval_PitLine(float s);
// The outer edge of the road (track and pit lane together) at s.
float oval_OuterEdge(float s);

