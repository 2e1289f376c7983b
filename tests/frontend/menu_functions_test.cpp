// The main menu's functions on a recording race logic: the calls a race
// start makes and their order, what a refusal at each step leaves behind,
// the single races' standings, the class switches, the defaults and the
// championship's closing page; and the four race series.
#include "frontend/menu_functions.h"
#include "frontend/race_series.h"
#include "race/championship.h"
#include "race/game_random.h"
#include "race/race_hooks.h"
#include "race/race_setup.h"
#include "race/race_setup_detail.h"
#include "shell/config_values.h"
#include "support/temp_dir.h"
#include "widgets/action.h"
#include "widgets/button.h"
#include "widgets/dialog.h"
#include "widgets/effects_cull.h"
#include "widgets/frame.h"
#include "widgets/picture.h"

#include "../widgets/test_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Every call the functions make, in order, as text; the call numbered
// `refuse` (0-based, among those that can fail) answers 0.
struct Recorder {
    // Holds settingsSave and settingsRestore as well, which take no answer number. Because
    // settingsSave comes first in a race start, a later call's place in this list is one more than
    // its answer number.
    std::vector<std::string> calls;
    // Compared with a count that starts at 0, so -1 matches no call and a fresh Recorder refuses
    // nothing.
    int refuse = -1;
    // The number the next call that can fail will get. After a run without a refusal it is also
    // how many steps of that run can be refused.
    int answered = 0;
    // Set by an accepted start or weekendStart, cleared by end or by a weekend's step. Together
    // with the car count it decides whether the functions are told that a race is still there to
    // be ended.
    bool loaded = false;
    uint32_t cars = 0;
    bool quitting = false; // a close of the program asked
    // Answers 1, or 0 for the refused one.
    uint32_t answer(const std::string& call)
    {
        calls.push_back(call);
        // The count moves on for the refused call too, so one call at most is refused and the
        // clean-up calls behind it succeed. With refuse at 1, the second call answers 0 and the
        // third answers 1 again.
        return answered++ == refuse ? 0u : 1u;
    }
};
Recorder rec;

// Joins the name and its numbers with single spaces, so callText("addCar", {3, 1, 1}) gives
// "addCar 3 1 1". The expected lists compare these texts exactly, so a change of format here
// breaks them.
std::string callText(const char* name, std::initializer_list<uint32_t> values)
{
    std::string s = name;
    for (uint32_t v : values)
        s += " " + std::to_string(v);
    return s;
}

// The entries are matched to the table's fields by position alone. Several share a signature, such
// as setFlags, setTrack and setLaps, so two of them swapped would still compile and record the
// wrong names.
const MenuRaceLogic kMenuRecording = {
    [] { rec.calls.push_back("settingsSave"); },
    [] { rec.calls.push_back("settingsRestore"); },
    [] { return rec.answer("setupClear"); },
    [](uint32_t mask) { return rec.answer(callText("setFlags", {mask})); },
    [](uint32_t track) { return rec.answer(callText("setTrack", {track})); },
    [](uint32_t laps) { return rec.answer(callText("setLaps", {laps})); },
    [](uint32_t car, uint32_t tyre, uint32_t interior) {
        // Only an accepted car is counted. A car listed before a refused start therefore still
        // leaves something to end, although no race was loaded.
        const uint32_t ok = rec.answer(callText("addCar", {car, tyre, interior}));
        rec.cars += ok;
        return ok;
    },
    [] { return uint32_t(rec.loaded = rec.answer("start") != 0); },
    [](uint32_t count) { return rec.answer(callText("setNumPlayers", {count})); },
    [](uint32_t grid, const char* name, uint32_t car, uint32_t tyre, const PHY_CARSETUP* setup) {
        // Compares addresses, not contents: the text ends in " setup" only when the player is
        // given RaceSetup's own car setup, and a copy with equal values would read " other".
        return rec.answer(callText("setPlayer", {grid, car, tyre}) + " " + name +
                          (setup == &RaceSetup.CarSetup ? " setup" : " other"));
    },
    [](uint32_t mode) -> ActivityTask<int32_t> { co_return int32_t(rec.answer(callText("frame", {mode}))); },
    [] {
        // Cleared before the answer is taken, so even a refused end leaves nothing loaded and the
        // checks for a race left behind look only at whether end was called.
        rec.loaded = false;
        rec.cars = 0;
        return rec.answer("end");
    },
    [] { return rec.loaded || rec.cars; },
    [](ChampWeekend&, uint32_t n, uint32_t type, uint32_t index) {
        // The assignment's own value is the answer, so a refused weekendStart leaves loaded false
        // and there is no race to end.
        return uint32_t(rec.loaded = rec.answer(callText("weekendStart", {n, type, index})) != 0);
    },
    [](ChampWeekend&, uint32_t difficulty) -> ActivityTask<uint32_t> {
        // The answer is kept first and the race dropped whatever it was: a refused step has ended
        // its race too, so no separate end call is expected after it.
        const uint32_t ok = rec.answer(callText("weekendStep", {difficulty}));
        rec.loaded = false; // the weekend ends its own race
        co_return ok;
    },
    [](ChampPlayerData& c, uint32_t n, uint32_t type, uint32_t difficulty) {
        // The kind is read from the season object itself, so the recorded line shows which of the
        // two seasons the function passed, not just which numbers.
        return rec.answer(callText("championshipNew", {c.GetKind(), n, type, difficulty}));
    },
    [](ChampPlayerData&, uint32_t resume) -> ActivityTask<uint32_t> {
        co_return rec.answer(callText("championshipRun", {resume}));
    },
    [] { return uint32_t(rec.quitting); },
};

