#include "race/race_setup.h"

#include "race/race_setup_detail.h"
#include "shell/config_values.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <iterator>
#include <vector>

namespace {

class RaceSetupTest : public ::testing::Test {
protected:
    // Hooks and any loaded race are dropped before the block is wiped, so nothing carries over
    // from an earlier test. A trackId holds the location in its upper 16 bits and the variant in
    // the lower: (5 << 16) | 1 is location 5, variant 1. The view mode is set before
    // race_SetupClear, which keeps it along with the tables; PlayerEntries relies on finding the 3
    // again.
    void SetUp() override
    {
        race_SetFlowHooks(nullptr);
        race_End();
        RaceSetup = RaceSetupBlock{};
        tracks[0].trackId = (2u << 16) | 0;
        tracks[1].trackId = (5u << 16) | 1;
        RaceSetup.Tracks = tracks;
        RaceSetup.TrackCount = 2;
        std::strcpy(drivers[0].name, "Anna Vell");
        drivers[0].speed = 255;
        drivers[0].aggression = 51;
        std::strcpy(drivers[1].name, "Bo Strand");
        RaceSetup.Drivers = drivers;
        RaceSetup.DriverCount = 2;
        RaceSetup.GameViewmode = 3;
        race_SetupClear();
    }
    void TearDown() override
    {
        race_SetFlowHooks(nullptr);
        race_End();
    }

