#include "race/championship.h"

#include "foundation/byte_io.h"
#include "platform/files.h"
#include "race/car_setup_file.h"
#include "race/game_random.h"
#include "race/race_setup.h"
#include "race/race_setup_detail.h"
#include "support/fuzz_file.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// What the race flow answers: session codes in turn, and per race run the
// best lap and race time of each grid position that the test names.
struct FlowScript {
    std::deque<int32_t> sessionResults;                      // the loop's own results (code + 1)
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> times; // grid -> best lap, race time
    int32_t runResult = 4;
    uint32_t runs = 0;
    std::vector<uint32_t> runFlags;
};
FlowScript script;

uint32_t flowLoad(uint32_t, const RaceCar*) { return 1; }
int32_t flowRun(uint32_t flag)
{
    ++script.runs;
    script.runFlags.push_back(flag);
    for (uint32_t k = 0; k < RaceSetup.NumPlayers; ++k) {
        auto it = script.times.find(k);
        RaceSetup.Cars[k].resultRaceTime = it == script.times.end() ? RACE_NO_TIME : it->second.second;
        RaceSetup.Cars[k].resultBestLap = it == script.times.end() ? RACE_NO_TIME : it->second.first;
    }
    return script.runResult;
}
int32_t flowSession(uint32_t)
{
    if (script.sessionResults.empty())
        return 0;
    const int32_t r = script.sessionResults.front();
    script.sessionResults.pop_front();
    return r;
}
uint32_t flowUnload() { return 1; }
uint32_t fixedTime() { return 12345; }

// Codes of the weekend-session loop as its results (code + 1).
int32_t code(uint32_t c) { return int32_t(c + 1); }

class ChampionshipTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        previousFolder = files::currentFolder();
        files::setCurrentFolder(dir.str().c_str());
        script = FlowScript{};
        static const RaceFlowHooks hooks = {flowLoad, flowRun, flowSession, flowUnload};
        race_SetFlowHooks(&hooks);
        race_End();
        RaceSetup = RaceSetupBlock{};
        for (uint32_t i = 0; i < 9; ++i)
            tracks[i].trackId = ((i + 1) << 16) | (i & 1);
        RaceSetup.Tracks = tracks;
        RaceSetup.TrackCount = 9;
        for (uint32_t i = 0; i < 40; ++i) {
            std::snprintf(drivers[i].name, sizeof drivers[i].name, "Driver %u", i);
            drivers[i].speed = uint8_t(40 + (i * 60) / 39);
        }
        RaceSetup.Drivers = drivers;
        RaceSetup.DriverCount = 40;
        std::strcpy(RaceSetup.PlayerName, "Tess");
        race_SetupClear();
        game_SetRandomTimeSource(fixedTime);
        game_SeedRandom(7);
        champ_Init();
    }
    void TearDown() override
    {
        race_SetFlowHooks(nullptr);
        race_End();
        champ_Exit();
        game_SetRandomTimeSource(nullptr);
        files::setCurrentFolder(previousFolder.c_str());
    }

    static ChampStandings& st() { return champ_Standings(); }
    static uint32_t activeCount(uint32_t below = CHAMP_MAX_ENTRIES)
    {
        uint32_t n = 0;
        for (uint32_t k = 0; k < below; ++k)
            n += st().entry[k].active == 1;
        return n;
    }
    // A small field: the player at entry 0 and computers at 1..n-1, times set.
    void smallField(uint32_t n)
    {
        for (ChampStanding& e : st().entry)
            champ_StandingsEntryReset(&e);
        st().count = n;
        st().playerEntry = 0;
        for (uint32_t k = 0; k < n; ++k) {
            ChampStanding& e = st().entry[k];
            e.active = 1;
            e.kind = k == 0 ? 0 : 1;
            e.driverId = e.carId = k;
            e.grid = k;
        }
    }

    std::string previousFolder;
    TempDir dir;
    TrackEntry tracks[9] = {};
    DriverEntry drivers[40] = {};
    LogCapture log;
};