// The screen side: records Leave and Enter into the same list.
class MenuHost : public MainMenuHost {
public:
    // Both go through answer(), so leaving and re-entering the menu take answer numbers and can be
    // refused like the race's calls. Leave is number 0 in a race start.
    uint32_t Enter() override { return rec.answer("Enter"); }
    uint32_t Leave() override { return rec.answer("Leave"); }
};

// Static storage, because SetUp puts its address into RaceSetup, where it stays after the test
// that set it has ended.
DriverEntry menuDrivers[40];

class MenuFunctions : public ::testing::Test {
protected:
    // Gives each test the same starting point: car 3, track 2, five laps and difficulty 1. The
    // expected texts and times further down are worked out from these values, so changing one here
    // changes them there.
    void SetUp() override
    {
        rec = Recorder{};
        fe_SetMenuRaceLogic(&kMenuRecording);
        // A fatal failure in SetUp makes the framework skip the test's body, which would otherwise
        // go through null series pointers. TearDown still runs.
        ASSERT_TRUE(fe_RaceSeriesCreate());
        RaceSetup = RaceSetupBlock{};
        for (uint32_t i = 0; i < 40; ++i)
            menuDrivers[i].speed = uint8_t(i * 6); // 234 at most: every spread above 1 ...
        menuDrivers[7].speed = 255;                // ... but this one's (m below 1)
        RaceSetup.Drivers = menuDrivers;
        RaceSetup.DriverCount = 40;
        // Car ids 0 to 48 count as loaded. The closing page's test lowers this to 40 to make car
        // 42 unavailable.
        RaceSetup.CarDataCount = 49;
        std::strcpy(RaceSetup.PlayerName, "Tess");
        RaceSetup.GameCar = 3;
        RaceSetup.GameTyre = 1;
        RaceSetup.TrackId = 2;
        RaceSetup.GameNLaps = 5;
        RaceSetup.GameDifficulty = 1;
        // A constant in place of a clock, so the random draws do not depend on when the test runs.
        game_SetRandomTimeSource([] { return 77u; });
    }
    // Takes back the hooks that outlive a test. RaceSetup is not reset here because SetUp starts
    // from a fresh block, but other global state a test changes has to be put back by that test.
    void TearDown() override
    {
        fe_SetMenuRaceLogic(nullptr);
        fe_SetMenuTraceFile(nullptr);
        game_SetRandomTimeSource(nullptr);
        fe_RaceSeriesDestroy();
    }
    MenuHost host;
};

// Checks the kinds and game types of the four objects, then their lifetime: creating twice must
// keep the first objects, and destroying must null the pointers so that it can be repeated.
TEST_F(MenuFunctions, RaceSeriesAreMadeInOrderWithTheirKindsAndFreshWeekends)
{
    EXPECT_EQ(championship4->GetKind(), CHAMP_KIND_4);
    EXPECT_EQ(championship3->GetKind(), CHAMP_KIND_3);
    // The two seasons have different types, and a braced list needs one element type, hence the
    // casts to their common base.
    for (ChampPlayerData* season : {static_cast<ChampPlayerData*>(championship4),
                                    static_cast<ChampPlayerData*>(championship3)})
        for (uint32_t w = 0; w < CHAMP_WEEKENDS; ++w) {
            EXPECT_EQ(season->Weekend(w).practiceDone, 0u);
            EXPECT_EQ(season->Weekend(w).championshipWon, 0u);
        }
    EXPECT_EQ(weekend4->OwnGameType(), uint32_t(CHAMP_GAME_TYPE_WEEKEND4));
    EXPECT_EQ(weekend3->OwnGameType(), uint32_t(CHAMP_GAME_TYPE_WEEKEND3));
    // Made in order: each later one lies elsewhere, and a second call keeps them.
    ChampWeekend4* first = weekend4;
    // Other code may hold pointers into the series, so a second create must answer true without
    // making new objects. The address kept above shows this.
    EXPECT_TRUE(fe_RaceSeriesCreate());
    EXPECT_EQ(weekend4, first);
    // TearDown destroys once more after this test, so the call has to cope with pointers that are
    // already null.
    fe_RaceSeriesDestroy();
    EXPECT_EQ(weekend4, nullptr);
    EXPECT_EQ(championship3, nullptr);
    fe_RaceSeriesDestroy(); // nothing left to destroy
}

// Pins the complete list with its order. Track 2, laps 5, car 3 and tyre 1 come from SetUp, and
// each of the three modes switched on below adds one setFlags call of its own to the time
// attack's.
TEST_F(MenuFunctions, TimeAttackCallsTheRaceLogicInOrder)
{
    RaceSetup.GameTrackMode = 1;
    RaceSetup.GameStartMode = 1;
    RaceSetup.GameAtmosphere = 1;
    EXPECT_TRUE(fe_TimeAttack(host, 0));
    const std::vector<std::string> expected = {
        "settingsSave", "Leave", "setupClear", "setFlags 16", "setFlags 2", "setFlags 8", "setFlags 1",
        "setTrack 2", "setLaps 5", "addCar 3 1 1", "start", "setNumPlayers 1", "setPlayer 0 3 1 Tess setup",
        "frame 0", "end", "Enter", "settingsRestore"};
    EXPECT_EQ(rec.calls, expected);
    EXPECT_EQ(RaceSetup.GameType, 4u);

    // Settings of none: only the time-attack flag.
    rec = Recorder{};
    // Clears just the three modes and keeps the rest of the setup, so the difference in setFlags
    // calls, four before and one now, comes from them alone.
    RaceSetup.GameTrackMode = RaceSetup.GameStartMode = RaceSetup.GameAtmosphere = 0;
    EXPECT_TRUE(fe_TimeAttack(host, 0));
    // rfind with position 0 can match only at the start of the text, which makes it a test for a
    // prefix.
    EXPECT_EQ(std::count_if(rec.calls.begin(), rec.calls.end(), [](const std::string& c) { return c.rfind("setFlags", 0) == 0; }), 1);
}

