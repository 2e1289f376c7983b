// The 3D content of a race as the race load asks for it: each car's model
// with its cockpit, wheels and damage buffers, loose scene objects, and the
// track (world, light map, collision map, horizon and sky, camera views,
// animated scene, trackside props, zones, fog). Results: 1 or 0, failures
// reported through the error reporter.
#pragma once
#include "renderer/gfx_car.h"

#include <cstdint>
#include <vector>

struct CAM_LIGHT;
struct WCOL_MAP;

enum : uint32_t {
    GFX_CAR_ENTRY_BYTES = 1608,     // one entry of the car table
    GFX_CAR_MODEL_BYTE = 28,        // u16: the body's model number
    GFX_CAR_TYRE_STRIDE = 20,       // the tyre number of variant v lies at byte (v + 16) x 20
    GFX_LIGHT_ENTRY_BYTES = 24,     // one light-map entry: two lights of three f32
    GFX_TRACK_SPECIAL = 0x80000000, // a track index with this bit names a special track
    GFX_SKY_DRAWS = 20,             // draws of a sky set before a repeat is taken
    GFX_SCENE_SOUND_BASE = 500,     // sample id of a scene object: 500 + its number
};

// The game sound of the animated scene: each scene object's sample
// (GFX_SCENE_SOUND_BASE + its number) starts at the object's position when
// the scene loads and stops when the track is freed. The program installs
// them at start-up; unset, the scene is silent. Init and Exit keep them.
struct GfxSceneSoundHooks {
    void (*start)(uint32_t sample, const float position[3]) = nullptr;
    void (*stop)(uint32_t sample) = nullptr;
};
void content_SetSceneSoundHooks(const GfxSceneSoundHooks& hooks);

// The module's state: Exit frees a loaded track; both forget the previous
// race's sky set and put the sky's draw back to its first seed.
void content_Init();
void content_Exit();

// Cars. The handle is set at once, so the caller frees a half-loaded car too.
// carIndex is the model id into the race's car table; variant picks the body
// letter ('A' + variant) and the tyre number; the fourth word is not read.
uint32_t gfx_CarLoadPlatform(GFX_CAR** handle, uint32_t carIndex, uint32_t variant, uint32_t unused,
                             uint32_t withCockpit);
// What a car of the table loads as variant 0: its body model (low 16 bits)
// and tyre number (above); cars with the same key look the same. 0 for a
// car not in the table.
uint64_t content_CarLookKey(uint32_t carIndex);
// Takes RaceSetup.ModelOffset off the body's levels and both vertex buffers.
uint32_t gfx_CarRecentre(GFX_CAR** handle);
// Frees the car, then every texture of the scene engine and the display.
uint32_t gfx_CarFreePlatform(GFX_CAR** handle);
// Frees the car and keeps the textures: the menus free a car between
// frames that draw their own pictures.
void content_CarFreeKeepTextures(GFX_CAR** handle);
uint32_t gfx_CarPutInWorld(uint32_t* world, GFX_CAR** handle);
uint32_t gfx_CarRemoveFromWorld(uint32_t* world, GFX_CAR** handle);
// Index 0 the body, 1 the cockpit (0 when there is none); others give 0.
uint32_t gfx_CarGetObject(GFX_CAR** handle, uint32_t index, uint32_t* out);
// Hands the car's physics the model's undamaged and dented vertex buffers
// of every level: the damage step dents toward the second, a race start puts
// the first back. Nothing for a null model or car.
struct PHY_CAR;
void content_CarBindPhysics(GFX_CAR* model, PHY_CAR* car);

// A scene file with its objects ("Data\Objects\%03u.PDO") put into the
// world and bound to the scene's objects (one that does not load is left
// out). False without the file or with a damaged one (reported); the caller
// frees a loaded one with content_SceneFileFree, which deletes its objects.
struct SCENE;
struct GfxSceneFile {
    SCENE* scene = nullptr;
    void* image = nullptr; // the file, which the scene's keys point into
};
bool content_SceneFileLoad(GfxSceneFile* out, const char* name, uint32_t world);
void content_SceneFileFree(GfxSceneFile* file);

// "Data\Objects\%03ld.PDO".
uint32_t gfx_ObjectLoadPlatform(uint32_t* handle, uint32_t number);
// True when the last object loaded was one of the numbers 941 to 946.
bool content_ObjectLastWasSpecial();

// The track of the race's track table at trackIndex, in RaceSetup's weather.
uint32_t gfx_TrackLoadPlatform(uint32_t* world, uint32_t trackIndex);
bool gfx_TrackFreePlatform();
// What the loaded track holds for the race: the collision map (null before
// a load) and the light map (null with count 0 when the track has none).
WCOL_MAP* content_TrackCollisionMap();
const CAM_LIGHT* content_TrackLightMap(uint32_t* count);
// The sky set chosen by the last track load (-1 before the first), and the
// seed of the sky's own random draw.
int32_t content_TrackSkySet();
void content_SkySeed(uint32_t seed);
// The sky's colours for a weather (0 dry, else rain): the colour band's haze
// and the plain background of a sky without its layers.
void content_SkyColoursSet(uint32_t condition);

// The parsers of the race files, on their own for tests and fuzzing.
// A damage member: exactly vertexCount x 12 bytes, else "Number of points in
// carmodel and demolished carmodel is NOT the same."; a new memory-manager
// block of the positions, or null.
float* content_CarDamageRead(const void* data, uint32_t size, uint32_t vertexCount);
// A light map: size / 24 entries (a trailing remainder is ignored) in a new
// memory-manager block; null with count 0 for no whole entry.
CAM_LIGHT* content_LightMapRead(const void* data, uint32_t size, uint32_t* count);
std::vector<uint8_t> content_LightMapWrite(const CAM_LIGHT* lights, uint32_t count);
