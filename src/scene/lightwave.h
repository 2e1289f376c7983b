// LightWave files of the track data: objects (the IFF form "LWOB") read into a
// compact record of points, triangles and quads and surfaces, and written back;
// scenes (the text form "LWSC") with their objects, lights and ambient light.
// Problems are printed as console lines on stderr, not through the error
// reporter: these files come from the track tools.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class ByteReader;

enum : uint32_t {
    LW_NAME_SIZE = 256,
    LW_SURFACE_BDIT = 1, // the surface carries a "BDIT" block
};

struct LW_POLYGON {
    uint16_t count;     // corners, 3 or 4
    uint16_t points[4]; // the fourth 0 for a triangle
    uint16_t surface;   // from 0
};

struct LW_SURFACE {
    uint32_t flags;
    char name[LW_NAME_SIZE];
    // Four colours as planes: colour k is (red[k], green[k], blue[k], fourth[k]).
    uint8_t red[4];
    uint8_t green[4];
    uint8_t blue[4];
    uint8_t fourth[4];
    char texture[LW_NAME_SIZE];
    uint8_t pairs[4][2];
};

struct LW_OBJECT {
    uint32_t polygonCount;
    uint32_t pointCount; // 16 bits used
    uint32_t surfaceCount;
    LW_POLYGON* polygons;
    LW_SURFACE* surfaces;
    float* points; // x, y, z per point
};

struct LW_LIGHT {
    uint32_t type; // "LightType"
    uint32_t flags;
    float position[3];
    float direction[3]; // unit
    float intensity;
    float range;
    uint8_t red, green, blue;
};

struct LW_SCENE {
    uint32_t objectCount;
    LW_OBJECT* objects;
    uint32_t lightCount;
    uint8_t ambient[3]; // red, green, blue
    float ambientIntensity;
    LW_LIGHT* lights;
};

// The small pointer list the readers collect into.
struct LW_LISTNODE {
    void* item;
    LW_LISTNODE* next;
};
struct LW_LIST {
    LW_LISTNODE* cursor;
    LW_LISTNODE* head;
    LW_LISTNODE* tail;
    uint32_t count;
};

void lw_ListClear(LW_LIST* list);                  // forgets the nodes
void lw_ListFreeNodes(LW_LIST* list);              // frees the nodes and clears
void lw_ListFreeAll(LW_LIST* list);                // frees nodes and items and clears
bool lw_ListAppend(LW_LIST* list, void* item); // 0 when out of memory
void lw_ListRemove(LW_LIST* list, void* item);
void lw_ListRewind(LW_LIST* list);
void lw_ListNext(LW_LIST* list);
void* lw_ListItem(const LW_LIST* list);
bool lw_ListAtEnd(const LW_LIST* list);
// Copies every item (itemSize bytes each) into a contiguous array, in order.
void lw_ListCopy(const LW_LIST* list, void* destination, size_t itemSize);

// Big-endian reads over a moving cursor; past the end they give 0 and leave
// the reader failed.
uint8_t lw_ReadU8(ByteReader* r);
uint16_t lw_ReadU16(ByteReader* r);
uint32_t lw_ReadU32(ByteReader* r);
float lw_ReadF32(ByteReader* r);
// Copies a zero-terminated string (cut to capacity - 1) and moves past it and
// its terminator, then on to the next even position.
void lw_ReadString(ByteReader* r, char* destination, size_t capacity);

// Whole-file load through the data packages; an object without surfaces gets
// one magenta surface. False when the file cannot be read or is not an object.
bool lw_ObjectLoad(LW_OBJECT* object, const char* name);
bool lw_ObjectParse(LW_OBJECT* object, const uint8_t* buffer, uint32_t size);
void lw_ObjectFree(LW_OBJECT* object);
// The LWOB bytes of a record, and the same written to a plain file.
std::vector<uint8_t> lw_ObjectEncode(const LW_OBJECT* object);
uint32_t lw_ObjectSave(const char* name, const LW_OBJECT* object);

using LwObjectCallback = void (*)(const char* name, LW_OBJECT* object);
// Reads a scene from a plain file; the objects come from the data packages.
bool lw_SceneLoad(LW_SCENE* scene, const char* name, LwObjectCallback callback);
bool lw_SceneParse(LW_SCENE* scene, const char* text, size_t size, LwObjectCallback callback);
void lw_SceneFree(LW_SCENE* scene);
void lw_SceneFreeLights(LW_SCENE* scene);
