// The race effects' frame cost over the software device: 19 cars on a wet
// race at the sample track's location, every smoke, dirt and backfire emitter
// spawning at full rate, every skidmark generator laying, the rain at full
// amount with lightning on. Figure: milliseconds per fx_EffectsUpdatePlatform,
// one core. The sample effect pictures go into a package in a temporary
// folder, which is removed afterwards.
#include "effects_bench_setup.h"
#include "effects/fx.h"
#include "effects/fx_sample.h"
#include "effects/particles.h"
#include "effects/skidmarks.h"
#include "foundation/package_handler.h"
#include "platform/video_software.h"
#include "physics/car.h"
#include "race/race_setup.h"
#include "renderer/drender.h"
#include "scene/cameras.h"
#include "scene/engine.h"
#include "scene/engine_settings.h"
#include "shell/main_package.h"
#include "shell/package_build.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t kFrameTicks = 167; // 1/10000 s: 60 frames a second
constexpr int kWarmUpFrames = 120, kTimedFrames = 1200;

// The dirt and backfire emitters at full rate and every generator moving,
// each car at its own place in front of the camera.
void feed(uint32_t frame)
{
    for (uint32_t car = 0; car < FX_MAX_CARS; ++car) {
        const FX_CAR_SLOTS* s = fx_CarSlots(car);
        const float x = float(car % 5) * 3.0f - 6.0f, z = 8.0f + float(car / 5) * 6.0f;
        const uint32_t emitters[] = {
            s->asphaltEmitter[0], s->asphaltEmitter[1], s->asphaltEmitter[2], s->asphaltEmitter[3], s->backfireEmitter,
            s->engineEmitter,     s->dirtSmokeEmitter,  s->gravelEmitter[0],  s->gravelEmitter[1],  s->gravelEmitter[2],
            s->gravelEmitter[3],  s->grassEmitter[0],   s->grassEmitter[1],   s->grassEmitter[2],   s->grassEmitter[3]};
        for (uint32_t e : emitters) {
            pfx_EmitterSetPosition(e, x, -1.0f, z);
            pfx_EmitterSetRate(e, 60);
        }
        for (uint32_t w = 0; w < FX_WHEELS; ++w) {
            skidmark_GeneratorSetPosition(s->skidGenerator[w], x + float(w & 1), -1.2f, z + 0.1f * float(frame));
            skidmark_GeneratorOn(s->skidGenerator[w]);
        }
    }
}

} // namespace

int main()
{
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
    // Every car braking hard on asphalt with a damaged engine.
    static TMAT3 bodies[FX_MAX_CARS];
    for (uint32_t i = 0; i < FX_MAX_CARS; ++i) {
        bodies[i] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {float(i % 5) * 3.0f - 6.0f, -1.0f, 8.0f + float(i / 5) * 6.0f}};
        PHY_CAR& car = RaceSetup.Cars[i];
        car.dyn.bodyTransform = &bodies[i];
        car.dyn.bodyVelocity[2] = 20;
        car.engineDamage = 0.5f;
        for (PHY_WHEEL& w : car.wheel) {
            w.surface = 1;
            w.slipRatio = -0.8f;
        }
    }
    require(fx_EffectsInitPlatform(), "effects");
    fx_RainSetAmount(1.0f);
    fx_SetLightningEnabled(1);

    uint32_t now = 10000;
    for (int f = 0; f < kWarmUpFrames; ++f) {
        feed(uint32_t(f));
        fx_EffectsUpdatePlatform(now += kFrameTicks, 0);
    }
    const auto start = std::chrono::steady_clock::now();
    for (int f = 0; f < kTimedFrames; ++f) {
        feed(uint32_t(f));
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
