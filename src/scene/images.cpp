/*
 * Builds objects and worlds from binary images, checking offsets, counts and indices against the
 * image before they are used. The parts are read into newly allocated records, and these replace
 * what the object or world held once the whole image has been accepted. A failing step notes its
 * cause in a Failure and returns false up the chain; ge_ObjectBuild and ge_WorldLoad then report
 * it and free the partial result. The load functions put file handling round these builders, and
 * the create-and-load ones also make the record and delete it again when loading fails.
 */
#include "scene/images.h"

#include "foundation/byte_io.h"
#include "foundation/error_reporter.h"
#include "foundation/file_handler.h"
#include "foundation/memory.h"
#include "scene/engine.h"
#include "scene/engine_detail.h"
#include "scene/objects.h"
#include "scene/tmat3.h"
#include "scene/worlds.h"

#include <cmath>
#include <cstring>

namespace {

// The environment map's texture number, from the textures' module once the
// program gives it a source (ge_SetEnvMapSource); null: objects carry none.
uint32_t (*g_imagesEnvMap)() = nullptr;

// Decides how readPolygons treats flags, colours and texture coordinates, which differ between the
// two image types.
enum class Kind { Object, World };

// The texts of one loader: its name for damage reports and its allocation messages.
struct Texts {
    // A prefix that report joins with the reason of the failure; the others are whole messages.
    const char* damaged;
    const char* level;
    const char* vertices;
    const char* normals;
    const char* planes;
    const char* triangles;
};

const Texts kObjectTexts = {
    "ge_ObjectLoad: Image is damaged: ",
    "ge_ObjectLoad: Couldn't Allocate mem for struct GE_OBJECT_DATA.",
    "ge_ObjectLoad: Couldn't Allocate mem for Vertices.",
    "ge_ObjectLoad: Couldn't Allocate mem for Normals.",
    "ge_ObjectLoad: Couldn't allocate mem for Planes.",
    "ge_ObjectLoad: Couldn't Allocate mem for Triangles.",
};

const Texts kWorldTexts = {
    "ge_WorldLoad: Image is damaged: ",
    "ge_WorldLoad: Couldn't allocate mem for struct GE_OBJECT_DATA.",
    "ge_WorldLoad: Couldn't allocate mem for Vertices.",
    "ge_WorldLoad: Couldn't allocate mem for Normals.",
    "ge_WorldLoad: Couldn't allocate mem for Planes.",
    "ge_WorldLoad: Couldn't allocate mem for Triangles.",
};

// Offsets and sizes read from an image: byte ranges that must lie inside it.
bool inside(uint64_t offset, uint64_t bytes, uint64_t size) { return offset <= size && bytes <= size - offset; }

// A failed build: the reason for a damaged image, or an allocation message.
struct Failure {
    // One of the two is set by a failing step: message by outOfMemory, reason by imagesRefuse.
    const char* message = nullptr;
    const char* reason = nullptr;
};

// Returns false so that a check can record its reason and leave the builder in one statement.
bool imagesRefuse(Failure& f, const char* reason)
{
    f.reason = reason;
    return false;
}

bool outOfMemory(Failure& f, const char* message)
{
    f.message = message;
    return false;
}

// A Failure with neither text set logs nothing.
void report(const Failure& f, const Texts& texts)
{
    if (f.reason)
        LOG_ERROR(texts.damaged, f.reason);
    else if (f.message)
        LOG_ERROR(f.message);
}

// How many whole names the block holds; the count asked for must not be more.
uint32_t namesIn(const uint8_t* block, uint32_t size)
{
    uint32_t names = 0;
    // A name counts by its closing zero, so bytes after the last zero are not a name: "a", 0, "b"
    // holds one.
    for (uint32_t i = 0; i < size; ++i)
        names += block[i] == 0;
    return names;
}

// Copies a texture-name block out of the image. Empty block: nothing.
bool readNames(ByteReader& r, uint32_t count, uint32_t offset, uint32_t size, char** names, uint32_t* namesSize,
               uint32_t* namesCount, Failure& f, const char* allocMessage)
{
    // The header's count is ignored here and the outputs stay as they were.
    if (!size)
        return true;
    if (!inside(offset, size, r.size()))
        return imagesRefuse(f, "texture names outside the image");
    const uint8_t* block = r.data() + offset;
    if (count > namesIn(block, size))
        return imagesRefuse(f, "fewer texture names than counted");
    *names = ge_AllocArray<char>(size);
    if (!*names)
        return outOfMemory(f, allocMessage);
    // The block is copied whole, with whatever follows the counted names.
    std::memcpy(*names, block, size);
    *namesSize = size;
    *namesCount = count;
    return true;
}

// Copies count points of 3 f32 from the image into an array of count + spare entries.
bool readPoints(ByteReader& r, uint32_t offset, uint32_t count, uint64_t bytes, GE_VECTOR** out, Failure& f,
                const char* allocMessage, const char* what)
{
    // The offset must lie within the image or at its end even for no points, as an empty range
    // beyond the end is refused too.
    if (!inside(offset, bytes, r.size()))
        return imagesRefuse(f, what);
    *out = ge_AllocArray<GE_VECTOR>(bytes / 12 + 1);
    if (!*out)
        return outOfMemory(f, allocMessage);
    // This moves the shared reader away from the header or record being read, so callers fetch the
    // fields they need before they ask for points.
    r.seek(offset);
    for (uint32_t i = 0; i < count; ++i) {
        GE_VECTOR& v = (*out)[i];
        v.x = r.f32le();
        v.y = r.f32le();
        v.z = r.f32le();
    }
    return r.ok() || imagesRefuse(f, what);
}

// A world object's vertices or normals: none when their byte size is 0,
// whatever the count says.
bool worldPoints(ByteReader& r, uint32_t count, uint32_t offset, uint32_t bytes, GE_VECTOR** out, uint32_t* outCount,
                 Failure& f, const char* allocMessage, const char* tooMany, const char* outside)
{
    if (!bytes)
        return true;
    // The product is taken in 64 bits so that a huge count cannot wrap and pass. The byte size may
    // be larger than the count needs; the array is then sized by the bytes and filled up to the
    // count.
    if (count > GE_IMAGE_MAX_VERTICES || uint64_t(count) * 12 > bytes)
        return imagesRefuse(f, tooMany);
    if (!readPoints(r, offset, count, bytes, out, f, allocMessage, outside))
        return false;
    *outCount = count;
    return true;
}

// Red 0x11, green 0x22, blue 0x33 and alpha 0xFF give 0xFF112233.
uint32_t packColour(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha)
{
    return uint32_t(alpha) << 24 | uint32_t(red) << 16 | uint32_t(green) << 8 | blue;
}

// World texture coordinates are moved by whole units so the largest lies
// below 2.
void shiftIntoRange(float* a, float* b, float* c)
{
    // The same whole number is taken from the three corners, which keeps their distances. For 3.2,
    // 3.9 and 2.5 the largest gives trunc(2.9) = 2, so they become 1.2, 1.9 and 0.5. Negative
    // values move up: a largest of -3.5 gives -4 and ends at 0.5.
    const float most = std::fmax(*a, std::fmax(*b, *c));
    // An infinite or undefined result would spoil the three values, so they are left as they are.
    const float m = std::trunc(most - 1.0f);
    if (!std::isfinite(m))
        return;
    *a -= m;
    *b -= m;
    *c -= m;
}

// Planes and triangles of a level from its polygon records. The vertex and
// normal counts and the texture-name count of the level are already set.
bool readPolygons(ByteReader& r, uint32_t count, uint32_t offset, uint32_t nameCount, GE_OBJECT_DATA& level, Kind kind,
                  Failure& f, const Texts& texts)
{
    // The counts stay 0 until both arrays exist, so a level that fails between the two does not
    // claim entries it lacks.
    level.planeCount = level.triangleCount = 0;
    if (!count)
        return true;
    // Every record is at least 56 bytes apart and the last must hold 108.
    if (!inside(offset, uint64_t(count - 1) * GE_IMAGE_POLYGON_BASE + GE_IMAGE_POLYGON_READ, r.size()))
        return imagesRefuse(f, "polygons outside the image");
    level.planes = ge_AllocArray<GE_PLANE>(uint64_t(count) + 1);
    if (!level.planes)
        return outOfMemory(f, texts.planes);
    level.triangles = ge_AllocArray<GE_TRIANGLE>(uint64_t(count) + 1);
    if (!level.triangles)
        return outOfMemory(f, texts.triangles);
    // From here the arrays are counted in full although their entries are still being filled; a
    // refusal below leaves the level to be freed by the caller, not drawn.
    level.planeCount = level.triangleCount = count;
    // Kept in 64 bits because a record's n comes from the image and may push the position past 32
    // bits before the next check refuses it.
    uint64_t at = offset;
    for (uint32_t i = 0; i < count; ++i) {
        // The check before the loop assumed the shortest spacing. Records with a larger n lie
        // further apart, so the real position is tested again.
        if (!inside(at, GE_IMAGE_POLYGON_READ, r.size()))
            return imagesRefuse(f, "a polygon record outside the image");
        r.seek(size_t(at) + 4);
        GE_PLANE& plane = level.planes[i];
        plane.a = r.f32le();
        plane.b = r.f32le();
        plane.c = r.f32le();
        plane.d = r.f32le();
        r.seek(size_t(at) + 24);
        uint32_t vertex[3], normal[3];
        for (uint32_t& v : vertex)
            v = r.u32le();
        for (uint32_t& n : normal)
            n = r.u32le();
        // Used at the end of the loop to find the next record. The fields below are read at fixed
        // places whatever n is, so with n = 0 they overlap the following record.
        const uint32_t extra = r.u32le();
        r.seek(size_t(at) + 56);
        const uint32_t flags = r.u32le();
        r.seek(size_t(at) + 68);
        uint8_t colour[3][4];
        r.bytes(colour, sizeof colour);
        // The index is the low 16 bits of the word; the upper half is dropped.
        const uint32_t name = r.u32le() & 0xFFFF;
        GE_TRIANGLE& t = level.triangles[i];
        for (GE_UV& uv : t.uv) {
            uv.u = r.f32le();
            uv.v = r.f32le();
        }
        // Tested before the values are used, so a short read cannot supply indices.
        if (!r.ok())
            return imagesRefuse(f, "a polygon record outside the image");
        for (int k = 0; k < 3; ++k) {
            // Besides keeping later lookups within the arrays, this makes the 16-bit casts below
            // lossless, since the counts were limited to 2000 earlier.
            if (vertex[k] >= level.vertexCount)
                return imagesRefuse(f, "a vertex index beyond the vertices");
            if (normal[k] >= level.normalCount)
                return imagesRefuse(f, "a normal index beyond the normals");
            t.vertex[k] = uint16_t(vertex[k]);
            t.normal[k] = uint16_t(normal[k]);
        }
        // An index equal to the count names no texture (the spare entry).
        if (name > nameCount)
            return imagesRefuse(f, "a texture-name index beyond the names");
        // Planes and triangles are made in pairs, one of each per record, so they share the index.
        t.plane = i;
        t.textureName = uint16_t(name);
        if (kind == Kind::Object) {
            // Four known bits are kept from the image and the rest cleared. A wrapped triangle
            // ignores its stored colours and gets 0xA0 in each channel.
            t.flags = flags & (GE_TRIANGLE_OPAQUE | GE_TRIANGLE_KEYED | GE_TRIANGLE_WRAPPED | GE_TRIANGLE_REFLECTIVE);
            for (int k = 0; k < 3; ++k)
                t.colour[k] = (flags & GE_TRIANGLE_WRAPPED)
                                  ? 0xA0A0A0A0u
                                  : packColour(colour[k][0], colour[k][1], colour[k][2], colour[k][3]);
        } else {
            // The record's flags word has no effect on a world triangle, which is opaque whatever
            // the image says.
            t.flags = GE_TRIANGLE_OPAQUE;
            for (int k = 0; k < 3; ++k)
                t.colour[k] = packColour(colour[k][0], colour[k][1], colour[k][2], colour[k][3]);
            shiftIntoRange(&t.uv[0].u, &t.uv[1].u, &t.uv[2].u);
            shiftIntoRange(&t.uv[0].v, &t.uv[1].v, &t.uv[2].v);
        }
        // With n = 1 the next record starts 56 + 52 = 108 bytes on.
        at += GE_IMAGE_POLYGON_BASE + uint64_t(extra) * GE_IMAGE_POLYGON_STEP;
    }
    return true;
}

// Fills an empty level in an order that matters: the header fields first, as later reads move the
// reader, then points and names, and the polygons last because their indices are checked against
// those counts. On false the level may be partly filled and stays the caller's to free.
bool buildObjectLevel(ByteReader& r, GE_OBJECT_DATA* level, Failure& f)
{
    r.seek(28);
    const uint32_t polygons = r.u32le();
    const uint32_t polygonOffset = r.u32le();
    r.seek(40);
    const uint32_t vertices = r.u32le();
    const uint32_t vertexOffset = r.u32le();
    r.seek(52);
    const uint32_t normals = r.u32le();
    const uint32_t normalOffset = r.u32le();
    r.seek(64);
    const uint32_t nameCount = r.u32le();
    const uint32_t nameOffset = r.u32le();
    const uint32_t nameSize = r.u32le();
    if (!r.ok())
        return imagesRefuse(f, "a short header");
    // Checked before allocation, which also keeps the indices within 16 bits.
    if (vertices > GE_IMAGE_MAX_VERTICES || normals > GE_IMAGE_MAX_VERTICES)
        return imagesRefuse(f, "more than 2000 vertices or normals");
    if (!readPoints(r, vertexOffset, vertices, uint64_t(vertices) * 12, &level->vertices, f, kObjectTexts.vertices,
                    "vertices outside the image"))
        return false;
    if (!readPoints(r, normalOffset, normals, uint64_t(normals) * 12, &level->normals, f, kObjectTexts.normals,
                    "normals outside the image"))
        return false;
    // Set once both arrays are in place, and before readPolygons, which compares against them.
    level->vertexCount = vertices;
    level->normalCount = normals;
    if (!readNames(r, nameCount, nameOffset, nameSize, &level->textureNames, &level->textureNamesSize,
                   &level->textureNameCount, f, "ge_ObjectLoad: Couldn't Allocate mem for TextureNames."))
        return false;
    return readPolygons(r, polygons, polygonOffset, level->textureNameCount, *level, Kind::Object, f, kObjectTexts);
}

// Sprites of a world object, their colours scaled by the world's light.
bool readSprites(ByteReader& r, uint32_t count, uint32_t offset, uint32_t nameCount, const GE_WORLD& world,
                 GE_OBJECT_DATA& level, Failure& f)
{
    if (!count)
        return true;
    if (!inside(offset, uint64_t(count) * GE_IMAGE_SPRITE, r.size()))
        return imagesRefuse(f, "sprites outside the image");
    float factor[3];
    const float light[3] = {world.lightColour.r, world.lightColour.g, world.lightColour.b};
    const float ambient[3] = {world.ambient.r, world.ambient.g, world.ambient.b};
    for (int k = 0; k < 3; ++k) {
        // Gives the share of each channel that survives, held to 0..1. A light of 2.5 with an
        // ambient of 0.25 makes 0.25 + 0.25 = 0.5, so a stored channel of 200 becomes 100.
        const float v = light[k] * 0.1f + ambient[k];
        factor[k] = !(v > 0) ? 0 : v > 1 ? 1 : v; // a colour that is not a number lights nothing
    }
    level.sprites = ge_AllocArray<GE_SPRITE>(count);
    if (!level.sprites)
        return outOfMemory(f, "ge_WorldLoad: Couldn't allocate mem for Spritess.");
    level.spriteCount = count;
    r.seek(offset);
    for (uint32_t i = 0; i < count; ++i) {
        GE_SPRITE& s = level.sprites[i];
        s.word = r.u32le();
        s.position.x = r.f32le();
        s.position.y = r.f32le();
        s.position.z = r.f32le();
        s.size[0] = r.f32le();
        s.size[1] = r.f32le();
        uint32_t colour = r.u32le();
        s.textureName = r.u32le();
        r.skip(4);
        // As with polygons, an index equal to the count is accepted and names no texture.
        if (s.textureName > nameCount)
            return imagesRefuse(f, "a sprite's texture-name index beyond the names");
        // Scales the three low bytes and leaves the top one, the alpha, untouched. The product is
        // cut to a whole number and cannot pass 255, as the factor is at most 1.
        for (int k = 0; k < 3; ++k) {
            const uint32_t shift = 8 * uint32_t(k);
            const uint32_t byte = uint32_t(float((colour >> shift) & 0xFF) * factor[k]);
            colour = (colour & ~(0xFFu << shift)) | (byte & 0xFF) << shift;
        }
        s.colour = colour;
        // Sprites are linked in image order within the one array, so the links last as long as the
        // array does and the last one ends the chain.
        s.next = i + 1 < count ? &level.sprites[i + 1] : nullptr;
    }
    return r.ok() || imagesRefuse(f, "sprites outside the image");
}

// Reads a fixed-size object record, hangs the new object in its grid cell and fills its single
// level. The record is read completely before the object is allocated, because the point, polygon
// and sprite readers move the reader elsewhere.
bool buildWorldObject(ByteReader& r, uint64_t at, GE_GRID& grid, const GE_WORLD& world, Failure& f)
{
    r.seek(size_t(at) + 4);
    const uint32_t column = r.u32le();
    const uint32_t row = r.u32le();
    GE_VECTOR centre;
    centre.x = r.f32le();
    centre.y = r.f32le();
    centre.z = r.f32le();
    const float radius = r.f32le();
    const uint32_t polygons = r.u32le();
    const uint32_t polygonOffset = r.u32le();
    r.skip(4);
    const uint32_t vertices = r.u32le();
    const uint32_t vertexOffset = r.u32le();
    const uint32_t vertexBytes = r.u32le();
    const uint32_t normals = r.u32le();
    const uint32_t normalOffset = r.u32le();
    const uint32_t normalBytes = r.u32le();
    const uint32_t sprites = r.u32le();
    const uint32_t spriteOffset = r.u32le();
    const uint32_t spritesPresent = r.u32le();
    if (!r.ok())
        return imagesRefuse(f, "an object record outside the image");
    // Must come before the cell is looked up, since the column and row index straight into the
    // cell array.
    if (column >= grid.cellsAcross || row >= grid.cellsDown)
        return imagesRefuse(f, "an object outside the grid");
    auto* object = ge_AllocArray<GE_OBJECT>(1);
    if (!object)
        return outOfMemory(f, "ge_WorldLoad: Couldn't allocate mem for struct GE_OBJECT.");
    // Placed at once, so a later failure frees it with the grid.
    GE_SEGMENT* cell = &grid.cells[uint64_t(row) * grid.cellsAcross + column];
    object->kindFlags = GE_OBJECT_STATIC;
    object->sphereCentre = centre;
    object->sphereRadius = radius;
    tmat3_Identity(&object->transform);
    object->cell = cell;
    // The object goes in at the head of the cell's list, so objects later in the image come first.
    // The old head needs its back link set before the head changes.
    object->next = cell->staticObjects;
    if (cell->staticObjects)
        cell->staticObjects->previous = object;
    cell->staticObjects = object;
    auto* level = ge_AllocArray<GE_OBJECT_DATA>(1);
    if (!level)
        return outOfMemory(f, kWorldTexts.level);
    // Attached while still empty, so that a failure in the reads below leaves it reachable for
    // freeing through the object.
    object->lod = level;
    // These set the counts that readPolygons needs, so they come before it.
    if (!worldPoints(r, vertices, vertexOffset, vertexBytes, &level->vertices, &level->vertexCount, f,
                     kWorldTexts.vertices, "more than 2000 vertices or more than their bytes hold",
                     "vertices outside the image") ||
        !worldPoints(r, normals, normalOffset, normalBytes, &level->normals, &level->normalCount, f,
                     kWorldTexts.normals, "more than 2000 normals or more than their bytes hold",
                     "normals outside the image"))
        return false;
    if (!readPolygons(r, polygons, polygonOffset, grid.textureNameCount, *level, Kind::World, f, kWorldTexts))
        return false;
    // A presence word of 0 skips the sprites and ignores their count and offset.
    return !spritesPresent || readSprites(r, sprites, spriteOffset, grid.textureNameCount, world, *level, f);
}

// Checks the header and the extent of the grid and object records first, then builds the grid, its
// cells, the names and finally the objects. The world is passed along for its light colours, which
// have to be set by then.
bool buildGrid(ByteReader& r, GE_WORLD& world, GE_GRID** out, Failure& f)
{
    r.seek(52);
    const uint32_t gridPresent = r.u32le();
    const uint32_t gridOffset = r.u32le();
    r.seek(64);
    const uint32_t objects = r.u32le();
    const uint32_t objectOffset = r.u32le();
    r.seek(76);
    const uint32_t nameCount = r.u32le();
    const uint32_t nameOffset = r.u32le();
    const uint32_t nameSize = r.u32le();
    if (!r.ok())
        return imagesRefuse(f, "a short header");
    if (!gridPresent)
        return imagesRefuse(f, "no grid");
    if (!inside(gridOffset, GE_IMAGE_GRID_HEADER, r.size()))
        return imagesRefuse(f, "the grid header outside the image");
    // Covers the records as one range, so the loop at the end can step through them without
    // testing each position.
    if (!inside(objectOffset, uint64_t(objects) * GE_IMAGE_WORLD_OBJECT, r.size()))
        return imagesRefuse(f, "object records outside the image");
    r.seek(gridOffset);
    const uint32_t across = r.u32le();
    const uint32_t down = r.u32le();
    // A 32-bit product could wrap: 65536 by 65536 would come out as 0. In 64 bits it is seen as
    // too large.
    const uint64_t cells = uint64_t(across) * down;
    if (!cells || cells > GE_IMAGE_MAX_CELLS)
        return imagesRefuse(f, "a grid of no cells or too many");
    // Passed to the caller as soon as it exists, so that after a later failure ge_WorldLoad can
    // free it with whatever it holds.
    auto* grid = ge_AllocArray<GE_GRID>(1);
    if (!grid)
        return outOfMemory(f, "ge_WorldLoad: Couldn't allocate mem for struct GE_GRID.");
    *out = grid;
    grid->cellsAcross = across;
    grid->cellsDown = down;
    grid->cellWidth = r.f32le();
    grid->cellDepth = r.f32le();
    for (GE_VECTOR* corner : {&grid->firstCorner, &grid->secondCorner}) {
        corner->x = r.f32le();
        corner->y = r.f32le();
        corner->z = r.f32le();
    }
    grid->cells = ge_AllocArray<GE_SEGMENT>(cells);
    if (!grid->cells)
        return outOfMemory(f, "ge_WorldLoad: Couldn't allocate mem for GE_SEGMENT Pointers.");
    // The names come first here: the polygons' name indices are checked against them.
    if (!readNames(r, nameCount, nameOffset, nameSize, &grid->textureNames, &grid->textureNamesSize,
                   &grid->textureNameCount, f, "ge_WorldLoad: Couldn't allocate mem for TextureNames."))
        return false;
    for (uint32_t i = 0; i < objects; ++i)
        if (!buildWorldObject(r, objectOffset + uint64_t(i) * GE_IMAGE_WORLD_OBJECT, *grid, world, f))
            return false;
    return true;
}

// Loads the file whole through the handler, builds from it and frees it;
// a file that cannot be loaded is reported with the message and the name,
// or as a trace without one.
template <typename Build>
uint32_t builtFromFile(UGP007_FileHandler* handler, const char* name, const char* message, Build build)
{
    uint32_t size = 0;
    void* image = handler->LoadFile(name, &size);
    if (!image) {
        if (message)
            LOG_ERROR(message, name);
        else
            LOG_TRACE();
        return 0;
    }
    // The buffer is released straight after the build, whether it worked or not, so what is built
    // must copy its data and keep no pointer into the image.
    const uint32_t built = build(image, size);
    handler->FreeBuffer(image);
    return built;
}

// A new record filled by the load; on failure it is deleted again, so the
// engine holds what it held before.
template <typename Record, typename Load>
bool createLoaded(uint32_t* handle, uint32_t (*create)(uint32_t*), uint32_t (*get)(Record**, uint32_t),
                      uint32_t (*remove)(uint32_t&), Load load)
{
    // The caller's handle is written at the very end and keeps its value when creation or loading
    // fails.
    uint32_t made = 0;
    Record* record = nullptr;
    if (!create(&made) || !get(&record, made)) {
        LOG_TRACE();
        return false;
    }
    if (!load(record)) {
        LOG_TRACE();
        remove(made);
        return false;
    }
    *handle = made;
    return true;
}

} // namespace

