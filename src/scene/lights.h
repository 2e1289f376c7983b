// Lights: point and directional sources, each in at most one world's light
// list (newest first, with a count in the world).
#pragma once
#include "scene/records.h"

// type GE_LIGHT_POINT or GE_LIGHT_DIRECTIONAL, else "ge_LightCreate: Invalid
// type of Light."; "ge_LightCreate: Maximum number of lights already
// reached."; "ge_LightCreate: Couldn't allocate mem for GE_LIGHT." (errors).
// The new light is on.
bool ge_LightCreate(uint32_t* handle, uint32_t type);
bool ge_LightCreatePoint(uint32_t* handle);
bool ge_LightCreateDirectional(uint32_t* handle);
// Leaves the world that lists it, then goes.
uint32_t ge_LightDelete(uint32_t& handle);
uint32_t ge_LightDeleteAll();

uint32_t ge_LightOn(uint32_t handle);
uint32_t ge_LightOff(uint32_t handle);
uint32_t ge_LightSetColour(uint32_t handle, float red, float green, float blue); // 0..1
// These mark the light changed.
// World units a point light reaches; a negative range is 0.
uint32_t ge_LightSetRange(uint32_t handle, float range);
uint32_t ge_LightSetValue(uint32_t handle, uint32_t value);
uint32_t ge_LightSetDirection(uint32_t handle, float x, float y, float z); // stored normalised
uint32_t ge_LightSetDirectionVector(uint32_t handle, const GE_VECTOR* direction);

// Light and world handles in either order. Marks the light changed and puts
// it at the head of the world's list unless it is already there. A light
// in another world's list is refused ("ge_LightPutInWorld: Light is in
// another world.", warning): the link is shared.
uint32_t ge_LightPutInWorld(uint32_t first, uint32_t second);
uint32_t ge_LightPutInCurrentWorld(uint32_t handle);
// 1 also when the light was not in the list (the count then stays).
bool ge_LightRemoveFromWorld(uint32_t first, uint32_t second);

// The transform family; every change marks the light changed.
uint32_t ge_LightGetPosition(uint32_t handle, GE_VECTOR* out);
uint32_t ge_LightGetX(uint32_t handle, float* out);
uint32_t ge_LightGetY(uint32_t handle, float* out);
uint32_t ge_LightGetZ(uint32_t handle, float* out);
uint32_t ge_LightSetPosition(uint32_t handle, float x, float y, float z);
uint32_t ge_LightSetPositionVector(uint32_t handle, const GE_VECTOR* position);
uint32_t ge_LightSetX(uint32_t handle, float x);
uint32_t ge_LightSetY(uint32_t handle, float y);
uint32_t ge_LightSetZ(uint32_t handle, float z);
// In world axes.
uint32_t ge_LightTranslate(uint32_t handle, float dx, float dy, float dz);
uint32_t ge_LightTranslateVector(uint32_t handle, const GE_VECTOR* delta);
uint32_t ge_LightAddX(uint32_t handle, float dx);
uint32_t ge_LightAddY(uint32_t handle, float dy);
uint32_t ge_LightAddZ(uint32_t handle, float dz);
uint32_t ge_LightSetIdentity(uint32_t handle);
uint32_t ge_LightSetMatrix(uint32_t handle, const TMAT3* matrix);
uint32_t ge_LightGetMatrix(uint32_t handle, TMAT3* out);
// Null for an invalid handle.
TMAT3* ge_LightGetMatrixPointer(uint32_t handle);
uint32_t ge_LightSetLookAt(uint32_t handle, GE_VECTOR* direction, GE_VECTOR* up, const GE_VECTOR* position);
