/*
 * Builds everything the race effects need and takes it down again: textures, skid mark generators,
 * particle systems, and the particle types and emitters of each car. fx_EffectsInitPlatform runs
 * the steps in a fixed order, because emitters need the handles of types and systems made before
 * them. All results live in g_fx, which the accessors at the end expose to the other effects'
 * code. fx_EffectsReset only clears what is live for a restart, while fx_EffectsExitPlatform frees
 * the resources and returns g_fx to its start state except for two options.
 */
#include "effects/fx.h"
#include "effects/fx_detail.h"
#include "effects/particles.h"
#include "effects/skidmarks.h"

#include "foundation/error_reporter.h"
#include "race/race_setup.h"
#include "renderer/drender.h"
#include "renderer/geodraw.h"
#include "renderer/image.h"
#include "renderer/tga.h"
#include "scene/objects.h"
#include "scene_draw/textures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Systems, in the order they are built; the wind scales its force by each
// system's factor.
struct SystemInfo {
    // Passed to the particle engine as the name of the system's force.
    const char* name;
    GE_VECTOR direction;
    float strength;
};
constexpr SystemInfo kSystems[] = {
    {"heat", {0, 1, 0}, 0.5f},      {"weakheat", {0, 1, 0}, 0.2f},    {"weakgravity", {0, -1, 0}, 4.5f},
    {"gravity", {0, -1, 0}, 9.82f}, {"enginesmoke", {0, 1, 0}, 1.5f},
};
// Indexes kSystems and g_fx.systems alike, so an entry added or moved here must move in the table
// too; fx_SystemHandle exposes the same numbers.
enum { SYS_HEAT, SYS_WEAKHEAT, SYS_WEAKGRAVITY, SYS_GRAVITY, SYS_ENGINESMOKE, SYS_COUNT };

// Indexed by location - 1. The prefix picks the smoke, gravel and grass pictures of the location.
constexpr const char* kLocationPrefixes[] = {"and", "fal", "gel", "knu", "man", "moi", "kin", "lin"};

// Handles and textures last from set-up to exit; formatChoice and skidmarks are options that
// outlive both.
struct SetupState {
    bool initialised;
    bool wet;
    uint32_t formatChoice;
    uint32_t skidmarks = 1;
    uint32_t systems[SYS_COUNT];
    FX_CAR_SLOTS cars[FX_MAX_CARS];
    FX_TEXTURES textures;
    EFFECT_TEXTURE_CAPS caps;
};
SetupState g_fx;