    // RaceSetup holds plain pointers to these two arrays, so they are members that live through
    // the test body rather than locals of SetUp.
    TrackEntry tracks[2] = {};
    DriverEntry drivers[2] = {};
    LogCapture log;
};

// Driver 255 stands for no driver. Options and a car model are dirtied first, so that the zeros
// found afterwards come from the clear and not from the fresh block.
TEST_F(RaceSetupTest, ClearMakesEveryCarAComputerWithoutDriver)
{
    RaceSetup.RaceOptions = 0x77;
    RaceSetup.Cars[4].carModelId = 9;
    EXPECT_EQ(race_SetupClear(), 1u);
    EXPECT_EQ(RaceSetup.RaceOptions, 0u);
    for (const PHY_CAR& car : RaceSetup.Cars) {
        EXPECT_EQ(car.playerType, uint32_t(PHY_PLAYER_COMPUTER));
        EXPECT_EQ(car.driverId, 255u);
        EXPECT_EQ(car.carModelId, 0u);
    }
}

TEST_F(RaceSetupTest, LapsAndTrackChecks)
{
    struct Case {
        uint32_t laps;
        // 25 is the highest count taken and 0 is accepted too. 0xFFFFFFFF is what a caller's -1
        // becomes, and it is refused like 26.
        uint32_t result;
    } cases[] = {{25, 1}, {0, 1}, {26, 0}, {0xFFFFFFFF, 0}};
    RaceSetup.GameNLaps = 7;
    for (const Case& c : cases) {
        // A refused call must keep the count of the case before it: 7 becomes 25, then 0, and both
        // refusals leave that 0.
        uint32_t before = RaceSetup.GameNLaps;
        log.clear();
        EXPECT_EQ(race_SetLaps(c.laps), c.result) << c.laps;
        EXPECT_EQ(RaceSetup.GameNLaps, c.result ? c.laps : before) << c.laps;
        EXPECT_EQ(log.contains("Invalid number of laps!"), c.result == 0) << c.laps;
    }

    EXPECT_EQ(race_SetTrack(1), 1u);
    EXPECT_EQ(RaceSetup.TrackId, 1u);
    EXPECT_EQ(RaceSetup.TrackLocation, 5);
    EXPECT_EQ(RaceSetup.TrackVariant, 1);
    // With two tracks, index 2 is the first one out of range. The track chosen before stays
    // selected.
    EXPECT_EQ(race_SetTrack(2), 0u);
    EXPECT_TRUE(log.contains("Invalid track ID!"));
    EXPECT_EQ(RaceSetup.TrackId, 1u);
}

// Argument bits are not the stored bits: 0x4 is kept as 0x10 and 0x8 as 0x20, and those two
// exclude each other. Argument 0x1 sets GameAtmosphere without an option bit, while 0x2 sets both
// option 0x1 and GameTrackMode.
TEST_F(RaceSetupTest, FlagsSetAndClearTheirBits)
{
    race_SetFlags(0x4);
    EXPECT_EQ(RaceSetup.RaceOptions, 0x10u);
    race_SetFlags(0x8);
    EXPECT_EQ(RaceSetup.RaceOptions, 0x20u); // the later call wins
    race_SetFlags(0x4);
    EXPECT_EQ(RaceSetup.RaceOptions, 0x10u);
    race_ClearFlags(0x4);
    EXPECT_EQ(RaceSetup.RaceOptions, 0u);

    struct Case {
        uint32_t argument;
        uint32_t option;
    } cases[] = {{0x2, 0x1}, {0x10, 0x2}, {0x20, 0x4}, {0x40, 0x40}, {0x80, 0x100}, {0x100, 0x200}};
    for (const Case& c : cases) {
        EXPECT_EQ(race_SetFlags(c.argument), 1u);
        EXPECT_EQ(RaceSetup.RaceOptions, c.option) << c.argument;
        // Clearing after each case lets the exact comparison above see one option at a time, and
        // shows that the same argument undoes what it set.
        race_ClearFlags(c.argument);
        EXPECT_EQ(RaceSetup.RaceOptions, 0u) << c.argument;
    }

    race_SetFlags(0x1 | 0x2);
    EXPECT_EQ(RaceSetup.GameAtmosphere, 1u);
    EXPECT_EQ(RaceSetup.GameTrackMode, 1u);
    race_ClearFlags(0x1 | 0x2);
    EXPECT_EQ(RaceSetup.GameAtmosphere, 0u);
    EXPECT_EQ(RaceSetup.GameTrackMode, 0u);
}

// Fills one grid place of each kind. A human takes the view mode from GameViewmode and the set-up
// passed in; computer and network cars get view mode 6, and the computer car's set-up stays zero.
TEST_F(RaceSetupTest, PlayerEntries)
{
    ASSERT_EQ(race_SetNumPlayers(3), 1u);
    PHY_CARSETUP setup = {};
    setup.brakeBalance = 1.25f;
    setup.toeFront = 12;
    setup.editorWord20 = 0.5f;

    RaceSetup.Cars[0].resultRaceTime = 77; // the whole record is rewritten
    // The arguments after the name are car model, then tyre. The car had a race time of 77, and
    // finding 0 there afterwards shows that old results do not survive a new entry.
    ASSERT_EQ(race_SetPlayer(0, "Human", 4, 1, &setup), 1u);
    const PHY_CAR& human = RaceSetup.Cars[0];
    EXPECT_EQ(human.playerType, uint32_t(PHY_PLAYER_HUMAN));
    EXPECT_STREQ(human.name, "Human");
    EXPECT_EQ(human.carModelId, 4u);
    EXPECT_EQ(human.tyre, 1u);
    EXPECT_EQ(human.driverId, 0u);
    EXPECT_EQ(human.viewMode, 3u);
    EXPECT_EQ(human.resultRaceTime, 0u);
    EXPECT_EQ(human.humanSetup.brakeBalance, 1.25f);
    EXPECT_EQ(human.humanSetup.toeFront, 12u);
    EXPECT_EQ(human.humanSetup.editorWord20, 0.5f);

    // Grid place 1, driver 0, car model 7: the name comes from the driver table, not from the
    // caller.
    ASSERT_TRUE(race_SetComputerPlayer(1, 0, 7, 2));
    const PHY_CAR& cpu = RaceSetup.Cars[1];
    EXPECT_EQ(cpu.playerType, uint32_t(PHY_PLAYER_COMPUTER));
    EXPECT_STREQ(cpu.name, "Anna Vell");
    EXPECT_EQ(cpu.driverId, 0u);
    EXPECT_EQ(cpu.viewMode, 6u);
    EXPECT_EQ(cpu.carModelId, 7u);
    EXPECT_EQ(cpu.humanSetup.brakeBalance, 0.0f);
    EXPECT_EQ(cpu.humanSetup.toeFront, 0u);

    std::string longName(40, 'N');
    ASSERT_TRUE(race_SetNetworkPlayer(2, longName.c_str(), 0xBEEF, 5, 0));
    const PHY_CAR& net = RaceSetup.Cars[2];
    EXPECT_EQ(net.playerType, uint32_t(PHY_PLAYER_NETWORK));
    // The name is cut to 31 characters, leaving room for its terminator.
    EXPECT_EQ(std::string(net.name), std::string(31, 'N'));
    EXPECT_EQ(net.networkId, 0xBEEFu);
    EXPECT_EQ(net.viewMode, 6u);
}

// Two players and two drivers make index 2 the first one refused for either. Place 0 is checked
// after each call: driver 255 and model 0 are what the clear left there, so any partial write to
// it would show.
TEST_F(RaceSetupTest, RefusedPlayerCallsLeaveTheRecordAlone)
{
    ASSERT_EQ(race_SetNumPlayers(2), 1u);
    PHY_CARSETUP setup = {};
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas capture nothing and the set-up is handed in.
        // Those wrapping the network and computer calls spell out uint32_t to fit this type.
        uint32_t (*call)(const PHY_CARSETUP*);
        const char* message;
    } cases[] = {
        {"null name", [](const PHY_CARSETUP* s) { return race_SetPlayer(0, nullptr, 1, 0, s); },
         "Player name pointer == NULL!"},
        // A null name is reported before a bad grid position.
        {"null name first", [](const PHY_CARSETUP* s) { return race_SetPlayer(5, nullptr, 1, 0, s); },
         "Player name pointer == NULL!"},
        {"null set-up", [](const PHY_CARSETUP*) { return race_SetPlayer(0, "x", 1, 0, nullptr); },
         "Car setup pointer == NULL!"},
        {"human grid", [](const PHY_CARSETUP* s) { return race_SetPlayer(2, "x", 1, 0, s); },
         "Grid position not allowed!"},
        {"network name", [](const PHY_CARSETUP*) -> uint32_t { return race_SetNetworkPlayer(0, nullptr, 1, 1, 0); },
         "Player name pointer == NULL!"},
        {"network grid", [](const PHY_CARSETUP*) -> uint32_t { return race_SetNetworkPlayer(2, "x", 1, 1, 0); },
         "Grid position not allowed!"},
        {"computer grid", [](const PHY_CARSETUP*) -> uint32_t { return race_SetComputerPlayer(2, 0, 1, 0); },
         "Grid position not allowed!"},
        {"computer driver", [](const PHY_CARSETUP*) -> uint32_t { return race_SetComputerPlayer(0, 2, 1, 0); },
         "Driver ID not allowed!"},
    };
    for (const Case& c : cases) {
        log.clear();
        EXPECT_EQ(c.call(&setup), 0u) << c.what;
        EXPECT_TRUE(log.contains(c.message)) << c.what;
        // One refusal gives one error line, even where both the name and the grid place are bad.
        EXPECT_EQ(log.count("Error!!"), 1) << c.what;
        EXPECT_EQ(RaceSetup.Cars[0].driverId, 255u) << c.what;
        EXPECT_EQ(RaceSetup.Cars[0].carModelId, 0u) << c.what;
    }
}

