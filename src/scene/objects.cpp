/*
 * Creates, links, edits and deletes scene objects that callers name by handle. Public functions
 * turn the handle into a GE_OBJECT record, and the simple setters then apply a small lambda
 * through objectsChange. An object owns a list of detail levels sorted by switch distance. It has
 * a single next/previous pair, so it can sit in one list at a time: a parent's children, a world's
 * objects or a grid cell. Attaching and placing check for that first, and deletion leaves the list
 * before the record is freed. Triangle marking rebuilds a level's marked list from its triangles.
 */
#include "scene/objects.h"

#include "foundation/byte_io.h"
#include "foundation/error_reporter.h"
#include "foundation/memory.h"
#include "scene/engine.h"
#include "scene/engine_detail.h"
#include "scene/transform_family_detail.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <utility>

namespace {

constexpr float kObjectsPi = 3.14159265358979f;
constexpr uint32_t kCornerBytes = 24; // three (u, v) pairs of f32 a triangle
constexpr uint32_t kMagenta = 0xFF00FF;
constexpr uint32_t kGreyKeep = ~0x9B9B9Bu; // magenta becomes grey 0x646464
constexpr uint32_t kGrey = 0x646464;

// Accepts a null object so that callers can pass a handle lookup straight in. An index past the
// last level also ends in null.
GE_OBJECT_DATA* levelAt(GE_OBJECT* object, uint32_t index)
{
    GE_OBJECT_DATA* level = object ? object->lod : nullptr;
    for (; level && index; --index)
        level = level->next;
    return level;
}

// A copy of count records in a new block; null when there is nothing to copy
// (ok stays true) or memory ran out (ok becomes false).
template <typename T>
T* copyArray(const T* source, uint32_t count, bool& ok)
{
    // The flag ok is not set to true here, so a caller can chain many copies and test it once at
    // the end.
    if (!source || !count)
        return nullptr;
    T* copy = ge_AllocArray<T>(count);
    if (!copy) {
        ok = false;
        return nullptr;
    }
    // A bytewise copy, so T must be a plain record. A pointer inside it would still refer to the
    // source's memory.
    std::memcpy(copy, source, size_t(count) * sizeof(T));
    return copy;
}

// Unlinks the object from the list at head (next/previous links); true when
// it was there.
bool unlinkFrom(GE_OBJECT** head, GE_OBJECT* object)
{
    GE_OBJECT* before = nullptr;
    // The list is searched from its head instead of using the object's previous link. An object
    // that is not in this list therefore keeps its links, which may belong to another list.
    GE_OBJECT* o = *head;
    while (o && o != object) {
        before = o;
        o = o->next;
    }
    if (!o)
        return false;
    if (before)
        before->next = object->next;
    else
        *head = object->next;
    if (object->next)
        object->next->previous = before;
    // Cleared links leave the object ready for another list, and stop it from leading into the one
    // it left.
    object->next = nullptr;
    object->previous = nullptr;
    return true;
}

// An object without a parent keeps its next and previous links, since they may then belong to a
// world or a cell list.
void detach(GE_OBJECT* object)
{
    if (object->parent)
        unlinkFrom(&object->parent->firstChild, object);
    object->parent = nullptr;
}

// Worlds keep their extra object by pointer: it must not outlive the object.
void forgetAsExtra(const GE_OBJECT* object)
{
    // Slots count from 1 and the maximum is included. An unused slot may give no record, hence the
    // test below.
    for (uint32_t slot = 1; slot <= ge_SlotMaximum(GE_KIND_WORLD); ++slot) {
        auto* world = static_cast<GE_WORLD*>(ge_SlotRecord(GE_KIND_WORLD, slot));
        if (world && world->extraObject == object)
            world->extraObject = nullptr;
    }
}

// Frees an object record that no list holds any more.
void objectsRelease(GE_OBJECT* object)
{
    // Needed for children, which arrive here with their levels. For the object ge_ObjectDelete was
    // called on, the list is already empty and this does nothing.
    ge_ObjectFreeLevels(object);
    forgetAsExtra(object);
    // The handle has to be looked up while the record still exists. A record that has no handle
    // belongs to no slot and is freed directly.
    const uint32_t handle = ge_HandleOf(GE_KIND_OBJECT, object);
    if (handle)
        ge_SlotRelease(GE_KIND_OBJECT, ge_HandleSlot(handle));
    else
        mem_Free(object);
}

uint32_t handleOut(uint32_t* out, const GE_OBJECT* found)
{
    // On this path the caller's variable keeps its old value, so the return value has to be tested
    // before it is used.
    if (!out || !found)
        return 0;
    *out = ge_HandleOf(GE_KIND_OBJECT, found);
    return *out != 0;
}

// Object and world of two handles given in either order.
bool objectAndWorld(uint32_t first, uint32_t second, GE_OBJECT** object, GE_WORLD** world)
{
    // After the swap an object handle, if there is one, comes first. Two world handles still fail,
    // because the first is then not of the object kind.
    if (ge_HandleKind(first) == GE_KIND_WORLD)
        std::swap(first, second);
    *object = ge_HandleKind(first) == GE_KIND_OBJECT ? ge_ObjectRecord(first) : nullptr;
    *world = ge_WorldRecord(second);
    return *object && *world;
}

// Shared path of the setters: looks up the record and hands it to ge_ChangeRecord together with
// the change, whose result becomes the setter's result.
template <typename Change>
uint32_t objectsChange(uint32_t handle, Change f)
{
    return ge_ChangeRecord(ge_ObjectRecord(handle), f);
}

// The member pointer chooses the flag word, so one helper serves both stateFlags and kindFlags.
// Other bits in that word are kept.
uint32_t setBits(uint32_t handle, uint32_t GE_OBJECT::*field, uint32_t bits, bool on)
{
    return objectsChange(handle, [=](GE_OBJECT& o) { o.*field = on ? o.*field | bits : o.*field & ~bits; });
}

// The state bits asked for that are set; 0 for an invalid handle.
uint32_t testBits(uint32_t handle, uint32_t bits)
{
    GE_OBJECT* object = ge_ObjectRecord(handle);
    return object ? object->stateFlags & bits : 0;
}

// The negated comparison is what sends NaN to low; value < low would let it through.
float clamp(float value, float low, float high)
{
    if (!(value >= low)) // NaN too
        return low;
    return value > high ? high : value;
}

// Takes a single step of 1: 1.25 becomes 0.25 and -1.25 becomes -0.25, while exactly 1 or -1
// stays. A result within -1..1 therefore needs an input within -2..2.
float wrapOnce(float value)
{
    if (value < -1.0f)
        return value + 1.0f;
    if (value > 1.0f)
        return value - 1.0f;
    return value;
}

// u of a wrapped body decal corner: around the car's long axis.
float wrapU(const GE_VECTOR& v)
{
    // Shifts and scales the corner, then takes its direction, so u depends on the angle from the z
    // axis and not on distance. The corner (1, 0, -0.5) gives the direction (1, 0, 0).
    const GE_VECTOR p = gevec_Normalised({2.1f * v.x, 0.5f * v.y, v.z + 0.5f});
    const float t = std::acos(p.z) / (2.0f * kObjectsPi);
    // acos covers only half a turn, so t lies in 0..0.5 and the sign of x picks the side. For a
    // direction of (1, 0, 0) t is 0.25 and u is 0.75; for (-1, 0, 0) u is 0.25. The two sides meet
    // in a seam where u jumps between 0 and 1.
    return p.x < 0 ? t : 1.0f - t;
}

// Fills the three texture pairs of one triangle from its corner positions, keeping u continuous
// across the seam of wrapU.
void wrapPairs(const GE_OBJECT_DATA& level, const GE_TRIANGLE& t, GE_UV* uv)
{
    GE_VECTOR corner[3];
    float u[3];
    for (int k = 0; k < 3; ++k) {
        // A corner naming a vertex the level does not hold is treated as the origin, so the array
        // is not read past its end.
        corner[k] = t.vertex[k] < level.vertexCount ? level.vertices[t.vertex[k]] : GE_VECTOR{0, 0, 0};
        u[k] = wrapU(corner[k]);
    }
    // A difference above half a turn means the triangle crosses the seam. With u of 0.95, 0.05 and
    // 0.9, the 0.05 lies below 0.95 - 0.5 and becomes 1.05. Without this step the texture would
    // run backwards across nearly the whole turn.
    if (std::fabs(u[1] - u[0]) > 0.5f || std::fabs(u[2] - u[0]) > 0.5f) {
        const float most = std::fmax(u[0], std::fmax(u[1], u[2]));
        for (float& x : u)
            if (x < most - 0.5f)
                x += 1.0f;
    }
    // The factor 3 repeats the texture three times around the body. v is 0 at a height of 0.4 and
    // grows by 1.8 per unit, so a height of 0.9 gives 0.9.
    for (int k = 0; k < 3; ++k)
        uv[k] = {3.0f * u[k], (corner[k].y - 0.4f) * 1.8f};
}

// Chooses both the test in markOf and the changes markLevel makes to the triangles it marks.
enum class Marking { Colour, Flag };

// Returns the marks a triangle earns, or 0 for none, without changing it. markLevel calls it once
// to count and once to fill, so both calls must give the same answer.
uint16_t markOf(const GE_TRIANGLE& t, Marking how)
{
    uint16_t mark = 0;
    if (how == Marking::Flag) {
        if (t.flags & GE_TRIANGLE_REFLECTIVE)
            mark |= GE_MARK_REFLECTION;
        if (t.flags & GE_TRIANGLE_WRAPPED)
            mark |= GE_MARK_PAINT | GE_MARK_REFLECTION;
        return mark;
    }
    // Tested before the colours, so a reflective triangle with magenta corners gets no paint mark
    // and keeps its magenta.
    if (t.flags & GE_TRIANGLE_REFLECTIVE)
        return GE_MARK_REFLECTION;
    for (uint32_t c : t.colour)
        if ((c & 0xFFFFFF) != kMagenta)
            return 0;
    return GE_MARK_PAINT;
}

// Counts first, then fills an array of exactly that size. The allocation comes before any change,
// so a failure leaves the level's triangles and old list as they were.
bool markLevel(GE_OBJECT_DATA& level, Marking how)
{
    if (!level.triangles)
        return true;
    uint32_t count = 0;
    for (uint32_t i = 0; i < level.triangleCount; ++i)
        count += markOf(level.triangles[i], how) != 0;
    GE_MARKED_TRIANGLE* marked = nullptr;
    if (count) {
        marked = ge_AllocArray<GE_MARKED_TRIANGLE>(count);
        if (!marked)
            return false;
    }
    uint32_t n = 0;
    for (uint32_t i = 0; i < level.triangleCount; ++i) {
        GE_TRIANGLE& t = level.triangles[i];
        // Must be read before the corners are recoloured below, or the colour test would no longer
        // match the count made above.
        const uint16_t mark = markOf(t, how);
        if (!mark)
            continue;
        GE_MARKED_TRIANGLE& entry = marked[n++];
        // The index is stored in 16 bits, so this relies on a level having at most 65536
        // triangles.
        entry.triangle = uint16_t(i);
        entry.mark = mark;
        if (how == Marking::Colour && mark == GE_MARK_PAINT) {
            // The mask keeps alpha and the bits that magenta shares with the grey: 0x80FF00FF
            // becomes 0x80640064, and the OR makes it 0x80646464. The corners are then no longer
            // magenta, so another run by colour does not mark this triangle as paint.
            for (uint32_t& c : t.colour)
                c = (c & kGreyKeep) | kGrey;
        } else if (how == Marking::Flag && (t.flags & GE_TRIANGLE_WRAPPED)) {
            for (uint32_t& c : t.colour)
                c = 0xFFFFFFFF;
            wrapPairs(level, t, entry.uv);
        }
    }
    // The old list is dropped only once the new one is complete. With nothing to mark, the level
    // ends up with a null list and a count of 0.
    mem_Free(level.marked);
    level.marked = marked;
    level.markedCount = count;
    return true;
}

// Stops at the first level that fails; levels before it stay marked. An object without levels
// counts as success.
bool markTriangles(uint32_t handle, Marking how)
{
    GE_OBJECT* object = ge_ObjectRecord(handle);
    if (!object)
        return false;
    for (GE_OBJECT_DATA* level = object->lod; level; level = level->next)
        if (!markLevel(*level, how))
            return false;
    return true;
}

} // namespace