TEST_F(ChampionshipTest, NewSeasonsOfBothKinds)
{
    Championship4 four;
    RaceSetup.GameCar = 3;
    ASSERT_EQ(four.New(19, 7, 2), 1u);
    EXPECT_EQ(activeCount(), 19u);
    EXPECT_EQ(st().playerEntry, 3u);
    EXPECT_EQ(st().entry[3].kind, 0u);
    EXPECT_EQ(RaceSetup.GameType, 7u);
    for (uint32_t k = 0; k < 19; ++k) {
        EXPECT_EQ(st().entry[k].driverId, k);
        EXPECT_EQ(st().entry[k].team, CHAMP_TEAM[k]);
    }
    for (uint32_t i = 0; i < CHAMP_WEEKENDS; ++i) {
        EXPECT_EQ(four.weekends[i].trackId, CHAMP_CALENDAR[i]);
        EXPECT_EQ(four.weekends[i].sessions[0].laps, 25);
        EXPECT_EQ(four.weekends[i].session2.laps, 1);
        EXPECT_EQ(four.weekends[i].sessions[1].laps, CHAMP_RACE_LAPS[i]);
        EXPECT_EQ(four.weekends[i].sessions[2].startFlag, i <= 2 ? 0u : 4u);
    }

    Championship3 three;
    RaceSetup.GameCar = 37; // entry 17, beyond the drawn entries
    ASSERT_EQ(three.New(12, 8, 4), 1u);
    EXPECT_GE(activeCount(17), 12u);
    EXPECT_EQ(st().entry[17].active, 1u);
    EXPECT_EQ(st().entry[17].kind, 0u);
    for (uint32_t k = 0; k < 17; ++k)
        if (st().entry[k].active) {
            EXPECT_EQ(st().entry[k].carId, 20 + k);
        }
    // The player races beside the drawn entries: every session has room for him.
    EXPECT_EQ(three.entryCount, activeCount());
    EXPECT_EQ(three.weekends[0].sessions[1].players, activeCount());
}

TEST_F(ChampionshipTest, NewRefusesWhatItCouldNotSetUp)
{
    struct Case {
        bool four;
        uint32_t car, entries, difficulty;
    } cases[] = {
        {true, 3, 20, 2},   // more entries than the table holds: it looped forever
        {true, 3, 0, 2},    //
        {true, 19, 5, 2},   // a car outside the kind's range
        {false, 5, 5, 2},   // below the kind's first car: indexed below the table
        {false, 25, 18, 2}, // more than the drawn entries
        {true, 3, 5, 5},    // no such difficulty
    };
    for (const Case& c : cases) {
        RaceSetup.GameType = 99;
        RaceSetup.GameCar = c.car;
        Championship4 four;
        Championship3 three;
        ChampPlayerData& champ = c.four ? static_cast<ChampPlayerData&>(four) : three;
        EXPECT_EQ(champ.New(c.entries, 7, c.difficulty), 0u) << c.car << " " << c.entries;
        EXPECT_EQ(RaceSetup.GameType, 99u);
    }
}

TEST_F(ChampionshipTest, RaceLengthOptionScalesTheRaces)
{
    struct Case {
        uint32_t option;
        uint8_t weekend3Laps;
    } cases[] = {{0, 6}, {1, 12}, {2, 25}, {7, 25}};
    for (const Case& c : cases) {
        champ_SetRaceLengthOption(c.option);
        Championship4 four;
        RaceSetup.GameCar = 0;
        ASSERT_EQ(four.New(4, 7, 0), 1u);
        EXPECT_EQ(four.weekends[3].sessions[1].laps, c.weekend3Laps) << c.option;
        EXPECT_EQ(four.weekends[3].sessions[2].laps, c.weekend3Laps) << c.option;
    }
}

TEST_F(ChampionshipTest, SortedViewsKeepTableOrderOnTies)
{
    smallField(5);
    const uint32_t points[] = {10, 12, 10, 3, 12};
    const uint32_t times[] = {5000, CHAMP_NOT_TAKING_PART, 4000, 5000, 3000};
    for (uint32_t k = 0; k < 5; ++k) {
        st().entry[k].points = points[k];
        st().entry[k].time[0] = times[k];
    }
    champ_StandingsSort();
    const uint32_t idsByPoints[] = {1, 4, 0, 2, 3};
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(champ_StandingsGetId(i), idsByPoints[i]) << i;
    EXPECT_EQ(champ_StandingsGetEntry(2), 0u); // the human
    EXPECT_EQ(champ_StandingsGetPoints(0), 12u);

    champ_StandingsSortScore0();
    const uint32_t idsByTime[] = {4, 2, 0, 3, 1}; // no time: last
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(champ_StandingsGetId(i), idsByTime[i]) << i;
    EXPECT_EQ(champ_StandingsGetScore0(4), CHAMP_NOT_TAKING_PART);

    st().count = 1; // one entry: nothing moves
    champ_StandingsSortScore0();
    EXPECT_EQ(champ_StandingsGetId(0), 0u);
}