// --- Size and colour curves: f the life fraction, v the element's speed.
void asphaltSize(float* x, float* y, float f, float) { *x = *y = 0.8f * f + 0.4f; }
void asphaltColour(float* a, float* r, float* g, float* b, float f, float)
{
    *r = *g = *b = 1.0f;
    *a = f < 0.1f ? 1.4f * f : (1.0f - f) * 0.3888889f;
}
// Grows from 0.0375 at birth to 0.15 at the end of life.
void backfireSize(float* x, float* y, float f, float) { *x = *y = 0.15f * (0.75f * f + 0.25f); }
void backfireColour(float* a, float* r, float* g, float* b, float f, float)
{
    // The colour is already multiplied by the alpha. At birth red and green are 0.8 * 0.5 = 0.4
    // and blue is 0.5, so a young flame is bluish and turns to neutral grey as f nears 1.
    const float c = 1.0f - f;
    const float alpha = f <= 0.5f ? 0.5f : 0.5f * (1.0f - f);
    *r = (0.8f * c + f) * alpha;
    *g = (0.8f * c + f) * alpha;
    *b = (c + f) * alpha;
    *a = alpha;
}
// Fades in and out evenly, with full alpha at half of the life.
void engineColour(float* a, float* r, float* g, float* b, float f, float)
{
    *r = *g = *b = 1.0f;
    *a = f < 0.5f ? 2.0f * f : 2.0f * (1.0f - f);
}
void dirtSmokeSize(float* x, float* y, float f, float v)
{
    // Faster elements are larger from the start. With v 20 and f 0.5 the width is 1.2 * (0.3 +
    // 0.45 + 0.6) = 1.62, and the height 0.6 of that, 0.972.
    const float k = 1.2f * (0.015f * std::fabs(v) + 0.9f * f + 0.6f);
    *x = k;
    *y = 0.6f * k;
}
void dirtSmokeColour(float* a, float* r, float* g, float* b, float f, float v)
{
    *r = *g = *b = 0.8f;
    // The share that depends on speed: it reaches its cap of 1 at v = 7 and is eased in over the
    // first tenth of the life.
    float t = std::fabs(0.1f * (v + 3.0f));
    if (f < 0.1f)
        t *= 10.0f * f;
    t = std::min(t, 1.0f);
    // Rises to 1 at a quarter of the life, then falls as a square to 0; both branches meet at 1
    // there, so the alpha does not jump.
    const float tail = f < 0.25f ? 4.0f * f : ((1.0f - f) * (4.0f / 3.0f)) * ((1.0f - f) * (4.0f / 3.0f));
    // With v 2 and f 0.25, t is 0.5 and u is 0.25 * 0.75 + 0.4 = 0.5875, which gives an alpha of
    // 0.235.
    const float u = t * t * (1.0f - f) + 0.4f * tail;
    *a = 0.4f * std::min(u, 1.0f);
}
void gravelSize(float* x, float* y, float f, float) { *x = *y = 0.2f * (f + 1.0f); }
// Fast gravel is fainter: alpha 0.8 at rest, 0.4 at speed 25 and nothing from 50 on.
void gravelColour(float* a, float* r, float* g, float* b, float, float v)
{
    *r = *g = *b = 0.8f;
    *a = 0.8f * std::max(1.0f - std::fabs(0.02f * v), 0.0f);
}
void gravelFadingColour(float* a, float* r, float* g, float* b, float f, float v)
{
    // Takes the alpha by speed first, then lowers it with age to a fifth at the end of life.
    gravelColour(a, r, g, b, f, v);
    *a *= 1.0f - 0.8f * f;
}
void grassSize(float* x, float* y, float, float)
{
    *x = 0.24f;
    *y = 0.288f;
}
void grassColour(float* a, float* r, float* g, float* b, float f, float)
{
    *r = *g = *b = 1.0f;
    *a = 1.0f - 0.8f * f;
}

// The format lists are in order of preference and are passed on without a length, so each has to
// end in 0. This one puts a 16-bit format with alpha first; kAlphaDeep starts with the 32-bit
// ones.
constexpr uint32_t kAlphaFirst[] = {IMAGE_FORMAT_ARGB4444,
                                    IMAGE_FORMAT_ABGR32,
                                    IMAGE_FORMAT_BGRA32,
                                    IMAGE_FORMAT_ARGB1555,
                                    IMAGE_FORMAT_RGB565,
                                    IMAGE_FORMAT_XRGB1555,
                                    0};
constexpr uint32_t kAlphaDeep[] = {IMAGE_FORMAT_ABGR32,
                                   IMAGE_FORMAT_BGRA32,
                                   IMAGE_FORMAT_ARGB4444,
                                   IMAGE_FORMAT_ARGB1555,
                                   IMAGE_FORMAT_RGB565,
                                   IMAGE_FORMAT_XRGB1555,
                                   0};
// For pictures without alpha: 16-bit formats first here, 24-bit first in kPlainDeep.
constexpr uint32_t kPlainSmall[] = {IMAGE_FORMAT_RGB565,
                                    IMAGE_FORMAT_XRGB1555,
                                    IMAGE_FORMAT_BGR24,
                                    IMAGE_FORMAT_RGB24,
                                    IMAGE_FORMAT_BGRX32,
                                    IMAGE_FORMAT_RESERVED,
                                    IMAGE_FORMAT_XBGR32,
                                    IMAGE_FORMAT_XRGB32,
                                    IMAGE_FORMAT_BGRA32,
                                    IMAGE_FORMAT_ABGR32,
                                    0};
constexpr uint32_t kPlainDeep[] = {IMAGE_FORMAT_BGR24,
                                   IMAGE_FORMAT_RGB24,
                                   IMAGE_FORMAT_BGRX32,
                                   IMAGE_FORMAT_RESERVED,
                                   IMAGE_FORMAT_XBGR32,
                                   IMAGE_FORMAT_XRGB32,
                                   IMAGE_FORMAT_BGRA32,
                                   IMAGE_FORMAT_ABGR32,
                                   IMAGE_FORMAT_RGB565,
                                   IMAGE_FORMAT_XRGB1555,
                                   0};

