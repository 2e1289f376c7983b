// The race effects around a car: its smoke and marks, the ground it throws
// up, its lights and backfires, and the weather the followed car meets
// (fixture: fx_fixture.h).
#include "fx_fixture.h"

namespace {

// Checks the race effects from the outside: a test writes the physics fields of a car, runs
// fx_EffectsUpdatePlatform with a rising time, then reads emitter rates, skidmark generators,
// sprite quads or rain vertices. Most tests run a table of cases, either on one scene with a
// shared clock or with a fresh Ready and Stop for each case. The lightning tests need no car and
// step fx_LightningUpdate directly. Random draws are scripted where chance decides, and scripts,
// the lightning switch and the thunder list outlive a single call, so tests clear or reset them
// around their use.
TEST_F(Effects, AFrameRunsOnlyAfterTheSetUp)
{
    Package();
    StartScene();
    Race(1, true);
    EXPECT_EQ(fx_EffectsUpdatePlatform(1000, 0), 0u);
    uint32_t count = 0;
    GD_PRIMQUAD* quads = nullptr;
    EXPECT_EQ(fx_SpriteGetPrimBuffer(&count, &quads), 0u) << "nothing before the set-up";
    ASSERT_EQ(fx_EffectsInitPlatform(), 1u);
    fx_RainSetAmount(1.0f);
    for (uint32_t now = 1000; now <= 3000; now += 200)
        EXPECT_EQ(fx_EffectsUpdatePlatform(now, 0), 0u);
    uint32_t vertices = 0;
    VideoTLVertex* rain = nullptr;
    ASSERT_EQ(fx_RainGetPrimBuffer(&vertices, &rain), 1u);
    EXPECT_GT(vertices, 0u);
    fx_EffectsReset();
    fx_RainSetAmount(0);
}

TEST_F(Effects, ABrakingCarSmokesAndMarksTheRoadUnlessItIsLeftOut)
{
    // Assertions inside Ready only leave Ready itself; this wrapper makes a failure there end the
    // test too.
    ASSERT_NO_FATAL_FAILURE(Ready(1, false));
    // The rows lie on both sides of the limits: a slip of -0.5 smokes and marks where -0.2 does
    // not, and engine damage of 0.4 smokes where 0.1 does not. A retired or hidden car gives
    // nothing even with the strong values.
    struct Case {
        const char* what;
        float slip, engineDamage;
        uint8_t raceStatus;
        bool hidden;
        float smokeRate, engineRate;
        uint32_t marking;
    } cases[] = {
        {"braking hard, engine smoking", -0.5f, 0.4f, 0, false, 30, 10, 1},
        {"braking lightly, engine sound", -0.2f, 0.1f, 0, false, 0, 0, 0},
        {"retired", -0.5f, 0.4f, 1, false, 0, 0, 0},
        {"hidden", -0.5f, 0.4f, 0, true, 0, 0, 0},
    };
    uint32_t now = 1000;
    for (const Case& c : cases) {
        PHY_CAR& car = Car();
        car.sound.longitudinalSpeed = 20;
        car.sound.velocityDirection[2] = 1;
        car.engineDamage = c.engineDamage;
        car.raceStatus = c.raceStatus;
        // Nothing in this loop clears the flag again, so the hidden row has to stay last.
        if (c.hidden)
            ge_ObjectSetFlag2(car.dyn.bodyObject);
        for (PHY_WHEEL& w : car.wheel) {
            w.surface = 1;
            w.slipRatio = c.slip;
        }
        // The front wheel slides off sideways while the body runs straight on:
        // its smoke leaves with the wheel, not with the car.
        const float slide[3] = {3, 0, 4}, heading[3] = {0.6f, 0, 0.8f};
        // The slide (3, 0, 4) has length 5, and the heading is that vector divided by 5. Smoke
        // that followed the body would move at 20 along z, so the expected 3 and 4 can only come
        // from the wheel.
        std::copy(slide, slide + 3, car.wheel[0].contactVelocity);
        std::copy(heading, heading + 3, car.wheel[0].contactHeading);
        // The time is advanced before the call, so the first case runs at 1200 and each later one
        // 200 further on.
        fx_EffectsUpdatePlatform(now += 200, 0);
        const FX_CAR_SLOTS* slots = fx_CarSlots(0);
        SKIDMARK_GENERATOR* marks = nullptr;
        ASSERT_EQ(skidmark_GeneratorGetPointer(&marks, slots->skidGenerator[0]), 1u);
        EXPECT_NEAR(Emitter(slots->asphaltEmitter[0])->rate, c.smokeRate, 1e-4f) << c.what;
        // The velocity is checked only for a case that emits smoke.
        if (c.smokeRate > 0) {
            const GE_VECTOR v = Emitter(slots->asphaltEmitter[0])->velocity;
            EXPECT_NEAR(v.x, 3.0f, 1e-5f) << c.what;
            EXPECT_NEAR(v.z, 4.0f, 1e-5f) << c.what;
        }
        EXPECT_EQ(Emitter(slots->engineEmitter)->rate, c.engineRate) << c.what;
        // The masked flag is compared with 0 or 1 directly, which relies on SKIDMARK_ON being the
        // lowest bit.
        EXPECT_EQ(marks->flags & SKIDMARK_ON, c.marking) << c.what;
        if (c.engineRate > 0) {
            PFX_PARTICLE* smoke = nullptr;
            ASSERT_EQ(pfx_ParticleGetPointer(&smoke, slots->engineType), 1u);
            // An exact comparison: the damage must reach the smoke's alpha factor unchanged, 0.4
            // in the one case that gets here.
            EXPECT_EQ(smoke->alphaFactor, c.engineDamage) << c.what;
        }
    }
}

TEST_F(Effects, SwitchingSkidmarksOffWipesTheRoadAndLaysNoMore)
{
    ASSERT_NO_FATAL_FAILURE(Ready(1, false));
    PHY_CAR& car = Car();
    car.sound.longitudinalSpeed = 20;
    car.sound.velocityDirection[2] = 1;
    for (PHY_WHEEL& w : car.wheel) {
        w.surface = 1;
        w.slipRatio = -0.5f;
    }
    SKIDMARK_GENERATOR* marks = nullptr;
    // Fetched once and read through the whole test, so the wipe and the later marks are seen in
    // the same generator.
    ASSERT_EQ(skidmark_GeneratorGetPointer(&marks, fx_CarSlots(0)->skidGenerator[2]), 1u);
    uint32_t now = 1000;
    // Captures the time by reference, so it runs on over the three calls: 1000 to 3000, 5000 and
    // 7000. The car moves one unit along z in each frame.
    auto drive = [&](uint32_t frames) {
        for (uint32_t f = 0; f < frames; ++f) {
            car.dyn.bodyTransform->position.z += 1.0f;
            fx_EffectsUpdatePlatform(now += 500, 0);
        }
    };
    drive(4);
    EXPECT_NE(marks->current, nullptr) << "braking lays marks";
    // The marks must be gone as soon as this returns, before another frame has run.
    fx_SetSkidmarksEnabled(0);
    EXPECT_EQ(marks->current, nullptr) << "wiped";
    drive(4);
    EXPECT_EQ(marks->current, nullptr);
    // The car still brakes as hard as before, so a cleared flag here is due to the switch alone.
    EXPECT_EQ(marks->flags & SKIDMARK_ON, 0u);
    fx_SetSkidmarksEnabled(1);
    drive(4);
    EXPECT_NE(marks->current, nullptr);
}

TEST_F(Effects, GroundUnderTheWheelsThrowsGravelGrassAndDust)
{
    ASSERT_NO_FATAL_FAILURE(Ready(1, false));
    // A slip ratio of 0.6 adds 1.2 to the gravel rate at both speeds: 0 becomes 1.2 at walking
    // pace and 17.2 becomes 18.4 at speed. In the dust column the spinning rear wheels add 24 each
    // to the 6 that speed alone gives, 54 in all.
    struct Case {
        const char* what;
        // By the rows below, 2, 7, 10 and 12 throw gravel, 0 and 4 throw grass, and 1 is tarmac,
        // which throws nothing even at speed and sliding.
        int32_t surface;
        float speed, lateral, slip;
        float gravel, grass, dust;
    } cases[] = {
        {"gravel at walking pace", 2, 2, 0, 0, 0, 0, 1.2f},
        {"gravel at walking pace, sliding", 2, 2, 0.2f, 0, 4, 0, 1.2f},
        {"gravel at walking pace, spinning", 10, 2, 0, 0.6f, 1.2f, 0, 0},
        {"gravel at speed", 7, 10, 0, 0, 17.2f, 0, 6},
        {"gravel, rear wheels spinning", 12, 10, 0, 0.6f, 18.4f, 0, 6 + 2 * 24},
        {"grass at walking pace", 4, 2, 0, 0, 0, 4, 0},
        {"grass at speed, sliding", 0, 20, 0.5f, 0, 0, 8.5f, 0},
        {"tarmac", 1, 20, 0.5f, 0, 0, 0, 0},
    };
    uint32_t now = 1000;
    for (const Case& c : cases) {
        PHY_CAR& car = Car();
        car.sound.longitudinalSpeed = c.speed;
        car.sound.velocityDirection[2] = 1;
        for (PHY_WHEEL& w : car.wheel) {
            w.surface = c.surface;
            w.slipTangent = c.lateral;
            w.slipRatio = c.slip;
        }
        fx_EffectsUpdatePlatform(now += 200, 0);
        const FX_CAR_SLOTS* slots = fx_CarSlots(0);
        EXPECT_NEAR(Emitter(slots->gravelEmitter[1])->rate, c.gravel, 1e-4f) << c.what;
        EXPECT_NEAR(Emitter(slots->grassEmitter[1])->rate, c.grass, 1e-4f) << c.what;
        // Gravel and grass are read from the emitter at index 1, but dust has one emitter for the
        // whole car.
        EXPECT_NEAR(Emitter(slots->dirtSmokeEmitter)->rate, c.dust, 1e-4f) << c.what;
    }
}

TEST_F(Effects, HeadlightsArePlainOrStretchedByTheGapBetweenTheirEnds)
{
    ASSERT_NO_FATAL_FAILURE(Ready(1, true));
    // The two gaps lie on either side of the limit: 0.04 still gives a plain sprite and 0.06 a
    // stretched one.
    struct Case {
        float gap;
        bool stretched;
    } cases[] = {{0.04f, false}, {0.06f, true}};
    uint32_t now = 1000;
    for (const Case& c : cases) {
        PHY_CAR& car = Car(true);
        car.carModelId = 10;
        Lights(car, c.gap);
        car.damageBits = 0xE; // only the first headlight whole
        fx_EffectsUpdatePlatform(now += 200, 0);
        const std::vector<GD_PRIMQUAD> lit = Sprites(fx_Textures().front);
        ASSERT_EQ(lit.size(), 1u) << c.gap;
        const VideoTLVertex& corner = lit[0].vertices[1];
        // Compares two truth values, so it fails both when a plain light is stretched and when a
        // long one is left plain. A plain sprite has u = 1 and v = 0 at this corner.
        EXPECT_EQ(corner.u == 1.0f && corner.v == 0.0f, !c.stretched) << c.gap;
        EXPECT_EQ(lit[0].vertices[0].specular, 0xFF000000u);
        uint32_t count = 0;
        GD_PRIMQUAD* quads = nullptr;
        ASSERT_EQ(fx_SpriteGetPrimBuffer(&count, &quads), 1u);
        EXPECT_EQ(count, 1u) << "no reflection off soft ground, no other light";
    }
}

TEST_F(Effects, WeatherModelAndControlsChooseTheLightsShown)
{
    // The last four columns count quads by texture. A pair of lights gives 2, and wet tarmac
    // doubles that to 4 because each light is mirrored; dry tarmac leaves it at 2.
    struct Case {
        const char* what;
        bool wet;
        uint32_t model;
        float brake;
        // Gear 0 lights the reverse lights and gear 1 does not.
        uint32_t gear;
        int32_t surface;
        uint32_t broken;
        size_t head, rear, brakes, reverse;
    } cases[] = {
        {"wet, every light on", true, 10, 0.5f, 0, 5, 0, 2, 2, 2, 2},
        {"wet, model 25", true, 25, 0.5f, 0, 5, 0, 0, 2, 2, 2},
        {"wet, model 37", true, 37, 0.5f, 0, 5, 0, 0, 0, 0, 0},
        {"dry: brake and reverse lights only", false, 10, 0.5f, 0, 5, 0, 0, 0, 2, 2},
        {"dry, light braking in gear", false, 10, 0.3f, 1, 5, 0, 0, 0, 0, 0},
        {"wet tarmac mirrors every light", true, 10, 0.5f, 0, 1, 0, 4, 4, 4, 4},
        {"dry tarmac mirrors nothing", false, 10, 0.5f, 0, 1, 0, 0, 0, 2, 2},
        {"broken first headlight and rear lights", true, 10, 0.5f, 0, 5, 0xD, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Weather is chosen in the set-up, so each case gets a complete start here and a Stop at
        // the end.
        ASSERT_NO_FATAL_FAILURE(Ready(1, c.wet));
        PHY_CAR& car = Car(true);
        car.carModelId = c.model;
        Lights(car, 0.04f);
        car.dyn.brake = c.brake;
        car.dyn.gear = c.gear;
        // A set bit is a broken light, bits 0 and 1 being the headlights and 2 and 3 the rear
        // ones. 0xD is binary 1101: one headlight is left, and the rear, brake and reverse lights
        // are all out.
        car.damageBits = uint8_t(c.broken);
        for (PHY_WHEEL& w : car.wheel)
            w.surface = c.surface;
        fx_EffectsUpdatePlatform(1000, 0);
        const FX_TEXTURES& t = fx_Textures();
        EXPECT_EQ(Sprites(t.front).size(), c.head) << c.what;
        EXPECT_EQ(Sprites(t.rear).size(), c.rear) << c.what;
        EXPECT_EQ(Sprites(t.brake).size(), c.brakes) << c.what;
        EXPECT_EQ(Sprites(t.reverse).size(), c.reverse) << c.what;
        Stop();
    }
}

TEST_F(Effects, ALightNearerThanTheNearLimitIsNotDrawn)
{
    ASSERT_NO_FATAL_FAILURE(Ready(1, true));
    struct Case {
        uint32_t view;
        float depth;
        // The reflection is tested with 3 taken off its depth. In view 7 a depth of 4.5 leaves
        // 1.5, beyond the limit of 1.0, so it is drawn; in view 0 a depth of 3.5 leaves 0.5, so
        // only the light itself appears.
        size_t lights, reflections;
    } cases[] = {
        {0, 0.5f, 0, 0}, // views 0 and 7 keep lights beyond 1.0
        {3, 0.5f, 1, 0}, // other views beyond 0.1; the reflection must lie 3 further
        {7, 4.5f, 1, 1},
        {0, 3.5f, 1, 0},
    };
    uint32_t now = 1000;
    for (const Case& c : cases) {
        PHY_CAR& car = Car(true);
        car.carModelId = 30;
        car.dyn.brake = 1;
        Lights(car, 0);
        // Written after Lights, so that the depth of the case is the one in force when the frame
        // runs.
        car.attach.pointF[0][2] = c.depth;
        car.damageBits = 0x8; // the second brake light out
        for (PHY_WHEEL& w : car.wheel) {
            w.surface = 1;
            w.tyreValue = 0.4f;
            w.compression = 0.5f; // the ground 0.2 below the car's origin
        }
        cam_Record(0)->viewMode = c.view;
        fx_EffectsUpdatePlatform(now += 200, 0);
        const std::vector<GD_PRIMQUAD> brake = Sprites(fx_Textures().brake);
        ASSERT_EQ(brake.size(), c.lights + c.reflections) << c.view << " at " << c.depth;
        if (c.reflections) {
            // The light 0.3 above the ground is mirrored 0.15 below it.
            const VideoTLVertex* q = brake[1].vertices;
            // Corners 0 and 2 lie diagonally opposite, so their mean is the centre of the quad. At
            // depth 4.5 that is -0.05 / 4.5 * 320 + 240, about 236.44.
            EXPECT_NEAR((q[0].y + q[2].y) * 0.5f, -0.05f / c.depth * 320 + 240, 1e-3f);
            // The depth value uses 4.5 - 3 = 1.5, which gives 1 - 0.214 / 1.5, about 0.857. At the
            // full 4.5 it would be about 0.952, so the reflection is placed nearer than it lies.
            EXPECT_NEAR(q[0].z, 1 - 1.07f * 0.2f / (c.depth - 3), 1e-5f);
        }
    }
}

TEST_F(Effects, ABackfireLightsUpByItsSubSteps)
{
    struct Case {
        const char* what;
        uint16_t draw; // every random number
        uint32_t cameraMode;
        size_t lights;
        uint32_t colour;
        bool flames;
    } cases[] = {
        {"no sub-steps: a black light, no flames", 0, 0, 1, 0xFF000000u, false},
        {"seven sub-steps: full colour", 7, 0, 1, 0xFF826E46u, true},
        {"looking back: none", 7, CAM_MODE_LOOK_BACK, 0, 0, false},
        {"a losing draw: none", 25000, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        ASSERT_NO_FATAL_FAILURE(Ready(9, false));
        PHY_CAR& car = Car();
        car.sound.soundEvent = 1;
        car.attach.pointA[1] = 0.3f;
        car.attach.pointA[2] = 8.0f;
        cam_Record(0)->activeMode = c.cameraMode;
        // One frame runs before the script is set, so the scripted draw decides the frame at 1167
        // alone.
        fx_EffectsUpdatePlatform(1000, 0);
        pfx_RandomScript(&c.draw, 1);
        fx_EffectsUpdatePlatform(1167, 0);
        // Ends the script before the row's number goes out of use.
        pfx_RandomScript(nullptr, 0);
        const std::vector<GD_PRIMQUAD> light = Sprites(fx_Textures().backfireLight);
        ASSERT_EQ(light.size(), c.lights) << c.what;
        if (c.lights) {
            // The light grows with the sub-steps drawn: 0 leaves it black but still present, and 7
            // gives red 130, green 110 and blue 70.
            EXPECT_EQ(light[0].vertices[0].diffuse, c.colour) << c.what;
        }
        EXPECT_EQ(Emitter(fx_CarSlots(0)->backfireEmitter)->liveCount > 0, c.flames) << c.what;
        if (c.flames) {
            // Without a new bang the flames go out at once when the timer passes 0.15 s.
            car.sound.soundEvent = 0;
            uint32_t now = 1167;
            for (uint32_t f = 0; f < 3; ++f) {
                fx_EffectsUpdatePlatform(now += 600, 0);
                // The light is still there in the first two frames, at 1767 and 2367, and gone in
                // the third, at 2967.
                EXPECT_EQ(Sprites(fx_Textures().backfireLight).size(), f < 2 ? 1u : 0u) << f;
            }
            EXPECT_EQ(Emitter(fx_CarSlots(0)->backfireEmitter)->liveCount, 0u);
        }
        Stop();
    }
}

TEST_F(Effects, TheFollowedCarBringsWindAndRainAndBodiesGetWet)
{
    ASSERT_NO_FATAL_FAILURE(Ready(1, true));
    PHY_CAR& car = Car();
    // The direction (3, 0, 4) has length 5, so the wind comes back as (0.6, 0, 0.8). Its speed is
    // taken from ambientFactor and not from that length.
    car.ambientDirection[0] = 3;
    car.ambientDirection[2] = 4;
    car.ambientFactor = 2;
    // This one value sets both the amount of rain and the wetness the body rises to.
    car.wetGripBase = 0.515f;
    car.sound.longitudinalSpeed = 20;
    car.sound.velocityDirection[0] = 1; // across the view
    for (uint32_t now = 1000; now <= 3000; now += 200)
        fx_EffectsUpdatePlatform(now, 0);
    GE_VECTOR wind{};
    float speed = 0;
    fx_WindGet(&wind, &speed);
    EXPECT_NEAR(wind.x, 0.6f, 1e-6f);
    EXPECT_NEAR(wind.z, 0.8f, 1e-6f);
    EXPECT_EQ(speed, 2.0f);
    uint32_t vertices = 0;
    VideoTLVertex* rain = nullptr;
    ASSERT_EQ(fx_RainGetPrimBuffer(&vertices, &rain), 1u);
    EXPECT_GT(vertices, 0u);
    // Three vertices for each drop, and at most 0.515 of the full number of drops. It is an upper
    // bound, so fewer may be drawn.
    EXPECT_LE(vertices, uint32_t(0.515f * FX_RACE_RAIN_DROPS) * 3);
    GE_OBJECT* body = nullptr;
    ASSERT_EQ(ge_ObjectGetPointer(&body, car.dyn.bodyObject), 1u);
    EXPECT_NEAR(body->paramUnit, 0.515f, 1e-5f) << "soaked at speed";
    EXPECT_EQ(body->paramPositive, 0.0f) << "no shine in the rain";
    EXPECT_EQ(body->extraTexture[3], ge_TextureNumber(fx_EnvMap()));
    EXPECT_EQ(body->extraTexture[4], ge_TextureNumber(fx_WindowCrashedMap()));
    EXPECT_NE(body->textureU, 0.0f) << "the reflections slide with the car";
    car.sound.longitudinalSpeed = 5;
    fx_EffectsUpdatePlatform(3200, 0);
    // One frame at the lower speed takes 0.03 off the wetness, although it is still raining: 0.515
    // becomes 0.485.
    EXPECT_NEAR(body->paramUnit, 0.515f - 0.03f, 1e-5f) << "drying when slow";
    // With no wetness the rain buffer must be empty after a single frame, without fading out.
    car.wetGripBase = 0;
    fx_EffectsUpdatePlatform(3400, 0);
    ASSERT_EQ(fx_RainGetPrimBuffer(&vertices, &rain), 1u);
    EXPECT_EQ(vertices, 0u);
    fx_EffectsReset();
    EXPECT_EQ(body->textureU, 0.5f);
}

// The thunder hooks capture nothing, so they record their calls, sample and factor, in this shared
// list. A test clears it before counting.
std::vector<std::pair<uint32_t, float>> g_thunder;

TEST_F(Effects, LightningStrikesFlickersAndThundersLater)
{
    Package();
    StartScene();
    fx_SetThunderHook([](uint32_t sample, float factor) { g_thunder.emplace_back(sample, factor); });
    fx_SetLightningEnabled(1);
    g_thunder.clear();
    // A draw of 149 strikes on location 2, then kind 2.
    const uint16_t strike[] = {149, 2, 30000};
    pfx_RandomScript(strike, 2);
    std::vector<uint32_t> flashes;
    for (uint32_t frame = 1; frame <= 10; ++frame) {
        // Cleared in each frame, so that the quad found below belongs to this frame's update and
        // not to an earlier flash.
        fx_FlashClear();
        fx_LightningUpdate(0.1f, 2);
        if (frame == 1) {
            const uint16_t never[] = {30000};
            // After the strike each draw is 30000, which loses, so the flashes and the thunder
            // that follow all belong to the first strike.
            pfx_RandomScript(never, 1);
        }
        if (fx_FlashGetQuad(nullptr))
            flashes.push_back(frame);
    }
    // Lit for three frames, then in every second one up to the ninth.
    EXPECT_EQ(flashes, (std::vector<uint32_t>{1, 2, 3, 5, 7, 9}));
    EXPECT_TRUE(g_thunder.empty()) << "kind 2 waits";
    // Stops at the first thunder, or after twelve more frames if none comes, so a missing thunder
    // fails the count below instead of looping for ever.
    for (uint32_t frame = 0; frame < 12 && g_thunder.empty(); ++frame)
        fx_LightningUpdate(0.1f, 2);
    ASSERT_EQ(g_thunder.size(), 1u);
    // The sample is 136 plus the kind, here 136 + 2.
    EXPECT_EQ(g_thunder[0].first, 138u);
    EXPECT_EQ(g_thunder[0].second, 0.7f);
    // Within the cool-down a winning draw strikes nothing.
    const uint16_t win[] = {0};
    pfx_RandomScript(win, 1);
    fx_LightningUpdate(0.1f, 2);
    EXPECT_EQ(fx_LightningCounter(), 0u);
    pfx_RandomScript(nullptr, 0);
    fx_LightningReset();
    fx_SetLightningEnabled(0);
}

TEST_F(Effects, TheLocationSetsTheChanceOfAStrike)
{
    Package();
    StartScene();
    fx_SetLightningEnabled(1);
    // Each location is tried on both sides of its limit. Location 2 strikes on draws below 150,
    // location 1 below 20, location 3 below 10 and location 8 below 5.
    struct Case {
        uint32_t location;
        uint16_t draw;
        uint32_t strikes;
    } cases[] = {{2, 149, 1}, {2, 150, 0}, {1, 19, 1}, {1, 20, 0}, {3, 9, 1}, {3, 10, 0}, {8, 4, 1}, {8, 5, 0}};
    for (const Case& c : cases) {
        // Also ends the cool-down of the strike before; without this a winning draw in the next
        // case would strike nothing.
        fx_LightningReset();
        const uint16_t draws[] = {c.draw, 0};
        pfx_RandomScript(draws, 2);
        fx_LightningUpdate(0.1f, c.location);
        EXPECT_EQ(fx_LightningCounter() != 0, c.strikes != 0) << c.location << " draw " << c.draw;
    }
    fx_LightningReset();
    fx_SetLightningEnabled(0);
}

TEST_F(Effects, LateThunderComesTwoSecondsAfterItsFlash)
{
    Package();
    StartScene();
    fx_SetThunderHook([](uint32_t sample, float factor) { g_thunder.emplace_back(sample, factor); });
    fx_SetLightningEnabled(1);
    // Kind 0 thunders in the frame of the strike and kind 3 later, so both branches below are
    // reached.
    for (uint16_t kind : {0, 3}) {
        g_thunder.clear();
        fx_LightningReset();
        const uint16_t strike[] = {0, kind};
        pfx_RandomScript(strike, 2);
        fx_LightningUpdate(0.05f, 2);
        const uint16_t never[] = {30000};
        pfx_RandomScript(never, 1);
        float waited = 0;
        // The limit of 3 seconds ends the loop if the thunder never comes.
        while (g_thunder.empty() && waited < 3.0f) {
            fx_LightningUpdate(0.05f, 2);
            waited += 0.05f;
        }
        ASSERT_EQ(g_thunder.size(), 1u) << kind;
        EXPECT_EQ(g_thunder[0].first, 136u + kind);
        if (kind < 2) {
            // Thunder was already in the list after the strike's own update, so the loop never ran
            // and the time is exactly zero.
            EXPECT_EQ(waited, 0.0f) << "at once";
            EXPECT_EQ(g_thunder[0].second, 1.0f);
        } else {
            // The strike's own step of 0.05 counts towards the 2 seconds, which leaves 1.95. The
            // tolerance of 0.06 allows one step of rounding either way.
            EXPECT_NEAR(waited, 1.95f, 0.06f) << "2 s after the strike's own frame";
            EXPECT_EQ(g_thunder[0].second, 0.7f);
        }
    }
    fx_LightningReset();
    fx_SetLightningEnabled(0);
}

} // namespace
