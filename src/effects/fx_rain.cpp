/*
 * Draws the rain as thin triangles around the camera, and runs the lightning with its flash and
 * thunder. fx_CameraUpdate stores the current and the previous camera; fx_RainPlatform works from
 * the movement between them, so the camera has to be updated first in a frame. It then moves the
 * drops, projects their streaks and fills the vertex buffer that fx_RainGetPrimBuffer hands out.
 * Lightning keeps its own state: fx_LightningUpdate steps a strike one call at a time, calls the
 * thunder hook and sets a full-screen quad that stays active until fx_FlashClear.
 */
#include "effects/fx.h"
#include "effects/fx_detail.h"

#include "foundation/error_reporter.h"
#include "foundation/memory.h"

#include <cmath>
#include <cstring>

namespace {

// A drop's place in a box that travels with the camera, on the world's axes:
// x and z across -8..8, y 0..12 from 6 below the camera.
struct RainDrop {
    float x, y, z;
};

// Owns both buffers. The vertex buffer has room for three vertices, one triangle, for each drop.
struct RainState {
    uint32_t initialised = 0;
    uint32_t failed = 0; // a re-creation failed once: skip quietly
    RainDrop* drops = nullptr;
    uint32_t dropCount = 0;
    VideoTLVertex* vertices = nullptr;
    uint32_t vertexCapacity = 0;
    uint32_t vertexCount = 0;
    float amount = 0;
    EFFECT_VIEW camera{}, previous{};
    GE_VECTOR cameraPosition{}, previousPosition{};
    uint32_t haveCamera = 0;
};
RainState g_rain;

struct LightningState {
    uint32_t enabled = 0;
    uint32_t counter = 0; // 1..9 while striking
    uint32_t kind = 0;    // 0..3
    uint32_t thunderPending = 0;
    float thunderDelay = 0; // s
    float coolDown = 0;     // s
    uint32_t flashActive = 0;
    VideoTLVertex flash[4] = {};
    FX_THUNDER_HOOK thunder = nullptr;
};
LightningState g_lightning;

// The strike's kind, 0..3, is added to this, so the hook receives samples 136..139.
constexpr uint32_t kThunderSample = 136;

float fxRainRandomUnit() { return float(fx_Random()) / 32768.0f; }

// The camera's world position from a world-to-view matrix.
GE_VECTOR cameraPosition(const TMAT3& m)
{
    // The axes are taken as unit length and perpendicular, so dot products with them undo the
    // rotation without a matrix inverse.
    const GE_VECTOR& t = m.position;
    return {-(t.x * m.xAxis.x + t.y * m.xAxis.y + t.z * m.xAxis.z),
            -(t.x * m.yAxis.x + t.y * m.yAxis.y + t.z * m.yAxis.z),
            -(t.x * m.zAxis.x + t.y * m.zAxis.y + t.z * m.zAxis.z)};
}

// Brings v back into low..low + span, the upper end excluded, however many spans it is away. With
// low -8 and span 16, 8.5 becomes -7.5. The flag is only ever set, so one flag can collect the
// result of several axes.
float wrap(float v, float low, float span, bool* wrapped)
{
    if (v < low || v >= low + span) {
        v -= std::floor((v - low) / span) * span;
        *wrapped = true;
    }
    return v;
}

// One bit for each screen edge the point lies beyond. If two points share a bit, the line between
// them cannot cross the screen.
uint32_t outcode(float x, float y, const EFFECT_VIEW& v)
{
    return (x < 0 ? 1u : 0u) | (x > 2 * v.centreX ? 2u : 0u) | (y < 0 ? 4u : 0u) | (y > 2 * v.centreY ? 8u : 0u);
}

void playThunder(float factor)
{
    if (g_lightning.thunder)
        g_lightning.thunder(kThunderSample + g_lightning.kind, factor);
}

} // namespace

// --- Rain.