// ---- weekends on the race-flow hooks -------------------------------------------

TEST_F(ChampionshipTest, ThreeSessionWeekendDrivesAndScores)
{
    smallField(4);
    ChampWeekend3 w;
    w.SetTrack(1);
    w.SetSession1(25, 1, 8);
    w.SetSession2(5, 4, 0);
    w.SetSession3(5, 4, 0);
    for (uint32_t k = 1; k < 4; ++k)
        st().entry[k].time[0] = 3000 + 100 * k;
    st().entry[2].time[0] = st().entry[1].time[0]; // a tie keeps table order
    // Proceed after race 1 scores race 2 and shows the weekend's menu again;
    // the second Proceed ends the weekend.
    script.sessionResults = {code(SESSION_CODE_SESSION1), code(SESSION_CODE_RACE), code(SESSION_CODE_END),
                             code(SESSION_CODE_END)};
    script.times = {{0, {2900, 2900}}}; // the player's lap of session 1
    ASSERT_EQ(w.Start(4, 8, 0), 1u);
    ASSERT_EQ(w.Step(2), 1u);
    EXPECT_EQ(st().entry[0].time[0], 2900u);
    EXPECT_EQ(script.runFlags, (std::vector<uint32_t>{1, 1}));
    // Grid from session-1 times: the player, then entries 1 and 2 in table order.
    EXPECT_EQ(st().entry[0].grid, 0u);
    EXPECT_EQ(st().entry[1].grid, 1u);
    EXPECT_EQ(st().entry[2].grid, 2u);
    EXPECT_EQ(st().entry[3].grid, 3u);
    // Race 1: the player's race time beats every simulated one (at least
    // (3860 + 800 + 1 + 700) x 5): 15 points, + 1 each for the fastest
    // session-1 lap and race; race 2 was skipped: place 4 gives 8.
    EXPECT_EQ(st().entry[0].time[2], 2900u);
    EXPECT_EQ(w.raceDone[0], 1u);
    EXPECT_EQ(w.raceDone[1], 1u); // scored, not driven: none drives it after
    EXPECT_EQ(w.proceeded, 1u);
    EXPECT_EQ(st().entry[0].bonus, 2u);
    EXPECT_EQ(st().entry[0].points, 15u + 8u + 2u);
    uint32_t total = 0;
    for (uint32_t k = 0; k < 4; ++k)
        total += st().entry[k].points;
    EXPECT_EQ(total, (15 + 12 + 10 + 8) + (15 + 12 + 10 + 8) + 1 + 1);
}

TEST_F(ChampionshipTest, EndingAFourSessionWeekendAtOnceScoresBothRacesBySkippedRule)
{
    smallField(5);
    for (uint32_t k = 1; k < 5; ++k) {
        st().entry[k].time[0] = 4000 + k;
        st().entry[k].time[1] = 5000 + k;
    }
    st().entry[0].time[0] = st().entry[0].time[1] = CHAMP_NO_TIME;
    for (ChampStanding& e : st().entry)
        e.time[2] = e.time[3] = CHAMP_NO_TIME;
    ChampWeekend4 w;
    w.SetTrack(2);
    w.SetSession1(25, 1, 8);
    w.SetSession2(1, 1, 8);
    w.SetSession3(5, 5, 0);
    w.SetSession4(5, 5, 0);
    // Proceed at once scores both races; a race chosen on the menu that
    // shows the result then is not driven, and Proceed again ends it.
    script.sessionResults = {code(SESSION_CODE_END), code(SESSION_CODE_RACE), code(SESSION_CODE_END)};
    ASSERT_EQ(w.Start(5, 7, 0), 1u);
    ASSERT_EQ(w.Step(2), 1u);
    EXPECT_TRUE(script.sessionResults.empty());
    EXPECT_EQ(script.runs, 0u);
    EXPECT_EQ(w.proceeded, 1u);
    EXPECT_EQ(st().entry[0].points, 6u + 6u); // place 5 twice
    std::multiset<uint32_t> computers;
    for (uint32_t k = 1; k < 5; ++k)
        computers.insert(st().entry[k].points - st().entry[k].bonus);
    uint32_t sum = 0;
    for (uint32_t p : computers)
        sum += p;
    EXPECT_EQ(sum, 2u * (15 + 12 + 10 + 8));
    EXPECT_EQ(st().entry[1].bonus, 2u); // fastest in both timed sessions, once each
    for (uint32_t k = 0; k < 5; ++k)
        EXPECT_EQ(st().entry[k].time[2], CHAMP_NO_TIME) << k; // no simulated race times
}

