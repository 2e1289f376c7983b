/*
 * Reads and writes LightWave objects (LWOB, big-endian chunks) and reads scenes (LWSC, words of
 * text). Parsing first collects polygons, surfaces, objects or lights in linked lists, because
 * their number is not known beforehand, then copies them into arrays of the exact size and frees
 * the lists. A scene loads each object it names through the object loader and takes over that
 * object's arrays. A failed parse frees what it collected and leaves the result zeroed.
 */
#include "scene/lightwave.h"

#include "foundation/byte_io.h"
#include "foundation/memory.h"
#include "foundation/sim_math.h"
#include "platform/files.h"
#include "scene/lightwave_detail.h"
#include "shell/file_load.h"

#include <cstring>

using lw_detail::console;

namespace {

// Packs four letters with the first in the highest byte, as a big-endian read delivers them:
// "FORM" becomes 0x464F524D. The casts through uint8_t keep a negative char from spreading its
// sign into the other bytes.
constexpr uint32_t fourCC(const char (&id)[5])
{
    return uint32_t(uint8_t(id[0])) << 24 | uint32_t(uint8_t(id[1])) << 16 | uint32_t(uint8_t(id[2])) << 8 |
           uint32_t(uint8_t(id[3]));
}

// Gives zeroed memory, which the readers rely on for fields a file leaves out. A size of 0 gives
// null just as a failure does, so callers must check their count before they take null for lack of
// memory.
void* lightwaveAllocate(size_t size)
{
    if (size == 0 || size > UINT32_MAX)
        return nullptr;
    void* block = mem_Alloc(nullptr, uint32_t(size), 1);
    if (block)
        std::memset(block, 0, size);
    return block;
}

// Fills the four colours with full red and blue; the fourth byte of each is left as the allocation
// zeroed it.
void setMagenta(LW_SURFACE* s)
{
    for (int k = 0; k < 4; ++k) {
        s->red[k] = 255;
        s->green[k] = 0;
        s->blue[k] = 255;
    }
}

// A zero-terminated string that is not padded (the texture name of "BDIT").
void readPlainString(ByteReader* r, char* destination, size_t capacity)
{
    size_t n = 0;
    while (!r->atEnd() && r->ok()) {
        char c = char(r->u8());
        if (!c)
            break;
        // Characters that do not fit are read but dropped, so the reader still ends up behind the
        // terminator. With a capacity of 4, "abcdef" is stored as "abc" and seven bytes are
        // consumed. The capacity must be at least 1, since the terminator is written regardless.
        if (n + 1 < capacity)
            destination[n++] = c;
    }
    destination[n] = 0;
}

void readSurface(ByteReader* r, LW_SURFACE* s)
{
    lw_ReadString(r, s->name, sizeof s->name);
    // A sub-chunk header takes 6 bytes, a four-letter id and a 16-bit size, unlike the 8 bytes of
    // the outer chunks.
    while (r->remaining() >= 6 && r->ok()) {
        const uint32_t id = lw_ReadU32(r);
        const uint16_t size = lw_ReadU16(r);
        const size_t start = r->pos();
        // A size that runs past the surface is cut at its end: at start 20 with size 50 in a
        // 40-byte chunk, end is 40.
        const size_t end = start + size < r->size() ? start + size : r->size();
        ByteReader sub(r->data() + start, end - start);
        if (id == fourCC("COLR")) {
            // Four bytes make one colour, so a block of 4 bytes sets colour 0 and leaves the other
            // three at zero, while 16 bytes set all four.
            for (uint32_t k = 0; k < 4 && sub.remaining() >= 4; ++k) {
                s->red[k] = lw_ReadU8(&sub);
                s->green[k] = lw_ReadU8(&sub);
                s->blue[k] = lw_ReadU8(&sub);
                s->fourth[k] = lw_ReadU8(&sub);
            }
        } else if (id == fourCC("BDIT")) {
            s->flags |= LW_SURFACE_BDIT;
            sub.skip(1);
            readPlainString(&sub, s->texture, sizeof s->texture);
            sub.skip(6);
            for (auto& pair : s->pairs) {
                pair[0] = lw_ReadU8(&sub);
                pair[1] = lw_ReadU8(&sub);
            }
        }
        // Goes to the end the header gave, however much was read above, so an unknown id is
        // stepped over and a partly read block cannot shift the next one.
        r->seek(end);
    }
}

// Freeing the items is enough here, because polygons and surfaces hold their data inline and own
// no further blocks.
void freeCollected(LW_LIST* polygons, LW_LIST* surfaces)
{
    lw_ListFreeAll(polygons);
    lw_ListFreeAll(surfaces);
}

// Mirrors lw_ReadString: the name, its terminator, and one more zero when the total is odd. From
// an even position, "Red" takes 4 bytes and "Blue" takes 6.
void writeName(ByteWriter& w, const char* name)
{
    const size_t length = strnlen(name, LW_NAME_SIZE - 1);
    w.bytes(name, length);
    w.u8(0);
    if (w.size() & 1)
        w.u8(0);
}

// Starts a chunk and returns where its size goes.
size_t beginChunk(ByteWriter& w, const char (&id)[5])
{
    w.u32be(fourCC(id));
    w.u32be(0);
    return w.size() - 4;
}

// The size covers only what follows the size field: with the field at 16 and the writer at 28, 28
// - 16 - 4 gives 8.
void endChunk(ByteWriter& w, size_t sizeAt) { w.patchU32be(sizeAt, uint32_t(w.size() - sizeAt - 4)); }

} // namespace

