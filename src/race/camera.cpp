/*
 * Places the race cameras once per update: cam_Update takes a camera number and a mode, and
 * runMode hands over to the function for that mode, which works out a matrix from the car or the
 * track line and writes it to the graphics camera. Most modes also set the lens, whose near and
 * far planes follow from the field of view. The view mask, settings, fade and camera records live
 * together in g_camera. A record's viewChanged flag tells the smoothed modes to start afresh, and
 * they clear it once they have. The view cycle functions pick modes and move no camera.
 */
#include "race/camera.h"

#include "foundation/error_reporter.h"
#include "foundation/sim_math.h"
#include "race/camera_detail.h"
#include "race/camera_views.h"
#include "race/race_setup_detail.h"
#include "scene/objects.h"
#include "scene/spline.h"
#include "scene/tmat3.h"
#include "scene/world_collision.h"
#include "scene_draw/gfx_scene.h"

#include <algorithm>
#include <cmath>

using namespace cam_detail;

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kDegrees = 180.0f / kPi;
// The order in which cam_ViewNext and cam_ViewPrev walk the modes: after 1 comes 7, then 0. The
// values are mode numbers, the indices are places in the cycle; cyclePosition and allowed
// translate between them.
constexpr uint32_t kCycle[] = {1, 7, 0, 2, 3, 4, 5, 6, 13, 13, 13, 13, 13};
constexpr uint32_t kCycleSize = sizeof kCycle / sizeof kCycle[0];
constexpr uint32_t kNearChaseOnly = 1u << CAM_MODE_NEAR_CHASE;

// The initialisers are also the reset values, since cam_Init assigns a fresh CameraState.
struct CameraState {
    uint32_t viewMask = CAM_DEFAULT_VIEW_MASK;
    float tourTimer = 0.0f; // s
    uint16_t tourView = 0;  // counts the fixed views only
    float fade = 1.0f;
    CameraSettings settings;
    CameraRecord records[CAM_CAMERAS] = {};
};
CameraState g_camera;

// Offsets of the chase cameras in the car's axes, m.
struct ChaseRow {
    // The offset slides from nearOffset to farOffset with speed. lookAt is added to the car's
    // position along the world's axes, so it does not tilt with the body.
    GE_VECTOR nearOffset, farOffset, lookAt;
};
constexpr ChaseRow kChase[2][2] = {
    // near chase: one view, two views
    {{{0, 1.2f, -4.5f}, {0, 1.5f, -5.5f}, {0, 1.5f, 0}}, {{0, 1.2f, -5.0f}, {0, 1.5f, -6.0f}, {0, 1.0f, 0}}},
    // far chase
    {{{0, 1.5f, -6.0f}, {0, 2.06f, -9.2f}, {0, 1.5f, 0}}, {{0, 1.8f, -6.0f}, {0, 2.36f, -9.2f}, {0, 1.5f, 0}}},
};

// The start swoop: time s, then the offset in the car's axes.
constexpr float kSwoopKeys[5][4] = {
    {0.0f, 0, 4, 30}, {0.75f, 0, 3, 16}, {1.5f, 5, 2.5f, 4}, {2.25f, 5, 2, -4}, {3.0f, 0, 2, -5}};

