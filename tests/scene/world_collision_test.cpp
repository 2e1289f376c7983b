#include "foundation/memory.h"
#include "scene/sample_oval.h"
#include "scene/world_collision.h"
#include "scene/world_collision_sample.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

class WorldCollision : public ::testing::Test {
protected:
    LogCapture log;
    WCOL_MAP* map = nullptr;
    std::vector<uint8_t> bytes;

    void load(std::vector<uint8_t> b)
    {
        bytes = std::move(b);
        map = wcol_MapInit(bytes.data(), uint32_t(bytes.size()));
    }
    void TearDown() override
    {
        wcol_MapFree(map);
        mem_FreeAll();
    }
};

WCOL_QUERY query(float x, float y, float z, float dx, float dy, float dz, int32_t segment)
{
    WCOL_QUERY q{};
    q.point[0] = x, q.point[1] = y, q.point[2] = z;
    q.direction[0] = dx, q.direction[1] = dy, q.direction[2] = dz;
    q.levelLimit = 32;
    q.segment = segment;
    return q;
}

TEST_F(WorldCollision, SampleOvalMeasuresItsLap)
{
    load(wcol_SampleOval());
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->segmentCount, 40u);
    EXPECT_EQ(map->flags, uint32_t(WCOL_CLOSED));
    EXPECT_NEAR(wcol_GetTotalLength(map), 491.3f, 4.913f);
    EXPECT_EQ(wcol_GetDistanceAt(map, -1), 0.0f);
    EXPECT_EQ(wcol_GetDistanceAt(map, 0), 0.0f);
    EXPECT_EQ(wcol_GetDistanceAt(map, 40), wcol_GetTotalLength(map));
    for (int32_t i = 1; i < 40; ++i)
        EXPECT_GT(wcol_GetDistanceAt(map, i), wcol_GetDistanceAt(map, i - 1)) << i;
    // The path spline runs through the origins at their distances, and wraps.
    float p[3];
    wcol_SplineEvaluate(map, wcol_GetDistanceAt(map, 5), p);
    EXPECT_NEAR(p[0], map->segments[5].origin[0], 1e-3f);
    EXPECT_NEAR(p[2], map->segments[5].origin[2], 1e-3f);
    wcol_SplineEvaluate(map, wcol_GetDistanceAt(map, 5) + wcol_GetTotalLength(map), p);
    EXPECT_NEAR(p[2], map->segments[5].origin[2], 1e-2f);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(WorldCollision, RaysAgainstTheFloor)
{
    load(wcol_SampleOval());
    ASSERT_NE(map, nullptr);
    const WCOL_SEGMENT& s3 = map->segments[3];
    // One below the floor, looking down: the floor is one behind the ray.
    WCOL_QUERY q = query(s3.origin[0], -1.0f, s3.origin[2] + 2.0f, 0, -1, 0, 3);
    wcol_Query(map, &q);
    EXPECT_EQ(q.surface, 1);
    EXPECT_EQ(q.node, &map->nodes[s3.firstNode]);
    EXPECT_FLOAT_EQ(q.distance, -1.0f);
    EXPECT_FLOAT_EQ(q.normalAlong, -1.0f);
    EXPECT_EQ(q.segment, 3);
    EXPECT_FLOAT_EQ(q.point[2], 2.0f); // left relative to the segment

    struct Case {
        const char* what;
        float y, dx, dy, dz;
        int32_t levelLimit;
    } misses[] = {
        {"above the floor", 0.5f, 0, -1, 0, 32},
        {"parallel to the floor", -1.0f, 1, 0, 0, 32},
        {"nearly parallel", -1.0f, 1, -0.000001f, 0, 32},
        {"surface not below the level limit", -1.0f, 0, -1, 0, 1},
    };
    for (const Case& c : misses) {
        WCOL_QUERY m = query(s3.origin[0], c.y, s3.origin[2] + 2.0f, c.dx, c.dy, c.dz, 3);
        m.levelLimit = c.levelLimit;
        wcol_Query(map, &m);
        EXPECT_EQ(m.surface, -1) << c.what;
    }
}

