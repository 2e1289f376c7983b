/*
 * Checks the racing line built from motion texts, and the order of cars kept along it. Most tests
 * first load a main and a pit line with init() and then query the shared paths behind
 * ai_MainPath() and ai_PitPath() by lap distance. The race tests put cars down at chosen distances
 * in the global RaceSetup, run ai_UpdateRaceOrder() and read the linked order back. That order
 * carries over from one update to the next, so the sequence of placements within a test matters.
 */
#include "ai/racing_line.h"
#include "line_fixture.h"
#include "physics/telemetry_sample.h"
#include "race/race_setup_detail.h"
#include "scene/records.h"

#include <cmath>
#include <cstring>
#include <limits>

// Returns what ai_Init gives: 1 for a complete load, 0 for a refused one. Tests may change
// mainText or pitText and call it again.
uint32_t LineTest::init()
{
    // The load overwrites line ends in the text it is given, so it works on copies; mainText and
    // pitText stay intact for a second init().
    mainBuffer = mainText;
    pitBuffer = pitText;
    telemetryText = tm_SampleText();
    return ai_Init(mainBuffer.data(), uint32_t(mainBuffer.size()), pitBuffer.data(), uint32_t(pitBuffer.size()),
                   telemetryText.data(), uint32_t(telemetryText.size()));
}

