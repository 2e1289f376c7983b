// The debug quick-race menu: its keys on the race set-up, the names its rows
// show (inside their tables), the rows as the debug text draws them on a
// recording device, the "Loading.." frames, and the quick race each game
// type starts on a recording race logic.
#include "frontend/debug_menu.h"
#include "frontend/menu_functions.h"
#include "frontend/race_series.h"
#include "race/race_setup.h"
#include "race/race_setup_detail.h"
#include "shell_media/game_input.h"
#include "renderer/drender_fixture.h"
#include "support/debug_font.h"
#include "widgets/class_registry.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

// Drives the debug menu through the global RaceSetup and checks what keys, row texts, drawing and
// quick races leave there or on a recorder. resetRaceSetup points the block at these small tables
// and puts the menu back to its start; the fixtures call it before a test, and tests that loop
// over cases often call it again. The drawing fixture adds a device that records draw calls, and
// the quick-race fixture adds a race logic that records its calls as text, so expectations are
// plain lists of numbers and strings.
TrackEntry tracks[12];
CarDataRecord cars[3];

void resetRaceSetup()
{
    RaceSetup = RaceSetupBlock{};
    // The upper half of an id runs from 1 to 8 and the lowest bit alternates: entry 9 gets 0x20001
    // and entry 10 gets 0x30000. Entries 8 to 11 repeat the ids of 0 to 3. The circuit names
    // expected below depend on this pattern.
    for (uint32_t i = 0; i < 12; ++i)
        tracks[i].trackId = (i % 8 + 1) << 16 | (i & 1);
    RaceSetup.Tracks = tracks;
    RaceSetup.TrackCount = 12;
    RaceSetup.CarData = cars;
    RaceSetup.CarDataCount = 3;
    dbgmenu_Reset();
    dbgmenu_SelectedRow = 0;
}

// Taking a pointer to member lets the case tables name a key as data. All other keys stay false,
// so exactly one is held.
DbgMenuKeys key(bool DbgMenuKeys::*which)
{
    DbgMenuKeys keys{};
    keys.*which = true;
    return keys;
}

std::string row(uint32_t index)
{
    char text[DBGMENU_TEXT_SIZE];
    EXPECT_TRUE(dbgmenu_RowText(index, text, sizeof text));
    return text;
}

class DebugMenu : public ::testing::Test {
protected:
    void SetUp() override { resetRaceSetup(); }
    void TearDown() override { RaceSetup = RaceSetupBlock{}; }
};

TEST_F(DebugMenu, UpAndDownChooseTheRowWrappingAtBothEnds)
{
    struct Case {
        uint32_t from;
        bool DbgMenuKeys::*key;
        uint32_t to;
    } cases[] = {
        {0, &DbgMenuKeys::up, 6},   {6, &DbgMenuKeys::down, 0}, {3, &DbgMenuKeys::up, 2},
        {3, &DbgMenuKeys::down, 4}, {5, &DbgMenuKeys::down, 6}, {1, &DbgMenuKeys::up, 0},
    };
    for (const Case& c : cases) {
        dbgmenu_SelectedRow = c.from;
        dbgmenu_ApplyKeys(key(c.key));
        EXPECT_EQ(dbgmenu_SelectedRow, c.to) << "from " << c.from;
        EXPECT_EQ(dbgmenu_State().flags, 0u) << "moving leaves nothing";
    }
    // Up and Down in one step come back to the row.
    dbgmenu_SelectedRow = 0;
    // From row 0 the result is the same whichever key is applied first: up to 6 and down to 0, or
    // down to 1 and up to 0.
    DbgMenuKeys both{};
    both.up = both.down = true;
    dbgmenu_ApplyKeys(both);
    EXPECT_EQ(dbgmenu_SelectedRow, 0u);
}

TEST_F(DebugMenu, EscapeLeavesAndQuitsEnterAndSpaceOnlyLeave)
{
    struct Case {
        bool DbgMenuKeys::*key;
        uint32_t quit;
    } cases[] = {{&DbgMenuKeys::escape, STATE_QUIT}, {&DbgMenuKeys::enter, 0}, {&DbgMenuKeys::space, 0}};
    for (const Case& c : cases) {
        // A fresh state for each case, so that a leave or quit mark from the previous key cannot
        // pass for this one's.
        resetRaceSetup();
        dbgmenu_ApplyKeys(key(c.key));
        EXPECT_EQ(dbgmenu_State().flags & DBGMENU_LEAVE, uint32_t(DBGMENU_LEAVE));
        EXPECT_EQ(RaceSetup.State & STATE_QUIT, c.quit);
    }
}

