// The transform operations that cameras, objects and lights share, on a
// bare TMAT3. Rotations take radians; the rows stay as the caller leaves
// them (nothing re-orthonormalises).
#pragma once
#include "scene/records.h"

void tmat3_Identity(TMAT3* m);
void tmat3_SetPosition(TMAT3* m, float x, float y, float z);
void tmat3_Translate(TMAT3* m, float dx, float dy, float dz);
// position += distance x the X, Y or Z row.
void tmat3_MoveAlongX(TMAT3* m, float distance);
void tmat3_MoveAlongY(TMAT3* m, float distance);
void tmat3_MoveAlongZ(TMAT3* m, float distance);
// position += dx x X row + dy x Y row + dz x Z row of the axes' transform.
void tmat3_MoveInAxes(TMAT3* m, const TMAT3* axes, float dx, float dy, float dz);
// Every row turned about the world axis.
void tmat3_RotateWorldX(TMAT3* m, float angle);
void tmat3_RotateWorldY(TMAT3* m, float angle);
void tmat3_RotateWorldZ(TMAT3* m, float angle);
// The two other rows turned about the own axis.
void tmat3_RotateLocalX(TMAT3* m, float angle);
void tmat3_RotateLocalY(TMAT3* m, float angle);
void tmat3_RotateLocalZ(TMAT3* m, float angle);
// Direction and up are normalised in place (shorter than 0.0001: 0, 0, 0);
// X row = normalised up x direction, Y row = direction x X row (also written
// back into up), Z row = direction.
void tmat3_LookAt(TMAT3* m, GE_VECTOR* direction, GE_VECTOR* up, const GE_VECTOR* position);

// The vector divided by its length; shorter than 0.0001 gives (0, 0, 0).
GE_VECTOR gevec_Normalised(GE_VECTOR v);
GE_VECTOR gevec_Cross(GE_VECTOR a, GE_VECTOR b);
float gevec_Dot(GE_VECTOR a, GE_VECTOR b);
float gevec_Length(GE_VECTOR v);
