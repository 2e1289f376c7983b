// The race effects over a software device, with the sample folder's effect
// pictures in the main package and a camera at the origin looking along +z
// (640 x 480, scales 320, centre (320, 240)).
#include "effects/fx.h"
#include "effects/fx_detail.h"
#include "effects/fx_sample.h"
#include "effects/particles.h"
#include "effects/skidmarks.h"
#include "foundation/package_handler.h"
#include "physics/car.h"
#include "race/camera.h"
#include "race/race_setup.h"
#include "renderer/drender_fixture.h"
#include "renderer/image.h"
#include "renderer/tga.h"
#include "scene/cameras.h"
#include "scene/engine.h"
#include "scene/objects.h"
#include "scene/textures.h"
#include "shell/main_package.h"
#include "shell/package_build.h"
#include "support/game_folder.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

class Effects : public DRenderTest {
protected:
    void SetUp() override
    {
        DRenderTest::SetUp();
        savedLocation = RaceSetup.TrackLocation;
        savedRain = RaceSetup.RainLevel;
        savedAtmosphere = RaceSetup.GameAtmosphere;
        savedPlayers = RaceSetup.NumPlayers;
        savedViewed = RaceSetup.ViewedCar;
        for (uint32_t i = 0; i < 2; ++i)
            savedCars[i] = RaceSetup.Cars[i];
        cam_Init();
    }

    void TearDown() override
    {
        Stop();
        RaceSetup.TrackLocation = savedLocation;
        RaceSetup.RainLevel = savedRain;
        RaceSetup.GameAtmosphere = savedAtmosphere;
        RaceSetup.NumPlayers = savedPlayers;
        RaceSetup.ViewedCar = savedViewed;
        for (uint32_t i = 0; i < 2; ++i)
            RaceSetup.Cars[i] = savedCars[i];
        cam_Init();
        pfx_RandomScript(nullptr, 0);
        fx_SetTextureFormatChoice(0);
        fx_SetThunderHook(nullptr);
        DRenderTest::TearDown();
    }

    // The sample pictures, less any whose name contains `without`.
    void Package(const char* without = nullptr, std::vector<PackageMember> extra = {})
    {
        std::vector<PackageMember> members;
        ASSERT_TRUE(fx_AddSampleMembers(members));
        if (without)
            std::erase_if(members, [&](const PackageMember& m) { return m.path.find(without) != std::string::npos; });
        for (PackageMember& m : extra)
            members.push_back(std::move(m));
        std::filesystem::create_directories("Data");
        ASSERT_EQ(package_Write("Data/Fx.dta", members, 0), 1u);
        auto* package = new UGP007_PakFileHandler();
        ASSERT_EQ(package->Init("Data/Fx.dta", 0, 1, 4096), 0u);
        main_PakHandler = package;
    }

    void StartScene(const std::function<void(VideoEnumeration&)>& device = nullptr)
    {
        VideoEnumeration e = video_DefaultEnumeration(0, 0);
        if (device)
            device(e);
        Install(std::move(e));
        Start();
        ASSERT_EQ(ge_Init(), 1u);
        ASSERT_EQ(ge_CameraCreate(&camera), 1u);
        ASSERT_EQ(ge_CameraSetCurrent(camera), 1u);
        ASSERT_EQ(ge_CameraSetZoom(camera, 1.0f), 1u);
        ASSERT_EQ(ge_ViewportSet(0, 0, 640, 480, 1.0f, 0, 1), 1u);
        ASSERT_EQ(ge_CameraSetNear(camera, 0.2f), 1u);
        ASSERT_EQ(ge_CameraSetFar(camera, 500.0f), 1u);
        started = true;
    }

    void Race(uint16_t location, bool wet)
    {
        RaceSetup.TrackLocation = location;
        RaceSetup.RainLevel = wet ? 1.0f : 0.0f;
        RaceSetup.GameAtmosphere = wet ? 1 : 0;
    }

    // The sample pictures, the scene and the set-up of a race.
    void Ready(uint16_t location, bool wet)
    {
        Package();
        StartScene();
        Race(location, wet);
        ASSERT_EQ(fx_EffectsInitPlatform(), 1u);
    }

    void Stop()
    {
        fx_EffectsExitPlatform();
        if (started)
            ge_Exit();
        started = false;
        drender_Exit();
        delete main_PakHandler;
        main_PakHandler = nullptr;
    }

