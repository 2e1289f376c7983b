/*
 * Creates and deletes worlds, sets their lighting and extra object, and reads their grid corners.
 * Most setters come in two forms, one taking a handle and one using the current world; both
 * resolve to a record and share a helper that fails on null. A world owns its grid and the static
 * objects in the grid's cells, but only links to its lights and other objects, so deletion frees
 * the former and unlinks the latter.
 */
#include "scene/worlds.h"

#include "foundation/error_reporter.h"
#include "foundation/memory.h"
#include "scene/engine.h"
#include "scene/engine_detail.h"
#include "scene/tmat3.h"

namespace {

// Not unit length: it measures 0.9, so ge_WorldCreate normalises it to about (0.444, 0.444,
// 0.778).
const GE_VECTOR kFirstLightDirection = {0.4f, 0.4f, 0.7f};

// The member pointer picks the colour, so ambient and light colour share one null check. Callers
// returning uint32_t turn the result into 1 or 0.
bool setColour(GE_WORLD* world, GE_RGB GE_WORLD::*field, GE_RGB colour)
{
    if (!world)
        return false;
    world->*field = colour;
    return true;
}

// Stores the normalised vector, so readers get back a scaled direction rather than the numbers
// passed in.
bool setDirection(GE_WORLD* world, GE_VECTOR direction)
{
    if (!world)
        return false;
    world->lightDirection = gevec_Normalised(direction);
    return true;
}

// With no world the object isn't looked up. The record's pointer is stored, not its handle, and a
// handle that finds no record leaves the previous extra object in place.
bool setExtra(GE_WORLD* world, uint32_t object)
{
    GE_OBJECT* o = world ? ge_ObjectRecord(object) : nullptr;
    if (!o)
        return false;
    world->extraObject = o;
    return true;
}

} // namespace

// Accepts a null grid and one without cells. The cells must be emptied before their array is
// freed, since they hold the only list heads used here.
void ge_GridFree(GE_GRID* grid)
{
    if (!grid)
        return;
    if (grid->cells) {
        // Widened before multiplying so that large cell counts can't wrap in 32 bits.
        const uint64_t cells = uint64_t(grid->cellsAcross) * grid->cellsDown;
        for (uint64_t i = 0; i < cells; ++i) {
            GE_SEGMENT& cell = grid->cells[i];
            // The world's own geometry has no handles: it goes with the grid.
            for (GE_OBJECT* o = cell.staticObjects; o;) {
                // Read before the object is freed, as the link goes with it.
                GE_OBJECT* next = o->next;
                ge_ObjectFreeLevels(o);
                mem_Free(o);
                o = next;
            }
            // Movable objects placed in a cell have handles and live on.
            for (GE_OBJECT* o = cell.movableObjects; o;) {
                GE_OBJECT* next = o->next;
                // The cell is about to be freed, so the surviving object must not keep pointing at
                // it or at its old neighbours.
                o->cell = nullptr;
                o->next = o->previous = nullptr;
                o = next;
            }
        }
    }
    mem_Free(grid->cells);
    mem_Free(grid->textureNames);
    mem_Free(grid);
}

namespace {

// A world without a grid fails and leaves the output untouched.
bool gridCorner(const GE_WORLD* world, GE_VECTOR* out, bool second)
{
    if (!world || !world->grid || !out)
        return false;
    *out = second ? world->grid->secondCorner : world->grid->firstCorner;
    return true;
}

} // namespace

// Searches the object list of each world in turn, with slots counted from 1. Objects linked only
// into a grid cell are not found, and null matches nothing.
GE_WORLD* ge_WorldHolding(const GE_OBJECT* object)
{
    for (uint32_t slot = 1; slot <= ge_SlotMaximum(GE_KIND_WORLD); ++slot) {
        auto* world = static_cast<GE_WORLD*>(ge_SlotRecord(GE_KIND_WORLD, slot));
        if (!world)
            continue;
        for (const GE_OBJECT* o = world->objects; o; o = o->next)
            if (o == object)
                return world;
    }
    return nullptr;
}

// Sets just the lighting; the other fields stay as ge_SlotFill left them. The new world does not
// become current.
uint32_t ge_WorldCreate(uint32_t* handle)
{
    if (!handle) {
        LOG_NULL_ARG();
        return 0;
    }
    void* block = nullptr;
    bool full = false, fishy = false;
    if (!ge_SlotFill(GE_KIND_WORLD, sizeof(GE_WORLD), handle, &block, &full, &fishy)) {
        if (full || fishy)
            LOG_WARNING("ge_WorldCreate: Maximum number of worlds already reached.");
        else
            LOG_ERROR("ge_WorldCreate: Couldn't allocate mem for GE_WORLD.");
        return 0;
    }
    auto* world = static_cast<GE_WORLD*>(block);
    world->ambient = {0.5f, 0.5f, 0.5f};
    world->lightColour = {1.0f, 1.0f, 1.0f};
    world->lightDirection = gevec_Normalised(kFirstLightDirection);
    return 1;
}

