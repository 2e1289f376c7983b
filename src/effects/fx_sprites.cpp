/*
 * Collects one frame's screen-space quads in a fixed array, keeps the wind that pushes the
 * particle systems, and places the sun's glare and lens rings, all on the shared g_sprite.
 * fx_SpriteBufferReset has to run before sprites are added; until then, and after
 * fx_SpriteBufferFree, they are refused. fx_SunFlareUpdate projects the light onto the screen,
 * fills the glare quad that fx_SunFlareGetQuad hands out, and passes the same point to
 * fx_LensRingsAdd, whose rings go into the common sprite array.
 */
#include "effects/fx.h"
#include "effects/fx_detail.h"
#include "effects/particles.h"

#include "foundation/error_reporter.h"
#include "race/camera.h"
#include "renderer/drender.h"
#include "scene_draw/gfx_scene.h"

#include <cmath>

namespace {

// Each system feels the wind at its own share.
constexpr float kWindFactors[FX_SYSTEM_COUNT] = {0.3f, 0.4f, 0.1f, 0.1f, 0.4f};

// A position of 1 lands on the sun, 0 on the screen centre, and a negative one on the far side of
// the centre.
struct LensRing {
    float position; // along the line from the screen centre through the sun
    float size;
    float red, green, blue; // 0..255
};
constexpr LensRing kRings[FX_LENS_RINGS] = {
    {2.7f, 1.2f, 20, 250, 100}, {2.3f, 50, 40, 40, 30},    {1.7f, 9, 40, 70, 70},         {0.7f, 4, 40, 70, 70},
    {0.3f, 1, 150, 250, 40},    {0.2f, 6, 30, 70, 30},     {-0.7f, 30, 15, 20, 25},       {-0.8f, 3, 20, 60, 20},
    {-0.85f, 3, 20, 60, 20},    {-1.2f, 2, 200, 180, 140}, {-1.25f, 0.5f, 255, 255, 255}, {-1.4f, 2, 20, 40, 250},
    {-1.42f, 2, 20, 40, 250},   {-2.0f, 12, 35, 50, 35},   {-2.1f, 10, 50, 35, 35},       {-2.3f, 7, 35, 35, 50},
};

struct SpriteState {
    // Wind.
    float windSpeed = 5.0f;
    GE_VECTOR windDirection = {0.70710677f, 0, 0.70710677f};
    // Sprites.
    uint32_t spritesReady = 0;
    uint32_t spriteCount = 0;
    GD_PRIMQUAD sprites[FX_SPRITE_CAPACITY] = {};
    // Sun glare.
    uint32_t sunVisible = 0;
    VideoTLVertex sunQuad[4] = {};
    uint32_t lensFlares = 1;
};
SpriteState g_sprite;

constexpr GE_UV kCorners[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};

// Claims the next free quad, or gives null when the buffer is not ready or is full. The slot
// counts as used at once and may still hold old vertices, so the caller must fill all four.
GD_PRIMQUAD* nextSprite(VideoTexture* texture)
{
    if (!g_sprite.spritesReady || g_sprite.spriteCount >= FX_SPRITE_CAPACITY)
        return nullptr;
    GD_PRIMQUAD* quad = &g_sprite.sprites[g_sprite.spriteCount++];
    quad->kind = 0;
    quad->texture = texture;
    return quad;
}

bool addSprite(const FX_SCREEN_POINT* centre, float depth, uint32_t colour, float w, float h, uint32_t specular,
                   VideoTexture* texture)
{
    if (!centre) {
        LOG_NULL_ARG();
        return false;
    }
    GD_PRIMQUAD* quad = nextSprite(texture);
    if (!quad)
        return false;
    // w and h are half sizes: w = 10 makes a quad 20 wide. The corner order has to match kCorners.
    const float dx[4] = {-w, w, w, -w}, dy[4] = {-h, -h, h, h};
    for (uint32_t i = 0; i < 4; ++i)
        quad->vertices[i] = {centre->x + dx[i], centre->y + dy[i], depth,        centre->rhw, colour,
                             specular,          kCorners[i].u,     kCorners[i].v};
    return true;
}

} // namespace

// --- Wind.

void fx_WindUpdate()
{
    for (uint32_t i = 0; i < FX_SYSTEM_COUNT; ++i)
        if (const uint32_t system = fx_SystemHandle(i))
            pfx_SystemSetForce(system, "globalwind", g_sprite.windDirection.x, g_sprite.windDirection.y,
                               g_sprite.windDirection.z, g_sprite.windSpeed * kWindFactors[i]);
}

void fx_WindSetSpeed(float speed)
{
    g_sprite.windSpeed = speed;
    fx_WindUpdate();
}