// Frees one level and the arrays it owns. It does not unlink the level or touch the next one, so
// the caller has to see to the list.
void ge_LevelFree(GE_OBJECT_DATA* level)
{
    if (!level)
        return;
    for (void* block :
         {static_cast<void*>(level->vertices), static_cast<void*>(level->normals),
          static_cast<void*>(level->vertexWords), static_cast<void*>(level->corners), static_cast<void*>(level->planes),
          static_cast<void*>(level->triangles), static_cast<void*>(level->marked), static_cast<void*>(level->sprites),
          static_cast<void*>(level->textureNames)})
        mem_Free(block);
    mem_Free(level);
}

void ge_ObjectFreeLevels(GE_OBJECT* object)
{
    GE_OBJECT_DATA* level = object->lod;
    while (level) {
        // Read before the level is freed, since the link lives inside it.
        GE_OBJECT_DATA* next = level->next;
        ge_LevelFree(level);
        level = next;
    }
    object->lod = nullptr;
}

uint32_t ge_ObjectCreate(uint32_t* handle)
{
    if (!handle) {
        LOG_NULL_ARG();
        return 0;
    }
    void* block = nullptr;
    bool full = false, fishy = false;
    if (!ge_SlotFill(GE_KIND_OBJECT, sizeof(GE_OBJECT), handle, &block, &full, &fishy)) {
        // The flags tell the three failures apart: the object limit was reached, the table was
        // full below that limit, or memory ran out.
        if (full)
            LOG_ERROR("ge_ObjectCreate: Maximum number of objects already reached.");
        else if (fishy)
            LOG_ERROR("ge_ObjectCreate: Something is fishy.");
        else
            LOG_ERROR("ge_ObjectCreate: Couldn't allocate mem for GE_OBJECT.");
        return 0;
    }
    auto* object = static_cast<GE_OBJECT*>(block);
    // A new object is movable, has no levels and is in no list. GE_OBJECT_SHOWN is not set here;
    // ge_ObjectShow or the functions that put it in a world by handle do that.
    object->kindFlags = GE_OBJECT_MOVABLE;
    tmat3_Identity(&object->transform);
    return 1;
}

