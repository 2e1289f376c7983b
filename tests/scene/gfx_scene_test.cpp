// The graphics glue's forwarders over the scene engine: handles by pointer,
// null refused, and the few that do more than forward.
#include "renderer/view.h"
#include "scene/cameras.h"
#include "scene/engine_settings.h"
#include "scene/objects.h"
#include "scene/scene_anim_sample.h"
#include "scene/worlds.h"
#include "scene_draw/gfx_scene.h"
#include "scene_fixture.h"
#include "support/log_capture.h"

namespace {

// Arguments other than the handle are valid, so the null handle is what a call has to refuse. For
// gfx_WorldCreate the null is the place where the new handle would be stored.
TEST_F(SceneEngine, GlueForwardersRefuseNullHandles)
{
    LogCapture log;
    TMAT3 m{};
    TMAT3* p = nullptr;
    uint32_t out = 0;
    float f[3] = {};
    // The calls run in order while the list is being built, before the first check. A wrong return
    // value is then reported by name, and the remaining entries are still checked.
    const std::vector<std::pair<const char*, uint32_t>> results = {
        {"ObjectGetMatrixPointer", gfx_ObjectGetMatrixPointer(nullptr, &p)},
        {"ObjectGetMatrix", gfx_ObjectGetMatrix(nullptr, &m)},
        {"ObjectSetMatrix", gfx_ObjectSetMatrix(nullptr, &m)},
        {"ObjectGetFirstChild", gfx_ObjectGetFirstChild(nullptr, &out)},
        {"ObjectGetNextChild", gfx_ObjectGetNextChild(nullptr, &out)},
        {"ObjectHide", gfx_ObjectHide(nullptr)},
        {"ObjectShow", gfx_ObjectShow(nullptr)},
        {"ObjectSetFlag2", gfx_ObjectSetFlag2(nullptr)},
        {"ObjectClearFlag2", gfx_ObjectClearFlag2(nullptr)},
        {"ObjectPutInWorld", gfx_ObjectPutInWorld(nullptr)},
        {"CameraGetZoom", gfx_CameraGetZoom(nullptr, f)},
        {"CameraGetMatrixPointer", gfx_CameraGetMatrixPointer(nullptr, &p)},
        {"CameraGetPosition", gfx_CameraGetPosition(nullptr, f)},
        {"WorldCreate", gfx_WorldCreate(nullptr)},
        {"WorldDelete", gfx_WorldDelete(nullptr)},
        {"CarSetMatrix", gfx_CarSetMatrix(nullptr, &m)},
    };
    for (const auto& [name, result] : results)
        EXPECT_EQ(result, 0u) << name;
    gfx_CameraDelete(nullptr);
}

TEST_F(SceneEngine, GlueObjectsCamerasAndWorlds)
{
    uint32_t world = 0;
    // Fog is switched on first so that the 0 read after creation shows a reset, not a setting
    // nobody had touched.
    ge_SetFogEnable(1);
    ASSERT_TRUE(gfx_WorldCreate(&world));
    EXPECT_EQ(ge_GetSettings()->fogEnable, 0u) << "a new world starts without fog";
    EXPECT_EQ(ge_GetSettings()->worldDrawOption, 0u);

    const uint32_t object = newObject();
    TMAT3* matrix = nullptr;
    ASSERT_EQ(gfx_ObjectGetMatrixPointer(&object, &matrix), 1u);
    // The address is that of the record's own transform, so writing through it changes the object
    // without a set call.
    EXPECT_EQ(matrix, &record(object)->transform);
    EXPECT_EQ(gfx_ObjectPutInWorld(&object), 1u);
    EXPECT_EQ(worldRecord(world)->objects, record(object));
    const uint32_t sky = newObject();
    // The mode outlives the call: while it is 1, gfx_ObjectPutInWorld fills the world's
    // extraObject slot. It goes back to 0 so that later placements use the object list again.
    gfx_SetExtraObjectMode(1);
    EXPECT_EQ(gfx_ObjectPutInWorld(&sky), 1u);
    gfx_SetExtraObjectMode(0);
    EXPECT_EQ(worldRecord(world)->extraObject, record(sky));

    GFX_CAR model{};
    model.body = object;
    GFX_CAR* car = &model;
    const TMAT3 placed{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {7, 0, 9}};
    // The car comes by pointer to pointer, and the matrix lands in the object whose handle is in
    // body.
    EXPECT_EQ(gfx_CarSetMatrix(&car, &placed), 1u);
    EXPECT_EQ(record(object)->transform.position.z, 9.0f);

    const uint32_t camera = newCamera();
    TMAT3 at{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {3, 4, 5}};
    ASSERT_EQ(ge_CameraSetMatrix(camera, &at), 1u);
    float position[3] = {};
    ASSERT_EQ(gfx_CameraGetPosition(&camera, position), 1u);
    EXPECT_EQ((std::vector<float>{position[0], position[1], position[2]}), (std::vector<float>{3, 4, 5}));
    // The pointer is good but the value names no camera, so the refusal has to come from looking
    // up the handle.
    const uint32_t stale = 0x10009;
    EXPECT_EQ(gfx_CameraGetPosition(&stale, position), 0u);

    // The value alone drives the switch: 0.5 turns fog on and 0 turns it off, with no call to
    // ge_SetFogEnable between.
    gfx_SetFogEnd(0.5f);
    EXPECT_EQ(ge_GetSettings()->fogEnable, 1u);
    gfx_SetFogEnd(0.0f);
    EXPECT_EQ(ge_GetSettings()->fogEnable, 0u);

    // The handle is passed by pointer so that the caller's copy can be zeroed. Handles of objects
    // in the world die too but are not cleared: object still holds its old value below.
    ASSERT_EQ(gfx_WorldDelete(&world), 1u);
    EXPECT_EQ(world, 0u);
    EXPECT_EQ(record(object), nullptr) << "its objects went with it";
}

TEST_F(SceneEngine, ViewAccessorsReadTheRecordsTheyWereGiven)
{
    const uint32_t camera = newCamera();
    const TMAT3 at{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {3, 4, 5}};
    ASSERT_EQ(ge_CameraSetMatrix(camera, &at), 1u);
    VIEW split[2] = {};
    split[0].number = 1;
    split[1].number = 2;
    split[1].camera = camera;
    // Views are looked up by zero-based index, not by number: index 1 yields number 2.
    gfx_SetViews(split, 2);
    uint32_t number = 0;
    TMAT3 m{};
    EXPECT_TRUE(gfx_ViewGetNumber(1, &number));
    EXPECT_EQ(number, 2u);
    EXPECT_EQ(gfx_ViewCameraGetMatrix(&m, 1), 1u);
    EXPECT_EQ(m.position.z, 5.0f);
    EXPECT_EQ(gfx_ViewCameraGetMatrix(&m, 0), 0u) << "a view without a camera";
    EXPECT_FALSE(gfx_ViewGetNumber(2, &number)) << "past the records";
    // The count stays 2, so index 0 is refused for the null array, not for its range.
    gfx_SetViews(nullptr, 2);
    EXPECT_FALSE(gfx_ViewGetNumber(0, &number)) << "no records";
}

// The track scene follows the race clock (1/10000 s) and carries its bound
// objects along.
TEST_F(SceneEngine, TheTrackSceneFollowsTheRaceClock)
{
    EXPECT_FALSE(gfx_SceneAnimStep(10000)) << "no track scene";
    const std::vector<uint8_t> file = scene_SampleScene();
    SCENE* scene = scene_Open(file.data(), file.size());
    ASSERT_NE(scene, nullptr);
    const uint32_t object = newObject();
    // scene_ObjectSetHandle is not told which scene object to bind; it relies on the one
    // scene_ObjectFirst has just selected, so this order matters.
    ASSERT_NE(scene_ObjectFirst(scene), 0u);
    ASSERT_TRUE(scene_ObjectSetHandle(scene, object));
    gfx_TrackSceneSet(scene);
    EXPECT_TRUE(gfx_SceneAnimStep(12500));
    EXPECT_FLOAT_EQ(scene_GetTime(scene), 1.25f);
    TMAT3 m{};
    ASSERT_EQ(ge_ObjectGetMatrix(object, &m), 1u);
    EXPECT_EQ(std::memcmp(&m, &scene->objects[0].transform, sizeof m), 0);
    // Equal bytes could also mean that neither matrix was written, so x must have left 0 as well.
    EXPECT_NE(m.position.x, 0.0f) << "a quarter of the way from one corner to the next";
    // Detach before closing, or the glue would be left with a closed scene.
    gfx_TrackSceneSet(nullptr);
    scene_Close(scene);
}

} // namespace
