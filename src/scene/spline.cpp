/*
 * Evaluates multi-channel keyframed curves, either straight from the stored points or from a table
 * of precomputed segments. A query brings the time onto the curve, picks the segment holding it,
 * turns the time into a fraction of that segment and blends its two end points, linearly or with
 * tangents. Run spline_Check first, since the evaluators do not repeat its tests. A table is sized
 * with spline_SegmentTableFloats and filled before spline_InterpolateTable reads it. No position
 * is remembered between calls, so the caller carries the segment guess.
 */
#include "scene/spline.h"

#include "foundation/error_reporter.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace {

// Info, time and control share one stride in bytes, so they can lie interleaved in the same
// records.
const uint8_t* pointBytes(const void* first, const SPLINE_DATA* s, int32_t point)
{
    return static_cast<const uint8_t*>(first) + size_t(point) * s->stride;
}

// The stored point behind a knot: the closing knot repeats point 0.
int32_t pointOf(const SPLINE_DATA* s, int32_t knot) { return uint32_t(knot) >= s->numPoints ? 0 : knot; }

struct Tangents {
    float m1, m2;
};

// A cardinal curve's tangents at a segment's two knots, from the points
// either side (a missing neighbour leaves the segment's own direction).
Tangents cardinalTangents(float p0, float p1, float p2, float p3, bool hasPrev, bool hasNext)
{
    const float d01 = p1 - p0, d12 = p2 - p1, d23 = p3 - p2;
    // With both neighbours present, m1 is half of p2 - p0: for p0 = 0, p1 = 1, p2 = 4 it is (1 +
    // 3) / 2 = 2.
    return {hasPrev ? (d01 + d12) / 2.0f : d12, hasNext ? (d12 + d23) / 2.0f : d12};
}

using spline_detail::Blend;
using spline_detail::blendGroup;
using spline_detail::blendOf;

// The knots either side of segment i, wrapped round on a closed curve; a
// missing one stands in as the segment's own end.
struct Neighbours {
    // Usable as knots only where the matching flag is set; on an open curve i0 is -1 for segment
    // 0.
    int32_t i0, i3;
    bool hasPrev, hasNext;
    const float *p0, *p3;
};
Neighbours neighboursOf(const SPLINE_DATA* spline, int32_t i, const float* p1, const float* p2)
{
    const int32_t n = spline_KnotCount(spline);
    int32_t i0 = i - 1, i3 = i + 2;
    if (spline->flags & SPLINE_FLAG_CLOSED) {
        if (i0 < 0)
            i0 += n;
        if (i3 >= n)
            i3 -= n;
    }
    const bool hasPrev = i0 >= 0, hasNext = i3 < n;
    return {i0, i3, hasPrev, hasNext, hasPrev ? spline_KnotData(spline, i0) : p1, hasNext ? spline_KnotData(spline, i3) : p2};
}

// The segment that holds t among the guess and the one after it, or -1.
int32_t guessedSegment(const SPLINE_DATA* spline, float t, int32_t guess)
{
    // The upper test is strict, so the curve's very last time matches no segment here and is left
    // to the search.
    const int32_t last = spline_LastKnot(spline);
    for (int32_t g = guess; g >= 0 && g <= guess + 1 && g + 1 <= last; ++g)
        if (spline_KnotTime(spline, g) <= t && t < spline_KnotTime(spline, g + 1))
            return g;
    return -1;
}

} // namespace

// The first failing test is the one reported, and the null test must stay first because the others
// read through spline. The order of the knot times is not covered; spline_TimesNeverDecrease tests
// that.
uint32_t spline_Check(const SPLINE_DATA* spline)
{
    const char* problem = nullptr;
    if (!spline)
        problem = LOG_NULL_POINTER;
    else if (!spline->info)
        problem = "Spline data info pointer is NULL";
    else if (spline->numPoints < 1)
        problem = "Must have atleast 1 controlpoint to perform spline interpolation";
    else if (spline->numInfo == 0)
        problem = "Must have atleast 1 info channel to perform spline interpolation";
    else if ((spline->flags & SPLINE_FLAG_TIME) && !spline->time)
        problem = "Spline data time pointer is NULL";
    else if ((spline->flags & SPLINE_FLAG_CONTROL) && !spline->control)
        problem = "Spline data control pointer is NULL";
    if (problem) {
        LOG_ERROR(problem);
        return 0;
    }
    return 1;
}

int32_t spline_FirstKnot(const SPLINE_DATA*) { return 0; }