// A refusal at any step ends the function false; once Leave succeeded, a
// loaded race (or a listed car) is ended, the menu comes back and the
// settings are restored.
TEST_F(MenuFunctions, ARefusalAtEachStepLeavesTheMenuWhole)
{
    struct Start {
        const char* name;
        bool (*run)(MainMenuHost&, uint32_t);
    };
    RaceSetup.GameNOpponents = 4;
    for (const Start& s : {Start{"TimeAttack", fe_TimeAttack}, Start{"VraxSingleRace", fe_VraxSingleRace},
                           Start{"VraxChampionship", fe_VraxChampionship}}) {
        // A clean run first counts the steps that can fail, so the loop below covers them all and
        // follows along when a function gains a step. The Vrax single race has four: Leave,
        // weekendStart, weekendStep and Enter.
        rec = Recorder{};
        ASSERT_TRUE(s.run(host, 0)) << s.name;
        const int steps = rec.answered;
        for (int refuse = 0; refuse < steps; ++refuse) {
            rec = Recorder{};
            // Set after the reset, since a new Recorder refuses nothing. The run then goes
            // normally up to this one call.
            rec.refuse = refuse;
            EXPECT_FALSE(s.run(host, 0)) << s.name << " refusing call " << refuse;
            const std::vector<std::string>& c = rec.calls;
            ASSERT_FALSE(c.empty());
            EXPECT_EQ(c.front(), "settingsSave");
            // Refusing number 0 means Leave itself failed. The menu was then never given up, so
            // the list must stop at settingsSave and Leave, with neither Enter nor settingsRestore
            // after them.
            const bool left = c.size() > 1 && c[1] == "Leave" && refuse != 0;
            if (!left) {
                EXPECT_EQ(c.size(), 2u) << s.name << " " << refuse;
                continue;
            }
            // Guards the indexing from the end below: c.size() - 2 on a list that is too short
            // would wrap round, as sizes are unsigned.
            ASSERT_GE(c.size(), 3u);
            EXPECT_EQ(c[c.size() - 1], "settingsRestore") << s.name << " " << refuse;
            // Enter has to come before settingsRestore even when Enter is the refused call,
            // because it is recorded either way.
            EXPECT_EQ(c[c.size() - 2], "Enter") << s.name << " " << refuse;
            EXPECT_FALSE(rec.loaded || rec.cars) << s.name << " " << refuse << ": a race left loaded";
        }
    }
}

// A close of the program asked during the race: the race is still ended and
// the settings restored, but the menu is not taken back (its texts and music
// would only delay the close), and the start counts as done.
TEST_F(MenuFunctions, AClosedProgramDoesNotTakeTheMenuBack)
{
    struct Start {
        const char* name;
        bool (*run)(MainMenuHost&, uint32_t);
    };
    for (const Start& s : {Start{"TimeAttack", fe_TimeAttack}, Start{"VraxSingleRace", fe_VraxSingleRace},
                           Start{"VraxChampionship", fe_VraxChampionship}}) {
        rec = Recorder{};
        // Set before the run starts, so the program counts as closing at each point where the
        // function asks, while every recorded call still answers 1.
        rec.quitting = true;
        EXPECT_TRUE(s.run(host, 0)) << s.name;
        const std::vector<std::string>& c = rec.calls;
        EXPECT_EQ(std::count(c.begin(), c.end(), "Enter"), 0) << s.name;
        EXPECT_EQ(std::count(c.begin(), c.end(), "Leave"), 1) << s.name;
        ASSERT_FALSE(c.empty());
        EXPECT_EQ(c.back(), "settingsRestore") << s.name;
        // Skipping the menu must not skip the end of the race: a loaded race or a listed car has
        // to be gone here as after a normal run.
        EXPECT_FALSE(rec.loaded || rec.cars) << s.name << ": a race left loaded";
    }
}

// A race, weekend or season that a close of the program cut short answers
// 0 (the race's loop gave up for the close): that is no refusal, for a
// weekend and a season as for a time attack. Without the close the same
// 0 is one.
TEST_F(MenuFunctions, ARunCutShortByACloseIsNoRefusal)
{
    struct Start {
        const char* name;
        bool (*run)(MainMenuHost&, uint32_t);
        const char* running; // the call that runs the race
    };
    RaceSetup.GameNOpponents = 3;
    // The two Zid functions refuse a car outside their class before making any call, while the
    // time attack accepts this one as well, so one car serves all three.
    RaceSetup.GameCar = FE_ZID_FIRST_CAR;
    for (const Start& s : {Start{"TimeAttack", fe_TimeAttack, "frame 0"},
                           Start{"ZidSingleRace", fe_ZidSingleRace, "weekendStep 1"},
                           Start{"ZidChampionship", fe_ZidChampionship, "championshipRun 0"}}) {
        rec = Recorder{};
        ASSERT_TRUE(s.run(host, 0)) << s.name;
        // Finds the running call in a clean run instead of fixing its number, because the time
        // attack makes more calls before it than the other two. The text includes the arguments,
        // so "weekendStep 1" also relies on difficulty 1.
        const auto running = std::find(rec.calls.begin(), rec.calls.end(), s.running);
        ASSERT_NE(running, rec.calls.end()) << s.name;
        // Every call before it answered, so its place is its answer's number.
        const int index = int(running - rec.calls.begin()) - 1; // settingsSave answers nothing
        // The same 0 from the same call is tried with and without a close, so the quitting flag
        // alone decides between done and refused. For the championship, championshipRun stands at
        // place 3 and has answer number 2.
        for (const bool closing : {true, false}) {
            rec = Recorder{};
            rec.refuse = index;
            rec.quitting = closing;
            EXPECT_EQ(s.run(host, 0), closing) << s.name << (closing ? " closed" : " refused");
            // Makes sure the refusal hit the intended call. at() throws if the run stopped
            // earlier, where plain indexing would read past the end.
            EXPECT_EQ(rec.calls.at(size_t(index) + 1), s.running) << s.name;
            EXPECT_FALSE(rec.loaded || rec.cars) << s.name << ": a race left loaded";
        }
    }
}