TEST_F(WorldCollision, SampleOvalWallsFollowTheBendsAndThePitLane)
{
    load(wcol_SampleOval());
    ASSERT_NE(map, nullptr);
    // Points half a metre inside the road's edges are on the road all the
    // way round, points half a metre beyond them are inside a wall; in the
    // bends too, at the start, middle and end of every segment (segment
    // walls are straight, the bends are not). The road reaches 6 m either
    // side of the centre line, and on the outside as far as the pit lane's
    // edge where the lane runs beside the track.
    const float lap = oval_LapLength();
    for (uint32_t k = 0; k < 4 * 40; ++k) {
        const float at = lap * (float(k) + 0.5f) / 160.0f;
        float centre[3], out[3];
        oval_Point(at, 0.0f, centre);
        oval_Point(at, 1.0f, out);
        const float ox = out[0] - centre[0], oz = out[2] - centre[2]; // outward, unit
        const int32_t segment = int32_t(at / lap * 40.0f);
        for (const float side : {1.0f, -1.0f}) {
            const float edge = side > 0.0f ? oval_OuterEdge(at) : OVAL_HALF_WIDTH;
            const float ax = ox * side, az = oz * side; // across the road
            WCOL_QUERY road = query(centre[0] + (edge - 0.5f) * ax, 0.5f, centre[2] + (edge - 0.5f) * az, ax, 0.0f,
                                    az, segment);
            wcol_Query(map, &road);
            EXPECT_EQ(road.surface, -1) << "at " << at << " side " << side;
            WCOL_QUERY wall = query(centre[0] + (edge + 0.5f) * ax, 0.5f, centre[2] + (edge + 0.5f) * az, ax, 0.0f,
                                    az, segment);
            wcol_Query(map, &wall);
            EXPECT_EQ(wall.surface, 24) << "at " << at << " side " << side;
        }
    }
}

TEST_F(WorldCollision, SegmentsFoundAlongThePath)
{
    load(wcol_SampleOval());
    ASSERT_NE(map, nullptr);
    const WCOL_SEGMENT* s = map->segments;
    WCOL_QUERY q = query(s[7].origin[0] + 1.0f, 0, s[7].origin[2] + 0.5f, 0, -1, 0, 12);
    wcol_FindNearest(map, &q);
    EXPECT_EQ(q.segment, 7);
    WCOL_QUERY far = query(5000.0f, 0, 0, 0, -1, 0, 12);
    wcol_FindNearest(map, &far);
    EXPECT_EQ(far.segment, 12); // nothing within 1000 m

    struct Case {
        const char* what;
        int32_t from;
        int32_t segment; // the point lies just after this segment's origin
        int32_t expected;
    } cases[] = {
        {"forward over the end", 37, 0, 0},
        {"backward over the start", 2, 39, 39},
        {"already there", 20, 20, 20},
        {"several back", 25, 21, 21},
    };
    for (const Case& c : cases) {
        const WCOL_SEGMENT& seg = s[c.segment];
        // A step ahead along the segment's own direction (edge turned back).
        WCOL_QUERY side =
            query(seg.origin[0] + seg.edge[1] * 0.5f, 0, seg.origin[2] - seg.edge[0] * 0.5f, 0, -1, 0, c.from);
        wcol_SideTest(map, &side);
        EXPECT_EQ(side.segment, c.expected) << c.what;
        EXPECT_EQ(wcol_CheckSideNearby(map, &side), 1u) << c.what;
    }
    WCOL_QUERY out = query(0, 0, 0, 0, -1, 0, 40);
    EXPECT_EQ(wcol_CheckSideNearby(map, &out), 0u);
    out.segment = -1;
    EXPECT_EQ(wcol_CheckSideNearby(map, &out), 0u);
    wcol_Query(map, &out); // no seeded segment: no hit, no reads outside the map
    EXPECT_EQ(out.surface, -1);
}

// A straight of three segments 10 m apart along +z, one floor node each, and
// one obstacle in segment 1, half a metre past its origin.
struct SmallMap {
    std::vector<WCOL_SEGMENT> segments = std::vector<WCOL_SEGMENT>(3);
    std::vector<WCOL_NODE> nodes = std::vector<WCOL_NODE>(3);
    std::vector<WCOL_OBSTACLE> obstacles = std::vector<WCOL_OBSTACLE>(1);

    SmallMap()
    {
        for (uint16_t i = 0; i < 3; ++i) {
            segments[i] = {};
            segments[i].origin[2] = 10.0f * i;
            segments[i].edge[0] = -1.0f;
            segments[i].nodeCount = 1;
            segments[i].firstNode = i;
            nodes[i] = {};
            nodes[i].normal[1] = 1.0f;
            nodes[i].surface = 2;
        }
        segments[1].obstacleCount = 1;
        obstacles[0] = {{0.0f, 0.5f}, 1.0f, 1.0f, 5};
    }
    std::vector<uint8_t> encode()
    {
        WCOL_MAP m{};
        m.segmentCount = uint32_t(segments.size());
        m.nodeCount = uint32_t(nodes.size());
        m.obstacleCount = uint32_t(obstacles.size());
        m.segments = segments.data();
        m.nodes = nodes.data();
        m.obstacles = obstacles.data();
        return wcol_MapEncode(&m);
    }
};