// ---- the collecting list ----------------------------------------------------

void lw_ListClear(LW_LIST* list) { *list = {}; }

// Frees the nodes but not their items, which stay with whoever owns them. The next pointer is read
// before its node is freed.
void lw_ListFreeNodes(LW_LIST* list)
{
    for (LW_LISTNODE* n = list->head; n;) {
        LW_LISTNODE* next = n->next;
        mem_Free(n);
        n = next;
    }
    lw_ListClear(list);
}

// Also frees the items, so each must be a block from mem_Alloc. Arrays that an item points to are
// not followed; freeSceneLists deals with those first.
void lw_ListFreeAll(LW_LIST* list)
{
    for (LW_LISTNODE* n = list->head; n; n = n->next)
        mem_Free(n->item);
    lw_ListFreeNodes(list);
}

// On failure the list is unchanged and the item still belongs to the caller, who has to free it.
bool lw_ListAppend(LW_LIST* list, void* item)
{
    auto* node = static_cast<LW_LISTNODE*>(mem_Alloc(nullptr, sizeof(LW_LISTNODE), 1));
    if (!node)
        return false;
    node->item = item;
    node->next = nullptr;
    if (list->tail)
        list->tail->next = node;
    else
        list->head = node;
    list->tail = node;
    ++list->count;
    return true;
}

// Unlinks the first node that holds this item and frees the node, not the item. Removing the last
// node moves the tail back to the one before, or to null when the list becomes empty.
void lw_ListRemove(LW_LIST* list, void* item)
{
    LW_LISTNODE* previous = nullptr;
    for (LW_LISTNODE* n = list->head; n; previous = n, n = n->next) {
        if (n->item != item)
            continue;
        (previous ? previous->next : list->head) = n->next;
        if (list->tail == n)
            list->tail = previous;
        // A cursor on the removed node moves on to the following one, as it would otherwise point
        // at freed memory. A loop that removes the current item must therefore not call
        // lw_ListNext for it as well.
        if (list->cursor == n)
            list->cursor = n->next;
        --list->count;
        mem_Free(n);
        return;
    }
}

// The cursor lives in the list itself, so a list supports one walk at a time, and appending does
// not set it: a walk has to begin here.
void lw_ListRewind(LW_LIST* list) { list->cursor = list->head; }

void lw_ListNext(LW_LIST* list)
{
    if (list->cursor)
        list->cursor = list->cursor->next;
}

void* lw_ListItem(const LW_LIST* list) { return list->cursor ? list->cursor->item : nullptr; }

bool lw_ListAtEnd(const LW_LIST* list) { return list->cursor == nullptr; }

