// The in-race display's flags, texts and drawn gauges: start lights, shift
// lights, damage warnings, name tags, the fade and the response curve.
#include "hud_fixture.h"
#include "../renderer/font_fixture.h"
#include "race/race_setup_detail.h"
#include "race/units.h"
#include "renderer/gfx_texture.h"
#include "renderer/image.h"
#include "scene/cameras.h"
#include "scene/engine.h"
#include "scene_draw/engine_start.h"

#include <algorithm>
#include <cmath>

namespace {

class Hud : public HudRace {
protected:
    void SetUp() override
    {
        HudRace::SetUp();
        Cars(2);
        Follow(0);
        H().ActivateHUD = 1;
    }
};

TEST_F(Hud, StartLightsAndTheirSamplesOncePerRun)
{
    const struct {
        uint32_t count;
        uint32_t light[3];
    } steps[] = {{0, {1, 0, 0}},   {639, {1, 0, 0}},  {640, {0, 1, 0}}, {700, {0, 1, 0}},
                 {960, {0, 0, 1}}, {1119, {0, 0, 1}}, {1120, {0, 0, 0}}};
    for (int run = 0; run < 2; ++run) {
        hudCalls.samples.clear();
        for (const auto& s : steps) {
            SCOPED_TRACE(s.count);
            RaceSetup.StepCount = s.count;
            hud_DisplayStep(0);
            EXPECT_EQ(H().Light1, s.light[0]);
            EXPECT_EQ(H().Light2, s.light[1]);
            EXPECT_EQ(H().Light3, s.light[2]);
        }
        EXPECT_EQ(hudCalls.samples, (std::vector<uint32_t>{148, 149}));
        hud_StartLightsReset();
    }
    // A race joined under way shows no lights, nor while the race-end timers run.
    RaceSetup.StepCount = 700;
    RaceSetup.State = STATE_UNDER_WAY_B;
    hud_DisplayStep(0);
    EXPECT_EQ(H().Light2, 0u);
    RaceSetup.State = 0;
    hud_SetRaceEndTimers(1);
    hud_DisplayStep(0);
    EXPECT_EQ(H().Light2, 0u);
    // The next run's reset lights them again, with the sample.
    hudCalls.samples.clear();
    Car(1).race.sectorTime[2][0] = 1234;
    Car(1).race.currentLap = 3;
    hud_DisplayReset();
    hud_DisplayStep(0);
    EXPECT_EQ(H().Light2, 1u);
    EXPECT_EQ(hudCalls.samples, (std::vector<uint32_t>{148}));
    // The cars start the run afresh, keeping their initials.
    EXPECT_EQ(Car(1).race.sectorTime[2][0], 0u);
    EXPECT_EQ(Car(1).race.currentLap, 1u);
    EXPECT_EQ(Car(1).race.currentSector, -1);
    EXPECT_EQ(Car(1).race.initials[0], 'B');
}

TEST_F(Hud, ShiftLightsByCarClass)
{
    const struct {
        uint32_t carClass;
        float rpm;
        uint32_t lit;
    } cases[] = {{1, 6549.0f, 2}, {1, 6550.0f, 3}, {1, 6349.0f, 0},  {1, 9000.0f, 5},
                 {0, 8050.0f, 1}, {0, 8449.0f, 4}, {2, 17950.0f, 5}, {3, 17600.0f, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rpm);
        Car(0).carClass = c.carClass;
        Car(0).dyn.engineRpm = c.rpm;
        hud_DisplayStep(0);
        const uint32_t lights[5] = {H().RPMLight1, H().RPMLight2, H().RPMLight3, H().RPMLight4, H().RPMLight5};
        for (uint32_t k = 0; k < 5; ++k)
            EXPECT_EQ(lights[k], k < c.lit ? 1u : 0u) << k;
    }
}

TEST_F(Hud, NeedleStepsAndItsShadow)
{
    EXPECT_FLOAT_EQ(hud_NeedleStep(0.0f), 0.0f);
    EXPECT_FLOAT_EQ(hud_NeedleStep(4500.0f), 10.5f);
    EXPECT_FLOAT_EQ(hud_NeedleStep(8500.0f), 30.0f);
    EXPECT_FLOAT_EQ(hud_NeedleStep(9000.0f), 32.0f);
    EXPECT_FLOAT_EQ(hud_NeedleStep(15000.0f), 32.0f);
    Car(0).dyn.engineRpm = 4500.0f;
    gfx_PrimitivesReset();
    hud_DisplayStep(0);
    const std::vector<GFX_PRIMITIVE> q = Queued();
    ASSERT_GE(q.size(), 2u);
    // The shadow first, 2 pixels right and down, one layer lower.
    for (uint32_t k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(q[0].vertices[k].x, q[1].vertices[k].x + 2.0f);
        EXPECT_FLOAT_EQ(q[0].vertices[k].y, q[1].vertices[k].y + 2.0f);
    }
    EXPECT_LT(q[0].layer, q[1].layer);
    // Pointing away from the pivot at (439, 399): step 10 of 32 is up and left.
    EXPECT_LT(q[1].vertices[0].x, 439.0f);
    EXPECT_LT(q[1].vertices[0].y, 399.0f);
}

TEST_F(Hud, DamageWarningsBlinkByLevel)
{
    Car(0).faultFlags = 0x08;
    const struct {
        float level;
        uint32_t time;
        uint32_t on;
    } cases[] = {{0.5f, 2500, 0},  {0.5f, 2501, 1}, {0.5f, 4999, 1},  {0.5f, 5000, 0}, {0.5f, 7600, 1},
                 {0.04f, 4000, 0}, {0.95f, 0, 1},   {0.95f, 2000, 1}, {0.8f, 1001, 1}, {0.8f, 999, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.level << " at " << c.time);
        Car(0).engineDamage = c.level;
        RaceSetup.RaceTime = c.time;
        hud_DisplayStep(0);
        EXPECT_EQ(H().EngineDamage, c.on);
    }
    // Without its damage bit no warning shows.
    Car(0).faultFlags = 0;
    Car(0).engineDamage = 0.95f;
    hud_DisplayStep(0);
    EXPECT_EQ(H().EngineDamage, 0u);
    // A tyre with its bit and a full corner.
    Car(0).damageBits = 0x4;
    Car(0).cornerDamage[2] = 1.0f;
    hud_DisplayStep(0);
    EXPECT_EQ(H().TyreDamage3, 1u);
    EXPECT_EQ(H().TyreDamage1 + H().TyreDamage2 + H().TyreDamage4, 0u);
}

TEST_F(Hud, FlagsAndButtonTexts)
{
    const struct {
        uint32_t state;
        const char* cont;
        const char* retire;
    } cases[] = {{0, "SID_025", "SID_027"},
                 {STATE_NETWORK, "SID_025", "SID_308"},
                 {STATE_REPLAY, "SID_773", "SID_309"},
                 {STATE_REPLAY | STATE_NETWORK, "SID_773", "SID_308"},
                 {STATE_REPLAY | STATE_NETWORK | STATE_NET_READY_AFTER_REPLAY, "SID_773", "SID_309"}};
    for (const auto& c : cases) {
        RaceSetup.State = c.state;
        hud_DisplayStep(0);
        EXPECT_STREQ(H().Continue, c.cont);
        EXPECT_STREQ(H().Retire, c.retire);
    }
    // Finished in second place; disqualified instead; nothing in game type 4.
    RaceSetup.State = 0;
    RaceSetup.RaceOptions = 0x2;
    Car(0).statusFlags = PHY_STATUS_FINISHED;
    Car(0).race.position = 1;
    hud_DisplayStep(0);
    EXPECT_EQ(H().EnableRestart, 1u);
    EXPECT_EQ(H().Finish, 1u);
    EXPECT_EQ(H().Finish2, 1u);
    Car(0).disqualified = 1;
    hud_DisplayStep(0);
    EXPECT_EQ(H().Finish2, 0u);
    EXPECT_EQ(H().Disqualified, 1u);
    EXPECT_EQ(H().Disqualified2, 1u);
    EXPECT_EQ(H().BlackFlag, 1u);
    // Shown the black flag; once the penalty is served it goes.
    Car(0).disqualified = 0;
    Car(0).flagged = 1;
    hud_DisplayStep(0);
    EXPECT_EQ(H().BlackFlag, 1u);
    Car(0).penaltyServed = 1;
    hud_DisplayStep(0);
    EXPECT_EQ(H().BlackFlag, 0u);
    Car(0).flagged = 0;
    Car(0).penaltyServed = 0;
    Car(0).disqualified = 1;
    RaceSetup.GameType = 4;
    hud_DisplayStep(0);
    EXPECT_EQ(H().Finish, 1u);
    EXPECT_EQ(H().Disqualified, 0u);
    // Waiting for the other players of a network race.
    RaceSetup.State = STATE_NETWORK;
    hud_DisplayStep(1);
    EXPECT_EQ(H().Waiting, 1u);
    RaceSetup.NetRaceWord = 0x2;
    hud_DisplayStep(1);
    EXPECT_EQ(H().Waiting, 0u);
    EXPECT_EQ(H().Prepare, 1u);
    // Wrong way blinks in the second half of each second.
    RaceSetup.State = 0;
    Car(0).statusFlags = PHY_STATUS_WRONG_WAY;
    RaceSetup.RaceTime = 15001;
    hud_DisplayStep(0);
    EXPECT_EQ(H().WrongWay, 1u);
    RaceSetup.RaceTime = 14999;
    hud_DisplayStep(0);
    EXPECT_EQ(H().WrongWay, 0u);
}

// The lap reads as the race's laps from the countdown on: before the race
// order counts the car's laps, the first of the race's; then the car's lap,
// the last once it finished; a race of no laps shows none.
TEST_F(Hud, TheLapReadsAsTheRacesLapsFromTheCountdownOn)
{
    struct Case {
        const char* when;
        uint32_t raceLaps, carLaps, currentLap;
        const char* shown;
    } cases[] = {
        {"countdown", 3, 0, 1, "01/03"},    {"countdown of 12 laps", 12, 0, 1, "01/12"},
        {"second lap", 3, 3, 2, "02/03"},   {"past the finish", 3, 3, 4, "03/03"},
        {"a race of no laps", 0, 0, 1, ""},
    };
    for (const Case& c : cases) {
        RaceSetup.GameNLaps = c.raceLaps;
        Car(0).race.totalLaps = c.carLaps;
        Car(0).race.currentLap = c.currentLap;
        hud_DisplayStep(0);
        EXPECT_STREQ(H().Lap, c.shown) << c.when;
    }
}

// Before the start (the intro and the countdown) the place shown is the
// shown car's place on the grid among the cars that race, whatever place
// the race order or a run before left in the car; from the race's first
// step on it is the race order's.
TEST_F(Hud, ThePlaceReadsAsTheGridsUntilTheStart)
{
    Cars(4);
    Follow(3);
    struct Case {
        const char* when;
        uint32_t step, position;
        bool secondOut; // the grid's second car is out of the race
        const char* shown;
    } cases[] = {
        {"intro", 0, 0, false, "04/04"},
        {"countdown, a run before left it first", 959, 0, false, "04/04"},
        {"countdown, one out of the race", 500, 0, true, "03/03"},
        {"the race's first step", 960, 0, false, "01/04"},
        {"racing third", 4000, 2, false, "03/04"},
    };
    for (const Case& c : cases) {
        RaceSetup.StepCount = c.step;
        Car(3).race.position = c.position;
        Car(1).carFlags = c.secondOut ? uint32_t(PHY_CARFLAG_OUT_OF_RACE) : 0u;
        hud_DisplayStep(0);
        EXPECT_STREQ(H().Position, c.shown) << c.when;
    }
    // The grid's first car, followed, is first before the start.
    Follow(0);
    RaceSetup.StepCount = 10;
    Car(0).race.position = 3;
    hud_DisplayStep(0);
    EXPECT_STREQ(H().Position, "01/04");
}

TEST_F(Hud, BestAndCurrentTimes)
{
    PHY_CAR& c = Car(0);
    c.carModelId = 3;
    c.race.bestLap = 6543210;
    c.race.raceTime = 12345678;
    c.race.lapStartTime = 10000000;
    RaceSetup.RaceTime = 12345678;
    records_Insert(1 << 16, 0, 3, 70000, 0, "Rec", 1, 0, 0, 0);
    hud_DisplayStep(0);
    EXPECT_EQ(H().TotalTime, 123456u);
    EXPECT_EQ(H().BestTime, 65432u); // faster than the record
    EXPECT_EQ(H().CurrentTime, 23456u);
    c.carModelId = 40; // such cars set no records
    hud_DisplayStep(0);
    EXPECT_EQ(H().BestTime, 70000u);
}

TEST_F(Hud, ChatLinesAreCutStampedAndHeard)
{
    RaceSetup.RaceTime = 5000;
    std::string longLine(300, 'x');
    hud_ChatAddLine("first");
    RaceSetup.RaceTime = 6000;
    RaceSetup.NetRaceWord = 0x4;
    hud_ChatAddLine(longLine.c_str());
    EXPECT_EQ(std::string(H().ChatHistory[0]), std::string(127, 'x'));
    EXPECT_STREQ(H().ChatHistory[1], "first");
    EXPECT_EQ(hud_ChatLineTime(0), 6000u);
    EXPECT_EQ(hud_ChatLineTime(1), 5000u);
    EXPECT_EQ(hudCalls.samples, (std::vector<uint32_t>{140}));
    for (int k = 0; k < 5; ++k)
        hud_ChatAddLine("more");
    EXPECT_STREQ(H().ChatHistory[4], "more");
    hud_ChatReset();
    EXPECT_STREQ(H().ChatHistory[0], "");
    // The typed line shows its cursor while it is open.
    RaceSetup.State = STATE_NETWORK;
    hud_DisplayStep(0);
    EXPECT_STREQ(H().Chat, "Chat: ");
    RaceSetup.TextEntry = 1;
    hud_DisplayStep(0);
    EXPECT_STREQ(H().Chat, "Chat: _");
    RaceSetup.TextEntry = 0;
}

TEST_F(Hud, PlayerInitials)
{
    Cars(4);
    DriverEntry drivers[2] = {};
    std::snprintf(drivers[0].name, sizeof(drivers[0].name), "max power");
    std::snprintf(drivers[1].name, sizeof(drivers[1].name), "Zed Quill");
    RaceSetup.Drivers = drivers;
    RaceSetup.DriverCount = 2;
    const struct {
        uint32_t type;
        const char* name;
        const char* initials;
    } cars[] = {{PHY_PLAYER_HUMAN, "Ann Lee", "AL"},
                {PHY_PLAYER_COMPUTER, "anything", "ma"},
                {PHY_PLAYER_NETWORK, "SID_066", "ZQ"},
                {PHY_PLAYER_NETWORK, "SID_0666", "SI"}};
    for (uint32_t k = 0; k < 4; ++k) {
        Car(k).playerType = cars[k].type;
        std::snprintf(Car(k).name, sizeof(Car(k).name), "%s", cars[k].name);
    }
    font_PlayerInitialsUpdate();
    for (uint32_t k = 0; k < 4; ++k)
        EXPECT_STREQ(Car(k).race.initials, cars[k].initials) << k;
    // A driver entry that carries its own initials gives those.
    drivers[0].reserved[0] = 'M';
    drivers[0].reserved[1] = 'X';
    font_PlayerInitialsUpdate();
    EXPECT_STREQ(Car(1).race.initials, "MX");
}

TEST_F(Hud, NameTagOpacity)
{
    EXPECT_FLOAT_EQ(hud_NameTagOpacity(0), 0.0f);
    EXPECT_FLOAT_EQ(hud_NameTagOpacity(1), 1.0f);
    EXPECT_FLOAT_EQ(hud_NameTagOpacity(80), 1.0f);
    EXPECT_FLOAT_EQ(hud_NameTagOpacity(120), 0.5f);
    EXPECT_NEAR(hud_NameTagOpacity(159), 0.0125f, 1e-6f);
    EXPECT_FLOAT_EQ(hud_NameTagOpacity(160), 0.0f);
    const struct {
        const char* name;
        uint32_t id;
    } names[] = {{"SID_061", 61}, {"SID_986", 986}, {"SID_987", 987}, {"SID_9999", 987},
                 {"SID_", 987},   {"SID_12x", 987}, {"Sid_061", 987}, {"Bob", 987}};
    for (const auto& n : names)
        EXPECT_EQ(hud_NameTagTextId(n.name), n.id) << n.name;
}

TEST_F(Hud, FadeDrawsTheQuadAndSetsTheLevelsOnce)
{
    main_Settings.volumeCars = 0.6f;
    main_Settings.volumeSpeech = 1.0f;
    main_Settings.volumeEnv = 0.7f;
    main_Settings.volumeMusic = 0.8f;
    gfx_PrimitivesReset();
    hud_FadeApply(1.0f, 1.0f);
    EXPECT_EQ(Queued().size(), 0u); // a full picture needs no quad
    ASSERT_EQ(hudCalls.levels.size(), 4u);
    EXPECT_FLOAT_EQ(hudCalls.level[HUD_LEVEL_CAR], 0.6f);

    hudCalls.levels.clear();
    hud_FadeApply(0.5f, 0.0f);
    std::vector<GFX_PRIMITIVE> q = Queued();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].vertices[0].diffuse, 128u << 24);
    EXPECT_FLOAT_EQ(q[0].vertices[2].x, 640.0f);
    EXPECT_FLOAT_EQ(q[0].vertices[2].y, 480.0f);
    ASSERT_EQ(hudCalls.levels.size(), 4u);
    EXPECT_FLOAT_EQ(hudCalls.level[HUD_LEVEL_CAR], 0.3f);
    EXPECT_FLOAT_EQ(hudCalls.level[HUD_LEVEL_SPEECH], 0.5f);
    EXPECT_FLOAT_EQ(hudCalls.level[HUD_LEVEL_ENVIRONMENT], 0.35f);
    EXPECT_FLOAT_EQ(hudCalls.level[HUD_LEVEL_MUSIC], 0.4f);
    // The same fade again sets nothing; the track flight's fade counts too.
    hudCalls.levels.clear();
    hud_FadeApply(0.5f, 0.0f);
    EXPECT_TRUE(hudCalls.levels.empty());
    cam_SetFade(0.25f);
    hudCalls.level[HUD_LEVEL_SPEECH] = 0.0f; // silenced already: left alone while fading out
    hud_FadeApply(0.5f, 0.0f);
    EXPECT_FLOAT_EQ(hud_FadeApplied(), 0.25f);
    EXPECT_EQ(hudCalls.levels.size(), 3u);
    EXPECT_FLOAT_EQ(hudCalls.level[HUD_LEVEL_SPEECH], 0.0f);
    cam_SetFade(1.0f);
    // A car being put back on its line darkens the picture too.
    phy_SetFadeLevel(0.0f);
    gfx_PrimitivesReset();
    hud_FadeApply(1.0f, 1.0f);
    ASSERT_EQ(Queued().size(), 1u);
    EXPECT_EQ(Queued()[0].vertices[0].diffuse, 255u << 24);
    EXPECT_FLOAT_EQ(hudCalls.level[HUD_LEVEL_MUSIC], 0.0f);
}