// Eighteen opponents and the player fill all 19 entries, so no entry is left out and each one's
// id, car and times can be checked by its index.
TEST_F(MenuFunctions, VraxSingleRaceFillsTheStandingsAndTheWeekend)
{
    RaceSetup.GameNOpponents = 18;
    RaceSetup.GameStartMode = 1;
    RaceSetup.GameAtmosphere = 1;
    EXPECT_TRUE(fe_VraxSingleRace(host, 0));
    const std::vector<std::string> expected = {"settingsSave", "Leave", "weekendStart 19 5 0", "weekendStep 1",
                                               "Enter", "settingsRestore"};
    EXPECT_EQ(rec.calls, expected);
    EXPECT_EQ(RaceSetup.GameType, 5u);
    const ChampStandings& st = champ_Standings();
    EXPECT_EQ(st.count, 19u);
    EXPECT_EQ(st.playerEntry, 3u);
    // Offset of difficulty 1 plus base time of track 2, both as set in SetUp. No simulated time
    // may be below this sum.
    const uint32_t bases = CHAMP_DIFFICULTY_OFFSET[1] + CHAMP_TRACK_BASE_TIME[2];
    for (uint32_t i = 0; i < CHAMP_MAX_ENTRIES; ++i) {
        const ChampStanding& e = st.entry[i];
        EXPECT_EQ(e.active, 1u) << i;
        EXPECT_EQ(e.driverId, i);
        EXPECT_EQ(e.carId, i);
        // The player's entry has the index of the chosen car, 3. Its time is no draw but the same
        // fixed value in both sessions, which the player's own driving has yet to replace.
        if (i == 3) {
            EXPECT_EQ(e.kind, 0u);
            EXPECT_EQ(e.time[0], 594000u);
            EXPECT_EQ(e.time[1], 594000u);
            continue;
        }
        const int32_t k = int32_t(champ_DriverSpreadX(i));
        // The width of the draw, at least 1. A spread of -4 gives 1 + 4 = 5 and times from bases
        // to bases + 4; a spread of 3 gives -2, raised to 1, which leaves bases alone. The signed
        // cast matters, as unsigned arithmetic would never go below zero.
        const uint32_t m = 1 - k > 0 ? uint32_t(1 - k) : 1u;
        for (uint32_t s = 0; s < 2; ++s) {
            EXPECT_GE(e.time[s], bases) << i;
            EXPECT_LE(e.time[s], bases + m - 1) << i;
        }
    }
    EXPECT_EQ(st.entry[7].time[0], bases) << "a spread below one draws nothing";
    const ChampWeekend4& w = *weekend4;
    EXPECT_EQ(w.trackId, 2u);
    EXPECT_EQ(w.condition, 1u);
    auto session = [](const ChampSession& s) { return std::vector<uint32_t>{s.laps, s.players, s.startFlag}; };
    // The first two sessions are driven alone, with one player each, and have fixed lengths of 25
    // laps and 1 lap. Only the two heats take their five laps from the setup and have all 19 cars.
    EXPECT_EQ(session(w.sessions[0]), (std::vector<uint32_t>{25, 1, 8}));
    EXPECT_EQ(session(w.session2), (std::vector<uint32_t>{1, 1, 8}));
    EXPECT_EQ(session(w.sessions[1]), (std::vector<uint32_t>{5, 19, 4}));
    EXPECT_EQ(session(w.sessions[2]), (std::vector<uint32_t>{5, 19, 4}));
}

