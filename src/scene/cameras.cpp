/*
 * Keeps camera records and one viewport, and combines them into the numbers a projection needs.
 * Calls come in two forms, by handle or for the current camera; both find a record and pass it to
 * the same local helper, which clamps the value and raises the projection-changed flag. The
 * viewport belongs to no camera: it is module state shared by all of them. ge_GetViewProjection
 * needs a current camera and joins its transform, zoom and clip distances with that viewport.
 */
#include "scene/cameras.h"

#include "foundation/error_reporter.h"
#include "scene/engine.h"
#include "scene/engine_detail.h"
#include "scene/transform_family_detail.h"

#include <cmath>

namespace {

constexpr double kCamerasPi = 3.14159265358979323846;
constexpr float kMinFov = 10.0f, kMaxFov = 120.0f; // degrees
// Lies just above kMaxFov, so a tiny, zero or negative zoom ends at 120 degrees without dividing
// by zero.
constexpr float kWidestZoomFov = 121.0f;           // degrees, before the clamp
constexpr float kSmallestZoom = 0.0001f;
constexpr float kCamerasMinNear = 0.2f, kCamerasMaxNear = 5.0f;
constexpr float kCamerasMinFar = 1.0f, kCamerasMaxFar = 1000.0f;

// The viewport of a 640 x 480 screen with square pixels.
const GE_VIEWPORT kFirstViewport = {0, 0, 640, 480, 320, 240, 320, -240, 0.75f};

struct CameraState {
    GE_VIEWPORT viewport = kFirstViewport;
};

CameraState g_cameras;

// The field of view, the tangent of its half and the zoom are written together, since each follows
// from the clamped angle. 90 degrees gives a half angle of 45, a tangent of 1 and a zoom of 1.
void setFov(GE_CAMERA& c, float degrees)
{
    // Written as a negated test so that a NaN also becomes the minimum.
    if (!(degrees >= kMinFov))
        degrees = kMinFov;
    if (degrees > kMaxFov)
        degrees = kMaxFov;
    const float t = float(std::tan(double(degrees) * kCamerasPi / 360.0));
    c.fov = degrees;
    c.tanHalfFov = t;
    c.zoom = 1.0f / t;
    c.flags |= GE_CAMERA_PROJECTION_CHANGED;
}

void setZoom(GE_CAMERA& c, float zoom)
{
    // Turns the zoom back into an angle, so the limits of setFov apply and the stored zoom can
    // differ from the one asked for: 0.5 means about 126.9 degrees, is clamped to 120 and is
    // stored as about 0.577.
    setFov(c, zoom < kSmallestZoom ? kWidestZoomFov : float(360.0 / kCamerasPi * std::atan(1.0 / double(zoom))));
}

void setNear(GE_CAMERA& c, float distance)
{
    if (distance == c.nearClip)
        return;
    c.nearClip = distance < kCamerasMinNear ? kCamerasMinNear : distance > kCamerasMaxNear ? kCamerasMaxNear : distance;
    c.flags |= GE_CAMERA_PROJECTION_CHANGED;
}

void setFar(GE_CAMERA& c, float distance)
{
    if (distance == c.farClip)
        return;
    // A distance under 1 is raised to 1, but one above 1000 leaves the old value in place;
    // scaleFar clamps at both ends instead.
    if (distance < kCamerasMinFar)
        c.farClip = kCamerasMinFar;
    else if (distance <= kCamerasMaxFar)
        c.farClip = distance;
    c.flags |= GE_CAMERA_PROJECTION_CHANGED;
}

void scaleFar(GE_CAMERA& c, float factor)
{
    const float distance = c.farClip * factor;
    c.farClip = distance < kCamerasMinFar ? kCamerasMinFar : distance > kCamerasMaxFar ? kCamerasMaxFar : distance;
    c.flags |= GE_CAMERA_PROJECTION_CHANGED;
}

bool getZoom(const GE_CAMERA* camera, float* out)
{
    if (!camera || !out)
        return false;
    *out = camera->zoom;
    return true;
}

// Returns false so that the attach calls can warn and give their 0 result in one expression.
bool notImplemented(const char* message)
{
    LOG_WARNING(message);
    return false;
}

const TMAT3* currentAxes()
{
    GE_CAMERA* current = ge_CurrentCameraRecord();
    return current ? &current->transform : nullptr;
}

const char kAttachObject[] = "ge_CameraAttach(GE_CAMERA*,GE_OBJECT*), function not implemented.";
const char kAttachMatrix[] = "ge_CameraAttach(GE_CAMERA*,TMAT3*), function not implemented.";
const char kAttachAlone[] = "ge_CameraAttach(GE_CAMERA*), function not implemented.";

} // namespace

void ge_ViewportReset() { g_cameras = CameraState{}; }