TEST_F(DebugMenu, RightAndLeftChangeTheChosenRowWithinItsBounds)
{
    RaceSetupBlock& r = RaceSetup;
    // The upper bounds come from the set-up: 12 tracks end at 11 and 3 cars at 2. With both keys
    // held, right is applied before left: tyre 2 stays at 2, then drops to 1, where the other
    // order would end at 2. Right does not mean a larger number on every row: it takes the
    // transmission from 1 to 0 but the start type from 0 to 1.
    struct Case {
        const char* what;
        uint32_t row;
        uint32_t RaceSetupBlock::*field; // null: the start type
        uint32_t from;
        bool right, left;
        uint32_t to;
    } cases[] = {
        {"game type up", 0, &RaceSetupBlock::GameType, 3, true, false, 4},
        {"game type stops at 9", 0, &RaceSetupBlock::GameType, 9, true, false, 9},
        {"game type stops at 0", 0, &RaceSetupBlock::GameType, 0, false, true, 0},
        {"circuit stops at the last track", 1, &RaceSetupBlock::TrackId, 11, true, false, 11},
        {"circuit down", 1, &RaceSetupBlock::TrackId, 11, false, true, 10},
        {"car stops at the last car", 2, &RaceSetupBlock::GameCar, 2, true, false, 2},
        {"car stops at 0", 2, &RaceSetupBlock::GameCar, 0, false, true, 0},
        {"condition to rain", 3, &RaceSetupBlock::GameAtmosphere, 0, true, false, 1},
        {"condition to day", 3, &RaceSetupBlock::GameAtmosphere, 1, false, true, 0},
        {"tyre stops at rain", 4, &RaceSetupBlock::GameTyre, 2, true, false, 2},
        {"tyre down", 4, &RaceSetupBlock::GameTyre, 2, false, true, 1},
        {"tyre right then left", 4, &RaceSetupBlock::GameTyre, 1, true, true, 1},
        {"tyre right then left at the top", 4, &RaceSetupBlock::GameTyre, 2, true, true, 1},
        {"right is automatic", 5, &RaceSetupBlock::GameTransmission, 1, true, false, 0},
        {"left is manual", 5, &RaceSetupBlock::GameTransmission, 0, false, true, 1},
        {"right is rolling", 6, nullptr, 0, true, false, 1},
        {"left is standing", 6, nullptr, 1, false, true, 0},
    };
    for (const Case& c : cases) {
        resetRaceSetup();
        dbgmenu_SelectedRow = c.row;
        // A reference to the live value, so the same name sets it before the keys and reads the
        // result after them, whether it lives in the race set-up or in the menu's own state.
        uint32_t& value = c.field ? r.*c.field : dbgmenu_State().startType;
        value = c.from;
        DbgMenuKeys keys{};
        keys.right = c.right;
        keys.left = c.left;
        dbgmenu_ApplyKeys(keys);
        EXPECT_EQ(value, c.to) << c.what;
        EXPECT_EQ(dbgmenu_State().flags, 0u) << c.what;
    }
}

TEST_F(DebugMenu, ACarChangeStartsAtItsFirstVariant)
{
    RaceSetupBlock& r = RaceSetup;
    dbgmenu_SelectedRow = 2;
    for (bool DbgMenuKeys::*k : {&DbgMenuKeys::right, &DbgMenuKeys::left}) {
        // Car 1 of 0 to 2 has a neighbour on both sides, so each key really changes the car
        // instead of stopping at an end.
        r.GameCar = 1;
        r.GameCarVariant = 3;
        dbgmenu_ApplyKeys(key(k));
        EXPECT_NE(r.GameCar, 1u);
        EXPECT_EQ(r.GameCarVariant, 0u);
    }
    // Another row leaves the variant alone.
    r.GameCarVariant = 2;
    dbgmenu_SelectedRow = 4;
    dbgmenu_ApplyKeys(key(&DbgMenuKeys::right));
    EXPECT_EQ(r.GameCarVariant, 2u);
}