// Zero players is accepted with a note, but a frame then answers 0 and logs why. Nineteen is the
// most the table takes, so grid place 18 is the last.
TEST_F(RaceSetupTest, PlayerCountNotesZeroAndRefusesMoreThanTheTable)
{
    EXPECT_EQ(race_SetNumPlayers(0), 1u);
    EXPECT_TRUE(log.contains("*NOTE*"));
    EXPECT_TRUE(log.contains("Number of players set to: 0!"));
    EXPECT_EQ(RaceSetup.NumPlayers, 0u);
    EXPECT_EQ(race_Frame(1), 0);
    EXPECT_TRUE(log.contains("No players initialized!"));

    EXPECT_EQ(race_SetNumPlayers(19), 1u);
    EXPECT_TRUE(race_SetComputerPlayer(18, 1, 0, 0));
    EXPECT_EQ(race_SetNumPlayers(20), 0u);
    EXPECT_EQ(RaceSetup.NumPlayers, 19u);
    // 0x10003 & 0xFFFF is 3, so this passes although the full number is far above 19.
    EXPECT_EQ(race_SetNumPlayers(0x10003), 1u); // the low 16 bits count
    EXPECT_EQ(RaceSetup.NumPlayers, 3u);
}

// Speed and aggression are stored as bytes and handed out as fractions of 255: 255 gives 1.0 and
// 51 gives 51 / 255 = 0.2. Starting both at -1 shows that the call wrote them. Each null pointer
// has its own message, while the result call has one for a null output.
TEST_F(RaceSetupTest, DriverParamsAndResults)
{
    float speed = -1, aggression = -1;
    ASSERT_TRUE(race_GetDriverParams(0, &speed, &aggression));
    EXPECT_FLOAT_EQ(speed, 1.0f);
    EXPECT_FLOAT_EQ(aggression, 0.2f);
    EXPECT_FALSE(race_GetDriverParams(2, &speed, &aggression));
    EXPECT_TRUE(log.contains("Driver ID not allowed!"));
    EXPECT_FALSE(race_GetDriverParams(1, nullptr, &aggression));
    EXPECT_TRUE(log.contains("Speed pointer == NULL!"));
    EXPECT_FALSE(race_GetDriverParams(1, &speed, nullptr));
    EXPECT_TRUE(log.contains("Aggression pointer == NULL!"));

    ASSERT_EQ(race_SetNumPlayers(2), 1u);
    // The results are written straight into the record, as no race runs here. Three different
    // values would reveal outputs handed back in the wrong order.
    RaceSetup.Cars[1].resultPosition = 2;
    RaceSetup.Cars[1].resultRaceTime = 12345;
    RaceSetup.Cars[1].resultBestLap = 3;
    uint32_t a = 0, b = 0, c = 0;
    ASSERT_TRUE(race_GetPlayerResult(1, &a, &b, &c));
    EXPECT_EQ(a, 2u);
    EXPECT_EQ(b, 12345u);
    EXPECT_EQ(c, 3u);
    EXPECT_FALSE(race_GetPlayerResult(2, &a, &b, &c));
    EXPECT_TRUE(log.contains("Grid position not allowed!"));
    EXPECT_FALSE(race_GetPlayerResult(1, &a, nullptr, &c));
    EXPECT_TRUE(log.contains("Invalid param!"));
}

