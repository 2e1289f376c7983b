/*
 * Keeps light records and their membership in the worlds' light lists. A list is threaded through
 * the lights' own next field, while its head and count sit in the world, so linking and unlinking
 * must change both together. A light does not store which world lists it; the worlds are searched
 * for it before it is linked or deleted. The plain setters hand a small change to one shared
 * helper, which applies it to the record behind the handle.
 */
#include "scene/lights.h"

#include "foundation/error_reporter.h"
#include "scene/engine.h"
#include "scene/engine_detail.h"
#include "scene/transform_family_detail.h"

#include <utility>

namespace {

template <typename Change>
uint32_t lightsChange(uint32_t handle, Change f)
{
    return ge_ChangeRecord(ge_LightRecord(handle), f);
}

bool listed(const GE_WORLD* world, const GE_LIGHT* light)
{
    for (const GE_LIGHT* l = world->lights; l; l = l->next)
        if (l == light)
            return true;
    return false;
}

// Tries the world slots from 1 up to the current maximum, skipping empty ones, and returns the
// first world whose list holds the light, or null for a light in no world.
GE_WORLD* worldListing(const GE_LIGHT* light)
{
    for (uint32_t slot = 1; slot <= ge_SlotMaximum(GE_KIND_WORLD); ++slot) {
        auto* world = static_cast<GE_WORLD*>(ge_SlotRecord(GE_KIND_WORLD, slot));
        if (world && listed(world, light))
            return world;
    }
    return nullptr;
}

// Both outputs are written even on failure, so a caller must test the result before it uses
// either.
bool lightAndWorld(uint32_t first, uint32_t second, GE_LIGHT** light, GE_WORLD** world)
{
    if (ge_HandleKind(first) == GE_KIND_WORLD)
        std::swap(first, second);
    *light = ge_LightRecord(first);
    *world = ge_WorldRecord(second);
    return *light && *world;
}

bool putIn(GE_LIGHT* light, GE_WORLD* world)
{
    // Set before the lists are looked at, so a light that is already listed, or is refused below,
    // is marked changed too.
    light->flags |= GE_LIGHT_CHANGED;
    const GE_WORLD* holder = worldListing(light);
    if (holder == world)
        return true;
    if (holder) {
        LOG_WARNING("ge_LightPutInWorld: Light is in another world.");
        return false;
    }
    // The light must take over the old head before the head is replaced, or the rest of the list
    // would be lost.
    light->next = world->lights;
    world->lights = light;
    ++world->lightCount;
    return true;
}

} // namespace

bool ge_LightUnlink(GE_WORLD* world, GE_LIGHT* light)
{
    // Walks the links rather than the lights, so the head needs no case of its own: removing B
    // from A, B, C stops at A's next and points it at C.
    GE_LIGHT** link = &world->lights;
    while (*link && *link != light)
        link = &(*link)->next;
    if (!*link)
        return false;
    *link = light->next;
    light->next = nullptr;
    --world->lightCount;
    return true;
}

bool ge_LightCreate(uint32_t* handle, uint32_t type)
{
    if (!handle) {
        LOG_NULL_ARG();
        return false;
    }
    if (type != GE_LIGHT_POINT && type != GE_LIGHT_DIRECTIONAL) {
        LOG_ERROR("ge_LightCreate: Invalid type of Light.");
        return false;
    }
    void* block = nullptr;
    bool full = false, fishy = false;
    if (!ge_SlotFill(GE_KIND_LIGHT, sizeof(GE_LIGHT), handle, &block, &full, &fishy)) {
        if (full || fishy)
            LOG_ERROR("ge_LightCreate: Maximum number of lights already reached.");
        else
            LOG_ERROR("ge_LightCreate: Couldn't allocate mem for GE_LIGHT.");
        return false;
    }
    auto* light = static_cast<GE_LIGHT*>(block);
    light->type = type | GE_LIGHT_TYPE_BIT;
    light->flags = GE_LIGHT_ON;
    tmat3_Identity(&light->transform);
    return true;
}