uint32_t ge_CameraCreate(uint32_t* handle)
{
    if (!handle) {
        LOG_NULL_ARG();
        return 0;
    }
    void* block = nullptr;
    bool full = false, fishy = false;
    if (!ge_SlotFill(GE_KIND_CAMERA, sizeof(GE_CAMERA), handle, &block, &full, &fishy)) {
        // A full table or a fishy handle is told apart by its flag; the allocation error is logged
        // only when neither is set.
        if (!full && !fishy)
            LOG_ERROR("ge_CameraCreate: Couldn't allocate mem for struct GE_CAMERA.");
        return 0;
    }
    auto* camera = static_cast<GE_CAMERA*>(block);
    tmat3_Identity(&camera->transform);
    camera->widthFactor = 1.0f;
    camera->heightFactor = 0.75f;
    return 1;
}

uint32_t ge_CameraDelete(uint32_t& handle)
{
    GE_CAMERA* camera = ge_CameraRecord(handle);
    if (!camera)
        return 0;
    // The current camera is held as a record pointer, so it must be dropped before the slot behind
    // it is released.
    if (ge_CurrentCameraRecord() == camera)
        ge_SetCurrentCameraRecord(nullptr);
    ge_SlotRelease(GE_KIND_CAMERA, ge_HandleSlot(handle));
    handle = 0;
    return 1;
}

uint32_t ge_CameraDeleteAll() { return ge_DeleteEvery(GE_KIND_CAMERA, ge_CameraDelete); }

bool ge_CameraSetCurrent(uint32_t handle)
{
    GE_CAMERA* camera = ge_CameraRecord(handle);
    if (!camera)
        return false;
    ge_SetCurrentCameraRecord(camera);
    return true;
}

void ge_CameraClearCurrent()
{
    ge_SetCurrentCameraRecord(nullptr);
}

uint32_t ge_CameraGetCurrent(uint32_t* out)
{
    if (!out)
        return 0;
    *out = ge_HandleOf(GE_KIND_CAMERA, ge_CurrentCameraRecord());
    return *out != 0;
}

uint32_t ge_CameraSetFOV(uint32_t handle, float degrees)
{
    return ge_ChangeRecord(ge_CameraRecord(handle), [=](GE_CAMERA& c) { setFov(c, degrees); });
}

uint32_t ge_CurrentCameraSetFOV(float degrees)
{
    return ge_ChangeRecord(ge_CurrentCameraRecord(), [=](GE_CAMERA& c) { setFov(c, degrees); });
}

uint32_t ge_CameraSetZoom(uint32_t handle, float zoom)
{
    return ge_ChangeRecord(ge_CameraRecord(handle), [=](GE_CAMERA& c) { setZoom(c, zoom); });
}

uint32_t ge_CurrentCameraSetZoom(float zoom)
{
    return ge_ChangeRecord(ge_CurrentCameraRecord(), [=](GE_CAMERA& c) { setZoom(c, zoom); });
}

uint32_t ge_CameraGetZoom(uint32_t handle, float* out) { return getZoom(ge_CameraRecord(handle), out); }
uint32_t ge_CurrentCameraGetZoom(float* out) { return getZoom(ge_CurrentCameraRecord(), out); }

uint32_t ge_CameraSetNear(uint32_t handle, float distance)
{
    return ge_ChangeRecord(ge_CameraRecord(handle), [=](GE_CAMERA& c) { setNear(c, distance); });
}

uint32_t ge_CurrentCameraSetNear(float distance)
{
    return ge_ChangeRecord(ge_CurrentCameraRecord(), [=](GE_CAMERA& c) { setNear(c, distance); });
}

bool ge_CameraNearReach(uint32_t handle, float* out)
{
    const GE_CAMERA* c = ge_CameraRecord(handle);
    if (!c || !out)
        return false;
    // Distance from the camera to a corner of the near plane, which is farther than the plane
    // itself. With a 90 degree view, factors 1 and 0.75 and a near distance of 0.2 it is 0.2 *
    // sqrt(2.5625), about 0.32.
    const float a = c->widthFactor * c->tanHalfFov, b = c->heightFactor * c->tanHalfFov;
    *out = c->nearClip * std::sqrt(1.0f + a * a + b * b);
    return true;
}

uint32_t ge_CameraSetFar(uint32_t handle, float distance)
{
    return ge_ChangeRecord(ge_CameraRecord(handle), [=](GE_CAMERA& c) { setFar(c, distance); });
}

uint32_t ge_CurrentCameraSetFar(float distance)
{
    return ge_ChangeRecord(ge_CurrentCameraRecord(), [=](GE_CAMERA& c) { setFar(c, distance); });
}

uint32_t ge_CameraScaleFar(uint32_t handle, float factor)
{
    return ge_ChangeRecord(ge_CameraRecord(handle), [=](GE_CAMERA& c) { scaleFar(c, factor); });
}

uint32_t ge_CurrentCameraScaleFar(float factor)
{
    return ge_ChangeRecord(ge_CurrentCameraRecord(), [=](GE_CAMERA& c) { scaleFar(c, factor); });
}

uint32_t ge_CameraAttach(uint32_t camera, uint32_t object)
{
    return ge_CameraValid(camera) && ge_ObjectValid(object) ? notImplemented(kAttachObject) : 0;
}

uint32_t ge_CameraAttach(uint32_t camera, const TMAT3* matrix)
{
    return ge_CameraValid(camera) && matrix ? notImplemented(kAttachMatrix) : 0;
}

