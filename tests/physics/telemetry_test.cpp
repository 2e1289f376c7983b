/*
 * Checks the path of a recorded lap from text to gear ratios. tm_Parse turns the text into a
 * record of float channels at ten samples a second, tm_CalcGearRatios derives ratios from its
 * engine speed, road speed and gear channels, and tm_Format writes a record back as text. Refused
 * texts are checked by the null result, the logged message and an empty memory list. The sample
 * lap is tested for speeds a car could drive and for yielding tm_SampleRatios.
 */
#include "foundation/memory.h"
#include "physics/telemetry.h"
#include "physics/telemetry_sample.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// Telemetry text: a header line, the lap section, the data section with the
// given names and rows.
std::string telemetry(const std::string& lapTime, const std::string& names, const std::vector<std::string>& rows)
{
    // The title line is needed: the parser does not find SECTION,LAPS on the first line.
    std::string t = "Recorded lap,Test car\nSECTION,LAPS\n" + lapTime + "\nSECTION,DATA\n" + names + "\n";
    for (const std::string& r : rows)
        t += r + "\n";
    return t;
}

std::vector<std::string> rows(uint32_t count, const std::string& row) { return std::vector<std::string>(count, row); }

class Telemetry : public ::testing::Test {
protected:
    LogCapture log;
    // tm_Parse takes a writable pointer, so it works on this copy and the caller's text stays as
    // it was. The next parse overwrites it.
    std::string buffer;
    TM_DATA* parse(const std::string& text)
    {
        buffer = text;
        return tm_Parse(buffer.data(), uint32_t(buffer.size()));
    }
    // Releases what a test leaves behind, also when an ASSERT ends it early.
    void TearDown() override { mem_FreeAll(); }
};

TEST_F(Telemetry, ReadsChannelsAtTenSamplesASecond)
{
    std::vector<std::string> r;
    // 900 rows fit the lap time: 90 s at ten samples a second. The fourth column has a name the
    // parser does not know, so it sets no bit in the mask.
    for (int i = 0; i < 900; ++i)
        r.push_back(std::to_string(i) + "," + std::to_string(i % 7) + "," + std::to_string(1000 + i) + ",0.5");
    TM_DATA* d = parse(telemetry("1:30.0", "Lap Distance,Gear Pos,rpm,Unknown Channel", r));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->sampleCount, 900u);
    EXPECT_EQ(d->lapTime, 90.0f);
    EXPECT_EQ(d->channelMask, (1u << TM_LAP_DISTANCE) | (1u << TM_GEAR_POS) | (1u << TM_RPM));
    EXPECT_EQ(d->channels[TM_SPEED], nullptr);
    ASSERT_NE(d->channels[TM_RPM], nullptr);
    EXPECT_EQ(mem_Header(d->channels[TM_RPM])->size, 901u * sizeof(float));
    EXPECT_EQ(d->channels[TM_RPM][899], 1899.0f);
    EXPECT_EQ(d->channels[TM_RPM][900], d->channels[TM_RPM][0]); // the extra value repeats the first
    EXPECT_EQ(d->channels[TM_GEAR_POS][0], 1.0f);                // gear 0 counts as first
    EXPECT_EQ(d->channels[TM_GEAR_POS][7], 1.0f);
    EXPECT_EQ(d->channels[TM_GEAR_POS][8], 1.0f);
    EXPECT_EQ(d->channels[TM_GEAR_POS][9], 2.0f);
    EXPECT_EQ(d->lapLength, 899.0f);
    // Freeing the record has to free its channels with it, as no block may remain.
    mem_Free(d);
    EXPECT_EQ(mem_RootHead(), nullptr);
}