TEST_F(ChampionshipTest, LastRaceOfAFourSessionSeasonCountsTwice)
{
    smallField(3);
    for (uint32_t k = 1; k < 3; ++k)
        st().entry[k].time[0] = st().entry[k].time[1] = 4000 + k;
    st().entry[0].time[0] = 3000; // race 2's grid comes from session 1: the player on pole
    st().entry[0].time[1] = CHAMP_NO_TIME;
    ChampWeekend4 w;
    w.SetTrack(0);
    w.SetSession1(25, 1, 8);
    w.SetSession2(1, 1, 8);
    w.SetSession3(2, 3, 0);
    w.SetSession4(2, 3, 0);
    w.raceDone[0] = w.session1Done = 1; // race 2 is next
    script.sessionResults = {code(SESSION_CODE_RACE), code(SESSION_CODE_LEAVE)};
    script.times = {{0, {1000, 2000}}}; // the player wins
    ASSERT_EQ(w.Start(3, 7, 7), 1u);
    EXPECT_EQ(w.Step(4), 2u);
    EXPECT_EQ(st().entry[0].points - st().entry[0].bonus, 30u);
    EXPECT_EQ(st().entry[0].wins[1], 1u);
    EXPECT_EQ(st().entry[0].time[3], 2000u);
    EXPECT_EQ(w.championshipWon, 1u);
    EXPECT_EQ(RaceSetup.GameWinnerVRAX, 1u);
}

TEST_F(ChampionshipTest, PlayerWithoutALapStartsLast)
{
    smallField(3);
    st().entry[1].time[0] = 4001;
    st().entry[2].time[0] = 4000;
    ChampWeekend3 w;
    w.SetTrack(0);
    w.SetSession1(25, 1, 8);
    w.SetSession2(2, 3, 0);
    w.SetSession3(2, 3, 0);
    script.sessionResults = {code(SESSION_CODE_SESSION1), code(SESSION_CODE_SESSION1), code(SESSION_CODE_RACE),
                             code(SESSION_CODE_LEAVE)};
    ASSERT_EQ(w.Start(3, 8, 0), 1u);
    EXPECT_EQ(w.Step(2), 2u);
    EXPECT_EQ(script.runs, 2u); // session 1 is not driven twice
    EXPECT_EQ(st().entry[0].time[0], CHAMP_NO_TIME);
    EXPECT_EQ(st().entry[0].grid, 2u);
    EXPECT_EQ(st().entry[2].grid, 0u);
    EXPECT_EQ(st().entry[2].bonus, 1u); // given once, after session 1
}

TEST_F(ChampionshipTest, SkippedRuleWithOneEntryGivesThePlayerFirstPlace)
{
    smallField(1);
    ChampWeekend3 w;
    champ_AwardSkippedRacePoints(w);
    EXPECT_EQ(st().entry[0].points, 30u);
}

TEST_F(ChampionshipTest, SeasonRunsItsWeekendsInOrder)
{
    Championship3 three;
    RaceSetup.GameCar = 20; // entry 0
    ASSERT_EQ(three.New(4, 8, 1), 1u);
    // The player leaves in the first weekend: the season stays there.
    script.sessionResults = {code(SESSION_CODE_LEAVE)};
    EXPECT_EQ(three.Run(0), 1u);
    EXPECT_EQ(three.currentWeekend, 0u);
    // Fresh computer times for the weekend: inside the spread, wet or dry.
    for (const ChampStanding& e : st().entry) {
        if (e.active != 1 || e.kind == 0)
            continue;
        const uint32_t least = CHAMP_TRACK_BASE_TIME[CHAMP_CALENDAR[0]] + CHAMP_DIFFICULTY_OFFSET[1] + 700;
        EXPECT_GE(e.time[0], least);
        EXPECT_LT(e.time[0], least + 1000 + 6301);
    }
    EXPECT_EQ(st().entry[0].time[0], CHAMP_NO_TIME);

    // Then every weekend is ended at once (Proceed, and Proceed again over
    // its result): eight of them, and the season is over.
    for (int i = 0; i < 2 * 8; ++i)
        script.sessionResults.push_back(code(SESSION_CODE_END));
    EXPECT_EQ(three.Run(1), 1u);
    EXPECT_EQ(three.currentWeekend, 8u);
    EXPECT_EQ(st().eventIndex, 7u);
    EXPECT_TRUE(script.sessionResults.empty());
    EXPECT_EQ(script.runs, 0u);
    EXPECT_EQ(three.Run(0), 1u); // nothing left to run
    // The player scored place 4 in all sixteen races, the computers shared the rest.
    EXPECT_EQ(st().entry[0].points, 16u * 8u);

    three.currentWeekend = 0;
    race_SetFlowHooks(nullptr); // no race can load
    EXPECT_EQ(three.Run(0), 0u);
}