// Tells which effect texture filters load with mip-maps; the callers turn the answer into 12
// levels or 0.
bool mipMappedFilter()
{
    const uint32_t filter = gd_GetEffectTextureFilter();
    return filter == 1 || filter == 2 || filter == 4 || filter == 5;
}

// Passes no format list, so fx_CreateTexture chooses one from the picture itself.
bool loadTexture(VideoTexture** target, const char* name)
{
    if (fx_CreateTexture(target, nullptr, 1.0f, name))
        return true;
    LOG_TRACE();
    return false;
}

bool makeSystems()
{
    for (uint32_t i = 0; i < SYS_COUNT; ++i) {
        const SystemInfo& s = kSystems[i];
        // Each system gets its own named force and a "globalwind" force that starts at zero. The
        // wind update below comes after the loop, when all the systems exist.
        if (!pfx_SystemAllocate(&g_fx.systems[i]) ||
            !pfx_SystemAddForce(g_fx.systems[i], s.name, s.direction.x, s.direction.y, s.direction.z, s.strength) ||
            !pfx_SystemAddForce(g_fx.systems[i], "globalwind", 0, 0, 0, 0)) {
            LOG_TRACE();
            return false;
        }
    }
    fx_WindUpdate();
    return true;
}

bool makeSkidmarks()
{
    if (!skidmark_Init()) {
        LOG_TRACE();
        return false;
    }
    for (FX_CAR_SLOTS& car : g_fx.cars)
        for (uint32_t w = 0; w < FX_WHEELS; ++w) {
            // Every wheel of every car has its own type and generator, written straight into the
            // car's slots. The first call that fails ends the chain, and what was made before it
            // stays in the slots.
            uint32_t& type = car.skidType[w];
            uint32_t& generator = car.skidGenerator[w];
            if (!skidmark_TypeAllocate(&type) || !skidmark_TypeSetColour(type, 100, 0, 0, 0) ||
                !skidmark_TypeSetTexture(type, "data\\fx\\skid_asphalt.tga", 1.0f) ||
                !skidmark_GeneratorCreate(&generator, 20) || !skidmark_GeneratorSetSide(generator, 1, 0, 0) ||
                !skidmark_GeneratorSetHalfWidth(generator, 0.12f) ||
                !skidmark_GeneratorSetSegmentLength(generator, 0.5f) ||
                !skidmark_GeneratorSetBreakDistance(generator, 7.0f) ||
                !skidmark_GeneratorAssignType(generator, type)) {
                LOG_TRACE();
                return false;
            }
        }
    return true;
}

// The values are positional, so a change in the field order of FX_PARTICLE_PARAMS would silently
// change these types. Asphalt and engine smoke share this one and differ only in picture and
// colour curve.
constexpr FX_PARTICLE_PARAMS kSmokeType = {1.0f, 1.0f, 0.7f, 1, 1, 1, 0.25f, 0.25f, 0.3f, 0.2f, 1.0f};
constexpr FX_PARTICLE_PARAMS kBackfireType = {1.0f, 0.2f, 120.0f, 1, 1, 1, 1.0f, 1.0f, 0.0f, 0.01f, 1.0f};
constexpr FX_PARTICLE_PARAMS kDirtSmokeType = {1.0f, 1.0f, 2.2f, 1, 1, 1, 0.7f, 0.97f, 0.3f, 0.25f, 1.0f};
constexpr FX_PARTICLE_PARAMS kGravelType = {1.0f, 0.7f, 1.0f, 1, 1, 1, 0.7f, 0.95f, 0.0f, 0.09f, 1.0f};
constexpr FX_PARTICLE_PARAMS kGrassType = {1.0f, 1.2f, 1.0f, 1, 1, 1, 0.7f, 0.0f, 0.5f, 0.05f, 1.0f};

