/*
 * Drives the cameras through their handles and compares the results with the raw camera record,
 * the viewport state and the derived view matrix. A setter stores a value kept within its range
 * and raises a flag in the record; the projection and transform setters raise different flags, so
 * the tests zero the flags before a call and compare them exactly afterwards. Calls on the current
 * camera need one to be chosen first and return 0 without it. The view projection combines the
 * viewport, which has to be set beforehand, with the current camera's transform, lens and clip
 * distances.
 */
#include "scene_fixture.h"

#include <cmath>
#include <functional>

namespace {

using Cameras = SceneEngine;

TEST_F(Cameras, ProjectionValuesStayInTheirRanges)
{
    const uint32_t camera = newCamera();
    GE_CAMERA* c = cameraRecord(camera);
    EXPECT_EQ(c->widthFactor, 1.0f);
    EXPECT_EQ(c->heightFactor, 0.75f);
    // Gives far a known value before the table runs. In the table a far of 2000 ends at 500 rather
    // than at the upper bound 1000, while 0.5 is raised to 1.
    ASSERT_EQ(ge_CameraSetFar(camera, 500), 1u);
    // The rows run in order on one camera, and each names the field to inspect, which need not be
    // the one set: a zoom of 0 is checked through the angle, which stops at 120. Angles stay
    // within 10 to 120 and near within 0.2 to 5.
    struct Case {
        const char* what;
        uint32_t (*set)(uint32_t, float);
        float value;
        const float* field;
        float want;
    } cases[] = {
        {"fov 5", ge_CameraSetFOV, 5, &c->fov, 10},
        {"fov 150", ge_CameraSetFOV, 150, &c->fov, 120},
        {"fov 90", ge_CameraSetFOV, 90, &c->zoom, 1.0f},
        {"zoom 0", ge_CameraSetZoom, 0, &c->fov, 120},
        {"zoom 1", ge_CameraSetZoom, 1, &c->fov, 90},
        {"near 0.1", ge_CameraSetNear, 0.1f, &c->nearClip, 0.2f},
        {"near 7", ge_CameraSetNear, 7, &c->nearClip, 5.0f},
        {"far 2000", ge_CameraSetFar, 2000, &c->farClip, 500},
        {"far 0.5", ge_CameraSetFar, 0.5f, &c->farClip, 1.0f},
        {"far 1000", ge_CameraSetFar, 1000, &c->farClip, 1000},
    };
    for (const Case& k : cases) {
        // Zeroed per row so that the flag found afterwards comes from this call alone.
        c->flags = 0;
        EXPECT_EQ(k.set(camera, k.value), 1u) << k.what;
        EXPECT_FLOAT_EQ(*k.field, k.want) << k.what;
        EXPECT_EQ(c->flags, uint32_t(GE_CAMERA_PROJECTION_CHANGED)) << k.what;
    }
    // The last row to touch the lens set zoom 1, which is 90 degrees, and tan(45) is 1.
    EXPECT_FLOAT_EQ(c->tanHalfFov, 1.0f);

    ASSERT_EQ(ge_CameraSetFar(camera, 500), 1u);
    // Scaling does clamp to the upper bound: 500 x 10 = 5000 becomes 1000. Then 1000 x 0.0001 =
    // 0.1 becomes 1.
    ASSERT_EQ(ge_CameraScaleFar(camera, 10), 1u);
    EXPECT_EQ(c->farClip, 1000.0f);
    ASSERT_EQ(ge_CameraScaleFar(camera, 0.0001f), 1u);
    EXPECT_EQ(c->farClip, 1.0f);

    // The same value again changes nothing and marks nothing.
    c->flags = 0;
    ASSERT_EQ(ge_CameraSetNear(camera, c->nearClip), 1u);
    ASSERT_EQ(ge_CameraSetFar(camera, c->farClip), 1u);
    EXPECT_EQ(c->flags, 0u);

    // The zoom of a camera that is not current.
    const uint32_t current = newCamera();
    ASSERT_TRUE(ge_CameraSetCurrent(current));
    // Only the current camera's lens changes: the first camera still reports zoom 1, and the
    // current one 1 / tan(30) = 1.7320508.
    ASSERT_EQ(ge_CurrentCameraSetFOV(60), 1u);
    float zoom = 0;
    ASSERT_EQ(ge_CameraGetZoom(camera, &zoom), 1u);
    EXPECT_FLOAT_EQ(zoom, 1.0f);
    ASSERT_EQ(ge_CurrentCameraGetZoom(&zoom), 1u);
    EXPECT_NEAR(zoom, 1.7320508f, 1e-5f);
    // A camera handle whose slot 9 was not filled is refused.
    EXPECT_EQ(ge_CameraSetFOV(0x10009, 60), 0u);
}

TEST_F(Cameras, TheCurrentCameraIsNamedByItsHandle)
{
    // Takes slot 1, so the current camera sits in slot 2 and its handle cannot match by being the
    // first.
    newCamera();
    const uint32_t camera = newCamera();
    uint32_t h = 7;
    EXPECT_EQ(ge_CameraGetCurrent(&h), 0u);
    EXPECT_EQ(ge_CurrentCameraSetFOV(60), 0u);
    EXPECT_EQ(ge_CurrentCameraAttach(), 1u); // nothing to do, no message
    EXPECT_TRUE(log.lines().empty());
    ASSERT_TRUE(ge_CameraSetCurrent(camera));
    ASSERT_EQ(ge_CameraGetCurrent(&h), 1u);
    EXPECT_EQ(h, 0x10002u);
    ge_CameraClearCurrent();
    // A failed query also writes 0 to the output, replacing the earlier handle.
    EXPECT_EQ(ge_CameraGetCurrent(&h), 0u);
    EXPECT_EQ(h, 0u);
}

TEST_F(Cameras, AttachingIsNotAvailable)
{
    const uint32_t camera = newCamera(), object = newObject();
    const TMAT3 m{};
    // The three overloads run while this table is being initialised, so every message is already
    // logged when the loop starts. A count of exactly 1 for each text shows which overload
    // answered.
    struct Case {
        uint32_t result;
        const char* message;
    } cases[] = {
        {ge_CameraAttach(camera, object), "ge_CameraAttach(GE_CAMERA*,GE_OBJECT*), function not implemented."},
        {ge_CameraAttach(camera, &m), "ge_CameraAttach(GE_CAMERA*,TMAT3*), function not implemented."},
        {ge_CameraAttach(camera), "ge_CameraAttach(GE_CAMERA*), function not implemented."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.result, 0u) << c.message;
        EXPECT_EQ(log.count(c.message), 1) << c.message;
    }
    log.clear();
    EXPECT_EQ(ge_CameraAttach(0x10005), 0u); // invalid: no message
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(Cameras, TheViewportMapsViewSpaceToTheScreen)
{
    // The centre is the origin plus half the size. The Y scale is negative because view space
    // points up while screen rows count downwards.
    ge_ViewportSet(0, 0, 640, 480, 0.75f, 0, 0);
    const GE_VIEWPORT* v = ge_ViewportGetState();
    EXPECT_EQ(v->centreX, 320.0f);
    EXPECT_EQ(v->centreY, 240.0f);
    EXPECT_EQ(v->scaleX, 320.0f);
    EXPECT_EQ(v->scaleY, -240.0f);

    // Settings read back unchanged, including an offset origin, each mirror flag alone and
    // together, and a size larger than the 640 x 480 used above.
    struct Case {
        int32_t x, y, width, height;
        float aspect;
        int32_t mirrorX, mirrorY;
    } cases[] = {
        {0, 0, 640, 480, 0.75f, 0, 0},
        {10, 20, 200, 100, 1.0f, 1, 0},
        {0, 240, 320, 240, 0.75f, 0, 1},
        {5, 5, 800, 600, 0.75f, 1, 1},
    };
    for (const Case& c : cases) {
        ge_ViewportSet(c.x, c.y, c.width, c.height, c.aspect, c.mirrorX, c.mirrorY);
        int32_t x, y, width, height, mirrorX, mirrorY;
        float aspect;
        ASSERT_EQ(ge_ViewportGet(&x, &y, &width, &height, &aspect, &mirrorX, &mirrorY), 1u);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        EXPECT_EQ(aspect, c.aspect);
        EXPECT_EQ(mirrorX, c.mirrorX) << c.width;
        EXPECT_EQ(mirrorY, c.mirrorY) << c.width;
    }
}

TEST_F(Cameras, TheViewProjectionUndoesTheCameraTransform)
{
    TMAT3 view;
    float sx, sy, cx, cy, n, f;
    // Neither a viewport nor a current camera has been set up by this test yet.
    EXPECT_FALSE(ge_GetViewProjection(&view, &sx, &sy, &cx, &cy, &n, &f));
    ge_ViewportSet(0, 0, 640, 480, 0.75f, 0, 0);
    const uint32_t camera = newCamera();
    ASSERT_TRUE(ge_CameraSetCurrent(camera));
    ASSERT_EQ(ge_CameraSetPosition(camera, 1, 2, 3), 1u);
    ASSERT_EQ(ge_CameraSetFOV(camera, 90), 1u);
    ASSERT_EQ(ge_CameraSetNear(camera, 0.5f), 1u);
    ASSERT_EQ(ge_CameraSetFar(camera, 300), 1u);
    ASSERT_TRUE(ge_GetViewProjection(&view, &sx, &sy, &cx, &cy, &n, &f));
    EXPECT_EQ(view.xAxis.x, 1.0f);
    EXPECT_EQ(view.yAxis.y, 1.0f);
    EXPECT_EQ(view.zAxis.z, 1.0f);
    // With unturned axes the inverse is just the negated position. At 90 degrees the zoom is 1, so
    // the scales equal the viewport's own.
    EXPECT_EQ(view.position.x, -1.0f);
    EXPECT_EQ(view.position.y, -2.0f);
    EXPECT_EQ(view.position.z, -3.0f);
    EXPECT_FLOAT_EQ(sx, 320.0f);
    EXPECT_FLOAT_EQ(sy, -240.0f);
    EXPECT_EQ(cx, 320.0f);
    EXPECT_EQ(cy, 240.0f);
    EXPECT_EQ(n, 0.5f);
    EXPECT_EQ(f, 300.0f);

    // A turned camera: every world point lands where the camera sees it.
    const TMAT3 turned = {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}, {1, 2, 3}};
    ASSERT_EQ(ge_CameraSetMatrix(camera, &turned), 1u);
    ASSERT_TRUE(ge_GetViewProjection(&view, &sx, &sy, &cx, &cy, &n, &f));
    const GE_VECTOR ahead = {1 + 5, 2, 3}; // 5 along the camera's Z row
    // Points are row vectors: each view component sums the point's x, y and z times that column of
    // the axis rows, plus the position. For z this is 6 x 1 - 1 = 5, the distance ahead; x is -3 +
    // 3 = 0.
    const GE_VECTOR seen = {ahead.x * view.xAxis.x + ahead.y * view.yAxis.x + ahead.z * view.zAxis.x + view.position.x,
                            ahead.x * view.xAxis.y + ahead.y * view.yAxis.y + ahead.z * view.zAxis.y + view.position.y,
                            ahead.x * view.xAxis.z + ahead.y * view.yAxis.z + ahead.z * view.zAxis.z + view.position.z};
    EXPECT_FLOAT_EQ(seen.x, 0.0f);
    EXPECT_FLOAT_EQ(seen.y, 0.0f);
    EXPECT_FLOAT_EQ(seen.z, 5.0f);
}

TEST_F(Cameras, TransformChangesMarkTheCameraMoved)
{
    const uint32_t camera = newCamera();
    GE_CAMERA* c = cameraRecord(camera);
    EXPECT_EQ(ge_CurrentCameraSetX(4), 0u); // no current camera
    GE_VECTOR p;
    EXPECT_EQ(ge_CameraGetCurrentPosition(&p), 0u);
    ASSERT_TRUE(ge_CameraSetCurrent(camera));
    // The changes are stored as callables, so each one runs inside the loop after the flags are
    // zeroed. Their order matters: the identity wipes the earlier move and turn, and the Y of 7
    // set after it is what the position check finds.
    struct Case {
        const char* what;
        std::function<uint32_t()> change;
    } cases[] = {
        {"move along z", [&] { return ge_CameraMoveAlongZ(camera, 2); }},
        {"rotate world y", [] { return ge_CurrentCameraRotateWorldY(0.5f); }},
        {"identity", [] { return ge_CurrentCameraSetIdentity(); }},
        {"set y", [&] { return ge_CameraSetY(camera, 7); }},
    };
    for (const Case& k : cases) {
        c->flags = 0;
        EXPECT_EQ(k.change(), 1u) << k.what;
        EXPECT_EQ(c->flags, uint32_t(GE_CAMERA_MOVED)) << k.what;
    }
    ASSERT_EQ(ge_CameraGetCurrentPosition(&p), 1u);
    EXPECT_EQ(p.y, 7.0f);
    EXPECT_EQ(p.z, 0.0f); // the identity put the camera back at the origin
    TMAT3 m;
    ASSERT_EQ(ge_CameraGetCurrentMatrix(&m), 1u);
    EXPECT_EQ(m.position.y, 7.0f);

    // Moving in axes goes along the current camera's rows, for any camera.
    const uint32_t other = newCamera();
    // The quarter turn points the current camera's Z row along +x, so moving the other camera 3
    // along Z shifts its x by 3.
    ASSERT_EQ(ge_CurrentCameraRotateWorldY(float(M_PI / 2)), 1u); // current camera looks along +x
    ASSERT_EQ(ge_CameraMove(other, 0, 0, 3), 1u);
    ASSERT_EQ(ge_CameraGetPosition(other, &p), 1u);
    EXPECT_NEAR(p.x, 3.0f, 1e-6f);
    EXPECT_NEAR(p.z, 0.0f, 1e-6f);

    // Direction and up are passed with lengths 2 and 3; the call accepts vectors that are not of
    // unit length.
    GE_VECTOR direction{0, 0, 2}, up{0, 3, 0}, at{1, 1, 1};
    ASSERT_EQ(ge_CurrentCameraSetLookAt(&direction, &up, &at), 1u);
    EXPECT_EQ(c->transform.position.x, 1.0f);
}

} // namespace
