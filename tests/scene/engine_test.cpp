/*
 * Checks the tables behind the engine's handles: creation, lookup, deletion, limits, and shutdown
 * of cameras, lights, objects and worlds. A handle carries its kind in the upper 16 bits and a
 * slot counted from 1 in the lower ones, so 0x30007 is object slot 7. Maxima can be changed only
 * while the engine is stopped, which is why several tests go through ge_Exit, the setters and
 * ge_Init in that order. Failures show up as a 0 or false result, and for some calls as a log
 * message too, so the tests watch both.
 */
#include "scene_draw/engine_start.h"
#include "scene_fixture.h"

namespace {

using Engine = SceneEngine;

TEST_F(Engine, TheObjectPoolStopsAtItsMaximumAndReusesTheLowestFreeSlot)
{
    std::vector<uint32_t> handles;
    for (uint32_t i = 0; i < GE_DEFAULT_MAX_OBJECTS; ++i)
        handles.push_back(newObject());
    EXPECT_EQ(handles.front(), 0x30001u);
    EXPECT_EQ(handles.back(), 0x30000u | GE_DEFAULT_MAX_OBJECTS);
    EXPECT_FALSE(log.contains("Error!!"));

    uint32_t extra = 0;
    // One past the maximum fails, reports it and leaves both the output handle and the count as
    // they were.
    EXPECT_EQ(ge_ObjectCreate(&extra), 0u);
    EXPECT_EQ(extra, 0u);
    EXPECT_TRUE(log.contains("ge_ObjectCreate: Maximum number of objects already reached."));
    EXPECT_EQ(ge_ObjectCount(), uint32_t(GE_DEFAULT_MAX_OBJECTS));

    // Two slots freed: the next creates take the lowest first.
    uint32_t seventh = handles[6], fortieth = handles[39];
    // Indexes 6 and 39 are slots 7 and 40 (0x28). The higher one is freed first, so getting 7 and
    // then 40 back shows that the lowest free slot wins, whichever was freed last.
    ASSERT_EQ(ge_ObjectDelete(fortieth), 1u);
    ASSERT_EQ(ge_ObjectDelete(seventh), 1u);
    EXPECT_EQ(seventh, 0u); // the caller's handle is zeroed
    EXPECT_EQ(ge_ObjectCreate(&extra), 1u);
    EXPECT_EQ(extra, 0x30007u);
    EXPECT_EQ(ge_ObjectCreate(&extra), 1u);
    EXPECT_EQ(extra, 0x30028u);
}

TEST_F(Engine, HandlesNameAKindAndAFilledSlotInRange)
{
    const uint32_t object = newObject(); // slot 1
    const uint32_t camera = newCamera(); // slot 1
    // Each row gives the expected answer for one handle asked both as an object and as a camera.
    // Only an object handle that is in range but names an empty slot is worth a warning; a wrong
    // kind, slot 0 or a slot past the maximum is refused quietly.
    struct Case {
        uint32_t handle;
        uint32_t object, camera;
        bool warns; // "Object doesn't exist."
    } cases[] = {
        {object, 1, 0, false},
        {camera, 0, 1, false},
        {0, 0, 0, false},
        {0x10001, 0, 1, false}, // a camera handle is never an object
        {0x30000, 0, 0, false}, // slot 0 is never used
        {0x30002, 0, 0, true},  // in range, empty
        {0x30000u | (GE_DEFAULT_MAX_OBJECTS + 1), 0, 0, false},
        {0x70001, 0, 0, false},
    };
    for (const Case& c : cases) {
        // Without this a warning from an earlier row would satisfy or spoil a later one.
        log.clear();
        EXPECT_EQ(ge_ObjectValid(c.handle), c.object) << std::hex << c.handle;
        EXPECT_EQ(ge_CameraValid(c.handle), c.camera) << std::hex << c.handle;
        EXPECT_EQ(log.contains("ge_ObjectValid: Object doesn't exist."), c.warns) << std::hex << c.handle;
        GE_OBJECT* found = nullptr;
        EXPECT_EQ(ge_ObjectGetPointer(&found, c.handle), c.object) << std::hex << c.handle;
        EXPECT_EQ(found != nullptr, c.object == 1) << std::hex << c.handle;
    }
    // A null destination is refused even when the handle is valid.
    EXPECT_EQ(ge_ObjectGetPointer(nullptr, object), 0u);
}

TEST_F(Engine, TheHighestSlotOfEveryKindIsReachable)
{
    // The maxima are refused while the engine runs, so it stops first. Each kind gets a different
    // size, which would expose one table using another's limit.
    ASSERT_EQ(ge_Exit(), 1u);
    ASSERT_EQ(ge_SetMaxCameras(3), 1u);
    ASSERT_EQ(ge_SetMaxLights(4), 1u);
    ASSERT_EQ(ge_SetMaxObjects(5), 1u);
    ASSERT_EQ(ge_SetMaxWorlds(2), 1u);
    ASSERT_EQ(ge_Init(), 1u);
    uint32_t h = 0;
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(ge_CameraCreate(&h), 1u);
    EXPECT_EQ(h, 0x10003u);
    // A full camera table gives no message, unlike the light, object and world tables below.
    EXPECT_EQ(ge_CameraCreate(&h), 0u); // silently full
    EXPECT_TRUE(log.lines().empty());
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(ge_LightCreatePoint(&h));
    EXPECT_EQ(h, 0x20004u);
    EXPECT_FALSE(ge_LightCreatePoint(&h));
    EXPECT_TRUE(log.contains("ge_LightCreate: Maximum number of lights already reached."));
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(ge_ObjectCreate(&h), 1u);
    EXPECT_EQ(h, 0x30005u);
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(ge_WorldCreate(&h), 1u);
    EXPECT_EQ(h, 0x40002u);
    EXPECT_EQ(ge_WorldCreate(&h), 0u);
    EXPECT_TRUE(log.contains("ge_WorldCreate: Maximum number of worlds already reached."));

    // The sum is 4 only when all four highest slots are valid; one slot further in each table the
    // sum has to be 0.
    EXPECT_EQ(ge_CameraValid(0x10003) + ge_LightValid(0x20004) + ge_ObjectValid(0x30005) + ge_WorldValid(0x40002), 4u);
    EXPECT_EQ(ge_CameraValid(0x10004) + ge_LightValid(0x20005) + ge_ObjectValid(0x30006) + ge_WorldValid(0x40003), 0u);
    EXPECT_NE(ge_GetMatrixPointer(0x30005), nullptr);
}

TEST_F(Engine, MaximaChangeOnlyBeforeTheStartAndWithinTheirLimits)
{
    struct Setter {
        uint32_t (*set)(uint32_t);
        uint32_t limit;
    } setters[] = {
        {ge_SetMaxCameras, GE_LIMIT_MAX_CAMERAS},
        {ge_SetMaxLights, GE_LIMIT_MAX_LIGHTS},
        {ge_SetMaxObjects, GE_LIMIT_MAX_OBJECTS},
        {ge_SetMaxWorlds, GE_LIMIT_MAX_WORLDS},
    };
    // The fixture has already started the engine, so even a small, permitted number is refused and
    // the default stays.
    for (const Setter& s : setters)
        EXPECT_EQ(s.set(5), 0u) << s.limit; // started: refused
    EXPECT_EQ(ge_GetMaxObjects(), uint32_t(GE_DEFAULT_MAX_OBJECTS));

    ASSERT_EQ(ge_Exit(), 1u);
    for (const Setter& s : setters) {
        // The limit itself is accepted and one more is not. A refused call keeps the previous
        // maximum, as the 30001 below leaves 30000 in place.
        EXPECT_EQ(s.set(s.limit + 1), 0u) << s.limit;
        EXPECT_EQ(s.set(s.limit), 1u) << s.limit;
    }
    EXPECT_EQ(ge_SetMaxObjects(30001), 0u);
    EXPECT_EQ(ge_GetMaxObjects(), 30000u);
    ASSERT_EQ(ge_Init(), 1u);
    EXPECT_EQ(ge_SetMaxObjects(500), 0u);
    EXPECT_EQ(ge_GetMaxObjects(), 30000u);
    uint32_t h = 0;
    for (int i = 0; i < 400; ++i)
        ASSERT_EQ(ge_ObjectCreate(&h), 1u);
    // 0x190 is 400, the last slot filled.
    EXPECT_EQ(h, 0x30190u);
}

TEST_F(Engine, DeletingZeroesTheHandleAndKeepsTheOtherRecords)
{
    uint32_t first = newCamera(), second = newCamera(), third = newCamera();
    ASSERT_TRUE(ge_CameraSetCurrent(first));
    EXPECT_EQ(ge_CameraDelete(first), 1u);
    EXPECT_EQ(first, 0u);
    // The first delete zeroed the variable, so repeating it finds no camera to delete.
    EXPECT_EQ(ge_CameraDelete(first), 0u); // a zero handle
    uint32_t current = 1;
    EXPECT_EQ(ge_CameraGetCurrent(&current), 0u); // the deleted camera was current
    EXPECT_EQ(current, 0u);
    EXPECT_EQ(ge_CameraValid(second), 1u);
    EXPECT_EQ(ge_CameraValid(third), 1u);
    EXPECT_EQ(ge_CameraCount(), 2u);
    // A copy of the old handle is not zeroed by the delete. It now names an empty slot, so it is
    // refused, and the failed call leaves the copy alone.
    uint32_t stale = 0x10001;
    EXPECT_EQ(ge_CameraDelete(stale), 0u);
    EXPECT_EQ(stale, 0x10001u);

    uint32_t light = 0;
    // The type is checked before a slot is taken: the light count stays 0.
    EXPECT_FALSE(ge_LightCreate(&light, 12));
    EXPECT_TRUE(log.contains("ge_LightCreate: Invalid type of Light."));
    EXPECT_EQ(ge_LightCount(), 0u);
    for (uint32_t type : {uint32_t(GE_LIGHT_POINT), uint32_t(GE_LIGHT_DIRECTIONAL)}) {
        ASSERT_TRUE(ge_LightCreate(&light, type));
        GE_LIGHT* l = nullptr;
        ASSERT_EQ(ge_LightGetPointer(&l, light), 1u);
        // The stored type is the requested one with the 2 bit added, so code comparing types has
        // to allow for that bit.
        EXPECT_EQ(l->type, type | 2);
        EXPECT_EQ(l->flags, uint32_t(GE_LIGHT_ON));
    }
}

TEST_F(Engine, StoppingWithLiveRecordsOfEveryKindLeavesNoBlock)
{
    // Builds as much linked data as possible: a grid, a child, a second level, corner data,
    // triangle marks, and world membership of object and light. Shutting down has to free all of
    // it whatever order the kinds are deleted in.
    const uint32_t world = newWorld();
    worldRecord(world)->grid = grid(3, 2);
    const uint32_t parent = objectWithLevel(triangleLevel());
    const uint32_t child = objectWithLevel(triangleLevel());
    ASSERT_EQ(ge_ObjectAttachChild(parent, child), 1u);
    ASSERT_TRUE(ge_ObjectAddLOD(record(parent), record(child)->lod, 30));
    ASSERT_TRUE(ge_ObjectPutInWorld(parent, world));
    ASSERT_TRUE(ge_ObjectSetLODCornerData(parent, 0, std::vector<uint8_t>(24).data(), 24));
    ASSERT_EQ(ge_ObjectMarkTrianglesByFlag(parent), 1u);
    uint32_t light = 0;
    ASSERT_TRUE(ge_LightCreatePoint(&light));
    ASSERT_EQ(ge_LightPutInWorld(world, light), 1u);
    newCamera();
    ASSERT_TRUE(ge_WorldSetCurrent(world));

    // Starting again deletes every record first.
    ASSERT_EQ(ge_Init(), 1u);
    // The counts are unsigned, so a sum of 0 means that each one is 0.
    EXPECT_EQ(ge_ObjectCount() + ge_WorldCount() + ge_LightCount() + ge_CameraCount(), 0u);
    EXPECT_FALSE(ge_ObjectPutInCurrentWorld(newObject())); // no current world any more

    objectWithLevel(triangleLevel());
    worldRecord(newWorld())->grid = grid(1, 1);
    EXPECT_EQ(ge_Exit(), 1u);
    EXPECT_FALSE(ge_IsInitiated());
    // An empty block list means that every allocation still tracked by the memory manager has been
    // released.
    EXPECT_EQ(mem_RootHead(), nullptr);
    // Freeing a table twice is harmless.
    EXPECT_EQ(ge_CameraTableFree(), 1u);
    EXPECT_EQ(ge_WorldTableFree(), 1u);
    // Leaves the engine started, as it was when the test began.
    ASSERT_EQ(ge_Init(), 1u);
}

TEST_F(Engine, TheGenericTransformCallsTakeCamerasObjectsAndLights)
{
    const uint32_t camera = newCamera();
    const uint32_t object = newObject();
    uint32_t light = 0;
    ASSERT_TRUE(ge_LightCreatePoint(&light));
    // Zeroed so that the exact comparison after the loop sees only what the two transform calls
    // raised.
    cameraRecord(camera)->flags = 0;
    const TMAT3 moved = {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}, {4, 5, 6}};
    for (uint32_t handle : {camera, object, light}) {
        EXPECT_EQ(ge_SetMatrix(handle, &moved), 1u) << std::hex << handle;
        // The pointer leads to the record's own matrix, so the look-at set afterwards is visible
        // through it without fetching it again.
        TMAT3* m = ge_GetMatrixPointer(handle);
        ASSERT_NE(m, nullptr) << std::hex << handle;
        EXPECT_EQ(m->position.z, 6.0f);
        GE_VECTOR direction{0, 0, 2}, up{0, 3, 0}, position{1, 1, 1};
        EXPECT_EQ(ge_SetLookAt(handle, &direction, &up, &position), 1u);
        // The direction had length 2; the stored axis has length 1.
        EXPECT_EQ(m->zAxis.z, 1.0f);
        EXPECT_EQ(m->position.x, 1.0f);
    }
    EXPECT_EQ(cameraRecord(camera)->flags, uint32_t(GE_CAMERA_MOVED));
    GE_LIGHT* l = nullptr;
    ge_LightGetPointer(&l, light);
    EXPECT_TRUE(l->flags & GE_LIGHT_CHANGED);

    const uint32_t world = newWorld();
    // A world has no matrix, 0 names nothing, object slot 2 is empty, and 0x50001 is of a kind
    // that these calls do not take.
    for (uint32_t handle : {world, 0u, 0x30002u, 0x50001u}) {
        EXPECT_EQ(ge_GetMatrixPointer(handle), nullptr) << std::hex << handle;
        EXPECT_EQ(ge_SetMatrix(handle, &moved), 0u) << std::hex << handle;
    }
}

} // namespace