// The two empty braces leave position and velocity at zero.
constexpr FX_EMITTER_PARAMS kAsphaltEmitter = {{}, {}, 0.1f, 0, 0, 0.5f, 0, 0.3f, 0.07f};
constexpr FX_EMITTER_PARAMS kBackfireEmitter = {{}, {}, 0.1f, 0, 1.0f, 0.5f, 0, 0, 0};
constexpr FX_EMITTER_PARAMS kEngineEmitter = {{}, {}, 0.1f, 0, 0, 0, 1.0f, 0.8f, 0.1f};
constexpr FX_EMITTER_PARAMS kDirtSmokeEmitter = {{}, {}, 0.35f, 0, 1.0f, 0.5f, 0.1f, 0.1f, 0.1f};
constexpr FX_EMITTER_PARAMS kGravelEmitter = {{}, {}, 0.1f, 0, 0, 0.5f, 0, 0.3f, 0.07f};
constexpr FX_EMITTER_PARAMS kGrassEmitter = {{}, {}, 0.1f, 0, 1.5f, 0.5f, 0.1f, 0.6f, 0.1f};

// Needs the systems of makeSystems. In each group the type comes before its emitters, because
// fx_EmitterCreate refuses a particle or system handle of 0.
bool makeCarEffects(uint32_t location)
{
    for (FX_CAR_SLOTS& car : g_fx.cars) {
        if (!fx_ParticleCreate(&car.asphaltType, 1, "data\\fx\\asphalt_smoke.tga", &kSmokeType, asphaltSize,
                               asphaltColour))
            return false;
        for (uint32_t& emitter : car.asphaltEmitter)
            if (!fx_EmitterCreate(&emitter, 30, &kAsphaltEmitter, car.asphaltType, g_fx.systems[SYS_HEAT]))
                return false;
    }
    for (FX_CAR_SLOTS& car : g_fx.cars) {
        if (!fx_ParticleCreate(&car.backfireType, PFX_DRAW_MODE_NO_FOG, "data\\fx\\backfire.tga", &kBackfireType,
                               backfireSize, backfireColour) ||
            !fx_EmitterCreate(&car.backfireEmitter, 31, &kBackfireEmitter, car.backfireType, g_fx.systems[SYS_HEAT]))
            return false;
        pfx_EmitterSetMatrixIdentity(car.backfireEmitter);
        pfx_ParticleSetColour(car.backfireType, 1, 1, 1);
        // Replaces the speed that kBackfireEmitter gave the emitter.
        pfx_EmitterSetSpeed(car.backfireEmitter, 5.0f);
        car.backfireTimer = 1000000.0f;
        car.backfireIntensity = 0;
    }
    for (FX_CAR_SLOTS& car : g_fx.cars)
        if (!fx_ParticleCreate(&car.engineType, 1, "data\\fx\\engine_smoke.tga", &kSmokeType, asphaltSize,
                               engineColour) ||
            !fx_EmitterCreate(&car.engineEmitter, 15, &kEngineEmitter, car.engineType, g_fx.systems[SYS_ENGINESMOKE]))
            return false;
    // A location outside 1..8 has no ground pictures of its own. That is no failure: its cars
    // simply get no dirt smoke, gravel or grass.
    const char* prefix = fx_LocationPrefix(location);
    if (!prefix)
        return true;
    // The longest name, such as data\fx\and_gravel.tga, takes 22 characters and the end mark, well
    // within 64.
    char smoke[64], gravel[64], grass[64];
    std::snprintf(smoke, sizeof smoke, "data\\fx\\%s_smoke.tga", prefix);
    std::snprintf(gravel, sizeof gravel, "data\\fx\\%s_gravel.tga", prefix);
    std::snprintf(grass, sizeof grass, "data\\fx\\%s_grass.tga", prefix);
    // Only the sandy locations fade their gravel as it ages.
    const bool fading = location == 1 || location == 4;
    // The three ground types are made once for each car. Gravel and grass then get an emitter for
    // each wheel, while dirt smoke has one for the whole car.
    for (FX_CAR_SLOTS& car : g_fx.cars) {
        if (!fx_ParticleCreate(&car.dirtSmokeType, 1, smoke, &kDirtSmokeType, dirtSmokeSize, dirtSmokeColour) ||
            !fx_ParticleCreate(&car.gravelType, 1, gravel, &kGravelType, gravelSize,
                               fading ? gravelFadingColour : gravelColour) ||
            !fx_ParticleCreate(&car.grassType, 3, grass, &kGrassType, grassSize, grassColour) ||
            !fx_EmitterCreate(&car.dirtSmokeEmitter, 20, &kDirtSmokeEmitter, car.dirtSmokeType,
                              g_fx.systems[SYS_WEAKHEAT]))
            return false;
        for (uint32_t w = 0; w < FX_WHEELS; ++w)
            if (!fx_EmitterCreate(&car.gravelEmitter[w], 12, &kGravelEmitter, car.gravelType,
                                  g_fx.systems[SYS_WEAKGRAVITY]) ||
                !fx_EmitterCreate(&car.grassEmitter[w], 12, &kGrassEmitter, car.grassType, g_fx.systems[SYS_GRAVITY]))
                return false;
    }
    return true;
}

} // namespace