// The Race page says how many laps each session takes with the settings
// as they stand, for the chosen car's class: what the single race then sets
// up (the timed session, the shoot-out of the four-session weekend, the two
// heats of the Laps setting) and the shortest and longest heats of a season
// at its race-length option.
TEST_F(MenuFunctions, TheSessionLapsShownAreThoseTheRacesAreGiven)
{
    struct Case {
        uint32_t car, laps, option;
        const char* shown;
        uint32_t shootout, seasonShortest, seasonLongest; // laps; shootout 0: none
    };
    // The season's heats depend on the race-length option and not on the Laps setting: the last
    // row asks for 25 laps and still gets 6 to 12. The middle row has one lap, to cover the
    // singular "1 lap".
    const Case cases[] = {
        {3, 5, 2, "25 laps alone\n1 lap alone\n2 x 5 laps\n12 to 25 laps", 1, 12, 25},
        {FE_ZID_FIRST_CAR, 1, 0, "25 laps alone\nnone (ZID class)\n2 x 1 lap\n3 to 6 laps", 0, 3, 6},
        {FE_ZID_LAST_CAR, 25, 1, "25 laps alone\nnone (ZID class)\n2 x 25 laps\n6 to 12 laps", 0, 6, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        RaceSetup.GameCar = c.car;
        RaceSetup.GameNLaps = c.laps;
        RaceSetup.GameNOpponents = 3;
        champ_SetRaceLengthOption(c.option);
        // Asked before the race is set up, as on the page, so the text has to come from the
        // settings alone. The checks below then compare it with what the weekend really holds.
        EXPECT_EQ(fe_SessionLapsText(), c.shown);
        const bool four = c.car < FE_ZID_FIRST_CAR;
        ASSERT_TRUE((four ? fe_VraxSingleRace : fe_ZidSingleRace)(host, 0));
        // The weekends have different types; casting one arm to the base lets the other convert to
        // it, and the shared sessions can then be read one way. The extra session exists only in
        // weekend4 and is read from there directly.
        ChampWeekend& weekend = four ? static_cast<ChampWeekend&>(*weekend4) : *weekend3;
        EXPECT_EQ(weekend.sessions[0].laps, 25u);
        EXPECT_EQ(four ? uint32_t(weekend4->session2.laps) : 0u, c.shootout);
        EXPECT_EQ(weekend.sessions[1].laps, c.laps);
        EXPECT_EQ(weekend.sessions[2].laps, c.laps);
        ChampPlayerData& season = four ? static_cast<ChampPlayerData&>(*championship4) : *championship3;
        ASSERT_TRUE(season.New(4, four ? FE_GAME_TYPE_VRAX_CHAMPIONSHIP : FE_GAME_TYPE_ZID_CHAMPIONSHIP, 1));
        // Start values that the first heat replaces, given laps below 255. The search covers both
        // heats of every weekend, because a season's length differs from one weekend to the next.
        uint32_t shortest = 255, longest = 0;
        for (uint32_t w = 0; w < CHAMP_WEEKENDS; ++w)
            for (uint32_t heat = 1; heat <= 2; ++heat) {
                shortest = std::min<uint32_t>(shortest, season.Weekend(w).sessions[heat].laps);
                longest = std::max<uint32_t>(longest, season.Weekend(w).sessions[heat].laps);
            }
        EXPECT_EQ(shortest, c.seasonShortest);
        EXPECT_EQ(longest, c.seasonLongest);
    }
    // The option is kept outside RaceSetup, so SetUp does not reset it for the tests that follow.
    champ_SetRaceLengthOption(2);
}

// Fewer opponents than the class has cars leave some entries out, so the test counts the active
// ones and does not expect them to be the first ones. With 18 opponents the result is the same 17
// as with 16.
TEST_F(MenuFunctions, ZidSingleRaceDrawsFromItsSeventeenEntries)
{
    struct Case {
        uint32_t opponents;
        uint32_t active; // entries that take part
    };
    RaceSetup.GameCar = 25;
    for (const Case& c : {Case{4, 5}, Case{16, 17}, Case{18, 17}}) { // more than the class holds: capped
        rec = Recorder{};
        RaceSetup.GameNOpponents = c.opponents;
        EXPECT_TRUE(fe_ZidSingleRace(host, 0)) << c.opponents;
        EXPECT_EQ(rec.calls[2], callText("weekendStart", {c.active, 6, 0}));
        const ChampStandings& st = champ_Standings();
        // Entries count from the class's first car, so car 25 is entry 25 - 20 = 5.
        EXPECT_EQ(st.playerEntry, 5u);
        // The same sum as for the Vrax race plus 800 for this class.
        const uint32_t bases = CHAMP_DIFFICULTY_OFFSET[1] + CHAMP_TRACK_BASE_TIME[2] + 800;
        uint32_t active = 0;
        for (uint32_t i = 0; i < CHAMP_MAX_ENTRIES; ++i) {
            const ChampStanding& e = st.entry[i];
            if (e.active != 1) {
                // An entry left out carries this marker in place of a time, so that its value is
                // not taken for a lap driven.
                EXPECT_EQ(e.time[0], CHAMP_NOT_TAKING_PART);
                continue;
            }
            ++active;
            EXPECT_LT(i, 17u);
            EXPECT_EQ(e.carId, 20 + i);
            if (i == 5) {
                EXPECT_EQ(e.time[0], 594000u);
                continue;
            }
            EXPECT_GE(e.time[0], bases);
            EXPECT_EQ(e.time[1], 0u) << "one simulated session";
        }
        EXPECT_EQ(active, c.active);
        EXPECT_EQ(weekend3->sessions[1].players, c.active);
        EXPECT_EQ(weekend3->sessions[1].startFlag, 0u);
    }
}

// Not even settingsSave may be recorded, so the class check has to come before the first call.
// Cars 19 and 37 lie directly outside the Zid class, whose entries are cars 20 to 36.
TEST_F(MenuFunctions, ACarOutsideTheClassIsRefusedBeforeTheMenuIsLeft)
{
    struct Case {
        bool (*run)(MainMenuHost&, uint32_t);
        uint32_t car;
    };
    for (const Case& c : {Case{fe_VraxSingleRace, 19}, Case{fe_VraxSingleRace, 20}, Case{fe_ZidSingleRace, 19},
                          Case{fe_ZidSingleRace, 37}, Case{fe_VraxChampionship, 20}, Case{fe_ZidChampionship, 3}}) {
        rec = Recorder{};
        RaceSetup.GameCar = c.car;
        EXPECT_FALSE(c.run(host, 0)) << c.car;
        EXPECT_TRUE(rec.calls.empty()) << c.car;
    }
}

// The recorded numbers are kind, entries, game type and difficulty. "2 11 8 1" is the second kind,
// ten opponents plus the player, type 8 and difficulty 1. The trailing 0 of championshipRun means
// a new season, not a resumed one.
TEST_F(MenuFunctions, ChampionshipsStartANewSeasonOfTheirKind)
{
    RaceSetup.GameNOpponents = 10;
    RaceSetup.GameCar = 20;
    EXPECT_TRUE(fe_ZidChampionship(host, 0));
    EXPECT_EQ(rec.calls[2], "championshipNew 2 11 8 1");
    EXPECT_EQ(rec.calls[3], "championshipRun 0");
    EXPECT_EQ(RaceSetup.GameType, 8u);
    rec = Recorder{};
    RaceSetup.GameCar = 3;
    EXPECT_TRUE(fe_VraxChampionship(host, 0));
    EXPECT_EQ(rec.calls[2], "championshipNew 1 11 7 1");
}

// A switch moves the car only if it is outside the wanted range, and then to that range's first
// car: 5 becomes 20, 25 becomes 0. Opponents are lowered to the class's limit, 18 to 16 for Zid,
// and a smaller number such as 10 stays.
TEST_F(MenuFunctions, ClassSwitchesAndMultiplayer)
{
    struct Case {
        bool (*run)(MainMenuHost&, uint32_t);
        uint32_t car, opponents;
        uint32_t carAfter, opponentsAfter;
        const char* prefix;
    };
    for (const Case& c : {Case{fe_SetCarInZidRange, 5, 18, 20, 16, "ZID("}, Case{fe_SetCarInZidRange, 25, 10, 25, 10, "ZID("},
                          Case{fe_SetCarInVraxRange, 25, 18, 0, 18, "VRAX("}, Case{fe_SetCarInVraxRange, 19, 18, 19, 18, "VRAX("}}) {
        RaceSetup.GameCar = c.car;
        RaceSetup.GameNOpponents = c.opponents;
        EXPECT_TRUE(c.run(host, 0));
        EXPECT_EQ(RaceSetup.GameCar, c.carAfter) << c.car;
        EXPECT_EQ(RaceSetup.GameNOpponents, c.opponentsAfter) << c.car;
        // Only the start is compared, because the rest of the name is made from the current time.
        EXPECT_EQ(std::string(champ_GetSaveName()).rfind(c.prefix, 0), 0u) << champ_GetSaveName();
    }
    // Without its lobby program multiplayer would only end the game: refused.
    RaceSetup.State = STATE_SCRIPT;
    RaceSetup.GameType = 4;
    // Covers both ways the program can be missing: no name set at all, and a name that leads to no
    // file. Either way the state and game type must be as they were.
    for (const char* missing : {static_cast<const char*>(nullptr), "no_such_lobby_program"}) {
        fe_SetLobbyProgram(missing);
        EXPECT_FALSE(fe_Multiplayer(host, 0));
        EXPECT_EQ(RaceSetup.State, uint32_t(STATE_SCRIPT));
        EXPECT_EQ(RaceSetup.GameType, 4u);
    }
    // Any program that exists will do here, as the function is only expected to set the state and
    // game type. The name is taken back directly after the call because TearDown does not do it.
    fe_SetLobbyProgram("/bin/true");
    EXPECT_TRUE(fe_Multiplayer(host, 0));
    fe_SetLobbyProgram(nullptr);
    EXPECT_EQ(RaceSetup.State, uint32_t(STATE_SCRIPT | 0x41));
    EXPECT_EQ(RaceSetup.GameType, 9u);
    EXPECT_TRUE(rec.calls.empty());
}

// The month counts from 0, so 0 is written as 01 and 11 as 12, and the year keeps its last two
// digits. The fourth value, the weekday, does not appear in the name.
TEST_F(MenuFunctions, SaveNamesCountMonthsFromOne)
{
    char name[32];
    ASSERT_TRUE(fe_ChampSaveName(name, sizeof name, "VRAX", {2001, 0, 9, 2, 8, 5, 3}));
    EXPECT_STREQ(name, "VRAX(010109-080503)");
    ASSERT_TRUE(fe_ChampSaveName(name, sizeof name, "ZID", {2099, 11, 31, 0, 23, 59, 59}));
    EXPECT_STREQ(name, "ZID(991231-235959)");
    // The full name has 19 characters and needs 20 bytes with its end mark, so a buffer of 10 must
    // give false and not a shortened name.
    EXPECT_FALSE(fe_ChampSaveName(name, 10, "VRAX", {2001, 0, 9, 2, 8, 5, 3})) << "too small a buffer";
}

// Each value is first moved away from its default, so a function that did nothing would fail. The
// difficulty default of 2 also differs from SetUp's 1, which shows that it does not come from the
// fixture.
TEST_F(MenuFunctions, DefaultsPutTheirGroupBack)
{
    RaceSetup.GameDifficulty = 4;
    RaceSetup.GameRules = 0;
    RaceSetup.GameCatchup = 1;
    fe_SetDifficultyDefault(host, 0);
    EXPECT_EQ(RaceSetup.GameDifficulty, 2u);
    EXPECT_EQ(RaceSetup.GameRules, 1u);
    EXPECT_EQ(RaceSetup.GameCatchup, 0u);
    main_Settings.fieldOfView = 100.0f;
    RaceSetup.GfxAdvanced = 3;
    fe_SetGraphicsDefault(host, 0);
    EXPECT_EQ(main_Settings.fieldOfView, 80.0f);
    EXPECT_EQ(RaceSetup.GfxAdvanced, 0xffu);
    RaceSetup.CarSetup.toeFront = 1;
    RaceSetup.CarSetup.gearRatio[3] = 2.0f;
    fe_SetCarSetupDefault(host, 0);
    EXPECT_EQ(RaceSetup.CarSetup.toeFront, 8u);
    EXPECT_EQ(RaceSetup.CarSetup.gearRatio[3], 1.0f);
    main_Settings.volumeMusic = 0.0f;
    fe_SetSoundDefault(host, 0);
    EXPECT_EQ(RaceSetup.SoundVolumeMusic, 0.7f);
}

// The function object answers true to the framework whatever the result,
// and traces the call and the result; with races off, a race function only
// traces its call.
TEST_F(MenuFunctions, FunctionObjectsTraceAndNeverEndTheScreen)
{
    TempDir dir;
    const std::string trace = (dir.path() / "trace.txt").string();
    fe_SetMenuTraceFile(trace.c_str());
    TestScreen screen;
    fe_MainMenuAddFunctions(&screen, &host, true);
    // The count includes every function the menu offers, so adding one to the table means raising
    // it here.
    ASSERT_EQ(screen.Objects().GetFunctionCount(), 13u);
    rec.refuse = 1; // Leave
    auto call = [&](const char* name) {
        return static_cast<MeFunction*>(screen.Objects().FindFunction(name).Get())->Call();
    };
    // The race is refused, yet Call answers true; the refusal shows only as the 0 in the trace's
    // return line.
    EXPECT_TRUE(call("TimeAttack"));
    EXPECT_TRUE(call("SetDifficultyDefault"));
    TestScreen shot;
    fe_MainMenuAddFunctions(&shot, &host, false);
    // Forgets the calls of the refused time attack, so the empty list below speaks for the screen
    // with races off.
    rec = Recorder{};
    EXPECT_TRUE(static_cast<MeFunction*>(shot.Objects().FindFunction("ZidChampionship").Get())->Call());
    EXPECT_TRUE(static_cast<MeFunction*>(shot.Objects().FindFunction("SetCarInZidRange").Get())->Call());
    EXPECT_TRUE(rec.calls.empty());
    // A class switch starts no race, so it still takes effect with races off: car 3 becomes 20.
    EXPECT_EQ(RaceSetup.GameCar, 20u);
    std::ifstream in(trace);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "call TimeAttack\nreturn TimeAttack 0\ncall SetDifficultyDefault\nreturn SetDifficultyDefault 1\n"
                          "call ZidChampionship\ncall SetCarInZidRange\nreturn SetCarInZidRange 1\n");
}