int32_t spline_KnotCount(const SPLINE_DATA* spline)
{
    // Four points on a closed curve make five knots and four segments, the last running back to
    // point 0. SPLINE_FLAG_NO_CLOSE leaves that extra knot out.
    const bool closing = (spline->flags & SPLINE_FLAG_CLOSED) && !(spline->flags & SPLINE_FLAG_NO_CLOSE);
    return int32_t(spline->numPoints) + (closing ? 1 : 0);
}

int32_t spline_LastKnot(const SPLINE_DATA* spline) { return spline_KnotCount(spline) - 1; }

float spline_KnotTime(const SPLINE_DATA* spline, int32_t knot)
{
    if (!(spline->flags & SPLINE_FLAG_TIME))
        return float(knot);
    // The closing knot has no record of its own; reading a stored time for it would run past the
    // last point.
    if (uint32_t(knot) == spline->numPoints)
        return spline->endTime;
    float t;
    __builtin_memcpy(&t, pointBytes(spline->time, spline, knot), sizeof t);
    return t;
}

const float* spline_KnotData(const SPLINE_DATA* spline, int32_t knot)
{
    return reinterpret_cast<const float*>(pointBytes(spline->info, spline, pointOf(spline, knot)));
}

const SPLINE_CONTROL* spline_KnotControl(const SPLINE_DATA* spline, int32_t knot)
{
    return reinterpret_cast<const SPLINE_CONTROL*>(pointBytes(spline->control, spline, pointOf(spline, knot)));
}

float spline_WrapTime(float a, float p)
{
    // The negated test lets a NaN period return 0 along with zero and negative ones.
    if (!(p > 0.0f))
        return 0.0f;
    // The whole number of periods is taken with truncf rather than through an
    // integer, so a parameter of any size (or none at all) is still defined.
    float r;
    if (a >= 0.0f) {
        float q = std::trunc(a / p);
        r = a - q * p;
    } else {
        float q = std::trunc(-a / p);
        r = a + q * p;
        // A negative remainder moves up one period: a = -9, p = 4 gives q = 2, r = -1, then 3. An
        // exact multiple such as -8 stays at 0, where adding p would give 4, outside the period.
        if (r != 0.0f)
            r += p;
    }
    // Rounding can land a hair outside the period.
    if (!(r >= 0.0f && r < p))
        r = 0.0f;
    return r;
}

namespace {

// The parameter brought onto a curve whose knot times run from t0 to tE.
float clampBetween(uint32_t flags, float t0, float tE, float t)
{
    // The wrapped range excludes tE, so on knots 0 to 4 a time of 4 becomes 0.
    if (flags & SPLINE_FLAG_WRAP)
        return spline_WrapTime(t - t0, tE - t0) + t0;
    if (t < t0)
        t = t0;
    // On a curve ending at 4, a time of 4.5 becomes 3.999, while exactly 4 is kept and reaches the
    // end of the last segment.
    if (t > tE)
        t = tE - 0.001f;
    return t;
}

} // namespace

float spline_ClampTime(const SPLINE_DATA* spline, float t)
{
    return clampBetween(spline->flags, spline_KnotTime(spline, 0), spline_KnotTime(spline, spline_LastKnot(spline)),
                        t);
}

