// Scene objects through their handles: levels of detail, children (one layer
// deep), visibility, world membership, per-object drawing values, the
// transform family, triangle marking and deletion.
#pragma once
#include "scene/records.h"

// Fails at the maximum ("ge_ObjectCreate: Maximum number of objects already
// reached."), on a full table below it ("ge_ObjectCreate: Something is
// fishy.") and without memory ("ge_ObjectCreate: Couldn't allocate mem for
// GE_OBJECT."), all errors.
uint32_t ge_ObjectCreate(uint32_t* handle);
// Frees its levels; leaves its parent's child list; deletes its children;
// leaves its grid cell or the world that lists it (and stops being any
// world's extra object); frees it and zeroes the handle.
uint32_t ge_ObjectDelete(uint32_t& handle);
uint32_t ge_ObjectDeleteAll();

// A new level of detail owning copies of the source's arrays (and texture
// names), inserted after every level whose switch distance is not greater.
// Errors: "ge_ObjectAddLOD: Distance invalid" (not above 0),
// "ge_ObjectAddLOD: LOD-Data invalid" (a vertex, normal, plane or triangle
// count of 0), "ge_ObjectAddLOD: Allocate memory failed".
bool ge_ObjectAddLOD(GE_OBJECT* object, const GE_OBJECT_DATA* source, float distance);
// Adds the second object's first level, then deletes the second object.
bool ge_ObjectAddLODObject(uint32_t handle, uint32_t& second, float distance);
// The array and count of level index (from 0); 0 when it does not exist.
uint32_t ge_ObjectGetLODVertices(GE_VECTOR** out, uint32_t* count, uint32_t handle, uint32_t level);
uint32_t ge_ObjectGetLODNormals(GE_VECTOR** out, uint32_t* count, uint32_t handle, uint32_t level);
uint32_t ge_ObjectGetLODVertexWords(float** out, uint32_t* count, uint32_t handle, uint32_t level);
// Every triangle's plane again from its corners, after vertices moved.
bool ge_ObjectComputePlanes(uint32_t handle);
// Per-corner texture pairs of a level: little-endian f32 u, v, three corners
// a triangle, so size must be the triangle count x 24. The level also gets
// zeroed per-vertex words. 0 (nothing changed) when the size differs or the
// copy cannot be allocated.
bool ge_ObjectSetLODCornerData(uint32_t handle, uint32_t level, const void* data, uint32_t size);

// Appends the child at the end of the parent's child list. Refused: a
// parent that is itself a child (warning "ge_ObjectAttach: No support for
// multiple layers of childs. (ParentObject is a child to another object)"),
// the parent itself, a child with children of its own, or one that already
// sits in a world's list, a grid cell or another parent's list (the links
// are shared). Attaching a child to its own parent again changes nothing.
uint32_t ge_ObjectAttachChild(uint32_t parent, uint32_t child);
bool ge_ObjectAttach(GE_OBJECT* parent, GE_OBJECT* child);
// Leaves the parent's child list; 1 also when it was no child.
uint32_t ge_ObjectDetach(uint32_t handle);
// The handle of the parent, the first child or the next child of the same
// parent; 0 when there is none.
uint32_t ge_ObjectGetParent(uint32_t* out, uint32_t handle);
uint32_t ge_ObjectGetFirstChild(uint32_t* out, uint32_t handle);
uint32_t ge_ObjectGetNextSibling(uint32_t* out, uint32_t handle);

uint32_t ge_ObjectShow(uint32_t handle);
uint32_t ge_ObjectHide(uint32_t handle);
uint32_t ge_ObjectIsShown(uint32_t handle); // 1 or 0
uint32_t ge_ObjectSetFlag2(uint32_t handle);
uint32_t ge_ObjectClearFlag2(uint32_t handle);
uint32_t ge_ObjectTestFlag2(uint32_t handle); // 2 or 0
uint32_t ge_ObjectSetFlag32(uint32_t handle); // GE_OBJECT_FRONT

// Object and world handles in either order. Shows the object, then puts it
// at the head of the world's list through ge_ObjectPutWorld.
bool ge_ObjectPutInWorld(uint32_t first, uint32_t second);
// Refuses a child ("ge_ObjectPutWorld: Object is a Child.") and an object in
// another world's list ("ge_ObjectPutWorld: Object is in another world.");
// an object already in this world's list stays once.
bool ge_ObjectPutWorld(GE_OBJECT* object, GE_WORLD* world);
bool ge_ObjectPutInCurrentWorld(uint32_t handle);
// 1 also when the object was not in the world's list.
bool ge_ObjectRemoveFromWorld(uint32_t first, uint32_t second);