// Refers to g_fx itself, so the reference stays valid, but its pointers become null at
// fx_EffectsExitPlatform.
FX_TEXTURES& fx_Textures() { return g_fx.textures; }
EFFECT_TEXTURE_CAPS& fx_TextureCaps() { return g_fx.caps; }

// Locations count from 1: 1 gives "and", 8 gives "lin", and 0 or 9 gives null, which callers have
// to check.
const char* fx_LocationPrefix(uint32_t location)
{
    return location >= 1 && location <= 8 ? kLocationPrefixes[location - 1] : nullptr;
}

// Null for a car index outside the table; before the set-up the slots exist but hold no effects.
const FX_CAR_SLOTS* fx_CarSlots(uint32_t car) { return car < FX_MAX_CARS ? &g_fx.cars[car] : nullptr; }
FX_CAR_SLOTS* fx_CarSlotsWritable(uint32_t car) { return car < FX_MAX_CARS ? &g_fx.cars[car] : nullptr; }

bool fx_EffectsInitialised() { return g_fx.initialised; }

// Asphalt and engine smoke share a size curve, and so do both kinds of gravel; fx_ColourCurve
// keeps them apart. A value outside the enumeration gives null.
FX_SIZE_FUNCTION fx_SizeCurve(FxCurve curve)
{
    switch (curve) {
    case FxCurve::ASPHALT:
    case FxCurve::ENGINE: return asphaltSize;
    case FxCurve::BACKFIRE: return backfireSize;
    case FxCurve::DIRT_SMOKE: return dirtSmokeSize;
    case FxCurve::GRAVEL:
    case FxCurve::GRAVEL_FADING: return gravelSize;
    case FxCurve::GRASS: return grassSize;
    }
    return nullptr;
}

FX_COLOUR_FUNCTION fx_ColourCurve(FxCurve curve)
{
    switch (curve) {
    case FxCurve::ASPHALT: return asphaltColour;
    case FxCurve::ENGINE: return engineColour;
    case FxCurve::BACKFIRE: return backfireColour;
    case FxCurve::DIRT_SMOKE: return dirtSmokeColour;
    case FxCurve::GRAVEL: return gravelColour;
    case FxCurve::GRAVEL_FADING: return gravelFadingColour;
    case FxCurve::GRASS: return grassColour;
    }
    return nullptr;
}

// Affects later loads only: a texture that is already loaded is found by name and keeps its
// format.
void fx_SetTextureFormatChoice(uint32_t flag)
{
    g_fx.formatChoice = flag;
}

// Returns a texture already loaded under this name as it is, without looking at kinds or scale.
// Otherwise it picks a format list if none is given and loads the file.
bool fx_CreateTexture(VideoTexture** handle, const uint32_t* kinds, float scale, const char* fileName)
{
    if (!fileName) {
        LOG_ERROR("fx_CreateTexture: No FileName");
        return false;
    }
    if (!handle) {
        LOG_NULL_ARG();
        return false;
    }
    if (VideoTexture* found = drender_TextureFind(fileName)) {
        *handle = found;
        return true;
    }
    // Outside a race (the car models' environment map) the limits are read
    // here; a race reads them once at its set-up.
    if (!g_fx.initialised && drender_IsInitiated())
        effect_TextureCapsRead(&g_fx.caps);
    float world = 1, object = 1, effects = 1;
    ge_TextureBudgetScales(&world, &object, &effects);
    // The budget can only lower the caller's scale: 1.0 with an effects budget of 0.5 loads at
    // 0.5, while 0.25 stays 0.25.
    scale = std::min(scale, effects);
    if (!kinds) {
        // The picture's own format is only known after loading; 32-bit with
        // alpha in the low byte is what every effect picture with alpha is.
        Image* probe = tga_Load(nullptr, fileName, nullptr);
        // A picture that cannot be read counts as one without alpha.
        const bool alpha = probe && probe->format == IMAGE_FORMAT_ABGR32;
        if (probe)
            image_Free(probe);
        kinds = alpha ? (g_fx.formatChoice ? kAlphaDeep : kAlphaFirst) : (g_fx.formatChoice ? kPlainDeep : kPlainSmall);
    }
    drender_TextureSetMipMapLevels(mipMappedFilter() ? 12 : 0);
    if (!effect_TextureLoadKinds(g_fx.caps, "fx_CreateTexture: ", fileName, scale, kinds, handle)) {
        drender_TextureSetMipMapLevels(0);
        return false;
    }
    return true;
}

