// The race effects' set-up, textures, sprites, sun, wind and rain, and the
// wheel marks' choice (fixture: fx_fixture.h).
#include "fx_fixture.h"

namespace {

// The location decides whether the dirt effects exist. Location 9 has none, so it ends with 57
// types and 114 emitters where location 1 has 114 and 285. Count tries each handle from 1 to the
// table size and adds the 1 returned for a slot in use.
TEST_F(Effects, SetUpBuildsEveryCarSlotByWeatherAndLocation)
{
    struct Case {
        uint16_t location;
        bool wet;
        uint32_t types, emitters;
    } cases[] = {
        {1, false, 114, 285}, {1, true, 114, 285}, {9, false, 57, 114}, // no dirt anywhere
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.location) + (c.wet ? " wet" : " dry"));
        // An ASSERT inside Ready returns from Ready alone; this wrapper ends the test too, before
        // the checks run on a half-built scene.
        ASSERT_NO_FATAL_FAILURE(Ready(c.location, c.wet));
        EXPECT_EQ(Count(pfx_ParticleGetPointer, PFX_TABLE_SIZE), c.types);
        EXPECT_EQ(Count(pfx_EmitterGetPointer, PFX_TABLE_SIZE), c.emitters);
        EXPECT_EQ(Count(skidmark_GeneratorGetPointer, SKIDMARK_TABLE_SIZE), 76u);
        EXPECT_EQ(Loaded("data\\fx\\LensFlare_Ring.tga"), c.wet ? 0u : 1u);
        EXPECT_EQ(Loaded("data\\fx\\LensFlare_Sun.tga"), c.wet ? 0u : 1u);
        EXPECT_EQ(Loaded("data\\fx\\LensFlare_Rear.tga"), c.wet ? 1u : 0u);
        EXPECT_EQ(Loaded("data\\fx\\LensFlare_Front.tga"), c.wet ? 1u : 0u);
        EXPECT_EQ(Loaded("data\\fx\\Map_Env.tga"), 1u);
        uint32_t vertices = 0;
        VideoTLVertex* buffer = nullptr;
        EXPECT_EQ(fx_RainGetPrimBuffer(&vertices, &buffer), c.wet ? 1u : 0u);
        EXPECT_EQ(fx_RainDropCount(), c.wet ? FX_RACE_RAIN_DROPS : 0u);
        const FX_CAR_SLOTS* last = fx_CarSlots(FX_MAX_CARS - 1);
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last->backfireTimer, 1000000.0f);
        // Handles start at 1, so a 0 here means that the fourth grass emitter was not made.
        EXPECT_EQ(last->grassEmitter[3] != 0, c.location == 1);
        Stop();
    }
}

// Package leaves out the pictures with and_grass in their path, and the set-up for location 1,
// which has dirt, must then fail as a whole. Ready is not used, as it asserts that the set-up
// succeeds.
TEST_F(Effects, AMissingDirtPictureStopsTheSetUp)
{
    Package("and_grass");
    StartScene();
    Race(1, false);
    EXPECT_EQ(fx_EffectsInitPlatform(), 0u);
    EXPECT_TRUE(log.contains("pfx_ParticleSetTexture: Couldn't load texture"));
    EXPECT_FALSE(fx_EffectsInitialised());
}

