// The transform family that cameras, objects and lights share, written once:
// each macro defines the family's members for one record kind. WITH is the
// handle parameter followed by a comma (or nothing for the current-camera
// forms), ALONE the handle parameter alone (or void), FIND the expression
// that finds the record (null when invalid). A change marks the record moved
// through ge_MarkMoved.
#pragma once
#include "scene/records.h"
#include "scene/tmat3.h"

// The three overloads let one template serve each record kind, the compiler choosing by pointer
// type. An object gets an empty body: its transform still changes, but no flag records it here.
// The overload has to exist all the same, since ge_TransformChange calls ge_MarkMoved for whatever
// record it is given. They are inline because their definitions sit in a header that several
// source files may include.
inline void ge_MarkMoved(GE_OBJECT*) {}
// The bit is ORed in, so the camera's other flags survive, and several changes in a row leave the
// same single mark. Nothing in this header clears it again, so the mark says that at least one
// change was made since it was last cleared, not how many or which.
inline void ge_MarkMoved(GE_CAMERA* camera) { camera->flags |= GE_CAMERA_MOVED; }
// Lights carry their own flag constant, so a light's mark is tested with GE_LIGHT_CHANGED and not
// with the camera's. It is set for every kind of change the macros make, a shift of position as
// much as a turn, and does not tell them apart.
inline void ge_MarkMoved(GE_LIGHT* light) { light->flags |= GE_LIGHT_CHANGED; }

// The single path for the generated setters, moves, turns and look-at. Record is deduced from the
// pointer that FIND gives, and Change from the lambda, which holds the caller's arguments. The
// lambda runs before this returns and is not stored, so a pointer it captured, such as a vector or
// a source matrix, only has to stay valid for the length of the call. A new record kind needs a
// member named transform and an overload of ge_MarkMoved to fit in here.
template <typename Record, typename Change>
bool ge_TransformChange(Record* record, Change change)
{
    // An invalid record stops everything: the change does not run and nothing is marked. For the
    // look-at this also means that the caller's direction and up stay as they were, since they are
    // normalised inside the change. The functions that take a pointer argument test it before they
    // get here, so with a null vector or matrix they return 0 without evaluating FIND at all.
    if (!record)
        return false;
    // The change works in place, on top of what the transform already holds, so the order of calls
    // matters: a local move after a turn follows the turned rows. Vector components are read
    // before the position is written, so a vector that points at the record's own position still
    // works: TranslateVector on (1, 2, 3) with itself gives (2, 4, 6). In Move, a null AXES falls
    // back to the transform passed here; otherwise the rows come from the other transform and only
    // this record's position changes.
    change(&record->transform);
    // Marked after every change without comparing old and new values, so AddX with 0 marks the
    // record too. Only the record being changed is marked, not one whose axes were borrowed for a
    // Move. GetMatrixPointer hands out the transform without passing through here, so writes made
    // through that pointer leave the flags as they are.
    ge_MarkMoved(record);
    // The generated functions return uint32_t, so this reaches their callers as 1, and the failure
    // above as 0. A 1 means that the record was found and the change ran, not that any value came
    // out different.
    return true;
}

// The reading counterpart, with no mark, because nothing in the record changes. Out is deduced
// apart from Record, so the same template fills a float, a vector or a whole matrix, depending on
// which getter calls it.
template <typename Record, typename Out, typename Read>
bool ge_TransformRead(Record* record, Out* out, Read read)
{
    // On failure the output is left untouched, so a caller that ignores the result goes on with
    // whatever the variable held before. FIND is an argument of this call and is therefore
    // evaluated even when the output pointer is null, unlike in the setters that take a pointer.
    if (!record || !out)
        return false;
    // The lambda sees the transform as const and copies the wanted part out. With a position of
    // (1, 2, 3), GetY writes 2 and GetPosition writes all three. The result is a snapshot: later
    // changes to the record do not reach it, whereas the pointer from GetMatrixPointer does follow
    // them.
    read(record->transform, out);
    // Becomes 1 in the generated getters, the same convention as for changes.
    return true;
}

// The comma has to live inside this macro. Arguments are split before they are expanded, so the
// name counts as one argument and its comma appears only in the finished parameter list; with P as
// Camera, SetX becomes ge_CameraSetX(uint32_t handle, float x). Written out by hand at the point
// of use, the comma would start a new argument, and so it would if a wrapper macro passed WITH on
// to one of these. The parameter is called handle, which is the name a FIND or AXES expression has
// to use.
#define GE_HANDLE_WITH uint32_t handle,
// For the members whose only parameter is the handle, SetIdentity and GetMatrixPointer, where a
// trailing comma would not compile. Both forms must name the parameter alike, since the same FIND
// text is pasted into either kind of body.
#define GE_HANDLE_ALONE uint32_t handle
#define GE_CURRENT_WITH
// The current-camera pair has no handle, so its FIND must find the record without one. The two
// differ because void may only stand alone in a parameter list: SetX needs nothing at all before
// its float, while SetIdentity takes void. The macros below define ordinary functions that are not
// inline, so each prefix should be expanded in one source file only; a second expansion elsewhere
// would define the same names twice.
#define GE_CURRENT_ALONE void