// A host on the program's loop keeps a race function's sequence until the
// menu's step is over: the call traces itself and answers at once, and the
// rest of it (the race's calls, the result's line, a refusal's dialog) comes
// as the sequence runs and ends. A function that starts no race runs whole
// in its call.
TEST_F(MenuFunctions, ARaceCallGoesOnWhenItsSequenceRuns)
{
    // The plain MenuHost finishes a race function within its call. This one overrides
    // StartSequence to hold the task back, which lets the test look at the state between the call
    // and the run.
    class KeepingHost : public MenuHost {
    public:
        void StartSequence(const char* name, ActivityTask<bool> sequence) override
        {
            names.emplace_back(name);
            // Keeps the task without running it. Dropping it here would mean that the race's calls
            // and the result's line never come.
            kept.push_back(std::move(sequence));
        }
        std::vector<std::string> names;
        std::vector<ActivityTask<bool>> kept;
    } keeping;
    // Static because a lambda without captures can name it only then. It survives a repeated run
    // of the test, hence the clear.
    static std::vector<std::string> dialogs;
    dialogs.clear();
    me_SetDialogTrace([](const char* line) { dialogs.emplace_back(line); });
    TempDir dir;
    const std::string trace = (dir.path() / "trace.txt").string();
    fe_SetMenuTraceFile(trace.c_str());
    const auto traced = [&trace] {
        std::ifstream in(trace);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    TestScreen screen;
    fe_MainMenuAddFunctions(&screen, &keeping, true);
    const auto function = [&](const char* name) {
        return static_cast<MainMenuFunction*>(screen.Objects().FindFunction(name).Get());
    };
    // One car gives both outcomes: the time attack accepts it and ends true, the Vrax single race
    // refuses it and ends false.
    RaceSetup.GameCar = FE_ZID_FIRST_CAR; // no car of the VRAX class: its single race refuses
    EXPECT_TRUE(function("TimeAttack")->Call());
    EXPECT_TRUE(function("VraxSingleRace")->Call());
    EXPECT_TRUE(function("SetDifficultyDefault")->Call());
    EXPECT_EQ(keeping.names, (std::vector<std::string>{"TimeAttack", "VraxSingleRace"}));
    EXPECT_TRUE(rec.calls.empty()) << "nothing of a race before its sequence runs";
    // The two race functions have only their call lines so far, while the default has its return
    // line already because it ran whole.
    EXPECT_EQ(traced(), "call TimeAttack\ncall VraxSingleRace\ncall SetDifficultyDefault\nreturn SetDifficultyDefault 1\n");

    // Fatal, as the two tasks are then moved out by index.
    ASSERT_EQ(keeping.kept.size(), 2u);
    EXPECT_TRUE(activity_RunTask("TimeAttack", std::move(keeping.kept[0])));
    EXPECT_TRUE(function("TimeAttack")->LastResult());
    EXPECT_EQ(rec.calls.front(), "settingsSave");
    EXPECT_EQ(rec.calls.back(), "settingsRestore");
    // Checked between the two runs, so the one dialog found at the end must come from the refused
    // race.
    EXPECT_TRUE(dialogs.empty());
    EXPECT_FALSE(activity_RunTask("VraxSingleRace", std::move(keeping.kept[1])));
    EXPECT_FALSE(function("VraxSingleRace")->LastResult());
    // The return lines stand in the order in which the sequences ended, behind lines traced after
    // their calls. A reader of the trace has to pair them by name, not by position.
    EXPECT_EQ(traced(), "call TimeAttack\ncall VraxSingleRace\ncall SetDifficultyDefault\nreturn SetDifficultyDefault 1\n"
                        "return TimeAttack 1\nreturn VraxSingleRace 0\n");
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].rfind("dialog open GameMessageDialog", 0), 0u) << dialogs[0];
    // The hook would otherwise stay set for later tests and add their dialogs to this list.
    me_SetDialogTrace(nullptr);
}