// ---- saves ---------------------------------------------------------------------------

class ChampionshipSaveTest : public ChampionshipTest {
protected:
    void SetUp() override
    {
        ChampionshipTest::SetUp();
        RaceSetup.GameCar = 2;
        RaceSetup.GameTransmission = 1;
        champ_SetRaceLengthOption(1);
        ASSERT_EQ(four.New(6, 7, 3), 1u);
        four.currentWeekend = 2;
        four.weekends[1].raceDone[0] = 1;
        st().entry[2].points = 41;
        CarSetup s = carsetup_Get();
        s.toeFront = 12;
        s.brakeBalance = 1.5f;
        carsetup_Put(s);
    }
    std::vector<uint8_t> image()
    {
        ByteWriter out;
        EXPECT_TRUE(champ_SaveImage(&four, out));
        return out.take();
    }

    Championship4 four;
};

TEST_F(ChampionshipSaveTest, SaveHasItsLayout)
{
    ASSERT_TRUE(champ_SetSaveName("Foo"));
    ASSERT_EQ(champ_Save(&four), 1u);
    std::vector<uint8_t> bytes;
    ASSERT_EQ(files::readFile("SavedGames\\Foo.sav", &bytes), files::ERR_NONE);
    ASSERT_EQ(bytes.size(), 2094u);
    ByteReader r(bytes.data(), bytes.size());
    EXPECT_EQ(r.u8(), 1);
    EXPECT_EQ(r.u32le(), 1u);   // race-length option
    EXPECT_EQ(r.f32le(), 0.5f); // factor
    EXPECT_EQ(r.u32le(), 7u);   // game type
    EXPECT_EQ(r.u32le(), 6u);   // entries
    EXPECT_EQ(r.u32le(), 3u);   // difficulty
    EXPECT_EQ(r.u32le(), 2u);   // current weekend
    EXPECT_EQ(r.fixedString(32), "Tess");
    EXPECT_EQ(r.u32le(), 2u); // player entry
    // Weekend 1 (64 bytes each): its race-1 flag and its track.
    r.seek(61 + 64 + 12);
    EXPECT_EQ(r.u32le(), 1u);
    r.seek(61 + 64 + 28);
    EXPECT_EQ(r.u32le(), CHAMP_CALENDAR[1]);
    // Session 3 of weekend 1 (race 1): 15 laps x 0.5 = 7, 6 players.
    r.seek(61 + 64 + 40 + 12);
    EXPECT_EQ(r.u8(), 7);
    EXPECT_EQ(r.u8(), 6);
    // Standings entry 2 (76 bytes each): kind 0, transmission 1, points 41.
    const size_t entry2 = 61 + 8 * 64 + 2 * 76;
    r.seek(entry2);
    EXPECT_EQ(r.u32le(), 0u);
    r.seek(entry2 + 5 * 4);
    EXPECT_EQ(r.u32le(), 1u);
    r.seek(entry2 + 14 * 4);
    EXPECT_EQ(r.u32le(), 41u);
    ByteWriter setup;
    carsetup_Write(setup);
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 77, bytes.end()), setup.buffer());
}