uint32_t fx_ParticleCreate(uint32_t* handle, uint32_t drawMode, const char* fileName, const FX_PARTICLE_PARAMS* params,
                           FX_SIZE_FUNCTION size, FX_COLOUR_FUNCTION colour)
{
    if (!handle || !fileName || !params || !size || !colour) {
        LOG_NULL_ARG();
        return 0;
    }
    // Allocation comes first because the later calls need the handle, and the chain stops at the
    // first failure without freeing the type. Drag acts as a switch only: 0.25 and 0.97 both turn
    // it on.
    const uint32_t ok =
        pfx_ParticleAllocate(handle) && pfx_ParticleSetDrawMode(*handle, drawMode) &&
        pfx_ParticleSetTexture(*handle, fileName, params->textureScale) &&
        pfx_ParticleSetLifeTime(*handle, params->life, 0) && pfx_ParticleSetRateScale(*handle, params->rateFactor) &&
        pfx_ParticleSetColour(*handle, params->red, params->green, params->blue) &&
        pfx_ParticleSetInheritVelocity(*handle, params->inheritVelocity) &&
        pfx_ParticleSetDrag(*handle, params->drag != 0.0f ? 1u : 0u) && pfx_ParticleSetSpin(*handle, params->spin) &&
        pfx_ParticleSetDepthBias(*handle, params->depthBias) &&
        pfx_ParticleSetDepthBiasScale(*handle, params->depthBiasScale) && pfx_ParticleSetSizeFunction(*handle, size) &&
        pfx_ParticleSetColourFunction(*handle, colour);
    if (!ok)
        LOG_TRACE();
    return ok;
}

uint32_t fx_EmitterCreate(uint32_t* handle, uint32_t ringSize, const FX_EMITTER_PARAMS* params, uint32_t particle,
                          uint32_t system)
{
    // A handle of 0 stands for none, so an emitter cannot be made before its particle type and
    // system.
    if (!handle || !params || !particle || !system) {
        LOG_NULL_ARG();
        return 0;
    }
    const FX_EMITTER_PARAMS& p = *params;
    // The start is last, once buffer, particle type and system are in place. A failure ends the
    // chain and leaves the emitter allocated.
    const uint32_t ok =
        pfx_EmitterAllocate(handle) && pfx_EmitterAllocateElementBuffer(*handle, ringSize) &&
        pfx_EmitterSetMatrixIdentity(*handle) &&
        pfx_EmitterSetPosition(*handle, p.position.x, p.position.y, p.position.z) &&
        pfx_EmitterSetVelocity(*handle, p.velocity.x, p.velocity.y, p.velocity.z) &&
        pfx_EmitterSetRadius(*handle, p.radius) && pfx_EmitterSetRate(*handle, p.rate) &&
        pfx_EmitterSetSpeed(*handle, p.speed) && pfx_EmitterSetHeading(*handle, p.headingMean, p.headingSpread) &&
        pfx_EmitterSetPitch(*handle, p.pitchMean, p.pitchSpread) && pfx_EmitterAssignParticle(*handle, particle) &&
        pfx_EmitterAssignSystem(*handle, system) && pfx_EmitterStart(*handle);
    if (!ok)
        LOG_TRACE();
    return ok;
}

