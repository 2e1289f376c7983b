// Racing lines for the tests: a circle of radius 100 through 64 keys plus the
// closing key, and a sector list with a sector every 2 degrees on it
// (across-track direction outward, half width 6). Both run clockwise seen
// from above (angle decreasing), so that the outward direction puts the part
// of the track ahead on each sector's positive side, as the maps lay them.
#pragma once
#include "ai/racing_line.h"
#include "ai/racing_line_sample.h"
#include "ai/track_data.h"
#include "foundation/memory.h"
#include "foundation/sim_math.h"
#include "race/race_setup.h"
#include "race/race_setup_detail.h"
#include "scene/world_collision_sample.h"
#include "shell/track_table.h"
#include "shell/track_table_sample.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

inline constexpr float kTestPi = 3.14159265f;

// The loaded recorded lap driven at one speed (km/h) everywhere, so a test
// knows the target speed wherever a car stands.
inline void flattenLap(float speedKmh)
{
    const TM_DATA* lap = ai_Telemetry();
    ASSERT_NE(lap, nullptr);
    for (uint32_t i = 0; i <= lap->sampleCount; ++i)
        lap->channels[TM_SPEED][i] = speedKmh;
}

// Keys {x, y, z, frame} on a circle, the last repeating the first.
inline std::vector<float> circleKeys(uint32_t count, float radius)
{
    std::vector<float> keys;
    for (uint32_t i = 0; i <= count; ++i) {
        const float a = -2.0f * kTestPi * float(i % count) / float(count);
        keys.insert(keys.end(), {radius * sim_Cos(a), 0.0f, radius * sim_Sin(a), float(i)});
    }
    return keys;
}

inline std::string circleMotion(uint32_t count = 64, float radius = 100.0f)
{
    const std::vector<float> keys = circleKeys(count, radius);
    return ai_MotionWrite(keys.data(), count + 1);
}

// Sectors every `step` degrees on a circle, from angle 0.
struct SectorRing {
    std::vector<WCOL_SEGMENT> segments;
    WCOL_MAP map{};
    explicit SectorRing(float stepDegrees = 2.0f, float radius = 100.0f, float halfWidth = 6.0f)
    {
        const uint32_t count = uint32_t(360.0f / stepDegrees + 0.5f);
        for (uint32_t i = 0; i < count; ++i) {
            const float a = -2.0f * kTestPi * float(i) / float(count);
            WCOL_SEGMENT s{};
            s.origin[0] = radius * sim_Cos(a);
            s.origin[2] = radius * sim_Sin(a);
            s.edge[0] = sim_Cos(a);
            s.edge[1] = sim_Sin(a);
            s.values[6] = halfWidth;
            segments.push_back(s);
        }
        map.segmentCount = count;
        map.segments = segments.data();
        map.flags = WCOL_CLOSED;
    }
};

class LineTest : public ::testing::Test {
protected:
    LogCapture log;
    SectorRing ring;
    std::string mainText = circleMotion(), pitText = circleMotion();
    // What ai_Init is handed: copies, since it writes into them.
    std::string mainBuffer, pitBuffer, telemetryText;
    void SetUp() override
    {
        RaceSetup = {};
        ai_Exit();
        ai_SetSectorList(&ring.map);
    }
    void TearDown() override
    {
        ai_Exit();
        ai_SetSectorList(nullptr);
        RaceSetup = {};
        mem_FreeAll();
    }
    uint32_t init();
};

// The sample track's collision map, track table, lines and recorded lap.
class SampleTrack : public LineTest {
protected:
    WCOL_MAP* map = nullptr;
    TrackEntry* tracks = nullptr;
    void SetUp() override
    {
        LineTest::SetUp();
        const std::vector<uint8_t> bytes = wcol_SampleOval();
        map = wcol_MapInit(bytes.data(), uint32_t(bytes.size()));
        ASSERT_NE(map, nullptr);
        ai_SetSectorList(map);
        const std::vector<uint8_t> table = track_SampleTable();
        tracks = track_ReadTable(table.data(), table.size(), &RaceSetup.TrackCount);
        ASSERT_NE(tracks, nullptr);
        RaceSetup.Tracks = tracks;
        mainText = ai_SampleMainMotion();
        pitText = ai_SamplePitMotion();
    }
};
