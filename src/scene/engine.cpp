/*
 * Keeps every camera, light, object and world record in a slot table per kind and turns handles
 * into record pointers. Maxima are set first, ge_TablesAlloc builds the tables from them, and
 * ge_TablesReady then locks the maxima until ge_TablesFree. ge_SlotFill makes a record and its
 * handle, check decides whether a handle still names a filled slot, and ge_SlotRelease empties the
 * slot again. All of this works on the single g_engine state, which also holds the current camera
 * and world as plain pointers.
 */
#include "scene/engine.h"

#include "foundation/error_reporter.h"
#include "foundation/memory.h"
#include "scene/cameras.h"
#include "scene/engine_detail.h"
#include "scene/lights.h"
#include "scene/objects.h"
#include "scene/transform_family_detail.h"
#include "scene/worlds.h"

#include <cstring>
#include <initializer_list>

namespace {

// The maximum is copied from the setting at allocation, so changing the setting before
// ge_TablesReady cannot move the bounds of a table that already exists.
struct Pool {
    void** slots;     // maximum + 1 record pointers; slot 0 never used
    uint32_t maximum; // the table's size, fixed when it was allocated
    uint32_t count;   // live records
};

// Indexed by kind, as is kLimit, so both must list the kinds in the order of their GE_KIND values.
const uint32_t kDefaultMaximum[5] = {0, GE_DEFAULT_MAX_CAMERAS, GE_DEFAULT_MAX_LIGHTS, GE_DEFAULT_MAX_OBJECTS,
                                     GE_DEFAULT_MAX_WORLDS};
const uint32_t kLimit[5] = {0, GE_LIMIT_MAX_CAMERAS, GE_LIMIT_MAX_LIGHTS, GE_LIMIT_MAX_OBJECTS, GE_LIMIT_MAX_WORLDS};

struct EngineState {
    Pool pools[5]; // by kind, entry 0 unused
    uint32_t maximum[5] = {kDefaultMaximum[0], kDefaultMaximum[1], kDefaultMaximum[2], kDefaultMaximum[3],
                           kDefaultMaximum[4]};
    GE_CAMERA* currentCamera = nullptr;
    GE_WORLD* currentWorld = nullptr;
    bool initiated = false;
};

EngineState g_engine;

// Guards the functions that accept an arbitrary kind. The others index pools directly and rely on
// the caller to pass one of the four.
bool knownKind(uint32_t kind) { return kind >= GE_KIND_CAMERA && kind <= GE_KIND_WORLD; }

bool setMaximum(uint32_t kind, uint32_t maximum)
{
    // The new value counts from the next table allocation. 0 is accepted: the table then has only
    // the unused slot, and ge_SlotFill reports it full.
    if (g_engine.initiated || maximum > kLimit[kind])
        return false;
    g_engine.maximum[kind] = maximum;
    return true;
}

uint32_t deleteAll(uint32_t kind)
{
    switch (kind) {
    case GE_KIND_CAMERA: return ge_CameraDeleteAll();
    case GE_KIND_LIGHT: return ge_LightDeleteAll();
    case GE_KIND_OBJECT: return ge_ObjectDeleteAll();
    default: return ge_WorldDeleteAll();
    }
}

bool tableFree(uint32_t kind)
{
    Pool& pool = g_engine.pools[kind];
    // Having no table counts as success, so the first tableAlloc can pass through here.
    if (!pool.slots)
        return true;
    // Records go before the table, because the table holds the pointers by which they are found.
    // When this fails the table stays usable.
    if (!deleteAll(kind))
        return false;
    mem_Free(pool.slots);
    // Clearing the pool makes check refuse old handles of this kind instead of reading the freed
    // table.
    pool = Pool{};
    return true;
}

bool tableAlloc(uint32_t kind)
{
    if (!tableFree(kind))
        return false;
    const uint32_t maximum = g_engine.maximum[kind];
    // One extra entry keeps slot numbers equal to indices: a maximum of 10 gives 11 pointers,
    // slots 1 to 10 in use. The zero fill marks every slot empty.
    void** slots = ge_AllocArray<void*>(uint64_t(maximum) + 1);
    if (!slots)
        return false;
    g_engine.pools[kind] = Pool{slots, maximum, 0};
    return true;
}

// 1 when the handle names a filled slot of the kind; 2 when only the slot
// is empty; 0 otherwise.
uint32_t check(uint32_t kind, uint32_t handle)
{
    const Pool& pool = g_engine.pools[kind];
    const uint32_t slot = ge_HandleSlot(handle);
    // The range and table tests must come before the slot is read. A handle is built from kind and
    // slot alone, so after a slot is refilled an old handle names the new record.
    if (ge_HandleKind(handle) != kind || slot == 0 || slot > pool.maximum || !pool.slots)
        return 0;
    return pool.slots[slot] ? 1 : 2;
}

template <typename Record>
Record* record(uint32_t kind, uint32_t handle)
{
    // The cast is unchecked: the caller must pair each kind with its own record type.
    return check(kind, handle) == 1 ? static_cast<Record*>(g_engine.pools[kind].slots[ge_HandleSlot(handle)]) : nullptr;
}

template <typename Record>
bool getPointer(Record** out, Record* found)
{
    // On failure *out keeps its earlier value, so callers must test the result.
    if (!out || !found)
        return false;
    *out = found;
    return true;
}

// The record of a camera, object or light handle handed to f; 0 for others.
template <typename F>
uint32_t onTransformed(uint32_t handle, F f)
{
    // f is called even when the handle names no record, then with null, so it must cope with that.
    // It is also compiled for all three record types.
    switch (ge_HandleKind(handle)) {
    case GE_KIND_CAMERA: return f(ge_CameraRecord(handle));
    case GE_KIND_OBJECT: return f(ge_ObjectRecord(handle));
    case GE_KIND_LIGHT: return f(ge_LightRecord(handle));
    default: return 0;
    }
}

} // namespace