// A screen holding the frames and groups the closing page names, the car
// frame's scroll button and a pointer with particles.
struct ResultScreen {
    ResultScreen()
    {
        for (const char* name : {"MainGroup", "TimeTrialGroup", "WinnerGroup", "LooserGroup", "Other"}) {
            LoGroupRef group(new LoGroup(&screen, name));
            screen.Objects().AddGroup(group);
            groups.push_back(group);
        }
        // Both frames begin on "Other", a group the closing page does not use, so any page seen
        // later was put there by the function under test.
        mainFrame = MeFrameRef(new MeFrame(&screen, 640.0f, 480.0f, groups[4]));
        mainFrame->SetName(&screen, "MainFrame");
        mainFrame->EnableStack(true);
        baseFrame = MeFrameRef(new MeFrame(&screen, 640.0f, 480.0f, groups[4]));
        baseFrame->SetName(&screen, "BaseFrame");
        MeTypedRef<MeButton> button(new MeButton(&screen));
        button->SetName(&screen, "CarFrameRight");
        // The end of 100 is a value the winner's page does not set, so an untouched scroll can be
        // told from a moved one.
        scroll = new AcScrollFrame(&screen, mainFrame.Get(), AC_SCROLL_HORIZONTAL, 8.0f, 100.0f);
        *button->GetActionsRef() = AcObjectRef(scroll);
        screen.Objects().AddControl(LoControlRef(ObjectRef(mainFrame)));
        screen.Objects().AddControl(LoControlRef(ObjectRef(baseFrame)));
        screen.Objects().AddControl(LoControlRef(ObjectRef(button)));
        particles = new FxParticle(&screen);
        GrObjectRef pointer(new GrRectangle(&screen));
        *pointer->GetEffectRef() = FxObjectRef(particles);
        *screen.GetCursorRef() = pointer;
    }
    uint32_t particleCount() const
    {
        // The particles form a linked list without a stored count, so they are counted by walking
        // it.
        uint32_t n = 0;
        for (FxParticle::ParticleBase* p = particles->GetParticles(); p; p = p->next)
            ++n;
        return n;
    }
    static const char* shown(MeFrameRef& frame)
    {
        // A frame that is changing page still has the old group as its current one, so the
        // incoming group is asked first. Without this the check would see "Other" until the change
        // is over.
        LoGroup* group = frame->GetIncoming() ? frame->GetIncoming() : frame->GetGroup();
        return group ? group->GetNameText() : "";
    }