// Position, translation, identity and the whole matrix.
#define GE_TRANSFORM_BASE(P, WITH, ALONE, FIND)                                                                        \
    uint32_t ge_##P##GetPosition(WITH GE_VECTOR* out)                                                                  \
    {                                                                                                                  \
        return ge_TransformRead(FIND, out, [](const TMAT3& m, GE_VECTOR* o) { *o = m.position; });                     \
    }                                                                                                                  \
    uint32_t ge_##P##GetX(WITH float* out)                                                                             \
    {                                                                                                                  \
        return ge_TransformRead(FIND, out, [](const TMAT3& m, float* o) { *o = m.position.x; });                       \
    }                                                                                                                  \
    uint32_t ge_##P##GetY(WITH float* out)                                                                             \
    {                                                                                                                  \
        return ge_TransformRead(FIND, out, [](const TMAT3& m, float* o) { *o = m.position.y; });                       \
    }                                                                                                                  \
    uint32_t ge_##P##GetZ(WITH float* out)                                                                             \
    {                                                                                                                  \
        return ge_TransformRead(FIND, out, [](const TMAT3& m, float* o) { *o = m.position.z; });                       \
    }                                                                                                                  \
    uint32_t ge_##P##SetPosition(WITH float x, float y, float z)                                                       \
    {                                                                                                                  \
        return ge_TransformChange(FIND, [=](TMAT3* m) { tmat3_SetPosition(m, x, y, z); });                             \
    }                                                                                                                  \
    uint32_t ge_##P##SetPositionVector(WITH const GE_VECTOR* v)                                                        \
    {                                                                                                                  \
        return v ? ge_TransformChange(FIND, [=](TMAT3* m) { m->position = *v; }) : 0;                                  \
    }                                                                                                                  \
    uint32_t ge_##P##SetX(WITH float x)                                                                                \
    {                                                                                                                  \
        return ge_TransformChange(FIND, [=](TMAT3* m) { m->position.x = x; });                                         \
    }                                                                                                                  \
    uint32_t ge_##P##SetY(WITH float y)                                                                                \
    {                                                                                                                  \
        return ge_TransformChange(FIND, [=](TMAT3* m) { m->position.y = y; });                                         \
    }                                                                                                                  \
    uint32_t ge_##P##SetZ(WITH float z)                                                                                \
    {                                                                                                                  \
        return ge_TransformChange(FIND, [=](TMAT3* m) { m->position.z = z; });                                         \
    }                                                                                                                  \
    uint32_t ge_##P##Translate(WITH float dx, float dy, float dz)                                                      \
    {                                                                                                                  \
        return ge_TransformChange(FIND, [=](TMAT3* m) { tmat3_Translate(m, dx, dy, dz); });                            \
    }                                                                                                                  \
    uint32_t ge_##P##TranslateVector(WITH const GE_VECTOR* v)                                                          \
    {                                                                                                                  \
        return v ? ge_TransformChange(FIND, [=](TMAT3* m) { tmat3_Translate(m, v->x, v->y, v->z); }) : 0;              \
    }                                                                                                                  \
    uint32_t ge_##P##AddX(WITH float d)                                                                                \
    {                                                                                                                  \
        return ge_TransformChange(FIND, [=](TMAT3* m) { m->position.x += d; });                                        \
    }                                                                                                                  \
    uint32_t ge_##P##AddY(WITH float d)                                                                                \
    {                                                                                                                  \
        return ge_TransformChange(FIND, [=](TMAT3* m) { m->position.y += d; });                                        \
    }                                                                                                                  \
    uint32_t ge_##P##AddZ(WITH float d)                                                                                \
    {                                                                                                                  \
        return ge_TransformChange(FIND, [=](TMAT3* m) { m->position.z += d; });                                        \
    }                                                                                                                  \
    uint32_t ge_##P##SetIdentity(ALONE)                                                                                \
    {                                                                                                                  \
        return ge_TransformChange(FIND, [](TMAT3* m) { tmat3_Identity(m); });                                          \
    }                                                                                                                  \
    uint32_t ge_##P##SetMatrix(WITH const TMAT3* source)                                                               \
    {                                                                                                                  \
        return source ? ge_TransformChange(FIND, [=](TMAT3* m) { *m = *source; }) : 0;                                 \
    }                                                                                                                  \
    uint32_t ge_##P##GetMatrix(WITH TMAT3* out)                                                                        \
    {                                                                                                                  \
        return ge_TransformRead(FIND, out, [](const TMAT3& m, TMAT3* o) { *o = m; });                                  \
    }                                                                                                                  \
    TMAT3* ge_##P##GetMatrixPointer(ALONE)                                                                             \
    {                                                                                                                  \
        auto* found = FIND;                                                                                            \
        return found ? &found->transform : nullptr;                                                                    \
    }