TEST_F(RaceSetupTest, CarListHoldsNineteenAndIsClosedWhileLoaded)
{
    // Only the first car asks for an interior, so entry 0 can be told from the rest; model i in
    // entry i shows that the list keeps the order of the calls.
    for (uint32_t i = 0; i < 19; ++i)
        ASSERT_EQ(race_AddCar(i, 1, i == 0), 1u) << i;
    EXPECT_EQ(race_AddCar(19, 0, 0), 0u);
    EXPECT_TRUE(log.contains("Too many cars initialized!"));
    uint32_t count = 0;
    const RaceCar* list = race_GetCarList(&count);
    ASSERT_EQ(count, 19u);
    EXPECT_EQ(list[0].interior, 1u);
    EXPECT_EQ(list[18].carModelId, 18u);
    EXPECT_EQ(list[18].tyre, 1u);

    // Ending empties the list even though no race was started.
    race_End();
    race_GetCarList(&count);
    EXPECT_EQ(count, 0u);
}

// Stand-in race flow: records what the set-up hands over.
struct FlowRecorder {
    // The hooks are plain function pointers without a context argument, so what they record has to
    // be static. It therefore outlives a test, and the unload count is compared as a difference.
    static inline uint32_t loadedCars = 0;
    static inline int32_t sessionResult = 0;
    static inline int unloads = 0;
    static uint32_t load(uint32_t count, const RaceCar*)
    {
        loadedCars = count;
        return 1;
    }
    // Two different answers show that race_Frame passes its run mode in and the flow's result
    // back.
    static int32_t run(uint32_t runMode) { return runMode ? 4 : 2; }
    static int32_t session(uint32_t) { return sessionResult; }
    static uint32_t unload()
    {
        ++unloads;
        return 1;
    }
};