// A bad handle returns 0 and is left unchanged; on success the caller's handle is cleared.
uint32_t ge_WorldDelete(uint32_t& handle)
{
    GE_WORLD* world = ge_WorldRecord(handle);
    if (!world)
        return 0;
    // Done first, so the current world can't be left pointing at a record whose slot is released
    // below.
    if (ge_CurrentWorldRecord() == world)
        ge_SetCurrentWorldRecord(nullptr);
    ge_GridFree(world->grid);
    world->grid = nullptr;
    // Lights and objects of its lists live on, outside any world.
    for (GE_LIGHT* light = world->lights; light;) {
        GE_LIGHT* next = light->next;
        // The next link is saved before it is cleared, or the walk would end after one light.
        light->next = nullptr;
        light = next;
    }
    for (GE_OBJECT* object = world->objects; object;) {
        GE_OBJECT* next = object->next;
        object->next = object->previous = nullptr;
        object = next;
    }
    ge_SlotRelease(GE_KIND_WORLD, ge_HandleSlot(handle));
    handle = 0;
    return 1;
}

uint32_t ge_WorldDeleteAll() { return ge_DeleteEvery(GE_KIND_WORLD, ge_WorldDelete); }

// A bad handle leaves the current world as it was; ge_WorldClearCurrent is the way to have none.
bool ge_WorldSetCurrent(uint32_t handle)
{
    GE_WORLD* world = ge_WorldRecord(handle);
    if (!world)
        return false;
    ge_SetCurrentWorldRecord(world);
    return true;
}

void ge_WorldClearCurrent()
{
    ge_SetCurrentWorldRecord(nullptr);
}

uint32_t ge_WorldSetAmbientColour(uint32_t handle, float red, float green, float blue)
{
    return setColour(ge_WorldRecord(handle), &GE_WORLD::ambient, {red, green, blue});
}

uint32_t ge_CurrentWorldSetAmbientColour(float red, float green, float blue)
{
    return setColour(ge_CurrentWorldRecord(), &GE_WORLD::ambient, {red, green, blue});
}

uint32_t ge_CurrentWorldSetAmbientGrey(const float* grey)
{
    // The pointer is tested before it is read, so null returns 0 and changes nothing.
    return grey ? setColour(ge_CurrentWorldRecord(), &GE_WORLD::ambient, {*grey, *grey, *grey}) : 0;
}

uint32_t ge_WorldSetLightColour(uint32_t handle, float red, float green, float blue)
{
    return setColour(ge_WorldRecord(handle), &GE_WORLD::lightColour, {red, green, blue});
}

uint32_t ge_CurrentWorldSetLightColour(float red, float green, float blue)
{
    return setColour(ge_CurrentWorldRecord(), &GE_WORLD::lightColour, {red, green, blue});
}

uint32_t ge_CurrentWorldSetLightColourVector(const GE_RGB* colour)
{
    return colour ? setColour(ge_CurrentWorldRecord(), &GE_WORLD::lightColour, *colour) : 0;
}

uint32_t ge_WorldSetLightDirection(uint32_t handle, float x, float y, float z)
{
    return setDirection(ge_WorldRecord(handle), {x, y, z});
}

uint32_t ge_WorldSetLightDirectionVector(uint32_t handle, const GE_VECTOR* direction)
{
    return direction ? setDirection(ge_WorldRecord(handle), *direction) : 0;
}

uint32_t ge_CurrentWorldSetLightDirection(float x, float y, float z)
{
    return setDirection(ge_CurrentWorldRecord(), {x, y, z});
}

uint32_t ge_CurrentWorldSetLightDirectionVector(const GE_VECTOR* direction)
{
    return direction ? setDirection(ge_CurrentWorldRecord(), *direction) : 0;
}

bool ge_CurrentWorldGetLightDirection(GE_VECTOR* out)
{
    const GE_WORLD* world = ge_CurrentWorldRecord();
    if (!world || !out)
        return false;
    *out = world->lightDirection;
    return true;
}

bool ge_LightDirectionGetCurrent(GE_VECTOR* out) { return ge_CurrentWorldGetLightDirection(out); }

uint32_t ge_WorldSetExtraObject(uint32_t world, uint32_t object) { return setExtra(ge_WorldRecord(world), object); }
uint32_t ge_CurrentWorldSetExtraObject(uint32_t object) { return setExtra(ge_CurrentWorldRecord(), object); }

uint32_t ge_WorldGetGridMin(uint32_t handle, GE_VECTOR* out) { return gridCorner(ge_WorldRecord(handle), out, false); }
uint32_t ge_CurrentWorldGetGridMin(GE_VECTOR* out) { return gridCorner(ge_CurrentWorldRecord(), out, false); }
uint32_t ge_CurrentWorldGetGridMax(GE_VECTOR* out) { return gridCorner(ge_CurrentWorldRecord(), out, true); }
