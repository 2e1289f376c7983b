#include "scene/world_collision_sample.h"

#include "foundation/sim_math.h"
#include "scene/sample_oval.h"
#include "scene/world_collision.h"

#include <cmath>

std::vector<uint8_t> wcol_SampleOval()
{
    constexpr uint32_t kSegments = 40;
    constexpr float kPi = 3.14159265f, kRadius = 40.0f, kStraight = 120.0f;
    const float arc = kPi * kRadius;
    const float total = 2.0f * kStraight + 2.0f * arc;
    std::vector<WCOL_SEGMENT> segments(kSegments);
    // Per segment: the floor, then the walls 6 m left and right of the line,
    // each facing the road. Solid is below the floor or beyond a wall, so
    // the tree tests them one after the other.
    constexpr uint32_t kNodes = 3;
    constexpr float kWall = 6.0f;
    constexpr uint32_t kWallSurface = 24;
    std::vector<WCOL_NODE> nodes(kSegments * kNodes);
    // The centre line's point and forward direction at a distance s along it,
    // from the start of the straight at x = +40.
    auto centre = [&](float s, float* x, float* z, float* fx, float* fz) {
        if (s < kStraight) {
            *x = kRadius, *z = -60.0f + s, *fx = 0.0f, *fz = 1.0f;
        } else if ((s -= kStraight) < arc) {
            const float a = s / kRadius;
            *x = kRadius * sim_Cos(a), *z = 60.0f + kRadius * sim_Sin(a);
            *fx = -sim_Sin(a), *fz = sim_Cos(a);
        } else if ((s -= arc) < kStraight) {
            *x = -kRadius, *z = 60.0f - s, *fx = 0.0f, *fz = -1.0f;
        } else {
            const float a = kPi + (s - kStraight) / kRadius;
            *x = kRadius * sim_Cos(a), *z = -60.0f + kRadius * sim_Sin(a);
            *fx = -sim_Sin(a), *fz = sim_Cos(a);
        }
    };
    for (uint32_t i = 0; i < kSegments; ++i) {
        // Evenly along the centre line.
        const float s = total * float(i) / float(kSegments);
        float x, z, fx, fz;
        centre(s, &x, &z, &fx, &fz);
        // A segment's walls are straight: they follow the line's direction
        // half way along the segment, 6 m either side of its middle point,
        // so that in a bend they stray from the curve by the least (under
        // half a metre here, where walls along the direction at the
        // segment's start cut nearly 2 m into the inside of the bend).
        float mx, mz, wx, wz;
        centre(std::fmod(s + total / float(2 * kSegments), total), &mx, &mz, &wx, &wz);
        const float middle = (mx - x) * -wz + (mz - z) * wx; // the middle's offset along (-wz, wx)
        WCOL_SEGMENT& seg = segments[i];
        seg = {};
        seg.origin[0] = x;
        seg.origin[2] = z;
        seg.edge[0] = -fz; // ahead of the line is the positive side
        seg.edge[1] = fx;
        seg.values[6] = 6.0f; // half the track's width, m
        seg.nodeCount = kNodes;
        seg.firstNode = uint16_t(i * kNodes);
        WCOL_NODE* n = &nodes[i * kNodes];
        n[0] = {};
        n[0].normal[1] = 1.0f;
        // A kerb across the road at the start of the first bend.
        n[0].surface = (i == 10 || i == 11) ? 0 : 1;
        n[0].lowerChild = 1;
        n[1] = {};
        n[1].normal[0] = wz; // the left wall faces right
        n[1].normal[2] = -wx;
        n[1].distance = -kWall - middle;
        n[1].surface = kWallSurface;
        n[1].lowerChild = 1;
        n[2] = {};
        n[2].normal[0] = -wz;
        n[2].normal[2] = wx;
        n[2].distance = -kWall + middle;
        n[2].surface = kWallSurface;
        // Where the pit lane widens the road, the outer wall runs along the
        // chord from the road's outer edge at the segment's start to that at
        // its end, moved out by half the edge's bulge beyond the chord at the
        // segment's middle: within half a metre of the curved edge all along,
        // and meeting the next segment's wall with hardly a step.
        const float next = total * float(i + 1) / float(kSegments);
        if (oval_OuterEdge(s) > kWall || oval_OuterEdge(next) > kWall) {
            const float half = (s + next) * 0.5f;
            float a[3], b[3], m[3];
            oval_Point(s, oval_OuterEdge(s), a);
            oval_Point(next, oval_OuterEdge(next), b);
            oval_Point(half, oval_OuterEdge(half), m);
            const float ux = b[0] - a[0], uz = b[2] - a[2];
            const float length = std::sqrt(ux * ux + uz * uz);
            n[2].normal[0] = -uz / length;
            n[2].normal[2] = ux / length;
            const float chord = n[2].normal[0] * (a[0] - x) + n[2].normal[2] * (a[2] - z);
            const float bulge = n[2].normal[0] * (m[0] - x) + n[2].normal[2] * (m[2] - z);
            n[2].distance = (chord + bulge) * 0.5f;
        }
    }
    WCOL_MAP map{};
    map.segmentCount = kSegments;
    map.nodeCount = kSegments * kNodes;
    map.flags = WCOL_CLOSED;
    map.segments = segments.data();
    map.nodes = nodes.data();
    return wcol_MapEncode(&map);
}

std::vector<uint8_t> wcol_SampleFlatRoad(float start, uint32_t count, uint32_t surface)
{
    std::vector<WCOL_SEGMENT> segments(count);
    std::vector<WCOL_NODE> nodes(count);
    for (uint32_t i = 0; i < count; ++i) {
        segments[i] = {};
        segments[i].origin[2] = start + 50.0f * float(i);
        segments[i].edge[0] = -1.0f; // ahead of the line is the positive side
        segments[i].nodeCount = 1;
        segments[i].firstNode = uint16_t(i);
        nodes[i] = {};
        nodes[i].normal[1] = 1.0f;
        nodes[i].surface = surface;
    }
    WCOL_MAP map{};
    map.segmentCount = count;
    map.nodeCount = count;
    map.segments = segments.data();
    map.nodes = nodes.data();
    return wcol_MapEncode(&map);
}
