// Object and world packages: PDI packages whose member "index.toc" says what
// they hold (one world, one object, or objects with levels of detail and
// children), loaded into the scene engine; and worlds whose lighting
// variants 2 to 4 are stored as XOR deltas against variant 1.
#pragma once
#include "scene/records.h"

#include <cstdint>
#include <string>
#include <vector>

enum : uint32_t {
    PI_INDEX_MAGIC = 0x434F5450, // "PTOC" read as a little-endian word
    PI_INDEX_HEADER = 8,
    PI_INDEX_ENTRY = 54,
    PI_INDEX_NAME = 48,
    PI_INDEX_CHECKSUM_BASE = 0xFF33EE44,
};

// Entry kinds: of entry 0, and of the further entries of a hierarchy.
enum : uint16_t {
    PI_KIND_HIERARCHY = 0,
    PI_KIND_GROUP = 1,
    PI_KIND_OBJECT = 3,
    PI_KIND_WORLD = 7,
    PI_KIND_SINGLE = 8,
};

struct PiIndexEntry {
    uint16_t kind = 0;
    uint32_t switchValue = 0; // an object's level-of-detail switch distance
    std::string name;         // member of a world or object entry, at most 47 characters
    // A group's placement of its object.
    GE_VECTOR position{}, direction{}, up{};
};

class UGP007_FileHandler;

// How a load makes the textures of what it loads: the scene textures'
// makers (scene_draw/textures.h), which the engine's start installs (ge_Init) and
// its end takes away, so that loading a package needs nothing of the drawing
// side. Unset, a load builds the records alone, without textures, as a
// program that draws nothing needs them. All four, or none.
struct PI_TEXTURE_HOOKS {
    bool (*objectTexturesAndInit)(UGP007_FileHandler* handler, uint32_t object, const char* folder) = nullptr;
    bool (*worldTexturesAndIndex)(UGP007_FileHandler* handler, uint32_t world, const char* folder) = nullptr;
    bool (*worldTextures)(UGP007_FileHandler* handler, GE_WORLD* world, const char* folder,
                          uint32_t variant) = nullptr;
    uint32_t (*worldIndexTextures)(GE_WORLD* world) = nullptr;
};
// Null: none.
void pi_SetTextureHooks(const PI_TEXTURE_HOOKS* hooks);

// 1 on success (also when the index names nothing loadable) with an object
// or world handle, or 0 for none.
uint32_t pi_LoadObject(const char* package, uint32_t* handle);
// Light 1 to 4: "01.XW" with the delta "%02ld.XW" of the light applied.
bool pi_LoadWorld(const char* package, uint32_t light, uint32_t* handle);
// Applies an XOR-delta stream onto the destination; the bytes of the
// destination covered, or 0 for an empty stream and for one that would read
// past its end or cover more than the destination's size.
uint32_t pi_RleXorDecode(const void* source, uint32_t sourceLength, void* destination, uint32_t destinationSize);

// The writers: an index with its checksum, and the delta that turns the base
// into the variant (both the same size).
std::vector<uint8_t> pi_WriteIndex(const std::vector<PiIndexEntry>& entries);
std::vector<uint8_t> pi_RleXorEncode(const std::vector<uint8_t>& base, const std::vector<uint8_t>& variant);