TEST_F(WorldCollision, ObstaclesAnswerWhenNoPlaneIsHit)
{
    SmallMap small;
    load(small.encode());
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->obstacleCount, 1u);
    // Moving along +x from inside the circle of radius 1 round segment 1's origin.
    WCOL_QUERY q = query(0.9f, 1.0f, 10.5f, 1, 0, 0, 1);
    wcol_Query(map, &q);
    EXPECT_EQ(q.surface, 5);
    EXPECT_NEAR(q.distance, -1.9f, 1e-5f);
    EXPECT_NEAR(q.normalAlong, -1.0f, 1e-5f);
    ASSERT_NE(q.contact, nullptr);
    EXPECT_NEAR(q.contact[0], -1.0f, 1e-5f);
    EXPECT_EQ(q.contact[1], 0.0f);
    EXPECT_NEAR(q.contact[2], 0.0f, 1e-5f);
    // Each hit takes the next contact entry.
    WCOL_QUERY again = query(0.9f, 1.0f, 10.5f, 1, 0, 0, 1);
    wcol_Query(map, &again);
    EXPECT_NE(again.contact, q.contact);
    // An obstacle at or above the level limit is not there.
    WCOL_QUERY low = query(0.9f, 1.0f, 10.5f, 1, 0, 0, 1);
    low.levelLimit = 5;
    wcol_Query(map, &low);
    EXPECT_EQ(low.surface, -1);
    // Far from the circle nothing is hit.
    WCOL_QUERY clear = query(4.0f, 1.0f, 10.5f, 1, 0, 0, 1);
    wcol_Query(map, &clear);
    EXPECT_EQ(clear.surface, -1);
}

// The query in two halves, the direction filled in only when the start asks
// for it, answers as the whole query does: above and below the floor, by the
// walls, inside and outside an obstacle's circle. Where the start says done,
// the whole query hits nothing whatever the direction.
TEST_F(WorldCollision, SplitQueryAnswersAsTheWholeOne)
{
    SmallMap small;
    load(small.encode());
    ASSERT_NE(map, nullptr);
    struct Case {
        float x, y, z;
        uint32_t need;
    };
    const Case cases[] = {
        {0.0f, 1.0f, 5.0f, WCOL_QUERY_DONE},       // above the floor, no obstacle in segment 0
        {0.0f, -0.2f, 5.0f, WCOL_QUERY_PLANES},    // below it
        {0.9f, 1.0f, 10.5f, WCOL_QUERY_OBSTACLES}, // inside the circle, above the floor
        {4.0f, 1.0f, 10.5f, WCOL_QUERY_OBSTACLES}, // outside it: asked, nothing hit
        {0.0f, -0.3f, 10.5f, WCOL_QUERY_PLANES},   // below the floor where the obstacle stands
        {0.0f, 1.0f, 25.0f, WCOL_QUERY_DONE},
    };
    const float directions[][3] = {{0, -1, 0}, {1, 0, 0}, {0, 0.6f, -0.8f}};
    for (const Case& c : cases)
        for (const float* d : directions) {
            WCOL_QUERY whole = query(c.x, c.y, c.z, d[0], d[1], d[2], 0);
            wcol_Query(map, &whole);
            WCOL_QUERY split = query(c.x, c.y, c.z, 0, 0, 0, 0);
            const uint32_t need = wcol_QueryStart(map, &split);
            EXPECT_EQ(need, c.need) << c.x << " " << c.y << " " << c.z;
            std::copy(d, d + 3, split.direction);
            wcol_QueryFinish(map, &split, need);
            EXPECT_EQ(split.segment, whole.segment);
            EXPECT_EQ(split.surface, whole.surface) << c.x << " " << c.y << " " << c.z;
            EXPECT_EQ(split.node, whole.node);
            if (whole.surface >= 0) {
                EXPECT_EQ(split.distance, whole.distance);
                EXPECT_EQ(split.normalAlong, whole.normalAlong);
            }
            if (need == WCOL_QUERY_DONE)
                EXPECT_EQ(whole.surface, -1);
        }
}