// The championship page reads a save's kind, weekend, name and standings
// without loading it: nothing of the game's state changes, with or without
// the set-up image behind; a save of the wrong size or kind, or with its
// entries or weekend out of range, gives no summary.
TEST_F(ChampionshipSaveTest, ASummaryReadsTheSaveAndChangesNothing)
{
    const std::vector<uint8_t> saved = image();
    const ChampStandings before = st();
    const RaceSetupBlock race = RaceSetup;
    ChampSaveSummary summary;
    ASSERT_TRUE(champ_SaveSummaryOf(saved.data(), saved.size(), &summary));
    EXPECT_EQ(summary.kind, CHAMP_KIND_4);
    EXPECT_EQ(summary.currentWeekend, 2u);
    EXPECT_EQ(summary.entryCount, 6u);
    EXPECT_EQ(summary.playerEntry, 2u);
    EXPECT_STREQ(summary.name, "Tess");
    EXPECT_EQ(summary.entry[2].points, 41u);
    EXPECT_EQ(summary.entry[2].kind, 0u);
    EXPECT_EQ(std::memcmp(&before, &st(), sizeof before), 0);
    EXPECT_STREQ(RaceSetup.PlayerName, race.PlayerName);
    EXPECT_EQ(RaceSetup.GameDifficulty, race.GameDifficulty);
    const size_t bare = saved.size() - CARSETUP_IMAGE_SIZE;
    ASSERT_TRUE(champ_SaveSummaryOf(saved.data(), bare, &summary));
    struct Case {
        const char* what;
        size_t at; // a byte set to value, or the size cut to `at` when value < 0
        int value;
    };
    const Case refused[] = {
        {"cut short", bare - 1, -1},
        {"no kind", 0, 3},
        {"no entries", 1 + 12, 0},
        {"past the last weekend", 1 + 20, 9},
        {"the player's entry out of range", 1 + 56, 40},
    };
    for (const Case& c : refused) {
        std::vector<uint8_t> bytes(saved.begin(), saved.begin() + long(bare));
        if (c.value < 0)
            bytes.resize(c.at);
        else
            bytes[c.at] = uint8_t(c.value);
        ChampSaveSummary kept;
        kept.currentWeekend = 77;
        EXPECT_FALSE(champ_SaveSummaryOf(bytes.data(), bytes.size(), &kept)) << c.what;
        EXPECT_EQ(kept.currentWeekend, 77u) << c.what;
    }
    EXPECT_FALSE(champ_SaveSummaryOf(nullptr, 0, &summary));
}

TEST_F(ChampionshipSaveTest, ListedSaveLoadsAndBecomesTheSaveName)
{
    ASSERT_TRUE(champ_SetSaveName("Foo"));
    ASSERT_EQ(champ_Save(&four), 1u);
    const std::vector<uint8_t> saved = image();
    dir.write("SavedGames/notes.txt", std::string("x"));
    champ_SaveListBuild();
    ASSERT_EQ(champ_SaveListCount(), 1u);
    EXPECT_STREQ(champ_SaveListGetName(0), "Foo");
    EXPECT_EQ(champ_SaveReadFirstByte(0), 1u);
    EXPECT_EQ(champ_SaveExists("Foo"), 1u);
    EXPECT_EQ(champ_SaveExists("foo"), 0u);

    champ_SetSaveName("Other");
    Championship4 loaded;
    RaceSetup.GameTransmission = 0;
    carsetup_Put(CarSetup{});
    ASSERT_EQ(champ_Load(&loaded, 0), 1u);
    EXPECT_STREQ(champ_GetSaveName(), "Foo");
    EXPECT_EQ(RaceSetup.GameTransmission, 1u);
    EXPECT_EQ(RaceSetup.GameDifficulty, 3u);
    EXPECT_EQ(carsetup_Get().toeFront, 12u);
    EXPECT_EQ(loaded.currentWeekend, 2u);
    EXPECT_EQ(loaded.weekends[1].raceDone[0], 1u);
    ByteWriter again;
    champ_SaveImage(&loaded, again);
    EXPECT_EQ(again.buffer(), saved);

    EXPECT_EQ(champ_SaveDelete(0), 1u);
    EXPECT_EQ(champ_SaveDelete(0), 0u); // gone
    EXPECT_EQ(champ_SaveExists("Foo"), 0u);
}

TEST_F(ChampionshipSaveTest, OtherKindIsRefusedAfterOneByte)
{
    Championship3 three;
    std::vector<uint8_t> bytes = image();
    const std::vector<uint8_t> before = image();
    EXPECT_FALSE(champ_LoadImage(&three, bytes.data(), bytes.size()));
    EXPECT_TRUE(log.contains("Not a saved championship of this kind"));
    bytes[0] = 2;
    EXPECT_FALSE(champ_LoadImage(&four, bytes.data(), bytes.size()));
    EXPECT_EQ(image(), before);
}

