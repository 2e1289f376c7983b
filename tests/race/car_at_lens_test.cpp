// A car the race camera sits just above or inside: the chase camera behind
// the player's car can come within centimetres of the roof of the car
// behind. The sample track's cars, loaded as the race loads them, in a world
// of their own (no ground, so every polygon drawn is a car's); the frame is
// the scene engine's list of screen triangles for the race camera.
#include "content_fixture.h"
#include "race/camera.h"
#include "race/game_glue.h"
#include "race/race_setup_detail.h"
#include "scene/cameras.h"
#include "scene/objects.h"
#include "scene/worlds.h"
#include "scene_draw/frame.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kScreen = 640.0f * 480.0f;

// What the frame holds: its triangles and the largest one's share of the screen.
struct FrameFigures {
    uint32_t triangles = 0;
    float largest = 0.0f;
};

void addChain(const GE_POLYGON* p, FrameFigures* out)
{
    for (; p; p = p->link) {
        const VideoTLVertex* v = p->v;
        const float area = 0.5f * std::fabs((v[1].x - v[0].x) * (v[2].y - v[0].y) -
                                            (v[2].x - v[0].x) * (v[1].y - v[0].y));
        out->largest = std::max(out->largest, area / kScreen);
        ++out->triangles;
    }
}

FrameFigures frameFigures()
{
    FrameFigures out;
    GE_FRAME* frame = ge_FramePrepare();
    if (!frame)
        return out;
    for (uint32_t word = 1; word <= 40; ++word) {
        if (GE_POLYGON** head = ge_FrameHead(frame, word)) {
            addChain(*head, &out);
        } else if (GE_FRAME_LIST* list = ge_FrameList(frame, word)) {
            for (uint32_t i = 0; i < list->capacity; ++i)
                addChain(list->heads[i], &out);
        }
    }
    return out;
}

TMAT3 facingForward(GE_VECTOR at)
{
    TMAT3 m{};
    m.xAxis = {1, 0, 0};
    m.yAxis = {0, 1, 0};
    m.zAxis = {0, 0, 1};
    m.position = at;
    return m;
}

class CarAtLens : public RaceContent {
protected:
    void SetUp() override
    {
        RaceContent::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(ge_WorldCreate(&world), 1u);
        ASSERT_TRUE(ge_WorldSetCurrent(world));
        RaceSetup.NumPlayers = 2;
        for (uint32_t i = 0; i < 2; ++i) {
            ASSERT_EQ(LoadCar(kSampleCar), 1u);
            ASSERT_EQ(gfx_CarPutInWorld(&world, &loaded[i]), 1u);
            ASSERT_EQ(gfx_CarGetObject(&loaded[i], 0, &body[i]), 1u);
            RaceSetup.Cars[i].loadedModel = loaded[i];
            RaceSetup.Cars[i].cameraDraw[0] = 2; // seen from outside
        }
        GE_VECTOR* points = nullptr;
        uint32_t count = 0;
        ASSERT_EQ(ge_ObjectGetLODVertices(&points, &count, body[1], 0), 1u);
        for (uint32_t i = 0; i < count; ++i) {
            roof = std::max(roof, points[i].y);
            tail = std::min(tail, points[i].z);
        }
        record = cam_Record(0);
        *record = CameraRecord{};
        ASSERT_EQ(ge_CameraCreate(&record->camera), 1u);
        ASSERT_TRUE(ge_CameraSetCurrent(record->camera));
        ge_CameraSetFOV(record->camera, 60.0f);
        ge_CameraSetNear(record->camera, cam_NearForFov(60.0f));
        ge_CameraSetFar(record->camera, 500.0f);
        target.carIndex = 0;
        record->target = &target;
        // The followed car; the camera looks down at its foot from behind,
        // as the countdown's swoop does.
        const TMAT3 viewed = facingForward({0, 0, 0});
        ASSERT_EQ(ge_ObjectSetMatrix(body[0], &viewed), 1u);
    }
    void TearDown() override
    {
        *record = CameraRecord{};
        ge_CameraDeleteAll();
        for (GFX_CAR*& car : loaded)
            gfx_CarRemoveFromWorld(&world, &car);
        ge_WorldDelete(world);
        RaceContent::TearDown();
    }
    void placeCamera(GE_VECTOR at)
    {
        const GE_VECTOR look = {-at.x, -at.y, -at.z};
        const float l = std::sqrt(look.x * look.x + look.y * look.y + look.z * look.z);
        TMAT3 m{};
        m.zAxis = {look.x / l, look.y / l, look.z / l};
        m.xAxis = {1, 0, 0};
        m.yAxis = {0, m.zAxis.z, -m.zAxis.y};
        m.position = at;
        ASSERT_EQ(ge_CameraSetMatrix(record->camera, &m), 1u);
    }
    // The frame as the race draws it, and the frame with the other car
    // taken out of the world.
    void frames(FrameFigures* drawn, FrameFigures* without)
    {
        ASSERT_TRUE(game_CarModelsSelect());
        shown[0] = ge_ObjectIsShown(body[0]);
        shown[1] = ge_ObjectIsShown(body[1]);
        *drawn = frameFigures();
        ASSERT_EQ(gfx_CarRemoveFromWorld(&world, &loaded[1]), 1u);
        *without = frameFigures();
        ASSERT_EQ(gfx_CarPutInWorld(&world, &loaded[1]), 1u);
    }

