#include "foundation/memory.h"
#include "physics/track_zones.h"
#include "physics/track_zones_sample.h"
#include "scene/lightwave.h"
#include "scene/sample_oval.h"
#include "support/data_package.h"
#include "support/log_capture.h"
#include "support/test_object.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

class TrackZones : public ::testing::Test {
protected:
    LogCapture log;
    ZONE_SET set{};
    void TearDown() override
    {
        zone_SetFree(&set);
        zone_Exit();
        mem_FreeAll();
    }
};

// Squares wound as the zone objects draw them (interior on the inner side of
// each edge's turned normal): x0..x1 by z0..z1.
void square(float (&c)[4][2], float x0, float z0, float x1, float z1)
{
    const float corners[4][2] = {{x0, z0}, {x0, z1}, {x1, z1}, {x1, z0}};
    std::memcpy(c, corners, sizeof corners);
}

TEST_F(TrackZones, PointsInsideOutsideAndOnEdges)
{
    float a[4][2], b[4][2];
    square(a, 0, 0, 10, 10);
    square(b, 10, 0, 20, 10); // shares the edge x = 10
    const float tri[3][2] = {{30, 0}, {35, 10}, {40, 0}};
    ASSERT_TRUE(zone_AddQuad(&set, ZONE_PITSTART, a));
    ASSERT_TRUE(zone_AddQuad(&set, ZONE_RESET, b));
    ASSERT_TRUE(zone_AddTriangle(&set, ZONE_BLACKFLAG, tri));
    struct Case {
        float x, z;
        uint32_t mask, expected;
    } cases[] = {
        {5, 5, ~0u, 1u << ZONE_PITSTART},
        {15, 5, ~0u, 1u << ZONE_RESET},
        {10, 5, ~0u, 1u << ZONE_PITSTART}, // on the shared edge: the zone added first
        {10, 5, 1u << ZONE_RESET, 1u << ZONE_RESET},
        {0, 0, ~0u, 1u << ZONE_PITSTART}, // a corner is inside
        {5, 5, 0, 0},                     // mask 0
        {5, 5, 1u << ZONE_RESET, 0},
        {35, 5, ~0u, 1u << ZONE_BLACKFLAG},
        {31, 9, ~0u, 0}, // outside the triangle's slanted edge
        {-0.001f, 5, ~0u, 0},
        {25, 5, ~0u, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zone_FindIn(&set, c.x, c.z, c.mask), c.expected) << c.x << ", " << c.z << " mask " << c.mask;
    // Shared corners are one vertex each: 6 for the quads, 3 for the triangle.
    EXPECT_EQ(set.vertexCount, 9u);
    EXPECT_EQ(set.zones[1].corners[0], set.zones[0].corners[3]);
    EXPECT_EQ(set.zones[1].corners[1], set.zones[0].corners[2]);
    EXPECT_EQ(set.zoneCount, 3u);
}

TEST_F(TrackZones, UnknownSurfacesAnswerOnlyBit31)
{
    float a[4][2];
    square(a, 0, 0, 1, 1);
    ASSERT_TRUE(zone_AddQuad(&set, ZONE_OTHER, a));
    EXPECT_EQ(zone_FindIn(&set, 0.5f, 0.5f, 0x7FFFFFFFu), 0u);
    EXPECT_EQ(zone_FindIn(&set, 0.5f, 0.5f, 0x80000000u), 0x80000000u);
    ZONE_SET empty{};
    EXPECT_EQ(zone_FindIn(&empty, 0.5f, 0.5f, ~0u), 0u);
}

// The zone kinds a line meets, in order, driven a metre at a time from just
// before the last bend's pit-lane ramp round one lap.
std::vector<uint32_t> zonesAlong(float (*outward)(float))
{
    std::vector<uint32_t> met;
    const float from = OVAL_PIT_FROM - 30.0f;
    for (float s = from; s < from + oval_LapLength(); s += 1.0f) {
        float p[3];
        oval_Point(s, outward(s), p);
        const uint32_t found = zone_Find(p[0], p[2], ~0u);
        if (found && (met.empty() || met.back() != found))
            met.push_back(found);
    }
    return met;
}

TEST_F(TrackZones, SampleObjectLiesOnTheOvalsPitLaneAndLines)
{
    DataPackage pak;
    ASSERT_TRUE(pak.add("Data\\Location\\Ashvale\\Short\\trackzone.lwo", zone_SampleObject()));
    ASSERT_TRUE(zone_Init("Data\\Location\\Ashvale\\Short\\trackzone.lwo"));
    EXPECT_TRUE(log.contains("Init zones."));
    EXPECT_TRUE(log.contains("Loading zones."));
    EXPECT_TRUE(log.contains("Init zones OK."));
    ASSERT_EQ(zone_Current()->zoneCount, 7u);
    // The pit line changes onto the lane, passes its entry, box and exit and
    // changes back; the racing line meets only the two line changes.
    const std::vector<uint32_t> pit = {1u << ZONE_PITSPLINESTART, 1u << ZONE_PITSTART, 1u << ZONE_PITWAIT,
                                       1u << ZONE_PITEND, 1u << ZONE_PITSPLINEEND};
    EXPECT_EQ(zonesAlong(oval_PitLine), pit);
    const std::vector<uint32_t> racing = {1u << ZONE_PITSPLINESTART, 1u << ZONE_PITSPLINEEND};
    EXPECT_EQ(zonesAlong([](float) { return 0.0f; }), racing);
    // Nor does the track's outer edge reach into the lane's zones.
    EXPECT_EQ(zonesAlong([](float) { return OVAL_HALF_WIDTH - 1.0f; }), racing);
    EXPECT_EQ(zone_Find(25.0f, 0.0f, ~0u), 1u << ZONE_RESET);
    EXPECT_EQ(zone_Find(24.0f, 35.0f, ~0u), 1u << ZONE_BLACKFLAG);
    EXPECT_EQ(zone_Find(50.0f, -54.0f, 0), 0u);
    EXPECT_EQ(zone_Find(50.0f, -54.0f, 2), 2u);
    EXPECT_TRUE(zone_Exit());
    EXPECT_TRUE(log.contains("Zones Exit OK."));
    EXPECT_EQ(zone_Find(50.0f, -54.0f, 2), 0u);
}

TEST_F(TrackZones, ObjectsGiveKindsBySurfaceName)
{
    // Surfaces "reset", "Pitstart" (case counts) and "pitwaitr"; a five-corner
    // polygon never reaches the zones.
    TestObject object({0, 0, 0, 0, 0, 1, 1, 0, 1, 1, 0, 0, 5, 0, 5},
                      {{4, {0, 1, 2, 3}, 0}, {4, {0, 1, 2, 3}, 1}, {3, {0, 1, 2, 0}, 2}},
                      {"reset", "Pitstart", "pitwaitr"});
    LW_OBJECT o = object.record();
    DataPackage pak;
    ASSERT_TRUE(pak.add("z.lwo", lw_ObjectEncode(&o)));
    ASSERT_TRUE(zone_Init("z.lwo"));
    const ZONE_SET* z = zone_Current();
    ASSERT_EQ(z->zoneCount, 3u);
    EXPECT_EQ(z->zones[0].kind, ZONE_RESET);
    EXPECT_EQ(z->zones[1].kind, ZONE_OTHER);
    EXPECT_EQ(z->zones[2].kind, ZONE_PITWAITR);
    EXPECT_EQ(z->vertexCount, 4u);

    // An object without polygons is an empty set, and no failure.
    o.polygonCount = 0;
    ASSERT_TRUE(pak.add("empty.lwo", lw_ObjectEncode(&o)));
    EXPECT_TRUE(zone_Init("empty.lwo"));
    EXPECT_EQ(zone_Current()->zoneCount, 0u);

    log.clear();
    EXPECT_FALSE(zone_Init("missing.lwo"));
    EXPECT_TRUE(log.contains("Failed Loading zones."));
    EXPECT_EQ(zone_Current()->zoneCount, 0u);
}

} // namespace
