// Object images (.PDO) and world images (.XW): little-endian files read whole
// and turned into engine records. Every offset, count and size read from an
// image is checked against the image before use; a refused image adds
// nothing to the engine.
#pragma once
#include "scene/records.h"

#include <cstdint>

class UGP007_FileHandler;

enum : uint32_t {
    GE_IMAGE_POLYGON_READ = 108, // bytes read from every polygon record
    GE_IMAGE_POLYGON_BASE = 56,  // a record is 56 + 52 x n bytes long
    GE_IMAGE_POLYGON_STEP = 52,
    GE_IMAGE_OBJECT_HEADER = 76, // bytes of an object image's header
    GE_IMAGE_WORLD_HEADER = 88,  // bytes of a world image's header
    GE_IMAGE_GRID_HEADER = 40,
    GE_IMAGE_WORLD_OBJECT = 76,
    GE_IMAGE_SPRITE = 36,
    GE_IMAGE_MAX_VERTICES = 2000,  // per level: what the frame buffers hold
    GE_IMAGE_MAX_CELLS = 1u << 20, // a grid larger than this is refused
};

// Where ge_ObjectBuild gets the texture number of the environment map every
// object reflects (loaded before anything else of the object): the textures'
// module sets it with its source (ge_SetEnvMapSource), so that building an
// object from its image needs nothing of the drawing side. Null: none.
void ge_SetObjectEnvMap(uint32_t (*envMapTexture)());

// Builds the object's first level from an object image and sets its drawing
// values as a fresh load leaves them (list links are kept). 0 with the reason
// reported, and the object unchanged, when the image is refused or memory
// runs out.
bool ge_ObjectBuild(GE_OBJECT* object, const void* image, uint32_t size);
// Loads the file whole through the handler and builds the object from it.
// "ge_ObjectLoad: UGP007::Load() FAILED!" when the file cannot be loaded.
uint32_t ge_ObjectLoad(UGP007_FileHandler* handler, GE_OBJECT* object, const char* name);
// A new object filled from the file; on failure the object is deleted again
// and the object count is as it was.
uint32_t ge_ObjectCreateLoad(UGP007_FileHandler* handler, uint32_t* handle, const char* name);

// Fills a world from a world image: colours, the grid with its cells and
// their objects, and the texture names. The world must have no grid yet.
// A refused image (or one without a grid) leaves the world as it was.
bool ge_WorldLoad(GE_WORLD* world, const void* image, uint32_t size);
// A new world loaded from the file; on failure the world is deleted again.
uint32_t ge_WorldCreateLoad(UGP007_FileHandler* handler, uint32_t* handle, const char* name);

// Name i of a block of zero-terminated names; null when the block holds fewer.
const char* ge_TextureNameAt(const char* block, uint32_t blockSize, uint32_t index);
