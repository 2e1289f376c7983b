// Cameras and the screen viewport. Every camera operation exists with a
// camera handle (0 for an invalid one) and for the current camera (0 when
// there is none). Projection changes mark GE_CAMERA_PROJECTION_CHANGED,
// transform changes GE_CAMERA_MOVED.
#pragma once
#include "scene/records.h"

// The engine-wide mapping of view space to screen pixels.
struct GE_VIEWPORT {
    float left, top, right, bottom; // pixels
    float centreX, centreY;         // pixels
    float scaleX;                   // width / 2, negative when mirrored
    float scaleY;                   // -(width / 2) x aspect, negated when mirrored
    float aspect;                   // pixel aspect
};

// Silent at the maximum; "ge_CameraCreate: Couldn't allocate mem for struct
// GE_CAMERA." without memory.
uint32_t ge_CameraCreate(uint32_t* handle);
// A current camera stops being current.
uint32_t ge_CameraDelete(uint32_t& handle);
uint32_t ge_CameraDeleteAll();

bool ge_CameraSetCurrent(uint32_t handle);
void ge_CameraClearCurrent();
// The current camera's handle; 0 (and *out 0) when there is none.
uint32_t ge_CameraGetCurrent(uint32_t* out);

// Degrees, clamped to 10..120; zoom and tan(fov / 2) follow.
uint32_t ge_CameraSetFOV(uint32_t handle, float degrees);
uint32_t ge_CurrentCameraSetFOV(float degrees);
// fov = 2 atan(1 / zoom); a zoom below 0.0001 is the widest view.
uint32_t ge_CameraSetZoom(uint32_t handle, float zoom);
uint32_t ge_CurrentCameraSetZoom(float zoom);
uint32_t ge_CameraGetZoom(uint32_t handle, float* out);
uint32_t ge_CurrentCameraGetZoom(float* out);
// Clamped to 0.2..5.0; the same value again changes nothing.
uint32_t ge_CameraSetNear(uint32_t handle, float distance);
uint32_t ge_CurrentCameraSetNear(float distance);
// How far the near plane's corners lie from the camera's position: every
// point nearer than this may fall in front of the near plane and be cut.
// 0 for an invalid handle.
bool ge_CameraNearReach(uint32_t handle, float* out);
// Below 1.0 becomes 1.0; above 1000.0 keeps the old far (still marked);
// the same value again changes nothing.
uint32_t ge_CameraSetFar(uint32_t handle, float distance);
uint32_t ge_CurrentCameraSetFar(float distance);
// far x factor, clamped to 1.0..1000.0.
uint32_t ge_CameraScaleFar(uint32_t handle, float factor);
uint32_t ge_CurrentCameraScaleFar(float factor);

// Not available: each checks its handles, warns "...function not
// implemented." and gives 0. The current form of the last gives 1 without
// a message when there is no current camera.
uint32_t ge_CameraAttach(uint32_t camera, uint32_t object);
uint32_t ge_CameraAttach(uint32_t camera, const TMAT3* matrix);
uint32_t ge_CameraAttach(uint32_t camera);
uint32_t ge_CurrentCameraAttach(uint32_t object);
uint32_t ge_CurrentCameraAttach(const TMAT3* matrix);
uint32_t ge_CurrentCameraAttach();

// The transform family. Move and MoveVector go along the axes of the
// current camera (the own ones when there is none).
uint32_t ge_CameraGetPosition(uint32_t handle, GE_VECTOR* out);
uint32_t ge_CameraGetX(uint32_t handle, float* out);
uint32_t ge_CameraGetY(uint32_t handle, float* out);
uint32_t ge_CameraGetZ(uint32_t handle, float* out);
uint32_t ge_CameraSetPosition(uint32_t handle, float x, float y, float z);
uint32_t ge_CameraSetPositionVector(uint32_t handle, const GE_VECTOR* position);
uint32_t ge_CameraSetX(uint32_t handle, float x);
uint32_t ge_CameraSetY(uint32_t handle, float y);
uint32_t ge_CameraSetZ(uint32_t handle, float z);
// In world axes.
uint32_t ge_CameraTranslate(uint32_t handle, float dx, float dy, float dz);
uint32_t ge_CameraTranslateVector(uint32_t handle, const GE_VECTOR* delta);
uint32_t ge_CameraAddX(uint32_t handle, float dx);
uint32_t ge_CameraAddY(uint32_t handle, float dy);
uint32_t ge_CameraAddZ(uint32_t handle, float dz);
uint32_t ge_CameraSetIdentity(uint32_t handle);
uint32_t ge_CameraSetMatrix(uint32_t handle, const TMAT3* matrix);
uint32_t ge_CameraGetMatrix(uint32_t handle, TMAT3* out);
// Null for an invalid handle.
TMAT3* ge_CameraGetMatrixPointer(uint32_t handle);
// Along the own X, Y or Z row.
uint32_t ge_CameraMoveAlongX(uint32_t handle, float distance);
uint32_t ge_CameraMoveAlongY(uint32_t handle, float distance);
uint32_t ge_CameraMoveAlongZ(uint32_t handle, float distance);
uint32_t ge_CameraMove(uint32_t handle, float dx, float dy, float dz);
uint32_t ge_CameraMoveVector(uint32_t handle, const GE_VECTOR* delta);
// Radians, about the world axis or the own one.
uint32_t ge_CameraRotateWorldX(uint32_t handle, float angle);
uint32_t ge_CameraRotateWorldY(uint32_t handle, float angle);
uint32_t ge_CameraRotateWorldZ(uint32_t handle, float angle);
uint32_t ge_CameraRotateLocalX(uint32_t handle, float angle);
uint32_t ge_CameraRotateLocalY(uint32_t handle, float angle);
uint32_t ge_CameraRotateLocalZ(uint32_t handle, float angle);

