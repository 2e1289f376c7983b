// Worlds: what is drawn. Ambient and directional light, the object list,
// one extra object, the light list and, once an image is loaded, the grid
// of cells with the track geometry. One world is current.
#pragma once
#include "scene/records.h"

// Ambient 0.5, light colour 1.0, light direction (0.4, 0.4, 0.7) normalised.
// "ge_WorldCreate: Maximum number of worlds already reached." (warning) at
// the maximum; "ge_WorldCreate: Couldn't allocate mem for GE_WORLD.".
uint32_t ge_WorldCreate(uint32_t* handle);
// The grid goes with its static objects; the world's lights and objects
// leave it and live on; a current world stops being current.
uint32_t ge_WorldDelete(uint32_t& handle);
uint32_t ge_WorldDeleteAll();

bool ge_WorldSetCurrent(uint32_t handle);
void ge_WorldClearCurrent();

// Colours 0..1 per channel.
uint32_t ge_WorldSetAmbientColour(uint32_t handle, float red, float green, float blue);
uint32_t ge_CurrentWorldSetAmbientColour(float red, float green, float blue);
uint32_t ge_CurrentWorldSetAmbientGrey(const float* grey);
uint32_t ge_WorldSetLightColour(uint32_t handle, float red, float green, float blue);
uint32_t ge_CurrentWorldSetLightColour(float red, float green, float blue);
uint32_t ge_CurrentWorldSetLightColourVector(const GE_RGB* colour);
// Stored normalised; shorter than 0.0001 stored as (0, 0, 0).
uint32_t ge_WorldSetLightDirection(uint32_t handle, float x, float y, float z);
uint32_t ge_WorldSetLightDirectionVector(uint32_t handle, const GE_VECTOR* direction);
uint32_t ge_CurrentWorldSetLightDirection(float x, float y, float z);
uint32_t ge_CurrentWorldSetLightDirectionVector(const GE_VECTOR* direction);
bool ge_CurrentWorldGetLightDirection(GE_VECTOR* out);
bool ge_LightDirectionGetCurrent(GE_VECTOR* out);

// The world's single extra object, drawn with it outside its object list.
uint32_t ge_WorldSetExtraObject(uint32_t world, uint32_t object);
uint32_t ge_CurrentWorldSetExtraObject(uint32_t object);

// The first and second corner of the grid's area; 0 without a grid.
uint32_t ge_WorldGetGridMin(uint32_t handle, GE_VECTOR* out);
uint32_t ge_CurrentWorldGetGridMin(GE_VECTOR* out);
uint32_t ge_CurrentWorldGetGridMax(GE_VECTOR* out);