bool fx_InitRain(uint32_t drops)
{
    // Buffers of an earlier call are freed first, so calling again replaces them. This also clears
    // the camera history.
    fx_ExitRain();
    if (!drops)
        return false;
    g_rain.drops = static_cast<RainDrop*>(mem_Alloc(nullptr, drops * uint32_t(sizeof(RainDrop)), alignof(RainDrop)));
    if (!g_rain.drops) {
        LOG_ERROR("fx_InitRain: Couldn't allocate memory for 'Rain Buffer'");
        return false;
    }
    const uint32_t vertexBytes = 3 * drops * uint32_t(sizeof(VideoTLVertex));
    g_rain.vertices = static_cast<VideoTLVertex*>(mem_Alloc(nullptr, vertexBytes, alignof(VideoTLVertex)));
    if (!g_rain.vertices) {
        LOG_ERROR("fx_InitRain: Couldn't allocate memory for 'Rain-Vertices'");
        fx_ExitRain();
        return false;
    }
    std::memset(g_rain.vertices, 0, vertexBytes);
    g_rain.dropCount = drops;
    g_rain.vertexCapacity = 3 * drops;
    g_rain.vertexCount = 0;
    g_rain.initialised = 1;
    g_rain.failed = 0;
    fx_RainReseed();
    return true;
}

void fx_ExitRain()
{
    if (g_rain.drops)
        mem_Free(g_rain.drops);
    if (g_rain.vertices)
        mem_Free(g_rain.vertices);
    // The rain amount outlives the buffers; everything else, the failed mark and the cameras
    // included, goes back to its start value.
    const float amount = g_rain.amount;
    g_rain = RainState{};
    g_rain.amount = amount;
}

void fx_RainReseed()
{
    for (uint32_t i = 0; i < g_rain.dropCount; ++i) {
        RainDrop& d = g_rain.drops[i];
        d.x = (fxRainRandomUnit() - 0.5f) * 16.0f;
        d.y = fxRainRandomUnit() * 12.0f;
        d.z = (fxRainRandomUnit() - 0.5f) * 16.0f;
    }
}

uint32_t fx_RainDropCount() { return g_rain.dropCount; }

void fx_RainBufferReset()
{
    g_rain.vertexCount = 0;
}

// Hands out the module's own buffer, not a copy: the pointer is valid only until fx_ExitRain.
// Without buffers it returns 0 and leaves both outputs untouched.
uint32_t fx_RainGetPrimBuffer(uint32_t* vertexCount, VideoTLVertex** vertices)
{
    if (!vertexCount || !vertices) {
        LOG_NULL_ARG();
        return 0;
    }
    if (!g_rain.initialised)
        return 0;
    *vertexCount = g_rain.vertexCount;
    *vertices = g_rain.vertices;
    return 1;
}

void fx_RainSetAmount(float amount)
{
    g_rain.amount = amount;
}

bool fx_CameraUpdate()
{
    EFFECT_VIEW view{};
    if (!effect_ViewRead(&view))
        return false;
    // The first update has no earlier camera and uses the current one twice, so the movement is
    // zero instead of a jump from the origin.
    g_rain.previous = g_rain.haveCamera ? g_rain.camera : view;
    g_rain.previousPosition = g_rain.haveCamera ? g_rain.cameraPosition : cameraPosition(view.view);
    g_rain.camera = view;
    g_rain.cameraPosition = cameraPosition(view.view);
    g_rain.haveCamera = 1;
    return true;
}

