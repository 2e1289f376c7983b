// The computer drivers' race from the grid to the flag: the sample folder as
// mkdata writes it, the sample track, the player's car under the computer's
// control and 18 computer drivers, stepped in race mode with the race order's
// lap tracker counting each car's laps (racesim's run of laps); and a longer
// race in which black-flagged cars drive through the pit lane.
#include "mkdata/sample_folder.h"
#include "support/sample_game.h"
#include "racesim/race_sim.h"
#include "race/race_weekend.h"
#include "support/game_folder.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kLaps = 3;
constexpr uint32_t kStepsPerSecond = 160;

class DriversRace : public ::testing::Test {
protected:
    TempDir dir;

    void SetUp() override { ASSERT_TRUE(copySampleGameFolder(dir.path())); }

    // One race from a fresh load, stopped when all have finished or after
    // maxSteps race steps.
    RacesimLaps race(uint32_t laps, uint32_t maxSteps, RacesimRace settings = {})
    {
        ScopedCwd cwd(dir.path()); // the race works inside its game folder
        RacesimLaps r;
        settings.laps = laps;
        if (racesim_Open(dir.path().string(), settings)) {
            racesim_Settle();
            r = racesim_RunLaps(laps, maxSteps);
        } else {
            ADD_FAILURE() << "the sample race does not load";
        }
        racesim_Close();
        return r;
    }
};

bool sameLaps(const RacesimLaps& a, const RacesimLaps& b)
{
    return a.steps == b.steps && a.finished == b.finished && a.resets == b.resets && a.nonFinite == b.nonFinite &&
           std::memcmp(a.lapsDone, b.lapsDone, sizeof a.lapsDone) == 0 &&
           std::memcmp(a.pitTrips, b.pitTrips, sizeof a.pitTrips) == 0 &&
           std::memcmp(a.lapTime, b.lapTime, sizeof a.lapTime) == 0 && a.hash == b.hash;
}

TEST_F(DriversRace, TheOpeningLapRunsTheSameTwice)
{
    // Twenty seconds from the lights: the whole field through the start,
    // the first bend and its traffic, the same bits both times.
    const RacesimLaps first = race(kLaps, 20 * kStepsPerSecond);
    const RacesimLaps second = race(kLaps, 20 * kStepsPerSecond);
    EXPECT_EQ(first.cars, uint32_t(RACESIM_CARS));
    EXPECT_EQ(first.steps, 20 * kStepsPerSecond);
    EXPECT_EQ(first.nonFinite, 0u);
    EXPECT_TRUE(sameLaps(first, second));
}

// The whole race: every car three laps, none put back on the line by the
// stuck timer, laps 2 and 3 near the recorded lap's pace, and a second race
// the same to the bit.
TEST_F(DriversRace, EveryCarFinishesThreeCleanLapsAtThePaceOfTheRecordedLap)
{
    const uint32_t enough = 10 * 60 * kStepsPerSecond;
    const RacesimLaps run = race(kLaps, enough);
    ASSERT_EQ(run.cars, uint32_t(RACESIM_CARS));
    EXPECT_EQ(run.finished, run.cars);
    EXPECT_EQ(run.nonFinite, 0u);
    EXPECT_EQ(run.resets, 0u);
    ASSERT_GT(run.telemetryLap, 0.0f);
    for (uint32_t g = 0; g < run.cars; ++g) {
        EXPECT_EQ(run.lapsDone[g], kLaps) << "car " << g;
        for (uint32_t lap = 1; lap < kLaps; ++lap) {
            EXPECT_GE(run.lapTime[g][lap], 0.9f * run.telemetryLap) << "car " << g << " lap " << lap + 1;
            EXPECT_LE(run.lapTime[g][lap], 1.5f * run.telemetryLap) << "car " << g << " lap " << lap + 1;
        }
    }
    EXPECT_TRUE(sameLaps(run, race(kLaps, enough)));
}

// The laps simulated for the rivals in the sessions the player drives alone
// (the qualifying and the shoot-out that set this race's grid) are the laps
// they race: each rival's within a tenth of its best flying lap in the race
// (the better of laps 2 and 3: one of them may be lost in traffic).
TEST_F(DriversRace, RivalsSimulatedQualifyingLapsAreThoseTheyRace)
{
    const RacesimLaps run = race(kLaps, 10 * 60 * kStepsPerSecond);
    ASSERT_EQ(run.cars, uint32_t(RACESIM_CARS));
    const ChampStandings& st = champ_Standings();
    uint32_t rivals = 0;
    for (const ChampStanding& e : st.entry) {
        if (e.active != 1 || e.kind != 1)
            continue;
        ASSERT_LT(e.grid, run.cars);
        ASSERT_EQ(run.lapsDone[e.grid], kLaps) << "driver " << e.driverId;
        const float raced = std::min(run.lapTime[e.grid][1], run.lapTime[e.grid][2]); // s
        for (uint32_t session = 0; session < 2; ++session) {
            const float simulated = float(e.time[session]) / 100.0f;
            EXPECT_NEAR(simulated, raced, 0.1f * raced) << "driver " << e.driverId << " session " << session + 1;
        }
        ++rivals;
    }
    EXPECT_EQ(rivals, run.cars - 1);
}

// A longer race with the black flag on: three computer cars shown it during
// the second lap (one from the front row, one from mid-field and the last
// computer car on the grid, in front of the player's) and every rammer the
// rule flags by itself each take the pit line where it leaves the racing
// line in the last bend, drive down the pit lane beside the start straight
// and rejoin before the first bend, once; no other car takes it; every car
// finishes all its laps, none stuck or put back on the line, the same to the
// bit twice.
TEST_F(DriversRace, FlaggedCarsDriveThroughThePitLaneAndEveryCarFinishes)
{
    constexpr uint32_t kLongRace = 5;
    RacesimRace settings;
    settings.rules = 1;
    settings.flagCars = 1u << 1 | 1u << 9 | 1u << 17;
    settings.flagStep = 40 * kStepsPerSecond;
    const uint32_t enough = 15 * 60 * kStepsPerSecond;
    const RacesimLaps run = race(kLongRace, enough, settings);
    ASSERT_EQ(run.cars, uint32_t(RACESIM_CARS));
    ASSERT_EQ(run.player, run.cars - 1); // no time in the sessions before the race: last on the grid
    EXPECT_EQ(run.finished, run.cars);
    EXPECT_EQ(run.nonFinite, 0u);
    EXPECT_EQ(run.resets, 0u);
    uint32_t pitted = 0;
    for (uint32_t g = 0; g < run.cars; ++g) {
        EXPECT_EQ(run.lapsDone[g], kLongRace) << "car " << g;
        if (settings.flagCars & (1u << g)) {
            EXPECT_EQ(run.flagged[g], 1u) << "car " << g;
        }
        if (g != run.player) {
            EXPECT_EQ(run.pitTrips[g], run.flagged[g]) << "car " << g;
        }
        pitted += run.pitTrips[g];
    }
    EXPECT_GE(pitted, 3u);
    EXPECT_TRUE(sameLaps(run, race(kLongRace, enough, settings)));
}

} // namespace
