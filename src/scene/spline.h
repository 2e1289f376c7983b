// Multi-channel key curves: a row of control points with the same number of
// float channels each, optionally a time and a tension/continuity/bias block
// per point. Cameras, scene animation, the collision map's path and the
// computer drivers all evaluate through here. The module owns no memory: the
// caller keeps the record and the point data.
#pragma once
#include <cstdint>

enum : uint32_t {
    SPLINE_FLAG_LINEAR = 1,   // every segment straight
    SPLINE_FLAG_WRAP = 2,     // the parameter runs modulo the curve's span
    SPLINE_FLAG_CLOSED = 4,   // a closing segment from the last point back to point 0
    SPLINE_FLAG_NO_CLOSE = 8, // with SPLINE_FLAG_CLOSED: the last point already closes the loop
    SPLINE_FLAG_CONTROL = 16, // each point has a control block
    SPLINE_FLAG_TIME = 32,    // each point has a time
};

struct SPLINE_CONTROL {
    uint32_t flags; // bit 0: the segment ending at this point is straight
    float tension;
    float continuity;
    float bias;
};

struct SPLINE_DATA {
    uint32_t flags;
    int32_t numInfo;               // channels per point
    float endTime;                 // time of the closing knot (closed, timed, not SPLINE_FLAG_NO_CLOSE)
    uint32_t numPoints;            // stored control points
    const float* info;             // first point's channels
    const float* time;             // first point's time
    const SPLINE_CONTROL* control; // first point's control block
    uint32_t stride;               // bytes from one point to the next, for all three arrays
};

// 1 when the record can be evaluated, else 0 with the reason reported.
uint32_t spline_Check(const SPLINE_DATA* spline);
// Writes numInfo floats for parameter t; always 1.
uint32_t spline_Interpolate(const SPLINE_DATA* spline, float* out, float t);
// spline_Interpolate with a guess at the segment (a knot, or -1 for none),
// for a curve whose knot times never decrease (spline_TimesNeverDecrease):
// the guess and the knot after it are tried before the search, and on such a
// curve a segment that holds the parameter is the one the search would find.
uint32_t spline_InterpolateNear(const SPLINE_DATA* spline, float* out, float t, int32_t guess);
bool spline_TimesNeverDecrease(const SPLINE_DATA* spline);
// A curve evaluated many times a step keeps a table of its segments (each
// segment's knot times, its two points and the tangents there),
// worked out once: spline_InterpolateTable then gives
// spline_InterpolateNear's bits without working them out again. Only for a
// cardinal curve (no control blocks, not straight) whose knot times never
// decrease: spline_SegmentTableFloats is 0 for any other.
uint32_t spline_SegmentTableFloats(const SPLINE_DATA* spline);
void spline_SegmentTableFill(const SPLINE_DATA* spline, float* table);
uint32_t spline_InterpolateTable(const SPLINE_DATA* spline, const float* table, float* out, float t, int32_t guess);

int32_t spline_FirstKnot(const SPLINE_DATA* spline);
int32_t spline_LastKnot(const SPLINE_DATA* spline);
// Stored points, plus the closing knot of a closed curve.
int32_t spline_KnotCount(const SPLINE_DATA* spline);
float spline_KnotTime(const SPLINE_DATA* spline, int32_t knot);
const float* spline_KnotData(const SPLINE_DATA* spline, int32_t knot);
const SPLINE_CONTROL* spline_KnotControl(const SPLINE_DATA* spline, int32_t knot);
// The parameter held inside the curve's span, or wrapped into it.
float spline_ClampTime(const SPLINE_DATA* spline, float t);
// The knot that starts the segment holding t (a knot's own time starts its segment).
int32_t spline_FindSegment(const SPLINE_DATA* spline, float t);
// 0..1 along the segment from knot i; 0 when its two knots share a time.
float spline_LocalTime(const SPLINE_DATA* spline, int32_t knot, float t);
// The positive remainder of a by p, in [0, p); 0 for a period that is not positive.
float spline_WrapTime(float a, float p);
