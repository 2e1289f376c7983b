// Multi-channel key curves: a row of control points with the same number of
// float channels each, optionally a time and a tension/continuity/bias block
// per point. Cameras, scene animation, the collision map's path and the
// computer drivers all evaluate through here. The module owns no memory: the
// caller keeps the record and the point data.
#pragma once
#include <cstddef>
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
// Always true.
bool spline_InterpolateNear(const SPLINE_DATA* spline, float* out, float t, int32_t guess);
bool spline_TimesNeverDecrease(const SPLINE_DATA* spline);
// A curve evaluated many times a step keeps a table of its segments (each
// segment's knot times, its two points and the tangents there),
// worked out once: spline_InterpolateTable then gives
// spline_InterpolateNear's bits without working them out again. Only for a
// cardinal curve (no control blocks, not straight) whose knot times never
// decrease: spline_SegmentTableFloats is 0 for any other.
uint32_t spline_SegmentTableFloats(const SPLINE_DATA* spline);
void spline_SegmentTableFill(const SPLINE_DATA* spline, float* table);
void spline_InterpolateTable(const SPLINE_DATA* spline, const float* table, float* out, float t, int32_t guess);
// Whether spline_TablePoint3 may stand in for spline_InterpolateTable on this
// curve and table: three channels, wrapping, the first knot at +0.
bool spline_TableTakesPoint3(const SPLINE_DATA* spline, const float* table);
// spline_InterpolateTable's bits on such a curve where they come the short
// way (t inside the span, held by the guessed segment or the one after it);
// false, with nothing written, where they need the whole look-up. Inline: the
// drivers look up points on their lines many times a car every step, and the
// call and the curve's flags cost as much as the blend.
inline bool spline_TablePoint3(const float* table, int32_t lastKnot, float* out, float t, int32_t guess);

namespace spline_detail {

// The table starts with the first and the last knot's times (and two floats
// of padding); then each segment's entry: its two knots' times (and two of
// padding), then the two points and the two tangents, each a group of the
// channels padded with zeros to a multiple of four, so one segment's
// channels blend four at a time, each channel's sum as the search's own.
constexpr uint32_t kTableHead = 4;
constexpr uint32_t kSegmentHead = 4;
constexpr uint32_t kPoint3Floats = kSegmentHead + 4 * 4; // an entry of up to four channels

struct Blend {
    float h1, h2, h3, h4;
};

// The cubic Hermite weights of the two points and the two tangents at u.
inline Blend blendOf(float u)
{
    const float u2 = u * u, u3 = u2 * u;
    const float h2 = 3.0f * u2 - 2.0f * u3;
    return {1.0f - h2, h2, u3 - 2.0f * u2 + u, u3 - u2};
}

// Four channels of a segment's entry at u: the points and tangents lie a
// group of lanes apart.
template <uint32_t FixedLanes = 0>
inline void blendGroup(const float* g, const Blend& b, float* v, uint32_t lanes = FixedLanes)
{
    if (FixedLanes)
        lanes = FixedLanes;
    for (uint32_t k = 0; k < 4; ++k)
        v[k] = b.h1 * g[k] + b.h2 * g[lanes + k] + b.h3 * g[2 * lanes + k] + b.h4 * g[3 * lanes + k];
}

// u along a segment's entry, as spline_LocalTime.
inline float localTime(const float* e, float t)
{
    const float span = e[1] - e[0];
    return span == 0.0f ? 0.0f : (t - e[0]) / span;
}

} // namespace spline_detail

inline bool spline_TablePoint3(const float* table, int32_t lastKnot, float* out, float t, int32_t guess)
{
    using namespace spline_detail;
    // As the look-up's clamp: a parameter inside the span is its own answer.
    if (!(t > 0.0f && t < table[1]))
        return false;
    const float* e = nullptr;
    for (int32_t g = guess; g >= 0 && g <= guess + 1 && g + 1 <= lastKnot && !e; ++g) {
        const float* at = table + kTableHead + std::size_t(g) * kPoint3Floats;
        if (at[0] <= t && t < at[1])
            e = at;
    }
    if (!e)
        return false;
    float v[4];
    blendGroup<4>(e + kSegmentHead, blendOf(localTime(e, t)), v);
    out[0] = v[0];
    out[1] = v[1];
    out[2] = v[2];
    return true;
}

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