TEST_F(DebugMenu, AConditionPastRainReadsAsDay)
{
    // No key is held here: applying the keys corrects the value by itself. The row text does not,
    // and shows a condition of 2 as a number.
    for (uint32_t condition : {2u, 7u, 0xFFFFFFFFu}) {
        RaceSetup.GameAtmosphere = condition;
        dbgmenu_ApplyKeys(DbgMenuKeys{});
        EXPECT_EQ(RaceSetup.GameAtmosphere, 0u) << condition;
    }
    RaceSetup.GameAtmosphere = 1;
    dbgmenu_ApplyKeys(DbgMenuKeys{});
    EXPECT_EQ(RaceSetup.GameAtmosphere, 1u);
}

TEST_F(DebugMenu, RowsNameTheirValuesInsideTheirTables)
{
    RaceSetupBlock& r = RaceSetup;
    // Car 1: model 7, a name for variant A only.
    uint8_t* entry = reinterpret_cast<uint8_t*>(&cars[1]);
    std::memset(entry, 0, sizeof cars[1]);
    // The record is filled by byte offset. The names start at byte 32 and take 32 bytes each, so
    // variant 1 is read at 64 and variant 3 at 128, which is zero here. A variant without a name
    // is shown by model and letter, counted from A: 3 gives Car07D and 9 gives Car07J.
    entry[28] = 7;
    std::memcpy(entry + 32, "Swift", 6);
    // A name that fills its 32 bytes stops there.
    std::memset(entry + 64, 'Q', 32);
    // The next name is filled with a different letter, so reading past the 32 bytes of the one
    // before would show up as R in the text.
    std::memset(entry + 96, 'R', 32);
    struct Case {
        const char* what;
        std::function<void()> set;
        uint32_t row;
        std::string text;
    } cases[] = {
        {"game type", [&] { r.GameType = 4; }, 0, "GameType: TimeAttack"},
        {"game type 9", [&] { r.GameType = 9; }, 0, "GameType: Network"},
        {"game type past the table", [&] { r.GameType = 12; }, 0, "GameType: 12"},
        {"circuit", [&] { r.TrackId = 9; }, 1, "Circuit: Fernhill Long"},
        {"circuit", [&] { r.TrackId = 0; }, 1, "Circuit: Ashvale Short"},
        {"circuit past the names", [&] { r.TrackId = 10; }, 1, "Circuit: Glenmoor Short"},
        {"circuit past the track table", [&] { r.TrackId = 40; }, 1, "Circuit: 40"},
        {"car", [&] { r.GameCar = 1; }, 2, "Car: Swift (07)"},
        {"car's full-width name", [&] { r.GameCar = 1, r.GameCarVariant = 1; }, 2,
         "Car: " + std::string(32, 'Q') + " (07)"},
        {"car variant without a name", [&] { r.GameCar = 1, r.GameCarVariant = 3; }, 2, "Car: Car07D (07)"},
        {"car variant past the names", [&] { r.GameCar = 1, r.GameCarVariant = 9; }, 2, "Car: Car07J (07)"},
        {"car past the table", [&] { r.GameCar = 5; }, 2, "Car: 5 (--)"},
        {"condition", [&] { r.GameAtmosphere = 1; }, 3, "Condition: Rain"},
        {"condition past the table", [&] { r.GameAtmosphere = 2; }, 3, "Condition: 2"},
        {"tyre", [&] { r.GameTyre = 2; }, 4, "Tyre: Rain"},
        {"tyre past the table", [&] { r.GameTyre = 3; }, 4, "Tyre: 3"},
        {"transmission", [&] { r.GameTransmission = 1; }, 5, "Transmission: Manual"},
        {"transmission past the table", [&] { r.GameTransmission = 2; }, 5, "Transmission: 2"},
        {"start type", [&] { dbgmenu_State().startType = 1; }, 6, "StartType: Rolling"},
        {"start type past the table", [&] { dbgmenu_State().startType = 5; }, 6, "StartType: 5"},
    };
    for (const Case& c : cases) {
        // The reset does not touch the car records, so the names written above hold for every case
        // while the chosen values start anew.
        resetRaceSetup();
        c.set();
        EXPECT_EQ(row(c.row), c.text) << c.what;
    }
    // Eight bytes hold seven characters and the terminator, hence "GameTyp"; the cut text still
    // counts as success. Only a row past 6 answers false.
    char text[8];
    EXPECT_FALSE(dbgmenu_RowText(7, text, sizeof text));
    // A short buffer cuts the text.
    RaceSetup.GameType = 4;
    EXPECT_TRUE(dbgmenu_RowText(0, text, sizeof text));
    EXPECT_STREQ(text, "GameTyp");
}