namespace {

// Distance from the y axis on the ground plane; height is left out.
float radiusOf(const float* p) { return std::sqrt(p[0] * p[0] + p[2] * p[2]); }

// Angle from the first key (angle 0), in (-pi, pi].
float angleOf(const float* p) { return std::atan2(p[2], p[0]); }

// The fixture's circle has radius 100, so its length is 2 * pi * 100 = 628.32.
TEST_F(LineTest, CircleLineHasItsArcLengthAndStaysOnTheCircle)
{
    ASSERT_EQ(init(), 1u);
    const AI_PATH* path = ai_MainPath();
    EXPECT_NEAR(path->length, 628.32f, 0.1f);
    // Entry trunc(length) + 1 is there, so a distance just short of the
    // length reads inside the table.
    EXPECT_GE(path->lookupCount, uint32_t(path->length) + 2);
    // Angle between neighbouring keys, about 0.098 rad or 9.8 units of arc. Positions this close
    // to the first key on either side get the looser tolerance.
    const float seam = 2.0f * kTestPi / 64.0f;
    for (float d = 0.0f; d < path->length; d += 0.37f) {
        float p[3];
        ai_PathGetPos(path, p, d);
        // The repeated closing key flattens the tangents of the two segments
        // at the seam.
        const float tolerance = std::fabs(angleOf(p)) < seam + 0.001f ? 0.1f : 0.001f;
        EXPECT_NEAR(radiusOf(p), 100.0f, tolerance) << "at " << d;
        EXPECT_EQ(p[1], 0.0f);
    }
    float end[3], start[3];
    // Lookups count from startOffset, so taking it off reaches the raw ends of the table.
    // nextafter gives the largest distance still below the length; the length itself would wrap to
    // 0 and test the start twice.
    ai_PathGetPos(path, end, std::nextafter(path->length, 0.0f) - path->startOffset);
    ai_PathGetPos(path, start, -path->startOffset);
    EXPECT_NEAR(end[0], start[0], 0.05f);
    EXPECT_NEAR(end[2], start[2], 0.05f);
}

// Results lie in [0, length): -1000 + 3 * 400 = 200, 1230.5 - 3 * 400 = 30.5, and a full lap gives
// 0. Infinities and NaN also give 0, so a bad distance still yields a usable table position.
TEST_F(LineTest, DistancesWrapIntoTheLap)
{
    const float length = 400.0f;
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float in, out;
    } cases[] = {
        {0.0f, 0.0f},     {400.0f, 0.0f}, {-100.0f, 300.0f}, {-1000.0f, 200.0f}, {1230.5f, 30.5f},
        {399.5f, 399.5f}, {-0.0f, 0.0f},  {inf, 0.0f},       {-inf, 0.0f},       {NAN, 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(ai_WrapDistance(c.in, length), c.out) << c.in;
    // Far beyond the lap: still inside it, without walking there a lap at a time.
    for (float far : {1e30f, -3e38f, 7.5e9f}) {
        // Just the range is checked: near 7.5e9 neighbouring floats are 512 apart, more than a
        // lap, so an exact remainder would mean little.
        const float u = ai_WrapDistance(far, length);
        EXPECT_TRUE(u >= 0.0f && u < length) << far;
    }
    // A line without length has no lap to wrap into; the answer is 0.
    EXPECT_EQ(ai_WrapDistance(5.0f, 0.0f), 0.0f);
}

// The track's edges lie at radius 94 and 106. From the main line at 100 both are 6 away; from the
// pit line at 102 the inner edge is 8 away and the outer one 4, which also shows that the first
// width belongs to the inner side.
TEST_F(LineTest, EdgeDistancesFollowTheSectorsOnAndBesideTheLine)
{
    pitText = circleMotion(64, 102.0f);
    ASSERT_EQ(init(), 1u);
    const float seam = 2.0f * kTestPi / 64.0f;
    for (const AI_PATH* path : {ai_MainPath(), ai_PitPath()}) {
        const bool pit = path == ai_PitPath();
        // 640 is past the main line's 628.32, so its last samples wrap into the next lap.
        for (float d = 0.0f; d < 640.0f; d += 3.1f) {
            float first, second, p[3];
            ai_TrackWidthAt(path, &first, d, &second);
            // The widths were sampled from the line's start offset on.
            ai_PathGetPos(path, p, d);
            const float tolerance = std::fabs(angleOf(p)) < seam + 0.001f ? 0.1f : 0.05f;
            EXPECT_NEAR(first, pit ? 8.0f : 6.0f, tolerance) << d;
            EXPECT_NEAR(second, pit ? 4.0f : 6.0f, tolerance) << d;
        }
    }
    const AI_PATH* path = ai_MainPath();
    // One width sample per 5 units: trunc(628.32 * 0.2) = 125, and 1 + 125 + 2 = 128 entries. The
    // last repeats the first, so widths join up across the lap's end.
    EXPECT_EQ(path->widthCount, 1 + uint32_t(path->length * 0.2f) + 2);
    EXPECT_EQ(path->trackWidth[path->widthCount - 1][0], path->trackWidth[0][0]);
    EXPECT_EQ(path->trackWidth[path->widthCount - 1][1], path->trackWidth[0][1]);
}

// The searches take a window of distances and a step, and return the distance of the closest point
// found.
TEST_F(LineTest, NearestSearchFindsTheLinePointOrKeepsTheLowerBound)
{
    ASSERT_EQ(init(), 1u);
    const AI_PATH* path = ai_MainPath();
    float p[3];
    ai_PathGetPos(path, p, 123.4f);
    EXPECT_NEAR(ai_PathNearestDistance(p, 0.0f, path->length, 10.0f), 123.4f, 0.1f);
    // Windows that run past either end of the lap wrap.
    ai_PathGetPos(path, p, 3.0f);
    EXPECT_NEAR(ai_PathSearch(path, p, -20.0f, 20.0f, 10.0f), 3.0f, 0.1f);
    const float far[3] = {1000.0f, 0.0f, 1000.0f};
    // The point is more than 1300 units from the circle. The result is then exactly the lower
    // bound, which a caller can't tell from a real match at 37.
    EXPECT_EQ(ai_PathNearestDistance(far, 37.0f, 300.0f, 10.0f), 37.0f);
    // A step that would never shrink to the finest pass ends at once.
    EXPECT_EQ(ai_PathSearch(path, p, 5.0f, 50.0f, 0.0f), 5.0f);
    EXPECT_EQ(ai_PathSearch(path, p, 5.0f, 50.0f, NAN), 5.0f);
}

// Two sectors 10 apart across the z axis, ahead along +x.
struct TwoSectors {
    WCOL_SEGMENT segments[2] = {};
    WCOL_MAP map{};
    TwoSectors()
    {
        for (int i = 0; i < 2; ++i) {
            // Sector centres at x = 0 and x = 10, so a point's x divided by 10 is its fraction of
            // the way.
            segments[i].origin[0] = 10.0f * float(i);
            segments[i].edge[0] = 0.0f;
            segments[i].edge[1] = -1.0f;
            segments[i].values[6] = 5.0f;
        }
        // The map points into this same object: a copy would still refer to the original's
        // sectors, and the object must outlive its use as the sector list.
        map.segmentCount = 2;
        map.segments = segments;
    }
};

TEST_F(LineTest, SectorFractionAndLapDistanceAcrossTheStartLine)
{
    TwoSectors two;
    const float at25[3] = {2.5f, 0.0f, 7.0f};
    // 2.5 of the 10 units ahead is 0.25; the 7 units sideways don't count.
    EXPECT_FLOAT_EQ(ai_SectorFraction(two.segments[0], two.segments[1], at25), 0.25f);
    // The same sector twice spans no distance, and the fraction is 0 instead of a division by
    // zero.
    EXPECT_EQ(ai_SectorFraction(two.segments[0], two.segments[0], two.segments[0].origin), 0.0f);

    ai_SetSectorList(&two.map);
    // The lap ends between these sectors: from 395 over 400 to 5 is 10 units, not -390. At x = 3
    // the car is at 395 + 3 = 398, at x = 6 at 401, which wraps to 1.
    float sectorDistance[2] = {395.0f, 5.0f};
    AI_PATH path{};
    path.length = 400.0f;
    path.sectorDistance = sectorDistance;
    path.sectorCount = 2;
    RaceSetup.TrackId = 1;
    PHY_CAR car{};
    car.line = &path;
    car.driver.position.segment = 0;
    const struct {
        float x, distance;
    } cases[] = {{3.0f, 398.0f}, {6.0f, 1.0f}, {0.0f, 395.0f}};
    for (const auto& c : cases) {
        car.driver.position.point[0] = c.x;
        EXPECT_NEAR(ai_CarLapDistance(&car), c.distance, 1e-3f) << c.x;
    }
}

// Adds cars to the loaded lines. Call init() before place(), which reads positions from the main
// line.
class RaceOrder : public LineTest {
protected:
    // The cars keep pointers into this array, so it has to live as long as they are updated.
    TMAT3 bodies[PHY_MAX_CARS] = {};
    // Puts the cars down on the main line at the given distances.
    void place(std::initializer_list<float> distances)
    {
        // Sets the field to exactly the cars listed; cars of an earlier, longer placement drop out
        // at the next update.
        RaceSetup.NumPlayers = uint32_t(distances.size());
        uint32_t i = 0;
        for (float d : distances) {
            PHY_CAR& car = RaceSetup.Cars[i];
            float p[3];
            ai_PathGetPos(ai_MainPath(), p, d);
            bodies[i] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {p[0], p[1], p[2]}};
            car.dyn.bodyTransform = &bodies[i];
            car.line = ai_MainPath();
            // The car has jumped, so its former sector says nothing about where it is now; -1 is
            // no sector index.
            car.driver.position.segment = -1;
            ++i;
        }
    }
    // Table indices from the leader to the last car, following raceNext until null.
    std::vector<uint32_t> order()
    {
        std::vector<uint32_t> cars;
        for (PHY_CAR* c = ai_OrderHead(); c; c = c->raceNext)
            cars.push_back(uint32_t(c - RaceSetup.Cars));
        return cars;
    }
};

TEST_F(RaceOrder, SortsCarsByLapDistanceKeepingTableOrderOnTies)
{
    ASSERT_EQ(init(), 1u);
    RaceSetup.TrackId = 1;
    // Cars 1 and 2 tie at 50 and car 0 trails, so the order is 1, 2, 0.
    place({10.0f, 50.0f, 50.0f});
    ai_UpdateRaceOrder();
    EXPECT_NEAR(RaceSetup.Cars[0].lineDistance, 10.0f, 0.2f);
    EXPECT_NEAR(RaceSetup.Cars[1].lineDistance, 50.0f, 0.2f);
    EXPECT_EQ(order(), (std::vector<uint32_t>{1, 2, 0}));
    EXPECT_EQ(ai_OrderTail(), &RaceSetup.Cars[0]);
    EXPECT_EQ(RaceSetup.Cars[0].raceNext, nullptr);
    EXPECT_EQ(RaceSetup.Cars[2].racePrev, &RaceSetup.Cars[1]);

    // The lap distance follows the car from step to step, past the start line.
    const float length = ai_MainPath()->length;
    place({length - 2.0f, 300.0f, 200.0f});
    ai_UpdateRaceOrder();
    EXPECT_NEAR(RaceSetup.Cars[0].lineDistance, length - 2.0f, 0.3f);
    EXPECT_EQ(order(), (std::vector<uint32_t>{0, 1, 2}));

    // Ties keep grid order whatever the order of the step before.
    place({100.0f, 100.0f, 100.0f});
    ai_UpdateRaceOrder();
    // The tie must be exact for the next check to mean anything; equal placements give equal
    // floats.
    ASSERT_EQ(RaceSetup.Cars[0].lineDistance, RaceSetup.Cars[2].lineDistance);
    EXPECT_EQ(order(), (std::vector<uint32_t>{0, 1, 2}));
    // Reverses the list to 2, 1, 0. A stable sort starting from that list would keep it for the
    // tie that follows, so grid order has to be compared explicitly.
    place({20.0f, 30.0f, 40.0f});
    ai_UpdateRaceOrder();
    EXPECT_EQ(order(), (std::vector<uint32_t>{2, 1, 0}));
    place({100.0f, 100.0f, 100.0f});
    ai_UpdateRaceOrder();
    EXPECT_EQ(order(), (std::vector<uint32_t>{0, 1, 2}));
    // A car taken off the order in between: the order is made again in full.
    place({20.0f, 30.0f, 40.0f});
    ai_UpdateRaceOrder();
    // Unlinks car 1, so the next update can't just rearrange the existing list; it would miss this
    // car.
    ai_CarClearLineState(&RaceSetup.Cars[1], nullptr);
    place({60.0f, 50.0f, 40.0f});
    ai_UpdateRaceOrder();
    EXPECT_EQ(order(), (std::vector<uint32_t>{0, 1, 2}));

    place({42.0f});
    ai_UpdateRaceOrder();
    EXPECT_EQ(order(), (std::vector<uint32_t>{0}));
    EXPECT_EQ(ai_OrderHead(), ai_OrderTail());
}

TEST_F(RaceOrder, PitLineOnTheListedTracksIsSearched)
{
    pitText = circleMotion(64, 102.0f);
    ASSERT_EQ(init(), 1u);
    RaceSetup.TrackId = 2;
    place({100.0f});
    PHY_CAR& car = RaceSetup.Cars[0];
    // place() put the car on the main line; line, pathIndex and body position are now all moved to
    // the pit line.
    car.line = ai_PitPath();
    car.driver.pathIndex = AI_PATH_PIT;
    float p[3];
    ai_PathGetPos(ai_PitPath(), p, 120.0f);
    bodies[0].position = {p[0], p[1], p[2]};
    // The last known distance is 20 units behind the body, so the update has to find the new one
    // along the pit line.
    car.lineDistance = 100.0f;
    ai_UpdateRaceOrder();
    EXPECT_NEAR(car.lineDistance, 120.0f, 0.1f);
}

TEST_F(RaceOrder, InsertLinksAndClearingEmptiesTheLineState)
{
    RaceSetup.NumPlayers = 0;
    ai_UpdateRaceOrder();
    EXPECT_EQ(ai_OrderHead(), nullptr);
    PHY_CAR* a = &RaceSetup.Cars[0];
    PHY_CAR* b = &RaceSetup.Cars[1];
    PHY_CAR* c = &RaceSetup.Cars[2];
    // Arguments are the car, the one ahead and the one behind. With null on both sides the car
    // becomes head and tail.
    ai_OrderInsert(a, nullptr, nullptr);
    ai_OrderInsert(c, a, nullptr);
    ai_OrderInsert(b, a, c);
    EXPECT_EQ(ai_OrderHead(), a);
    EXPECT_EQ(a->raceNext, b);
    EXPECT_EQ(b->raceNext, c);
    EXPECT_EQ(c->racePrev, b);
    EXPECT_EQ(ai_OrderTail(), c);

    // Values other than the cleared state, so that each reset shows. paceFactor belongs to the
    // driver, not the line state, and must survive.
    b->lineDistance = 12.0f;
    b->lineFollow[7] = 3.0f;
    b->driver.paceFactor = 1.01f;
    EXPECT_EQ(ai_CarClearLineState(b, nullptr), 1u);
    EXPECT_EQ(b->lineFollow[7], 0.0f);
    EXPECT_EQ(b->lineDistance, 0.0f);
    EXPECT_EQ(b->racePrev, nullptr);
    EXPECT_EQ(b->raceNext, nullptr);
    EXPECT_EQ(b->driver.paceFactor, 1.01f);
}

TEST(GroundPlane, VectorOperationsIgnoreHeight)
{
    // Length is sqrt(9 + 16) = 5 and the dot product -6 + 4 = -2; counting height would add -700
    // to it.
    const float a[3] = {3.0f, 100.0f, 4.0f}, b[3] = {-2.0f, -7.0f, 1.0f};
    EXPECT_EQ(vec_LengthXZ(a), 5.0f);
    EXPECT_EQ(vec_DotXZ(a, b), -2.0f);
    EXPECT_EQ(vec_CrossXZ(a, b), 1.0f * 3.0f - 4.0f * -2.0f);
}

} // namespace