uint32_t ge_ObjectDelete(uint32_t& handle)
{
    GE_OBJECT* object = ge_ObjectRecord(handle);
    if (!object)
        return 0;
    ge_ObjectFreeLevels(object);
    // Leaves the parent's list while the parent and the siblings can still be reached through the
    // object's links.
    detach(object);
    // The head moves on before the child is freed, because its next link goes with it. One pass is
    // enough, as ge_ObjectAttach refuses a child that has children.
    while (GE_OBJECT* child = object->firstChild) {
        object->firstChild = child->next;
        objectsRelease(child);
    }
    // The static flag decides which of the cell's two lists is searched, so it must agree with the
    // list the object was put in. Otherwise the cell would keep a pointer to a freed record.
    if (object->cell) {
        GE_SEGMENT* cell = object->cell;
        unlinkFrom((object->kindFlags & GE_OBJECT_STATIC) ? &cell->staticObjects : &cell->movableObjects, object);
    } else if (GE_WORLD* world = ge_WorldHolding(object)) {
        unlinkFrom(&world->objects, object);
    }
    objectsRelease(object);
    handle = 0;
    return 1;
}

// Deleting a parent also releases its children, so slots can become empty while ge_DeleteEvery is
// still running.
uint32_t ge_ObjectDeleteAll() { return ge_DeleteEvery(GE_KIND_OBJECT, ge_ObjectDelete); }