TEST_F(Hud, ResponseCurveOfALinearActionIsTheDiagonal)
{
    gfx_LinesReset();
    const GFX_RECT rect{100, 50, 200, 100};
    const GFX_COLOUR curve{255, 0, 0, 255};
    const GFX_COLOUR marker{0, 255, 0, 255};
    // A quarter of full scale, analog.
    const uint32_t value = (1u << 28) | 1u;
    hud_DrawResponseCurve(rect, curve, &marker, value, 0, 128, 128, 128);
    const auto strips = Strips();
    ASSERT_EQ(strips.size(), 3u);
    ASSERT_EQ(strips[0].size(), 101u);
    // Line points sit at pixel centres (half a pixel back).
    for (uint32_t k = 0; k <= 100; ++k) {
        SCOPED_TRACE(k);
        const float x = 100.0f + 2.0f * float(k);
        const float y = 150.0f - float(k);
        EXPECT_NEAR(strips[0][k].x, x - 0.5f, 0.01f);
        EXPECT_NEAR(strips[0][k].y, y - 0.5f, 0.01f);
        EXPECT_EQ(strips[0][k].diffuse, 0xFFFF0000u);
    }
    // Marker: vertical at x = 150 from top to bottom, horizontal at y = 125.
    EXPECT_NEAR(strips[1][0].x, 149.5f, 0.01f);
    EXPECT_NEAR(strips[1][0].y, 49.5f, 0.01f);
    EXPECT_NEAR(strips[1][1].y, 149.5f, 0.01f);
    EXPECT_NEAR(strips[2][0].x, 99.5f, 0.01f);
    EXPECT_NEAR(strips[2][0].y, 124.5f, 0.01f);
    EXPECT_NEAR(strips[2][1].x, 299.5f, 0.01f);
    EXPECT_EQ(strips[2][0].diffuse, 0xFF00FF00u);
    // An on/off action draws a straight line too, and no marker without a colour.
    gfx_LinesReset();
    hud_DrawResponseCurve(rect, curve, nullptr, 0, 0, 128, 128, 128);
    const auto onOff = Strips();
    ASSERT_EQ(onOff.size(), 1u);
    EXPECT_NEAR(onOff[0][50].y, 100.0f - 0.5f, 0.01f);
}