// Copies the items in the order they were appended; the destination needs room for count times
// itemSize bytes. The copy is shallow, so pointers inside an item are then shared with it.
void lw_ListCopy(const LW_LIST* list, void* destination, size_t itemSize)
{
    auto* out = static_cast<uint8_t*>(destination);
    for (LW_LISTNODE* n = list->head; n; n = n->next, out += itemSize)
        std::memcpy(out, n->item, itemSize);
}

// ---- big-endian reads -------------------------------------------------------

uint8_t lw_ReadU8(ByteReader* r) { return r->u8(); }

uint16_t lw_ReadU16(ByteReader* r) { return r->u16be(); }

uint32_t lw_ReadU32(ByteReader* r) { return r->u32be(); }

float lw_ReadF32(ByteReader* r) { return r->f32be(); }

// Evenness is judged by the position in this reader, which for a chunk's own reader counts from
// the start of the chunk.
void lw_ReadString(ByteReader* r, char* destination, size_t capacity)
{
    readPlainString(r, destination, capacity);
    if (r->pos() & 1)
        r->skip(1);
}

// ---- objects ----------------------------------------------------------------

bool lw_ObjectParse(LW_OBJECT* object, const uint8_t* buffer, uint32_t size)
{
    *object = {};
    // The object was zeroed without freeing anything, so arrays it still held must be freed by the
    // caller beforehand.
    LW_LIST polygons{}, surfaces{};
    ByteReader r(buffer, size);
    // The checks run from left to right, so a null or short buffer is refused before anything is
    // read. The comma reads the FORM size and drops it; the form type behind it is what gets
    // compared.
    if (!buffer || size < 12 || r.u32be() != fourCC("FORM") || (r.u32be(), r.u32be()) != fourCC("LWOB")) {
        console("lw_ObjectParse-> Not a LWOB file! \n");
        return false;
    }
    size_t namesAt = 0, namesSize = 0;
    bool outOfMemory = false;
    // The flag is tested here because the break in the polygon loop leaves only that inner loop.
    while (r.remaining() >= 8 && !outOfMemory) {
        const uint32_t id = r.u32be();
        const uint32_t chunkSize = r.u32be();
        const size_t start = r.pos();
        // A chunk that runs past the buffer ends at the buffer's end.
        const size_t end = chunkSize < r.remaining() ? start + chunkSize : r.size();
        ByteReader chunk(buffer + start, end - start);
        if (id == fourCC("PNTS")) {
            // A repeated "PNTS" replaces the earlier points, so the old array has to go first.
            mem_Free(object->points);
            object->points = nullptr;
            // A point is three floats of 4 bytes, and a partial one at the end is ignored: 30
            // bytes give 2 points.
            object->pointCount = uint32_t(chunk.size() / 12);
            if (object->pointCount) {
                object->points = static_cast<float*>(lightwaveAllocate(size_t(object->pointCount) * 12));
                if (!object->points) {
                    outOfMemory = true;
                    break;
                }
                for (uint32_t i = 0; i < object->pointCount * 3; ++i)
                    object->points[i] = lw_ReadF32(&chunk);
            }
        } else if (id == fourCC("POLS")) {
            while (chunk.remaining() >= 2) {
                const uint16_t corners = lw_ReadU16(&chunk);
                LW_POLYGON polygon{};
                polygon.count = corners;
                if (corners == 3 || corners == 4) {
                    for (uint16_t k = 0; k < corners; ++k)
                        polygon.points[k] = lw_ReadU16(&chunk);
                } else {
                    // Polygons with other corner counts are not kept, but their indices and
                    // surface number must still be passed over to reach the next record.
                    chunk.skip(2 * size_t(corners));
                }
                // The file counts surfaces from 1, the arrays from 0. A stored 1 becomes 0, while
                // a stored 0 wraps to 65535 and is left to the range check at the end.
                polygon.surface = uint16_t(lw_ReadU16(&chunk) - 1);
                // A record cut off by the end of the chunk is dropped; the complete ones before it
                // are kept.
                if (chunk.failed())
                    break;
                if (corners != 3 && corners != 4)
                    continue;
                auto* item = static_cast<LW_POLYGON*>(lightwaveAllocate(sizeof polygon));
                if (!item || !lw_ListAppend(&polygons, item)) {
                    mem_Free(item);
                    outOfMemory = true;
                    break;
                }
                *item = polygon;
            }
        } else if (id == fourCC("SRFS")) {
            // Only the place of the names is noted, since "SURF" chunks may come before or after
            // the list. They are matched once the whole file has been read.
            namesAt = start;
            namesSize = end - start;
        } else if (id == fourCC("SURF")) {
            auto* item = static_cast<LW_SURFACE*>(lightwaveAllocate(sizeof(LW_SURFACE)));
            // The zeroed item joins the list before it is filled, so from here on freeing the list
            // covers it.
            if (!item || !lw_ListAppend(&surfaces, item)) {
                mem_Free(item);
                outOfMemory = true;
                break;
            }
            readSurface(&chunk, item);
        }
        // Keeps the outer reader in step whatever the branches consumed, and passes over chunks
        // with other ids.
        r.seek(end);
    }
    if (outOfMemory) {
        freeCollected(&polygons, &surfaces);
        lw_ObjectFree(object);
        console("lw_ObjectParse-> Out of memory! \n");
        return false;
    }

    // Surfaces in the order of the name list, each the "SURF" of that name.
    uint32_t surfaceCount = 0;
    {
        // The names are walked twice: once to count them for the allocation, then again to fill
        // the array. Without a "SRFS" chunk the size is 0 and so is the count.
        ByteReader names(buffer + namesAt, namesSize);
        char name[LW_NAME_SIZE];
        while (!names.atEnd()) {
            lw_ReadString(&names, name, sizeof name);
            ++surfaceCount;
        }
    }
    object->polygonCount = polygons.count;
    object->surfaceCount = surfaceCount;
    object->polygons = static_cast<LW_POLYGON*>(lightwaveAllocate(size_t(polygons.count) * sizeof(LW_POLYGON)));
    object->surfaces = static_cast<LW_SURFACE*>(lightwaveAllocate(size_t(surfaceCount) * sizeof(LW_SURFACE)));
    // Null is normal for an array with no elements, so it counts as a failure only together with a
    // nonzero count.
    if ((polygons.count && !object->polygons) || (surfaceCount && !object->surfaces)) {
        freeCollected(&polygons, &surfaces);
        lw_ObjectFree(object);
        console("lw_ObjectParse-> Out of memory! \n");
        return false;
    }
    lw_ListCopy(&polygons, object->polygons, sizeof(LW_POLYGON));
    ByteReader names(buffer + namesAt, namesSize);
    for (uint32_t k = 0; k < surfaceCount; ++k) {
        char name[LW_NAME_SIZE];
        lw_ReadString(&names, name, sizeof name);
        LW_SURFACE* found = nullptr;
        // The first surface with the name wins, and a name listed twice gets two copies of it.
        for (lw_ListRewind(&surfaces); !lw_ListAtEnd(&surfaces) && !found; lw_ListNext(&surfaces)) {
            auto* s = static_cast<LW_SURFACE*>(lw_ListItem(&surfaces));
            if (std::strcmp(s->name, name) == 0)
                found = s;
        }
        LW_SURFACE& s = object->surfaces[k];
        if (found) {
            s = *found;
        } else {
            // A listed name without a "SURF" keeps its position, because polygons refer to
            // surfaces by position. Its entry is called "default", not by the listed name.
            std::strcpy(s.name, "default");
            setMagenta(&s);
        }
    }
    freeCollected(&polygons, &surfaces);

    // A polygon must name points and a surface that exist; an object without
    // any surface list gets its one surface from the loader.
    const uint32_t surfaceLimit = surfaceCount ? surfaceCount : 1;
    // Runs after the whole file is read, since polygons may come before the points they use. One
    // bad index refuses the entire object, so later code can index both arrays without checking
    // again.
    for (uint32_t i = 0; i < object->polygonCount; ++i) {
        const LW_POLYGON& p = object->polygons[i];
        bool bad = p.surface >= surfaceLimit;
        for (uint16_t k = 0; k < p.count; ++k)
            bad = bad || p.points[k] >= object->pointCount;
        if (bad) {
            console("lw_ObjectParse-> Polygon %u names a missing point or surface! \n", i);
            lw_ObjectFree(object);
            return false;
        }
    }
    return true;
}