uint32_t ge_SetMaxCameras(uint32_t maximum) { return setMaximum(GE_KIND_CAMERA, maximum); }
uint32_t ge_SetMaxLights(uint32_t maximum) { return setMaximum(GE_KIND_LIGHT, maximum); }
uint32_t ge_SetMaxObjects(uint32_t maximum) { return setMaximum(GE_KIND_OBJECT, maximum); }
uint32_t ge_SetMaxWorlds(uint32_t maximum) { return setMaximum(GE_KIND_WORLD, maximum); }
uint32_t ge_GetMaxObjects() { return g_engine.maximum[GE_KIND_OBJECT]; }

uint32_t ge_CameraTableAlloc() { return tableAlloc(GE_KIND_CAMERA); }
uint32_t ge_CameraTableFree() { return tableFree(GE_KIND_CAMERA); }
uint32_t ge_LightTableAlloc() { return tableAlloc(GE_KIND_LIGHT); }
uint32_t ge_LightTableFree() { return tableFree(GE_KIND_LIGHT); }
uint32_t ge_ObjectTableAlloc() { return tableAlloc(GE_KIND_OBJECT); }
uint32_t ge_ObjectTableFree() { return tableFree(GE_KIND_OBJECT); }
uint32_t ge_WorldTableAlloc() { return tableAlloc(GE_KIND_WORLD); }
uint32_t ge_WorldTableFree() { return tableFree(GE_KIND_WORLD); }

bool ge_TablesAlloc()
{
    // Stops at the first failure. Tables made before it stay allocated until ge_TablesFree.
    for (uint32_t (*alloc)() : {ge_CameraTableAlloc, ge_LightTableAlloc, ge_ObjectTableAlloc, ge_WorldTableAlloc})
        if (!alloc())
            return false;
    return true;
}

void ge_TablesReady() { g_engine.initiated = true; }

