/*
 * Drives the race camera one update at a time against a car placed by hand, and checks the camera
 * matrix, the lens and the camera's record that come out. A typical test sets the car's body,
 * speed or controls and the race state, calls cam_Update with a mode, a time and a frame length,
 * then reads the engine's camera through cameraMatrix and cameraRecord. The record carries state
 * from one update to the next, so the order of calls matters: viewChanged makes the next update
 * start afresh, while shake, wheelTurn and activeMode hold what earlier updates left.
 */
#include "camera_fixture.h"

#include "foundation/sim_math.h"
#include "race/camera_views_sample.h"
#include "race/race_setup_detail.h"
#include "scene/objects.h"
#include "support/log_capture.h"

#include <cmath>
#include <cstring>
#include <set>
#include <string>

namespace {

// Outside a replay a mode has to pass both GameCameras and the view mask; in a replay the view
// mask alone decides. With GameCameras 0 nothing passes, so both directions end at mode 2, the
// near chase, which is also the answer when the mask leaves no mode.
TEST_F(CameraRace, TheViewCycleSkipsWhatTheMaskForbids)
{
    enum Op { ALLOWED, PREV, NEXT };
    struct Case {
        const char* what;
        uint32_t state, gameCameras, viewMask;
        Op op;
        uint32_t from, expected;
    } cases[] = {
        {"GameCameras 0: next", 0, 0, 0xFF, NEXT, 2, 2},
        {"GameCameras 0: previous", 0, 0, 0xFF, PREV, 2, 2},
        {"GameCameras 0: from another mode", 0, 0, 0xFF, NEXT, 6, 2},
        {"forwards from 6 wraps past the empty entries", 0, 65535, 0xFF, NEXT, 6, 1},
        {"backwards from 1 wraps to 6", 0, 65535, 0xFF, PREV, 1, 6},
        {"a forbidden mode falls back to the one before it", 0, 65535, 0xFF & ~(1u << 5), ALLOWED, 5, 4},
        {"a mode outside the table counts as the bonnet's place", 0, 65535, 0xFF, ALLOWED, 9, 7},
        {"replay: the view mask alone", STATE_REPLAY, 0, 0xFF, NEXT, 2, 3},
        {"a mask allowing no mode keeps the near chase", 0, 65535, 1u << 9, NEXT, 6, 2},
        {"... also in a replay", STATE_REPLAY, 65535, 0, ALLOWED, 0, 2},
    };
    for (const Case& c : cases) {
        RaceSetup.State = c.state;
        RaceSetup.GameCameras = c.gameCameras;
        cam_SetViewMask(c.viewMask);
        const uint32_t got = c.op == ALLOWED ? cam_ViewAllowed(c.from)
                             : c.op == PREV  ? cam_ViewPrev(c.from)
                                             : cam_ViewNext(c.from);
        EXPECT_EQ(got, c.expected) << c.what;
    }
}

TEST_F(CameraRace, InAReplayEveryModeOfTheMaskIsReachable)
{
    RaceSetup.State = STATE_REPLAY;
    RaceSetup.GameCameras = 0;
    std::set<uint32_t> seen;
    uint32_t mode = 2;
    // The set collects the modes returned, not the one started from, so 2 gets in only once the
    // cycle has wrapped round to it. Eight modes take eight steps; 20 go round twice and a half.
    for (int i = 0; i < 20; ++i)
        seen.insert(mode = cam_ViewNext(mode));
    EXPECT_EQ(seen, (std::set<uint32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST_F(CameraRace, TheLensFollowsTheFieldOfView)
{
    // The near values fall in a straight line from 5 at 5 degrees to 0.3 at 60 and stay there: at
    // 20 degrees, 5 - 15 * 4.7 / 55 = 3.718182. The far values fit 400 * sqrt(20 / fov) held to
    // 200..600: 30 degrees gives 326.5986, 5 would give 800 and is held to 600, 100 would give
    // about 179 and is held to 200.
    struct Case {
        float fov, nearPlane, farPlane;
    } cases[] = {{5, 5.0f, 600},        {20, 3.718182f, 400}, {30, 2.86364f, 326.5986f},
                 {60, 0.3f, 230.9401f}, {80, 0.3f, 200},      {100, 0.3f, 200}};
    for (const Case& c : cases) {
        EXPECT_NEAR(cam_NearForFov(c.fov), c.nearPlane, 1e-4f) << c.fov;
        EXPECT_NEAR(cam_FarForFov(c.fov), c.farPlane, 1e-3f) << c.fov;
    }
    // Both settings scale the far plane: half for the factor and three quarters for two views on
    // the screen, so 200 becomes 75.
    cam_Settings().farFactor = 0.5f;
    cam_Settings().screenViews = 2;
    EXPECT_NEAR(cam_FarForFov(80), 200 * 0.5f * 0.75f, 1e-3f);

    ASSERT_TRUE(cam_SetLens(record, 30));
    const GE_CAMERA* c = cameraRecord();
    EXPECT_FLOAT_EQ(record->fov, 30.0f);
    EXPECT_FLOAT_EQ(c->fov, 30.0f);
    EXPECT_NEAR(c->nearClip, 2.86364f, 1e-4f);
    // The reduced settings still apply here, so the far clip is compared with a fresh
    // cam_FarForFov(30) and not with the table's 326.5986.
    EXPECT_NEAR(c->farClip, cam_FarForFov(30), 1e-3f);
}

TEST_F(CameraRace, TheChaseBlendFollowsTheSpeedAtMostALittleAFrame)
{
    // Each update the blend moves toward the speed's target by at most 0.025.
    setSpeed(10.0f);
    record->viewChanged = 1;
    record->shake[2] = 0.0f;
    cam_Update(0, CAM_MODE_NEAR_CHASE, 0, 0.02f);
    EXPECT_NEAR(record->shake[2], 0.4743484f, 1e-6f) << "a view change takes the target at once";
    EXPECT_EQ(record->viewChanged, 0u);

    // The update before this cleared viewChanged, so the step limit applies again: from 0.2 toward
    // 0.4743484 the blend gets only as far as 0.225.
    record->shake[2] = 0.2f;
    cam_Update(0, CAM_MODE_NEAR_CHASE, 0, 0.02f);
    EXPECT_NEAR(record->shake[2], 0.225f, 1e-6f);

    // Standstill, reversing and sudden jumps in speed, with near and far chase taking turns:
    // neither the speed nor the change of mode may move the blend by more than one step or take it
    // out of 0..1.
    const float speeds[] = {0, 40, 40, -20, 1, 19.5f, 30, 0, 0, 25};
    float before = record->shake[2];
    for (int i = 0; i < 200; ++i) {
        setSpeed(speeds[i % 10]);
        cam_Update(0, i % 2 ? CAM_MODE_NEAR_CHASE : CAM_MODE_FAR_CHASE, 0, 0.02f);
        EXPECT_LE(std::fabs(record->shake[2] - before), 0.025f + 1e-6f);
        EXPECT_GE(record->shake[2], 0.0f);
        EXPECT_LE(record->shake[2], 1.0f);
        before = record->shake[2];
    }
}

TEST_F(CameraRace, TheChaseCameraStaysBehindAndLooksAtTheCar)
{
    // Standing still the blend is 0.2: offset (0, 1.26, -4.7). The first
    // update starts straight behind at the offset's length and moves 4 % of
    // the way to the offset point across and 42 % of it in height.
    record->viewChanged = 1;
    cam_Update(0, CAM_MODE_NEAR_CHASE, 0, 0.02f);
    const float l = std::sqrt(1.26f * 1.26f + 4.7f * 4.7f);
    TMAT3 first = cameraMatrix();
    EXPECT_NEAR(first.position.x, 0.0f, 1e-6f);
    EXPECT_NEAR(first.position.y, 1.26f * 0.42f, 1e-5f);
    // With l about 4.866 the camera starts at z = -4.866 and moves 4 % of the 0.166 m to -4.7,
    // which gives about -4.859.
    EXPECT_NEAR(first.position.z, -l + (l - 4.7f) * 0.04f, 1e-5f);
    // It looks at a point 1.5 above the car.
    EXPECT_NEAR(first.zAxis.y / first.zAxis.z, (1.5f - first.position.y) / -first.position.z, 1e-5f);

    // Only the first of these updates starts afresh; the other 99 each move on from where the
    // camera stood, so this checks where it settles after two seconds.
    record->viewChanged = 1;
    for (int i = 0; i < 100; ++i)
        cam_Update(0, CAM_MODE_NEAR_CHASE, 0, 0.02f);
    const TMAT3 m = cameraMatrix();
    EXPECT_LT(m.position.z, -3.0f) << "behind a car that faces +z";
    EXPECT_GT(m.position.y, 0.5f);
    EXPECT_NEAR(m.position.x, 0.0f, 1e-4f);
    EXPECT_GT(m.zAxis.z, 0.9f);
}

TEST_F(CameraRace, TheStartSwoopCircles)
{
    cam_Update(0, CAM_MODE_SWOOP, 7500, 0.02f);
    TMAT3 m = cameraMatrix();
    EXPECT_NEAR(m.position.x, 0.0f, 1e-4f);
    EXPECT_NEAR(m.position.y, 3.0f, 1e-4f);
    EXPECT_NEAR(m.position.z, 16.0f, 1e-4f);
    // Looking at the car: the forward row points from the camera to the origin.
    const float l = std::sqrt(3.0f * 3.0f + 16.0f * 16.0f);
    EXPECT_NEAR(m.zAxis.y, -3.0f / l, 1e-5f);
    EXPECT_NEAR(m.zAxis.z, -16.0f / l, 1e-5f);

    // Past its end it stays at the last key, turned with the car.
    body.position = {10, 0, 0};
    body.xAxis = {0, 0, -1}, body.zAxis = {1, 0, 0}; // facing +x
    cam_Update(0, CAM_MODE_SWOOP, 90000, 0.02f);
    m = cameraMatrix();
    // The car stands at x = 10 and faces +x, so x = 5 is five metres behind it and the last key
    // lies at (0, 2, -5) in the car's own axes.
    EXPECT_NEAR(m.position.x, 5.0f, 1e-4f);
    EXPECT_NEAR(m.position.y, 2.0f, 1e-4f);
    EXPECT_NEAR(m.position.z, 0.0f, 1e-4f);
}

TEST_F(CameraRace, TrackFlightNeedsItsStateBitAndOtherwiseIsTelevision)
{
    ASSERT_EQ(cam_ViewsInit(line, nullptr, 0, nullptr), 1u);
    // Television chooses its view by the car's segment, so the segment is set by hand along with
    // the position.
    car().query.query.segment = 5;
    body.position = {46, 1, -2};
    cam_Update(0, CAM_MODE_TELEVISION, 4000, 0.02f);
    const TMAT3 television = cameraMatrix();
    const GE_CAMERA tvLens = *cameraRecord();

    // Moves the camera away from the television result first. Without this, a track flight that
    // did nothing would leave the old matrix in place and still pass the comparison below.
    body.position = {0, 0, 0};
    ge_CameraSetIdentity(engineCamera);
    cam_Update(0, CAM_MODE_TRACK_FLIGHT, 4000, 0.02f);
    body.position = {46, 1, -2};
    cam_Update(0, CAM_MODE_TRACK_FLIGHT, 4000, 0.02f);
    const TMAT3 asTelevision = cameraMatrix();
    EXPECT_EQ(std::memcmp(&television, &asTelevision, sizeof television), 0);
    EXPECT_EQ(cameraRecord()->fov, tvLens.fov);
    // The record keeps the mode that was asked for, even though the television placed the camera.
    EXPECT_EQ(record->activeMode, uint32_t(CAM_MODE_TRACK_FLIGHT));

    // With the bit it flies along the line 2 m up, fading in at the start.
    RaceSetup.State = STATE_NETWORK;
    // The flight covers 3 m per 1000 units of time. The line starts at (40, 0, -60), so 30 m along
    // it is z = -30. The fade reaches 1 at 15 m, hence 6 / 15 = 0.4 for a time of 2000.
    cam_Update(0, CAM_MODE_TRACK_FLIGHT, 10000, 0.02f); // s = 30
    const TMAT3 m = cameraMatrix();
    EXPECT_NEAR(m.position.x, 40.0f, 1e-3f);
    EXPECT_NEAR(m.position.y, 2.0f, 1e-4f);
    EXPECT_NEAR(m.position.z, -30.0f, 0.05f);
    EXPECT_GT(m.zAxis.z, 0.99f);
    EXPECT_FLOAT_EQ(cam_GetFade(), 1.0f);
    cam_Update(0, CAM_MODE_TRACK_FLIGHT, 2000, 0.02f); // s = 6
    EXPECT_NEAR(cam_GetFade(), 6.0f / 15.0f, 1e-5f);
}

TEST_F(CameraRace, AnUnknownModeMovesNothing)
{
    cam_Update(0, CAM_MODE_SWOOP, 0, 0.02f);
    const TMAT3 before = cameraMatrix();
    LogCapture log;
    // CAM_MODES is one past the last mode. The call logs the message and still returns 1, but
    // leaves the camera and activeMode as the swoop set them.
    EXPECT_EQ(cam_Update(0, CAM_MODES, 0, 0.02f), 1u);
    EXPECT_TRUE(log.contains("Unknown camera mode!"));
    const TMAT3 after = cameraMatrix();
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    EXPECT_EQ(record->activeMode, uint32_t(CAM_MODE_SWOOP));
}

TEST_F(CameraRace, CarCamerasLowerTheFollowedCarsDrawByte)
{
    struct Case {
        uint32_t mode;
        uint8_t expected;
    } cases[] = {
        {CAM_MODE_EYE, 1}, {CAM_MODE_BONNET, 0}, {CAM_MODE_LOOK_BACK, 0}, {CAM_MODE_ROOF, 2}, {CAM_MODE_NEAR_CHASE, 2}};
    for (const Case& c : cases) {
        // Put back to 2 before each mode, because the update only has to lower the byte: roof and
        // near chase leave the 2 standing, which would not show after a lower value from the row
        // before.
        car().cameraDraw[0] = 2;
        cam_Update(0, c.mode, 0, 0.02f);
        EXPECT_EQ(car().cameraDraw[0], c.expected) << c.mode;
    }
}

TEST_F(CameraRace, HeadMovementLagsBehindTheCarWithinItsLimits)
{
    record->viewChanged = 1;
    cam_Update(0, CAM_MODE_EYE, 0, 0.02f);
    EXPECT_EQ(record->viewChanged, 0u);
    // A hard push forward: the head shakes back, at most 0.06 m.
    for (int i = 0; i < 200; ++i) {
        body.position.z += 2.0f;
        cam_Update(0, CAM_MODE_EYE, 0, 0.02f);
    }
    EXPECT_NEAR(record->shake[2], -0.06f, 1e-4f);
    const TMAT3 m = cameraMatrix();
    // The car has gone 200 * 2 = 400 m, yet the eye trails it by no more than the 6 cm limit.
    EXPECT_NEAR(m.position.z, body.position.z - 0.06f, 1e-3f);
    EXPECT_NEAR(m.position.y, 1.0f, 1e-4f);
    EXPECT_FLOAT_EQ(cameraRecord()->fov, 80.0f);

    // Looking back turns the view about the vertical.
    cam_Update(0, CAM_MODE_LOOK_BACK, 0, 0.02f);
    // Both the forward and the right row change sign, which is a half turn; one sign alone would
    // mirror the picture.
    EXPECT_FLOAT_EQ(cameraMatrix().zAxis.z, -1.0f);
    EXPECT_FLOAT_EQ(cameraMatrix().xAxis.x, -1.0f);
}

TEST_F(CameraRace, TheSteeringWheelTurnsWithTheDriver)
{
    ASSERT_EQ(ge_ObjectCreate(&target.bodyObject), 1u);
    ASSERT_EQ(ge_ObjectCreate(&target.cockpitObject), 1u);
    uint32_t wheel = 0;
    ASSERT_EQ(ge_ObjectCreate(&wheel), 1u);
    // The wheel is found as a child of the cockpit object, so it has to be attached before the
    // update that turns it.
    ASSERT_EQ(ge_ObjectAttachChild(target.cockpitObject, wheel), 1u);
    target.wheelPoint[1] = 0.7f;
    car().playerType = PHY_PLAYER_HUMAN;
    car().controls.steering = 1.0f;
    car().controls.buttons = 1;
    cam_Update(0, CAM_MODE_EYE, 0, 0.02f);
    EXPECT_FLOAT_EQ(record->wheelTurn, -1.3f) << "taken at once, held to 1.3 rad";

    car().playerType = PHY_PLAYER_COMPUTER;
    car().controls.steering = 0.0f;
    cam_Update(0, CAM_MODE_EYE, 0, 0.1f);
    // In 0.1 s the wheel covers 0.4 of the 1.3 rad back to straight, ending at -0.78. A human's
    // wheel would have taken the new angle at once.
    EXPECT_NEAR(record->wheelTurn, -1.3f + 1.3f * 0.4f, 1e-5f) << "a computer's wheel eases";
    TMAT3 m{};
    ASSERT_EQ(ge_ObjectGetMatrix(wheel, &m), 1u);
    EXPECT_FLOAT_EQ(m.position.y, 0.7f);
    EXPECT_NEAR(m.xAxis.x, sim_Cos(record->wheelTurn), 1e-6f);
}

TEST_F(CameraRace, FollowKeepsItsDistance)
{
    // Starts 30 m off, well outside the distance kept, so the 8 s of updates have to bring the
    // camera in.
    ge_CameraSetPosition(engineCamera, 0, 0, -30);
    for (int i = 0; i < 400; ++i)
        cam_Update(0, CAM_MODE_FOLLOW, 0, 0.02f);
    const GE_VECTOR p = cameraMatrix().position;
    const float dist = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
    EXPECT_GT(dist, 5.0f);
    EXPECT_LT(dist, 10.5f);
    EXPECT_GT(p.y, 0.0f);

    cam_Update(0, CAM_MODE_ZOOM_FOLLOW, 0, 0.02f);
    // The lens frames 3.5 m to either side of the car: 10 m away that is about 38.6 degrees. The
    // distance was measured before this update, and the wide tolerance covers the small move made
    // during it.
    EXPECT_NEAR(cameraRecord()->fov, 2.0f * std::atan(3.5f / dist) * 57.29578f, 0.2f);
}

// A car driven round the sample oval's racing line; every mode keeps finite,
// orthonormal camera rows.
TEST_F(CameraRace, EveryModeGivesAnOrthonormalCameraRoundTheOval)
{
    const std::vector<uint8_t> views = cam_SampleViews();
    ASSERT_EQ(cam_ViewsInit(line, views.data(), uint32_t(views.size()), "Track.cam"), 1u);
    RaceSetup.State = STATE_NETWORK;
    const float total = wcol_GetTotalLength(line);
    for (uint32_t mode = 0; mode < CAM_MODES; ++mode) {
        record->viewChanged = 1;
        for (int frame = 0; frame < 600; ++frame) {
            // Each mode starts 37 m further along the line than the one before and covers 0.9 m a
            // frame, so the modes meet different stretches; fmod brings the distance back to the
            // start after a full lap.
            const float d = std::fmod(float(frame) * 0.9f + float(mode) * 37.0f, total);
            GE_VECTOR here{}, ahead{};
            wcol_SplineEvaluate(line, d, &here.x);
            wcol_SplineEvaluate(line, d + 1.0f, &ahead.x);
            const float fx = ahead.x - here.x, fz = ahead.z - here.z, l = std::sqrt(fx * fx + fz * fz);
            body.zAxis = {fx / l, 0, fz / l};
            // The right row is the flat forward row turned a quarter, so the two stay
            // perpendicular: fx * fz - fz * fx = 0.
            body.xAxis = {fz / l, 0, -fx / l};
            body.position = here;
            WCOL_QUERY& q = car().query.query;
            // The car's place on the line comes from this query, so it has to follow the new
            // position before the update; otherwise television would go on using the view of an
            // old segment.
            q.point[0] = here.x, q.point[1] = here.y, q.point[2] = here.z;
            wcol_FindNearest(line, &q);
            wcol_SideTest(line, &q);
            setSpeed(45.0f);
            car().controls.steering = sim_Sin(float(frame) * 0.1f);
            record->freeAxes[0] = float(frame % 7);
            record->freeAxes[2] = float(frame % 5);
            record->freeSpeed[2] = 3.0f;
            ASSERT_EQ(cam_Update(0, mode, uint32_t(frame) * 160, 1.0f / 60.0f), 1u);
            const TMAT3 m = cameraMatrix();
            const GE_VECTOR rows[3] = {m.xAxis, m.yAxis, m.zAxis};
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) {
                    const float dot = rows[i].x * rows[j].x + rows[i].y * rows[j].y + rows[i].z * rows[j].z;
                    ASSERT_TRUE(std::isfinite(dot));
                    ASSERT_NEAR(dot, i == j ? 1.0f : 0.0f, 1e-4f) << "mode " << mode << " frame " << frame;
                }
            ASSERT_TRUE(std::isfinite(m.position.x) && std::isfinite(m.position.y) && std::isfinite(m.position.z));
        }
    }
}

} // namespace