// Moving along the axes of AXES (an expression giving a TMAT3 pointer; null
// for the record's own axes) and turning.
#define GE_TRANSFORM_MOTION(P, WITH, FIND, AXES)                                                                       \
    uint32_t ge_##P##MoveAlongX(WITH float d)                                                                          \
    {                                                                                                                  \
        return ge_TransformChange(FIND, [=](TMAT3* m) { tmat3_MoveAlongX(m, d); });                                    \
    }                                                                                                                  \
    uint32_t ge_##P##MoveAlongY(WITH float d)                                                                          \
    {                                                                                                                  \
        return ge_TransformChange(FIND, [=](TMAT3* m) { tmat3_MoveAlongY(m, d); });                                    \
    }                                                                                                                  \
    uint32_t ge_##P##MoveAlongZ(WITH float d)                                                                          \
    {                                                                                                                  \
        return ge_TransformChange(FIND, [=](TMAT3* m) { tmat3_MoveAlongZ(m, d); });                                    \
    }                                                                                                                  \
    uint32_t ge_##P##Move(WITH float dx, float dy, float dz)                                                           \
    {                                                                                                                  \
        const TMAT3* axes = AXES;                                                                                      \
        return ge_TransformChange(FIND, [=](TMAT3* m) { tmat3_MoveInAxes(m, axes ? axes : m, dx, dy, dz); });          \
    }                                                                                                                  \
    uint32_t ge_##P##MoveVector(WITH const GE_VECTOR* v)                                                               \
    {                                                                                                                  \
        const TMAT3* axes = AXES;                                                                                      \
        return v ? ge_TransformChange(FIND, [=](TMAT3* m) { tmat3_MoveInAxes(m, axes ? axes : m, v->x, v->y, v->z); }) \
                 : 0;                                                                                                  \
    }                                                                                                                  \
    uint32_t ge_##P##RotateWorldX(WITH float a)                                                                        \
    {                                                                                                                  \
        return ge_TransformChange(FIND, [=](TMAT3* m) { tmat3_RotateWorldX(m, a); });                                  \
    }                                                                                                                  \
    uint32_t ge_##P##RotateWorldY(WITH float a)                                                                        \
    {                                                                                                                  \
        return ge_TransformChange(FIND, [=](TMAT3* m) { tmat3_RotateWorldY(m, a); });                                  \
    }                                                                                                                  \
    uint32_t ge_##P##RotateWorldZ(WITH float a)                                                                        \
    {                                                                                                                  \
        return ge_TransformChange(FIND, [=](TMAT3* m) { tmat3_RotateWorldZ(m, a); });                                  \
    }                                                                                                                  \
    uint32_t ge_##P##RotateLocalX(WITH float a)                                                                        \
    {                                                                                                                  \
        return ge_TransformChange(FIND, [=](TMAT3* m) { tmat3_RotateLocalX(m, a); });                                  \
    }                                                                                                                  \
    uint32_t ge_##P##RotateLocalY(WITH float a)                                                                        \
    {                                                                                                                  \
        return ge_TransformChange(FIND, [=](TMAT3* m) { tmat3_RotateLocalY(m, a); });                                  \
    }                                                                                                                  \
    uint32_t ge_##P##RotateLocalZ(WITH float a)                                                                        \
    {                                                                                                                  \
        return ge_TransformChange(FIND, [=](TMAT3* m) { tmat3_RotateLocalZ(m, a); });                                  \
    }

// Look-at: direction and up normalised in place, up given back as the Y row.
#define GE_TRANSFORM_LOOKAT(NAME, WITH, FIND)                                                                          \
    uint32_t NAME(WITH GE_VECTOR* direction, GE_VECTOR* up, const GE_VECTOR* position)                                 \
    {                                                                                                                  \
        if (!direction || !up || !position)                                                                            \
            return 0;                                                                                                  \
        return ge_TransformChange(FIND, [=](TMAT3* m) { tmat3_LookAt(m, direction, up, position); });                  \
    }