    // One car on the grid with a body object, standing at (0, 0, 10) with its
    // nose away from the camera (forward +z) or towards it, no lights, on
    // ground that lays nothing.
    PHY_CAR& Car(bool facingCamera = false)
    {
        uint32_t model = 0;
        EXPECT_EQ(ge_ObjectCreate(&model), 1u);
        const float s = facingCamera ? -1.0f : 1.0f;
        const TMAT3 m = {{s, 0, 0}, {0, 1, 0}, {0, 0, s}, {0, 0, 10}};
        EXPECT_EQ(ge_ObjectSetMatrix(model, &m), 1u);
        PHY_CAR& car = RaceSetup.Cars[0];
        car = PHY_CAR{};
        car.dyn.bodyObject = model;
        car.dyn.bodyTransform = ge_ObjectGetMatrixPointer(model);
        car.dyn.gear = 1;
        car.carModelId = 40;
        for (PHY_WHEEL& w : car.wheel)
            w.surface = 5;
        RaceSetup.NumPlayers = 1;
        RaceSetup.ViewedCar = 0;
        return car;
    }

    // Each of the eight lights half a unit up at depth 8, ends `gap` apart,
    // all facing the camera.
    static void Lights(PHY_CAR& car, float gap)
    {
        PHY_ATTACHMENTS& a = car.attach;
        for (uint32_t i = 0; i < 4; ++i) {
            const float x = float(i) - 1.5f;
            a.pointC[i][0] = x - gap * 0.5f;
            a.pointD[i][0] = x + gap * 0.5f;
            a.pointF[i][0] = x;
            a.pointC[i][1] = a.pointD[i][1] = 0.5f;
            a.pointF[i][1] = -0.5f;
            a.pointC[i][2] = a.pointD[i][2] = a.pointF[i][2] = 8.0f;
            a.directionE[i][2] = -1.0f;
        }
    }

    // The sprites of this frame drawn with a texture.
    static std::vector<GD_PRIMQUAD> Sprites(VideoTexture* texture)
    {
        uint32_t count = 0;
        GD_PRIMQUAD* quads = nullptr;
        std::vector<GD_PRIMQUAD> found;
        if (!fx_SpriteGetPrimBuffer(&count, &quads))
            return found;
        for (uint32_t i = 0; i < count; ++i)
            if (quads[i].texture == texture)
                found.push_back(quads[i]);
        return found;
    }

    static PFX_EMITTER* Emitter(uint32_t handle)
    {
        PFX_EMITTER* e = nullptr;
        EXPECT_EQ(pfx_EmitterGetPointer(&e, handle), 1u);
        return e;
    }

    static uint32_t Loaded(const char* name) { return drender_TextureFind(name) ? 1u : 0u; }

    template <typename T>
    static uint32_t Count(uint32_t (*get)(T**, uint32_t), uint32_t size)
    {
        uint32_t n = 0;
        for (uint32_t h = 1; h <= size; ++h) {
            T* p = nullptr;
            n += get(&p, h);
        }
        return n;
    }

    GameFolder folder;
    uint32_t camera = 0;
    bool started = false;
    uint16_t savedLocation = 0;
    float savedRain = 0;
    uint32_t savedAtmosphere = 0;
    uint32_t savedPlayers = 0;
    uint32_t savedViewed = 0;
    PHY_CAR savedCars[2] = {};
};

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
        EXPECT_EQ(last->grassEmitter[3] != 0, c.location == 1);
        Stop();
    }
}

