// Racing lines and lap progress: the closed line the computer drivers follow
// (the main line and the pit line), the lookups that turn a distance along it
// into a point and into the track's edge distances, the nearest-point search,
// every car's lap distance and the track order that sorts the cars by it.
// Distances are world units from the start line, wrapped into [0, length).
#pragma once
#include "physics/car.h"
#include "scene/spline.h"
#include "scene/world_collision.h"

#include <cmath>
#include <cstdint>
#include <limits>

enum : uint32_t {
    AI_PATH_MAIN = 0,
    AI_PATH_PIT = 1,
    AI_KEY_FLOATS = 4,    // x, y, z, parameter
    AI_SPLINE_FLAGS = 46, // timed, wrapping, closed by the repeated last key
    AI_WIDTH_STEP = 5,    // units of distance between two edge-distance pairs
};

struct AI_PATH {
    float length;          // arc length of the closed line
    float startOffset;     // distance of the point nearest to the start sector's centre
    float* lengthLookup;   // spline parameter where the arc length first reaches i
    uint32_t lookupCount;  // at least trunc(length) + 2
    // Per lookup entry, the spline segment its parameter lies in: where the
    // search for a point between two entries starts (null when the line's
    // knot times ever decrease, and the search goes the whole way).
    int32_t* lookupSegment;
    // The spline's segment table (spline_SegmentTableFill), for the same
    // look-ups without working out each segment's tangents again (null
    // where the spline has none or there was no memory).
    float* segmentTable;
    // The spline's last knot where spline_TablePoint3 answers the look-ups
    // in line (the table is there and takes it), else 0.
    int32_t quickLastKnot;
    float* sectorDistance; // per sector, distance of the line point nearest to its centre
    uint32_t sectorCount;
    float (*trackWidth)[2]; // every 5 units: edge distance on the negative, then the positive side
    uint32_t widthCount;    // pairs, the closing copy of pair 0 included
    float* keys;            // keyCount x {x, y, z, parameter}
    uint32_t keyCount;
    SPLINE_DATA spline;
};

// The two lines of the loaded track.
AI_PATH* ai_MainPath();
AI_PATH* ai_PitPath();
// The track's sector list (the collision map's segments): each a line across
// the track with its centre, across-track direction and half width.
void ai_SetSectorList(const WCOL_MAP* map);
const WCOL_MAP* ai_SectorList();
// A sector's half width (m).
float ai_SectorHalfWidth(const WCOL_SEGMENT& sector);

// Any distance, wrapped into [0, length); 0 for a distance that is no number
// or a line without length. Inline: the drivers ask it many times a car every
// step, and most distances are on the lap already.
float ai_WrapDistanceOnto(float distance, float length);
inline float ai_WrapDistance(float distance, float length)
{
    if (distance >= 0.0f && distance < length && length <= std::numeric_limits<float>::max())
        return distance;
    return ai_WrapDistanceOnto(distance, length);
}

// The line's point at a distance: inline where the segment table answers,
// as it does for nearly every look-up the drivers make, many a car every step.
// A null path stands for the main line.
void ai_PathGetPosFull(const AI_PATH& path, float* position, float distance);
inline void ai_PathGetPos(const AI_PATH* line, float* position, float distance)
{
    const AI_PATH& path = line ? *line : *ai_MainPath();
    if (path.quickLastKnot > 0) {
        const float u = ai_WrapDistance(distance + path.startOffset, path.length);
        uint32_t i = uint32_t(u);
        if (i + 1 >= path.lookupCount)
            i = path.lookupCount - 2;
        const float* l = path.lengthLookup;
        const float parameter = l[i] + (l[i + 1] - l[i]) * (u - float(i));
        if (spline_TablePoint3(path.segmentTable, path.quickLastKnot, position, parameter, path.lookupSegment[i]))
            return;
    }
    ai_PathGetPosFull(path, position, distance);
}
void ai_TrackWidthAt(const AI_PATH* path, float* first, float distance, float* second);

// The distance between lo and hi whose line point is nearest to a point,
// coarse to fine from the given step down to 0.1.
float ai_PathSearch(const AI_PATH* path, const float* point, float lo, float hi, float step);
float ai_PathNearestDistance(const float* point, float lo, float hi, float step);
float ai_PitPathNearestDistance(const float* point, float lo, float hi, float step);
float ai_CarNearestDistance(const PHY_CAR* car, const float* point, float lo, float hi, float step);

// How far a position lies from sector a's line towards sector b's, 0..1.
float ai_SectorFraction(const WCOL_SEGMENT& a, const WCOL_SEGMENT& b, const float* position);
float ai_CarLapDistance(PHY_CAR* car);
void ai_UpdateRaceOrder();
void ai_OrderInsert(PHY_CAR* car, PHY_CAR* previous, PHY_CAR* next);
// The track order: head = the car furthest along its lap.
PHY_CAR* ai_OrderHead();
PHY_CAR* ai_OrderTail();
uint32_t ai_CarClearLineState(PHY_CAR* car, const float* vector);

// Ground-plane operations on 3-vectors (y ignored); inline, as the drivers
// use them many times a car every step.
inline float vec_CrossXZ(const float* a, const float* b) { return b[2] * a[0] - a[2] * b[0]; }
inline float vec_DotXZ(const float* a, const float* b) { return a[0] * b[0] + a[2] * b[2]; }
inline float vec_LengthXZ(const float* v) { return std::sqrt(v[0] * v[0] + v[2] * v[2]); }