uint32_t ge_CameraAttach(uint32_t camera) { return ge_CameraValid(camera) ? notImplemented(kAttachAlone) : 0; }

uint32_t ge_CurrentCameraAttach(uint32_t object)
{
    return ge_CurrentCameraRecord() && ge_ObjectValid(object) ? notImplemented(kAttachObject) : 0;
}

uint32_t ge_CurrentCameraAttach(const TMAT3* matrix)
{
    return ge_CurrentCameraRecord() && matrix ? notImplemented(kAttachMatrix) : 0;
}

// Unlike the other attach calls, this one gives 1 when there is no current camera.
uint32_t ge_CurrentCameraAttach() { return ge_CurrentCameraRecord() ? notImplemented(kAttachAlone) : 1; }

// The same macros serve both families, differing in how the record is found. The motion macros
// also get the current camera's axes, even for a camera chosen by handle.
GE_TRANSFORM_BASE(Camera, GE_HANDLE_WITH, GE_HANDLE_ALONE, ge_CameraRecord(handle))
GE_TRANSFORM_MOTION(Camera, GE_HANDLE_WITH, ge_CameraRecord(handle), currentAxes())
GE_TRANSFORM_BASE(CurrentCamera, GE_CURRENT_WITH, GE_CURRENT_ALONE, ge_CurrentCameraRecord())
GE_TRANSFORM_MOTION(CurrentCamera, GE_CURRENT_WITH, ge_CurrentCameraRecord(), currentAxes())
GE_TRANSFORM_LOOKAT(ge_CurrentCameraSetLookAt, GE_CURRENT_WITH, ge_CurrentCameraRecord())

void ge_ViewportSet(int32_t x, int32_t y, int32_t width, int32_t height, float aspect, int32_t mirrorX,
                        int32_t mirrorY)
{
    GE_VIEWPORT& v = g_cameras.viewport;
    v.left = float(x);
    v.top = float(y);
    v.right = float(x) + float(width);
    v.bottom = float(y) + float(height);
    v.centreX = (v.left + v.right) / 2;
    v.centreY = (v.top + v.bottom) / 2;
    v.scaleX = float(width) / 2;
    // Negative because screen rows grow downwards. A 640 x 480 viewport at aspect 0.75 gives
    // scales of 320 and -240, as in kFirstViewport.
    v.scaleY = -(float(width) / 2) * aspect;
    v.aspect = aspect;
    if (mirrorX)
        v.scaleX = -v.scaleX;
    if (mirrorY)
        v.scaleY = -v.scaleY;
}

uint32_t ge_ViewportGet(int32_t* x, int32_t* y, int32_t* width, int32_t* height, float* aspect, int32_t* mirrorX,
                        int32_t* mirrorY)
{
    const GE_VIEWPORT& v = g_cameras.viewport;
    if (x)
        *x = int32_t(v.left);
    if (y)
        *y = int32_t(v.top);
    if (width)
        *width = int32_t(v.right - v.left);
    if (height)
        *height = int32_t(v.bottom - v.top);
    if (aspect)
        *aspect = v.aspect;
    if (mirrorX)
        *mirrorX = v.scaleX < 0;
    // With a positive width and aspect the unmirrored vertical scale is negative, so the test runs
    // opposite to the horizontal one.
    if (mirrorY)
        *mirrorY = v.scaleY > 0;
    return 1;
}

// Points at the live state: later ge_ViewportSet and ge_ViewportReset calls show through it.
const GE_VIEWPORT* ge_ViewportGetState() { return &g_cameras.viewport; }

bool ge_GetViewProjection(TMAT3* view, float* scaleX, float* scaleY, float* centreX, float* centreY,
                              float* nearClip, float* farClip)
{
    const GE_CAMERA* camera = ge_CurrentCameraRecord();
    if (!camera || !view || !scaleX || !scaleY || !centreX || !centreY || !nearClip || !farClip)
        return false;
    const TMAT3& m = camera->transform;
    // Inverts the camera transform by swapping rows and columns, which holds only while the axes
    // are perpendicular and of unit length. The position becomes its negated distance along each
    // axis: an unrotated camera at z = -10 gives a view position of z = 10.
    view->xAxis = {m.xAxis.x, m.yAxis.x, m.zAxis.x};
    view->yAxis = {m.xAxis.y, m.yAxis.y, m.zAxis.y};
    view->zAxis = {m.xAxis.z, m.yAxis.z, m.zAxis.z};
    view->position = {-gevec_Dot(m.position, m.xAxis), -gevec_Dot(m.position, m.yAxis), -gevec_Dot(m.position, m.zAxis)};
    // Zoom multiplies the viewport scales here, so the stored viewport stays independent of the
    // camera; a zoom of 2 turns 320 into 640.
    const GE_VIEWPORT& v = g_cameras.viewport;
    *scaleX = v.scaleX * camera->zoom;
    *scaleY = v.scaleY * camera->zoom;
    *centreX = v.centreX;
    *centreY = v.centreY;
    *nearClip = camera->nearClip;
    *farClip = camera->farClip;
    return true;
}
