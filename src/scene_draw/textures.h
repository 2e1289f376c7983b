// Scene textures: the names in object and world images turned into renderer
// textures (found by name or loaded from TGA pictures, sized to the texture
// budget and the device's rules, converted to a pixel format the device
// offers), the engine's two texture tables the frame passes index, and the
// sky and horizon textures.
//
// Scene records keep textures as 32-bit engine texture numbers; each names
// one renderer texture (ge_TexturePointer), 0 names none.
#pragma once
#include "scene/records.h"

#include <cstdint>

class UGP007_FileHandler;
class VideoTexture;
struct DRENDER_PIXELFORMAT;
struct Image;

enum : uint32_t {
    GE_WORLD_TEXTURES = 250,
    GE_OBJECT_TEXTURES = 150,
    GE_TEXTURE_PLAIN = 0,
    GE_TEXTURE_KEYED = 1,
    GE_TEXTURE_TRANSLUCENT = 2,
    GE_FADE_TEXTURE_SIZE = 64,
};

// Clears both tables (counts 1), the sky slots and the texture numbers.
void ge_TexturesReset();

// The engine number of a renderer texture (given one when it has none), and
// back; 0 and null for none.
// The environment-map texture the effects keep: every loaded object takes it
// as its fourth extra texture and the engine's release frees it. The effects
// lie above the scene engine, so the program installs these; without them
// objects carry no environment map.
struct GE_ENVMAP_SOURCE {
    uint32_t (*load)();
    VideoTexture* (*texture)();
    void (*release)();
};
void ge_SetEnvMapSource(const GE_ENVMAP_SOURCE& source);
// Loads the environment map through the source; its texture number, 0 none.
uint32_t ge_EnvMapTexture();

uint32_t ge_TextureNumber(VideoTexture* texture);
VideoTexture* ge_TexturePointer(uint32_t number);

bool ge_TextureFormatAvailable(uint32_t count, const DRENDER_PIXELFORMAT* formats, uint32_t kind);
uint32_t ge_IsPowerOfTwo(uint32_t n);
uint32_t ge_PowerOfTwoFloor(uint32_t n);
uint32_t ge_PowerOfTwoCeil(uint32_t n);
uint32_t ge_PowerOfTwoNearest(uint32_t n);

// The first budget step whose need lies below the free texture memory;
// f and g are the world and effect filter factors, d the size double factor.
// All three scales 1.0 when no step fits.
void ge_TextureBudgetStep(uint32_t freeMemory, float f, float g, float d, float* world, float* object, float* sky);
// The same with the renderer's free texture memory at the display-mode
// change, the filter modes and the size double flag; 1.0 each when the
// renderer cannot tell.
void ge_TextureBudgetScales(float* world, float* object, float* sky);

// The size a picture gets as a texture (steps 2 to 6 of the creation):
// scale, power-of-two rounding (mode 1 up, 2 down, 3 nearest), square
// devices, the aspect rule and the screen width.
void ge_TextureSize(uint32_t width, uint32_t height, float scale, uint32_t mode, uint32_t* outWidth,
                    uint32_t* outHeight);
// Creates a renderer texture from the image (resized and converted in place;
// the image stays the caller's) under the name. 1 and the engine number, or 0.
bool ge_CreateTexture(uint32_t* out, Image* image, const char* name, uint32_t objectTextureFlag,
                          uint32_t textureSizeDouble, uint32_t mode, float scale);

uint32_t ge_ObjectCreateTextures(UGP007_FileHandler* handler, GE_OBJECT* object, const char* folder);
bool ge_WorldCreateTextures(UGP007_FileHandler* handler, GE_WORLD* world, const char* folder, uint32_t variant);
uint32_t ge_WorldIndexTextures(GE_WORLD* world);
bool ge_WorldCreateTexturesAndIndex(UGP007_FileHandler* handler, uint32_t world, const char* folder);
// Registers the first level's triangle textures in the object table and its
// sprite textures in the world table.
bool ge_InitObject(GE_OBJECT* object);
bool ge_ObjectCreateTexturesAndInit(UGP007_FileHandler* handler, uint32_t handle, const char* folder);

void ge_TexturesReleaseAll();
void ge_TexturesFreeAll();
void ge_ObjectTexturesReset();
// The tables as the frame passes read them: count (entry 0 never filled)
// and the engine numbers.
uint32_t ge_WorldTextureCount();
uint32_t ge_ObjectTextureCount();
uint32_t ge_WorldTextureAt(uint32_t index);
uint32_t ge_ObjectTextureAt(uint32_t index);

// The 64 x 64 fade texture of the far fade: 4 bits each of alpha, red,
// green and blue, black, opaque from row 16 down.
void ge_FadeTexturePixels(uint16_t pixels[GE_FADE_TEXTURE_SIZE * GE_FADE_TEXTURE_SIZE]);
uint32_t ge_FadeTexture();

// Sky and horizon pictures from the main package.
uint32_t ge_HorizonTextureLoad(const char* name, float scale);
uint32_t ge_SkyTextureLoad(const char* name, uint32_t layer, float scale);
void ge_HorizonTextureFree();
bool ge_SkyTextureFree(uint32_t layer);
uint32_t ge_HorizonTexture();
uint32_t ge_SkyTexture(uint32_t layer);
// Scrolls a cloud layer by the time step (s); 0 for a layer other than false or true.
bool ge_SkyScroll(uint32_t layer, float step);
bool ge_SkyGetOffsets(uint32_t layer, float* u, float* v);