// The same for the current camera; look-at exists only in this form.
uint32_t ge_CurrentCameraGetPosition(GE_VECTOR* out);
uint32_t ge_CurrentCameraGetX(float* out);
uint32_t ge_CurrentCameraGetY(float* out);
uint32_t ge_CurrentCameraGetZ(float* out);
uint32_t ge_CurrentCameraSetPosition(float x, float y, float z);
uint32_t ge_CurrentCameraSetPositionVector(const GE_VECTOR* position);
uint32_t ge_CurrentCameraSetX(float x);
uint32_t ge_CurrentCameraSetY(float y);
uint32_t ge_CurrentCameraSetZ(float z);
// In world axes.
uint32_t ge_CurrentCameraTranslate(float dx, float dy, float dz);
uint32_t ge_CurrentCameraTranslateVector(const GE_VECTOR* delta);
uint32_t ge_CurrentCameraAddX(float dx);
uint32_t ge_CurrentCameraAddY(float dy);
uint32_t ge_CurrentCameraAddZ(float dz);
uint32_t ge_CurrentCameraSetIdentity();
uint32_t ge_CurrentCameraSetMatrix(const TMAT3* matrix);
uint32_t ge_CurrentCameraGetMatrix(TMAT3* out);
// Null for an invalid handle.
TMAT3* ge_CurrentCameraGetMatrixPointer();
// Along the own X, Y or Z row.
uint32_t ge_CurrentCameraMoveAlongX(float distance);
uint32_t ge_CurrentCameraMoveAlongY(float distance);
uint32_t ge_CurrentCameraMoveAlongZ(float distance);
uint32_t ge_CurrentCameraMove(float dx, float dy, float dz);
uint32_t ge_CurrentCameraMoveVector(const GE_VECTOR* delta);
// Radians, about the world axis or the own one.
uint32_t ge_CurrentCameraRotateWorldX(float angle);
uint32_t ge_CurrentCameraRotateWorldY(float angle);
uint32_t ge_CurrentCameraRotateWorldZ(float angle);
uint32_t ge_CurrentCameraRotateLocalX(float angle);
uint32_t ge_CurrentCameraRotateLocalY(float angle);
uint32_t ge_CurrentCameraRotateLocalZ(float angle);
uint32_t ge_CurrentCameraSetLookAt(GE_VECTOR* direction, GE_VECTOR* up, const GE_VECTOR* position);
inline uint32_t ge_CameraGetCurrentMatrix(TMAT3* out) { return ge_CurrentCameraGetMatrix(out); }
inline uint32_t ge_CameraGetCurrentPosition(GE_VECTOR* out) { return ge_CurrentCameraGetPosition(out); }

// Integers x, y, width, height; pixel aspect; mirror flags.
void ge_ViewportSet(int32_t x, int32_t y, int32_t width, int32_t height, float aspect, int32_t mirrorX,
                        int32_t mirrorY);
// The values back, the mirror flags from the signs of the scales. Always 1.
uint32_t ge_ViewportGet(int32_t* x, int32_t* y, int32_t* width, int32_t* height, float* aspect, int32_t* mirrorX,
                        int32_t* mirrorY);
const GE_VIEWPORT* ge_ViewportGetState();
// For the current camera: the view matrix (transposed rotation, translation
// -(R^T P)), the viewport scales times zoom, the viewport centre and the
// camera's near and far. 0 without a current camera.
bool ge_GetViewProjection(TMAT3* view, float* scaleX, float* scaleY, float* centreX, float* centreY,
                              float* nearClip, float* farClip);