// Choice 0 stores a picture with alpha in 16 bits a pixel (4:4:4:4) and choice 1 in 32 (8:8:8:8).
// A picture without alpha gets 5:6:5 under choice 0.
TEST_F(Effects, TheFormatChoicePicksSmallOrDeepTextures)
{
    // The default device offers 5:6:5, 4:4:4:4 and 8:8:8:8 among others.
    struct Case {
        uint32_t format;
        uint32_t choice;
        VideoPixelFormat (*want)();
    } cases[] = {
        {IMAGE_FORMAT_ABGR32, 0, video_FormatARGB4444},
        {IMAGE_FORMAT_ABGR32, 1, video_FormatARGB8888},
        {IMAGE_FORMAT_BGR24, 0, video_FormatRGB565},
    };
    for (const Case& c : cases) {
        // The rows are packed tightly, so the pitch is 128 bytes at four bytes a pixel. The image
        // only points at the vector's pixels, which must outlive the encoding.
        Image image{c.format, 32, 32 * image_BytesPerPixel(c.format), 32, nullptr, nullptr, 0};
        std::vector<uint8_t> pixels(size_t(image.pitch) * 32, 0x80), bytes;
        image.pixels = pixels.data();
        ASSERT_TRUE(tga_EncodeBytes(&image, bytes));
        Package(nullptr, {{"data\\fx\\test.tga", bytes}});
        StartScene();
        // Set before the texture is made, since the format is picked at creation. TearDown puts
        // the choice back to 0.
        fx_SetTextureFormatChoice(c.choice);
        VideoTexture* texture = nullptr;
        ASSERT_TRUE(fx_CreateTexture(&texture, nullptr, 1.0f, "data\\fx\\test.tga")) << c.format << " " << c.choice;
        const DRENDER_TEXTURE* t = drender_TextureGetRecord(texture);
        ASSERT_NE(t, nullptr);
        VideoSurfaceDesc d;
        t->videoSurface->GetSurfaceDesc(&d);
        EXPECT_EQ(d.format, c.want()) << c.format << " choice " << c.choice;
        drender_TextureFree(texture);
        Stop();
    }
}

TEST_F(Effects, ASmallTextureMemoryHalvesEffectTextures)
{
    // About 9 MB of texture memory leaves the effects half their picture size.
    Image image{IMAGE_FORMAT_ABGR32, 256, 256 * 4, 256, nullptr, nullptr, 0};
    std::vector<uint8_t> pixels(size_t(image.pitch) * 256, 0x80), bytes;
    image.pixels = pixels.data();
    ASSERT_TRUE(tga_EncodeBytes(&image, bytes));
    Package(nullptr, {{"data\\fx\\big.tga", bytes}});
    // The device is changed before it is installed: 10 << 20 is 10,485,760 bytes of local memory,
    // and non-local memory is set to 0 so that it cannot raise the budget.
    StartScene([](VideoEnumeration& e) {
        e.drivers[0].localVideoMemory = 10u << 20;
        e.drivers[0].nonLocalVideoMemory = 0;
    });
    float world = 0, object = 0, effects = 0;
    ge_TextureBudgetScales(&world, &object, &effects);
    // Checked first because the sizes below rest on it: 256 x 0.5 = 128 in both directions.
    ASSERT_EQ(effects, 0.5f);
    VideoTexture* texture = nullptr;
    ASSERT_TRUE(fx_CreateTexture(&texture, nullptr, 1.0f, "data\\fx\\big.tga"));
    VideoSurfaceDesc d;
    drender_TextureGetRecord(texture)->videoSurface->GetSurfaceDesc(&d);
    EXPECT_EQ(d.width, 128u);
    EXPECT_EQ(d.height, 128u);
    drender_TextureFree(texture);
}