TEST_F(Effects, AMissingDirtPictureStopsTheSetUp)
{
    Package("and_grass");
    StartScene();
    Race(1, false);
    EXPECT_EQ(fx_EffectsInitPlatform(), 0u);
    EXPECT_TRUE(log.contains("pfx_ParticleSetTexture: Couldn't load texture"));
    EXPECT_EQ(fx_EffectsInitialised(), 0u);
}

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
        Image image{c.format, 32, 32 * image_BytesPerPixel(c.format), 32, nullptr, nullptr, 0};
        std::vector<uint8_t> pixels(size_t(image.pitch) * 32, 0x80), bytes;
        image.pixels = pixels.data();
        ASSERT_EQ(tga_EncodeBytes(&image, bytes), 1u);
        Package(nullptr, {{"data\\fx\\test.tga", bytes}});
        StartScene();
        fx_SetTextureFormatChoice(c.choice);
        VideoTexture* texture = nullptr;
        ASSERT_EQ(fx_CreateTexture(&texture, nullptr, 1.0f, "data\\fx\\test.tga"), 1u) << c.format << " " << c.choice;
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
    ASSERT_EQ(tga_EncodeBytes(&image, bytes), 1u);
    Package(nullptr, {{"data\\fx\\big.tga", bytes}});
    StartScene([](VideoEnumeration& e) {
        e.drivers[0].localVideoMemory = 10u << 20;
        e.drivers[0].nonLocalVideoMemory = 0;
    });
    float world = 0, object = 0, effects = 0;
    ge_TextureBudgetScales(&world, &object, &effects);
    ASSERT_EQ(effects, 0.5f);
    VideoTexture* texture = nullptr;
    ASSERT_EQ(fx_CreateTexture(&texture, nullptr, 1.0f, "data\\fx\\big.tga"), 1u);
    VideoSurfaceDesc d;
    drender_TextureGetRecord(texture)->videoSurface->GetSurfaceDesc(&d);
    EXPECT_EQ(d.width, 128u);
    EXPECT_EQ(d.height, 128u);
    drender_TextureFree(texture);
}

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
    EXPECT_EQ(fx_SpriteAddRotated(&centre, &half, 0, 0, nullptr, 0), 0u);
    uint32_t count = 0;
    GD_PRIMQUAD* quads = nullptr;
    ASSERT_EQ(fx_SpriteGetPrimBuffer(&count, &quads), 1u);
    EXPECT_EQ(count, FX_SPRITE_CAPACITY);
    EXPECT_EQ(quads[0].vertices[0].x, 96.0f);
    EXPECT_EQ(quads[0].vertices[2].y, 103.0f);
    EXPECT_EQ(quads[0].vertices[1].u, 1.0f);
    const FX_SCREEN_POINT far = {0, 0, 1.5f, 1};
    fx_SpriteBufferReset();
    ASSERT_EQ(fx_SpriteAddClamped(&far, 0, 1, 1, 0, nullptr), 1u);
    ASSERT_EQ(fx_SpriteGetPrimBuffer(&count, &quads), 1u);
    EXPECT_EQ(quads[0].vertices[0].z, 0.999999f);
    fx_SpriteBufferFree();
}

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
        ASSERT_EQ(fx_SpriteAddRotated(&centre, &c.half, 0xFFFFFFFFu, 0xFF000000u, nullptr, 0), 1u);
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
    ASSERT_EQ(count, FX_LENS_RINGS);
    // The fifth ring (150, 250, 40) at a quarter.
    EXPECT_EQ(quads[4].vertices[0].diffuse, 0xFF253E0Au);
    fx_SetLensFlaresEnabled(0);
    fx_SpriteBufferReset();
    fx_LensRingsAdd(1.0f, 320, 200, 1);
    ASSERT_EQ(fx_SpriteGetPrimBuffer(&count, &quads), 1u);
    EXPECT_EQ(count, 0u);
    fx_SetLensFlaresEnabled(1);
    fx_SpriteBufferFree();
}

TEST_F(Effects, WindOfNoDirectionStillsEveryForce)
{
    ASSERT_NO_FATAL_FAILURE(Ready(1, false));
    const GE_VECTOR none = {0, 0, 0};
    ASSERT_EQ(fx_WindSetDirection(&none), 1u);
    for (uint32_t h = 1; h <= PFX_TABLE_SIZE; ++h) {
        PFX_SYSTEM* s = nullptr;
        if (!pfx_SystemGetPointer(&s, h))
            continue;
        for (PFX_FORCE* f = s->forces; f; f = f->next)
            if (std::string(f->name) == "globalwind") {
                EXPECT_EQ(f->strength * (f->direction.x + f->direction.y + f->direction.z), 0.0f);
            }
    }
    const GE_VECTOR east = {3, 0, 4};
    ASSERT_EQ(fx_WindSetDirection(&east), 1u);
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
    ASSERT_EQ(fx_InitRain(FX_RACE_RAIN_DROPS), 1u);
    ASSERT_EQ(fx_CameraUpdate(), 1u);
    ASSERT_EQ(fx_CameraUpdate(), 1u);
    fx_RainSetAmount(0.5f);
    ASSERT_EQ(fx_RainPlatform(0.02f), 1u);
    uint32_t vertices = 0;
    VideoTLVertex* buffer = nullptr;
    ASSERT_EQ(fx_RainGetPrimBuffer(&vertices, &buffer), 1u);
    EXPECT_GT(vertices, 0u);
    EXPECT_LE(vertices, 750u * 3);
    EXPECT_EQ(vertices % 3, 0u);
    // A cut: 50 units in a 0.1 s frame.
    TMAT3 m{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {50, 0, 0}};
    ASSERT_EQ(ge_CameraSetMatrix(camera, &m), 1u);
    ASSERT_EQ(fx_CameraUpdate(), 1u);
    ASSERT_EQ(fx_RainPlatform(0.1f), 1u);
    ASSERT_EQ(fx_RainGetPrimBuffer(&vertices, &buffer), 1u);
    EXPECT_EQ(vertices, 0u);
    fx_ExitRain();
    EXPECT_EQ(fx_RainGetPrimBuffer(&vertices, &buffer), 0u);
}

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
    ASSERT_EQ(fx_EffectsReset(), 1u);
    fx_RainSetAmount(0);
}

