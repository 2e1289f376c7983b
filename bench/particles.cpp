// The effect engines' frame cost from a fixed camera over the software device:
// 512 smoke emitters, each keeping a full ring of 30 live elements (spawning,
// forces, drag, spin, size and colour by age), moved and drawn every frame;
// and 128 skidmark generators following wheels around circles, each with a
// ring of 20 segments, laying and drawing every frame. Both fill their
// 1000-quad buffers. Figures: milliseconds per frame, one core.
#include "effects_bench_setup.h"
#include "effects/fx.h"
#include "effects/particles.h"
#include "effects/skidmarks.h"
#include "platform_media/video_software.h"
#include "renderer/drender.h"
#include "scene/cameras.h"
#include "scene/engine.h"
#include "scene/engine_settings.h"
#include "bench_help.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// A fixed step rather than measured time: a slow machine simulates the same motion as a fast one,
// only with more milliseconds per frame.
constexpr float kFrame = 1.0f / 60.0f; // s
constexpr uint32_t kEmitters = 512, kRing = 30;
constexpr uint32_t kGenerators = 128, kSegments = 20;
// 180 frames are 3 s of simulated time, longer than the 1.1 s particle lifetime and than the 40 or
// so frames that 20 skidmark segments take, so both rings are full before timing starts.
constexpr int kWarmUpFrames = 180, kTimedFrames = 3000;

void smokeSize(float* x, float* y, float age, float) { *x = *y = 0.2f + 0.8f * age; }

// The smoke fades as it ages: alpha is 0.6 at age 0 and 0 at age 1. Speed only brightens the grey,
// so 2 gives 0.54.
void smokeColour(float* a, float* r, float* g, float* b, float age, float speed)
{
    *a = 0.6f * (1.0f - age);
    *r = *g = *b = 0.5f + 0.02f * speed;
}

// Runs the warm-up frames, then the timed ones: milliseconds per frame.
template <typename Frame>
double timeFrames(Frame frame)
{
    // The same callable runs in both loops, so whatever state it has built up here carries over
    // into the timed frames.
    for (int f = 0; f < kWarmUpFrames; ++f)
        frame();
    const auto start = std::chrono::steady_clock::now();
    for (int f = 0; f < kTimedFrames; ++f)
        frame();
    const auto spent = std::chrono::steady_clock::now() - start;
    // The floating-point duration keeps fractions of a millisecond: 1500 ms over 3000 frames gives
    // 0.5.
    return std::chrono::duration<double, std::milli>(spent).count() / kTimedFrames;
}

void particles()
{
    uint32_t type = 0, system = 0;
    require(pfx_ParticleAllocate(&type), "type");
    pfx_ParticleSetLifeTime(type, 1.1f, 0.1f); // a ring of 30 at 30 a second is always full
    pfx_ParticleSetColour(type, 1, 1, 1);
    pfx_ParticleSetSpin(type, 0.5f);
    pfx_ParticleSetDrag(type, 1);
    pfx_ParticleSetDepthBias(type, 0.5f);
    pfx_ParticleSetDepthBiasScale(type, 1.0f);
    pfx_ParticleSetSizeFunction(type, smokeSize);
    pfx_ParticleSetColourFunction(type, smokeColour);
    require(pfx_SystemAllocate(&system), "system");
    pfx_SystemAddForce(system, "rise", 0, 1, 0, 0.8f);
    pfx_SystemAddForce(system, "wind", 1, 0, 0, 0.3f);

    // Pointers are fetched once during setup, so the timed loop does no handle lookups. They must
    // stay valid while further emitters are allocated, and are dead after pfx_EmitterFreeAll.
    std::vector<PFX_EMITTER*> emitters;
    for (uint32_t i = 0; i < kEmitters; ++i) {
        uint32_t h = 0;
        require(pfx_EmitterAllocate(&h), "emitter");
        require(pfx_EmitterAllocateElementBuffer(h, kRing), "ring");
        pfx_EmitterAssignParticle(h, type);
        pfx_EmitterAssignSystem(h, system);
        pfx_EmitterSetMatrixIdentity(h);
        // A grid 32 wide and 16 deep; the integer division picks the row. Emitter 33 lands at x =
        // -15, z = 14.
        pfx_EmitterSetPosition(h, float(i % 32) - 16.0f, -2.0f, 10.0f + float(i / 32) * 4.0f);
        pfx_EmitterSetVelocity(h, 0, 0, 5);
        // One spawn every two frames. Over 1.1 s that would be 33 elements, more than the ring's
        // 30.
        pfx_EmitterSetRate(h, 30);
        pfx_EmitterSetSpeed(h, 2);
        pfx_EmitterSetHeading(h, 0, 0.3f);
        pfx_EmitterSetPitch(h, 0.5f, 0.5f);
        pfx_EmitterStart(h);
        PFX_EMITTER* e = nullptr;
        pfx_EmitterGetPointer(&e, h);
        emitters.push_back(e);
    }
    auto frame = [&] {
        fx_EngineFramesBegin();
        for (PFX_EMITTER* e : emitters)
            pfx_EmitterUpdate(e, PFX_UPDATE_MOVE_DRAW, kFrame);
    };
    const double ms = timeFrames(frame);

    // Read after the clock has stopped, and before the emitters are freed because the sum goes
    // through their pointers. Up to 512 x 30 = 15,360 elements can be live, so this count can far
    // exceed the quads drawn.
    uint32_t live = 0, quads = 0;
    GD_PRIMQUAD* buffer = nullptr;
    for (const PFX_EMITTER* e : emitters)
        live += e->liveCount;
    pfx_GetPrimBuffer(&quads, &buffer);
    std::printf("particles %ux%u: %.3f ms per frame (%u live, %u drawn)\n", kEmitters, kRing, ms, live, quads);
    pfx_EmitterFreeAll();
}

