#include "race/race_load.h"

#include "foundation/memory.h"
#include "race/camera.h"
#include "race/race_hooks.h"
#include "race/race_setup.h"
#include "scene/engine.h"
#include "shell/control_layout.h"
#include "support/log_capture.h"
#include "support/race_tables.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Car graphics stand-ins: one record per loaded model.
struct FakeCar {
    uint32_t model, tyre, interior;
};
std::vector<FakeCar*> g_loaded;
std::vector<uint32_t> g_tyres;
int g_track;

class RaceLoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(ge_Init(), 1u);
        cam_Init();
        ctrllayout_Init();
        resetRaceSetup(tracks, carData, drivers);
        tracks[0].flags = (3u << 6) | (5u << 10);
        race_SetupClear();
        RaceHooks hooks{};
        hooks.trackLoad = [](uint32_t) -> void* { return &g_track; };
        hooks.carLoad = [](uint32_t model, uint32_t, uint32_t tyre, uint32_t interior) -> void* {
            g_loaded.push_back(new FakeCar{model, tyre, interior});
            return g_loaded.back();
        };
        hooks.carFree = [](void* car) { delete static_cast<FakeCar*>(car); };
        hooks.carPhysicsInit = [](PHY_CAR* car, uint32_t, PHY_CARSETUP*) -> uint32_t {
            g_tyres.push_back(car->tyre);
            return 1;
        };
        race_SetHooks(&hooks);
        g_loaded.clear();
        g_tyres.clear();
    }
    void TearDown() override
    {
        event_RaceUnload();
        race_SetHooks(nullptr);
        ctrllayout_SaveAll();
        ge_Exit();
        RaceSetup = RaceSetupBlock{};
    }
    void players(std::vector<std::pair<uint32_t, uint32_t>> list) // player type, model
    {
        RaceSetup.NumPlayers = uint32_t(list.size());
        for (size_t i = 0; i < list.size(); ++i) {
            RaceSetup.Cars[i].playerType = list[i].first;
            RaceSetup.Cars[i].carModelId = list[i].second;
        }
    }

    TrackEntry tracks[1] = {};
    CarDataRecord carData[4] = {};
    DriverEntry drivers[1] = {};
    LogCapture log;
};

TEST_F(RaceLoad, TyresFollowTheWeather)
{
    struct Case {
        uint32_t atmosphere, chosen, runs;
    } cases[] = {{0, 0, 0}, {0, 1, 1}, {0, 2, 0}, {1, 0, 2}, {1, 1, 2}, {1, 2, 2}};
    for (const Case& c : cases) {
        RaceSetup.GameAtmosphere = c.atmosphere;
        EXPECT_EQ(event_WeatherTyre(c.chosen), c.runs) << c.atmosphere << " " << c.chosen;
    }
    const RaceCar cars[] = {{1, 0, 0, 1}, {2, 0, 2, 0}};
    RaceSetup.GameAtmosphere = 1;
    RaceSetup.GameTyre = 0;
    players({{PHY_PLAYER_HUMAN, 1}, {PHY_PLAYER_COMPUTER, 2}});
    RaceSetup.Cars[0].tyre = 1;
    ASSERT_EQ(event_RaceLoad(2, cars), 1u);
    EXPECT_EQ(RaceSetup.GameTyre, 2u);
    EXPECT_EQ(RaceSetup.Cars[0].tyre, 2u);
    EXPECT_EQ(g_loaded[0]->tyre, 2u);
    EXPECT_EQ(RaceSetup.RainLevel, 1.0f);
    EXPECT_FLOAT_EQ(RaceSetup.TrackWeatherFactor, 5 * 2.0f + 0.2f);
    ASSERT_EQ(event_RacePrepare(), 1u);
    EXPECT_EQ(g_tyres, (std::vector<uint32_t>{2, 2}));
}

// Two entries of one model serve two players; a third player of that model,
// or a human whose model came without its cockpit, finds none.
TEST_F(RaceLoad, PlayersTakeTheLoadedModels)
{
    const RaceCar cars[] = {{3, 0, 0, 0}, {3, 0, 0, 0}, {1, 0, 0, 1}, {2, 0, 0, 0}};
    ASSERT_EQ(event_RaceLoad(4, cars), 1u);
    uint32_t count = 0;
    const LoadedCar* loaded = event_LoadedCars(&count);
    ASSERT_EQ(count, 4u);
    struct Case {
        const char* what;
        std::vector<std::pair<uint32_t, uint32_t>> players;
        uint32_t result;
    } cases[] = {
        {"two of a model", {{PHY_PLAYER_HUMAN, 1}, {PHY_PLAYER_COMPUTER, 3}, {PHY_PLAYER_COMPUTER, 3}}, 1},
        {"a third of it", {{PHY_PLAYER_COMPUTER, 3}, {PHY_PLAYER_COMPUTER, 3}, {PHY_PLAYER_COMPUTER, 3}}, 0},
        {"a human without cockpit", {{PHY_PLAYER_HUMAN, 2}}, 0},
        {"a model not loaded", {{PHY_PLAYER_COMPUTER, 0}}, 0},
    };
    for (const Case& c : cases) {
        log.clear();
        players(c.players);
        EXPECT_EQ(event_RacePrepare(), c.result) << c.what;
        EXPECT_EQ(log.contains("Selected car not loaded and/or no interior for the human car loaded!"), c.result == 0)
            << c.what;
    }
    players(cases[0].players);
    ASSERT_EQ(event_RacePrepare(), 1u);
    EXPECT_EQ(RaceSetup.Cars[0].loadedModel, loaded[2].graphics);
    EXPECT_EQ(RaceSetup.Cars[1].loadedModel, loaded[0].graphics);
    EXPECT_EQ(RaceSetup.Cars[2].loadedModel, loaded[1].graphics);
    EXPECT_STREQ(RaceSetup.GameControlLayout, ctrllayout_GetDefaultName());
    EXPECT_NE(RaceSetup.Cars[0].input.control.layout, nullptr);
    EXPECT_EQ(RaceSetup.Cars[1].input.control.layout, nullptr);
}

TEST_F(RaceLoad, NoTrackLoaderNoRace)
{
    race_SetHooks(nullptr);
    const RaceCar cars[] = {{1, 0, 0, 1}};
    EXPECT_EQ(event_RaceLoad(1, cars), 0u);
    EXPECT_TRUE(log.contains("No track loader"));
}

} // namespace

namespace {

TEST(RaceSession, NeedsALoadedTrack)
{
    LogCapture log;
    EXPECT_EQ(event_SessionRun(0), 1);
    EXPECT_TRUE(log.contains("Track not initialized!"));
}

} // namespace
