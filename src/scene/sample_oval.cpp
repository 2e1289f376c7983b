/*
 * Computes points and road offsets of an oval from the distance along its centre line. oval_Point
 * walks four pieces in driving order, while the pit functions all scale one blend factor, so lane
 * and road edge widen together.
 */
#include "scene/sample_oval.h"

#include "foundation/sim_math.h"

namespace {

constexpr float kSampleOvalPi = 3.14159265f;
constexpr float kArc = kSampleOvalPi * OVAL_RADIUS;
constexpr float kLap = 2.0f * OVAL_STRAIGHT + 2.0f * kArc;

float smooth(float t) { return t <= 0.0f ? 0.0f : t >= 1.0f ? 1.0f : t * t * (3.0f - 2.0f * t); }

} // namespace

float oval_LapLength() { return kLap; }

void oval_Point(float s, float outward, float* point)
{
    // One lap at most is added or taken off, which covers s from -kLap to below 2 * kLap.
    if (s < 0.0f)
        s += kLap;
    else if (s >= kLap)
        s -= kLap;
    float x, z, ox, oz;
    if (s < OVAL_STRAIGHT) {
        x = OVAL_RADIUS, z = -OVAL_STRAIGHT / 2.0f + s, ox = 1.0f, oz = 0.0f;
    } else if ((s -= OVAL_STRAIGHT) < kArc) {
        const float a = s / OVAL_RADIUS;
        ox = sim_Cos(a), oz = sim_Sin(a);
        x = OVAL_RADIUS * ox, z = OVAL_STRAIGHT / 2.0f + OVAL_RADIUS * oz;
    } else if ((s -= kArc) < OVAL_STRAIGHT) {
        x = -OVAL_RADIUS, z = OVAL_STRAIGHT / 2.0f - s, ox = -1.0f, oz = 0.0f;
    } else {
        const float a = kSampleOvalPi + (s - OVAL_STRAIGHT) / OVAL_RADIUS;
        ox = sim_Cos(a), oz = sim_Sin(a);
        x = OVAL_RADIUS * ox, z = -OVAL_STRAIGHT / 2.0f + OVAL_RADIUS * oz;
    }
    point[0] = x + outward * ox;
    point[1] = 0.0f;
    point[2] = z + outward * oz;
}

float oval_PitBlend(float s)
{
    if (s > kLap / 2.0f)
        s -= kLap; // the lane runs through the start of the straight
    if (s < OVAL_PIT_FULL_FROM)
        return smooth((s - OVAL_PIT_FROM) / (OVAL_PIT_FULL_FROM - OVAL_PIT_FROM));
    if (s > OVAL_PIT_FULL_TO)
        return smooth((OVAL_PIT_TO - s) / (OVAL_PIT_TO - OVAL_PIT_FULL_TO));
    return 1.0f;
}

float oval_PitLine(float s) { return OVAL_PIT_LINE * oval_PitBlend(s); }

float oval_OuterEdge(float s) { return OVAL_HALF_WIDTH + (OVAL_PIT_EDGE - OVAL_HALF_WIDTH) * oval_PitBlend(s); }