// Copies one source level, without those linked behind it, and inserts it by distance. The object
// is changed only after every copy has succeeded.
bool ge_ObjectAddLOD(GE_OBJECT* object, const GE_OBJECT_DATA* source, float distance)
{
    if (!object || !source) {
        LOG_NULL_ARG();
        return false;
    }
    // Written as a negated comparison so that NaN is refused as well.
    if (!(distance > 0)) {
        LOG_ERROR("ge_ObjectAddLOD: Distance invalid");
        return false;
    }
    if (!source->vertexCount || !source->normalCount || !source->planeCount || !source->triangleCount ||
        !source->vertices || !source->normals || !source->planes || !source->triangles) {
        LOG_ERROR("ge_ObjectAddLOD: LOD-Data invalid");
        return false;
    }
    // ge_LevelFree also frees fields not assigned here, such as sprites, so this block has to
    // start zeroed.
    auto* level = ge_AllocArray<GE_OBJECT_DATA>(1);
    if (!level) {
        LOG_ERROR("ge_ObjectAddLOD: Allocate memory failed");
        return false;
    }
    bool ok = true;
    level->switchDistance = distance;
    level->vertexCount = source->vertexCount;
    level->normalCount = source->normalCount;
    level->planeCount = source->planeCount;
    level->triangleCount = source->triangleCount;
    level->vertices = copyArray(source->vertices, source->vertexCount, ok);
    level->normals = copyArray(source->normals, source->normalCount, ok);
    level->planes = copyArray(source->planes, source->planeCount, ok);
    level->triangles = copyArray(source->triangles, source->triangleCount, ok);
    level->marked = copyArray(source->marked, source->markedCount, ok);
    // Optional arrays take their count from the copy, so a source with a count but no array gives
    // a count of 0 instead of a count over a null pointer.
    level->markedCount = level->marked ? source->markedCount : 0;
    level->vertexWords = copyArray(source->vertexWords, source->vertexWordCount, ok);
    level->vertexWordCount = level->vertexWords ? source->vertexWordCount : 0;
    level->corners = copyArray(source->corners, source->cornerCount, ok);
    level->cornerCount = level->corners ? source->cornerCount : 0;
    // The triangles name their textures by index in this block.
    level->textureNames = copyArray(source->textureNames, source->textureNamesSize, ok);
    level->textureNamesSize = level->textureNames ? source->textureNamesSize : 0;
    level->textureNameCount = source->textureNameCount;
    if (!ok) {
        ge_LevelFree(level);
        LOG_ERROR("ge_ObjectAddLOD: Allocate memory failed");
        return false;
    }
    GE_OBJECT_DATA* at = object->lod;
    // Covers an empty list and a distance below the first level's; in both cases the new level
    // becomes the head.
    if (!at || distance < at->switchDistance) {
        level->next = at;
        object->lod = level;
        return true;
    }
    // Passes levels of equal distance, so a newcomer goes behind them. With levels at 10, 50 and
    // 90, a new 50 lands between the old 50 and 90.
    while (at->next && at->next->switchDistance <= distance)
        at = at->next;
    level->next = at->next;
    at->next = level;
    return true;
}

