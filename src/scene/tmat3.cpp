/*
 * Builds and changes a transform held as three axis rows and a position, in the caller's own
 * storage. World turns mix two components inside each axis row, while local turns mix two whole
 * rows and leave the third alone; neither touches the position. Moves along an axis all go through
 * one function that adds scaled rows to the position. The vector helpers at the end serve the
 * look-at, which rebuilds the whole transform.
 */
#include "scene/tmat3.h"

#include <cmath>
#include <initializer_list>

namespace {

constexpr float kShortest = 0.0001f; // below this a vector has no direction

// (a, b) := (a cos - b sin, a sin + b cos)
void turn(float& a, float& b, float c, float s)
{
    // Both old values are kept because the second sum still needs a after it has been overwritten.
    const float a0 = a, b0 = b;
    a = a0 * c - b0 * s;
    b = a0 * s + b0 * c;
}

// first := first cos + second sin, second := second cos - first sin
void turnRows(GE_VECTOR& first, GE_VECTOR& second, float c, float s)
{
    const GE_VECTOR f = first, g = second;
    first = {f.x * c + g.x * s, f.y * c + g.y * s, f.z * c + g.z * s};
    second = {g.x * c - f.x * s, g.y * c - f.y * s, g.z * c - f.z * s};
}

} // namespace

void tmat3_Identity(TMAT3* m) { *m = TMAT3{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}}; }

void tmat3_SetPosition(TMAT3* m, float x, float y, float z) { m->position = {x, y, z}; }

void tmat3_Translate(TMAT3* m, float dx, float dy, float dz)
{
    m->position.x += dx;
    m->position.y += dy;
    m->position.z += dz;
}

void tmat3_MoveAlongX(TMAT3* m, float distance) { tmat3_MoveInAxes(m, m, distance, 0, 0); }
void tmat3_MoveAlongY(TMAT3* m, float distance) { tmat3_MoveInAxes(m, m, 0, distance, 0); }
void tmat3_MoveAlongZ(TMAT3* m, float distance) { tmat3_MoveInAxes(m, m, 0, 0, distance); }

void tmat3_MoveInAxes(TMAT3* m, const TMAT3* axes, float dx, float dy, float dz)
{
    // The axes may be the moved transform itself, as in the three single-axis moves. A row that is
    // not of unit length scales the distance.
    const TMAT3 a = *axes;
    m->position.x += dx * a.xAxis.x + dy * a.yAxis.x + dz * a.zAxis.x;
    m->position.y += dx * a.xAxis.y + dy * a.yAxis.y + dz * a.zAxis.y;
    m->position.z += dx * a.xAxis.z + dy * a.yAxis.z + dz * a.zAxis.z;
}

void tmat3_RotateWorldX(TMAT3* m, float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    for (GE_VECTOR* row : {&m->xAxis, &m->yAxis, &m->zAxis})
        turn(row->y, row->z, c, s);
}

void tmat3_RotateWorldY(TMAT3* m, float angle)
{
    // (x, z) := (x cos + z sin, z cos - x sin): the turn of (z, x).
    const float c = std::cos(angle), s = std::sin(angle);
    for (GE_VECTOR* row : {&m->xAxis, &m->yAxis, &m->zAxis})
        turn(row->z, row->x, c, s);
}

void tmat3_RotateWorldZ(TMAT3* m, float angle)
{
    // A quarter turn has cos 0 and sin 1, so an X row of (1, 0, 0) becomes (0, 1, 0).
    const float c = std::cos(angle), s = std::sin(angle);
    for (GE_VECTOR* row : {&m->xAxis, &m->yAxis, &m->zAxis})
        turn(row->x, row->y, c, s);
}

void tmat3_RotateLocalX(TMAT3* m, float angle) { turnRows(m->yAxis, m->zAxis, std::cos(angle), std::sin(angle)); }

void tmat3_RotateLocalY(TMAT3* m, float angle)
{
    // X := X cos - Z sin, Z := Z cos + X sin: the turn of (Z, X).
    turnRows(m->zAxis, m->xAxis, std::cos(angle), std::sin(angle));
}

void tmat3_RotateLocalZ(TMAT3* m, float angle) { turnRows(m->xAxis, m->yAxis, std::cos(angle), std::sin(angle)); }

void tmat3_LookAt(TMAT3* m, GE_VECTOR* direction, GE_VECTOR* up, const GE_VECTOR* position)
{
    *direction = gevec_Normalised(*direction);
    *up = gevec_Normalised(*up);
    // Up need not be perpendicular to direction, so the cross product can be shorter than 1 and is
    // normalised. If the two are parallel, the X and Y rows and up all come out as zero.
    m->xAxis = gevec_Normalised(gevec_Cross(*up, *direction));
    m->yAxis = gevec_Cross(*direction, m->xAxis);
    *up = m->yAxis;
    m->zAxis = *direction;
    m->position = *position;
}

GE_VECTOR gevec_Normalised(GE_VECTOR v)
{
    const float length = gevec_Length(v);
    if (length < kShortest)
        return {0, 0, 0};
    return {v.x / length, v.y / length, v.z / length};
}

GE_VECTOR gevec_Cross(GE_VECTOR a, GE_VECTOR b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float gevec_Dot(GE_VECTOR a, GE_VECTOR b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

float gevec_Length(GE_VECTOR v) { return std::sqrt(gevec_Dot(v, v)); }