bool fx_WindSetDirection(const GE_VECTOR* direction)
{
    if (!direction) {
        LOG_NULL_ARG();
        return false;
    }
    const GE_VECTOR& d = *direction;
    // Keeps the direction at unit length, so strength comes from the speed alone: {3, 0, 4}
    // becomes {0.6, 0, 0.8}. A vector too short to divide by becomes zero.
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    g_sprite.windDirection =
        length < 0.0001f ? GE_VECTOR{0, 0, 0} : GE_VECTOR{d.x / length, d.y / length, d.z / length};
    fx_WindUpdate();
    return true;
}

void fx_WindGet(GE_VECTOR* direction, float* speed)
{
    if (direction)
        *direction = g_sprite.windDirection;
    if (speed)
        *speed = g_sprite.windSpeed;
}

// --- Car maps.

uint32_t fx_EnvMapLoad()
{
    FX_TEXTURES& t = fx_Textures();
    // A second load keeps the texture already held instead of overwriting its pointer and losing
    // it.
    if (t.envMap)
        return 1;
    if (!fx_EffectsInitialised() && drender_IsInitiated())
        effect_TextureCapsRead(&fx_TextureCaps());
    return fx_CreateTexture(&t.envMap, nullptr, 1.0f, "data\\fx\\Map_Env.tga");
}

void fx_EnvMapFree()
{
    FX_TEXTURES& t = fx_Textures();
    if (t.envMap)
        drender_TextureFree(t.envMap);
    t.envMap = nullptr;
}

VideoTexture* fx_EnvMap() { return fx_Textures().envMap; }
VideoTexture* fx_WindowMap() { return fx_Textures().windowMap; }
VideoTexture* fx_WindowCrashedMap() { return fx_Textures().windowCrashedMap; }
VideoTexture* fx_DemoMap() { return fx_Textures().demoMap; }

// --- Sprites.

void fx_SpriteBufferReset()
{
    g_sprite.spritesReady = 1;
    g_sprite.spriteCount = 0;
}

// No memory is released, as the array is static; the cleared flag makes adding and reading fail
// until the next reset.
void fx_SpriteBufferFree()
{
    g_sprite.spritesReady = 0;
    g_sprite.spriteCount = 0;
}

// Hands out the live array, not a copy, so later frames overwrite the quads. On failure both
// outputs stay untouched.
uint32_t fx_SpriteGetPrimBuffer(uint32_t* count, GD_PRIMQUAD** buffer)
{
    if (!count || !buffer) {
        LOG_NULL_ARG();
        return 0;
    }
    if (!g_sprite.spritesReady)
        return 0;
    *count = g_sprite.spriteCount;
    *buffer = g_sprite.sprites;
    return 1;
}

uint32_t fx_SpriteAdd(const FX_SCREEN_POINT* centre, uint32_t colour, float halfWidth, float halfHeight,
                      uint32_t specular, VideoTexture* texture)
{
    return addSprite(centre, centre ? centre->z : 0, colour, halfWidth, halfHeight, specular, texture);
}

uint32_t fx_SpriteAddClamped(const FX_SCREEN_POINT* centre, uint32_t colour, float halfWidth, float halfHeight,
                             uint32_t specular, VideoTexture* texture)
{
    // Caps the depth just under 1; smaller values pass unchanged. The null test is needed here
    // because centre is read before addSprite checks it.
    const float depth = centre ? (centre->z > 0.999999f ? 0.999999f : centre->z) : 0;
    return addSprite(centre, depth, colour, halfWidth, halfHeight, specular, texture);
}

// Lays a quad along halfVector, which runs from the centre to the middle of one end. A halfVector
// of (10, 0) gives a 20 by 20 square with widthFactor 1, and a 20 by 10 quad with 0.
bool fx_SpriteAddRotated(const FX_SCREEN_POINT* centre, const GE_VECTOR* halfVector, uint32_t colour,
                             uint32_t specular, VideoTexture* texture, float widthFactor)
{
    if (!centre || !halfVector) {
        LOG_NULL_ARG();
        return false;
    }
    GD_PRIMQUAD* quad = nextSprite(texture);
    if (!quad)
        return false;
    const float dx = halfVector->x, dy = halfVector->y;
    const float w = (widthFactor + 1.0f) * 0.5f;
    const float px = w * dy, py = -w * dx;
    // z lengthens the divisor but not the quad on screen, so a vector pointing partly into depth
    // samples a smaller square round the texture's middle. With z = 0 the texture corners lie 0.5
    // from the middle, since 0.35355338 * sqrt(2) = 0.5.
    const float length = std::sqrt(dx * dx + dy * dy + halfVector->z * halfVector->z);
    float a = 0, b = 0;
    if (length > 0.0001f) {
        a = 0.35355338f * dx / length;
        b = 0.35355338f * dy / length;
    }
    const float x[4] = {-dx - px, dx - px, dx + px, -dx + px};
    const float y[4] = {-dy - py, dy - py, dy + py, -dy + py};
    const GE_UV uv[4] = {{0.5f + a - b, 0.5f - a - b},
                         {0.5f + a + b, 0.5f + a - b},
                         {0.5f - a + b, 0.5f + a + b},
                         {0.5f - a - b, 0.5f - a + b}};
    for (uint32_t i = 0; i < 4; ++i)
        quad->vertices[i] = {centre->x + x[i], centre->y + y[i], centre->z, centre->rhw,
                             colour,           specular,         uv[i].u,   uv[i].v};
    return true;
}