bool ge_ObjectAddLODObject(uint32_t handle, uint32_t& second, float distance)
{
    GE_OBJECT* object = ge_ObjectRecord(handle);
    GE_OBJECT* other = ge_ObjectRecord(second);
    // The second object is deleted afterwards: it cannot be the first.
    if (!object || !other || object == other)
        return false;
    // Only the second object's first level is copied; its others go when it is deleted. If it has
    // no level, the call fails and the second object stays.
    if (!ge_ObjectAddLOD(object, other->lod, distance))
        return false;
    return ge_ObjectDelete(second);
}

// Hands out the level's own array, not a copy. Writing through it changes the object, after which
// ge_ObjectComputePlanes has to run, and the pointer ends with the level.
uint32_t ge_ObjectGetLODVertices(GE_VECTOR** out, uint32_t* count, uint32_t handle, uint32_t index)
{
    GE_OBJECT_DATA* level = out && count ? levelAt(ge_ObjectRecord(handle), index) : nullptr;
    if (!level)
        return 0;
    *out = level->vertices;
    *count = level->vertexCount;
    return 1;
}

uint32_t ge_ObjectGetLODNormals(GE_VECTOR** out, uint32_t* count, uint32_t handle, uint32_t index)
{
    GE_OBJECT_DATA* level = out && count ? levelAt(ge_ObjectRecord(handle), index) : nullptr;
    if (!level)
        return 0;
    *out = level->normals;
    *count = level->normalCount;
    return 1;
}

// Can succeed with a null array and a count of 0 when the level has no words.
// ge_ObjectSetLODCornerData replaces the array, so a pointer fetched earlier must be fetched
// again.
uint32_t ge_ObjectGetLODVertexWords(float** out, uint32_t* count, uint32_t handle, uint32_t index)
{
    GE_OBJECT_DATA* level = out && count ? levelAt(ge_ObjectRecord(handle), index) : nullptr;
    if (!level)
        return 0;
    *out = level->vertexWords;
    *count = level->vertexWordCount;
    return 1;
}

bool ge_ObjectComputePlanes(uint32_t handle)
{
    GE_OBJECT* object = ge_ObjectRecord(handle);
    if (!object)
        return false;
    for (GE_OBJECT_DATA* level = object->lod; level; level = level->next) {
        // Such a level is skipped, and the call still reports success.
        if (!level->triangles || !level->planes || !level->vertices)
            continue;
        for (uint32_t i = 0; i < level->triangleCount; ++i) {
            const GE_TRIANGLE& t = level->triangles[i];
            // A triangle naming what the level does not hold keeps its plane.
            if (t.plane >= level->planeCount || t.vertex[0] >= level->vertexCount ||
                t.vertex[1] >= level->vertexCount || t.vertex[2] >= level->vertexCount)
                continue;
            const GE_VECTOR a = level->vertices[t.vertex[0]];
            const GE_VECTOR b = level->vertices[t.vertex[1]];
            const GE_VECTOR c = level->vertices[t.vertex[2]];
            // The cross product of two edges from corner a, so the order of the corners decides
            // which way the plane faces.
            GE_VECTOR n = gevec_Cross({b.x - a.x, b.y - a.y, b.z - a.z}, {c.x - a.x, c.y - a.y, c.z - a.z});
            const float length = gevec_Length(n);
            // Corners on one line give a zero vector, which is left as it is to avoid dividing by
            // 0.
            if (length != 0)
                n = {n.x / length, n.y / length, n.z / length};
            // The fourth value makes the plane equation 0 at corner a: a normal of (0, 0, 1)
            // through (0, 0, 2) gives -2. Triangles that share a plane index overwrite each other,
            // and the last one stays.
            level->planes[t.plane] = {n.x, n.y, n.z, -gevec_Dot(n, a)};
        }
    }
    return true;
}

