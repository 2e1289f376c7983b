// The race effects' frame cost over the software device: 19 cars on a wet
// race at the sample track's location, every car sliding with all its lights
// on and its reflections, smoking, backfiring and throwing up grass and
// gravel, every skidmark generator laying, the rain at full amount with
// lightning on. Figure: milliseconds per fx_EffectsUpdatePlatform,
// one core. The sample effect pictures go into a package in a temporary
// folder, which is removed afterwards.
#include "effects_bench_setup.h"
#include "effects/fx.h"
#include "effects/fx_sample.h"
#include "foundation/package_handler.h"
#include "platform_media/video_software.h"
#include "physics/car.h"
#include "race/race_setup.h"
#include "race/race_setup_detail.h"
#include "renderer/drender.h"
#include "scene/cameras.h"
#include "scene/engine.h"
#include "scene/engine_settings.h"
#include "scene/objects.h"
#include "shell/main_package.h"
#include "shell/package_build.h"
#include "bench_help.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t kFrameTicks = 167; // 1/10000 s: 60 frames a second
constexpr int kWarmUpFrames = 120, kTimedFrames = 1200;

// Each car in its own lane in front of the camera, driving on towards it
// sliding, every light on, its engine smoking and backfiring, its wheels on
// tarmac, grass and gravel.
void placeCars()
{
    for (uint32_t i = 0; i < FX_MAX_CARS; ++i) {
        PHY_CAR& car = race_Cars()[i];
        uint32_t model = 0;
        require(ge_ObjectCreate(&model), "car body");
        const TMAT3 m = {
            {-1, 0, 0}, {0, 1, 0}, {0, 0, -1}, {float(i % 5) * 3.0f - 6.0f, -1.0f, 8.0f + float(i / 5) * 6.0f}};
        ge_ObjectSetMatrix(model, &m);
        car.dyn.bodyObject = model;
        car.dyn.bodyTransform = ge_ObjectGetMatrixPointer(model);
        car.carModelId = 10;
        car.dyn.brake = 1.0f;
        car.dyn.gear = 0;
        car.engineDamage = 0.5f;
        car.wetGripBase = 1.0f;
        car.sound.longitudinalSpeed = 20;
        car.sound.velocityDirection[2] = -1;
        const int32_t ground[FX_WHEELS] = {1, 0, 2, 1};
        for (uint32_t w = 0; w < FX_WHEELS; ++w) {
            PHY_WHEEL& wheel = car.wheel[w];
            wheel.surface = ground[w];
            wheel.slipRatio = -0.8f;
            wheel.slipTangent = 0.5f;
            wheel.mount[0] = w == 0 || w == 3 ? 0.8f : -0.8f;
            wheel.mount[2] = w < 2 ? 1.3f : -1.3f;
        }
    }
}

// The cars move on and their attachment points with them.
void moveCars(uint32_t frame)
{
    for (uint32_t i = 0; i < FX_MAX_CARS; ++i) {
        PHY_CAR& car = race_Cars()[i];
        TMAT3& m = *car.dyn.bodyTransform;
        m.position.z = 8.0f + float(i / 5) * 6.0f + 0.05f * float(frame % 100);
        car.sound.soundEvent = 1;
        PHY_ATTACHMENTS& a = car.attach;
        for (uint32_t k = 0; k < 4; ++k) {
            const float x = m.position.x + (k & 1 ? 0.7f : -0.7f);
            const float z = m.position.z + (k < 2 ? -2.0f : 2.0f);
            a.pointC[k][0] = x - 0.1f, a.pointD[k][0] = x + 0.1f, a.pointF[k][0] = x;
            a.pointC[k][1] = a.pointD[k][1] = a.pointF[k][1] = m.position.y + 0.6f;
            a.pointC[k][2] = a.pointD[k][2] = a.pointF[k][2] = z;
            a.directionE[k][2] = -1.0f; // every light turned to the camera: the most sprites
        }
        a.pointA[0] = m.position.x, a.pointA[1] = m.position.y + 0.3f, a.pointA[2] = m.position.z + 2.2f;
        a.pointB[0] = m.position.x, a.pointB[1] = m.position.y + 0.8f, a.pointB[2] = m.position.z - 1.5f;
    }
}

} // namespace

constexpr char kUsage[] =
    "usage: bench_effects\n"
    "The race effects' frame cost over the software device: 19 cars on a wet race with every\n"
    "effect on, milliseconds per frame on one core. No arguments.\n";

int main(int argc, char** argv)
{
    if (help_Answer(argc, argv, kUsage,
                    {kHelpSettingsVariables, kHelpMediaVariables, kHelpClockVariables, kHelpStartClockVariables}))
        return 0;
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "vrax_bench_effects";
    std::filesystem::create_directories(folder / "Data");
    std::vector<PackageMember> members;
    require(fx_AddSampleMembers(members), "pictures");
    const std::string packageFile = (folder / "Data" / "Fx.dta").string();
    require(package_Write(packageFile.c_str(), members, 0), "package");
    auto* package = new UGP007_PakFileHandler();
    require(package->Init(packageFile.c_str(), 0, 1, 4096) == 0, "package open");
    main_PakHandler = package;

    HeadlessPresenter presenter;
    bench_HeadlessSceneStart(&presenter);

    RaceSetup.TrackLocation = 1;
    RaceSetup.RainLevel = 1.0f;
    RaceSetup.GameAtmosphere = 1;
    RaceSetup.NumPlayers = FX_MAX_CARS;
    RaceSetup.ViewedCar = 0;
    placeCars();
    require(fx_EffectsInitPlatform(), "effects");
    fx_SetLightningEnabled(1);

    uint32_t now = 10000;
    for (int f = 0; f < kWarmUpFrames; ++f) {
        moveCars(uint32_t(f));
        fx_EffectsUpdatePlatform(now += kFrameTicks, 0);
    }
    const auto start = std::chrono::steady_clock::now();
    for (int f = 0; f < kTimedFrames; ++f) {
        moveCars(uint32_t(f));
        fx_EffectsUpdatePlatform(now += kFrameTicks, 0);
    }
    const auto spent = std::chrono::steady_clock::now() - start;
    const double ms = std::chrono::duration<double, std::milli>(spent).count() / kTimedFrames;
    std::printf("effects %u cars wet: %.3f ms per frame\n", FX_MAX_CARS, ms);

    fx_EffectsExitPlatform();
    ge_Exit();
    drender_Exit();
    video_Install(nullptr);
    delete main_PakHandler;
    main_PakHandler = nullptr;
    std::filesystem::remove_all(folder);
    return 0;
}
