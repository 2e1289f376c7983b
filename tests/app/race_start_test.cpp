/*
 * Checks how a race is set up from stored settings or from a replay file and handed to the flow
 * hooks, with no real race run. The fixture fills the global RaceSetup with small tables and
 * settings, then installs load, run and unload hooks that log their calls and keep the car list.
 * The tests call the start functions and compare RaceSetup, the log and the list with the values
 * set. RaceSetup, main_Settings and the log are global, so SetUp and TearDown reset them around
 * each test.
 */
#include "app/race_start.h"

#include "race/race_hooks.h"
#include "race/race_loop.h"
#include "race/race_setup.h"
#include "race/race_setup_detail.h"
#include "race/replay.h"
#include "shell/config_values.h"
#include "support/log_capture.h"
#include "support/race_tables.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The hook lambdas capture nothing, so they report to the tests through these globals.
std::vector<std::string> g_calls;
std::vector<RaceCar> g_cars;

class RaceStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetRaceSetup(tracks, cars, drivers);
        tracks[0].trackId = (1u << 16) | 0;
        tracks[1].trackId = (1u << 16) | 1;
        for (uint32_t i = 0; i < 3; ++i)
            std::snprintf(drivers[i].name, sizeof drivers[i].name, "Driver %u", i);
        RaceSetup.TrackId = 1;
        RaceSetup.GameNLaps = 2;
        // One more than the three drivers, so the computer cars have to reuse a driver.
        RaceSetup.GameNOpponents = 4;
        RaceSetup.GameCar = 5;
        RaceSetup.GameTyre = 1;
        RaceSetup.GameTrackMode = 1;
        RaceSetup.GameViewmode = 2;
        std::strcpy(RaceSetup.PlayerName, "Ida");
        RaceSetup.CarSetup.toeFront = 9;
        // Recordings stay in the test's own folder, where the replay test later overwrites
        // $Temp$.RC.
        std::snprintf(main_Settings.pathRecordings, sizeof main_Settings.pathRecordings, "%s", dir.str().c_str());
        RaceFlowHooks flow{};
        flow.load = [](uint32_t count, const RaceCar* list) -> uint32_t {
            g_calls.push_back("load " + std::to_string(count));
            // A copy, because the replay test reads the list after unload has been called.
            g_cars.assign(list, list + count);
            return 1;
        };
        // NumPlayers is logged as it stands during the run, which shows whose setup the race used.
        flow.run = [](uint32_t mode) -> int32_t {
            g_calls.push_back("run " + std::to_string(mode) + " players " + std::to_string(RaceSetup.NumPlayers));
            return 1;
        };
        flow.unload = []() -> uint32_t {
            g_calls.push_back("unload");
            return 1;
        };
        race_SetFlowHooks(&flow);
        g_calls.clear();
        g_cars.clear();
        replay_Init();
    }
    void TearDown() override
    {
        race_SetFlowHooks(nullptr);
        race_End();
        replay_Exit();
        RaceSetup = RaceSetupBlock{};
        main_Settings.pathRecordings[0] = 0;
    }

    TempDir dir;
    TrackEntry tracks[2] = {};
    CarDataRecord cars[6] = {};
    DriverEntry drivers[3] = {};
    LogCapture log;
};

TEST_F(RaceStart, ARaceFromTheStoredSettings)
{
    ASSERT_TRUE(gmain_RaceSetupFromSettings());
    // The player and GameNOpponents: 1 + 4.
    EXPECT_EQ(RaceSetup.NumPlayers, 5u);
    EXPECT_EQ(RaceSetup.RaceOptions & RACE_OPT_TRACK_MODE, uint32_t(RACE_OPT_TRACK_MODE));
    EXPECT_EQ(RaceSetup.TrackVariant, 1u);
    const PHY_CAR& human = RaceSetup.Cars[0];
    EXPECT_EQ(human.playerType, uint32_t(PHY_PLAYER_HUMAN));
    EXPECT_STREQ(human.name, "Ida");
    EXPECT_EQ(human.carModelId, 5u);
    EXPECT_EQ(human.tyre, 1u);
    EXPECT_EQ(human.humanSetup.toeFront, 9u);
    for (uint32_t i = 1; i < 5; ++i) {
        EXPECT_EQ(RaceSetup.Cars[i].playerType, uint32_t(PHY_PLAYER_COMPUTER)) << i;
        // Grid places 1 to 4 get drivers 0, 1, 2 and 0 again.
        EXPECT_EQ(RaceSetup.Cars[i].driverId, (i - 1) % 3) << i;
        EXPECT_EQ(RaceSetup.Cars[i].carModelId, 5u) << i;
    }
    uint32_t count = 0;
    const RaceCar* list = race_GetCarList(&count);
    ASSERT_EQ(count, 5u);
    EXPECT_EQ(list[0].interior, 1u);
    for (uint32_t i = 1; i < 5; ++i)
        EXPECT_EQ(list[i].interior, 0u);
}

// "-replay FILE" plays the file's race with its players, then puts the
// player's name back.
TEST_F(RaceStart, AReplayFileRunsItsOwnRace)
{
    ASSERT_TRUE(gmain_RaceSetupFromSettings());
    // Three cars, the last of model 4, differ from the five cars of model 5 that the settings
    // give, so the checks below can tell the file's race from one built from settings.
    RaceSetup.NumPlayers = 3;
    RaceSetup.Cars[2].carModelId = 4;
    // No step runs between begin and end; the recording still holds the players and their cars.
    ASSERT_EQ(replay_RunBegin(), 1u);
    ASSERT_TRUE(replay_RunEnd());
    race_End();
    g_calls.clear();
    std::strcpy(RaceSetup.PlayerName, "Someone");
    RaceSetup.State = STATE_REPLAY | STATE_NO_BEST_TIMES;
    EXPECT_EQ(gmain_ReplayFileRace(), 1u);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"load 3", "run 1 players 3", "unload"}));
    ASSERT_EQ(g_cars.size(), 3u);
    EXPECT_EQ(g_cars[0].interior, 1u);
    EXPECT_EQ(g_cars[2].carModelId, 4u);
    EXPECT_STREQ(RaceSetup.PlayerName, "Someone");

    // A file that is no replay runs nothing.
    dir.write("$Temp$.RC", std::string("not a replay"));
    // Emptied so that the first replay's calls cannot hide a load made for the bad file.
    g_calls.clear();
    EXPECT_EQ(gmain_ReplayFileRace(), 0u);
    EXPECT_TRUE(g_calls.empty());
}

// The in-race screen's five hooks are the front end's; before a race load
// made the screen they change nothing.
TEST_F(RaceStart, TheInRaceScreensHooksWaitForTheirScreen)
{
    main_RaceHooksInstall();
    const RaceFrontEndHooks& hooks = race_FrontEndHooks();
    // menuCreate is checked for presence but not called, so the other four run with no screen
    // made.
    ASSERT_TRUE(hooks.menuCreate && hooks.menuDelete && hooks.menuInput && hooks.menuUpdate && hooks.menuRun);
    EXPECT_EQ(hooks.menuInput(0.01f), 1u);
    EXPECT_EQ(hooks.menuUpdate(0.01f), 1u);
    EXPECT_EQ(hooks.menuRun(0.01f), 1u);
    EXPECT_EQ(hooks.menuDelete(), 1u);
    main_RaceHooksRemove();
}

} // namespace