    uint32_t world = 0;
    uint32_t body[2] = {};
    uint32_t shown[2] = {}; // by the selection, 1 shown
    float roof = -1000.0f; // the other car's highest point, its own axes
    float tail = 1000.0f;  // and its rearmost
    CameraRecord* record = nullptr;
    CAM_TARGET target{};
};

// The camera 2 cm above the roof of the car behind, 32 cm behind its tail
// (the near plane lies 30 cm ahead, so the tail panel crosses the near
// volume's corners: drawn, it covers three quarters of the screen) and
// inside it: that car is left out of the view, so the frame is the one
// without it and no triangle covers a quarter of the screen. The followed
// car stays drawn.
TEST_F(CarAtLens, ACarTheCameraSitsOnIsLeftOutOfTheView)
{
    const float behind = -4.5f;
    const TMAT3 other = facingForward({0, 0, behind});
    ASSERT_EQ(ge_ObjectSetMatrix(body[1], &other), 1u);
    const struct {
        const char* what;
        GE_VECTOR camera;
    } cases[] = {
        {"just above the roof", {0, roof + 0.02f, behind}},
        {"just behind the tail", {0, 0.55f, behind + tail - 0.32f}},
        {"inside", {0, 0.8f, behind}},
    };
    for (const auto& c : cases) {
        placeCamera(c.camera);
        FrameFigures drawn, without;
        frames(&drawn, &without);
        EXPECT_GT(without.triangles, 0u) << "the followed car is in view";
        EXPECT_EQ(drawn.triangles, without.triangles) << c.what;
        EXPECT_LT(drawn.largest, 0.25f) << c.what;
        EXPECT_EQ(shown[0], 1u) << c.what;
        EXPECT_EQ(shown[1], 0u) << c.what;
    }
}

// A car that the near plane cannot reach stays in view, however close: one
// ahead of the camera to the side, one between the camera and the followed car.
TEST_F(CarAtLens, ACarNearButClearOfTheLensStaysInView)
{
    placeCamera({0, roof + 0.3f, -6.0f});
    for (const GE_VECTOR at : {GE_VECTOR{2.5f, 0, -3.0f}, GE_VECTOR{0, 0, -3.0f}}) {
        const TMAT3 other = facingForward(at);
        ASSERT_EQ(ge_ObjectSetMatrix(body[1], &other), 1u);
        FrameFigures drawn, without;
        frames(&drawn, &without);
        EXPECT_GT(drawn.triangles, without.triangles) << at.x << " " << at.z;
        EXPECT_EQ(shown[1], 1u);
    }
}

} // namespace