int32_t spline_FindSegment(const SPLINE_DATA* spline, float t)
{
    // Binary search, which needs times that never decrease. With knots at 0 to 4 and t = 2.5, lo
    // moves to 2, hi to 3, and segment 2 is returned. The outer knots are not tested, so a time
    // outside the curve gets the first or last segment.
    int32_t lo = 0, hi = spline_LastKnot(spline);
    while (lo + 1 < hi) {
        int32_t mid = (lo + hi) / 2;
        if (spline_KnotTime(spline, mid) <= t)
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

float spline_LocalTime(const SPLINE_DATA* spline, int32_t knot, float t)
{
    const float t1 = spline_KnotTime(spline, knot);
    const float span = spline_KnotTime(spline, knot + 1) - t1;
    // A segment between knots of equal time yields its start instead of a division by zero.
    return span == 0.0f ? 0.0f : (t - t1) / span;
}

bool spline_TimesNeverDecrease(const SPLINE_DATA* spline)
{
    // The negated comparison makes a NaN time fail too, while equal times pass.
    for (int32_t k = spline_FirstKnot(spline); k < spline_LastKnot(spline); ++k)
        if (!(spline_KnotTime(spline, k) <= spline_KnotTime(spline, k + 1)))
            return false;
    return true;
}

uint32_t spline_Interpolate(const SPLINE_DATA* spline, float* out, float t)
{
    return spline_InterpolateNear(spline, out, t, -1);
}

// Trying the guessed segment and the one after it saves the search when time advances in small
// steps. With ordered times a wrong guess costs speed only; -1 goes straight to the search.
bool spline_InterpolateNear(const SPLINE_DATA* spline, float* out, float t, int32_t guess)
{
    const int32_t channels = spline->numInfo;
    if (spline->numPoints == 1) {
        const float* p = spline_KnotData(spline, 0);
        for (int32_t c = 0; c < channels; ++c)
            out[c] = p[c];
        return true;
    }
    t = spline_ClampTime(spline, t);
    int32_t i = guessedSegment(spline, t, guess);
    if (i < 0)
        i = spline_FindSegment(spline, t);
    const float u = spline_LocalTime(spline, i, t);
    const float* p1 = spline_KnotData(spline, i);
    const float* p2 = spline_KnotData(spline, i + 1);

    bool linear = (spline->flags & SPLINE_FLAG_LINEAR) || spline->numPoints < 3;
    // Bit 0 in the control of the knot that ends the segment makes the segment straight. For the
    // closing segment that is point 0's control.
    if (!linear && (spline->flags & SPLINE_FLAG_CONTROL))
        linear = spline_KnotControl(spline, i + 1)->flags & 1;
    if (linear) {
        for (int32_t c = 0; c < channels; ++c)
            out[c] = p1[c] + (p2[c] - p1[c]) * u;
        return true;
    }

    const Neighbours nb = neighboursOf(spline, i, p1, p2);
    const bool hasPrev = nb.hasPrev, hasNext = nb.hasNext;
    const float *p0 = nb.p0, *p3 = nb.p3;
    const int32_t i0 = nb.i0, i3 = nb.i3;

    const Blend b = blendOf(u);
    const float h1 = b.h1, h2 = b.h2, h3 = b.h3, h4 = b.h4;

    if (!(spline->flags & SPLINE_FLAG_CONTROL)) {
        for (int32_t c = 0; c < channels; ++c) {
            const Tangents m = cardinalTangents(p0[c], p1[c], p2[c], p3[c], hasPrev, hasNext);
            out[c] = h1 * p1[c] + h2 * p2[c] + h3 * m.m1 + h4 * m.m2;
        }
        return true;
    }

    const SPLINE_CONTROL* k1 = spline_KnotControl(spline, i);
    const SPLINE_CONTROL* k2 = spline_KnotControl(spline, i + 1);
    // Zero tension, continuity and bias make all four weights 1. A tension of 1 makes a knot's
    // weights 0, which flattens the tangent there.
    const float a1 = (1.0f - k1->tension) * (1.0f + k1->continuity) * (1.0f + k1->bias);
    const float b1 = (1.0f - k1->tension) * (1.0f - k1->continuity) * (1.0f - k1->bias);
    const float a2 = (1.0f - k2->tension) * (1.0f - k2->continuity) * (1.0f + k2->bias);
    const float b2 = (1.0f - k2->tension) * (1.0f + k2->continuity) * (1.0f - k2->bias);
    const float ti = spline_KnotTime(spline, i), ti1 = spline_KnotTime(spline, i + 1);
    const float d = ti1 - ti;
    // Neighbour spacings of zero (repeated knot times) give no scaling rather
    // than a division by zero.
    float g1 = 0.0f, g2 = 0.0f;
    // The segment's share of the time from the previous knot to its end: with knots at 0, 1 and 3,
    // the segment from 1 to 3 has d = 2, span = 3 and g1 = 2/3.
    if (hasPrev) {
        const float span = ti1 - spline_KnotTime(spline, i0);
        g1 = span == 0.0f ? 0.0f : d / span;
    }
    if (hasNext) {
        const float span = spline_KnotTime(spline, i3) - ti;
        g2 = span == 0.0f ? 0.0f : d / span;
    }
    for (int32_t c = 0; c < channels; ++c) {
        const float d01 = p1[c] - p0[c], d12 = p2[c] - p1[c], d23 = p3[c] - p2[c];
        const float m1 = hasPrev ? g1 * a1 * d01 + b1 * d12 : (a1 + b1) * d12 / 2.0f;
        const float m2 = hasNext ? g2 * (a2 * d12 + b2 * d23) : (a2 + b2) * d12 / 2.0f;
        out[c] = h1 * p1[c] + h2 * p2[c] + h3 * m1 + h4 * m2;
    }
    return true;
}

namespace {

using spline_detail::kSegmentHead;
using spline_detail::kTableHead;
// Rounds the channels up to a multiple of four, so 3 take 4 lanes and 6 take 8.
uint32_t laneCount(const SPLINE_DATA* spline) { return (uint32_t(spline->numInfo) + 3u) & ~3u; }
uint32_t segmentFloats(const SPLINE_DATA* spline) { return kSegmentHead + 4 * laneCount(spline); }

} // namespace

uint32_t spline_SegmentTableFloats(const SPLINE_DATA* spline)
{
    // A size of 0 means the curve gets no table: the table holds cardinal tangents only, which
    // single-point, linear and control curves do not use.
    if (spline->numPoints < 3 || spline->numInfo < 1 ||
        (spline->flags & (SPLINE_FLAG_LINEAR | SPLINE_FLAG_CONTROL)) || !spline_TimesNeverDecrease(spline))
        return 0;
    return kTableHead + uint32_t(spline_LastKnot(spline)) * segmentFloats(spline);
}

// Call only when spline_SegmentTableFloats is nonzero, with room for that many floats, because the
// head is written regardless. Points and times are copied, so a changed spline needs a new fill.
void spline_SegmentTableFill(const SPLINE_DATA* spline, float* table)
{
    const int32_t channels = spline->numInfo;
    const uint32_t lanes = laneCount(spline);
    // Clears the padding lanes as well, which the channel loop below never writes.
    std::fill(table, table + spline_SegmentTableFloats(spline), 0.0f);
    table[0] = spline_KnotTime(spline, 0);
    table[1] = spline_KnotTime(spline, spline_LastKnot(spline));
    for (int32_t i = 0; i < spline_LastKnot(spline); ++i) {
        float* e = table + kTableHead + size_t(i) * segmentFloats(spline);
        e[0] = spline_KnotTime(spline, i);
        e[1] = spline_KnotTime(spline, i + 1);
        const float* p1 = spline_KnotData(spline, i);
        const float* p2 = spline_KnotData(spline, i + 1);
        const Neighbours nb = neighboursOf(spline, i, p1, p2);
        const bool hasPrev = nb.hasPrev, hasNext = nb.hasNext;
        const float *p0 = nb.p0, *p3 = nb.p3;
        // Four rows follow the segment's head: start, end and the two tangents. Six channels put
        // them at 0, 8, 16 and 24.
        float* f = e + kSegmentHead;
        for (int32_t c = 0; c < channels; ++c) {
            const Tangents m = cardinalTangents(p0[c], p1[c], p2[c], p3[c], hasPrev, hasNext);
            f[c] = p1[c];
            f[lanes + c] = p2[c];
            f[2 * lanes + c] = m.m1;
            f[3 * lanes + c] = m.m2;
        }
    }
}

void spline_InterpolateTable(const SPLINE_DATA* spline, const float* table, float* out, float t, int32_t guess)
{
    const float clamped = clampBetween(spline->flags, table[0], table[1], t);
    const uint32_t size = segmentFloats(spline);
    const int32_t last = spline_LastKnot(spline);
    const float* e = nullptr;
    for (int32_t g = guess; g >= 0 && g <= guess + 1 && g + 1 <= last && !e; ++g) {
        const float* at = table + kTableHead + size_t(g) * size;
        if (at[0] <= clamped && clamped < at[1])
            e = at;
    }
    // Only the guess and its successor are looked up in the table. Any other time takes the slower
    // path, which gets the original t because it does its own clamping.
    if (!e) {
        spline_InterpolateNear(spline, out, t, guess);
        return;
    }
    const Blend b = blendOf(spline_detail::localTime(e, clamped));
    const uint32_t lanes = laneCount(spline);
    const uint32_t channels = uint32_t(spline->numInfo);
    const float* f = e + kSegmentHead;
    for (uint32_t c0 = 0; c0 < lanes; c0 += 4) {
        float v[4];
        blendGroup(f + c0, b, v, lanes);
        // Each group blends four lanes, but only real channels are copied: with six, the second
        // group writes out[4] and out[5] and drops the padding, which could overrun out.
        for (uint32_t k = 0; k < 4 && c0 + k < channels; ++k)
            out[c0 + k] = v[k];
    }
}

bool spline_TableTakesPoint3(const SPLINE_DATA* spline, const float* table)
{
    // The null test must precede the reads of table. The bit comparison accepts +0 but not -0;
    // from such a start, wrapping depends on table[1] alone. The last comparison rejects an
    // infinite or NaN end.
    return table && spline->numInfo == 3 && segmentFloats(spline) == spline_detail::kPoint3Floats &&
           spline_SegmentTableFloats(spline) && (spline->flags & SPLINE_FLAG_WRAP) &&
           std::bit_cast<uint32_t>(table[0]) == 0u && table[1] <= std::numeric_limits<float>::max();
}