// Each row gives a curve's two inputs and the size, alpha and red it must return. Some rows tie
// together: GRAVEL_FADING has the size of GRAVEL with 0.6 of its alpha, DIRT_SMOKE is 0.6 as high
// as wide (1.08 / 1.8), and GRASS is 1.2 times as high as wide (0.288 / 0.24).
TEST_F(Effects, CurvesFollowTheirLifeAndSpeed)
{
    struct Case {
        FxCurve curve;
        float f, v;
        float sizeX, sizeY, alpha, red;
    } cases[] = {
        {FxCurve::ASPHALT, 0.05f, 0, 0.44f, 0.44f, 0.07f, 1},
        {FxCurve::ASPHALT, 0.5f, 0, 0.8f, 0.8f, 0.5f * 0.3888889f, 1},
        {FxCurve::ENGINE, 0.25f, 0, 0.6f, 0.6f, 0.5f, 1},
        {FxCurve::ENGINE, 0.75f, 0, 1.0f, 1.0f, 0.5f, 1},
        {FxCurve::BACKFIRE, 0, 0, 0.0375f, 0.0375f, 0.5f, 0.4f},
        {FxCurve::BACKFIRE, 1, 0, 0.15f, 0.15f, 0, 0},
        {FxCurve::DIRT_SMOKE, 1, 0, 1.8f, 1.08f, 0, 0.8f},
        {FxCurve::GRAVEL, 0.5f, 10, 0.3f, 0.3f, 0.64f, 0.8f},
        {FxCurve::GRAVEL_FADING, 0.5f, 10, 0.3f, 0.3f, 0.64f * 0.6f, 0.8f},
        {FxCurve::GRAVEL, 0, 60, 0.2f, 0.2f, 0, 0.8f},
        {FxCurve::GRASS, 0.5f, 0, 0.24f, 0.288f, 0.6f, 1},
    };
    for (const Case& c : cases) {
        float x = 0, y = 0, a = 0, r = 0, g = 0, b = 0;
        fx_SizeCurve(c.curve)(&x, &y, c.f, c.v);
        fx_ColourCurve(c.curve)(&a, &r, &g, &b, c.f, c.v);
        SCOPED_TRACE(int(c.curve));
        EXPECT_NEAR(x, c.sizeX, 1e-5f);
        EXPECT_NEAR(y, c.sizeY, 1e-5f);
        EXPECT_NEAR(a, c.alpha, 1e-5f);
        EXPECT_NEAR(r, c.red, 1e-5f);
    }
    EXPECT_STREQ(fx_LocationPrefix(4), "knu");
    EXPECT_EQ(fx_LocationPrefix(9), nullptr);
}

TEST_F(Effects, SpritesStopAtTheBufferSize)
{
    fx_SpriteBufferReset();
    const FX_SCREEN_POINT centre = {100, 100, 0.5f, 2.0f};
    for (uint32_t i = 0; i < FX_SPRITE_CAPACITY; ++i)
        ASSERT_EQ(fx_SpriteAdd(&centre, 0xFFFFFFFFu, 4, 3, 0xFF000000u, nullptr), 1u);
    EXPECT_EQ(fx_SpriteAdd(&centre, 0xFFFFFFFFu, 4, 3, 0xFF000000u, nullptr), 0u);
    const GE_VECTOR half = {1, 0, 0};
    EXPECT_FALSE(fx_SpriteAddRotated(&centre, &half, 0, 0, nullptr, 0));
    uint32_t count = 0;
    GD_PRIMQUAD* quads = nullptr;
    ASSERT_EQ(fx_SpriteGetPrimBuffer(&count, &quads), 1u);
    EXPECT_EQ(count, FX_SPRITE_CAPACITY);
    // The sizes passed are half extents: 100 - 4 = 96 on the left and, for the third corner, 100 +
    // 3 = 103 in y.
    EXPECT_EQ(quads[0].vertices[0].x, 96.0f);
    EXPECT_EQ(quads[0].vertices[2].y, 103.0f);
    EXPECT_EQ(quads[0].vertices[1].u, 1.0f);
    // A depth of 1.5 lies past the end of the 0 to 1 range; the clamped form holds it at 0.999999,
    // just inside.
    const FX_SCREEN_POINT far = {0, 0, 1.5f, 1};
    fx_SpriteBufferReset();
    ASSERT_EQ(fx_SpriteAddClamped(&far, 0, 1, 1, 0, nullptr), 1u);
    ASSERT_EQ(fx_SpriteGetPrimBuffer(&count, &quads), 1u);
    EXPECT_EQ(quads[0].vertices[0].z, 0.999999f);
    fx_SpriteBufferFree();
}