// Steps over index names by their closing zeros, staying within the block. In "ab", 0, "c", 0
// index 1 gives "c", and index 2 lands at the block's end and gives null.
const char* ge_TextureNameAt(const char* block, uint32_t blockSize, uint32_t index)
{
    if (!block)
        return nullptr;
    uint32_t at = 0;
    for (uint32_t i = 0; i < index; ++i) {
        const void* end = std::memchr(block + at, 0, blockSize - at);
        if (!end)
            return nullptr;
        at = uint32_t(static_cast<const char*>(end) - block) + 1;
        if (at >= blockSize)
            return nullptr;
    }
    // The name asked for must also have its zero inside the block, so the returned pointer can be
    // read as an ordinary string. It points into the block and is valid as long as that is.
    return at < blockSize && std::memchr(block + at, 0, blockSize - at) ? block + at : nullptr;
}

// The source is asked anew at each object build, so a change reaches objects built afterwards and
// not those that exist.
void ge_SetObjectEnvMap(uint32_t (*envMapTexture)()) { g_imagesEnvMap = envMapTexture; }

// Builds a complete level on the side before touching the object. A refused image therefore leaves
// the object with its old levels and settings, while an accepted one resets its drawing state,
// colour, sphere and transform.
bool ge_ObjectBuild(GE_OBJECT* object, const void* image, uint32_t size)
{
    if (!object || !image) {
        LOG_NULL_ARG();
        return false;
    }
    // Every object reflects the one environment map, loaded before anything else.
    const uint32_t envMap = g_imagesEnvMap ? g_imagesEnvMap() : 0;
    Failure f;
    ByteReader r(image, size);
    auto* level = ge_AllocArray<GE_OBJECT_DATA>(1);
    if (!level) {
        LOG_ERROR(kObjectTexts.level);
        return false;
    }
    if (size < GE_IMAGE_OBJECT_HEADER) {
        imagesRefuse(f, "a short header");
    } else if (buildObjectLevel(r, level, f)) {
        // buildObjectLevel left the reader among the polygons, so it is sent back to the bounding
        // sphere at 12.
        r.seek(12);
        GE_VECTOR centre;
        centre.x = r.f32le();
        centre.y = r.f32le();
        centre.z = r.f32le();
        const float radius = r.f32le();
        // The old levels go now that the new one is finished; freeing them earlier would leave
        // nothing to fall back on.
        ge_ObjectFreeLevels(object);
        object->lod = level;
        object->kindFlags = GE_OBJECT_MOVABLE;
        object->clipFlags = 0;
        object->level = 0;
        object->owned = 0;
        object->ownerIndex = 0;
        object->paramPositive = 1.0f;
        object->colour = {255.0f, 255.0f, 255.0f};
        object->userPointer = nullptr;
        object->paramUnit = 0;
        for (uint32_t& t : object->extraTexture)
            t = 0;
        // Comes after the loop that clears the extra textures, which would otherwise wipe it.
        object->extraTexture[3] = envMap;
        object->textureU = object->textureV = 0.5f;
        object->sphereCentre = centre;
        object->sphereRadius = radius;
        tmat3_Identity(&object->transform);
        return true;
    }
    // The level was not attached to the object, so it has to be freed here.
    report(f, kObjectTexts);
    ge_LevelFree(level);
    return false;
}

