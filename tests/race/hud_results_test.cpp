// The race result step and the in-race display's lists: the gap table, the
// last laps, the standings and the results and records pages.
#include "foundation/lap_tracker.h"
#include "hud_fixture.h"
#include "race/race_setup_detail.h"

#include <cstring>

namespace {

const uint32_t kNoTime = 594000;

class HudResults : public HudRace {};

TEST_F(HudResults, EstimatesMeasureFinishersAndEstimateTheRest)
{
    Cars(4);
    // A finished human sets the reference: 90000 hundredths.
    PHY_CAR& human = Car(0);
    human.playerType = PHY_PLAYER_HUMAN;
    human.carModelId = 40; // no record for this car
    human.statusFlags = PHY_STATUS_FINISHED;
    human.race.raceTime = 9000000;
    human.race.bestLap = 2950000;
    // Lap 2, segment 5 of 3 x 20: 35 of 60 segments to go.
    PHY_CAR& slow = Car(1);
    slow.race.raceTime = 6000000;
    slow.race.bestLap = 2800000;
    slow.race.segment = 5;
    // A finished computer car keeps its own time; a disqualified one has none.
    PHY_CAR& done = Car(2);
    done.statusFlags = PHY_STATUS_FINISHED;
    done.race.raceTime = 8800000;
    done.race.bestLap = 2900000;
    PHY_CAR& out = Car(3);
    out.disqualified = 1;
    out.race.raceTime = 8000000;
    out.race.bestLap = 2700000;
    hud_RaceResults();
    struct Want {
        uint32_t position, time, lap;
    } const want[4] = {{1, 90000, 29500}, {2, 112500, 28000}, {3, 88000, 29000}, {4, kNoTime, kNoTime}};
    for (uint32_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(Car(k).resultPosition, want[k].position);
        EXPECT_EQ(Car(k).resultRaceTime, want[k].time);
        EXPECT_EQ(Car(k).resultBestLap, want[k].lap);
    }
    EXPECT_EQ(RaceSetup.State & HUD_STATE_NEW_RECORD, 0u);
}

TEST_F(HudResults, ComputerCarsWithoutALapStillGetAFiniteTime)
{
    Cars(3);
    PHY_CAR& human = Car(0);
    human.playerType = PHY_PLAYER_HUMAN;
    human.carModelId = 40;
    human.race.raceTime = 3000000;
    DriverEntry drivers[2] = {};
    drivers[0].speed = 0;   // a slow driver: n = 6001
    drivers[1].speed = 255; // a fast one: n negative, the whole range
    RaceSetup.Drivers = drivers;
    RaceSetup.DriverCount = 2;
    RaceSetup.TrackId = 1; // base lap 3860 hundredths
    Car(1).driverId = 0;
    Car(2).driverId = 1;
    for (uint32_t k = 1; k < 3; ++k) {
        Car(k).race.raceTime = 3000000;
        Car(k).race.currentLap = 1;
    }
    hud_RaceResults();
    // The unfinished human has no time, and so no reference: each computer
    // car's estimate comes from its own drawn lap.
    EXPECT_EQ(human.resultRaceTime, kNoTime);
    EXPECT_EQ(human.resultBestLap, kNoTime);
    for (uint32_t k = 1; k < 3; ++k) {
        SCOPED_TRACE(k);
        const uint32_t lap = Car(k).resultBestLap;
        EXPECT_GE(lap, 3860u + 800u);
        EXPECT_LT(lap, 3860u + 800u + (k == 1 ? 6001u : 32768u));
        // Three whole laps to go at (lap +- 200) x 3.
        EXPECT_GE(Car(k).resultRaceTime, 30000 + (lap - 200) * 3);
        EXPECT_LE(Car(k).resultRaceTime, 30000 + (lap + 200) * 3);
    }
    // The same seed draws the same estimates.
    const uint32_t first[2] = {Car(1).resultRaceTime, Car(2).resultRaceTime};
    game_SeedRandom(12345);
    hud_RaceResults();
    EXPECT_EQ(Car(1).resultRaceTime, first[0]);
    EXPECT_EQ(Car(2).resultRaceTime, first[1]);
}

// A replay's file keeps no best laps: its race run ahead to the same end
// must give every car the result words its live finish gave, the estimates
// of the cars still on their way too, whatever the race logic's own draws
// did meanwhile (a weekend draws its fields and conditions from them), and
// without offering the player's times to the records a second time.
TEST_F(HudResults, TheSameRaceEndGivesTheSameResultsInAReplay)
{
    struct Case {
        const char* what;
        bool humanFinished;
        uint32_t fieldLap; // hundredths of the one computer car with a lap; 0 none
    };
    const Case cases[] = {
        {"human finished, no laps set", true, 0},
        {"human retired, no laps set", false, 0},
        {"human retired, the field's pace", false, 3300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Cars(4);
        PHY_CAR& human = Car(0);
        human.playerType = PHY_PLAYER_HUMAN;
        human.carModelId = 5;
        std::snprintf(human.name, sizeof(human.name), "Ann");
        human.statusFlags = c.humanFinished ? uint32_t(PHY_STATUS_FINISHED) : 0u;
        human.race.raceTime = 9000000;
        human.race.bestLap = 2950000;
        DriverEntry drivers[1] = {};
        RaceSetup.Drivers = drivers;
        RaceSetup.DriverCount = 1;
        RaceSetup.TrackId = 1;
        for (uint32_t k = 1; k < 4; ++k) {
            Car(k).driverId = 0;
            Car(k).race.raceTime = 7000000 + 1000 * k;
            Car(k).race.currentLap = 1;
            Car(k).race.segment = 3 * k;
        }
        Car(1).race.bestLap = c.fieldLap * 100;
        game_SeedRandom(1);
        hud_RaceResults();
        uint32_t live[4][3];
        for (uint32_t k = 0; k < 4; ++k)
            live[k][0] = Car(k).resultPosition, live[k][1] = Car(k).resultRaceTime, live[k][2] = Car(k).resultBestLap;
        // The computer cars without a lap were estimated, not left without one.
        EXPECT_LT(live[2][2], kNoTime);
        EXPECT_LT(live[3][1], kNoTime);
        // The live finish offered the player's lap to the records once.
        const auto annsLaps = [] {
            uint32_t count = 0, time = 0;
            char name[RECORDS_NAME_OUT_SIZE] = {};
            for (uint32_t i = 0; records_GetEntry(i, 1 << 16, 0, &time, name, nullptr, nullptr, nullptr, nullptr); ++i)
                count += std::strcmp(name, "Ann") == 0 && time == 29500 ? 1 : 0;
            return count;
        };
        EXPECT_EQ(annsLaps(), 1u);
        for (uint32_t k = 0; k < 4; ++k)
            Car(k).resultPosition = Car(k).resultRaceTime = Car(k).resultBestLap = 0;
        game_SeedRandom(777);
        for (uint32_t k = 0; k < 100; ++k)
            game_Rand();
        hud_RaceResultsReplayed();
        for (uint32_t k = 0; k < 4; ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(Car(k).resultPosition, live[k][0]);
            EXPECT_EQ(Car(k).resultRaceTime, live[k][1]);
            EXPECT_EQ(Car(k).resultBestLap, live[k][2]);
        }
        EXPECT_EQ(annsLaps(), 1u) << "the replay offered the lap again";
        TearDown();
        SetUp();
    }
}

// After the player retires, a computer car that has not yet set a lap is
// estimated at the pace the field drives here (the mean of the laps set, up
// to a twentieth more), not at another track's: its race total too.
TEST_F(HudResults, ACarWithoutALapIsEstimatedAtTheFieldsPace)
{
    Cars(4);
    PHY_CAR& human = Car(0);
    human.playerType = PHY_PLAYER_HUMAN;
    human.carModelId = 40;
    human.race.raceTime = 2000000; // retired: no time, no reference
    DriverEntry drivers[1] = {};
    RaceSetup.Drivers = drivers;
    RaceSetup.DriverCount = 1;
    RaceSetup.TrackId = 0; // the table's lap: 9811 hundredths
    const uint32_t laps[3] = {3200, 3300, 0};
    for (uint32_t k = 1; k < 4; ++k) {
        Car(k).driverId = 0;
        Car(k).race.raceTime = 2000000;
        Car(k).race.currentLap = 1;
        Car(k).race.bestLap = laps[k - 1] * 100;
    }
    for (uint32_t seed : {1u, 777u, 4242u}) {
        SCOPED_TRACE(seed);
        game_SeedRandom(seed);
        hud_RaceResults();
        const uint32_t lap = Car(3).resultBestLap;
        EXPECT_GE(lap, 3250u);
        EXPECT_LE(lap, 3250u + 3250u / 20);
        // Three whole laps to go at (lap +- 200) x 3 after 200 s.
        EXPECT_GE(Car(3).resultRaceTime, 20000 + (lap - 200) * 3);
        EXPECT_LE(Car(3).resultRaceTime, 20000 + (lap + 200) * 3);
    }
}

// A race left before its flag (the player's retire or the program's close):
// the player, unfinished, has no time and so gives no reference; each car
// still on its way is estimated for the whole race from its own lap (its
// best, or one drawn for it): what it drove plus (lap - 199 .. lap + 200)
// times the laps, in the share of the race it still had to drive. A car
// with flag bit 5 has neither time nor lap, and in a network race (state
// bit 2) the result words are the server's. The results' places follow the
// times, so the list agrees with the points they give: the player who left
// is last wherever he stood, also in the countdown, where the race has not
// yet given the cars its laps and every car stands first.
TEST_F(HudResults, ARaceLeftBeforeItsFlagIsEstimatedForTheWholeRace)
{
    struct CarAt {
        uint32_t position, lap, segment, bestLap; // bestLap 1/100 s, 0 none
    };
    struct Case {
        const char* what;
        bool countdown;       // no step made: no laps, no line, no order
        uint32_t raceTime;    // 1/100 s, the same for every car
        CarAt cars[4];        // car 0 is the player's
        bool noResult3;       // car 3 has flag bit 5
        bool network;         // race state bit 2
        uint32_t places[4];   // the result places; 0: not checked
    };
    const Case cases[] = {
        {"retired in the countdown", true, 0, {{0, 1, 0, 0}, {0, 1, 0, 0}, {0, 1, 0, 0}, {0, 1, 0, 0}}, false, false,
         {4, 0, 0, 0}},
        {"retired in lap 1, the player leading", false, 2282,
         {{0, 1, 9, 0}, {1, 1, 8, 0}, {2, 1, 8, 0}, {3, 1, 7, 0}}, false, false, {4, 0, 0, 0}},
        {"closed in lap 5, own laps", false, 31000,
         {{0, 5, 14, 6150}, {1, 5, 12, 6010}, {2, 4, 10, 6100}, {3, 3, 18, 6400}}, false, false, {4, 1, 2, 3}},
        // Two without a time: the race's order between them.
        {"flag bit 5 on a car", false, 31000, {{0, 5, 14, 6150}, {1, 5, 12, 6010}, {2, 4, 10, 6100}, {3, 5, 2, 6000}},
         true, false, {3, 1, 2, 4}},
        {"a network race", false, 31000, {{1, 5, 4, 6150}, {0, 5, 12, 6010}, {2, 5, 10, 6100}, {3, 5, 2, 6000}},
         false, true, {0, 0, 0, 0}},
    };
    constexpr uint32_t kLaps = 18, kSegments = 20, kUntouched = 777;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Cars(4);
        RaceSetup.GameNLaps = kLaps;
        RaceSetup.TrackId = 2;
        DriverEntry drivers[1] = {};
        drivers[0].speed = 90;
        RaceSetup.Drivers = drivers;
        RaceSetup.DriverCount = 1;
        RaceSetup.State = c.network ? uint32_t(STATE_NETWORK) : 0u;
        for (uint32_t k = 0; k < 4; ++k) {
            PHY_CAR& car = Car(k);
            car.playerType = k == 0 ? PHY_PLAYER_HUMAN : PHY_PLAYER_COMPUTER;
            car.carModelId = 40; // no best-time records
            car.driverId = 0;
            car.race.position = c.cars[k].position;
            car.race.currentLap = c.cars[k].lap;
            car.race.segment = c.cars[k].segment;
            car.race.bestLap = c.cars[k].bestLap * 100;
            car.race.raceTime = c.raceTime * 100;
            car.race.totalLaps = c.countdown ? 0 : kLaps;
            car.race.segmentsPerLap = c.countdown ? 0 : kSegments;
            car.resultPosition = car.resultRaceTime = car.resultBestLap = kUntouched;
        }
        Car(3).disqualified = c.noResult3 ? 1 : 0;
        hud_RaceResults();
        if (c.network) {
            for (uint32_t k = 0; k < 4; ++k) {
                EXPECT_EQ(Car(k).resultPosition, kUntouched);
                EXPECT_EQ(Car(k).resultRaceTime, kUntouched);
                EXPECT_EQ(Car(k).resultBestLap, kUntouched);
            }
            TearDown();
            SetUp();
            continue;
        }
        EXPECT_EQ(Car(0).resultRaceTime, kNoTime);
        EXPECT_EQ(Car(0).resultBestLap, c.cars[0].bestLap ? c.cars[0].bestLap : kNoTime);
        for (uint32_t k = 1; k < 4; ++k) {
            SCOPED_TRACE(k);
            const PHY_CAR& car = Car(k);
            if (k == 3 && c.noResult3) {
                EXPECT_EQ(car.resultRaceTime, kNoTime);
                EXPECT_EQ(car.resultBestLap, kNoTime);
                continue;
            }
            const uint32_t lap = car.resultBestLap;
            if (c.cars[k].bestLap) {
                EXPECT_EQ(lap, c.cars[k].bestLap) << "its own lap";
            }
            ASSERT_GT(lap, 200u);
            ASSERT_LT(lap, kNoTime);
            const uint64_t whole = uint64_t(kLaps) * kSegments;
            const uint64_t left = c.countdown ? whole : whole - (c.cars[k].lap - 1) * kSegments - c.cars[k].segment;
            EXPECT_GE(car.resultRaceTime, c.raceTime + uint64_t(lap - 199) * kLaps * left / whole);
            EXPECT_LE(car.resultRaceTime, c.raceTime + uint64_t(lap + 200) * kLaps * left / whole);
        }
        // The places are a permutation in the order of the times.
        uint32_t seen = 0;
        for (uint32_t k = 0; k < 4; ++k) {
            SCOPED_TRACE(k);
            const uint32_t place = Car(k).resultPosition;
            ASSERT_GE(place, 1u);
            ASSERT_LE(place, 4u);
            seen |= 1u << place;
            if (c.places[k]) {
                EXPECT_EQ(place, c.places[k]);
            }
            for (uint32_t j = 0; j < 4; ++j)
                if (Car(j).resultRaceTime < Car(k).resultRaceTime) {
                    EXPECT_LT(Car(j).resultPosition, place) << "car " << j;
                }
        }
        EXPECT_EQ(seen, 0x1Eu);
        TearDown();
        SetUp();
    }
}

TEST_F(HudResults, RecordsAloneInANetworkRaceAndBrokenCarsGetNoTime)
{
    Cars(2);
    PHY_CAR& human = Car(0);
    human.playerType = PHY_PLAYER_HUMAN;
    human.carModelId = 5;
    human.statusFlags = PHY_STATUS_FINISHED;
    human.race.raceTime = 9000000;
    human.race.bestLap = 2950000;
    std::snprintf(human.name, sizeof(human.name), "Ann");
    Car(1).resultRaceTime = 777;
    RaceSetup.State = STATE_NETWORK;
    hud_RaceResults();
    EXPECT_NE(RaceSetup.State & HUD_STATE_NEW_RECORD, 0u);
    uint32_t time = 0;
    char name[RECORDS_NAME_OUT_SIZE] = {};
    ASSERT_EQ(records_GetEntry(0, 1 << 16, 0, &time, name, nullptr, nullptr, nullptr, nullptr), 1u);
    EXPECT_EQ(time, 29500u);
    EXPECT_STREQ(name, "Ann");
    ASSERT_TRUE(records_GetLapsEntry(0, 1 << 16, 0, 3, &time, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(time, 90000u);
    // The network's own results stay.
    EXPECT_EQ(human.resultPosition, 0u);
    EXPECT_EQ(Car(1).resultRaceTime, 777u);

    // A car without laps or segments would divide by zero: no time.
    RaceSetup.State = 0;
    Car(1).race.totalLaps = 0;
    Car(1).race.bestLap = 3000000;
    hud_RaceResults();
    EXPECT_EQ(Car(1).resultRaceTime, kNoTime);
    EXPECT_EQ(Car(1).resultBestLap, 30000u);
}

// The gap table, from the shown car's place in a race of four.
struct GapCase {
    const char* what;
    uint32_t players;
    uint32_t shownPosition;
    int32_t sector;
    bool behindLapDown;
    bool shownFinished;
    std::vector<uint32_t> positions; // of the entries, front to back
    uint32_t player;                 // DiffPlayer
    std::vector<std::string> texts;
};

TEST_F(HudResults, GapTableListsTheCarsNextToTheShownOne)
{
    const GapCase cases[] = {
        {"leader", 4, 0, 0, false, false, {1, 2}, 0, {"00:00:00", "+00:01:00"}},
        {"second", 4, 1, 0, false, false, {1, 2, 3}, 1, {"-00:01:00", "00:00:00", "+00:01:00"}},
        {"third", 4, 2, 0, false, false, {1, 2, 3, 4}, 2, {"-00:02:00", "-00:01:00", "00:00:00", "+00:01:00"}},
        {"last", 4, 3, 0, false, false, {1, 3, 4}, 2, {"-00:03:00", "-00:01:00", "00:00:00"}},
        {"lap down behind", 4, 1, 0, true, false, {1, 2}, 1, {"-00:01:00", "00:00:00"}},
        {"one player", 1, 0, 0, false, false, {}, 0, {}},
        {"first lap", 4, 1, -1, false, false, {}, 0, {}},
        {"past sector 1", 4, 1, 1, false, false, {}, 0, {}},
        {"finished", 4, 1, 0, false, true, {1, 2}, 1, {"-00:00:01", "00:00:00"}},
    };
    for (const GapCase& c : cases) {
        SCOPED_TRACE(c.what);
        Cars(c.players);
        // Car k began lap 2 k seconds after the leader.
        for (uint32_t k = 0; k < c.players; ++k) {
            Car(k).race.sectorTime[2][0] = 600000 + 10000 * k;
            Car(k).race.currentSector = 0;
        }
        const uint32_t shown = c.shownPosition;
        Follow(shown);
        Car(shown).race.currentSector = c.sector;
        if (c.behindLapDown)
            Car(shown + 1).race.currentLap = 1;
        if (c.shownFinished) {
            // Finished cars compare crossing times cut to hundredths; the
            // car behind has not finished and is not listed.
            Car(0).statusFlags = Car(1).statusFlags = PHY_STATUS_FINISHED;
            Car(0).race.lastCrossTime = 5000050;
            Car(1).race.lastCrossTime = 5000199;
        }
        H().ActivateHUD = 1;
        hud_DisplayStep(0);
        ASSERT_EQ(H().NDiffTimes, c.positions.size());
        for (uint32_t n = 0; n < c.positions.size(); ++n) {
            EXPECT_EQ(H().DiffPositions[n], c.positions[n]);
            EXPECT_EQ(H().DiffInitials[n][0], char('A' + c.positions[n] - 1));
            EXPECT_STREQ(H().MiscTimesList[n], c.texts[n].c_str());
        }
        if (!c.positions.empty()) {
            EXPECT_EQ(H().DiffPlayer, c.player);
        }
        TearDown();
        SetUp();
    }
}

TEST_F(HudResults, GapTextsAndLastLaps)
{
    Cars(2);
    Follow(0);
    // Lap 3: laps 2 and 1 took 61.23 s and 62.5 s.
    PHY_CAR& c = Car(0);
    c.race.currentLap = 3;
    c.race.currentSector = 0;
    c.race.sectorTime[0][0] = 0;
    c.race.sectorTime[1][0] = 0;
    c.race.sectorTime[2][0] = 625000;
    c.race.sectorTime[3][0] = 625000 + 612345;
    Car(1).race.currentLap = 3;
    Car(1).race.sectorTime[3][0] = 625000 + 612345 + 1234567;
    H().ActivateHUD = 1;
    hud_DisplayStep(0);
    EXPECT_EQ(H().LastLaps1, 6123u);
    EXPECT_EQ(H().LastLaps2, 6250u);
    EXPECT_EQ(H().LastLaps3, 0u);
    ASSERT_EQ(H().NDiffTimes, 2u);
    EXPECT_STREQ(H().MiscTimesList[1], "+02:03:45");
    // Following a car in lap 1 clears them all.
    Follow(1);
    Car(1).race.currentLap = 1;
    hud_DisplayStep(0);
    EXPECT_EQ(H().LastLaps1 + H().LastLaps2 + H().LastLaps3, 0u);
}

TEST_F(HudResults, LapAndPositionTexts)
{
    EXPECT_STREQ(H().Lap, "--/--");
    EXPECT_STREQ(H().Position, "--/--");
    Cars(19);
    Follow(4);
    H().ActivateHUD = 1;
    hud_DisplayStep(0);
    EXPECT_STREQ(H().Lap, "02/03");
    EXPECT_STREQ(H().Position, "05/19");
    // Players who left the race are not counted.
    Car(18).carFlags = PHY_CARFLAG_OUT_OF_RACE;
    hud_DisplayStep(0);
    EXPECT_STREQ(H().Position, "05/18");
}

TEST_F(HudResults, StandingsLeaveOutCarsThatLeft)
{
    Cars(4);
    for (uint32_t k = 0; k < 4; ++k) {
        Car(k).race.position = 3 - k;
        Car(k).resultRaceTime = 1000 + k;
    }
    Car(2).carFlags = PHY_CARFLAG_OUT_OF_RACE;
    H().ActivateGameInfo = 1;
    hud_DisplayStep(0);
    ASSERT_EQ(H().NDrivers, 3u);
    EXPECT_STREQ(H().DriverList[0], "Car 3");
    EXPECT_EQ(H().PositionsList[0], 1u);
    EXPECT_STREQ(H().DriverList[1], "Car 1");
    EXPECT_EQ(H().PositionsList[1], 3u);
    EXPECT_EQ(H().TotalTimesList[1], 1001u);
    EXPECT_STREQ(H().DriverList[2], "Car 0");
}

TEST_F(HudResults, ResultsPagesAlternateEveryTwoSeconds)
{
    for (uint32_t players : {12u, 10u}) {
        SCOPED_TRACE(players);
        Cars(players);
        Follow(1);
        for (uint32_t k = 0; k < players; ++k) {
            Car(k).resultPosition = k + 1;
            Car(k).resultRaceTime = 100000 + 50 * k;
        }
        Car(1).resultRaceTime = 100000;            // a tie with the winner
        Car(players - 1).resultRaceTime = kNoTime; // one car without a time
        H().ActivateResults = 1;
        const struct {
            uint32_t phaseTime, first, rows;
        } pages[] = {
            {0, 1, 10}, {19999, 1, 10}, {20000, players > 10 ? 11u : 1u, players > 10 ? 2u : 10u}, {40000, 1, 10}};
        for (const auto& p : pages) {
            SCOPED_TRACE(p.phaseTime);
            RaceSetup.PhaseTime = p.phaseTime;
            hud_DisplayStep(0);
            EXPECT_STREQ(H().ResultsTitle, "SID_043");
            ASSERT_EQ(H().NDrivers, p.rows);
            EXPECT_EQ(H().PositionsList[0], p.first);
            EXPECT_STREQ(H().DriverList[0], RaceSetup.Cars[p.first - 1].name);
        }
        RaceSetup.PhaseTime = 0;
        hud_DisplayStep(0);
        EXPECT_STREQ(H().MiscTimesList[0], "00:00:00");
        EXPECT_STREQ(H().MiscTimesList[1], "+00:00:00");
        EXPECT_STREQ(H().MiscTimesList[2], "+00:01:00");
        EXPECT_EQ(H().PlayerNumber, 1u);
        if (players == 10) {
            EXPECT_STREQ(H().MiscTimesList[9], "--:--:--");
        }
        TearDown();
        SetUp();
    }
}

TEST_F(HudResults, RecordsPagesShowTheTrackBestTimes)
{
    Cars(2);
    Follow(0);
    std::snprintf(Car(0).name, sizeof(Car(0).name), "ann");
    Car(0).resultBestLap = 6000;
    RaceSetup.GameType = 4;
    const uint32_t key = 1 << 16;
    records_Insert(key, 0, 3, 5000, 20000, "Bob", 1, 0, 0, 0);
    records_Insert(key, 0, 3, 6000, 21000, "Ann", 1, 0, 0, 0);
    records_Insert(key, 0, 3, 7000, 0, "Cid", 1, 0, 0, 0);
    H().ActivateResults = 1;
    hud_DisplayStep(0);
    EXPECT_STREQ(H().ResultsTitle, "SID_139");
    EXPECT_EQ(H().NDrivers, 3u);
    EXPECT_STREQ(H().DriverList[1], "Ann");
    EXPECT_EQ(H().TotalTimesList[2], 7000u);
    EXPECT_EQ(H().PlayerNumber, 1u); // the same time and the name in another case
    // Every row has its gap to the best and its best lap: on the lap table
    // the record itself.
    const char* const lapGaps[] = {"00:00:00", "+00:10:00", "+00:20:00"};
    const uint32_t lapBests[] = {5000, 6000, 7000};
    for (uint32_t i = 0; i < 3; ++i) {
        ASSERT_NE(H().MiscTimesList[i], nullptr) << i;
        EXPECT_STREQ(H().MiscTimesList[i], lapGaps[i]) << i;
        EXPECT_EQ(H().BestLapTimesList[i], lapBests[i]) << i;
    }
    RaceSetup.PhaseTime = 20000;
    hud_DisplayStep(0);
    EXPECT_STREQ(H().ResultsTitle, "SID_140");
    EXPECT_EQ(H().NDrivers, 2u);
    EXPECT_EQ(H().TotalTimesList[0], 20000u);
    EXPECT_EQ(H().PlayerNumber, uint32_t(HUD_NO_PLAYER));
    EXPECT_STREQ(H().MiscTimesList[0], "00:00:00");
    EXPECT_STREQ(H().MiscTimesList[1], "+00:10:00");
    // A race-time record keeps no lap: no best lap but the player's own.
    EXPECT_EQ(H().BestLapTimesList[0], uint32_t(HUD_NO_TIME));
    EXPECT_EQ(H().BestLapTimesList[1], uint32_t(HUD_NO_TIME));
    Car(0).resultRaceTime = 21000;
    hud_DisplayStep(0);
    EXPECT_EQ(H().PlayerNumber, 1u);
    EXPECT_EQ(H().BestLapTimesList[1], 6000u);
    EXPECT_EQ(H().BestLapTimesList[0], uint32_t(HUD_NO_TIME));
}

TEST_F(HudResults, NetworkPanelAndControlTexts)
{
    Cars(2);
    Follow(0);
    RaceSetup.State = STATE_NETWORK;
    H().ActivateNetworkStatus = 1;
    H().ActivateInfoStat = 1;
    const uint32_t counts[6] = {1200, 3400, 57, 2, 3, 4};
    std::memcpy(hudCalls.counts, counts, sizeof(counts));
    hudCalls.misses = 6;
    Car(0).controls.steering = -1.0f;
    Car(0).controls.axisA = 0.555f;
    hud_DisplayStep(0);
    EXPECT_STREQ(H().Prediction, "SID_062");
    EXPECT_EQ(H().Ping, 57u);
    EXPECT_STREQ(H().PacketLosses, "2%");
    EXPECT_STREQ(H().OutOfOrder, "3%");
    EXPECT_STREQ(H().Multiple, "4%");
    EXPECT_EQ(H().Rate, 12u);
    EXPECT_EQ(H().Predict, 3u);
    EXPECT_STREQ(H().TotalBandwidth, "4600 bytes/s");
    EXPECT_STREQ(H().Wheel, "-100%");
    EXPECT_STREQ(H().Throttle, "55%");
    EXPECT_STREQ(H().Brakes, "0%");
    // The layer counted from 0 again.
    hud_DisplayStep(0);
    EXPECT_STREQ(H().Prediction, "SID_061");
}

TEST_F(HudResults, LapTrackerFillsTheCarsRaceFields)
{
    // A loop of 100 segments, sector lines at segments 99, 29 and 59, two
    // laps; the car starts 4 segments behind the line, 10 ticks a step.
    ProgressState p;
    state_BlockInit(&p);
    p.nodeCount = 100;
    p.sectorDisplayTime = 50;
    p.wrongWayTime = 100;
    p.lapLimit = 2;
    p.sectorCount = 3;
    p.sectorStart[1] = 30;
    p.sectorStart[2] = 60;
    p.candidateCount = 1;
    Cars(1);
    PHY_CAR& car = Car(0);
    uint32_t time = 0, node = 95;
    auto drive = [&](uint32_t segments) {
        for (uint32_t k = 0; k < segments; ++k) {
            p.candidates[0] = node;
            time += 10;
            ASSERT_TRUE(state_BlockUpdate(&p, time));
            hud_CarRaceFromProgress(&car, &p, 0);
            node = (node + 1) % 100;
        }
    };
    drive(10); // over the line at 99: not yet a sector of the race
    EXPECT_EQ(car.race.currentLap, 1u);
    EXPECT_EQ(car.lapsCompleted, 0u);
    EXPECT_EQ(car.race.currentSector, -1);
    EXPECT_EQ(car.race.totalLaps, 2u);
    EXPECT_EQ(car.race.segmentsPerLap, 100u);
    drive(26); // past the line at 29, crossed by the step to node 30
    EXPECT_EQ(car.race.currentSector, 1);
    EXPECT_EQ(car.race.sectorTime[1][1], car.race.lastCrossTime);
    drive(70); // round to lap 2
    EXPECT_EQ(car.race.currentLap, 2u);
    EXPECT_EQ(car.lapsCompleted, 1u);
    EXPECT_EQ(car.race.currentSector, 0);
    const uint32_t lap2 = car.race.sectorTime[2][0];
    EXPECT_EQ(lap2, car.race.lapStartTime);
    EXPECT_EQ(car.race.bestLap, lap2);
    EXPECT_EQ(car.race.raceTime, time);
    drive(100);                            // the finish
    car.statusFlags = PHY_STATUS_FINISHED; // the race flow's
    EXPECT_EQ(car.race.currentLap, 3u);
    EXPECT_EQ(car.lapsCompleted, 2u);
    EXPECT_EQ(car.race.currentSector, 0);
    EXPECT_EQ(car.race.raceTime, car.race.sectorTime[3][0]);
    EXPECT_EQ(car.race.raceTime - lap2, 1000u);
    // The display reads them: the last lap and the finished lap's time.
    Follow(0);
    H().ActivateHUD = 1;
    hud_DisplayStep(0);
    EXPECT_EQ(H().LastLaps1, 10u);
    EXPECT_EQ(H().CurrentTime, 10u);
    EXPECT_STREQ(H().Lap, "02/02");
}

TEST_F(HudResults, BindingsReachTheBlockByName)
{
    const HudBinding* b = hud_FindBinding("LastLaps2");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->value, &H().LastLaps2);
    b = hud_FindBinding("MiscTimesList");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->count, 19u);
    EXPECT_EQ(static_cast<const char* const*>(b->value)[3], H().timeText[3]);
    EXPECT_STREQ(H().timeText[3], "--:--:--");
    EXPECT_EQ(hud_FindBinding("NoSuchName"), nullptr);
    // The first values of the screen.
    EXPECT_STREQ(H().Prediction, "SID_061");
    EXPECT_EQ(H().Rate, 10u);
    EXPECT_STREQ(H().SendBandwidth, "0 bytes/s");
    EXPECT_STREQ(H().DriverList[7], "Player");
    EXPECT_EQ(H().PositionsList[7], 8u);
}

} // namespace