// The half vector gives the direction and half the length, and the sprite is half as wide as it is
// long: (10, 0) reaches 10 along x and 5 along y. The texture is turned by 45 degrees, so its
// corners lie 0.5 from the picture's centre, at 0.5 +/- 0.354 on each axis. A zero vector has to
// fold corners and texture coordinates into the centre and give no NaN.
TEST_F(Effects, ARotatedSpriteLiesAlongItsHalfVector)
{
    struct Case {
        GE_VECTOR half;
        float x[4], y[4], u[4], v[4];
    } cases[] = {
        {{10, 0, 0},
         {-10, 10, 10, -10},
         {5, 5, -5, -5},
         {0.854f, 0.854f, 0.146f, 0.146f},
         {0.146f, 0.854f, 0.854f, 0.146f}},
        {{0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0.5f, 0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f, 0.5f}},
    };
    for (const Case& c : cases) {
        fx_SpriteBufferReset();
        const FX_SCREEN_POINT centre = {0, 0, 0.5f, 1};
        ASSERT_TRUE(fx_SpriteAddRotated(&centre, &c.half, 0xFFFFFFFFu, 0xFF000000u, nullptr, 0));
        uint32_t count = 0;
        GD_PRIMQUAD* quads = nullptr;
        ASSERT_EQ(fx_SpriteGetPrimBuffer(&count, &quads), 1u);
        for (uint32_t i = 0; i < 4; ++i) {
            const VideoTLVertex& vx = quads[0].vertices[i];
            EXPECT_NEAR(vx.x, c.x[i], 1e-4f) << i;
            EXPECT_NEAR(vx.y, c.y[i], 1e-4f) << i;
            EXPECT_NEAR(vx.u, c.u[i], 1e-3f) << i;
            EXPECT_NEAR(vx.v, c.v[i], 1e-3f) << i;
        }
    }
    fx_SpriteBufferFree();
}

TEST_F(Effects, TheSunStraightAheadGlaresAndDrawsQuarterRings)
{
    Package();
    StartScene();
    fx_SpriteBufferReset();
    EXPECT_NEAR(fx_GlareSize(1.0f), 0.7f, 1e-6f);
    EXPECT_NEAR(fx_GlareSize(0.4f), 0.2f, 1e-6f);
    fx_LensRingsAdd(0.4f, 320, 240, 0);
    uint32_t count = 0;
    GD_PRIMQUAD* quads = nullptr;
    ASSERT_EQ(fx_SpriteGetPrimBuffer(&count, &quads), 1u);
    EXPECT_EQ(count, 0u) << "no rings below c = 0.5";
    fx_LensRingsAdd(1.0f, 320, 200, 1);
    ASSERT_EQ(fx_SpriteGetPrimBuffer(&count, &quads), 1u);
    // The count must hold before the fifth ring is read. Its colour is cut, not rounded: 150 / 4 =
    // 37.5 gives 0x25 (37) and 250 / 4 = 62.5 gives 0x3E (62).
    ASSERT_EQ(count, FX_LENS_RINGS);
    // The fifth ring (150, 250, 40) at a quarter.
    EXPECT_EQ(quads[4].vertices[0].diffuse, 0xFF253E0Au);
    fx_SetLensFlaresEnabled(0);
    fx_SpriteBufferReset();
    fx_LensRingsAdd(1.0f, 320, 200, 1);
    ASSERT_EQ(fx_SpriteGetPrimBuffer(&count, &quads), 1u);
    EXPECT_EQ(count, 0u);
    // Switched on again by hand, as the fixture's TearDown does not restore this setting.
    fx_SetLensFlaresEnabled(1);
    fx_SpriteBufferFree();
}

TEST_F(Effects, WindOfNoDirectionStillsEveryForce)
{
    ASSERT_NO_FATAL_FAILURE(Ready(1, false));
    const GE_VECTOR none = {0, 0, 0};
    ASSERT_TRUE(fx_WindSetDirection(&none));
    // The wind is a force named globalwind inside the particle systems, so the systems in use are
    // searched and free slots skipped.
    for (uint32_t h = 1; h <= PFX_TABLE_SIZE; ++h) {
        PFX_SYSTEM* s = nullptr;
        if (!pfx_SystemGetPointer(&s, h))
            continue;
        for (PFX_FORCE* f = s->forces; f; f = f->next)
            if (std::string(f->name) == "globalwind") {
                EXPECT_EQ(f->strength * (f->direction.x + f->direction.y + f->direction.z), 0.0f);
            }
    }
    // The length is 5, so the stored direction must be the unit vector (0.6, 0, 0.8).
    const GE_VECTOR east = {3, 0, 4};
    ASSERT_TRUE(fx_WindSetDirection(&east));
    GE_VECTOR d{};
    float speed = 0;
    fx_WindGet(&d, &speed);
    EXPECT_NEAR(d.x, 0.6f, 1e-6f);
    EXPECT_NEAR(d.z, 0.8f, 1e-6f);
}