float clampf(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The order of the arguments sets the sign: forward cross right gives up, as lookAt needs it.
GE_VECTOR cameraCross(GE_VECTOR a, GE_VECTOR b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// A zero vector stays zero.
GE_VECTOR unit(GE_VECTOR v)
{
    const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return l > 0.0f ? scale(v, 1.0f / l) : GE_VECTOR{0, 0, 0};
}

float length(GE_VECTOR v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// Rows right, up, forward looking from position at target, the world's y up.
TMAT3 lookAt(GE_VECTOR position, GE_VECTOR target)
{
    // Right is the world's up crossed with forward: forward (0, 0, 1) gives right (1, 0, 0) and up
    // (0, 1, 0). The target has to lie off the vertical line through position, because straight up
    // or down right and up come out as zero vectors.
    TMAT3 m{};
    const GE_VECTOR f = unit(sub(target, position));
    const GE_VECTOR r = unit({f.z, 0.0f, -f.x});
    m.xAxis = r;
    m.yAxis = cameraCross(f, r);
    m.zAxis = f;
    m.position = position;
    return m;
}

uint32_t allowedMask()
{
    // In a replay the view mask alone decides; in a race the modes must be in
    // RaceSetup.GameCameras as well.
    uint32_t mask = g_camera.viewMask;
    if (!(RaceSetup.State & STATE_REPLAY))
        mask &= RaceSetup.GameCameras;
    // A mask that lets no mode of the cycle through would make the cycle
    // search forever: the near chase stays, as "GameCameras" 0 gives.
    bool any = false;
    for (uint32_t m : kCycle)
        any = any || (m < CAM_MODES && (mask & (1u << m)));
    return any ? mask : kNearChaseOnly;
}

// Takes a place in kCycle, not a mode. The test against CAM_MODES comes before the shift, so a
// table entry beyond the modes is passed over.
bool allowed(uint32_t position, uint32_t mask)
{
    const uint32_t m = kCycle[position];
    return m < CAM_MODES && (mask & (1u << m));
}

uint32_t cyclePosition(uint32_t mode)
{
    // The first match counts, so the repeated 13 resolves to place 8. A mode that is not in the
    // table is treated as standing at place 1, which is mode 7.
    for (uint32_t i = 0; i < kCycleSize; ++i)
        if (kCycle[i] == mode)
            return i;
    return 1;
}

uint32_t stepBack(uint32_t p) { return p == 0 ? kCycleSize - 1 : p - 1; }
uint32_t stepForward(uint32_t p) { return p + 1 == kCycleSize ? 0 : p + 1; }

// The first allowed mode from a place in the cycle on, one step at a time.
uint32_t cycleSearch(uint32_t p, uint32_t (*step)(uint32_t))
{
    // The loop ends because allowedMask returns a mask that lets at least one place of the cycle
    // through; a change there must keep that promise.
    const uint32_t mask = allowedMask();
    while (!allowed(p, mask))
        p = step(p);
    return kCycle[p];
}

void setMatrix(CameraRecord* r, const TMAT3& m) { gfx_CameraSetMatrix(&r->camera, &m); }

// Reads back the position written last. chase and follow store no position of their own, so the
// graphics camera's matrix is their memory between updates.
GE_VECTOR cameraPosition(const CameraRecord* r)
{
    TMAT3 m{};
    gfx_CameraGetMatrix(&r->camera, &m);
    return m.position;
}

// The count has to be at least `by` beforehand: it is 8 bits wide, and 0 less 1 would wrap to 255.
void lowerDraw(PHY_CAR& car, uint32_t camera, uint8_t by)
{
    car.cameraDraw[camera] = uint8_t(car.cameraDraw[camera] - by);
}

// The cockpit's steering wheel follows the driver's steering.
void steeringWheel(CameraRecord* r, const PHY_CAR& car, float b)
{
    // Full steering of 1 asks for -1.4, which the clamp below holds at -1.3. The eased branch
    // covers 4 * b of the gap per update, a fifteenth at 60 updates a second; the other branch
    // follows the steering at once.
    const float target = -1.4f * car.controls.steering;
    const uint32_t control = std::max(controlFlags(car), car.controls.buttons);
    if (car.playerType == PHY_PLAYER_COMPUTER || !(control & 1))
        r->wheelTurn += (target - r->wheelTurn) * b * 4.0f;
    else
        r->wheelTurn = target;
    r->wheelTurn = clampf(r->wheelTurn, -1.3f, 1.3f);

    const CAM_TARGET& t = *r->target;
    TMAT3 body{};
    // wheelTurn has been updated by now, so it stays current even when there is no cockpit to draw
    // the wheel in.
    if (!t.cockpitObject || !ge_ObjectGetMatrix(t.bodyObject, &body))
        return;
    ge_ObjectSetMatrix(t.cockpitObject, &body);
    uint32_t wheel = 0;
    // The cockpit's first child is taken to be the wheel, so the order of the model's children
    // matters.
    if (!ge_ObjectGetFirstChild(&wheel, t.cockpitObject) || !wheel)
        return;
    // Tilted about x, then turned about its own z by the wheel angle.
    const float ct = sim_Cos(t.wheelTilt), st = sim_Sin(t.wheelTilt);
    const float cw = sim_Cos(r->wheelTurn), sw = sim_Sin(r->wheelTurn);
    const GE_VECTOR x{1, 0, 0}, y{0, ct, st};
    TMAT3 m{};
    m.xAxis = add(scale(x, cw), scale(y, sw));
    m.yAxis = sub(scale(y, cw), scale(x, sw));
    m.zAxis = {0, -st, ct};
    m.position = vec(t.wheelPoint);
    ge_ObjectSetMatrix(wheel, &m);
}

// Modes 0, 1, 7 and 11: a point on the car, shaken a little by its motion.
void carMounted(CameraRecord* r, PHY_CAR& car, const TMAT3& body, uint32_t mode, float b)
{
    const CAM_TARGET& t = *r->target;
    // Starting from the car's present position makes the first motion zero, so a cut gives no
    // jolt. The shake has to be cleared too, because chase keeps its distance blend in shake[2].
    if (r->viewChanged) {
        r->lastCarPos[0] = body.position.x, r->lastCarPos[1] = body.position.y, r->lastCarPos[2] = body.position.z;
        r->shake[0] = r->shake[1] = r->shake[2] = 0.0f;
        r->wheelTurn = 0.0f;
        r->viewChanged = 0;
    }
    const GE_VECTOR motion = sub(body.position, vec(r->lastCarPos));
    r->lastCarPos[0] = body.position.x, r->lastCarPos[1] = body.position.y, r->lastCarPos[2] = body.position.z;
    const bool roof = mode == CAM_MODE_ROOF;
    const GE_VECTOR limit = roof ? GE_VECTOR{0.1f, 0.1f, 0.15f} : GE_VECTOR{0.04f, 0.02f, 0.06f};
    // The push is against the car's motion and is limited along the world's axes before it is
    // turned into the car's. At 60 updates a second and 15 m/s along z, the car moves 0.25 m and
    // the push is 0.033 m; from about 27 m/s it stays at the 0.06 limit.
    const GE_VECTOR w = {clampf(-(b * 8.0f) * motion.x, -limit.x, limit.x),
                         clampf(-(b * 8.0f) * motion.y, -limit.y, limit.y),
                         clampf(-(b * 8.0f) * motion.z, -limit.z, limit.z)};
    const float local[3] = {gevec_Dot(w, body.xAxis), gevec_Dot(w, body.yAxis), gevec_Dot(w, body.zAxis)};
    // Covers 15 percent of the gap per update whatever b is, so the feel depends on the update
    // rate.
    for (int i = 0; i < 3; ++i)
        r->shake[i] += (local[i] - r->shake[i]) * 0.15f;

    GE_VECTOR mount;
    float fov = g_camera.settings.fov;
    switch (mode) {
    case CAM_MODE_EYE:
        mount = vec(t.eyePoint);
        fov = 80.0f;
        break;
    case CAM_MODE_BONNET: mount = add(vec(t.bonnetPoint), {0, 0, 0.5f}); break;
    case CAM_MODE_ROOF:
        mount = vec(t.roofPoint);
        fov = std::min(fov, 90.0f);
        break;
    default: mount = vec(t.eyePoint); break;
    }
    TMAT3 m = body;
    m.position = apply(body, add(mount, vec(r->shake)));
    // Negating two axes is a half turn about the car's up axis; negating one alone would mirror
    // the picture. The camera stays at the eye point.
    if (mode == CAM_MODE_LOOK_BACK) {
        m.xAxis = scale(m.xAxis, -1.0f);
        m.zAxis = scale(m.zAxis, -1.0f);
    }
    if (mode == CAM_MODE_EYE)
        steeringWheel(r, car, b);
    setMatrix(r, m);
    cam_SetLens(r, fov);
}

// Blend between the near offset (0) and the far one (1) by forward speed: 0.2 from standstill to
// 2, about 0.47 at 10, 0.8 at 19.5 and 1 from 39.5 on. In reverse it falls and reaches 0 at -11.
float chaseBlendTarget(float s)
{
    float w;
    if (s <= 0.0f)
        w = 0.2f + s * 0.018181818f;
    else if (s < 2.0f)
        w = 0.2f;
    else if (s < 19.5f)
        w = 0.2f + (s - 2.0f) * 0.03429355f;
    else
        w = 0.8f + (s - 19.5f) * 0.01f;
    return clampf(w, 0.0f, 1.0f);
}

void chase(CameraRecord* r, const PHY_CAR& car, const TMAT3& body, uint32_t mode)
{
    const ChaseRow& row = kChase[mode == CAM_MODE_FAR_CHASE][g_camera.settings.screenViews == 2];
    const float w = chaseBlendTarget(longSpeed(car));
    // Borrows a shake slot that carMounted uses for its own purpose, which is why both set it
    // again when viewChanged is raised.
    float& blend = r->shake[2];
    // After a cut the blend jumps to its target; otherwise it moves at most 0.025 per update, so
    // going from 0.2 to 0.8 takes 24 updates.
    if (r->viewChanged)
        blend = w;
    else
        blend += clampf(w - blend, -0.025f, 0.025f);
    blend = clampf(blend, 0.0f, 1.0f);

    const GE_VECTOR offset = add(row.nearOffset, scale(sub(row.farOffset, row.nearOffset), blend));
    const float l = length(offset);
    GE_VECTOR bearing = scale(body.zAxis, -1.0f);
    // Keeping the bearing from the car to the camera's last position lets the camera swing behind
    // late in a turn. After a cut there is no useful last position, so it starts straight behind
    // the car.
    if (!r->viewChanged)
        bearing = unit(sub(cameraPosition(r), body.position));
    // Cleared only here because both the blend and the bearing above still read it.
    r->viewChanged = 0;
    GE_VECTOR c = add(body.position, scale(bearing, l));
    GE_VECTOR target = apply(body, offset);
    // Height is taken from the car's position, not from the turned offset, so body roll does not
    // lift or drop the camera. A nose-up slope lowers it: a forward y of 0.1 takes off 0.3 m.
    target.y = body.position.y + offset.y - 3.0f * body.zAxis.y;
    // Sideways the camera closes 4 percent of the gap per update and in height 42 percent, so it
    // drifts wide in turns but keeps up with hills.
    c.x += (target.x - c.x) * 0.04f;
    c.z += (target.z - c.z) * 0.04f;
    c.y += (target.y - c.y) * 0.42f;
    setMatrix(r, lookAt(c, add(body.position, row.lookAt)));
    cam_SetLens(r, g_camera.settings.fov);
}

void follow(CameraRecord* r, const TMAT3& body, uint32_t mode, float b)
{
    GE_VECTOR c = cameraPosition(r);
    const GE_VECTOR d = sub(body.position, c);
    const float dist = length(d);
    // The camera wants to be a quarter of its distance above the car: 8 m away and level with it,
    // h is 2. It is raised towards that height, but this step does not lower it.
    const float h = dist / 4.0f + body.position.y - c.y;
    if (h > 0.0f)
        c.y += 4.0f * b * h;
    if (dist < 5.0f)
        c = add(c, scale(d, dist - 5.0f));
    // Closes in at 4 * (dist - 9.9) metres a second, so behind a car at a steady 40 m/s the gap
    // settles near 20 m.
    if (dist > 10.0f)
        c = add(c, scale(d, 4.0f * b * (dist - 9.9f) / dist));
    r->viewChanged = 0;
    setMatrix(r, lookAt(c, body.position));
    float fov = g_camera.settings.fov;
    // Keeps a width of 7 m at the car's distance in view, so the car's size on screen stays about
    // the same: at 10 m the angle is about 38.6 degrees. At distance 0 the division is avoided.
    if (mode == CAM_MODE_ZOOM_FOLLOW)
        fov = dist > 0.0f ? 2.0f * sim_Atan(3.5f / dist) * kDegrees : 180.0f;
    cam_SetLens(r, fov);
}

void freeCamera(CameraRecord* r, float b)
{
    TMAT3 m{};
    if (!gfx_CameraGetMatrix(&r->camera, &m))
        return;
    // Opposite inputs cancel out. A difference of 10 turns by 1 degree per update; unlike the
    // movement below, this is not scaled by b.
    const float yaw = (r->freeAxes[0] - r->freeAxes[1]) * 0.1f / kDegrees;
    const float pitch = (r->freeAxes[2] - r->freeAxes[3]) * 0.1f / kDegrees;
    // Yaw about the world's vertical, pitch about the own x axis.
    const float cy = sim_Cos(yaw), sy = sim_Sin(yaw);
    auto turnY = [&](GE_VECTOR v) { return GE_VECTOR{v.x * cy + v.z * sy, v.y, -v.x * sy + v.z * cy}; };
    m.xAxis = turnY(m.xAxis), m.yAxis = turnY(m.yAxis), m.zAxis = turnY(m.zAxis);
    const float cp = sim_Cos(pitch), sp = sim_Sin(pitch);
    // Copies are needed because the new yAxis is written before zAxis is worked out from the old
    // pair.
    const GE_VECTOR y = m.yAxis, z = m.zAxis;
    m.yAxis = sub(scale(y, cp), scale(z, sp));
    m.zAxis = add(scale(z, cp), scale(y, sp));
    // Moves along the axes as just turned. No lens is set in this mode, so the field of view of
    // the mode before stays.
    m.position = add(m.position, scale(m.xAxis, r->freeSpeed[0] * b));
    m.position = add(m.position, scale(m.yAxis, r->freeSpeed[1] * b));
    m.position = add(m.position, scale(m.zAxis, r->freeSpeed[2] * b));
    r->viewChanged = 0;
    setMatrix(r, m);
}

// Kinds 8, 9 and 10 of the television: trackside and car-relative views.
void trackside(CameraRecord* r, const CAM_VIEW& v, const TMAT3& body)
{
    const float t = cam_ViewProgress(&v, r);
    GE_VECTOR position, target = body.position;
    if (v.kind == CAM_KIND_CAR_RELATIVE) {
        // Both points are in the car's axes, the second being what the camera looks at, so the
        // view moves and tilts with the car.
        position = apply(body, vec(v.position));
        target = apply(body, vec(v.second));
    } else if (v.kind == CAM_KIND_MOVING) {
        position = add(vec(v.position), scale(sub(vec(v.second), vec(v.position)), t));
    } else {
        position = vec(v.position);
    }
    float dist = length(sub(body.position, position));
    // Lifts a low camera as the car passes close by: 3 m away it goes up 1 m, at most 2 m. The
    // distance is measured again because the zoom below depends on it.
    if (v.kind != CAM_KIND_CAR_RELATIVE && dist < 6.0f && position.y - body.position.y < 2.0f) {
        position.y += (6.0f - dist) / 3.0f;
        dist = length(sub(body.position, position));
    }
    float fov = v.zoomStart + (v.zoomEnd - v.zoomStart) * t;
    // With this flag the zoom values are half the width to show at the car, not degrees: 5 at a
    // distance of 50 gives about 11.4 degrees.
    if (v.flags & CAM_VIEW_ZOOM_IS_WIDTH)
        fov = dist > 0.0f ? 2.0f * sim_Atan(fov / dist) * kDegrees : 180.0f;
    // Written as a negated comparison so that a NaN also ends up at 5.1.
    if (!(fov >= 5.1f))
        fov = 5.1f;
    r->viewChanged = 0;
    setMatrix(r, lookAt(position, target));
    cam_SetLens(r, fov);
}

void tour(CameraRecord* r, float b)
{
    const WCOL_MAP* line = cam_ViewsLine();
    g_camera.tourTimer += b;
    if (g_camera.tourTimer >= 5.0f) {
        ++g_camera.tourView;
        g_camera.tourTimer = 0.0f;
    }
    const CAM_VIEW* view = nullptr;
    uint32_t n = 0;
    for (uint32_t i = 0; i < cam_ViewCount() && !view; ++i) {
        const CAM_VIEW* v = cam_ViewGet(i);
        // n goes up for fixed views alone, because && skips the increment on other kinds; tourView
        // is thus an index among the fixed views.
        if (v->kind == CAM_KIND_FIXED && n++ == g_camera.tourView)
            view = v;
    }
    // Past the last fixed view the tour starts over. The camera keeps its old matrix for this
    // update and the first view appears with the next.
    if (!view) {
        g_camera.tourView = 0;
        return;
    }
    GE_VECTOR ahead{};
    wcol_SplineEvaluate(line, wcol_GetDistanceAt(line, view->last), &ahead.x);
    TMAT3 m = lookAt(vec(view->position), ahead);
    // Raised after the matrix is built, so the view direction is the one from the unraised point.
    m.position.y += 2.0f;
    r->viewChanged = 0;
    setMatrix(r, m);
    gfx_CameraSetFar(&r->camera, float(drawDistance()) * 12.5f);
}

void swoop(CameraRecord* r, const TMAT3& body, uint32_t a)
{
    SPLINE_DATA s{};
    s.flags = SPLINE_FLAG_TIME;
    s.numInfo = 3;
    s.numPoints = 5;
    // Time and offsets are read from the same rows: one pointer to column 0, one to column 1, and
    // a stride of a whole row.
    s.time = &kSwoopKeys[0][0];
    s.info = &kSwoopKeys[0][1];
    s.stride = sizeof kSwoopKeys[0];
    // `a` counts ten-thousandths of a second, so the flight's 3 s end at 30000.
    const float t = float(a) * 0.0001f;
    GE_VECTOR offset{kSwoopKeys[4][1], kSwoopKeys[4][2], kSwoopKeys[4][3]};
    // The curve's evaluation runs on a little past its end; the flight ends
    // on its last key.
    if (t < kSwoopKeys[4][0])
        spline_Interpolate(&s, &offset.x, t);
    r->viewChanged = 0;
    setMatrix(r, lookAt(apply(body, offset), body.position));
    cam_SetLens(r, g_camera.settings.fov);
}

void trackFlight(CameraRecord* r, uint32_t a)
{
    const WCOL_MAP* line = cam_ViewsLine();
    if (!line || !line->segmentCount)
        return;
    // The flight is a loop of 1200 along the line. With `a` counted as in swoop that is 30 a
    // second, 40 s a round. The fade rises over the first 15 and falls over the last 15, hiding
    // the jump back; at 7.5 it is 0.5.
    const float s = spline_WrapTime(float(a) * 0.003f, 1200.0f);
    g_camera.fade = 1.0f;
    if (s < 15.0f)
        g_camera.fade = s / 15.0f;
    else if (1200.0f - s < 15.0f)
        g_camera.fade = (1200.0f - s) / 15.0f;
    const float start = wcol_GetDistanceAt(line, int32_t(startSegment() % line->segmentCount));
    // On a reversed track the flight and the point 20 ahead that it looks at both run against the
    // line.
    const float d = reversed() ? -1.0f : 1.0f;
    GE_VECTOR position{}, target{};
    wcol_SplineEvaluate(line, start + s * d, &position.x);
    wcol_SplineEvaluate(line, start + (s + 20.0f) * d, &target.x);
    position.y += 2.0f;
    r->viewChanged = 0;
    setMatrix(r, lookAt(position, target));
    cam_SetLens(r, 80.0f);
}

// Declared ahead because runMode and television call each other. television passes on no kind
// above CAM_MODE_FOLLOW, so CAM_MODE_TELEVISION must stay above it or the calls would not end.
void television(CameraRecord* r, PHY_CAR& car, const TMAT3& body, uint32_t a, float b, uint32_t camera);

void runMode(CameraRecord* r, PHY_CAR* car, uint32_t mode, uint32_t a, float b, uint32_t camera)
{
    const TMAT3* body = car ? transform(*car) : nullptr;
    // The car-based cases below dereference car and body unchecked and rely on this switch to the
    // free camera. The two modes exempted use the track line instead, so a new mode without a car
    // must be added here.
    if (!body && mode != CAM_MODE_TOUR && mode != CAM_MODE_TRACK_FLIGHT)
        mode = CAM_MODE_FREE;
    switch (mode) {
    case CAM_MODE_EYE:
    case CAM_MODE_BONNET:
    case CAM_MODE_ROOF:
    case CAM_MODE_LOOK_BACK: carMounted(r, *car, *body, mode, b); break;
    case CAM_MODE_NEAR_CHASE:
    case CAM_MODE_FAR_CHASE: chase(r, *car, *body, mode); break;
    case CAM_MODE_FOLLOW:
    case CAM_MODE_ZOOM_FOLLOW: follow(r, *body, mode, b); break;
    case CAM_MODE_TELEVISION: television(r, *car, *body, a, b, camera); break;
    case CAM_MODE_TOUR: tour(r, b); break;
    case CAM_MODE_SWOOP: swoop(r, *body, a); break;
    case CAM_MODE_TRACK_FLIGHT: trackFlight(r, a); break;
    default: freeCamera(r, b); break;
    }
}

void television(CameraRecord* r, PHY_CAR& car, const TMAT3& body, uint32_t a, float b, uint32_t camera)
{
    // cam_ViewKindForCar may move viewIndex on, so the old value has to be saved before the call.
    const uint16_t before = r->viewIndex;
    const uint32_t kind = cam_ViewKindForCar(r);
    // A new stretch of track is a new camera: its smoothing starts afresh.
    if (r->viewIndex != before || kind != r->tvKind)
        r->viewChanged = 1;
    r->tvKind = kind;
    if (kind <= CAM_MODE_FOLLOW) {
        runMode(r, &car, kind, a, b, camera);
        // Done here because cam_Update sees the television mode, not the kind chosen, and so does
        // not lower the count itself.
        if (kind == CAM_MODE_EYE)
            lowerDraw(car, camera, 1);
        else if (kind == CAM_MODE_BONNET)
            lowerDraw(car, camera, 2);
    } else if (kind == CAM_KIND_ZOOM_FOLLOW) {
        follow(r, body, CAM_MODE_ZOOM_FOLLOW, b);
    } else if (kind >= CAM_KIND_FIXED && kind <= CAM_KIND_CAR_RELATIVE) {
        trackside(r, *cam_ViewGet(r->viewIndex), body);
    } else {
        freeCamera(r, b);
    }
}

} // namespace

// A reference to the live settings: changes count from the next update. It stays valid over
// cam_Init, which assigns into the same object.
CameraSettings& cam_Settings() { return g_camera.settings; }

void cam_Init() { g_camera = CameraState{}; }

CameraRecord* cam_Record(uint32_t camera) { return camera < CAM_CAMERAS ? &g_camera.records[camera] : nullptr; }

uint32_t cam_Update(uint32_t camera, uint32_t mode, uint32_t a, float b)
{
    CameraRecord* record = cam_Record(camera);
    if (!record) {
        LOG_ERROR("cam_Update: No such camera");
        return 0;
    }
    // An unknown mode leaves the camera as it was and still returns 1; 0 is kept for a camera
    // number out of range.
    if (mode >= CAM_MODES) {
        LOG_WARNING("Unknown camera mode!");
        return 1;
    }
    // Records the mode asked for, before a track flight outside a network race is replaced by
    // television.
    record->activeMode = mode;
    if (mode == CAM_MODE_TRACK_FLIGHT && !(RaceSetup.State & STATE_NETWORK))
        mode = CAM_MODE_TELEVISION;
    PHY_CAR* car = cam_detail::car(record);
    runMode(record, car, mode, a, b, camera);
    if (car && transform(*car)) {
        if (mode == CAM_MODE_EYE)
            lowerDraw(*car, camera, 1);
        else if (mode == CAM_MODE_BONNET || mode == CAM_MODE_LOOK_BACK)
            lowerDraw(*car, camera, 2);
    }
    return 1;
}

void cam_SetViewMask(uint32_t mask) { g_camera.viewMask = mask; }

// Returns the mode itself when it is allowed, else the nearest allowed one going back. The two
// below take one step first, so they move on even from an allowed mode.
uint32_t cam_ViewAllowed(uint32_t mode) { return cycleSearch(cyclePosition(mode), stepBack); }
uint32_t cam_ViewPrev(uint32_t mode) { return cycleSearch(stepBack(cyclePosition(mode)), stepBack); }
uint32_t cam_ViewNext(uint32_t mode) { return cycleSearch(stepForward(cyclePosition(mode)), stepForward); }

// Falls in a straight line from 5 at 5 degrees to 0.3 at 60 and stays there for wider lenses. A
// narrow lens looks far off, where a more distant near plane leaves more depth precision.
float cam_NearForFov(float fov) { return clampf(5.427273f - 0.085454546f * fov, 0.3f, 5.0f); }

float cam_FarForFov(float fov)
{
    constexpr float kViewCountFactor[4] = {1.0f, 1.0f, 0.75f, 1.0f};
    const float views = kViewCountFactor[g_camera.settings.screenViews & 3];
    // A narrow lens sees further: 20 degrees doubles the distance, and the factor stops at 3 below
    // about 9 degrees. A field of view of 0 or less takes 3 without dividing.
    const float widen = fov > 0.0f ? clampf(std::sqrt(80.0f / fov), 1.0f, 3.0f) : 3.0f;
    return float(drawDistance()) * 5.0f * g_camera.settings.farFactor * views * widen;
}

bool cam_SetLens(CameraRecord* record, float fov)
{
    if (!record) {
        LOG_NULL_ARG();
        return false;
    }
    gfx_CameraSetFOV(&record->camera, fov);
    gfx_CameraSetNear(&record->camera, cam_NearForFov(fov));
    gfx_CameraSetFar(&record->camera, cam_FarForFov(fov));
    record->fov = fov;
    return true;
}

uint32_t cam_ViewMovingCamera(CameraRecord* record, uint32_t a, float b)
{
    (void)a, (void)b;
    PHY_CAR* car = cam_detail::car(record);
    const CAM_VIEW* view = record ? cam_ViewGet(record->viewIndex) : nullptr;
    // Returning 0 means the camera was not touched. Otherwise it is moved between the view's two
    // points as trackside does, but viewChanged is left as it stands.
    if (!car || !view || !transform(*car))
        return 0;
    const TMAT3& body = *transform(*car);
    const float t = cam_ViewProgress(view, record);
    GE_VECTOR position = add(vec(view->position), scale(sub(vec(view->second), vec(view->position)), t));
    float dist = length(sub(body.position, position));
    if (dist < 6.0f && position.y - body.position.y < 2.0f) {
        position.y += (6.0f - dist) / 3.0f;
        dist = length(sub(body.position, position));
    }
    float fov = view->zoomStart + (view->zoomEnd - view->zoomStart) * t;
    if (view->flags & CAM_VIEW_ZOOM_IS_WIDTH)
        fov = dist > 0.0f ? 2.0f * sim_Atan(fov / dist) * kDegrees : 180.0f;
    if (!(fov >= 5.1f))
        fov = 5.1f;
    cam_SetLens(record, fov);
    gfx_CameraSetNear(&record->camera, cam_NearForFov(fov));
    setMatrix(record, lookAt(position, body.position));
    return 1;
}

uint32_t cam_StartLineFlight(CameraRecord* record, uint32_t raceTicks, float b)
{
    (void)b;
    // Time s, then the offset sideways, up and along the start line.
    static const float kKeys[18][4] = {
        {0, -1, 5.1f, -11.7f},          {1, -1.1f, 5, -12.7f},          {2, 0.448954f, 4.3f, -13.8993f},
        {3, 3.949f, 3.4f, -13.5993f},   {4, 2.749f, 3.1f, -11.7993f},   {5, -0.151f, 4.1f, -10.8993f},
        {7, -0.651f, 4.5f, -10.9993f},  {10, -0.151f, 4.3f, -11.3993f}, {14, 0.249f, 4.3f, -11.1993f},
        {18, -0.151f, 4.1f, -10.8993f}, {22, -0.651f, 4.5f, -10.9993f}, {26, -0.151f, 4.3f, -11.3993f},
        {30, 0.249f, 4.3f, -11.1993f},  {36, -0.151f, 4.1f, -10.8993f}, {42, -0.651f, 4.5f, -10.9993f},
        {48, -0.151f, 4.3f, -11.3993f}, {54, 0.249f, 4.3f, -11.1993f},  {60, -0.151f, 4.1f, -10.8993f}};
    PHY_CAR* car = cam_detail::car(record);
    const WCOL_MAP* line = cam_ViewsLine();
    // Checked before the lens is set, so a failed call changes nothing; the segment count must not
    // be 0 because it divides below.
    if (!car || !transform(*car) || !line || !line->segmentCount)
        return 0;
    cam_SetLens(record, g_camera.settings.fov);
    SPLINE_DATA s{};
    s.flags = SPLINE_FLAG_TIME | SPLINE_FLAG_NO_CLOSE | SPLINE_FLAG_CLOSED | SPLINE_FLAG_WRAP;
    s.numInfo = 3;
    s.numPoints = 18;
    s.time = &kKeys[0][0];
    s.info = &kKeys[0][1];
    s.stride = sizeof kKeys[0];
    float v[3] = {};
    spline_Interpolate(&s, v, float(raceTicks) * 0.0001f);
    const uint32_t n = line->segmentCount;
    const uint32_t start = startSegment() % n;
    // Bit 0 of statusFlags picks the segment before the start instead of the one after, wrapping
    // at the ends: start 0 of 100 gives 99. This turns forward and right round, so the same keys
    // serve both directions.
    const uint32_t beside =
        (car->statusFlags & 1) ? (start == 0 ? n - 1 : start - 1) : (start + 1 == n ? 0 : start + 1);
    const GE_VECTOR origin = vec(line->segments[start].origin);
    const GE_VECTOR f = unit(sub(vec(line->segments[beside].origin), origin));
    const GE_VECTOR r = unit({f.z, 0.0f, -f.x});
    const GE_VECTOR u = cameraCross(f, r);
    // The third offset is negative in all keys, so the camera stands on the side of the start away
    // from the neighbouring segment.
    const GE_VECTOR position = add(add(add(origin, scale(r, v[0])), scale(u, v[1])), scale(f, v[2]));
    setMatrix(record, lookAt(position, transform(*car)->position));
    return 1;
}

float cam_GetFade() { return g_camera.fade; }
void cam_SetFade(float fade) { g_camera.fade = fade; }

// The next tour update begins again at the first fixed view with its full 5 s.
void cam_TourReset()
{
    g_camera.tourTimer = 0.0f;
    g_camera.tourView = 0;
}