bool ge_ObjectSetLODCornerData(uint32_t handle, uint32_t index, const void* data, uint32_t size)
{
    GE_OBJECT_DATA* level = levelAt(ge_ObjectRecord(handle), index);
    // The product is formed in 64 bits because it can pass 32: 178956971 triangles x 24 would wrap
    // round to 8 and match a tiny block.
    if (!level || !data || size == 0 || uint64_t(size) != uint64_t(level->triangleCount) * kCornerBytes)
        return false;
    // Eight bytes make one pair, so two triangles (48 bytes) give six pairs, three in a row for
    // each triangle.
    const uint32_t count = size / uint32_t(sizeof(float) * 2);
    auto* corners = ge_AllocArray<GE_UV>(count);
    float* words = level->vertexCount ? ge_AllocArray<float>(level->vertexCount) : nullptr;
    // Both arrays must exist before the old ones are freed below. A level without vertices needs
    // no words, so null is no failure there.
    if (!corners || (level->vertexCount && !words)) {
        mem_Free(corners);
        mem_Free(words);
        return false;
    }
    ByteReader in(data, size);
    for (uint32_t i = 0; i < count; ++i) {
        corners[i].u = in.f32le();
        corners[i].v = in.f32le();
    }
    mem_Free(level->corners);
    mem_Free(level->vertexWords);
    level->corners = corners;
    level->cornerCount = count;
    level->vertexWords = words;
    level->vertexWordCount = level->vertexCount;
    return true;
}

uint32_t ge_ObjectAttachChild(uint32_t parent, uint32_t child)
{
    GE_OBJECT* p = ge_ObjectRecord(parent);
    GE_OBJECT* c = ge_ObjectRecord(child);
    return p && c ? ge_ObjectAttach(p, c) : 0;
}

// Appends the child by walking to the end of the list, so children keep the order they were
// attached in. Neither object's transform is changed.
bool ge_ObjectAttach(GE_OBJECT* parent, GE_OBJECT* child)
{
    if (!parent || !child) {
        LOG_NULL_ARG();
        return false;
    }
    if (parent->parent) {
        LOG_WARNING("ge_ObjectAttach: No support for multiple layers of childs. (ParentObject is a child to another "
                    "object)");
        return false;
    }
    // Must come before the test for another list, which would refuse a child already attached
    // here.
    if (child->parent == parent)
        return true;
    if (child == parent || child->firstChild) {
        LOG_WARNING("ge_ObjectAttach: No support for multiple layers of childs. (ChildObject has childs)");
        return false;
    }
    // The child's links would be overwritten below, which would break whichever list it is still
    // in.
    if (child->parent || child->cell || ge_WorldHolding(child)) {
        LOG_WARNING("ge_ObjectAttach: ChildObject is already in another list.");
        return false;
    }
    GE_OBJECT* last = parent->firstChild;
    while (last && last->next)
        last = last->next;
    child->previous = last;
    child->next = nullptr;
    if (last)
        last->next = child;
    else
        parent->firstChild = child;
    child->parent = parent;
    return true;
}

// The object is in no list afterwards; it has to be put in a world again to be listed there.
uint32_t ge_ObjectDetach(uint32_t handle)
{
    return objectsChange(handle, [](GE_OBJECT& o) { detach(&o); });
}

uint32_t ge_ObjectGetParent(uint32_t* out, uint32_t handle)
{
    GE_OBJECT* object = ge_ObjectRecord(handle);
    return handleOut(out, object ? object->parent : nullptr);
}

uint32_t ge_ObjectGetFirstChild(uint32_t* out, uint32_t handle)
{
    GE_OBJECT* object = ge_ObjectRecord(handle);
    return handleOut(out, object ? object->firstChild : nullptr);
}