TEST_F(Effects, RainDrawsItsShareAndScattersOnACut)
{
    Package();
    StartScene();
    ASSERT_TRUE(fx_InitRain(FX_RACE_RAIN_DROPS));
    ASSERT_TRUE(fx_CameraUpdate());
    ASSERT_TRUE(fx_CameraUpdate());
    fx_RainSetAmount(0.5f);
    ASSERT_TRUE(fx_RainPlatform(0.02f));
    uint32_t vertices = 0;
    VideoTLVertex* buffer = nullptr;
    ASSERT_EQ(fx_RainGetPrimBuffer(&vertices, &buffer), 1u);
    EXPECT_GT(vertices, 0u);
    EXPECT_LE(vertices, 750u * 3);
    EXPECT_EQ(vertices % 3, 0u);
    // A cut: 50 units in a 0.1 s frame.
    TMAT3 m{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {50, 0, 0}};
    ASSERT_EQ(ge_CameraSetMatrix(camera, &m), 1u);
    ASSERT_TRUE(fx_CameraUpdate());
    // The jump leaves nothing to draw in this frame, yet the rain stays set up and the getter
    // returns 1; it returns 0 once fx_ExitRain has run.
    ASSERT_TRUE(fx_RainPlatform(0.1f));
    ASSERT_EQ(fx_RainGetPrimBuffer(&vertices, &buffer), 1u);
    EXPECT_EQ(vertices, 0u);
    fx_ExitRain();
    EXPECT_EQ(fx_RainGetPrimBuffer(&vertices, &buffer), 0u);
}

// Ground, weather and motion are passed in, so no device or fixture is needed. Smoke and marks are
// chosen apart: spin under power lays marks at a smoke rate of 0. A slip of -0.5 marks the road
// where -0.2 does not, and at a speed of 0.5 even a slip of 0.8 does nothing. In the two spin rows
// alpha goes with the slip, 100 at 0.5 and 200 at 1.0.
TEST(FxWheelMarks, GroundSlipAndWeatherChooseSmokeAndMarks)
{
    struct Case {
        const char* what;
        int32_t surface;
        uint32_t wet, location;
        float speed, slip, lateral, grip;
        float rate, alpha, red;
        uint32_t marks;
    } cases[] = {
        {"hard braking", 1, 0, 1, 20, -0.5f, 0, 0, 30, 30, 0, 1},
        {"light braking", 1, 0, 1, 20, -0.2f, 0, 0, 0, 0, 0, 0},
        {"wheelspin at a standstill", 1, 0, 1, 0.5f, 0.8f, 0, 0, 0, 0, 0, 0},
        {"spin under power", 29, 0, 1, 10, 0.5f, 0, 0, 0, 100, 0, 1},
        {"reversing with spin", 1, 0, 1, -5, 1.0f, 0, 0, 20, 200, 0, 1},
        {"sliding sideways", 1, 0, 1, 10, 0, 0, 1.0f, 60, 70, 0, 1},
        {"wet spray", 1, 1, 1, 30, 0, 0, 0, 15, 10, 255, 1},
        {"soft ground", 0, 0, 1, 10, 0.5f, 0.5f, 0, 0, 90, 75, 1},
        {"soft ground, location 6", 17, 0, 6, 10, 0.5f, 0.5f, 0, 0, 40, 100, 1},
        {"gravel lays nothing", 2, 0, 1, 10, 0.5f, 0.5f, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const FX_WHEEL_MARKS m = fx_WheelMarks(c.surface, c.wet, c.location, c.speed, c.slip, c.lateral, c.grip);
        EXPECT_NEAR(m.rate, c.rate, 1e-3f) << c.what;
        EXPECT_NEAR(m.alpha, c.alpha, 1e-3f) << c.what;
        EXPECT_EQ(m.red, c.red) << c.what;
        EXPECT_EQ(m.marksOn, c.marks) << c.what;
    }
    EXPECT_EQ(fx_EngineSmokeRate(0.4f), 10.0f);
    EXPECT_EQ(fx_EngineSmokeRate(0.1f), 0.0f);
}

} // namespace
