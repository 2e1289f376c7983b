// The race's effects on top of the particle and skidmark engines: the set-up
// that builds every type, system, emitter and generator a race needs and
// loads the effect textures, the wind, the car maps, the sprite buffer, the
// sun glare with its lens-flare rings, the rain and the lightning.
//
// The 3D passes fetch what the effects drew each frame with
// fx_SpriteGetPrimBuffer, fx_RainGetPrimBuffer, fx_SunFlareGetQuad and
// fx_FlashGetQuad.
#pragma once
#include "renderer/geodraw_prim.h"
#include "scene/records.h"

#include <cstdint>

constexpr uint32_t FX_MAX_CARS = 19;
constexpr uint32_t FX_WHEELS = 4;
constexpr uint32_t FX_SPRITE_CAPACITY = 160;
constexpr uint32_t FX_RACE_RAIN_DROPS = 1500;
constexpr uint32_t FX_LENS_RINGS = 16;

// --- Set-up.
// Builds everything for the race that RaceSetup describes (its wet flag and
// the track's location); 0 at the first failing step, which reports itself.
uint32_t fx_EffectsInitPlatform();
void fx_EffectsExitPlatform();
void fx_EffectsReset();
bool fx_EffectsInitialised();

// The parameters of a particle type: texture scale, life, rate factor,
// colour factors, inherit velocity, drag, spin, depth bias and its scale.
struct FX_PARTICLE_PARAMS {
    float textureScale;
    float life;       // s
    float rateFactor; // times every emitter's rate
    float red, green, blue;
    float inheritVelocity;
    float drag; // non-zero: on
    float spin;
    float depthBias, depthBiasScale;
};

// The thirteen values of an emitter: position, velocity, radius, rate,
// speed, heading mean and spread, pitch mean and spread.
struct FX_EMITTER_PARAMS {
    GE_VECTOR position;
    GE_VECTOR velocity; // units/s
    float radius;
    float rate; // elements/s
    float speed;
    float headingMean, headingSpread;
    float pitchMean, pitchSpread;
};

using FX_SIZE_FUNCTION = void (*)(float* sizeX, float* sizeY, float lifeFraction, float speed);
using FX_COLOUR_FUNCTION = void (*)(float* alpha, float* red, float* green, float* blue, float lifeFraction,
                                    float speed);

uint32_t fx_ParticleCreate(uint32_t* handle, uint32_t drawMode, const char* fileName, const FX_PARTICLE_PARAMS* params,
                           FX_SIZE_FUNCTION size, FX_COLOUR_FUNCTION colour);
uint32_t fx_EmitterCreate(uint32_t* handle, uint32_t ringSize, const FX_EMITTER_PARAMS* params, uint32_t particle,
                          uint32_t system);

// An effect texture at `scale` (lowered to the effects' texture-memory
// factor), in the first pixel-format kind of `kinds` (zero-terminated; null:
// chosen by the picture's own format and the format choice) that the
// device offers.
bool fx_CreateTexture(VideoTexture** handle, const uint32_t* kinds, float scale, const char* fileName);
// Flag set: the effects prefer the deepest formats over the small ones.
void fx_SetTextureFormatChoice(uint32_t flag);

// The size and colour callbacks the set-up gives its particle types, so the
// curves can be checked.
enum class FxCurve { ASPHALT, BACKFIRE, ENGINE, DIRT_SMOKE, GRAVEL, GRAVEL_FADING, GRASS };
FX_SIZE_FUNCTION fx_SizeCurve(FxCurve curve);
FX_COLOUR_FUNCTION fx_ColourCurve(FxCurve curve);

// The location's three-letter texture prefix ("and" for 1 .. "lin" for 8),
// null for a location without dirt.
const char* fx_LocationPrefix(uint32_t location);

// The objects the set-up made for one car slot; handles 0 where none.
struct FX_CAR_SLOTS {
    uint32_t asphaltType;
    uint32_t asphaltEmitter[FX_WHEELS];
    uint32_t backfireType, backfireEmitter;
    uint32_t engineType, engineEmitter;
    uint32_t dirtSmokeType, gravelType, grassType;
    uint32_t dirtSmokeEmitter;
    uint32_t gravelEmitter[FX_WHEELS];
    uint32_t grassEmitter[FX_WHEELS];
    uint32_t skidType[FX_WHEELS];
    uint32_t skidGenerator[FX_WHEELS];
    float backfireTimer;     // s
    float backfireIntensity; // 0..1
};
const FX_CAR_SLOTS* fx_CarSlots(uint32_t car);

