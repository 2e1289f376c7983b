// The race effects over a software device, with the sample folder's effect
// pictures in the main package and a camera at the origin looking along +z
// (640 x 480, scales 320, centre (320, 240)): the fixture of fx_test.cpp and
// fx_car_test.cpp.
#pragma once
#include "effects/fx.h"
#include "effects/fx_detail.h"
#include "effects/fx_sample.h"
#include "effects/particles.h"
#include "effects/skidmarks.h"
#include "foundation/package_handler.h"
#include "physics/car.h"
#include "race/camera.h"
#include "race/race_setup.h"
#include "race/race_setup_detail.h"
#include "renderer/drender_fixture.h"
#include "renderer/image.h"
#include "renderer/tga.h"
#include "scene/cameras.h"
#include "scene/engine.h"
#include "scene/objects.h"
#include "scene_draw/engine_start.h"
#include "scene_draw/textures.h"
#include "shell/main_package.h"
#include "shell/package_build.h"
#include "support/game_folder.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// Outside an anonymous namespace: the tests of both files share this one
// class, as one test suite must.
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
        ASSERT_TRUE(package_Write("Data/Fx.dta", members, 0));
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
        ASSERT_TRUE(ge_CameraSetCurrent(camera));
        ASSERT_EQ(ge_CameraSetZoom(camera, 1.0f), 1u);
        ge_ViewportSet(0, 0, 640, 480, 1.0f, 0, 1);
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
