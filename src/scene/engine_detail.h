// What the scene engine's own files (its record side here and its drawing
// side, src/scene_draw) share of the pools and the current records; no other
// module includes it.
#pragma once
#include "scene/records.h"

// A new zero-filled block of the memory manager without owner (the manager
// leaves a block's bytes as they come); null when memory ran out or the
// size does not fit 32 bits.
void* ge_Alloc(uint64_t size);
template <typename T>
T* ge_AllocArray(uint64_t count)
{
    return static_cast<T*>(ge_Alloc(count * sizeof(T)));
}

// Applies the change to a found record; false when it was not found.
template <typename Record, typename Change>
bool ge_ChangeRecord(Record* record, Change change)
{
    if (!record)
        return false;
    change(*record);
    return true;
}

// The record in a slot of a kind; null when the slot is empty or outside
// the table.
void* ge_SlotRecord(uint32_t kind, uint32_t slot);
// The kind's table size (its maximum); 0 while there is no table.
uint32_t ge_SlotMaximum(uint32_t kind);
// Puts a new zero-filled record of the size into the lowest empty slot: 1
// with the handle, or 0 (the kind's count is at its maximum: *full set;
// no empty slot below it: *fishy set; else memory ran out).
bool ge_SlotFill(uint32_t kind, uint32_t size, uint32_t* handle, void** record, bool* full, bool* fishy);
// Frees the record of a slot, empties it and lowers the count.
void ge_SlotRelease(uint32_t kind, uint32_t slot);
// Deletes every record of the kind through its own delete; always true, the
// delete-all's 1.
bool ge_DeleteEvery(uint32_t kind, uint32_t (*remove)(uint32_t& handle));
// The handle of the slot holding the record; 0 when none does.
uint32_t ge_HandleOf(uint32_t kind, const void* record);
// The record of a valid handle of the kind, else null (objects warn for an
// empty slot, as ge_ObjectValid does).
GE_CAMERA* ge_CameraRecord(uint32_t handle);
GE_LIGHT* ge_LightRecord(uint32_t handle);
GE_OBJECT* ge_ObjectRecord(uint32_t handle);
GE_WORLD* ge_WorldRecord(uint32_t handle);

GE_CAMERA* ge_CurrentCameraRecord();
void ge_SetCurrentCameraRecord(GE_CAMERA* camera);
GE_WORLD* ge_CurrentWorldRecord();
void ge_SetCurrentWorldRecord(GE_WORLD* world);

// First values of the module states that ge_Init sets up and ge_Exit clears.
void ge_SettingsReset();
void ge_ViewportReset();
// The sky pass's report for ge_SkyIsBuilt.
void ge_SkySetBuilt(uint32_t built);

// Frees a level of detail with every array it holds.
void ge_LevelFree(GE_OBJECT_DATA* level);
// Frees every level of an object and clears its level list.
void ge_ObjectFreeLevels(GE_OBJECT* object);
// Frees a grid with its cells, the static objects in them and its texture
// names; movable objects placed in a cell leave it and live on.
void ge_GridFree(GE_GRID* grid);
// Unlinks the light from the world's light list: true when it was there.
bool ge_LightUnlink(GE_WORLD* world, GE_LIGHT* light);
// The world whose object list holds the object; null for none.
GE_WORLD* ge_WorldHolding(const GE_OBJECT* object);