// --- Wind: a force "globalwind" in every particle system; the rain drifts
// with it too.
void fx_WindUpdate();
void fx_WindSetSpeed(float speed);
// Normalised; a vector shorter than 0.0001 stills the wind.
bool fx_WindSetDirection(const GE_VECTOR* direction);
void fx_WindGet(GE_VECTOR* direction, float* speed);

// --- Car maps for the car models' extra texture slots.
uint32_t fx_EnvMapLoad();
void fx_EnvMapFree();
VideoTexture* fx_EnvMap();
VideoTexture* fx_WindowMap();
VideoTexture* fx_WindowCrashedMap();
VideoTexture* fx_DemoMap();

// --- Sprites: screen-aligned quads, at most FX_SPRITE_CAPACITY a frame.
struct FX_SCREEN_POINT {
    float x, y; // pixels
    float z;    // depth 0..1
    float rhw;
};
void fx_SpriteBufferReset();
uint32_t fx_SpriteGetPrimBuffer(uint32_t* count, GD_PRIMQUAD** buffer);
uint32_t fx_SpriteAdd(const FX_SCREEN_POINT* centre, uint32_t colour, float halfWidth, float halfHeight,
                      uint32_t specular, VideoTexture* texture);
// Laid along the half vector (screen units, from the centre to one end);
// the quad is (width factor + 1) / 2 of its length wide on each side.
bool fx_SpriteAddRotated(const FX_SCREEN_POINT* centre, const GE_VECTOR* halfVector, uint32_t colour,
                             uint32_t specular, VideoTexture* texture, float widthFactor);
// As fx_SpriteAdd with the depth held to at most 0.999999.
uint32_t fx_SpriteAddClamped(const FX_SCREEN_POINT* centre, uint32_t colour, float halfWidth, float halfHeight,
                             uint32_t specular, VideoTexture* texture);

// --- Sun glare and lens flares.
bool fx_SunFlareInit();
void fx_SunFlareFree();
bool fx_SunFlareUpdate();
// The visible flag.
uint32_t fx_SunFlareGetQuad(VideoTLVertex* vertices, VideoTexture** texture);
void fx_SetLensFlaresEnabled(uint32_t flag);
// The ring chain for a sun at cosine c to the view direction, seen at the
// screen point (x, y); the main camera's view number decides the top limit.
void fx_LensRingsAdd(float c, float x, float y, uint32_t viewNumber);

// --- Rain.
bool fx_InitRain(uint32_t drops);
void fx_ExitRain();
void fx_RainReseed();
void fx_RainBufferReset();
uint32_t fx_RainGetPrimBuffer(uint32_t* vertexCount, VideoTLVertex** vertices);
void fx_RainSetAmount(float amount);
// The current camera's matrix and projection for the rain, the old one kept.
bool fx_CameraUpdate();
bool fx_RainPlatform(float dt);

// --- Lightning.
void fx_SetLightningEnabled(uint32_t flag);
void fx_FlashSet(float level);
uint32_t fx_FlashGetQuad(VideoTLVertex* vertices);
// One frame of lightning on the track's location: strike, flash, thunder.
void fx_LightningUpdate(float dt, uint32_t location);
// The sound layer plays the thunder: sample, volume factor of the
// environment volume. Installed at start-up; none: silent thunder.
using FX_THUNDER_HOOK = void (*)(uint32_t sample, float volumeFactor);
void fx_SetThunderHook(FX_THUNDER_HOOK hook);

void fx_SetSkidmarksEnabled(uint32_t flag);

// --- Per-frame car effects.
// What one wheel's ground asks for this frame: smoke rate, mark alpha and
// colour (0..255) and whether marks are laid.
struct FX_WHEEL_MARKS {
    float rate;
    float alpha;
    float red, green, blue;
    uint32_t marksOn;
};
// surface: the wheel's surface code; speed: the car's forward speed (signed,
// units/s); slip, lateralSlip: the wheel's slips; grip: its lateral grip
// value.
FX_WHEEL_MARKS fx_WheelMarks(int32_t surface, uint32_t wet, uint32_t location, float speed, float slip,
                             float lateralSlip, float grip);
// The engine smoke rate for an engine damage value.
float fx_EngineSmokeRate(float engineDamage);
// One drawn frame, after the frame's physics steps: now in 1/10000 s of the
// race clock. Reads the cars of RaceSetup (their body objects, the values the
// car's sound state and attachment points carry, the followed car's wind and
// rain), the scene's current camera, the race camera record 0 (view number
// and mode) and each car's ground quad for its smoke colour; the camera
// argument is not used. Always 0.
uint32_t fx_EffectsUpdatePlatform(uint32_t now, uint32_t camera);
// Starts a frame of the particle and skidmark engines: their buffers emptied,
// the view and the fog taken from the scene's current camera.
void fx_EngineFramesBegin();
