/*
 * Checks what a load accepts, what it builds and what it frees. The motion texts become keys, then
 * a length lookup, sector distances and track widths, and the telemetry is scaled to the finished
 * main line. Tests change the fixture's texts, sector list or RaceSetup before init() and then
 * read the paths or the log. Later tests cover the distance to a track edge by itself and a load
 * of the sample track.
 */
#include "ai/track_data.h"
#include "line_fixture.h"
#include "physics/telemetry_sample.h"
#include "physics/track_zones.h"
#include "race/race_setup_detail.h"
#include "scene/world_collision_sample.h"
#include "shell/track_table.h"
#include "shell/track_table_sample.h"

#include <cmath>

namespace {

// Ends each string with a line feed, so an empty string makes an empty line; the case without a
// parameter relies on that.
std::string lines(std::initializer_list<const char*> l)
{
    std::string t;
    for (const char* s : l)
        t += std::string(s) + "\n";
    return t;
}

TEST_F(LineTest, MotionTextsThatAreNoClosedLineAreRefused)
{
    // Announces three keys and gives two. After the mark and two further lines comes the key
    // count, then a position line and a parameter line for each key.
    const std::string tooFew = lines({"LWMO", "1", "9", "3", "0 0 0", "0", "10 0 0", "1"});
    const struct {
        const char* why;
        std::string text;
    } cases[] = {
        {"no mark", lines({"LWSC", "1", "9", "2", "0 0 0", "0", "10 0 0", "1"})},
        {"empty", ""},
        {"header only", lines({"LWMO", "1", "9"})},
        {"fewer keys than the count", tooFew},
        {"one key", lines({"LWMO", "1", "9", "1", "0 0 0", "0"})},
        {"no keys", lines({"LWMO", "1", "9", "0"})},
        {"count no number", lines({"LWMO", "1", "9", "two", "0 0 0", "0", "10 0 0", "1"})},
        {"two numbers on a position line", lines({"LWMO", "1", "9", "2", "0 0", "0", "10 0 0", "1"})},
        {"no parameter", lines({"LWMO", "1", "9", "2", "0 0 0", "0", "10 0 0", ""})},
        {"word in a position", lines({"LWMO", "1", "9", "2", "0 x 0", "0", "10 0 0", "1"})},
        {"beyond a float", lines({"LWMO", "1", "9", "2", "0 0 1e39", "0", "10 0 0", "1"})},
        {"zero length", lines({"LWMO", "1", "9", "3", "5 0 5", "0", "5 0 5", "1", "5 0 5", "2"})},
        {"far too long", lines({"LWMO", "1", "9", "2", "0 0 0", "0", "1e30 0 0", "1"})},
        // Refused before its five million sampling steps are taken.
        {"far longer than its keys allow", lines({"LWMO", "1", "9", "2", "0 0 0", "0", "50000 0 0", "1"})},
    };
    // The pit text stays good throughout, so each refusal must come from the main text and name
    // its file.
    for (const auto& c : cases) {
        // Without this, the message of an earlier case would satisfy the check.
        log.clear();
        mainText = c.text;
        EXPECT_EQ(init(), 0u) << c.why;
        EXPECT_TRUE(log.contains("Not a lwo motion file: 'Track.mot'")) << c.why;
    }
    // Now the main line is good and the message has to name the pit file instead.
    mainText = circleMotion();
    pitText = "LWMO\n";
    log.clear();
    EXPECT_EQ(init(), 0u);
    EXPECT_TRUE(log.contains("Not a lwo motion file: 'Trackpit.mot'"));
}

TEST_F(LineTest, ReadsLowerCaseMarksOddSpacingAndCarriageReturns)
{
    // Position lines may hold more than three numbers and parameter lines more than one; the extra
    // ones are ignored. The last parameter has a decimal comma, read as 2.5, and no line end after
    // it.
    mainText = "lwmo\r\n1\r\n9\r\n3\r\n  0\t0 0 0 0 0 1 1 1\r\n0 0 0 0 0\r\n100 0 0\r\n1\r\n0 0 100\r\n2,5";
    pitText = circleMotion();
    ASSERT_EQ(init(), 1u);
    const AI_PATH* path = ai_MainPath();
    ASSERT_EQ(path->keyCount, 3u);
    // Four floats a key: x, y, z and the parameter. Index 4 is the second key's x, 10 the third
    // key's z and 11 its parameter.
    EXPECT_EQ(path->keys[4], 100.0f);
    EXPECT_EQ(path->keys[10], 100.0f);
    EXPECT_EQ(path->keys[11], 2.5f);
    EXPECT_EQ(path->spline.flags, 46u);
    // Line feeds of the caller's text are zero bytes now.
    EXPECT_EQ(mainBuffer.find('\n'), std::string::npos);
    EXPECT_EQ(mainBuffer.size(), mainText.size());
}

// A repeated key is a segment of zero length, which must not disturb the lookup by distance.
TEST_F(LineTest, RepeatedKeysAddNoLengthAndLongLinesOutgrowTheFirstTable)
{
    ASSERT_EQ(init(), 1u);
    const float plain = ai_MainPath()->length;
    const uint32_t entries = ai_MainPath()->lookupCount;
    // The same circle with key 10 given twice (the copy one frame later).
    std::vector<float> keys = circleKeys(64, 100.0f);
    keys.insert(keys.begin() + 11 * 4, keys.begin() + 10 * 4, keys.begin() + 11 * 4);
    // Sets each parameter to the key's index; otherwise the copy would share its original's
    // parameter and leave no interval between them.
    for (size_t k = 0; k < keys.size() / 4; ++k)
        keys[k * 4 + 3] = float(k);
    mainText = ai_MotionWrite(keys.data(), uint32_t(keys.size() / 4));
    ASSERT_EQ(init(), 1u);
    EXPECT_LT(std::fabs(ai_MainPath()->length - plain), 0.5f);
    EXPECT_LE(ai_MainPath()->lookupCount, entries + 1);

    // Ten times the radius gives 2 * pi * 1000 = 6283.2 units. With trunc(length) + 2 entries at
    // least, the table needs 6283 + 2 = 6285.
    mainText = circleMotion(256, 1000.0f);
    ASSERT_EQ(init(), 1u);
    EXPECT_NEAR(ai_MainPath()->length, 6283.2f, 1.0f);
    EXPECT_GE(ai_MainPath()->lookupCount, 6285u);
    float p[3];
    ai_PathGetPos(ai_MainPath(), p, 6000.0f);
    EXPECT_NEAR(std::sqrt(p[0] * p[0] + p[2] * p[2]), 1000.0f, 0.01f);
}

// The circle is about 3.14 units round, less than one 5-unit sample step: 1 + trunc(3.14 * 0.2) +
// 2 = 3 entries.
TEST_F(LineTest, ShortLineGetsTwoSamplesAndTheClosingPair)
{
    mainText = circleMotion(16, 0.5f);
    ASSERT_EQ(init(), 1u);
    EXPECT_LT(ai_MainPath()->length, 5.0f);
    EXPECT_EQ(ai_MainPath()->widthCount, 3u);
}

TEST_F(LineTest, StartSectorSetsTheStartOffsetTakenRoundTheSectorList)
{
    // RaceSetup keeps a pointer to this local table, so it must stay alive through both loads
    // below.
    TrackEntry tracks[1] = {};
    tracks[0].modeBlock[1][8] = 45; // track mode 1: sector 45, a quarter round
    RaceSetup.Tracks = tracks;
    RaceSetup.TrackCount = 1;
    RaceSetup.GameTrackMode = 1;
    ASSERT_EQ(init(), 1u);
    // 45 of the ring's 180 sectors is a quarter of the lap, about 157 units.
    const float quarter = ai_MainPath()->length / 4.0f;
    EXPECT_NEAR(ai_MainPath()->startOffset, quarter, 0.2f);
    // Every sector's distance is now counted from sector 45.
    EXPECT_NEAR(ai_MainPath()->sectorDistance[45], 0.0f, 0.2f);
    // Sector 90 lies 45 sectors past the new start, so it is again a quarter lap away.
    EXPECT_NEAR(ai_MainPath()->sectorDistance[90], quarter, 0.2f);

    // The sector number is stored low byte first. 225 is beyond the 180 sectors and is taken round
    // to 225 - 180 = 45, which gives the same offset as before.
    tracks[0].modeBlock[1][8] = uint8_t((180 + 45) & 0xFF);
    tracks[0].modeBlock[1][9] = uint8_t((180 + 45) >> 8);
    ASSERT_EQ(init(), 1u);
    EXPECT_NEAR(ai_MainPath()->startOffset, quarter, 0.2f);
}

TEST_F(LineTest, TooFewSectorsOrNoTelemetryFailTheLoad)
{
    // A 360 degree step makes a ring of a single sector, which has no neighbour to measure
    // towards.
    SectorRing one(360.0f);
    ai_SetSectorList(&one.map);
    EXPECT_EQ(init(), 0u);
    EXPECT_TRUE(log.contains("at least two sectors"));
    ai_SetSectorList(nullptr);
    EXPECT_EQ(init(), 0u);
    // Called on their own, the builders refuse rather than read a missing list.
    EXPECT_FALSE(ai_BuildTrackWidth());
    EXPECT_FALSE(ai_PathPlace(ai_MainPath(), 0, "Track.mot"));

    // With the full ring back in place, the empty telemetry is what makes the next load fail.
    ai_SetSectorList(&ring.map);
    log.clear();
    std::string empty;
    // Calls the loader directly, because init() would fill in the sample telemetry again. The load
    // may write into mainText and pitText here, so they aren't used afterwards.
    EXPECT_EQ(
        ai_Init(mainText.data(), uint32_t(mainText.size()), pitText.data(), uint32_t(pitText.size()), empty.data(), 0),
        0u);
    EXPECT_TRUE(log.contains("Couldn't load telemetry data"));
}

TEST_F(LineTest, TelemetryIsScaledToTheMainLine)
{
    ASSERT_EQ(init(), 1u);
    ASSERT_NE(ai_Telemetry(), nullptr);
    // Telemetry lap length over line length: a distance on the line times this factor is a
    // distance in the telemetry's lap.
    EXPECT_FLOAT_EQ(ai_TelemetryScale(), ai_Telemetry()->lapLength / ai_MainPath()->length);
    EXPECT_EQ(*ai_TelemetryCursor(), 0u);
    // The ratios have to come close to the sample's, within 0.05, not match them exactly.
    for (uint32_t g = 0; g < TM_GEARS; ++g)
        EXPECT_NEAR(ai_GearRatios()[g], tm_SampleRatios[g], 0.05f) << g;
}

TEST_F(LineTest, ExitAfterAFailedLoadFreesWhatWasBuiltAndNothingElse)
{
    // A block that isn't the loader's, allocated first so that it has to outlive the cleanup.
    void* other = mem_Alloc(nullptr, 64, 1);
    pitText = "not a motion\n";
    EXPECT_EQ(init(), 0u);
    // The main line was built before the pit text was refused, and a failed load leaves it
    // allocated. Callers need ai_Exit() after a failure too.
    EXPECT_NE(ai_MainPath()->lengthLookup, nullptr);
    ai_Exit();
    EXPECT_EQ(ai_MainPath()->lengthLookup, nullptr);
    EXPECT_EQ(ai_MainPath()->trackWidth, nullptr);
    EXPECT_EQ(ai_PitPath()->keys, nullptr);
    EXPECT_EQ(ai_Telemetry(), nullptr);
    // The unrelated block is the list's head and has nothing older behind it, so it is the one
    // block left: nothing leaked and nothing foreign was freed.
    EXPECT_EQ(mem_RootHead(), mem_Header(other));
    EXPECT_EQ(mem_RootHead()->older, nullptr);
    ai_Exit(); // nothing left to free
    mem_Free(other);
    EXPECT_EQ(mem_RootHead(), nullptr);
}

// The edges run from z = 0 to z = 10 at x = 5 for side 1 and x = -5 for side -1. Distances are
// positive on both sides of an edge: x = 2 gives 3, x = 9 gives 4.
TEST(EdgeDistance, BoundedToTheEdgeAndDefinedForOneEdgePoint)
{
    WCOL_SEGMENT a{}, b{};
    a.edge[0] = b.edge[0] = 1.0f; // across along +x, half width 5
    a.values[6] = b.values[6] = 5.0f;
    b.origin[2] = 10.0f;
    const struct {
        float x, z;
        int32_t side;
        uint32_t unbounded;
        float distance;
    } cases[] = {
        {2.0f, 4.0f, 1, 0, 3.0f},  {-8.0f, 4.0f, -1, 0, 3.0f}, {2.0f, -1.0f, 1, 0, 0.0f}, {2.0f, -1.0f, 1, 1, 3.0f},
        {2.0f, 10.0f, 1, 0, 0.0f}, {2.0f, 0.0f, 1, 0, 0.0f},   {9.0f, 5.0f, 1, 0, 4.0f},
    };
    // When bounded, points before, after or level with an end of the edge give 0, as at z = -1, 0
    // and 10. With unbounded set the edge counts as an endless line, so z = -1 gives 3.
    for (const auto& c : cases) {
        const float p[3] = {c.x, 0.0f, c.z};
        EXPECT_FLOAT_EQ(ai_EdgeDistance(a, b, p, c.side, c.unbounded), c.distance) << c.x << "," << c.z;
    }
    // Both sectors at one place: the distance to their shared edge point.
    const float p[3] = {8.0f, 0.0f, 4.0f};
    // The edge shrinks to the point (5, 0), and from (8, 4) that is sqrt(9 + 16) = 5.
    EXPECT_FLOAT_EQ(ai_EdgeDistance(a, a, p, 1, 0), 5.0f);
}

// Tells whether a sampled point of the line falls strictly inside the box. Samples are half a unit
// apart, so boxes should be clearly larger; the smallest used below is 2 by 2.
bool lineCrosses(const AI_PATH* path, float x0, float x1, float z0, float z1)
{
    for (float d = 0.0f; d < path->length; d += 0.5f) {
        float p[3];
        ai_PathGetPos(path, p, d);
        if (p[0] > x0 && p[0] < x1 && p[2] > z0 && p[2] < z1)
            return true;
    }
    return false;
}

TEST_F(SampleTrack, LoadsOnTheSampleTracksFiles)
{
    ASSERT_EQ(init(), 1u);
    const AI_PATH* main = ai_MainPath();
    // The telemetry's lap need only agree within 3 percent, since the scale factor evens out the
    // rest; the map's own length must match within one unit.
    EXPECT_NEAR(main->length, ai_Telemetry()->lapLength, 0.03f * ai_Telemetry()->lapLength);
    EXPECT_NEAR(main->length, wcol_GetTotalLength(map), 1.0f);
    EXPECT_EQ(ai_TrackStartSector(), TRACK_SAMPLE_START_SECTOR);
    EXPECT_EQ(ai_TrackDirection(), 0);
    // On the map's centre line: every sector centre lies on the line, and the
    // track is 6 m wide on either side of it.
    for (uint32_t s = 0; s < map->segmentCount; ++s) {
        // A sector's stored distance, given back to the position lookup, must return that sector's
        // centre. This ties both tables to the same start offset.
        float p[3];
        ai_PathGetPos(main, p, main->sectorDistance[s]);
        EXPECT_NEAR(p[0], map->segments[s].origin[0], 0.2f) << s;
        EXPECT_NEAR(p[2], map->segments[s].origin[2], 0.2f) << s;
    }
    // The lap is counted from the start sector, so its own distance is 0.
    EXPECT_NEAR(main->sectorDistance[TRACK_SAMPLE_START_SECTOR], 0.0f, 0.1f);
    float first, second;
    ai_TrackWidthAt(main, &first, 30.0f, &second);
    EXPECT_NEAR(first, 6.0f, 0.1f);
    EXPECT_NEAR(second, 6.0f, 0.1f);
    // The pit line runs through the pit lane's entry and exit zones beside
    // the start straight, and is the main line elsewhere.
    const AI_PATH* pit = ai_PitPath();
    EXPECT_TRUE(lineCrosses(pit, 47.0f, 54.0f, -58.0f, -50.0f));
    EXPECT_TRUE(lineCrosses(pit, 47.0f, 54.0f, -26.0f, -18.0f));
    // The main line stays out of a wider box around the pit lane, so the two crossings above
    // really belong to the pit line.
    EXPECT_FALSE(lineCrosses(main, 46.0f, 56.0f, -100.0f, 100.0f));
    // On the far side of the track the pit line passes through (-40, 0), away from the pit lane.
    EXPECT_TRUE(lineCrosses(pit, -41.0f, -39.0f, -1.0f, 1.0f));
}

TEST_F(SampleTrack, SecondTrackModeRunsTheOtherWay)
{
    // Start sector and direction follow from the track mode in RaceSetup, so no load is needed
    // here. The mode keeps the start sector and changes the direction from 0 to a positive value.
    RaceSetup.GameTrackMode = 1;
    EXPECT_EQ(ai_TrackStartSector(), TRACK_SAMPLE_START_SECTOR);
    EXPECT_GT(ai_TrackDirection(), 0);
}

} // namespace