// The debug text on a recording device in 640 x 480.
class DebugMenuDrawing : public DRenderTest {
protected:
    void SetUp() override
    {
        DRenderTest::SetUp();
        resetRaceSetup();
        Start();
        ASSERT_EQ(drender_CreateFont(&font.image), 1);
        // Drops what the set-up itself recorded, so the scenes and glyphs counted later are the
        // menu's own.
        recorder.Clear();
    }
    void TearDown() override
    {
        RaceSetup = RaceSetupBlock{};
        // The tear-down frees every memory-manager block, the registered
        // classes' descriptors among them: the registry goes first.
        MeClass::DestroyRegistry();
        DRenderTest::TearDown();
    }
    // The top edges of the glyphs drawn, one per line of text.
    std::set<double> LineTops() const
    {
        // Glyphs of one line share their top edge, so the set keeps a single entry for the line
        // however many characters it has.
        std::set<double> tops;
        for (const std::string& line : recorder.Matching("DrawIndexedPrimitive")) {
            double x = 0, y = 0;
            // Draw calls recorded without a position are passed over. The recorded edge lies half
            // a pixel above the text's place, so 169.5 is entered as 170.
            const size_t at = line.find(" at ");
            if (at != std::string::npos && std::sscanf(line.c_str() + at, " at %lf,%lf", &x, &y) == 2)
                tops.insert(y + 0.5);
        }
        return tops;
    }
    DebugFontImage font;
};

TEST_F(DebugMenuDrawing, TheTitleAndRowsStandAtTheirPlacesBelowY0)
{
    ASSERT_EQ(dbgmenu_Draw(), 1u);
    // Half of the 480 lines less 70 gives 170. The lines stand 14 apart with one step left empty
    // after the second, so they fall at 170, 184, 212 and on to 282: the title and seven rows.
    // Comparing whole sets also catches a line too many.
    const double y0 = 240 - 70;
    std::set<double> expected = {y0};
    for (uint32_t offset : {14, 42, 56, 70, 84, 98, 112})
        expected.insert(y0 + offset);
    EXPECT_EQ(LineTops(), expected);
    EXPECT_EQ(recorder.Matching("BeginScene").size(), 1u);
    EXPECT_EQ(recorder.Matching("EndScene").size(), 1u);
    // Centred: "DebugMenu" spreads on both sides of x 320.
    const DRENDER_TEXTSTATE* t = drender_TextGetState();
    EXPECT_EQ(t->align, uint32_t(DRENDER_ALIGN_CENTRE));
    EXPECT_EQ(t->proportional, 1u);
    EXPECT_EQ(t->blendMode, uint32_t(DRENDER_BLEND_ALPHA));
}

TEST_F(DebugMenuDrawing, TheChosenRowIsBrightGreen)
{
    // The colour in effect after the last row: the last row's.
    dbgmenu_SelectedRow = 6;
    ASSERT_EQ(dbgmenu_Draw(), 1u);
    EXPECT_EQ(drender_TextGetState()->colour1, uint32_t(DBGMENU_SELECTED_COLOUR));
    // With row 2 chosen, the rows drawn after it must have gone back to the ordinary colour.
    dbgmenu_SelectedRow = 2;
    ASSERT_EQ(dbgmenu_Draw(), 1u);
    EXPECT_EQ(drender_TextGetState()->colour1, uint32_t(DBGMENU_ROW_COLOUR));
}

