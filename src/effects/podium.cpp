/*
 * Plays two particle sprays along with the track scene and draws the frame they appear in.
 * gfx_ChampagneInit builds the emitters; podium_Step then reads the scene time each frame, sets
 * the emission rate and two fade factors in g_podium and moves the emitters onto the bottles;
 * podium_Draw clears and draws. The size and colour callbacks read the same factors, so a step
 * sets them before it updates the emitters.
 */
#include "effects/podium.h"

#include "effects/particles.h"
#include "foundation/error_reporter.h"
#include "renderer/geodraw.h"
#include "renderer/geodraw_3d.h"
#include "renderer/snapshot.h"
#include "scene/cameras.h"
#include "scene_draw/gfx_scene.h"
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

PodiumState g_podium;

// Puts each spray on one of the first two bottles of the scene at its time.
void placeSprays(SCENE* scene)
{
    // Counts bottles, not successful placements: a bottle that gives no object still uses up its
    // emitter, so the second bottle keeps the second spray.
    uint32_t placed = 0;
    for (uint32_t number = scene_ObjectFirst(scene); number && placed < 2; number = scene_ObjectNext(scene)) {
        if (number != GFX_CHAMPAGNE_OBJECT)
            continue;
        if (const SCENE_OBJECT* o = scene_ObjectEvaluate(scene))
            pfx_EmitterSetMatrix(g_podium.emitters[placed], &o->transform.xAxis.x);
        ++placed;
    }
}

} // namespace

void podium_ChampagneSize(float* sizeX, float* sizeY, float t, float)
{
    // Grows from 0.08 at birth to 0.24 at the end of life, before the scale.
    const float size = (t * 0.8f + 0.4f) * 0.2f * g_podium.sizeScale;
    *sizeX = size;
    *sizeY = size;
}

void podium_ChampagneColour(float* alpha, float* red, float* green, float* blue, float t, float)
{
    *red = 1.0f;
    *green = 1.0f;
    *blue = 0.96f;
    // Rises to 1 over the first tenth of life, holds until half, then falls to 0; the pieces meet
    // at 1 (10 * 0.1 and 2 * 0.5).
    const float intensity = t < 0.1f ? 10.0f * t : t <= 0.5f ? 1.0f : 2.0f * (1.0f - t);
    *alpha = intensity * g_podium.intensityScale;
}

bool gfx_ChampagneInit()
{
    uint32_t count = 0;
    GD_PRIMQUAD* buffer = nullptr;
    // Just the success of this call matters, as a test that the engine runs; the count and buffer
    // are not used.
    if (!pfx_GetPrimBuffer(&count, &buffer))
        return false;
    // Frees what an earlier call made, so that a repeated init does not lose its handles.
    gfx_ChampagneExit();
    // The chain stops at the first failure, and the parts after it are not allocated.
    bool made = pfx_SystemAllocate(&g_podium.system) && pfx_SystemAddForce(g_podium.system, "gravity", 0, -1, 0, kGravity) &&
                pfx_ParticleAllocate(&g_podium.particle) && pfx_ParticleSetTexture(g_podium.particle, kDropTexture, 1.0f) &&
                pfx_ParticleSetLifeTime(g_podium.particle, kDropLife, kDropLifeSpread) &&
                pfx_ParticleSetColour(g_podium.particle, 1, 1, 1) &&
                pfx_ParticleSetSizeFunction(g_podium.particle, podium_ChampagneSize) &&
                pfx_ParticleSetColourFunction(g_podium.particle, podium_ChampagneColour);
    for (uint32_t& emitter : g_podium.emitters)
        made = made && pfx_EmitterAllocate(&emitter) &&
               pfx_EmitterAllocateElementBuffer(emitter, GFX_CHAMPAGNE_PARTICLES) &&
               pfx_EmitterSetMatrixIdentity(emitter) && pfx_EmitterSetSpeed(emitter, kSpraySpeed) &&
               pfx_EmitterAssignParticle(emitter, g_podium.particle) && pfx_EmitterAssignSystem(emitter, g_podium.system) &&
               pfx_EmitterStart(emitter);
    if (!made) {
        LOG_TRACE();
        gfx_ChampagneExit();
        return false;
    }
    return true;
}

void gfx_ChampagneExit()
{
    // Emitters go first, since they were assigned the particle and the system.
    for (uint32_t& emitter : g_podium.emitters)
        if (emitter)
            pfx_EmitterFree(&emitter);
    if (g_podium.particle)
        pfx_ParticleFree(&g_podium.particle);
    if (g_podium.system)
        pfx_SystemFree(&g_podium.system);
    g_podium.sizeScale = g_podium.intensityScale = 0;
    g_podium.haveLastTime = 0;
}

void gfx_SetColourWords(float red, float green, float blue)
{
    // Goes through int32_t so that a value past 255 wraps instead of being an undefined
    // conversion: 300 gives 44.
    g_podium.clear[0] = uint8_t(int32_t(red));
    g_podium.clear[1] = uint8_t(int32_t(green));
    g_podium.clear[2] = uint8_t(int32_t(blue));
}

void podium_RequestSnapshot() { g_podium.snapshotAsked = 1; }

bool podium_Step()
{
    SCENE* scene = gfx_TrackSceneGet();
    // A new scene has its own clock, so its first frame must not measure a step from the old one's
    // time.
    if (scene != g_podium.scene) {
        g_podium.scene = scene;
        g_podium.haveLastTime = 0;
    }
    if (scene) {
        const float t = scene_GetTime(scene);
        // Zero on a scene's first frame and whenever its time stands still or runs back.
        const float dt = g_podium.haveLastTime && t > g_podium.lastTime ? t - g_podium.lastTime : 0.0f;
        g_podium.lastTime = t;
        g_podium.haveLastTime = 1;
        float rate = 0; // drops a frame
        g_podium.sizeScale = g_podium.intensityScale = 0;
        if (t > kSprayStart && t < kSprayEnd) {
            const float k = t / kSprayEnd;
            // Truncates to whole drops: at 3 s, 2 - 0.43 = 1.57 gives 1. Past 7 s the result is 0,
            // which also stops the emitter update below.
            rate = float(int32_t(2.0f - 2.0f * k));
            g_podium.sizeScale = 1.0f - k;
            g_podium.intensityScale = 1.2f - k;
        }
        placeSprays(scene);
        for (uint32_t emitter : g_podium.emitters) {
            if (!emitter)
                continue;
            // The engine counts drops a second.
            pfx_EmitterSetRate(emitter, rate > 0 && dt > 0 ? rate / dt : 0.0f);
            if (rate > 0)
                pfx_EmitterUpdateByHandle(emitter, PFX_UPDATE_MOVE_DRAW, dt);
        }
    }
    ge_ViewportSet(0, 0, int32_t(sys_ScreenWidth), int32_t(sys_ScreenHeight), 1.0f, 0, 0);
    return true;
}

bool podium_Draw()
{
    if (g_podium.snapshotAsked) {
        // Cleared here so that one request gives one shot.
        g_podium.snapshotAsked = 0;
        snapshot_TakeNext();
    }
    if (gd_BeginDraw()) {
        gd_ClearBack(g_podium.clear[0], g_podium.clear[1], g_podium.clear[2], 1);
        gd_Draw3DPicture();
        gd_EndDraw();
    }
    return true;
}