TEST_F(ChampionshipSaveTest, DamagedSaveChangesNothing)
{
    const std::vector<uint8_t> good = image();
    // Every cut but the one that drops exactly the car set-up.
    for (size_t size = 0; size < good.size(); ++size) {
        if (size == CHAMP_SAVE_SIZE_4)
            continue;
        Championship4 target;
        EXPECT_FALSE(champ_LoadImage(&four, good.data(), size)) << size;
        EXPECT_EQ(image(), good) << size;
    }
    const size_t weekend0 = 61, entries = 61 + 8 * 64;
    struct Field {
        size_t offset;
        uint32_t value;
        bool byte;
    } fields[] = {
        {5, 0x7FC00000, false},                // race length factor: not a number
        {5, 0x40400000, false},                // 3, no option's factor
        {13, 0, false},                        // entry count
        {13, 20, false},                       //
        {17, 5, false},                        // difficulty
        {21, 9, false},                        // current weekend
        {57, 19, false},                       // player entry
        {57, 0, false},                        // an entry that is not the human's
        {weekend0 + 28, 9, false},             // track id
        {weekend0 + 40, 26, true},             // session laps
        {weekend0 + 41, 0, true},              // session players
        {weekend0 + 41, 20, true},             //
        {entries + 0 * 76, 2, false},          // entry kind
        {entries + 1 * 76 + 18 * 4, 2, false}, // active
        {entries + 2 * 76 + 3 * 4, 19, false}, // grid of an active entry
        {entries + 2 * 76 + 2 * 4, 1024, false}, // the player's car
        {entries + 2 * 76 + 1 * 4, 19, false},   // the player's driver
        {entries + 4 * 76 + 2 * 4, 20, false},   // an inactive entry's car: neither none nor a kind-1 car
        {weekend0 + 4, 0x20000000, false},       // practice done
        {weekend0 + 64 + 12, 2, false},          // a race done
        {weekend0 + 24, 7, false},               // championship won
        {entries + 2 * 76 + 14 * 4, 8388608, false}, // points
        {entries + 2 * 76 + 15 * 4, 17, false},      // fastest-time bonus
        {entries + 2 * 76 + 16 * 4, 9, false},       // wins of race 1
        {entries + 2 * 76 + 10 * 4, 19, false},      // a place
        {entries + 2 * 76 + 4 * 4, 8, false},        // team
        {entries + 2 * 76 + 5 * 4, 2, false},        // transmission
    };
    for (const Field& f : fields) {
        std::vector<uint8_t> bad = good;
        if (f.byte)
            bad[f.offset] = uint8_t(f.value);
        else
            ByteWriter(&bad[f.offset], 4).u32le(f.value);
        // The save whose race length is not a number, kept as a fuzz seed.
        if (f.offset == 5 && f.value == 0x7FC00000)
            EXPECT_EQ(fuzz_StoredSeed(VRAX_SOURCE_DIR "/tests/fuzz/seeds/champ_save/race_length_nan.sav", bad), bad);
        log.clear();
        EXPECT_FALSE(champ_LoadImage(&four, bad.data(), bad.size())) << f.offset;
        EXPECT_TRUE(log.contains("out of range")) << f.offset;
        EXPECT_EQ(image(), good) << f.offset;
    }
}

// A save of the championship's kind that is refused is kept aside, named,
// and the reason is the last error (which the page shows the player).
TEST_F(ChampionshipSaveTest, ARefusedSaveIsKeptAsideWithItsReason)
{
    std::vector<uint8_t> bad = image();
    ByteWriter(&bad[61 + 8 * 64 + 2 * 76 + 2 * 4], 4).u32le(1024); // the player's car
    files::createDirectory("SavedGames");
    dir.write("SavedGames/Broken.sav", std::vector<unsigned char>(bad.begin(), bad.end()));
    std::vector<uint8_t> other = image();
    other[0] = CHAMP_KIND_3;
    dir.write("SavedGames/Other.sav", std::vector<unsigned char>(other.begin(), other.end()));
    champ_SaveListBuild();
    ASSERT_EQ(champ_SaveListCount(), 2u);
    log.clear();
    log_ClearLastError();
    EXPECT_EQ(champ_Load(&four, 0), 0u);
    EXPECT_STREQ(log_LastError(), "Championship::Load: Saved championship out of range (an entry's car or driver)");
    EXPECT_TRUE(log.contains("Saved championship refused,")) << ::testing::PrintToString(log.lines());
    EXPECT_TRUE(log.contains("Broken.sav: kept aside as SavedGames\\Broken.sav.bak"))
        << ::testing::PrintToString(log.lines());
    EXPECT_EQ(dir.read("SavedGames/Broken.sav.bak"), std::vector<unsigned char>(bad.begin(), bad.end()));
    // The other kind's save is the other championship's: it stays.
    EXPECT_EQ(champ_Load(&four, 1), 0u);
    EXPECT_TRUE(files::exists("SavedGames\\Other.sav"));
    champ_SaveListBuild();
    ASSERT_EQ(champ_SaveListCount(), 1u);
    EXPECT_STREQ(champ_SaveListGetName(0), "Other");
}