TEST_F(DebugMenuDrawing, LoadingShowsThreeFramesAtTheCentre)
{
    ASSERT_EQ(dbgmenu_ShowLoading(), 1u);
    EXPECT_EQ(recorder.Matching("BeginScene").size(), 3u);
    EXPECT_EQ(recorder.Matching("EndScene").size(), 3u);
    // All three frames draw at the same height, so their tops fall together into one value, the
    // middle of the 480 lines.
    EXPECT_EQ(LineTops(), std::set<double>{240});
    EXPECT_EQ(drender_TextGetState()->colour1, uint32_t(DBGMENU_LOADING_COLOUR));
}

TEST_F(DebugMenuDrawing, AFailedSceneEndsTheMenuReported)
{
    recorder.FailNext("BeginScene", VIDEO_ERR_GENERIC);
    // Emptied after the set-up, so the entry looked for below can only come from this failed draw.
    log.clear();
    EXPECT_EQ(dbgmenu_Draw(), 0u);
    EXPECT_TRUE(log.contains(LOG_CALLED_BY));
    recorder.FailNext("BeginScene", VIDEO_ERR_GENERIC);
    EXPECT_EQ(dbgmenu_ShowLoading(), 0u);
}

// The race calls of a quick race, as text.
std::vector<std::string> calls;
// Taken while a race starts, because the menu puts its own choice back before it returns and
// RaceSetup no longer shows what was raced.
uint32_t gameTypeInRace = 0;
bool loaded = false;

std::string str(const char* name, std::initializer_list<uint32_t> values)
{
    std::string s = name;
    for (uint32_t v : values)
        s += " " + std::to_string(v);
    return s;
}

// Answers 1 so that the caller takes the step as done and goes on to the next one.
uint32_t answer(const std::string& call)
{
    calls.push_back(call);
    return 1;
}

// The entries fill the table by position, so their order must follow the members of MenuRaceLogic.
// They capture nothing and record through the globals above. The tasks finish without waiting for
// anything, so a race is over after a single frame. The question whether a race is loaded is
// answered but not recorded, which keeps it out of the expected lists.
const MenuRaceLogic kDebugRecording = {
    [] { calls.push_back("settingsSave"); },
    [] { calls.push_back("settingsRestore"); },
    [] { return answer("setupClear"); },
    [](uint32_t mask) { return answer(str("setFlags", {mask})); },
    [](uint32_t track) { return answer(str("setTrack", {track})); },
    [](uint32_t laps) { return answer(str("setLaps", {laps})); },
    [](uint32_t car, uint32_t tyre, uint32_t interior) {
        return answer(str("addCar", {car, tyre, interior}));
    },
    [] {
        loaded = true;
        gameTypeInRace = RaceSetup.GameType;
        return answer("start");
    },
    // The player count is the race set-up's: the computer players are set
    // in it directly.
    [](uint32_t count) { return uint32_t(race_SetNumPlayers(count) && answer(str("setNumPlayers", {count}))); },
    [](uint32_t grid, const char*, uint32_t car, uint32_t tyre, const PHY_CARSETUP*) {
        return answer(str("setPlayer", {grid, car, tyre}));
    },
    [](uint32_t mode) -> ActivityTask<int32_t> { co_return int32_t(answer(str("frame", {mode}))); },
    [] {
        loaded = false;
        return answer("end");
    },
    [] { return loaded; },
    [](ChampWeekend&, uint32_t n, uint32_t type, uint32_t) {
        // A weekend does not pass through the start entry, so the game type is taken here as well.
        gameTypeInRace = RaceSetup.GameType;
        return answer(str("weekendStart", {n, type}));
    },
    [](ChampWeekend&, uint32_t) -> ActivityTask<uint32_t> { co_return answer("weekendStep"); },
    [](ChampPlayerData&, uint32_t, uint32_t, uint32_t) { return answer("championshipNew"); },
    [](ChampPlayerData&, uint32_t) -> ActivityTask<uint32_t> { co_return answer("championshipRun"); },
    [] { return 0u; },
};

DriverEntry drivers[4];