bool lw_ObjectLoad(LW_OBJECT* object, const char* name)
{
    *object = {};
    uint32_t size = 0;
    void* buffer = file_Load(name, &size);
    if (!buffer)
        return false;
    const uint32_t ok = lw_ObjectParse(object, static_cast<const uint8_t*>(buffer), size);
    // The parser copied what it keeps, so the file buffer can go whether or not it succeeded.
    file_Free(buffer);
    if (!ok)
        return false;
    // Polygons of an object without a surface list carry index 0, which needs this one entry to
    // exist. Code that calls lw_ObjectParse directly must allow for a surfaceCount of 0.
    if (object->surfaceCount == 0) {
        object->surfaces = static_cast<LW_SURFACE*>(lightwaveAllocate(sizeof(LW_SURFACE)));
        if (!object->surfaces) {
            lw_ObjectFree(object);
            return false;
        }
        object->surfaceCount = 1;
        setMagenta(&object->surfaces[0]);
    }
    return true;
}

// Frees the three arrays and zeroes the record, so no count outlives its array. The LW_OBJECT
// block itself stays with the caller.
void lw_ObjectFree(LW_OBJECT* object)
{
    mem_Free(object->polygons);
    mem_Free(object->surfaces);
    mem_Free(object->points);
    *object = {};
}

