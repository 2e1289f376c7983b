// The in-race display over a race set-up of n cars on track 1, with race
// camera 0 following a chosen car and a 2D back end to draw into; samples and
// sound levels are caught by test hooks.
#pragma once
#include "../renderer/geodraw_fixture.h"
#include "foundation/memory.h"
#include "physics/physics.h"
#include "race/camera.h"
#include "race/game_random.h"
#include "race/hud.h"
#include "race/race_setup.h"
#include "race/race_setup_detail.h"
#include "race/records.h"
#include "shell/config_values.h"
#include "shell/system_screen.h"

#include <string>
#include <vector>

struct HudCalls {
    std::vector<uint32_t> samples;
    std::vector<std::pair<uint32_t, float>> levels;
    float level[HUD_LEVELS] = {1, 1, 1, 1};
    uint32_t counts[6] = {};
    uint32_t misses = 0;
};
// Global so that the capture-free hooks can reach it; SetUp replaces it, so no calls carry over
// between tests.
inline HudCalls hudCalls;

class HudRace : public GeoDrawTest {
protected:
    void SetUp() override
    {
        GeoDrawTest::SetUp();
        ASSERT_EQ(gfx_InitPlatform(), 1);
        sys_SetScreenSize(640, 480);
        RaceSetup = RaceSetupBlock{};
        RaceSetup.TrackLocation = 1;
        RaceSetup.TrackVariant = 0;
        RaceSetup.GameNLaps = 3;
        RaceSetup.GameDifficulty = 2;
        std::snprintf(RaceSetup.PlayerName, sizeof(RaceSetup.PlayerName), "Player");
        records_Reset();
        cam_Init();
        // The camera keeps the address of the fixture's target. Later assignments to target, in
        // the next line and in Follow, therefore reach the camera without registering it again.
        cam_Record(0)->target = &target;
        target = CAM_TARGET{};
        phy_SetFadeLevel(1.0f);
        game_SeedRandom(12345);
        hudCalls = HudCalls{};
        HudHooks hooks;
        hooks.playSample = [](uint32_t sample, float, float) { hudCalls.samples.push_back(sample); };
        hooks.setLevel = [](uint32_t level, float value) {
            hudCalls.levels.push_back({level, value});
            hudCalls.level[level] = value;
        };
        hooks.getLevel = [](uint32_t level) { return hudCalls.level[level]; };
        hooks.netStats = [](uint32_t counts[6], uint32_t* rate, uint32_t* predict, uint32_t* misses) {
            for (uint32_t k = 0; k < 6; ++k)
                counts[k] = hudCalls.counts[k];
            *rate = 12;
            *predict = 3;
            *misses = hudCalls.misses;
            // Reading the misses resets them, so a second display step sees 0 unless the test sets
            // them again.
            hudCalls.misses = 0;
        };
        hud_SetHooks(hooks);
        hud_Init();
    }

    // Tests that run several cases call TearDown and SetUp between them, so the pair must be
    // repeatable within one test.
    void TearDown() override
    {
        hud_Exit();
        cam_Init();
        records_Reset();
        phy_SetFadeLevel(1.0f);
        RaceSetup = RaceSetupBlock{};
        sys_SetScreenSize(0, 0);
        GeoDrawTest::TearDown();
    }

    // n racing cars named "Car k" in grid order, car k in position k, all in
    // lap 2 of 3 with 20 segments a lap.
    void Cars(uint32_t n)
    {
        // Writes only the fields below in the first n cars; others, such as flags and best laps,
        // keep their values until SetUp clears the block.
        RaceSetup.NumPlayers = n;
        for (uint32_t k = 0; k < n; ++k) {
            PHY_CAR& c = RaceSetup.Cars[k];
            std::snprintf(c.name, sizeof(c.name), "Car %u", k);
            c.playerType = PHY_PLAYER_COMPUTER;
            // Positions count from 0, so car 0 leads.
            c.race.position = k;
            c.race.totalLaps = 3;
            c.race.segmentsPerLap = 20;
            c.race.currentLap = 2;
            c.race.currentSector = 1;
            c.race.initials[0] = char('A' + k);
        }
    }

    // The index is cut to 8 bits.
    void Follow(uint32_t index) { target.carIndex = uint8_t(index); }
    PHY_CAR& Car(uint32_t index) { return RaceSetup.Cars[index]; }
    HudState& H() { return hud_State(); }

    CAM_TARGET target{};
};