bool fx_RainPlatform(float dt)
{
    // No rain: last frame's streaks must not stay on the screen.
    if (!(g_rain.amount > 0.0f)) {
        fx_RainBufferReset();
        return true;
    }
    // The step is a divisor below. A frame of 0 s or of more than 1 s leaves the drops and the
    // last streaks as they are.
    if (dt > 1.0f || dt == 0.0f)
        return true;
    if (!g_rain.initialised) {
        if (g_rain.failed)
            return false;
        if (!fx_InitRain(FX_RACE_RAIN_DROPS)) {
            // Set after the call because fx_InitRain clears the mark through fx_ExitRain. Later
            // frames then return at once without logging again.
            g_rain.failed = 1;
            LOG_ERROR("fx_RainPlatform: Init failed");
            return false;
        }
    }
    fx_RainBufferReset();
    uint32_t drawn = uint32_t(g_rain.amount * float(g_rain.dropCount));
    if (drawn > g_rain.dropCount)
        drawn = g_rain.dropCount;
    GE_VECTOR wind{};
    float windSpeed = 0;
    fx_WindGet(&wind, &windSpeed);
    const GE_VECTOR& now = g_rain.cameraPosition;
    const GE_VECTOR& before = g_rain.previousPosition;
    const GE_VECTOR moved = {now.x - before.x, now.y - before.y, now.z - before.z};
    const float speed = std::sqrt(moved.x * moved.x + moved.y * moved.y + moved.z * moved.z) / dt;
    // Above 100 units/s, for example more than 2 units in 0.02 s, the drops are scattered anew and
    // this frame shows no streaks.
    if (1.0f - speed * 0.01f < 0.0f) {
        fx_RainReseed();
        return true;
    }
    // The drops stay where they were in the world, less this frame's fall.
    const GE_VECTOR drift = {wind.x * windSpeed * dt * 0.5f - moved.x,
                             wind.y * windSpeed * dt * 0.5f - 15.0f * dt - moved.y,
                             wind.z * windSpeed * dt * 0.5f - moved.z};
    const EFFECT_VIEW& v = g_rain.camera;
    // Stretches one frame's movement to that of 0.1 s, so the length does not depend on the frame
    // rate: falling at 15 units/s without wind gives 1.5 units at any step.
    const float tailShare = 0.1f / dt;
    // In pixels: a screen 640 wide has centreX 320 and gives 3.
    const float width = (v.centreX - 120.0f) * 3.0f * 0.005f;
    for (uint32_t i = 0; i < g_rain.dropCount; ++i) {
        RainDrop& d = g_rain.drops[i];
        const RainDrop last = d;
        bool wrapped = false;
        d.x = wrap(d.x + drift.x, -8.0f, 16.0f, &wrapped);
        d.y = wrap(d.y + drift.y, 0.0f, 12.0f, &wrapped);
        d.z = wrap(d.z + drift.z, -8.0f, 16.0f, &wrapped);
        // Drops beyond the drawn share still move, so they are in place when the amount rises. A
        // wrapped drop is left out for one frame, as its streak would span the whole box.
        if (wrapped || i >= drawn || g_rain.vertexCount + 3 > g_rain.vertexCapacity)
            continue;
        const GE_VECTOR head = {now.x + d.x, now.y + d.y - 6.0f, now.z + d.z};
        const GE_VECTOR back = {now.x + last.x - moved.x, now.y + last.y - 6.0f - moved.y, now.z + last.z - moved.z};
        const GE_VECTOR tail = {head.x + (back.x - head.x) * tailShare, head.y + (back.y - head.y) * tailShare,
                                head.z + (back.z - head.z) * tailShare};
        const GE_VECTOR h = effect_ToView(v.view, head), t = effect_ToView(v.view, tail);
        // Keeps both ends in front of the camera before the division by depth; the negated test
        // also rejects a NaN.
        if (!(h.z > 0.4f) || !(t.z > 0.4f))
            continue;
        const float hw = 1.0f / h.z, tw = 1.0f / t.z;
        const float hx = h.x * hw * v.scaleX + v.centreX, hy = h.y * hw * v.scaleY + v.centreY;
        const float tx = t.x * tw * v.scaleX + v.centreX, ty = t.y * tw * v.scaleY + v.centreY;
        if (outcode(hx, hy, v) & outcode(tx, ty, v))
            continue;
        // Grey is 110..173, so the blue channel, two higher, still fits its byte.
        const uint32_t grey = 110 + (fx_Random() & 63);
        const uint32_t colour = 0xFF000000u | grey << 16 | grey << 8 | (grey + 2);
        const float lift = ty > hy ? -0.5f : 0.5f;
        VideoTLVertex* out = g_rain.vertices + g_rain.vertexCount;
        out[0] = {hx, hy, 1.0f - v.nearClip * hw, hw, colour, 0xFF000000u, 0, 0};
        out[1] = {hx + width, hy + lift, 1.0f - v.nearClip * hw, hw, colour, 0xFF000000u, 0, 0};
        // The tail is black, so the colour dies away along the streak.
        out[2] = {tx, ty, 1.0f - v.nearClip * tw, tw, 0xFF000000u, 0xFF000000u, 0, 0};
        g_rain.vertexCount += 3;
    }
    return true;
}