uint32_t fx_EffectsInitPlatform()
{
    // Decided first, as it selects the textures and the rain below. An atmosphere of 1 makes the
    // race wet even at a rain level of 0.
    g_fx.wet = race_Setup().RainLevel > 0.0f || race_Setup().GameAtmosphere == 1;
    if (!drender_IsInitiated()) {
        LOG_ERROR("fx_EffectsInitPlatform: DRender not initiated");
        return 0;
    }
    effect_TextureCapsRead(&g_fx.caps);
    drender_TextureSetMipMapLevels(mipMappedFilter() ? 12 : 0);
    FX_TEXTURES& t = g_fx.textures;
    if (!fx_EnvMapLoad() || !loadTexture(&t.windowMap, "data\\fx\\Map_Win.tga") ||
        !loadTexture(&t.windowCrashedMap, "data\\fx\\Map_WinCrashed.tga") ||
        !loadTexture(&t.demoMap, "data\\fx\\Map_Demo.tga"))
        return 0;
    // Sun and lens ring belong to dry races, the rear and front light pictures to wet ones; the
    // pointers of the other kind are not loaded.
    if (!g_fx.wet && (!fx_SunFlareInit() || !loadTexture(&t.ring, "data\\fx\\LensFlare_Ring.tga")))
        return 0;
    if (!loadTexture(&t.brake, "data\\fx\\LensFlare_Brake.tga") ||
        !loadTexture(&t.reverse, "data\\fx\\LensFlare_Reverse.tga") ||
        !loadTexture(&t.backfireLight, "data\\fx\\BackFireLight.tga"))
        return 0;
    if (g_fx.wet && (!loadTexture(&t.rear, "data\\fx\\LensFlare_Rear.tga") ||
                     !loadTexture(&t.front, "data\\fx\\LensFlare_Front.tga")))
        return 0;
    fx_SpriteBufferReset();
    if (g_fx.wet && !fx_InitRain(FX_RACE_RAIN_DROPS))
        return 0;
    if (!makeSkidmarks())
        return 0;
    // The particle engine has to be running before any system, type or emitter is allocated.
    if (!pfx_Init()) {
        LOG_TRACE();
        return 0;
    }
    if (!makeSystems() || !makeCarEffects(race_Setup().TrackLocation))
        return 0;
    fx_FrameClockReset();
    // Set last, so a set-up that stopped half way does not count as initialised, although what it
    // loaded is still held in g_fx.
    g_fx.initialised = true;
    return 1;
}

void fx_EffectsExitPlatform()
{
    FX_TEXTURES& t = g_fx.textures;
    // Null entries are skipped, so this also copes with a set-up that loaded only some of them.
    // The environment map and the sun have their own freeing calls below.
    for (VideoTexture** texture : {&t.windowMap, &t.windowCrashedMap, &t.demoMap, &t.ring, &t.brake, &t.reverse,
                                   &t.backfireLight, &t.rear, &t.front})
        if (*texture) {
            drender_TextureFree(*texture);
            *texture = nullptr;
        }
    fx_EnvMapFree();
    fx_SunFlareFree();
    fx_ExitRain();
    fx_SpriteBufferFree();
    fx_LightningReset();
    pfx_Exit();
    skidmark_Exit();
    // Both options are carried over the reset. All handles are cleared with the rest, since the
    // engines that issued them have just been shut down.
    const uint32_t choice = g_fx.formatChoice, skidmarks = g_fx.skidmarks;
    g_fx = SetupState{};
    g_fx.formatChoice = choice;
    g_fx.skidmarks = skidmarks;
}

// Textures, types and emitters stay loaded; only live particles, skid marks and the frame clock
// start over. Cars without a body object are passed over.
void fx_EffectsReset()
{
    // A restart puts every car's reflections back where the model loader left them.
    for (uint32_t i = 0; i < std::min<uint32_t>(race_Setup().NumPlayers, FX_MAX_CARS); ++i)
        if (const uint32_t model = race_Setup().Cars[i].dyn.bodyObject) {
            ge_ObjectSetTextureU(model, 0.5f);
            ge_ObjectSetTextureV(model, 0.5f);
        }
    fx_FrameClockReset();
    pfx_EmitterClearAll();
    skidmark_GeneratorClearAll();
}

// An index past the last system gives 0, which fx_EmitterCreate refuses.
uint32_t fx_SystemHandle(uint32_t index) { return index < SYS_COUNT ? g_fx.systems[index] : 0; }

void fx_SetSkidmarksEnabled(uint32_t flag)
{
    g_fx.skidmarks = flag;
    // Marks already on the road go at once, not only new ones.
    if (!flag)
        skidmark_GeneratorClearAll();
}

uint32_t fx_SkidmarksEnabled() { return g_fx.skidmarks; }
bool fx_Wet() { return g_fx.wet; }