uint32_t ge_ObjectLoad(UGP007_FileHandler* handler, GE_OBJECT* object, const char* name)
{
    if (!handler || !object || !name) {
        LOG_NULL_ARG();
        return 0;
    }
    return builtFromFile(handler, name, "ge_ObjectLoad: UGP007::Load() FAILED!",
                         [=](const void* image, uint32_t size) { return ge_ObjectBuild(object, image, size); });
}

// The new object is handed to ge_ObjectLoad by pointer, and the caller gets its handle after the
// image has been accepted.
uint32_t ge_ObjectCreateLoad(UGP007_FileHandler* handler, uint32_t* handle, const char* name)
{
    if (!handler || !handle || !name) {
        LOG_NULL_ARG();
        return 0;
    }
    return createLoaded(handle, ge_ObjectCreate, ge_ObjectGetPointer, ge_ObjectDelete,
                        [=](GE_OBJECT* object) { return ge_ObjectLoad(handler, object, name); });
}

// Replaces the world's lights and grid with those of the image. The lights are changed before the
// grid is built and restored if that fails, while the old grid is kept until the new one is
// complete, so a refused image leaves the world as it was.
bool ge_WorldLoad(GE_WORLD* world, const void* image, uint32_t size)
{
    if (!world || !image) {
        LOG_NULL_ARG();
        return false;
    }
    ByteReader r(image, size);
    Failure f;
    if (size < GE_IMAGE_WORLD_HEADER) {
        LOG_ERROR(kWorldTexts.damaged, "a short header");
        return false;
    }
    // The colours go in first: the sprites are lit by them. They are put
    // back when the image is refused.
    const GE_RGB ambient = world->ambient, light = world->lightColour;
    const GE_VECTOR direction = world->lightDirection;
    r.seek(4);
    // Nine floats in a row: ambient, light colour and light direction.
    float c[9];
    for (float& v : c)
        v = r.f32le();
    world->ambient = {c[0], c[1], c[2]};
    world->lightColour = {c[3], c[4], c[5]};
    world->lightDirection = {c[6], c[7], c[8]};
    // The averages come from the stored values, not from the adjusted ambient below.
    const float a = (c[0] + c[1] + c[2]) / 3.0f;
    const float l = (c[3] + c[4] + c[5]) / 3.0f;
    // Brightens dim ambient light and adds the average light when ambient is the stronger. An
    // ambient of 0.25 with a light of 0.1 in each channel gives 0.5 x 0.8 + 0.1 = 0.5.
    for (float* v : {&world->ambient.r, &world->ambient.g, &world->ambient.b}) {
        *v = std::sqrt(*v) * 0.8f;
        if (a > l)
            *v += l;
    }
    GE_GRID* grid = nullptr;
    if (!buildGrid(r, *world, &grid, f)) {
        report(f, kWorldTexts);
        // The grid may be partly built at this point; its objects were linked into the cells as
        // they were made so that they go with it.
        ge_GridFree(grid);
        world->ambient = ambient;
        world->lightColour = light;
        world->lightDirection = direction;
        return false;
    }
    ge_GridFree(world->grid);
    world->grid = grid;
    world->firstListCount = 0;
    world->firstList = nullptr;
    return true;
}

uint32_t ge_WorldCreateLoad(UGP007_FileHandler* handler, uint32_t* handle, const char* name)
{
    if (!handler || !handle || !name) {
        LOG_NULL_ARG();
        return 0;
    }
    return createLoaded(handle, ge_WorldCreate, ge_WorldGetPointer, ge_WorldDelete, [=](GE_WORLD* world) {
        // With no message given, a file that cannot be loaded leaves a trace instead of an error
        // text.
        return builtFromFile(handler, name, nullptr,
                             [=](const void* image, uint32_t size) { return ge_WorldLoad(world, image, size); });
    });
}