class QuickRace : public DebugMenuDrawing {
protected:
    void SetUp() override
    {
        DebugMenuDrawing::SetUp();
        calls.clear();
        fe_SetMenuRaceLogic(&kDebugRecording);
        ASSERT_TRUE(fe_RaceSeriesCreate());
        // The base set-up clears the whole block, so these values must come after it. They return
        // in the expected calls: car 1, tyre 1, track 3 and 2 laps, while 2 opponents and the
        // player make setNumPlayers 3.
        RaceSetup.Drivers = drivers;
        RaceSetup.DriverCount = 4;
        RaceSetup.CarDataCount = 40;
        RaceSetup.CarData = nullptr;
        RaceSetup.GameNOpponents = 2;
        RaceSetup.GameCar = 1;
        RaceSetup.GameTyre = 1;
        RaceSetup.TrackId = 3;
        RaceSetup.GameNLaps = 2;
    }
    void TearDown() override
    {
        // The race logic, the series and the active input are let go before the base tear-down,
        // which frees the memory-manager blocks.
        fe_SetMenuRaceLogic(nullptr);
        fe_RaceSeriesDestroy();
        ginput_SetActive(nullptr);
        DebugMenuDrawing::TearDown();
    }
};

TEST_F(QuickRace, EachGameTypeStartsItsRaceWithLoadingShownAndComesBack)
{
    struct Case {
        uint32_t gameType;
        uint32_t startType;
        // Only the beginning of the calls is compared, so a case lists as much as tells its race
        // apart. Start type 1 adds setFlags 8, and types 7 and 9 race as type 0. In the full list
        // of type 0 only the first car is added with interior 1; the two opponents get 0.
        std::vector<std::string> first; // the calls after settingsSave
        uint32_t inRace;
    } cases[] = {
        {4, 0, {"setupClear", "setFlags 16", "setTrack 3", "setLaps 2", "addCar 1 1 1", "start"}, 4},
        {4, 1, {"setupClear", "setFlags 16", "setFlags 8", "setTrack 3"}, 4},
        {5, 0, {"weekendStart 3 5"}, 5},
        {0, 0, {"setupClear", "setTrack 3", "setLaps 2", "setNumPlayers 3", "setPlayer 0 1 1", "addCar 1 1 1",
                "addCar 1 1 0", "addCar 1 1 0", "start", "frame 0", "end", "settingsRestore"}, 0},
        {2, 1, {"setupClear", "setFlags 8", "setTrack 3"}, 2},
        {9, 0, {"setupClear", "setTrack 3"}, 0},
        {7, 0, {"setupClear", "setTrack 3"}, 0},
    };
    for (const Case& c : cases) {
        calls.clear();
        recorder.Clear();
        RaceSetup.GameType = c.gameType;
        RaceSetup.GameStartMode = 0;
        dbgmenu_State().startType = c.startType;
        // A value none of the cases expects, so a race that never starts cannot pass with the type
        // left by the case before.
        gameTypeInRace = 99;
        EXPECT_TRUE(dbgmenu_QuickRace()) << c.gameType;
        // Guards the range taken below, which skips settingsSave: six expected calls need at least
        // seven recorded ones.
        ASSERT_GT(calls.size(), c.first.size());
        EXPECT_EQ(calls[0], "settingsSave");
        EXPECT_EQ(std::vector<std::string>(calls.begin() + 1, calls.begin() + 1 + c.first.size()), c.first)
            << c.gameType;
        EXPECT_EQ(calls.back(), "settingsRestore");
        EXPECT_EQ(gameTypeInRace, c.inRace) << c.gameType;
        EXPECT_EQ(RaceSetup.GameType, c.gameType) << "the menu keeps its choice";
        EXPECT_EQ(RaceSetup.GameStartMode, 0u) << "the player's own start mode is back";
        EXPECT_EQ(recorder.Matching("BeginScene").size(), size_t(DBGMENU_LOADING_FRAMES)) << "Loading..";
        // Only type 0 is checked for opponents, on grids 1 and 2; grid 0 is the player's.
        for (uint32_t grid = 1; c.first.size() > 4 && c.gameType == 0 && grid <= 2; ++grid)
            EXPECT_EQ(RaceSetup.Cars[grid].playerType, uint32_t(PHY_PLAYER_COMPUTER));
    }
    // A car outside the class refuses the class's single race: nothing starts.
    calls.clear();
    RaceSetup.GameType = 6;
    EXPECT_FALSE(dbgmenu_QuickRace());
    // The refusal comes before the settings are saved, so there is nothing to restore either.
    EXPECT_TRUE(calls.empty());
}

} // namespace