// A save whose field holds what the game never writes is refused through
// champ_Load: a warning names the file and the field, the error the field
// as the page tells it, and the save is kept aside. A value the car set-up
// at its end brings into range loads, told by file and field.
TEST_F(ChampionshipSaveTest, EachRefusalNamesTheFileAndTheField)
{
    const size_t setupAt = CHAMP_SAVE_SIZE_4;
    const size_t entries = 61 + 8 * 64;
    struct Case {
        size_t offset;
        uint32_t value;
        const char* field;  // in the warning, after the file
        const char* reason; // in the error
    } cases[] = {
        {1, 0xFFFFFFFF, "the race length option 4294967295", "the race length"},
        {1, 3, "the race length option 3", "the race length"},
        {5, 0x7F800000, "the race length factor, which its option does not give", "the race length"},
        {17, 5, "the difficulty 5", "the difficulty"},
        {21, 9, "the current weekend 9", "the current weekend"},
        {13, 0, "the number of entries 0", "the number of entries or the player's entry"},
        {61 + 3 * 64 + 28, 9, "weekend 4: a weekend's track", "a weekend's track"},
        {entries + 5 * 76 + 18 * 4, 2, "standings entry 5: an entry's kind or grid place",
         "an entry's kind or grid place"},
        {setupAt + 1, 0x7FC00000, nullptr, "its car set-up"},
    };
    files::createDirectory("SavedGames");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        std::vector<uint8_t> bad = image();
        ByteWriter(&bad[c.offset], 4).u32le(c.value);
        dir.write("SavedGames/Broken.sav", std::vector<unsigned char>(bad.begin(), bad.end()));
        champ_SaveListBuild();
        ASSERT_EQ(champ_SaveListCount(), 1u);
        log.clear();
        log_ClearLastError();
        const std::vector<uint8_t> before = image();
        EXPECT_EQ(champ_Load(&four, 0), 0u);
        const std::string lines = ::testing::PrintToString(log.lines());
        if (c.field)
            EXPECT_TRUE(log.contains(std::string("Saved championship SavedGames\\Broken.sav: ") + c.field +
                                     " out of range"))
                << lines;
        else
            EXPECT_TRUE(log.contains("Car set-up SavedGames\\Broken.sav refused: BrakeBalance is not a number"))
                << lines;
        EXPECT_NE(std::string(log_LastError()).find(std::string("out of range (") + c.reason + ")"), std::string::npos)
            << log_LastError();
        EXPECT_EQ(image(), before) << "nothing changes";
        EXPECT_EQ(dir.read("SavedGames/Broken.sav.bak"), std::vector<unsigned char>(bad.begin(), bad.end()));
        std::filesystem::remove(dir.path() / "SavedGames" / "Broken.sav.bak");
    }
    // The set-up's toe front beyond its range: the season loads, the value
    // comes in at its end, told with the file.
    std::vector<uint8_t> toe = image();
    ByteWriter(&toe[setupAt + 21], 4).u32le(40);
    dir.write("SavedGames/Toe.sav", std::vector<unsigned char>(toe.begin(), toe.end()));
    champ_SaveListBuild();
    ASSERT_EQ(champ_SaveListCount(), 1u);
    log.clear();
    EXPECT_EQ(champ_Load(&four, 0), 1u);
    EXPECT_TRUE(log.contains("Car set-up SavedGames\\Toe.sav: ToeFront 40 is out of range, taken as 16"))
        << ::testing::PrintToString(log.lines());
    EXPECT_EQ(carsetup_Get().toeFront, 16u);
}

TEST_F(ChampionshipSaveTest, OnlyBareNamesAreSaved)
{
    const char* bad[] = {
        "../x", "a/b", "a\\b", "c:x", ".", "..", "", "tab\tname", "a name of more than thirty-one characters"};
    for (const char* name : bad) {
        EXPECT_FALSE(champ_SetSaveName(name)) << name;
        EXPECT_STREQ(champ_GetSaveName(), "Championship");
    }
    EXPECT_TRUE(champ_SetSaveName("My season 2"));
    ASSERT_EQ(champ_Save(&four), 1u);
    EXPECT_TRUE(files::exists("SavedGames\\My season 2.sav"));
    EXPECT_FALSE(files::exists("x.sav"));
}

} // namespace