TEST_F(Effects, ABrakingCarSmokesAndMarksTheRoadUnlessItIsLeftOut)
{
    ASSERT_NO_FATAL_FAILURE(Ready(1, false));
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
        if (c.hidden)
            ge_ObjectSetFlag2(car.dyn.bodyObject);
        for (PHY_WHEEL& w : car.wheel) {
            w.surface = 1;
            w.slipRatio = c.slip;
        }
        // The front wheel slides off sideways while the body runs straight on:
        // its smoke leaves with the wheel, not with the car.
        const float slide[3] = {3, 0, 4}, heading[3] = {0.6f, 0, 0.8f};
        std::copy(slide, slide + 3, car.wheel[0].contactVelocity);
        std::copy(heading, heading + 3, car.wheel[0].contactHeading);
        fx_EffectsUpdatePlatform(now += 200, 0);
        const FX_CAR_SLOTS* slots = fx_CarSlots(0);
        SKIDMARK_GENERATOR* marks = nullptr;
        ASSERT_EQ(skidmark_GeneratorGetPointer(&marks, slots->skidGenerator[0]), 1u);
        EXPECT_NEAR(Emitter(slots->asphaltEmitter[0])->rate, c.smokeRate, 1e-4f) << c.what;
        if (c.smokeRate > 0) {
            const GE_VECTOR v = Emitter(slots->asphaltEmitter[0])->velocity;
            EXPECT_NEAR(v.x, 3.0f, 1e-5f) << c.what;
            EXPECT_NEAR(v.z, 4.0f, 1e-5f) << c.what;
        }
        EXPECT_EQ(Emitter(slots->engineEmitter)->rate, c.engineRate) << c.what;
        EXPECT_EQ(marks->flags & SKIDMARK_ON, c.marking) << c.what;
        if (c.engineRate > 0) {
            PFX_PARTICLE* smoke = nullptr;
            ASSERT_EQ(pfx_ParticleGetPointer(&smoke, slots->engineType), 1u);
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
    ASSERT_EQ(skidmark_GeneratorGetPointer(&marks, fx_CarSlots(0)->skidGenerator[2]), 1u);
    uint32_t now = 1000;
    auto drive = [&](uint32_t frames) {
        for (uint32_t f = 0; f < frames; ++f) {
            car.dyn.bodyTransform->position.z += 1.0f;
            fx_EffectsUpdatePlatform(now += 500, 0);
        }
    };
    drive(4);
    EXPECT_NE(marks->current, nullptr) << "braking lays marks";
    fx_SetSkidmarksEnabled(0);
    EXPECT_EQ(marks->current, nullptr) << "wiped";
    drive(4);
    EXPECT_EQ(marks->current, nullptr);
    EXPECT_EQ(marks->flags & SKIDMARK_ON, 0u);
    fx_SetSkidmarksEnabled(1);
    drive(4);
    EXPECT_NE(marks->current, nullptr);
}

TEST_F(Effects, GroundUnderTheWheelsThrowsGravelGrassAndDust)
{
    ASSERT_NO_FATAL_FAILURE(Ready(1, false));
    struct Case {
        const char* what;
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
        EXPECT_NEAR(Emitter(slots->dirtSmokeEmitter)->rate, c.dust, 1e-4f) << c.what;
    }
}

TEST_F(Effects, HeadlightsArePlainOrStretchedByTheGapBetweenTheirEnds)
{
    ASSERT_NO_FATAL_FAILURE(Ready(1, true));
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
    struct Case {
        const char* what;
        bool wet;
        uint32_t model;
        float brake;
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
        ASSERT_NO_FATAL_FAILURE(Ready(1, c.wet));
        PHY_CAR& car = Car(true);
        car.carModelId = c.model;
        Lights(car, 0.04f);
        car.dyn.brake = c.brake;
        car.dyn.gear = c.gear;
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
            EXPECT_NEAR((q[0].y + q[2].y) * 0.5f, -0.05f / c.depth * 320 + 240, 1e-3f);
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
        fx_EffectsUpdatePlatform(1000, 0);
        pfx_RandomScript(&c.draw, 1);
        fx_EffectsUpdatePlatform(1167, 0);
        pfx_RandomScript(nullptr, 0);
        const std::vector<GD_PRIMQUAD> light = Sprites(fx_Textures().backfireLight);
        ASSERT_EQ(light.size(), c.lights) << c.what;
        if (c.lights) {
            EXPECT_EQ(light[0].vertices[0].diffuse, c.colour) << c.what;
        }
        EXPECT_EQ(Emitter(fx_CarSlots(0)->backfireEmitter)->liveCount > 0, c.flames) << c.what;
        if (c.flames) {
            // Without a new bang the flames go out at once when the timer passes 0.15 s.
            car.sound.soundEvent = 0;
            uint32_t now = 1167;
            for (uint32_t f = 0; f < 3; ++f) {
                fx_EffectsUpdatePlatform(now += 600, 0);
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
    car.ambientDirection[0] = 3;
    car.ambientDirection[2] = 4;
    car.ambientFactor = 2;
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
    EXPECT_NEAR(body->paramUnit, 0.515f - 0.03f, 1e-5f) << "drying when slow";
    car.wetGripBase = 0;
    fx_EffectsUpdatePlatform(3400, 0);
    ASSERT_EQ(fx_RainGetPrimBuffer(&vertices, &rain), 1u);
    EXPECT_EQ(vertices, 0u);
    ASSERT_EQ(fx_EffectsReset(), 1u);
    EXPECT_EQ(body->textureU, 0.5f);
}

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
        fx_FlashClear();
        fx_LightningUpdate(0.1f, 2);
        if (frame == 1) {
            const uint16_t never[] = {30000};
            pfx_RandomScript(never, 1);
        }
        if (fx_FlashGetQuad(nullptr))
            flashes.push_back(frame);
    }
    EXPECT_EQ(flashes, (std::vector<uint32_t>{1, 2, 3, 5, 7, 9}));
    EXPECT_TRUE(g_thunder.empty()) << "kind 2 waits";
    for (uint32_t frame = 0; frame < 12 && g_thunder.empty(); ++frame)
        fx_LightningUpdate(0.1f, 2);
    ASSERT_EQ(g_thunder.size(), 1u);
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
    struct Case {
        uint32_t location;
        uint16_t draw;
        uint32_t strikes;
    } cases[] = {{2, 149, 1}, {2, 150, 0}, {1, 19, 1}, {1, 20, 0}, {3, 9, 1}, {3, 10, 0}, {8, 4, 1}, {8, 5, 0}};
    for (const Case& c : cases) {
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
    for (uint16_t kind : {0, 3}) {
        g_thunder.clear();
        fx_LightningReset();
        const uint16_t strike[] = {0, kind};
        pfx_RandomScript(strike, 2);
        fx_LightningUpdate(0.05f, 2);
        const uint16_t never[] = {30000};
        pfx_RandomScript(never, 1);
        float waited = 0;
        while (g_thunder.empty() && waited < 3.0f) {
            fx_LightningUpdate(0.05f, 2);
            waited += 0.05f;
        }
        ASSERT_EQ(g_thunder.size(), 1u) << kind;
        EXPECT_EQ(g_thunder[0].first, 136u + kind);
        if (kind < 2) {
            EXPECT_EQ(waited, 0.0f) << "at once";
            EXPECT_EQ(g_thunder[0].second, 1.0f);
        } else {
            EXPECT_NEAR(waited, 1.95f, 0.06f) << "2 s after the strike's own frame";
            EXPECT_EQ(g_thunder[0].second, 0.7f);
        }
    }
    fx_LightningReset();
    fx_SetLightningEnabled(0);
}

} // namespace