    // Declared first and so destroyed last, because the groups, frames and effects below are all
    // built with a pointer to it.
    TestScreen screen;
    std::vector<LoGroupRef> groups;
    MeFrameRef mainFrame, baseFrame;
    // Plain pointers for looking in; the button's action and the cursor's effect hold the
    // references to these two objects.
    AcScrollFrame* scroll = nullptr;
    FxParticle* particles = nullptr;
};

// Both winner flags give car 48, the Vrax flag alone gives car 42. The scroll follows the car: six
// cars fewer is 3024 - 2592 = 432 less, or 72 a car. When the car is not loaded, car and scroll
// stay, but the winner's page and particles still come.
TEST_F(MenuFunctions, ChampionshipResultShowsTheWinnerOrLoserPage)
{
    struct Case {
        uint32_t vrax, zid, won, carCount;
        uint32_t car;
        float end;
        const char* mainGroup;
        const char* baseGroup;
        uint32_t particles;
    };
    for (const Case& c : {Case{1, 1, 1, 49, 48, 3024.0f, "TimeTrialGroup", "WinnerGroup", 60},
                          Case{1, 0, 1, 49, 42, 2592.0f, "TimeTrialGroup", "WinnerGroup", 60},
                          Case{1, 0, 1, 40, 3, 100.0f, "TimeTrialGroup", "WinnerGroup", 60}, // car 42 not loaded
                          Case{0, 1, 0, 49, 3, 100.0f, "MainGroup", "LooserGroup", 0}}) {
        // New for every case, since pages, scroll position and particles of one result would
        // otherwise carry over into the next.
        ResultScreen s;
        RaceSetup.GameCar = 3;
        RaceSetup.CarDataCount = c.carCount;
        RaceSetup.GameWinnerVRAX = c.vrax;
        RaceSetup.GameWinnerZID = int32_t(c.zid);
        fe_ShowChampionshipResult(&s.screen, c.won);
        EXPECT_EQ(RaceSetup.GameCar, c.car) << c.carCount;
        EXPECT_EQ(s.scroll->GetEnd(), c.end) << c.carCount;
        EXPECT_STREQ(ResultScreen::shown(s.mainFrame), c.mainGroup);
        EXPECT_STREQ(ResultScreen::shown(s.baseFrame), c.baseGroup);
        EXPECT_EQ(s.mainFrame->GetStackCount(), c.won ? 1u : 0u) << "the stack emptied before the winner's page";
        EXPECT_EQ(s.particleCount(), c.particles);
    }
    // Nothing loaded: nothing to show, and no fault.
    TestScreen empty;
    // An empty screen has none of the frames, groups or buttons the page looks up by name, and the
    // second call has no screen at all. Both have to return without touching anything.
    fe_ShowChampionshipResult(&empty, 1);
    fe_ShowChampionshipResult(nullptr, 0);
}

// The race logic calls the page through its hook when the season's last
// weekend is over.
TEST_F(MenuFunctions, TheLastWeekendOfASeasonCallsTheResultHook)
{
    // Static for the same reason as the dialog list: the hook's lambda captures nothing.
    static std::vector<uint32_t> results;
    results.clear();
    race_SetChampionshipResultHook([](uint32_t won) { results.push_back(won); });
    ChampStandings& st = champ_Standings();
    // Index 0 is the season's first weekend and 7 its last. Only the second may call the hook, so
    // one result in total is right, and two would mean that every weekend reports.
    for (uint32_t index : {0u, 7u}) {
        weekend4->Start(1, 5, index);
        st.eventIndex = index;
        weekend4->Step(0);
    }
    // Taken back before the check, so that no later test's season adds to this list.
    race_SetChampionshipResultHook(nullptr);
    EXPECT_EQ(results.size(), 1u);
}

} // namespace