TEST_F(WorldCollision, DamagedMapsAreRefused)
{
    SmallMap good;
    const std::vector<uint8_t> base = good.encode();
    auto patched = [&](size_t offset, std::vector<uint8_t> with) {
        std::vector<uint8_t> b = base;
        std::memcpy(b.data() + offset, with.data(), with.size());
        return b;
    };
    auto le32 = [](uint32_t v) {
        return std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    };
    auto le16 = [](uint16_t v) { return std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8)}; };
    const size_t node0 = WCOL_HEADER_SIZE + 3 * WCOL_SEGMENT_SIZE;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* message;
    } cases[] = {
        {"version", patched(20, {'v', '1', '.', '5'}), "Collisionmap is created with\tincompatible version number"},
        {"tag", patched(12, {'W', 'C', 'O', 'L', '_', 'P', 'S'}), "Collisionmap is not created for the PC platform"},
        {"header cut", std::vector<uint8_t>(base.begin(), base.begin() + 30), "truncated header"},
        {"no segments", patched(0, le32(0)), "no segments"},
        {"segments past the end", patched(0, le32(0x40000000)), "counts larger than the file"},
        {"nodes past the end", patched(4, le32(100)), "counts larger than the file"},
        {"segment nodes out of range", patched(WCOL_HEADER_SIZE + 62, le16(3)), "segment nodes out of range"},
        {"segment obstacles out of range", patched(WCOL_HEADER_SIZE + 64, le16(2)), "segment obstacles out of range"},
        {"child before the first node", patched(node0 + 16, le32(0xFFFF0000)), "node child out of range"},
        {"child past the last node", patched(node0 + 2 * WCOL_NODE_SIZE + 16, le32(1)), "node child out of range"},
        {"cyclic children",
         [&] {
             auto b = patched(node0 + 16, le32(1)); // node 0: lower child + 1
             auto c = le32(0xFFFF);                 // node 1: lower child - 1
             std::memcpy(b.data() + node0 + WCOL_NODE_SIZE + 16, c.data(), 4);
             return b;
         }(),
         "node children form a cycle"},
    };
    for (const Case& c : cases) {
        log.clear();
        WCOL_MAP* refused = wcol_MapInit(c.bytes.data(), uint32_t(c.bytes.size()));
        EXPECT_EQ(refused, nullptr) << c.what;
        wcol_MapFree(refused);
        EXPECT_TRUE(log.contains(c.message)) << c.what;
        EXPECT_TRUE(log.contains("Error!!")) << c.what;
    }
    EXPECT_EQ(wcol_MapInit(nullptr, 0), nullptr);
    // Every cut of a good map is refused or read within its bytes.
    for (size_t n = 0; n < base.size(); ++n) {
        std::vector<uint8_t> cut(base.begin(), base.begin() + long(n));
        WCOL_MAP* m = wcol_MapInit(cut.data(), uint32_t(n));
        wcol_MapFree(m);
    }
}

TEST_F(WorldCollision, TreeWalkFollowsChildrenToTheAcceptedPlane)
{
    // Segment 0 of the small map gets a wall: node 0 a floor whose negative
    // side leads (upper child +1) to a wall facing -x at x = 2. Solid is
    // below the floor and beyond the wall.
    SmallMap small;
    small.nodes.insert(small.nodes.begin() + 1, WCOL_NODE{});
    small.segments[0].nodeCount = 2;
    small.segments[1].firstNode = 2;
    small.segments[2].firstNode = 3;
    small.nodes[0].upperChild = 1;
    small.nodes[1] = {};
    small.nodes[1].normal[0] = -1.0f;
    small.nodes[1].distance = -2.0f;
    small.nodes[1].surface = 26;
    load(small.encode());
    ASSERT_NE(map, nullptr);
    // Below the floor and past the wall, moving +x: the wall, 0.5 behind.
    WCOL_QUERY q = query(2.5f, -3.0f, 1.0f, 1, 0, 0, 0);
    wcol_Query(map, &q);
    EXPECT_EQ(q.surface, 26);
    EXPECT_EQ(q.node, &map->nodes[1]);
    EXPECT_FLOAT_EQ(q.distance, -0.5f);
    // Moving down instead: the floor, 3 behind; the wall is parallel.
    WCOL_QUERY down = query(2.5f, -3.0f, 1.0f, 0, -1, 0, 0);
    wcol_Query(map, &down);
    EXPECT_EQ(down.surface, 2);
    EXPECT_FLOAT_EQ(down.distance, -3.0f);
    // Below the floor but before the wall is not inside: nothing is hit.
    WCOL_QUERY open = query(1.0f, -3.0f, 1.0f, 0, -1, 0, 0);
    wcol_Query(map, &open);
    EXPECT_EQ(open.surface, -1);
}

} // namespace