// Per-object drawing values.
uint32_t ge_ObjectSetLevel(uint32_t handle, uint32_t level); // above 20 refused
uint32_t ge_ObjectSetLevelFlag(uint32_t handle, uint32_t flag);
void ge_ObjectSetOwnerIndex(uint32_t handle, uint32_t index);
uint32_t ge_ObjectSetParamPositive(uint32_t handle, float value);                 // negative: 0
uint32_t ge_ObjectSetParamUnit(uint32_t handle, float value);                     // clamped to 0..1
uint32_t ge_ObjectSetColour(uint32_t handle, float red, float green, float blue); // each 0..255
uint32_t ge_ObjectSetUserPointer(uint32_t handle, void* pointer);
uint32_t ge_ObjectSetExtraTexture0(uint32_t handle, uint32_t texture);
uint32_t ge_ObjectSetExtraTexture1(uint32_t handle, uint32_t texture);
uint32_t ge_ObjectSetExtraTexture2(uint32_t handle, uint32_t texture);
uint32_t ge_ObjectSetExtraTexture3(uint32_t handle, uint32_t texture);
uint32_t ge_ObjectSetExtraTexture4(uint32_t handle, uint32_t texture);
// Texture offsets, wrapped once into -1..1.
uint32_t ge_ObjectSetTextureU(uint32_t handle, float u);
uint32_t ge_ObjectSetTextureV(uint32_t handle, float v);
uint32_t ge_ObjectScrollTextureU(uint32_t handle, float delta);
uint32_t ge_ObjectScrollTextureV(uint32_t handle, float delta);

// The transform family (objects mark nothing when they move).
uint32_t ge_ObjectGetPosition(uint32_t handle, GE_VECTOR* out);
uint32_t ge_ObjectGetX(uint32_t handle, float* out);
uint32_t ge_ObjectGetY(uint32_t handle, float* out);
uint32_t ge_ObjectGetZ(uint32_t handle, float* out);
uint32_t ge_ObjectSetPosition(uint32_t handle, float x, float y, float z);
uint32_t ge_ObjectSetPositionVector(uint32_t handle, const GE_VECTOR* position);
uint32_t ge_ObjectSetX(uint32_t handle, float x);
uint32_t ge_ObjectSetY(uint32_t handle, float y);
uint32_t ge_ObjectSetZ(uint32_t handle, float z);
// In world axes.
uint32_t ge_ObjectTranslate(uint32_t handle, float dx, float dy, float dz);
uint32_t ge_ObjectTranslateVector(uint32_t handle, const GE_VECTOR* delta);
uint32_t ge_ObjectAddX(uint32_t handle, float dx);
uint32_t ge_ObjectAddY(uint32_t handle, float dy);
uint32_t ge_ObjectAddZ(uint32_t handle, float dz);
uint32_t ge_ObjectSetIdentity(uint32_t handle);
uint32_t ge_ObjectSetMatrix(uint32_t handle, const TMAT3* matrix);
uint32_t ge_ObjectGetMatrix(uint32_t handle, TMAT3* out);
// Null for an invalid handle.
TMAT3* ge_ObjectGetMatrixPointer(uint32_t handle);
// Along the own X, Y or Z row.
uint32_t ge_ObjectMoveAlongX(uint32_t handle, float distance);
uint32_t ge_ObjectMoveAlongY(uint32_t handle, float distance);
uint32_t ge_ObjectMoveAlongZ(uint32_t handle, float distance);
uint32_t ge_ObjectMove(uint32_t handle, float dx, float dy, float dz);
uint32_t ge_ObjectMoveVector(uint32_t handle, const GE_VECTOR* delta);
// Radians, about the world axis or the own one.
uint32_t ge_ObjectRotateWorldX(uint32_t handle, float angle);
uint32_t ge_ObjectRotateWorldY(uint32_t handle, float angle);
uint32_t ge_ObjectRotateWorldZ(uint32_t handle, float angle);
uint32_t ge_ObjectRotateLocalX(uint32_t handle, float angle);
uint32_t ge_ObjectRotateLocalY(uint32_t handle, float angle);
uint32_t ge_ObjectRotateLocalZ(uint32_t handle, float angle);
uint32_t ge_ObjectSetLookAt(uint32_t handle, GE_VECTOR* direction, GE_VECTOR* up, const GE_VECTOR* position);

// Marks the triangles of every level: one GE_MARKED_TRIANGLE a marked
// triangle, in triangle order. By colour: GE_TRIANGLE_REFLECTIVE gives
// GE_MARK_REFLECTION; else three magenta corners (low 24 bits 0xFF00FF)
// give GE_MARK_PAINT and turn grey 0x646464, keeping their alpha. By flag:
// GE_TRIANGLE_REFLECTIVE gives GE_MARK_REFLECTION, GE_TRIANGLE_WRAPPED both
// marks, white corners and wrap-around texture pairs. 0 when an array
// cannot be allocated.
uint32_t ge_ObjectMarkTrianglesByColour(uint32_t handle);
uint32_t ge_ObjectMarkTrianglesByFlag(uint32_t handle);
uint32_t ge_ObjectMarkTrianglesByColourCall(uint32_t handle);
uint32_t ge_ObjectMarkTrianglesByFlagCall(uint32_t handle);