// Walks the life of a race in order: nothing runs without hooks, hooks alone do not run a session,
// a start with cars loads them and closes the list, and an end unloads and opens it again.
TEST_F(RaceSetupTest, StartFrameSessionAndEnd)
{
    // No race flow installed: nothing loads, nothing runs.
    EXPECT_EQ(race_Start(), 0u);
    EXPECT_TRUE(log.contains("No cars initialized!"));
    EXPECT_EQ(race_IsLoaded(), 0u);
    // With a player set, the 0 from race_Frame can no longer come from the refusal for having no
    // players.
    ASSERT_EQ(race_SetNumPlayers(1), 1u);
    EXPECT_EQ(race_Frame(1), 0);
    EXPECT_EQ(race_RunSession(0), 0u);

    RaceFlowHooks hooks = {FlowRecorder::load, FlowRecorder::run, FlowRecorder::session, FlowRecorder::unload};
    race_SetFlowHooks(&hooks);
    EXPECT_EQ(race_RunSession(0), 0u); // no race loaded
    ASSERT_EQ(race_AddCar(3, 0, 1), 1u);
    ASSERT_EQ(race_AddCar(3, 0, 0), 1u);
    ASSERT_EQ(race_Start(), 1u);
    EXPECT_EQ(FlowRecorder::loadedCars, 2u);
    log.clear();
    EXPECT_EQ(race_AddCar(4, 0, 0), 0u); // the list is short, but the race is loaded
    EXPECT_TRUE(log.contains("Track already initialized!"));

    EXPECT_EQ(race_Frame(1), 4);
    EXPECT_EQ(race_Frame(0), 2);
    struct Case {
        int32_t loop;
        uint32_t mapped;
    } sessions[] = {{1, 0}, {2, 1}, {5, 4}, {7, 6}, {8, 0}, {-1, 0}};
    for (const Case& c : sessions) {
        FlowRecorder::sessionResult = c.loop;
        EXPECT_EQ(race_RunSession(1), c.mapped) << c.loop;
    }

    int unloadsBefore = FlowRecorder::unloads;
    EXPECT_EQ(race_End(), 1u);
    EXPECT_EQ(FlowRecorder::unloads, unloadsBefore + 1);
    EXPECT_EQ(race_IsLoaded(), 0u);
    EXPECT_EQ(race_AddCar(4, 0, 0), 1u);
}

// Takes values from the store into the block, changes two there, and writes them back. The store
// holds a track index; the block also gets the location and variant looked up from it, 5 and 1 for
// index 1.
TEST_F(RaceSetupTest, SettingsTravelBetweenStoreAndBlock)
{
    // main_Settings is global and is about to point at this fixture's tracks, so it is put back at
    // the end. The checks in between are EXPECTs, which do not leave the test early and skip that.
    ConfigSettings saved = main_Settings;
    main_Settings.tracks = tracks;
    main_Settings.trackCount = 2;
    main_Settings.trackIndex = 1;
    main_Settings.laps = 12;
    main_Settings.winnerZID = 1;
    main_Settings.viewMode = 4;
    main_Settings.carSetup.toeRear = 9;
    main_Settings.carSetup.gearRatio[5] = 0.9f;
    main_Settings.volumeMusic = 0.25f;
    std::strcpy(main_Settings.playerName, "Mira");
    std::strcpy(main_Settings.controlLayout, "Pad two");

    race_SettingsFromConfig();
    EXPECT_EQ(RaceSetup.TrackId, 1u);
    EXPECT_EQ(RaceSetup.TrackLocation, 5);
    EXPECT_EQ(RaceSetup.TrackVariant, 1);
    EXPECT_EQ(RaceSetup.GameNLaps, 12u);
    EXPECT_EQ(RaceSetup.GameWinnerZID, 1);
    EXPECT_EQ(RaceSetup.GameViewmode, 4u);
    EXPECT_EQ(RaceSetup.CarSetup.toeRear, 9u);
    EXPECT_EQ(RaceSetup.CarSetup.gearRatio[5], 0.9f);
    EXPECT_EQ(RaceSetup.SoundVolumeMusic, 0.25f);
    EXPECT_STREQ(RaceSetup.PlayerName, "Mira");
    EXPECT_STREQ(RaceSetup.GameControlLayout, "Pad two");

    // Both new values differ from what the store holds, 12 laps and "Pad two", so finding them
    // there proves the way back.
    race_SetLaps(0);
    std::strcpy(RaceSetup.GameControlLayout, "Default keyboard");
    race_SettingsToConfig();
    EXPECT_EQ(main_Settings.laps, 0u);
    EXPECT_STREQ(main_Settings.controlLayout, "Default keyboard");
    EXPECT_EQ(main_Settings.carSetup.toeRear, 9u);
    main_Settings = saved;
}