TEST_F(Telemetry, RefusedFilesSayWhy)
{
    const std::string names32 = [] {
        std::string n = "Lap Distance";
        // With Lap Distance this makes 32 names, the most a file may have.
        for (int i = 1; i < 32; ++i)
            n += ",x" + std::to_string(i);
        return n;
    }();
    // At ten samples a second 0:01.0 needs ten rows, so nine are refused; 0:00.09 is 0.9 of a
    // sample, and 60:00.2 is 3600.2 s against the longest lap of 3600 s.
    struct Case {
        const char* what;
        std::string text;
        const char* message;
    } cases[] = {
        {"lap section only on the first line", "SECTION,LAPS\n0:01.0\nSECTION,DATA\nLap Distance\n1\n",
         "Couldn't find 'SECTION,LAPS' in telemetry data"},
        {"no data section", "x\nSECTION,LAPS\n0:01.0\nLap Distance\n1\n",
         "Couldn't find 'SECTION,DATA' in telemetry data."},
        {"33 channels", telemetry("0:01.0", names32 + ",y", rows(10, "1")), "Too many channels in telemetry file."},
        {"no lap distance", telemetry("0:01.0", "RPM,Speed", rows(10, "1,2")), "'Lap distance' channel is missing."},
        {"one sample short", telemetry("0:01.0", "Lap Distance", rows(9, "1")),
         "Not enough samples for time given in telemetry data."},
        {"last sample without its line end", telemetry("0:01.0", "Lap Distance", rows(9, "1")) + "1",
         "Not enough samples for time given in telemetry data."},
        {"no samples at all", "x\nSECTION,LAPS\n0:01.0\nSECTION,DATA\nLap Distance",
         "Not enough samples for time given in telemetry data."},
        {"a lap under one sample", telemetry("0:00.09", "Lap Distance", rows(10, "1")),
         "Lap time out of range in telemetry data."},
        {"a lap over an hour", telemetry("60:00.2", "Lap Distance", rows(10, "1")),
         "Lap time out of range in telemetry data."},
        {"no lap time", "x\nSECTION,LAPS", "Couldn't find 'SECTION,DATA' in telemetry data."},
    };
    for (const Case& c : cases) {
        // Cleared so that a message from the case before cannot satisfy this one.
        log.clear();
        EXPECT_EQ(parse(c.text), nullptr) << c.what;
        EXPECT_TRUE(log.contains(c.message)) << c.what;
        EXPECT_TRUE(log.contains("Error!!")) << c.what;
        EXPECT_EQ(mem_RootHead(), nullptr) << c.what;
    }
    log.clear();
    EXPECT_EQ(tm_Parse(nullptr, 10), nullptr);
    EXPECT_TRUE(log.contains("tm_Parse called without any telemetry data"));

    // Exactly 32 names are fine, and an hour's lap is the longest.
    TM_DATA* d = parse(telemetry("0:01.0", names32, rows(10, "1")));
    EXPECT_NE(d, nullptr);
    mem_Free(d);
    d = parse(telemetry("60:00.0", "Lap Distance", rows(36000, "1")));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->sampleCount, 36000u);
    mem_Free(d);
    // Markers are found without regard to case, and CR stays out of names.
    d = parse("x\r\nsection,laps\r\n0:00.5\r\nSection,Data\r\nLap Distance,Gear Pos\r\n" +
              std::string("1,2\r\n1,2\r\n1,2\r\n1,2\r\n1,4\r\n"));
    ASSERT_NE(d, nullptr);
    ASSERT_NE(d->channels[TM_GEAR_POS], nullptr);
    EXPECT_EQ(d->channels[TM_GEAR_POS][4], 4.0f);
    mem_Free(d);
}

TEST_F(Telemetry, GearRatiosFromEngineSpeedAndRoadSpeed)
{
    // rpm = speed x 40.19064 x ratio: gear 6 at ratio 0.8, gear 3 at 1.5, gears
    // 1, 2, 4, 5 never shown; stopped samples are left out.
    std::vector<std::string> r;
    // Rows 0 to 4 are in gear 6, rows 5 to 8 in gear 3, and row 9 stands still, where no ratio can
    // be had by dividing by the speed.
    for (int i = 0; i < 10; ++i) {
        const bool sixth = i < 5;
        const float speed = i == 9 ? 0.0f : 50.0f + float(i);
        const float rpm = speed * 40.19064f * (sixth ? 0.8f : 1.5f);
        r.push_back("0," + std::to_string(rpm) + "," + std::to_string(speed) + (sixth ? ",6" : ",3"));
    }
    TM_DATA* d = parse(telemetry("0:01.0", "Lap Distance,RPM,Speed,Gear Pos", r));
    ASSERT_NE(d, nullptr);
    float ratios[TM_GEARS];
    ASSERT_EQ(tm_CalcGearRatios(d, ratios), 1u);
    EXPECT_NEAR(ratios[5], 0.8f, 1e-5f);
    // A gear without samples takes 1.1 times the ratio of the next higher gear: 0.8 leads to 0.88
    // and 0.968 for gears 5 and 4, and 1.5 to 1.65 and 1.815 for gears 2 and 1.
    EXPECT_NEAR(ratios[4], 1.1f * ratios[5], 1e-6f);
    EXPECT_NEAR(ratios[3], 1.1f * ratios[4], 1e-6f);
    EXPECT_NEAR(ratios[2], 1.5f, 1e-5f);
    EXPECT_NEAR(ratios[1], 1.1f * ratios[2], 1e-6f);
    EXPECT_NEAR(ratios[0], 1.1f * ratios[1], 1e-6f);
    mem_Free(d);

    // Gear 6 has no higher gear to be filled from, so a lap without it fails; samples in gear 5 or
    // 7 do not stand in for it.
    struct Case {
        const char* names;
        const char* row;
        const char* message;
    } cases[] = {
        {"Lap Distance,RPM,Speed", "0,1000,50", "Missing channel RPM, SPEED or GEAR in telemetry"},
        {"Lap Distance,RPM,Speed,Gear Pos", "0,1000,50,5", "No gear ratio found for gear 6 in telemetry!"},
        {"Lap Distance,RPM,Speed,Gear Pos", "0,1000,50,7", "No gear ratio found for gear 6 in telemetry!"},
    };
    for (const Case& c : cases) {
        log.clear();
        d = parse(telemetry("0:01.0", c.names, rows(10, c.row)));
        ASSERT_NE(d, nullptr);
        // Filled with 9 so that the 0 checked below must have been written by the failing call.
        for (float& v : ratios)
            v = 9.0f;
        EXPECT_EQ(tm_CalcGearRatios(d, ratios), 0u) << c.message;
        EXPECT_TRUE(log.contains(c.message));
        EXPECT_EQ(ratios[5], 0.0f);
        mem_Free(d);
    }
}