void ge_TablesFree()
{
    for (uint32_t (*free)() : {ge_CameraTableFree, ge_LightTableFree, ge_ObjectTableFree, ge_WorldTableFree})
        free();
    // Must follow the frees, which find their tables through g_engine. It also brings back the
    // default maxima and lets them be changed again.
    g_engine = EngineState{};
}

bool ge_IsInitiated() { return g_engine.initiated; }

uint32_t ge_CameraValid(uint32_t handle) { return check(GE_KIND_CAMERA, handle) == 1; }
uint32_t ge_LightValid(uint32_t handle) { return check(GE_KIND_LIGHT, handle) == 1; }
uint32_t ge_WorldValid(uint32_t handle) { return check(GE_KIND_WORLD, handle) == 1; }

uint32_t ge_ObjectValid(uint32_t handle)
{
    const uint32_t found = check(GE_KIND_OBJECT, handle);
    if (found == 2)
        LOG_WARNING("ge_ObjectValid: Object doesn't exist.");
    return found == 1;
}

GE_CAMERA* ge_CameraRecord(uint32_t handle) { return record<GE_CAMERA>(GE_KIND_CAMERA, handle); }
GE_LIGHT* ge_LightRecord(uint32_t handle) { return record<GE_LIGHT>(GE_KIND_LIGHT, handle); }
GE_WORLD* ge_WorldRecord(uint32_t handle) { return record<GE_WORLD>(GE_KIND_WORLD, handle); }

GE_OBJECT* ge_ObjectRecord(uint32_t handle)
{
    // Goes through ge_ObjectValid so that every lookup by object handle gives the empty-slot
    // warning.
    return ge_ObjectValid(handle) ? record<GE_OBJECT>(GE_KIND_OBJECT, handle) : nullptr;
}

uint32_t ge_CameraGetPointer(GE_CAMERA** out, uint32_t handle) { return getPointer(out, ge_CameraRecord(handle)); }
uint32_t ge_LightGetPointer(GE_LIGHT** out, uint32_t handle) { return getPointer(out, ge_LightRecord(handle)); }
uint32_t ge_WorldGetPointer(GE_WORLD** out, uint32_t handle) { return getPointer(out, ge_WorldRecord(handle)); }

uint32_t ge_ObjectGetPointer(GE_OBJECT** out, uint32_t handle)
{
    // Tested before the lookup, so a null out pointer logs no warning about the object.
    if (!out)
        return 0;
    return getPointer(out, ge_ObjectRecord(handle));
}

uint32_t ge_CameraCount() { return g_engine.pools[GE_KIND_CAMERA].count; }
uint32_t ge_LightCount() { return g_engine.pools[GE_KIND_LIGHT].count; }
uint32_t ge_ObjectCount() { return g_engine.pools[GE_KIND_OBJECT].count; }
uint32_t ge_WorldCount() { return g_engine.pools[GE_KIND_WORLD].count; }

void* ge_SlotRecord(uint32_t kind, uint32_t slot)
{
    if (!knownKind(kind))
        return nullptr;
    const Pool& pool = g_engine.pools[kind];
    // Takes a bare slot number, so callers can walk 1 to ge_SlotMaximum without building handles.
    return pool.slots && slot >= 1 && slot <= pool.maximum ? pool.slots[slot] : nullptr;
}

uint32_t ge_SlotMaximum(uint32_t kind) { return knownKind(kind) ? g_engine.pools[kind].maximum : 0; }

bool ge_SlotFill(uint32_t kind, uint32_t size, uint32_t* handle, void** made, bool* full, bool* fishy)
{
    *full = *fishy = false;
    Pool& pool = g_engine.pools[kind];
    // A missing table is reported as full too.
    if (!pool.slots || pool.count >= pool.maximum) {
        *full = true;
        return false;
    }
    // The lowest empty slot wins: with 1, 2 and 4 filled, the new record goes into 3.
    uint32_t slot = 1;
    while (slot <= pool.maximum && pool.slots[slot])
        ++slot;
    // Reached only when the count is below the maximum yet every slot is filled, so count and
    // table disagree.
    if (slot > pool.maximum) {
        *fishy = true;
        return false;
    }
    // Allocated before the table is touched, so a failure changes neither slot nor count. Both
    // flags stay false, which tells the caller that memory ran out.
    void* block = ge_Alloc(size);
    if (!block)
        return false;
    pool.slots[slot] = block;
    ++pool.count;
    *handle = ge_MakeHandle(kind, slot);
    *made = block;
    return true;
}

