// A race loaded on the sample folder through the program's race hooks: the
// track, the drivers' data, the sounds and the car models, every player bound
// to a model with its physics set up, then all of it freed again.
#include "app/race_start.h"
#include "race/race_hooks.h"
#include "race/race_load.h"
#include "race/race_loop.h"
#include "race/race_setup.h"
#include "race/race_setup_detail.h"
#include "renderer/font.h"
#include "renderer/gfx_car.h"
#include "scene/objects.h"
#include "platform/clock.h"
#include "start_fixture.h"

#include <cstring>
#include <set>
#include <vector>

namespace {

uint32_t g_frames = 0;
std::vector<std::vector<uint32_t>> g_pictures;

// The colours of every fourth pixel of every fourth row, with their places.
std::vector<uint32_t> frontPicture()
{
    std::vector<uint32_t> picture;
    DRENDER_SCREEN screen{};
    if (drender_LockFrontBuffer(&screen) != 1 || !screen.pixels)
        return picture;
    const uint32_t bytes = screen.bitDepth / 8;
    for (uint32_t y = 0; y < screen.height; y += 4)
        for (uint32_t x = 0; x < screen.width; x += 4) {
            uint32_t value = 0;
            std::memcpy(&value, static_cast<const uint8_t*>(screen.pixels) + y * screen.pitch + x * bytes, bytes);
            picture.push_back(value);
        }
    drender_UnlockFrontBuffer();
    return picture;
}

TEST_F(SampleGame, ARaceOfTheStoredSettingsLoadsBindsAndUnloads)
{
    main_Settings = ConfigSettings{};
    g_frames = 0;
    g_pictures.clear();
    prefs_Init();
    ASSERT_TRUE(main_GlobalInit()) << ::testing::PrintToString(log.lines());
    race_SettingsFromConfig();
    // The in-race display's fonts, loaded as the program's start does.
    const uint32_t fonts[] = {2, 1, 3, 4, 5};
    for (uint32_t font : fonts)
        ASSERT_TRUE(font_Load(font)) << font;
    for (uint32_t font : fonts)
        ASSERT_TRUE(font_Relocate(font)) << font;
    ASSERT_EQ(font_InitPlatform(), 1);
    main_RaceHooksInstall();
    RaceSetup.GameNOpponents = 3;
    RaceSetup.GameAtmosphere = 0;
    ASSERT_TRUE(gmain_RaceSetupFromSettings());
    ASSERT_EQ(race_Start(), 1u) << ::testing::PrintToString(log.lines());
    uint32_t count = 0;
    const LoadedCar* cars = event_LoadedCars(&count);
    ASSERT_EQ(count, 4u);
    EXPECT_EQ(cars[0].interior, 1u);
    ASSERT_EQ(event_RacePrepare(), 1u) << ::testing::PrintToString(log.lines());
    for (uint32_t i = 0; i < 4; ++i) {
        const PHY_CAR& car = RaceSetup.Cars[i];
        ASSERT_NE(car.loadedModel, nullptr) << i;
        EXPECT_EQ(car.dyn.bodyObject, static_cast<GFX_CAR*>(car.loadedModel)->body) << i;
        EXPECT_EQ(car.wheel[3].object, static_cast<GFX_CAR*>(car.loadedModel)->wheels[3]) << i;
        EXPECT_NE(car.carData, nullptr) << i;
    }
    EXPECT_NE(RaceSetup.Cars[0].input.control.layout, nullptr);

    // Frames of the countdown through the display passes into the renderer,
    // until the in-race menu asks to leave.
    platform::clock_SetFixedFrame(10000000);
    RaceFrontEndHooks menu = race_FrontEndHooks();
    menu.menuRun = [](float) -> uint32_t {
        // The front buffer holds the frame drawn before: the race's picture.
        if (++g_frames == 20 || g_frames == 26)
            g_pictures.push_back(frontPicture());
        if (g_frames == 30)
            game_MenuWords().leave = 1;
        return 1;
    };
    race_SetFrontEndHooks(&menu);
    EXPECT_EQ(game_RaceLoop(0), 1u);
    platform::clock_SetFixedFrame(0);
    EXPECT_GT(RaceSetup.StepCount, 30u);
    EXPECT_LT(RaceSetup.StepCount, 960u);
    EXPECT_GE(g_frames, 30u);
    // Not an ASSERT: leaving here would skip the race's and the start's
    // ends below, and the next test would start on their remains.
    EXPECT_EQ(g_pictures.size(), 2u);
    if (g_pictures.size() == 2) {
        EXPECT_GT(std::set<uint32_t>(g_pictures[0].begin(), g_pictures[0].end()).size(), 16u)
            << "the track and the cars were drawn";
        EXPECT_NE(g_pictures[0], g_pictures[1]) << "the countdown's camera moves";
    }
    EXPECT_GT(std::filesystem::file_size("Recordings/$Temp$.RC"), 4180u) << "the run was recorded";
    event_RaceCleanup();
    EXPECT_EQ(race_End(), 1u);
    EXPECT_FALSE(event_TrackLoaded());
    main_RaceHooksRemove();
    font_ExitPlatform();
    for (uint32_t font : fonts)
        font_Free(font);
    race_SettingsToConfig();
    main_GlobalExit();
    EXPECT_FALSE(log.contains("Error!!")) << ::testing::PrintToString(log.lines());
}

} // namespace