// Each part written has an even length, so chunks follow one another without padding. A single
// triangle without surfaces takes 12 + 16 + 44 + 18 = 90 bytes: the FORM header, "SRFS", "PNTS"
// and "POLS".
std::vector<uint8_t> lw_ObjectEncode(const LW_OBJECT* object)
{
    ByteWriter w;
    w.u32be(fourCC("FORM"));
    w.u32be(0);
    w.u32be(fourCC("LWOB"));

    // Surface k is named at position k of the list and polygons refer to it as
    // k + 1; "Default" stands in only for an object without surfaces.
    size_t at = beginChunk(w, "SRFS");
    if (object->surfaceCount == 0)
        writeName(w, "Default");
    for (uint32_t k = 0; k < object->surfaceCount; ++k)
        writeName(w, object->surfaces[k].name);
    endChunk(w, at);

    at = beginChunk(w, "PNTS");
    for (uint32_t i = 0; i < object->pointCount * 3; ++i)
        w.f32be(object->points[i]);
    endChunk(w, at);

    at = beginChunk(w, "POLS");
    for (uint32_t i = 0; i < object->polygonCount; ++i) {
        const LW_POLYGON& p = object->polygons[i];
        const uint16_t corners = p.count == 3 ? 3 : 4;
        w.u16be(corners);
        for (uint16_t k = 0; k < corners; ++k)
            w.u16be(p.points[k]);
        // Undoes the subtraction made in parsing: index 0 is written as 1.
        w.u16be(uint16_t(p.surface + 1));
    }
    endChunk(w, at);

    for (uint32_t k = 0; k < object->surfaceCount; ++k) {
        const LW_SURFACE& s = object->surfaces[k];
        at = beginChunk(w, "SURF");
        writeName(w, s.name);
        // One colour is the usual block; all four only when the others are used.
        uint32_t colours = 1;
        // A later colour counts as used when any of its four bytes is nonzero. The file does not
        // say which colours are present, so using only the third still writes all four.
        for (uint32_t c = 1; c < 4; ++c)
            if (s.red[c] || s.green[c] || s.blue[c] || s.fourth[c])
                colours = 4;
        w.u32be(fourCC("COLR"));
        // Either 4 or 16, in the 16-bit size field of a sub-chunk.
        w.u16be(uint16_t(4 * colours));
        for (uint32_t c = 0; c < colours; ++c) {
            w.u8(s.red[c]);
            w.u8(s.green[c]);
            w.u8(s.blue[c]);
            w.u8(s.fourth[c]);
        }
        endChunk(w, at);
    }
    // The FORM size at offset 4 leaves out the id and the size field itself, so the 90-byte
    // example stores 82.
    w.patchU32be(4, uint32_t(w.size() - 8));
    return w.take();
}