TEST_F(Telemetry, SampleLapIsOneTheSampleCarCanDrive)
{
    // Distance from the oval's start line (an eighth of the lap along it)
    // to whether that point lies in a bend (radius 40 m).
    const float lap = 240.0f + 80.0f * 3.14159265f, arc = 40.0f * 3.14159265f;
    // The lap is two 120 m straights and two half circles. Taking off one straight and one bend
    // folds the second half onto the first: distance 300 gives s = 361.416, less 245.664 is
    // 115.752, which is on a straight.
    auto inBend = [&](float distance) {
        float s = std::fmod(distance + lap / 8.0f, lap);
        if (s >= 120.0f + arc)
            s -= 120.0f + arc;
        return s >= 120.0f;
    };
    TM_DATA* d = parse(tm_SampleText());
    ASSERT_NE(d, nullptr);
    const float* at = d->channels[TM_LAP_DISTANCE];
    const float* kmh = d->channels[TM_SPEED];
    float fastest = 0.0f;
    for (uint32_t i = 0; i < d->sampleCount; ++i) {
        // At the last sample i + 1 is the extra value that repeats the first, so the limits on
        // speed changes also hold from the lap's end to its start.
        const float v = kmh[i] / 3.6f, next = kmh[i + 1] / 3.6f;
        fastest = std::max(fastest, kmh[i]);
        // Round the bends at no more than 5 m/s^2 sideways.
        if (inBend(at[i])) {
            // With the 40 m radius this allows about 14.1 m/s, or 51 km/h.
            EXPECT_LE(v * v / 40.0f, 5.0f) << "sample " << i;
        }
        // Speed changes a car makes: 2.5 m/s^2 up, 4 m/s^2 down.
        EXPECT_LE((next - v) / 0.1f, 2.6f) << "sample " << i;
        EXPECT_GE((next - v) / 0.1f, -4.1f) << "sample " << i;
        // The distance channel is the speed driven for a tenth of a second.
        if (i + 1 < d->sampleCount) {
            // The final step is cut to what is left of the lap. The last sample is not checked, as
            // the value after it is the first distance again.
            EXPECT_NEAR(at[i + 1] - at[i], std::min(v * 0.1f, lap - at[i]), 1e-3f) << "sample " << i;
        }
    }
    EXPECT_GT(fastest, 80.0f);                       // the straights are driven flat out
    EXPECT_EQ(at[d->sampleCount - 1], d->lapLength); // the last sample is on the line again
    mem_Free(d);
}

TEST_F(Telemetry, SampleLapGivesBackItsRatios)
{
    TM_DATA* d = parse(tm_SampleText());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->channelMask,
              (1u << TM_LAP_DISTANCE) | (1u << TM_RPM) | (1u << TM_THROTTLE) | (1u << TM_SPEED) | (1u << TM_GEAR_POS));
    // One lap of the oval (240 + 80 pi m), ten samples a second.
    EXPECT_NEAR(d->lapLength, 491.327f, 0.01f);
    EXPECT_EQ(d->sampleCount, uint32_t(d->lapTime * 10.0f));
    EXPECT_GT(d->lapTime, 28.0f);
    EXPECT_LT(d->lapTime, 34.0f);
    for (uint32_t i = 0; i < d->sampleCount; ++i)
        EXPECT_GT(d->channels[TM_SPEED][i], 0.0f) << i;
    ASSERT_EQ(tm_CalcGearRatios(d, tm_GearTable), 1u);
    for (uint32_t g = 0; g < TM_GEARS; ++g)
        EXPECT_NEAR(tm_GearTable[g], tm_SampleRatios[g], 1e-5f) << "gear " << g + 1;

    // What tm_Format writes reads back as the same record.
    std::string again = tm_Format(d);
    // This overwrites the buffer while d is still needed, so a record must not point into its
    // text.
    TM_DATA* back = parse(again);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->sampleCount, d->sampleCount);
    EXPECT_EQ(back->lapTime, d->lapTime);
    // Channels missing from d are skipped, and i runs up to sampleCount to include the extra
    // value. The comparison is exact, so tm_Format has to print enough digits to bring each float
    // back unchanged.
    for (uint32_t c = 0; c < TM_CHANNELS; ++c)
        for (uint32_t i = 0; d->channels[c] && i <= d->sampleCount; ++i)
            ASSERT_EQ(back->channels[c][i], d->channels[c][i]) << c << " " << i;
}

} // namespace