// The same with the sample fonts, whose digits the gauges print.
class HudGlyphs : public Hud {
protected:
    void SetUp() override
    {
        Hud::SetUp();
        unit_Init();
        fontTest_LoadSamples();
        fontTest_PrerenderCharacters(1, "0123456789RBobG");
    }
    void TearDown() override
    {
        fontTest_Release();
        Hud::TearDown();
    }

    // The textured primitives queued: the glyphs.
    static std::vector<GFX_PRIMITIVE> Glyphs()
    {
        std::vector<GFX_PRIMITIVE> out;
        for (const GFX_PRIMITIVE& p : Queued())
            if (p.texture)
                out.push_back(p);
        return out;
    }
};

// The gear with its label right of the speed, the speed's digits leftwards
// from its right end; every glyph and shadow inside the screen at each
// supported size (the gear once stood at x = 644 of 640).
TEST_F(HudGlyphs, GearAndSpeedDigitsWithTheirShadowsInsideTheScreen)
{
    const struct {
        uint32_t gear;
        float kmh;
        uint32_t digits;
    } cases[] = {{3, 123.4f, 3}, {0, -7.9f, 1}, {6, 0.0f, 1}, {1, 54321.0f, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kmh);
        sys_SetScreenSize(640, 480);
        Car(0).dyn.gear = c.gear;
        Car(0).dyn.speedKmh = c.kmh;
        gfx_PrimitivesReset();
        hud_DisplayStep(0);
        const std::vector<GFX_PRIMITIVE> g = Glyphs();
        // The gear's label and the gear, then the speed from its last digit
        // leftwards, each a shadow 2 pixels right and down and then the glyph.
        ASSERT_EQ(g.size(), 2 * (2 + c.digits));
        for (size_t k = 0; k < g.size(); k += 2) {
            EXPECT_FLOAT_EQ(g[k].vertices[0].x, g[k + 1].vertices[0].x + 2.0f);
            EXPECT_FLOAT_EQ(g[k].vertices[0].y, g[k + 1].vertices[0].y + 2.0f);
            EXPECT_LT(g[k].layer, g[k + 1].layer);
        }
        // The label, then the gear right of it; the speed ends left of both.
        EXPECT_LT(g[1].vertices[1].x, g[3].vertices[0].x);
        EXPECT_LT(g[5].vertices[1].x, g[1].vertices[0].x);
        for (size_t k = 5; k + 2 < g.size(); k += 2)
            EXPECT_GT(g[k].vertices[1].x, g[k + 2].vertices[1].x);
        for (const auto& screen : {std::pair<uint32_t, uint32_t>{640, 480}, {1024, 768}}) {
            sys_SetScreenSize(screen.first, screen.second);
            gfx_PrimitivesReset();
            hud_DisplayStep(0);
            for (const GFX_PRIMITIVE& p : Glyphs())
                for (const auto& v : p.vertices) {
                    EXPECT_GE(v.x, 0.0f);
                    EXPECT_LE(v.x, float(screen.first)) << screen.first << " wide";
                    EXPECT_GE(v.y, 0.0f);
                    EXPECT_LE(v.y, float(screen.second)) << screen.second << " high";
                }
        }
    }
    sys_SetScreenSize(640, 480);
}