uint32_t lw_ObjectSave(const char* name, const LW_OBJECT* object)
{
    const std::vector<uint8_t> bytes = lw_ObjectEncode(object);
    if (!name || files::writeFileAtomic(name, bytes.data(), bytes.size()) != files::ERR_NONE) {
        console("lw_ObjectSave-> Can't open file: %s\n", name ? name : "");
        return 0;
    }
    return 1;
}

// ---- scenes -----------------------------------------------------------------

namespace {

// One "AddLight" block; 1 when the light is to be kept.
uint32_t readLight(lw_detail::WordReader& in, LW_LIGHT* light)
{
    *light = {};
    char word[LW_NAME_SIZE];
    // Words are taken until "ShadowType", which ends the block and decides about the light: 0
    // drops it, any other number keeps it. Settings must come before that word, and a light whose
    // text ends without it is dropped.
    while (in.word(word, sizeof word)) {
        if (std::strcmp(word, "ShadowType") == 0) {
            int32_t shadow = 0;
            in.integer(&shadow);
            return shadow != 0;
        }
        if (std::strcmp(word, "LightMotion") == 0) {
            int32_t channels = 0, keys = 0;
            float heading = 0, pitch = 0, bank = 0;
            // This word and the two counts are read only to reach the numbers of the first key;
            // bank is likewise read and not used.
            in.word(word, sizeof word);
            in.integer(&channels);
            in.integer(&keys);
            in.real(&light->position[0]);
            in.real(&light->position[1]);
            in.real(&light->position[2]);
            in.real(&heading);
            in.real(&pitch);
            in.real(&bank);
            // Degrees to radians. Heading 0 and pitch 0 look along +z, heading 90 gives about (1,
            // 0, 0), and pitch 90 gives about (0, -1, 0).
            const float h = heading * 0.017453292f, p = pitch * 0.017453292f;
            light->direction[0] = sim_Sin(h) * sim_Cos(p);
            light->direction[1] = -sim_Sin(p);
            light->direction[2] = sim_Cos(h) * sim_Cos(p);
        } else if (std::strcmp(word, "LightColor") == 0) {
            int32_t r = 0, g = 0, b = 0;
            in.integer(&r);
            in.integer(&g);
            in.integer(&b);
            light->red = uint8_t(r);
            light->green = uint8_t(g);
            light->blue = uint8_t(b);
        } else if (std::strcmp(word, "LgtIntensity") == 0) {
            in.real(&light->intensity);
        } else if (std::strcmp(word, "LightRange") == 0) {
            in.real(&light->range);
        } else if (std::strcmp(word, "LightType") == 0) {
            int32_t type = 0;
            in.integer(&type);
            light->type = uint32_t(type);
        }
        // "LensFlare" and everything else: nothing to read.
    }
    return 0;
}

// Frees the arrays inside each object before the items that point to them. This is only right
// while the lists still own those arrays, that is, before they are handed to the scene.
void freeSceneLists(LW_LIST* objects, LW_LIST* lights)
{
    for (lw_ListRewind(objects); !lw_ListAtEnd(objects); lw_ListNext(objects))
        lw_ObjectFree(static_cast<LW_OBJECT*>(lw_ListItem(objects)));
    lw_ListFreeAll(objects);
    lw_ListFreeAll(lights);
}

} // namespace