// The temporary race differs from the saved one in each setting checked but the view mode. That is
// changed after the save and must keep its 9, as the restore leaves it out.
TEST_F(RaceSetupTest, RaceSettingsComeBackAfterATemporaryRace)
{
    race_SetTrack(1);
    race_SetLaps(8);
    race_SetFlags(0x1 | 0x8);
    RaceSetup.GameNOpponents = 11;
    RaceSetup.GameRules = 1;
    prefs_RaceSettingsSave();

    race_SetupClear();
    race_SetTrack(0);
    race_SetLaps(2);
    race_ClearFlags(0x1);
    // These arguments store options 0x10 and 0x1. A restore that merged bits would end with 0x31;
    // the expected 0x20 shows that the saved options replace them.
    race_SetFlags(0x4 | 0x2);
    RaceSetup.GameNOpponents = 3;
    RaceSetup.GameRules = 0;
    RaceSetup.GameViewmode = 9; // not part of the race settings

    prefs_RaceSettingsRestore();
    EXPECT_EQ(RaceSetup.TrackId, 1u);
    EXPECT_EQ(RaceSetup.TrackLocation, 5);
    EXPECT_EQ(RaceSetup.TrackVariant, 1);
    EXPECT_EQ(RaceSetup.GameNLaps, 8u);
    EXPECT_EQ(RaceSetup.GameAtmosphere, 1u);
    EXPECT_EQ(RaceSetup.GameTrackMode, 0u);
    EXPECT_EQ(RaceSetup.RaceOptions, 0x20u);
    EXPECT_EQ(RaceSetup.GameNOpponents, 11u);
    EXPECT_EQ(RaceSetup.GameRules, 1u);
    EXPECT_EQ(RaceSetup.GameViewmode, 9u);
}

// Whoever shows the frames hears the graphics choices when it starts
// listening, then once for each change: from a menu, and from the settings
// as they are taken in; a choice set again unchanged, or the settings
// bringing the same flags, tell it nothing.
std::vector<uint32_t> g_raceSetupTestHeard;

// The listener is a lambda without captures, so it writes to a global list, which is emptied
// first. The choice of 0x20 is made before anyone listens and must still be heard on installing
// the listener.
TEST_F(RaceSetupTest, TheGraphicsListenerHearsTheChoicesOnceWhenTheyChange)
{
    ConfigSettings saved = main_Settings;
    g_raceSetupTestHeard.clear();
    race_SetGraphicsChoices(0x20);
    race_SetGraphicsListener([](uint32_t flags) { g_raceSetupTestHeard.push_back(flags); });
    struct Step {
        const char* what;
        bool fromSettings; // else set as a menu sets them
        uint32_t flags;
        // Each step builds on the one before, so the order of the rows counts: the list grows by
        // one entry on a change and stays the same on a repeat.
        std::vector<uint32_t> heard; // all the listener heard so far
    };
    const Step steps[] = {
        {"a menu's change", false, 0xA0, {0x20, 0xA0}},
        {"the same again", false, 0xA0, {0x20, 0xA0}},
        {"the settings taken in", true, 0xFF, {0x20, 0xA0, 0xFF}},
        {"the same settings again", true, 0xFF, {0x20, 0xA0, 0xFF}},
        {"VSync off", false, 0x7F, {0x20, 0xA0, 0xFF, 0x7F}},
    };
    for (const Step& step : steps) {
        if (step.fromSettings) {
            main_Settings.gfxAdvanced = step.flags;
            race_SettingsFromConfig();
        } else {
            race_SetGraphicsChoices(step.flags);
        }
        EXPECT_EQ(race_Setup().GfxAdvanced, step.flags) << step.what;
        EXPECT_EQ(g_raceSetupTestHeard, step.heard) << step.what;
    }
    race_SetGraphicsListener(nullptr);
    // The flags go from 0x7F to 0, a real change that a listener would have heard, so the
    // unchanged list shows that the null pointer removed it.
    race_SetGraphicsChoices(0);
    EXPECT_EQ(g_raceSetupTestHeard, steps[std::size(steps) - 1].heard) << "nobody listens any more";
    main_Settings = saved;
}

} // namespace
