/*
 * Runs the two stages before a race on sample content: the load brings in the track, the physics
 * world and a list of car models, and the prepare then hands those models to the players. The
 * fixture starts the display, camera and layouts that both stages rely on and takes them down
 * again in TearDown. A prepare works on what the last load left, so a test loads once and may
 * prepare many times. The last test asks for a session with no track loaded.
 */
#include "race/race_load.h"

#include "content_fixture.h"
#include "race/camera.h"
#include "race/race_setup.h"
#include "foundation/sorting.h"
#include "race/race_setup_detail.h"
#include "renderer/gfx.h"
#include "renderer/menu_background.h"
#include "shell_media/control_layout.h"
#include "shell/system_screen.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The race load and prepare on the sample track and cars, as the program
// runs them (the loader's picture shown on the headless display).
class RaceLoad : public RaceContent {
protected:
    void SetUp() override
    {
        RaceContent::SetUp();
        // A failed ASSERT in the base SetUp returns from that function only, so without this check
        // the rest would run on content that is not there.
        if (HasFatalFailure())
            return;
        sys_SetScreenSize(640, 480);
        ASSERT_EQ(gfx_InitPlatform(), 1);
        cam_Init();
        ctrllayout_Init();
        race_SetupClear();
        RaceSetup.TrackId = 0;
    }
    void TearDown() override
    {
        // The race goes first, while the graphics platform it was loaded on is still up.
        event_RaceUnload();
        ctrllayout_SaveAll();
        // The sorting scratch the layouts' sort made and the loader's
        // picture go before the device fixture counts what is left.
        sort_FreeBuffer();
        menu_BackgroundFreePlatform();
        gfx_ExitPlatform();
        RaceContent::TearDown();
    }
    // Cars past the end of the list keep what an earlier call gave them; NumPlayers leaves them
    // out.
    void players(std::vector<std::pair<uint32_t, uint32_t>> list) // player type, model
    {
        RaceSetup.NumPlayers = uint32_t(list.size());
        for (size_t i = 0; i < list.size(); ++i) {
            RaceSetup.Cars[i].playerType = list[i].first;
            RaceSetup.Cars[i].carModelId = list[i].second;
        }
    }
};

TEST_F(RaceLoad, TyresFollowTheWeather)
{
    // In atmosphere 1 tyre 2 runs whatever was chosen. In atmosphere 0 a chosen 2 falls back to 0,
    // while 0 and 1 stay.
    struct Case {
        uint32_t atmosphere, chosen, runs;
    } cases[] = {{0, 0, 0}, {0, 1, 1}, {0, 2, 0}, {1, 0, 2}, {1, 1, 2}, {1, 2, 2}};
    for (const Case& c : cases) {
        RaceSetup.GameAtmosphere = c.atmosphere;
        EXPECT_EQ(event_WeatherTyre(c.chosen), c.runs) << c.atmosphere << " " << c.chosen;
    }
    const RaceCar cars[] = {{kSampleCar, 0, 0, 1}, {kSampleCar, 0, 2, 0}};
    RaceSetup.GameAtmosphere = 1;
    RaceSetup.GameTyre = 0;
    players({{PHY_PLAYER_HUMAN, kSampleCar}, {PHY_PLAYER_COMPUTER, kSampleCar}});
    // Differs from both the race's tyre and the one expected, so the 2 below shows that the load
    // replaced the car's own choice.
    RaceSetup.Cars[0].tyre = 1;
    ASSERT_EQ(event_RaceLoad(2, cars), 1u) << ::testing::PrintToString(log.lines());
    EXPECT_EQ(RaceSetup.GameTyre, 2u);
    EXPECT_EQ(RaceSetup.Cars[0].tyre, 2u);
    EXPECT_EQ(RaceSetup.RainLevel, 1.0f);
    ASSERT_EQ(event_RacePrepare(), 1u) << ::testing::PrintToString(log.lines());
    EXPECT_EQ(RaceSetup.Cars[0].tyre, 2u);
    EXPECT_EQ(RaceSetup.Cars[1].tyre, 2u);
}

// Two entries of one model serve two players; a third player of that model,
// or a human whose model came without its cockpit, finds none. The track
// load made the race world, and the players' cars went into it.
TEST_F(RaceLoad, PlayersTakeTheLoadedModels)
{
    // An entry's first number is the model, its last whether the cockpit is loaded too: model 1
    // alone has one and can serve a human.
    const RaceCar cars[] = {{3, 0, 0, 0}, {3, 0, 0, 0}, {1, 0, 0, 1}, {2, 0, 0, 0}};
    ASSERT_EQ(event_RaceLoad(4, cars), 1u) << ::testing::PrintToString(log.lines());
    EXPECT_TRUE(event_TrackLoaded());
    EXPECT_NE(event_World(), 0u);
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
        // The message of an earlier case would otherwise satisfy the search in this one.
        log.clear();
        players(c.players);
        EXPECT_EQ(event_RacePrepare(), c.result) << c.what;
        EXPECT_EQ(log.contains("Selected car not loaded and/or no interior for the human car loaded!"), c.result == 0)
            << c.what;
    }
    // The last case failed, so the first is prepared again before its results are looked at. That
    // it succeeds shows that a prepare does not use up the entries for the next.
    players(cases[0].players);
    ASSERT_EQ(event_RacePrepare(), 1u);
    // Entries of one model are given out in grid order: car 0 takes entry 2, the only one of model
    // 1, and cars 1 and 2 take entries 0 and 1 of model 3.
    EXPECT_EQ(RaceSetup.Cars[0].loadedModel, loaded[2].graphics);
    EXPECT_EQ(RaceSetup.Cars[1].loadedModel, loaded[0].graphics);
    EXPECT_EQ(RaceSetup.Cars[2].loadedModel, loaded[1].graphics);
    EXPECT_EQ(RaceSetup.Cars[0].dyn.bodyObject, loaded[2].graphics->body);
    EXPECT_EQ(phy_GetRace().world, event_World());
    EXPECT_EQ(phy_GetRace().map, content_TrackCollisionMap());
    EXPECT_STREQ(RaceSetup.GameControlLayout, ctrllayout_GetDefaultName());
    // Only the human gets a control layout; a computer driver's stays null.
    EXPECT_NE(RaceSetup.Cars[0].input.control.layout, nullptr);
    EXPECT_EQ(RaceSetup.Cars[1].input.control.layout, nullptr);
    EXPECT_EQ(event_RaceUnload(), 1u);
    EXPECT_FALSE(event_TrackLoaded());
    EXPECT_EQ(event_World(), 0u);
}

TEST_F(RaceLoad, ACarThatCannotLoadFailsTheRace)
{
    // A model number past the end of the car data. The load as a whole fails and no car stays
    // listed.
    const RaceCar cars[] = {{RaceSetup.CarDataCount + 5, 0, 0, 0}};
    EXPECT_EQ(event_RaceLoad(1, cars), 0u);
    uint32_t count = 0;
    event_LoadedCars(&count);
    EXPECT_EQ(count, 0u);
}

} // namespace

namespace {

// Uses no fixture, so nothing here loads a track; the session logs the reason and returns 1 at
// once.
TEST(RaceSession, NeedsALoadedTrack)
{
    LogCapture log;
    EXPECT_EQ(event_SessionRun(0), 1);
    EXPECT_TRUE(log.contains("Track not initialized!"));
}

} // namespace