// The gauge's picture lies under the needle, centred on its pivot and
// whole on the screen, only while the display shows a car; the needle's
// step 0 and 32 are 270 degrees apart.
TEST_F(HudGlyphs, TheDialLiesUnderTheNeedle)
{
    EXPECT_NEAR(hud_NeedleAngle(32.0f) - hud_NeedleAngle(0.0f), 4.712389f, 1e-5f);
    GFX_HANDLE_PC* picture = nullptr;
    const std::vector<uint8_t> white(64 * 64 * 4, 255);
    const Image image{IMAGE_FORMAT_BGRA32, 64, 64 * 4, 64, const_cast<uint8_t*>(white.data()), nullptr, 0};
    ASSERT_EQ(gfx_TextureCreatePlatform(&picture, &image), 1);
    gfx_PrimitivesReset();
    hud_DisplayStep(0);
    hud_GaugeDialDraw(&picture);
    std::vector<GFX_PRIMITIVE> dial;
    for (const GFX_PRIMITIVE& p : Queued())
        if (p.texture == picture->texture)
            dial.push_back(p);
    ASSERT_EQ(dial.size(), 1u);
    EXPECT_FLOAT_EQ((dial[0].vertices[0].x + dial[0].vertices[2].x) * 0.5f, float(HUD_GAUGE_X));
    EXPECT_FLOAT_EQ((dial[0].vertices[0].y + dial[0].vertices[2].y) * 0.5f, float(HUD_GAUGE_Y));
    EXPECT_GE(dial[0].vertices[0].x, 0.0f);
    EXPECT_LE(dial[0].vertices[2].x, 640.0f);
    EXPECT_LE(dial[0].vertices[2].y, 480.0f);
    // The needle and its shadow lie above it.
    const std::vector<GFX_PRIMITIVE> all = Queued();
    EXPECT_GE(std::count_if(all.begin(), all.end(),
                            [&](const GFX_PRIMITIVE& p) { return !p.texture && p.layer > dial[0].layer; }),
              2);
    // No car shown, no dial.
    hud_State().ActivateHUD = 0;
    gfx_PrimitivesReset();
    hud_GaugeDialDraw(&picture);
    EXPECT_TRUE(Queued().empty());
    gfx_TextureFreePlatform(&picture);
}