uint32_t ge_ObjectGetNextSibling(uint32_t* out, uint32_t handle)
{
    GE_OBJECT* object = ge_ObjectRecord(handle);
    // The parent is tested because next also links a world's list; without it, a top-level object
    // would report its neighbour in the world as a sibling.
    return handleOut(out, object && object->parent ? object->next : nullptr);
}

uint32_t ge_ObjectShow(uint32_t handle) { return setBits(handle, &GE_OBJECT::stateFlags, GE_OBJECT_SHOWN, true); }
uint32_t ge_ObjectHide(uint32_t handle) { return setBits(handle, &GE_OBJECT::stateFlags, GE_OBJECT_SHOWN, false); }
uint32_t ge_ObjectIsShown(uint32_t handle) { return testBits(handle, GE_OBJECT_SHOWN); }
uint32_t ge_ObjectSetFlag2(uint32_t handle) { return setBits(handle, &GE_OBJECT::stateFlags, GE_OBJECT_FLAG2, true); }
uint32_t ge_ObjectClearFlag2(uint32_t handle)
{
    return setBits(handle, &GE_OBJECT::stateFlags, GE_OBJECT_FLAG2, false);
}
uint32_t ge_ObjectTestFlag2(uint32_t handle) { return testBits(handle, GE_OBJECT_FLAG2); }
// Changes kindFlags, not stateFlags like the functions above.
uint32_t ge_ObjectSetFlag32(uint32_t handle) { return setBits(handle, &GE_OBJECT::kindFlags, GE_OBJECT_FRONT, true); }

bool ge_ObjectPutInWorld(uint32_t first, uint32_t second)
{
    GE_OBJECT* object;
    GE_WORLD* world;
    if (!objectAndWorld(first, second, &object, &world))
        return false;
    // Set before the placement, so the object stays marked as shown even when ge_ObjectPutWorld
    // refuses it.
    object->stateFlags |= GE_OBJECT_SHOWN;
    return ge_ObjectPutWorld(object, world);
}

bool ge_ObjectPutWorld(GE_OBJECT* object, GE_WORLD* world)
{
    if (!object || !world) {
        LOG_NULL_ARG();
        return false;
    }
    if (object->parent) {
        LOG_WARNING("ge_ObjectPutWorld: Object is a Child.");
        return false;
    }
    // The same world is accepted before the refusal below, so a repeated call neither fails nor
    // links the object twice.
    GE_WORLD* holder = ge_WorldHolding(object);
    if (holder == world)
        return true;
    if (holder || object->cell) {
        LOG_WARNING("ge_ObjectPutWorld: Object is in another world.");
        return false;
    }
    object->previous = nullptr;
    object->next = world->objects;
    // The old head needs its back link to the newcomer, which takes its place at the front.
    if (world->objects)
        world->objects->previous = object;
    world->objects = object;
    return true;
}

bool ge_ObjectPutInCurrentWorld(uint32_t handle)
{
    GE_WORLD* world = ge_CurrentWorldRecord();
    GE_OBJECT* object = world ? ge_ObjectRecord(handle) : nullptr;
    if (!object)
        return false;
    object->stateFlags |= GE_OBJECT_SHOWN;
    return ge_ObjectPutWorld(object, world);
}

bool ge_ObjectRemoveFromWorld(uint32_t first, uint32_t second)
{
    GE_OBJECT* object;
    GE_WORLD* world;
    if (!objectAndWorld(first, second, &object, &world))
        return false;
    // The object lives on, keeps its shown bit and can be put in a world again. The search result
    // is ignored, so an object that was not listed counts as removed.
    unlinkFrom(&world->objects, object);
    return true;
}

uint32_t ge_ObjectSetLevel(uint32_t handle, uint32_t level)
{
    // A level above the limit is refused and the old one kept, unlike the values below that are
    // clamped.
    if (level > GE_OBJECT_MAX_LEVEL)
        return 0;
    return objectsChange(handle, [=](GE_OBJECT& o) { o.level = level; });
}

uint32_t ge_ObjectSetLevelFlag(uint32_t handle, uint32_t flag)
{
    return objectsChange(handle, [=](GE_OBJECT& o) { o.levelFlag = flag; });
}

void ge_ObjectSetOwnerIndex(uint32_t handle, uint32_t index)
{
    // The owned mark is set with the index, so an index of 0 differs from no index given.
    objectsChange(handle, [=](GE_OBJECT& o) {
        o.owned = 1;
        o.ownerIndex = index;
    });
}

