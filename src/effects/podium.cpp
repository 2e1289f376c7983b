#include "effects/podium.h"

#include "effects/particles.h"
#include "foundation/error_reporter.h"
#include "renderer/geodraw.h"
#include "renderer/geodraw_3d.h"
#include "renderer/snapshot.h"
#include "scene/cameras.h"
#include "scene/gfx_scene.h"
#include "shell/system_screen.h"

namespace {

constexpr float kGravity = 4.5f;    // units/s^2, straight down
constexpr float kSprayEnd = 14.0f;  // s of scene time: the sprays have run dry
constexpr float kSprayStart = 1.0f; // s: the bottles open
const char* const kDropTexture = "data\\fx\\champagne.tga";
constexpr float kDropLife = 1.5f, kDropLifeSpread = 0.5f; // s
constexpr float kSpraySpeed = 3.0f;                       // units/s out of the bottle

struct PodiumState {
    uint32_t system = 0, particle = 0;
    uint32_t emitters[2] = {};
    float sizeScale = 0, intensityScale = 0;
    SCENE* scene = nullptr; // the one the previous frame played
    float lastTime = 0;     // scene time of the previous frame, s
    uint32_t haveLastTime = 0;
    uint8_t clear[3] = {};
    uint32_t snapshotAsked = 0;
};

PodiumState state;

// Puts each spray on one of the first two bottles of the scene at its time.
void placeSprays(SCENE* scene)
{
    uint32_t placed = 0;
    for (uint32_t number = scene_ObjectFirst(scene); number && placed < 2; number = scene_ObjectNext(scene)) {
        if (number != GFX_CHAMPAGNE_OBJECT)
            continue;
        if (const SCENE_OBJECT* o = scene_ObjectEvaluate(scene))
            pfx_EmitterSetMatrix(state.emitters[placed], &o->transform.xAxis.x);
        ++placed;
    }
}

} // namespace

void gfx_ChampagneSize(float* sizeX, float* sizeY, float t, float)
{
    const float size = (t * 0.8f + 0.4f) * 0.2f * state.sizeScale;
    *sizeX = size;
    *sizeY = size;
}

void gfx_ChampagneColour(float* alpha, float* red, float* green, float* blue, float t, float)
{
    *red = 1.0f;
    *green = 1.0f;
    *blue = 0.96f;
    const float intensity = t < 0.1f ? 10.0f * t : t <= 0.5f ? 1.0f : 2.0f * (1.0f - t);
    *alpha = intensity * state.intensityScale;
}

uint32_t gfx_ChampagneInit()
{
    uint32_t count = 0;
    GD_PRIMQUAD* buffer = nullptr;
    if (!pfx_GetPrimBuffer(&count, &buffer))
        return 0;
    gfx_ChampagneExit();
    bool made = pfx_SystemAllocate(&state.system) && pfx_SystemAddForce(state.system, "gravity", 0, -1, 0, kGravity) &&
                pfx_ParticleAllocate(&state.particle) && pfx_ParticleSetTexture(state.particle, kDropTexture, 1.0f) &&
                pfx_ParticleSetLifeTime(state.particle, kDropLife, kDropLifeSpread) &&
                pfx_ParticleSetColour(state.particle, 1, 1, 1) &&
                pfx_ParticleSetSizeFunction(state.particle, gfx_ChampagneSize) &&
                pfx_ParticleSetColourFunction(state.particle, gfx_ChampagneColour);
    for (uint32_t& emitter : state.emitters)
        made = made && pfx_EmitterAllocate(&emitter) &&
               pfx_EmitterAllocateElementBuffer(emitter, GFX_CHAMPAGNE_PARTICLES) &&
               pfx_EmitterSetMatrixIdentity(emitter) && pfx_EmitterSetSpeed(emitter, kSpraySpeed) &&
               pfx_EmitterAssignParticle(emitter, state.particle) && pfx_EmitterAssignSystem(emitter, state.system) &&
               pfx_EmitterStart(emitter);
    if (!made) {
        LOG_TRACE();
        gfx_ChampagneExit();
        return 0;
    }
    return 1;
}

uint32_t gfx_ChampagneExit()
{
    for (uint32_t& emitter : state.emitters)
        if (emitter)
            pfx_EmitterFree(&emitter);
    if (state.particle)
        pfx_ParticleFree(&state.particle);
    if (state.system)
        pfx_SystemFree(&state.system);
    state.sizeScale = state.intensityScale = 0;
    state.haveLastTime = 0;
    return 1;
}

uint32_t gfx_SetColourWords(float red, float green, float blue)
{
    state.clear[0] = uint8_t(int32_t(red));
    state.clear[1] = uint8_t(int32_t(green));
    state.clear[2] = uint8_t(int32_t(blue));
    return 1;
}

void gfx_PodiumRequestSnapshot() { state.snapshotAsked = 1; }

uint32_t gfx_PodiumStep()
{
    SCENE* scene = gfx_TrackSceneGet();
    if (scene != state.scene) {
        state.scene = scene;
        state.haveLastTime = 0;
    }
    if (scene) {
        const float t = scene_GetTime(scene);
        const float dt = state.haveLastTime && t > state.lastTime ? t - state.lastTime : 0.0f;
        state.lastTime = t;
        state.haveLastTime = 1;
        float rate = 0; // drops a frame
        state.sizeScale = state.intensityScale = 0;
        if (t > kSprayStart && t < kSprayEnd) {
            const float k = t / kSprayEnd;
            rate = float(int32_t(2.0f - 2.0f * k));
            state.sizeScale = 1.0f - k;
            state.intensityScale = 1.2f - k;
        }
        placeSprays(scene);
        for (uint32_t emitter : state.emitters) {
            if (!emitter)
                continue;
            // The engine counts drops a second.
            pfx_EmitterSetRate(emitter, rate > 0 && dt > 0 ? rate / dt : 0.0f);
            if (rate > 0)
                pfx_EmitterUpdateByHandle(emitter, PFX_UPDATE_MOVE_DRAW, dt);
        }
    }
    ge_ViewportSet(0, 0, int32_t(sys_ScreenWidth), int32_t(sys_ScreenHeight), 1.0f, 0, 0);
    return 1;
}

uint32_t gfx_PodiumDraw()
{
    if (state.snapshotAsked) {
        state.snapshotAsked = 0;
        snapshot_TakeNext();
    }
    if (gd_BeginDraw()) {
        gd_ClearBack(state.clear[0], state.clear[1], state.clear[2], 1);
        gd_Draw3DPicture();
        gd_EndDraw();
    }
    return 1;
}