bool ge_LightCreatePoint(uint32_t* handle) { return ge_LightCreate(handle, GE_LIGHT_POINT); }
bool ge_LightCreateDirectional(uint32_t* handle) { return ge_LightCreate(handle, GE_LIGHT_DIRECTIONAL); }

uint32_t ge_LightDelete(uint32_t& handle)
{
    GE_LIGHT* light = ge_LightRecord(handle);
    if (!light)
        return 0;
    // Must come before the slot is released, or the world's list would still point at the released
    // record.
    if (GE_WORLD* world = worldListing(light))
        ge_LightUnlink(world, light);
    ge_SlotRelease(GE_KIND_LIGHT, ge_HandleSlot(handle));
    // The handle is passed by reference, so the caller's own variable is cleared.
    handle = 0;
    return 1;
}

uint32_t ge_LightDeleteAll() { return ge_DeleteEvery(GE_KIND_LIGHT, ge_LightDelete); }

uint32_t ge_LightOn(uint32_t handle)
{
    return lightsChange(handle, [](GE_LIGHT& l) { l.flags |= GE_LIGHT_ON; });
}

uint32_t ge_LightOff(uint32_t handle)
{
    return lightsChange(handle, [](GE_LIGHT& l) { l.flags &= ~uint32_t(GE_LIGHT_ON); });
}

uint32_t ge_LightSetColour(uint32_t handle, float red, float green, float blue)
{
    // Colour, like on and off, leaves GE_LIGHT_CHANGED alone, unlike range, value and direction.
    return lightsChange(handle, [=](GE_LIGHT& l) { l.colour = {red, green, blue}; });
}

uint32_t ge_LightSetRange(uint32_t handle, float range)
{
    return lightsChange(handle, [=](GE_LIGHT& l) {
        l.range = range < 0.0f ? 0.0f : range;
        l.flags |= GE_LIGHT_CHANGED;
    });
}

uint32_t ge_LightSetValue(uint32_t handle, uint32_t value)
{
    return lightsChange(handle, [=](GE_LIGHT& l) {
        l.value = value;
        l.flags |= GE_LIGHT_CHANGED;
    });
}

uint32_t ge_LightSetDirection(uint32_t handle, float x, float y, float z)
{
    return lightsChange(handle, [=](GE_LIGHT& l) {
        l.direction = gevec_Normalised({x, y, z});
        l.flags |= GE_LIGHT_CHANGED;
    });
}

uint32_t ge_LightSetDirectionVector(uint32_t handle, const GE_VECTOR* direction)
{
    // A null direction gives 0 before the handle is looked at.
    return direction ? ge_LightSetDirection(handle, direction->x, direction->y, direction->z) : 0;
}

uint32_t ge_LightPutInWorld(uint32_t first, uint32_t second)
{
    GE_LIGHT* light;
    GE_WORLD* world;
    return lightAndWorld(first, second, &light, &world) ? putIn(light, world) : 0;
}

uint32_t ge_LightPutInCurrentWorld(uint32_t handle)
{
    GE_LIGHT* light = ge_LightRecord(handle);
    GE_WORLD* world = ge_CurrentWorldRecord();
    return light && world ? putIn(light, world) : 0;
}

bool ge_LightRemoveFromWorld(uint32_t first, uint32_t second)
{
    GE_LIGHT* light;
    GE_WORLD* world;
    if (!lightAndWorld(first, second, &light, &world))
        return false;
    ge_LightUnlink(world, light);
    return true;
}

GE_TRANSFORM_BASE(Light, GE_HANDLE_WITH, GE_HANDLE_ALONE, ge_LightRecord(handle))
GE_TRANSFORM_LOOKAT(ge_LightSetLookAt, GE_HANDLE_WITH, ge_LightRecord(handle))