void ge_SlotRelease(uint32_t kind, uint32_t slot)
{
    Pool& pool = g_engine.pools[kind];
    // An empty slot is ignored, so a second release cannot lower the count twice.
    if (!pool.slots || slot == 0 || slot > pool.maximum || !pool.slots[slot])
        return;
    // The current camera and world pointers are not looked at here. Whoever releases a current
    // record must clear them.
    mem_Free(pool.slots[slot]);
    pool.slots[slot] = nullptr;
    --pool.count;
}

bool ge_DeleteEvery(uint32_t kind, uint32_t (*remove)(uint32_t& handle))
{
    // A delete may empty other slots too (an object's children).
    for (uint32_t slot = 1; slot <= ge_SlotMaximum(kind); ++slot) {
        // A local copy, since remove takes the handle by reference and may change it.
        uint32_t handle = ge_MakeHandle(kind, slot);
        if (ge_SlotRecord(kind, slot))
            remove(handle);
    }
    return true;
}

uint32_t ge_HandleOf(uint32_t kind, const void* found)
{
    const Pool& pool = g_engine.pools[kind];
    // Without the null test, a null record would match the first empty slot and get a handle.
    if (!found || !pool.slots)
        return 0;
    for (uint32_t slot = 1; slot <= pool.maximum; ++slot)
        if (pool.slots[slot] == found)
            return ge_MakeHandle(kind, slot);
    return 0;
}

void* ge_Alloc(uint64_t size)
{
    // mem_Alloc gets a 32-bit size. Without this test a request of 2^32 + 8 bytes would be cut to
    // 8 and still succeed.
    if (size > UINT32_MAX)
        return nullptr;
    void* block = mem_Alloc(nullptr, uint32_t(size), 1);
    if (block)
        std::memset(block, 0, size_t(size));
    return block;
}

GE_CAMERA* ge_CurrentCameraRecord() { return g_engine.currentCamera; }
// Stores the pointer without checking that it belongs to a table.
void ge_SetCurrentCameraRecord(GE_CAMERA* camera) { g_engine.currentCamera = camera; }
GE_WORLD* ge_CurrentWorldRecord() { return g_engine.currentWorld; }
void ge_SetCurrentWorldRecord(GE_WORLD* world) { g_engine.currentWorld = world; }

TMAT3* ge_GetMatrixPointer(uint32_t handle)
{
    TMAT3* found = nullptr;
    // For other kinds the lambda never runs and found stays null. Writing through the returned
    // pointer bypasses ge_TransformChange, which ge_SetMatrix uses.
    onTransformed(handle, [&](auto* record) -> uint32_t {
        found = record ? &record->transform : nullptr;
        return 1;
    });
    return found;
}

uint32_t ge_SetMatrix(uint32_t handle, const TMAT3* matrix)
{
    if (!matrix)
        return 0;
    // The matrix is copied into the record, so the caller keeps its own.
    return onTransformed(handle,
                         [=](auto* record) { return ge_TransformChange(record, [=](TMAT3* m) { *m = *matrix; }); });
}

uint32_t ge_SetLookAt(uint32_t handle, GE_VECTOR* direction, GE_VECTOR* up, const GE_VECTOR* position)
{
    if (!direction || !up || !position)
        return 0;
    return onTransformed(handle, [=](auto* record) {
        // direction and up are passed on as non-const, so callers should not count on them staying
        // unchanged.
        return ge_TransformChange(record, [=](TMAT3* m) { tmat3_LookAt(m, direction, up, position); });
    });
}