// --- Sun glare and lens flares.

bool fx_SunFlareInit()
{
    if (fx_CreateTexture(&fx_Textures().sun, nullptr, 1.0f, "data\\fx\\LensFlare_Sun.tga"))
        return true;
    LOG_TRACE();
    return false;
}

void fx_SunFlareFree()
{
    FX_TEXTURES& t = fx_Textures();
    if (t.sun)
        drender_TextureFree(t.sun);
    t.sun = nullptr;
    g_sprite.sunVisible = 0;
}

void fx_SunFlareHide() { g_sprite.sunVisible = 0; }

// Fills the outputs whatever the return value, so the caller must look at it first: with 0 the
// quad may be an old one.
uint32_t fx_SunFlareGetQuad(VideoTLVertex* vertices, VideoTexture** texture)
{
    if (vertices)
        for (uint32_t i = 0; i < 4; ++i)
            vertices[i] = g_sprite.sunQuad[i];
    if (texture)
        *texture = fx_Textures().sun;
    return g_sprite.sunVisible;
}

void fx_SetLensFlaresEnabled(uint32_t flag)
{
    g_sprite.lensFlares = flag;
}

void fx_LensRingsAdd(float c, float x, float y, uint32_t viewNumber)
{
    EFFECT_VIEW view{};
    if (!effect_ViewRead(&view))
        return;
    const float cx = view.centreX, cy = view.centreY;
    // View 0 wants the sun lower on the screen: with centreY 300 the limit is y > 210, for other
    // views y > -75.
    const float top = viewNumber ? -0.25f * cy : 0.7f * cy;
    // The sun may stand a little off the screen: with centreX 400, x may run from -100 to 900. The
    // last test needs c above 0.5.
    if (!(x > -0.25f * cx && x < 2.25f * cx && y < 2.25f * cy && y > top && g_sprite.lensFlares && 200.0f * c > 100.0f))
        return;
    for (const LensRing& ring : kRings) {
        // With the centre at (400, 300) and the sun at (600, 200), position -0.8 puts the ring at
        // (240, 380).
        const FX_SCREEN_POINT point = {cx + (x - cx) * ring.position, cy + (y - cy) * ring.position, 0, 1.0f};
        const float k = 0.25f * c;
        fx_SpriteAddClamped(&point, effect_PackColour(255, k * ring.red, k * ring.green, k * ring.blue),
                            cx * ring.size * 0.012f, cy * ring.size * 0.015f, 0xFF000000u, fx_Textures().ring);
    }
}

// Relies on fx_SunFlareHide earlier in the frame: when the sun is behind or the view is missing,
// it returns without clearing sunVisible. A sun behind the camera still counts as success.
bool fx_SunFlareUpdate()
{
    EFFECT_VIEW view{};
    GE_VECTOR light{};
    if (!effect_ViewRead(&view) || !gfx_WorldGetLightDirection(&light))
        return false;
    const TMAT3& m = view.view;
    const GE_VECTOR d = {light.x * m.xAxis.x + light.y * m.yAxis.x + light.z * m.zAxis.x,
                         light.x * m.xAxis.y + light.y * m.yAxis.y + light.z * m.zAxis.y,
                         light.x * m.xAxis.z + light.y * m.yAxis.z + light.z * m.zAxis.z};
    const float c = d.z;
    // Also keeps the divisions by c below away from zero and negative depths: c must exceed 0.05.
    if (!(200.0f * c > 10.0f))
        return true;
    const float x = view.centreX + view.scaleX * d.x / c;
    const float y = view.centreY + view.scaleY * d.y / c;
    const float g = fx_GlareSize(c);
    const float gx = g * view.scaleX, gy = g * view.scaleY;
    const float xs[4] = {x - gx, x + gx, x + gx, x - gx}, ys[4] = {y + gy, y + gy, y - gy, y - gy};
    for (uint32_t i = 0; i < 4; ++i)
        g_sprite.sunQuad[i] = {xs[i], ys[i], 0, 10.0f, 0xFFFFF7F0u, 0xFF000000u, kCorners[i].u, kCorners[i].v};
    g_sprite.sunVisible = 1;
    const CameraRecord* main = cam_Record(0);
    fx_LensRingsAdd(c, x, y, main ? main->viewMode : 0);
    return true;
}
