// Every car and track of the sample folder races with a sound driver on the
// loopback device: the sound trees and the samples they name load with the
// race, and a few race frames run the cars' sound layers.
#include "app/race_start.h"
#include "physics/car_sample.h"
#include "platform/clock.h"
#include "race/race_hooks.h"
#include "race/race_load.h"
#include "race/race_loop.h"
#include "race/race_setup.h"
#include "race/race_setup_detail.h"
#include "renderer/font.h"
#include "sound/audio_game.h"
#include "sound/audio_game_detail.h"
#include "sound/sounder.h"
#include "shell/track_table_sample.h"
#include "start_fixture.h"

#include <algorithm>

namespace {

uint32_t g_soundFrames = 0;
constexpr uint32_t kFrames = 12; // each race leaves after these

TEST_F(SampleGame, EverySampleCarRacesWithSound)
{
    // The sample settings play through the plain driver.
    const std::string settings = settingsText();
    ASSERT_NE(settings.find("\"SoundDevice\"=\"Direct Sound\""), std::string::npos) << settings;
    sdr_SetOutputKind(platform::SoundDeviceKind::Loopback);

    main_Settings = ConfigSettings{};
    prefs_Init();
    ASSERT_TRUE(main_GlobalInit()) << ::testing::PrintToString(log.lines());
    ASSERT_NE(pSounder, nullptr) << "the sound driver runs";
    // The fonts, as the program's start loads them, for the race's texts.
    for (uint32_t font = 1; font <= 5; ++font)
        ASSERT_TRUE(font_Load(font)) << font;
    ASSERT_EQ(font_InitPlatform(), 1);
    race_SettingsFromConfig();
    main_RaceHooksInstall();
    platform::clock_SetFixedFrame(10000000);
    RaceFrontEndHooks menu = race_FrontEndHooks();
    menu.menuRun = [](float) -> uint32_t {
        if (++g_soundFrames == kFrames)
            game_MenuWords().leave = 1;
        return 1;
    };
    race_SetFrontEndHooks(&menu);

    // As many models to a race as it has places, the first at the player's,
    // on each sample track in turn (the table repeats the oval's two variants).
    ASSERT_EQ(RaceSetup.TrackCount, uint32_t(TRACK_SAMPLE_COUNT));
    for (uint32_t first = 0, race = 0; first < CARDATA_SAMPLE_COUNT; first += RACE_MAX_CARS, ++race) {
        const uint32_t cars = std::min<uint32_t>(RACE_MAX_CARS, CARDATA_SAMPLE_COUNT - first);
        ASSERT_EQ(race_SetupClear(), 1u);
        ASSERT_EQ(race_SetTrack(race % RaceSetup.TrackCount), 1u);
        ASSERT_EQ(race_SetLaps(1), 1u);
        ASSERT_EQ(race_SetNumPlayers(cars), 1u);
        ASSERT_EQ(race_SetPlayer(0, "Player", first, RaceSetup.GameTyre, &RaceSetup.CarSetup), 1u);
        for (uint32_t grid = 1; grid < cars; ++grid)
            ASSERT_TRUE(race_SetComputerPlayer(grid, grid % RaceSetup.DriverCount, first + grid, RaceSetup.GameTyre));
        for (uint32_t grid = 0; grid < cars; ++grid)
            ASSERT_EQ(race_AddCar(first + grid, RaceSetup.GameTyre, grid == 0 ? 1 : 0), 1u);
        ASSERT_EQ(race_Start(), 1u) << "cars from " << first << ": " << ::testing::PrintToString(log.lines());
        ASSERT_EQ(event_RacePrepare(), 1u) << ::testing::PrintToString(log.lines());
        // One sound set a car, each layer with the buffers of its samples.
        ASSERT_EQ(audio_CarSetCount(), cars);
        for (uint32_t i = 0; i < cars; ++i) {
            const AudioCarSet* set = audio_CarSet(i);
            EXPECT_EQ(set->model, first + i);
            EXPECT_GT(set->engineCount, 2u) << "model " << first + i;
            for (uint32_t l = 0; l < set->engineCount; ++l)
                EXPECT_TRUE(set->engineNode[l].flags & SOUND_FLAG_BUFFERS)
                    << "model " << first + i << " layer " << set->engineNode[l].name;
        }
        g_soundFrames = 0;
        EXPECT_EQ(game_RaceLoop(0), 1u);
        EXPECT_EQ(g_soundFrames, kFrames);
        event_RaceCleanup();
        EXPECT_EQ(race_End(), 1u);
    }
    platform::clock_SetFixedFrame(0);
    font_ExitPlatform();
    for (uint32_t font = 1; font <= 5; ++font)
        font_Free(font);
    main_RaceHooksRemove();
    race_SettingsToConfig();
    main_GlobalExit();
    sdr_SetOutputKind(platform::SoundDeviceKind::Default);
    EXPECT_FALSE(log.contains("Error!!")) << ::testing::PrintToString(log.lines());
}

} // namespace