bool lw_SceneParse(LW_SCENE* scene, const char* text, size_t size, LwObjectCallback callback)
{
    *scene = {};
    lw_detail::WordReader in(text, size);
    char word[LW_NAME_SIZE];
    if (!in.word(word, sizeof word) || std::strcmp(word, "LWSC") != 0) {
        console("lw_SceneLoad-> Not a LWSC file! \n");
        return false;
    }
    LW_LIST objects{}, lights{};
    bool failed = false;
    while (!failed && in.word(word, sizeof word)) {
        if (std::strcmp(word, "LoadObject") == 0) {
            char name[LW_NAME_SIZE];
            in.word(name, sizeof name);
            auto* object = static_cast<LW_OBJECT*>(lightwaveAllocate(sizeof(LW_OBJECT)));
            if (!object || !lw_ObjectLoad(object, name)) {
                console("lw_SceneLoad-> Can't load object: %s\n", name);
                // A failed load has already freed the object's arrays, so only the block is left
                // to free.
                mem_Free(object);
                failed = true;
            } else if (!lw_ListAppend(&objects, object)) {
                // The object did not get into the list, so the cleanup below would miss it; its
                // arrays and its block are freed here.
                lw_ObjectFree(object);
                mem_Free(object);
                failed = true;
            } else if (callback) {
                // The callback gets the list's item, which is freed at the end of a successful
                // parse. It must not keep this pointer; the scene holds a copy of the record with
                // the same arrays.
                callback(name, object);
            }
        } else if (std::strcmp(word, "AddLight") == 0) {
            LW_LIGHT light;
            if (readLight(in, &light)) {
                auto* item = static_cast<LW_LIGHT*>(lightwaveAllocate(sizeof light));
                if (!item || !lw_ListAppend(&lights, item)) {
                    mem_Free(item);
                    failed = true;
                } else {
                    *item = light;
                }
            }
        } else if (std::strcmp(word, "AmbientColor") == 0) {
            for (uint8_t& channel : scene->ambient) {
                int32_t v = 0;
                in.integer(&v);
                channel = uint8_t(v);
            }
        } else if (std::strcmp(word, "AmbIntensity") == 0) {
            in.real(&scene->ambientIntensity);
        }
    }
    if (!failed) {
        scene->objects = static_cast<LW_OBJECT*>(lightwaveAllocate(size_t(objects.count) * sizeof(LW_OBJECT)));
        scene->lights = static_cast<LW_LIGHT*>(lightwaveAllocate(size_t(lights.count) * sizeof(LW_LIGHT)));
        failed = (objects.count && !scene->objects) || (lights.count && !scene->lights);
    }
    if (failed) {
        // The scene's counts are still 0 here, so lw_SceneFree releases its arrays without
        // visiting their elements, and the objects' own arrays are freed just once, through the
        // list.
        freeSceneLists(&objects, &lights);
        lw_SceneFree(scene);
        return false;
    }
    lw_ListCopy(&objects, scene->objects, sizeof(LW_OBJECT));
    lw_ListCopy(&lights, scene->lights, sizeof(LW_LIGHT));
    // The counts are set only after the copies are complete, because lw_SceneFree trusts them.
    scene->objectCount = objects.count;
    scene->lightCount = lights.count;
    // The arrays now own the objects' own arrays; only the list items go.
    lw_ListFreeAll(&objects);
    // Lights own no further blocks, so freeing the items is all they need.
    lw_ListFreeAll(&lights);
    return true;
}

bool lw_SceneLoad(LW_SCENE* scene, const char* name, LwObjectCallback callback)
{
    *scene = {};
    std::vector<uint8_t> bytes;
    if (!name || files::readFile(name, &bytes) != files::ERR_NONE) {
        console("lw_SceneLoad-> Can't open file: %s\n", name ? name : "");
        return false;
    }
    // The bytes carry no terminator, so the parser is given their size.
    return lw_SceneParse(scene, reinterpret_cast<const char*>(bytes.data()), bytes.size(), callback);
}

// Lets the lights go while the objects stay. The pointer and count are cleared, so a later
// lw_SceneFree does not free them twice.
void lw_SceneFreeLights(LW_SCENE* scene)
{
    mem_Free(scene->lights);
    scene->lights = nullptr;
    scene->lightCount = 0;
}

void lw_SceneFree(LW_SCENE* scene)
{
    // The arrays inside the objects have to go before the block that holds their pointers.
    for (uint32_t i = 0; i < scene->objectCount; ++i)
        lw_ObjectFree(&scene->objects[i]);
    mem_Free(scene->objects);
    lw_SceneFreeLights(scene);
    *scene = {};
}