uint32_t ge_ObjectSetParamPositive(uint32_t handle, float value)
{
    // NaN fails the comparison and is stored as 0.
    return objectsChange(handle, [=](GE_OBJECT& o) { o.paramPositive = value >= 0 ? value : 0.0f; });
}

uint32_t ge_ObjectSetParamUnit(uint32_t handle, float value)
{
    return objectsChange(handle, [=](GE_OBJECT& o) { o.paramUnit = clamp(value, 0.0f, 1.0f); });
}

uint32_t ge_ObjectSetColour(uint32_t handle, float red, float green, float blue)
{
    // Channels are floats on a 0..255 scale: 300 is stored as 255, and -5 or NaN as 0.
    return objectsChange(handle, [=](GE_OBJECT& o) {
        o.colour = {clamp(red, 0.0f, 255.0f), clamp(green, 0.0f, 255.0f), clamp(blue, 0.0f, 255.0f)};
    });
}

uint32_t ge_ObjectSetUserPointer(uint32_t handle, void* pointer)
{
    return objectsChange(handle, [=](GE_OBJECT& o) { o.userPointer = pointer; });
}

// This and the four setters after it store the value as given, without checking that it names a
// texture.
uint32_t ge_ObjectSetExtraTexture0(uint32_t handle, uint32_t texture)
{
    return objectsChange(handle, [=](GE_OBJECT& o) { o.extraTexture[0] = texture; });
}

uint32_t ge_ObjectSetExtraTexture1(uint32_t handle, uint32_t texture)
{
    return objectsChange(handle, [=](GE_OBJECT& o) { o.extraTexture[1] = texture; });
}

uint32_t ge_ObjectSetExtraTexture2(uint32_t handle, uint32_t texture)
{
    return objectsChange(handle, [=](GE_OBJECT& o) { o.extraTexture[2] = texture; });
}

uint32_t ge_ObjectSetExtraTexture3(uint32_t handle, uint32_t texture)
{
    return objectsChange(handle, [=](GE_OBJECT& o) { o.extraTexture[3] = texture; });
}

uint32_t ge_ObjectSetExtraTexture4(uint32_t handle, uint32_t texture)
{
    return objectsChange(handle, [=](GE_OBJECT& o) { o.extraTexture[4] = texture; });
}

uint32_t ge_ObjectSetTextureU(uint32_t handle, float u)
{
    return objectsChange(handle, [=](GE_OBJECT& o) { o.textureU = wrapOnce(u); });
}

uint32_t ge_ObjectSetTextureV(uint32_t handle, float v)
{
    return objectsChange(handle, [=](GE_OBJECT& o) { o.textureV = wrapOnce(v); });
}

uint32_t ge_ObjectScrollTextureU(uint32_t handle, float delta)
{
    return objectsChange(handle, [=](GE_OBJECT& o) { o.textureU = wrapOnce(o.textureU + delta); });
}

uint32_t ge_ObjectScrollTextureV(uint32_t handle, float delta)
{
    return objectsChange(handle, [=](GE_OBJECT& o) { o.textureV = wrapOnce(o.textureV + delta); });
}

// These macros produce the position, matrix, movement, rotation and look-at functions declared in
// the header, so their names do not appear here in full. Each finds its object through
// ge_ObjectRecord(handle).
GE_TRANSFORM_BASE(Object, GE_HANDLE_WITH, GE_HANDLE_ALONE, ge_ObjectRecord(handle))
GE_TRANSFORM_MOTION(Object, GE_HANDLE_WITH, ge_ObjectRecord(handle), nullptr)
GE_TRANSFORM_LOOKAT(ge_ObjectSetLookAt, GE_HANDLE_WITH, ge_ObjectRecord(handle))

uint32_t ge_ObjectMarkTrianglesByColour(uint32_t handle) { return markTriangles(handle, Marking::Colour); }
// Can be repeated: the flags are not changed and the texture pairs are computed from the vertices
// again, so moved vertices give new pairs.
uint32_t ge_ObjectMarkTrianglesByFlag(uint32_t handle) { return markTriangles(handle, Marking::Flag); }
uint32_t ge_ObjectMarkTrianglesByColourCall(uint32_t handle) { return ge_ObjectMarkTrianglesByColour(handle); }
uint32_t ge_ObjectMarkTrianglesByFlagCall(uint32_t handle) { return ge_ObjectMarkTrianglesByFlag(handle); }