void skidmarks()
{
    uint32_t type = 0;
    require(skidmark_TypeAllocate(&type), "type");
    skidmark_TypeSetColour(type, 180, 20, 20, 20);
    // Each wheel runs round a circle of 256 points, 0.3 units apart: a
    // segment every other frame.
    constexpr int kPoints = 256;
    // Circumference over 2 pi: 256 steps of 0.3 make 76.8 units, a radius of about 12.2.
    const float radius = 0.3f * kPoints / 6.2831853f;
    std::vector<GE_VECTOR> circle(kPoints);
    for (int p = 0; p < kPoints; ++p) {
        const float a = 6.2831853f * float(p) / kPoints;
        // Computed ahead so that the sines and cosines stay out of the timed frames.
        circle[size_t(p)] = {radius * std::cos(a), 0, radius * std::sin(a)};
    }
    // Both forms are kept because setting the position takes the handle and the update takes the
    // record.
    struct Wheel {
        uint32_t handle;
        SKIDMARK_GENERATOR* record;
        GE_VECTOR centre;
    };
    std::vector<Wheel> wheels;
    for (uint32_t i = 0; i < kGenerators; ++i) {
        Wheel w{};
        require(skidmark_GeneratorCreate(&w.handle, kSegments), "generator");
        skidmark_GeneratorAssignType(w.handle, type);
        skidmark_GeneratorSetSide(w.handle, 1, 0, 0);
        skidmark_GeneratorSetHalfWidth(w.handle, 0.15f);
        // One frame's 0.3 falls short of 0.5, two frames' 0.6 passes it.
        skidmark_GeneratorSetSegmentLength(w.handle, 0.5f);
        // Far above the 0.3 moved per frame, which also holds where the path wraps from point 255
        // to 0.
        skidmark_GeneratorSetBreakDistance(w.handle, 5);
        skidmark_GeneratorOn(w.handle);
        skidmark_GeneratorGetPointer(&w.record, w.handle);
        w.centre = {float(i % 16) * 4.0f - 32.0f, -1.5f, 20.0f + float(i / 16) * 12.0f};
        wheels.push_back(w);
    }
    int tick = 0;
    auto frame = [&] {
        fx_EngineFramesBegin();
        for (size_t i = 0; i < wheels.size(); ++i) {
            // Each wheel starts 7 points after the previous one, wrapping at 256: wheel 37 begins
            // at 259 % 256 = 3.
            const GE_VECTOR& p = circle[size_t(tick + int(i) * 7) % kPoints];
            const Wheel& w = wheels[i];
            // The position has to be set before the update, which is given only the record.
            skidmark_GeneratorSetPosition(w.handle, w.centre.x + p.x, w.centre.y, w.centre.z + p.z);
            skidmark_GeneratorUpdate(w.record);
        }
        ++tick;
    };
    const double ms = timeFrames(frame);

    uint32_t laid = 0, quads = 0;
    GD_PRIMQUAD* buffer = nullptr;
    // The bound must match the ring size passed to skidmark_GeneratorCreate, since it indexes the
    // elements directly. At most 128 x 20 = 2560 are counted.
    for (const Wheel& w : wheels)
        for (uint32_t s = 0; s < kSegments; ++s)
            laid += w.record->elements[s].used;
    skidmark_GetPrimBuffer(&quads, &buffer);
    std::printf("skidmarks %ux%u: %.3f ms per frame (%u laid, %u drawn)\n", kGenerators, kSegments, ms, laid, quads);
    skidmark_GeneratorFreeAll();
}

} // namespace

constexpr char kUsage[] =
    "usage: bench_particles\n"
    "The smoke and skidmark engines' frame cost from a fixed camera over the software device,\n"
    "milliseconds per frame on one core. No arguments.\n";

int main(int argc, char** argv)
{
    if (help_Answer(argc, argv, kUsage,
                    {kHelpSettingsVariables, kHelpMediaVariables, kHelpClockVariables, kHelpStartClockVariables}))
        return 0;
    // Passed on by address, so it has to outlive the scene; the shutdown calls below run before it
    // goes out of scope.
    HeadlessPresenter presenter;
    bench_HeadlessSceneStart(&presenter);
    ge_SetFogEnable(1);
    ge_SetFogStart(0.3f);
    require(pfx_Init(), "particles");
    require(skidmark_Init(), "skidmarks");

    // Each run frees its own emitters or generators before returning, so the second timing does
    // not include the first one's work.
    particles();
    skidmarks();

    // The effect engines go first, then the scene engine, the renderer and last the video device
    // beneath them.
    pfx_Exit();
    skidmark_Exit();
    ge_Exit();
    drender_Exit();
    video_Install(nullptr);
    return 0;
}