// A car near ahead in view triggers its tag, which stands whole; once out of
// view it fades and goes; the followed car, one behind the near plane and
// one far off the screen show none, and a tag that would cover a nearer
// one is left out.
TEST_F(HudGlyphs, NameTagsOverTheOtherCarsFadeAndDropOutOfView)
{
    ASSERT_EQ(ge_Init(), 1u);
    ge_ViewportSet(0, 0, 640, 480, 0.75f, 0, 0);
    uint32_t camera = 0;
    ASSERT_EQ(ge_CameraCreate(&camera), 1u);
    ASSERT_TRUE(ge_CameraSetCurrent(camera));
    ASSERT_EQ(ge_CameraSetFOV(camera, 90), 1u);
    Cars(5);
    TMAT3 bodies[5] = {};
    const float depth[5] = {10, 10, 0.4f, 10, 10.5f};
    for (uint32_t k = 0; k < 5; ++k) {
        bodies[k].xAxis.x = bodies[k].yAxis.y = bodies[k].zAxis.z = 1.0f;
        bodies[k].position.z = depth[k];
        Car(k).dyn.bodyTransform = &bodies[k];
        Car(k).race.nameTagStep = 0;
    }
    std::snprintf(Car(1).name, sizeof(Car(1).name), "Bob");
    std::snprintf(Car(4).name, sizeof(Car(4).name), "Bob"); // just behind car 1
    bodies[3].position.x = 100.0f; // far off the screen to the right
    main_Settings.nameTags = 1;
    auto tags = [&](uint32_t stepCount) {
        RaceSetup.StepCount = stepCount;
        gfx_PrimitivesReset();
        hud_NameTagsDraw();
        return Glyphs();
    };
    // Car 1's three glyphs, whole, centred above it; car 4's tag would
    // cover them.
    std::vector<GFX_PRIMITIVE> g = tags(1000);
    ASSERT_EQ(g.size(), 3u);
    for (const GFX_PRIMITIVE& p : g)
        EXPECT_EQ(p.vertices[0].diffuse >> 24, 255u);
    const float left = g.front().vertices[0].x, right = g.back().vertices[1].x;
    EXPECT_NEAR((left + right) / 2.0f, 320.0f, 3.0f);
    EXPECT_LT(g[0].vertices[3].y, 240.0f);
    EXPECT_EQ(Car(1).race.nameTagStep, 999u);
    EXPECT_EQ(Car(3).race.nameTagStep, 0u) << "off the screen: never triggered";
    // Car 4 drops back beyond 60 m: car 1 alone.
    bodies[4].position.z = 70.0f;
    EXPECT_EQ(tags(1000).size(), 3u);
    EXPECT_EQ(Car(4).race.nameTagStep, 999u) << "triggered at the last step it was near";
    // Car 1 leaves the view (still on the wide screen): it fades from
    // 80 steps on and is gone 160 steps after its last trigger; car 4,
    // far behind, stays untriggered and fades the same way.
    bodies[4].position.z = 200.0f;
    bodies[1].position.x = 15.0f;
    g = tags(1119);
    ASSERT_EQ(g.size(), 3u);
    for (const GFX_PRIMITIVE& p : g)
        EXPECT_EQ(p.vertices[0].diffuse >> 24, 127u);
    EXPECT_TRUE(tags(1159).empty());
    bodies[1].position.x = 0.0f;
    main_Settings.nameTags = 0;
    EXPECT_TRUE(tags(1200).empty());
    main_Settings.nameTags = 1;
    for (uint32_t k = 0; k < 5; ++k)
        Car(k).dyn.bodyTransform = nullptr;
    EXPECT_EQ(ge_Exit(), 1u);
}

} // namespace