// --- Lightning.

void fx_SetLightningEnabled(uint32_t flag)
{
    g_lightning.enabled = flag;
}

void fx_SetThunderHook(FX_THUNDER_HOOK hook) { g_lightning.thunder = hook; }

void fx_FlashSet(float level)
{
    EFFECT_VIEW v{};
    effect_ViewRead(&v);
    // A level of 0.25 gives 56 of 255. The result is capped at 255, as a larger value would lose
    // its high bits in the shift.
    const uint32_t alpha = level > 0 ? uint32_t(level * 225.0f) : 0u;
    const uint32_t colour = (alpha > 255 ? 255u : alpha) << 24 | 0xFFFFFFu;
    const float w = 2.0f * v.centreX, h = 2.0f * v.centreY;
    const float xs[4] = {0, w, w, 0}, ys[4] = {0, 0, h, h};
    for (uint32_t i = 0; i < 4; ++i)
        g_lightning.flash[i] = {xs[i], ys[i], 0, 1.0f, colour, 0xFF000000u, 0, 0};
    g_lightning.flashActive = 1;
}

// The corners are copied even when no flash is active, so the return value decides whether to
// draw. Null asks for the state alone.
uint32_t fx_FlashGetQuad(VideoTLVertex* vertices)
{
    if (vertices)
        for (uint32_t i = 0; i < 4; ++i)
            vertices[i] = g_lightning.flash[i];
    return g_lightning.flashActive;
}

void fx_FlashClear() { g_lightning.flashActive = 0; }

uint32_t fx_LightningCounter() { return g_lightning.counter; }

void fx_LightningUpdate(float dt, uint32_t location)
{
    if (!g_lightning.enabled)
        return;
    // Out of 32768 for each call, not each second: 20 means about one call in 1638, so the frame
    // rate affects how often lightning strikes.
    const uint32_t chance = location == 1 ? 20u : location == 2 ? 150u : location == 3 ? 10u : 5u;
    const uint32_t draw = fx_Random();
    if (draw < chance && !(g_lightning.coolDown > 0.0f) && !g_lightning.thunderPending && !g_lightning.counter) {
        g_lightning.counter = 1;
        g_lightning.kind = fx_Random() & 3;
        g_lightning.coolDown = 6.0f;
        // Kinds 2 and 3 thunder 2 s later and with factor 0.7, kinds 0 and 1 at once with 1.0.
        if (g_lightning.kind >= 2) {
            g_lightning.thunderPending = 1;
            g_lightning.thunderDelay = 2.0f;
        } else {
            playThunder(1.0f);
        }
    }
    bool flash = false;
    if (g_lightning.counter) {
        // A strike lasts nine calls: bright at 1, 2, 3, 5, 7 and 9, dark at 4, 6 and 8.
        flash = g_lightning.counter <= 3 || (g_lightning.counter & 1);
        if (++g_lightning.counter > 9)
            g_lightning.counter = 0;
    }
    if (g_lightning.thunderPending) {
        g_lightning.thunderDelay -= dt;
        if (g_lightning.thunderDelay <= 0.0f) {
            g_lightning.thunderPending = 0;
            playThunder(0.7f);
        }
    }
    g_lightning.coolDown = g_lightning.coolDown > dt ? g_lightning.coolDown - dt : 0.0f;
    if (flash)
        fx_FlashSet(0.25f);
}

// Thunder still waiting for its delay is dropped too and will not sound.
void fx_LightningReset()
{
    const uint32_t enabled = g_lightning.enabled;
    const FX_THUNDER_HOOK hook = g_lightning.thunder;
    g_lightning = LightningState{};
    g_lightning.enabled = enabled;
    g_lightning.thunder = hook;
}
