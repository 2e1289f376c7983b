// Loading a race's cars and track: the sample data load and free completely,
// the damage members must match their levels exactly, and the optional
// track files degrade without failing the load.
#include "content_fixture.h"

#include "foundation/byte_io.h"
#include "physics/track_zones.h"
#include "physics/trackside_objects.h"
#include "race/camera_ground.h"
#include "race/camera_views.h"
#include "race/race_setup_detail.h"
#include "scene/engine_settings.h"
#include "scene/objects.h"
#include "scene/package_index.h"
#include "scene/scene_anim_sample.h"
#include "scene/world_collision.h"
#include "scene/worlds.h"
#include "scene_draw/gfx_scene.h"
#include "scene_draw/textures.h"

#include <array>
#include <cstring>

namespace {

// Returns 0 both when the object has no such level and when the level is empty, so a non-zero
// count proves the level exists and holds geometry.
uint32_t levelVertexCount(uint32_t object, uint32_t level)
{
    GE_VECTOR* v = nullptr;
    uint32_t n = 0;
    return ge_ObjectGetLODVertices(&v, &n, object, level) ? n : 0;
}

// Counts direct children only: the first call finds the first child, and each later call reads the
// current child and overwrites it with its next sibling. An object without children gives 0.
uint32_t childCount(uint32_t object)
{
    uint32_t n = 0, child = 0;
    for (bool more = ge_ObjectGetFirstChild(&child, object); more; more = ge_ObjectGetNextSibling(&child, child))
        ++n;
    return n;
}

using RaceContentTest = RaceContent;

// Follows one full life cycle: load the track, put 19 cars into its world, inspect them, then undo
// everything in reverse and compare the totals with those from the start.
TEST_F(RaceContentTest, TheSampleTrackAndNineteenCarsLoadAndFreeLeavingNoBlock)
{
    // Taken before anything is loaded and compared after the last free, so one block or object
    // left behind by the track or by a car shows up as a difference.
    const uint32_t blocks = RootBlocks(), objects = ge_ObjectCount();
    uint32_t world = 0;
    ASSERT_EQ(gfx_TrackLoadPlatform(&world, 0), 1u);
    EXPECT_EQ(ge_HandleKind(world), GE_KIND_WORLD);
    ASSERT_NE(content_TrackCollisionMap(), nullptr);
    EXPECT_EQ(content_TrackCollisionMap()->segmentCount, 40u);
    // The light map must hold one record for each collision segment, hence the same 40 as the
    // segment count above.
    uint32_t lights = 0;
    const CAM_LIGHT* light = content_TrackLightMap(&lights);
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(lights, 40u);
    EXPECT_FLOAT_EQ(light[0].first[0], 1.0f);
    EXPECT_FLOAT_EQ(light[10].second[2], 0.85f);
    // Four views come from the track's camera file. The evenly spaced replacement would give 2 on
    // this track, so the count also tells that the file was used.
    EXPECT_EQ(cam_ViewCount(), 4u);
    EXPECT_NE(RaceSetup.CameraViews, nullptr);
    ASSERT_NE(zone_Current(), nullptr);
    EXPECT_GT(zone_Current()->zoneCount, 0u);
    EXPECT_GT(extraobj_Count(EXTRA_CONE), 0u);
    EXPECT_NE(ge_HorizonTexture(), 0u);
    EXPECT_NE(ge_SkyTexture(0), 0u);
    EXPECT_NE(ge_SkyTexture(1), 0u);
    EXPECT_EQ(ge_GetSettings()->skyEnable, 1u);
    // The sky set is chosen at load, so only its range can be checked here: 0 to 4 in the default
    // weather. In rain the upper end is 2.
    EXPECT_GE(content_TrackSkySet(), 0);
    EXPECT_LE(content_TrackSkySet(), 4);

    // Only grid place 0 asks for a cockpit, through the last argument of LoadCar; the other 18
    // cars must come without one.
    for (uint32_t grid = 0; grid < 19; ++grid) {
        ASSERT_EQ(LoadCar(kSampleCar, 0, grid == 0), 1u) << "car " << grid;
        GFX_CAR** car = &loaded.back();
        ASSERT_EQ(gfx_CarRecentre(car), 1u);
        ASSERT_EQ(gfx_CarPutInWorld(&world, car), 1u);
    }
    // Even the car with a cockpit starts in the outside view: its body is shown and the cockpit
    // hidden.
    GFX_CAR* human = loaded[0];
    EXPECT_EQ(human->hasCockpit, 1u);
    EXPECT_EQ(ge_ObjectIsShown(human->cockpit), 0u);
    EXPECT_EQ(ge_ObjectIsShown(human->body), 1u);
    EXPECT_EQ(loaded[1]->hasCockpit, 0u);
    EXPECT_EQ(loaded[1]->cockpit, 0u);
    uint32_t object = 0;
    // Selector 1 means the cockpit. A car without one makes the call return 0 and also clears the
    // output, so the handle from the previous call does not linger. Selector 2 is refused even for
    // a car with a cockpit.
    EXPECT_EQ(gfx_CarGetObject(&human, 1, &object), 1u);
    EXPECT_EQ(object, human->cockpit);
    EXPECT_EQ(gfx_CarGetObject(&loaded[1], 1, &object), 0u);
    EXPECT_EQ(object, 0u);
    EXPECT_EQ(gfx_CarGetObject(&human, 2, &object), 0u);
    for (GFX_CAR* car : loaded) {
        // The count is the same for the car with a cockpit as for the rest, so a cockpit must not
        // turn up as a fifth child of the body.
        EXPECT_EQ(childCount(car->body), 4u);
        for (uint32_t w = 0; w < GFX_CAR_WHEELS; ++w) {
            EXPECT_NE(car->wheels[w], 0u);
            // Level indices start at 0, so geometry at index 2 means a third level is there.
            EXPECT_NE(levelVertexCount(car->wheels[w], 2), 0u) << "three wheel levels";
        }
        // Gathers differences over all levels: the test asks for a dent in at least one of them,
        // not in each.
        bool dented = false;
        for (uint32_t level = 0; level < GFX_CAR_LEVELS; ++level) {
            // The count and both pointers are asserted before the memcmp, which reads vertexCount
            // times GFX_CAR_VERTEX_BYTES from each buffer and would run past the end if the count
            // were too high.
            ASSERT_EQ(car->vertexCount[level], levelVertexCount(car->body, level));
            ASSERT_NE(car->damaged[level], nullptr);
            ASSERT_NE(car->undamaged[level], nullptr);
            dented |= std::memcmp(car->damaged[level], car->undamaged[level],
                                  car->vertexCount[level] * GFX_CAR_VERTEX_BYTES) != 0;
        }
        EXPECT_TRUE(dented);
    }

    // Iterates by reference to the pointer, so the null written by gfx_CarFreePlatform lands in
    // loaded itself and no freed car stays listed there. Each car leaves the world before it is
    // freed, and all cars go before the track.
    for (GFX_CAR*& car : loaded) {
        EXPECT_EQ(gfx_CarRemoveFromWorld(&world, &car), 1u);
        EXPECT_EQ(gfx_CarFreePlatform(&car), 1u);
        EXPECT_EQ(car, nullptr);
    }
    // Freeing the track must also end the world: its handle turns invalid, and the collision map
    // and camera views read as null again.
    EXPECT_TRUE(gfx_TrackFreePlatform());
    EXPECT_EQ(content_TrackCollisionMap(), nullptr);
    EXPECT_EQ(RaceSetup.CameraViews, nullptr);
    EXPECT_EQ(ge_WorldValid(world), 0u);
    EXPECT_EQ(ge_ObjectCount(), objects);
    EXPECT_EQ(RootBlocks(), blocks);
}

// A track with an animated scene hands it to the race clock and the podium
// while it is loaded.
TEST_F(RaceContentTest, TheTracksSceneIsPlayedWhileTheTrackIsLoaded)
{
    // The scene is an optional member, so the usual track package is rebuilt with it added. This
    // has to happen before the load, which is when the scene is picked up.
    std::vector<PackageMember> members = TrackMembers();
    members.push_back({std::string(kFolder) + "Track.ZQS", scene_SampleScene()});
    ReplaceMain(members);
    RaceSetup.RaceOptions |= 0x40; // the race plays the track's scene
    // Having the file and the option in place is not enough: there is no scene until the track
    // loads.
    EXPECT_EQ(gfx_TrackSceneGet(), nullptr);
    uint32_t world = 0;
    ASSERT_EQ(gfx_TrackLoadPlatform(&world, 0), 1u);
    ASSERT_NE(gfx_TrackSceneGet(), nullptr);
    // The step is given in ticks of 1/10000, so 20000 ticks move the scene's clock to 20000 /
    // 10000 = 2.0.
    EXPECT_TRUE(gfx_SceneAnimStep(20000));
    EXPECT_FLOAT_EQ(scene_GetTime(gfx_TrackSceneGet()), 2.0f);
    ASSERT_TRUE(gfx_TrackFreePlatform());
    EXPECT_EQ(gfx_TrackSceneGet(), nullptr);
}

// Each object of the track's scene sounds its own sample at its place from
// the load until the track is freed.
struct SceneSounds {
    // Static, so hooks without captures can write to them. They outlive a test, which therefore
    // clears them before use. The start hook appends to started and at together, so entry i of one
    // belongs to entry i of the other.
    static inline std::vector<uint32_t> started, stopped;
    static inline std::vector<std::array<float, 3>> at;
};

TEST_F(RaceContentTest, SceneObjectsStartTheirSoundsOnLoadAndStopThemOnFree)
{
    std::vector<PackageMember> members = TrackMembers();
    members.push_back({std::string(kFolder) + "Track.ZQS", scene_SampleScene()});
    ReplaceMain(members);
    // The two scene objects need packages of their own on disk. They are removed at the end of the
    // test so that later tests do not find them.
    for (const char* name : {"Data/Objects/001.PDO", "Data/Objects/002.PDO"})
        ASSERT_TRUE(package_Write(name, pi_SamplePackages()[3].members, 0));
    RaceSetup.RaceOptions |= 0x40;
    SceneSounds::started.clear();
    SceneSounds::stopped.clear();
    SceneSounds::at.clear();
    GfxSceneSoundHooks hooks;
    hooks.start = [](uint32_t sample, const float position[3]) {
        SceneSounds::started.push_back(sample);
        SceneSounds::at.push_back({position[0], position[1], position[2]});
    };
    hooks.stop = [](uint32_t sample) { SceneSounds::stopped.push_back(sample); };
    // Installed before the load, because the sounds start during it.
    content_SetSceneSoundHooks(hooks);

    uint32_t world = 0;
    ASSERT_EQ(gfx_TrackLoadPlatform(&world, 0), 1u);
    // The samples start in the order of the scene's objects, which lets the loop below compare
    // position i with object i.
    EXPECT_EQ(SceneSounds::started, (std::vector<uint32_t>{501, 502}));
    EXPECT_TRUE(SceneSounds::stopped.empty());
    const SCENE* scene = gfx_TrackSceneGet();
    ASSERT_NE(scene, nullptr);
    ASSERT_EQ(scene->objectCount, 2u);
    for (uint32_t i = 0; i < 2; ++i) {
        GE_VECTOR p{};
        ASSERT_EQ(ge_ObjectGetPosition(scene->objects[i].handle, &p), 1u);
        EXPECT_EQ(SceneSounds::at[i], (std::array<float, 3>{p.x, p.y, p.z})) << i;
    }
    ASSERT_TRUE(gfx_TrackFreePlatform());
    EXPECT_EQ(SceneSounds::stopped, (std::vector<uint32_t>{501, 502}));

    // Without the hooks the scene is silent and still loads.
    content_SetSceneSoundHooks(GfxSceneSoundHooks{});
    ASSERT_EQ(gfx_TrackLoadPlatform(&world, 0), 1u);
    ASSERT_TRUE(gfx_TrackFreePlatform());
    // Still the two entries of the first load; the load without hooks added none.
    EXPECT_EQ(SceneSounds::started.size(), 2u);
    std::filesystem::remove("Data/Objects/001.PDO");
    std::filesystem::remove("Data/Objects/002.PDO");
}

// The offset has to come off three copies of the shape alike: the body's own vertices and the
// damaged and undamaged buffers. If one were missed, the car would shift whenever its vertices
// were replaced from that buffer.
TEST_F(RaceContentTest, RecentringTakesTheModelOffsetOffTheBodyAndBothBuffers)
{
    ASSERT_EQ(LoadCar(kSampleCar), 1u);
    GFX_CAR* car = loaded.back();
    GE_VECTOR* v = nullptr;
    uint32_t n = 0;
    // The returned pointer leads to the body's live vertices, so the same v shows the new values
    // after recentring. The old vertex must for that reason be copied by value first.
    ASSERT_EQ(ge_ObjectGetLODVertices(&v, &n, car->body, 3), 1u);
    const GE_VECTOR before = v[1];
    // The buffers hold three floats a vertex, so index 4 = 1 * 3 + 1 is the y of vertex 1. That is
    // why both are expected to drop by 0.5, the y offset, and not by 0.25.
    const float damaged = car->damaged[3][4], undamaged = car->undamaged[3][4];
    RaceSetup.ModelOffset[0] = 0.25f;
    RaceSetup.ModelOffset[1] = 0.5f;
    ASSERT_EQ(gfx_CarRecentre(&car), 1u);
    EXPECT_FLOAT_EQ(v[1].x, before.x - 0.25f);
    EXPECT_FLOAT_EQ(v[1].y, before.y - 0.5f);
    EXPECT_FLOAT_EQ(v[1].z, before.z);
    EXPECT_FLOAT_EQ(car->damaged[3][4], damaged - 0.5f);
    EXPECT_FLOAT_EQ(car->undamaged[3][4], undamaged - 0.5f);
}

TEST_F(RaceContentTest, ADamageMemberNotMatchingItsLevelFailsTheCar)
{
    const uint32_t blocks = RootBlocks(), objects = ge_ObjectCount();
    // The level-0 member one vertex long, one vertex too long, and with a
    // remainder that a division by 12 would have let through.
    for (int32_t change : {-1, 12, 4}) {
        WriteObjectPackage("Data/Objects/Car01A.PDO", "Data/Objects/Car01A.PDO", [&](std::vector<PackageMember>& m) {
            std::vector<uint8_t>* member = Find(m, "vertices\\Car01_0_vertex.bin");
            ASSERT_NE(member, nullptr);
            // A negative change is only a marker: it sets the member to 12 bytes, a single vertex,
            // whatever its size was. The other values are bytes added to the end.
            member->resize(change < 0 ? 12 : member->size() + size_t(change));
        });
        log.clear();
        EXPECT_EQ(LoadCar(kSampleCar), 0u) << change;
        EXPECT_TRUE(log.contains("Number of points in carmodel and demolished carmodel is NOT the same.")) << change;
        // The failed car still has its entry in loaded, with no damage buffer for the level. It is
        // only partly built, yet gfx_CarFreePlatform must accept it and release what had been
        // loaded, or the totals below would not match.
        EXPECT_EQ(loaded.back()->damaged[0], nullptr);
        gfx_CarFreePlatform(&loaded.back());
    }
    EXPECT_EQ(ge_ObjectCount(), objects);
    EXPECT_EQ(RootBlocks(), blocks);
}

TEST_F(RaceContentTest, DamageMembersAreReadOnlyAtTwelveBytesAVertex)
{
    ByteWriter w;
    // Six floats make two vertices of 12 bytes, 24 bytes in all. Indices 3 and 4 are then the x
    // and y of the second vertex.
    for (float f : {1.0f, 2.0f, 3.0f, -4.0f, 5.5f, 6.0f})
        w.f32le(f);
    const std::vector<uint8_t> two = w.take();
    // The result is a separate allocation that belongs to the caller, hence the mem_Free.
    float* read = content_CarDamageRead(two.data(), 24, 2);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read[3], -4.0f);
    EXPECT_EQ(read[4], 5.5f);
    mem_Free(read);
    // In turn: a vertex too many, a vertex too few, a byte short, and no vertices at all, which is
    // refused although 0 bytes equal 0 * 12. The last count guards against overflow: 0x40000001 *
    // 12 is 0x30000000C, which cut to 32 bits is 12 and would match the size.
    const struct {
        uint32_t size, count;
    } refused[] = {{24, 1}, {24, 3}, {23, 2}, {0, 0}, {12, 0x40000001}};
    for (const auto& c : refused) {
        log.clear();
        EXPECT_EQ(content_CarDamageRead(two.data(), c.size, c.count), nullptr) << c.size << " " << c.count;
        EXPECT_TRUE(log.contains("NOT the same."));
    }
}

TEST_F(RaceContentTest, ACarWithoutItsOwnCockpitTakesModelOnes)
{
    // Model 2: its own body and damage members, no "inside02.PDO".
    WriteObjectPackage("Data/Objects/Car01A.PDO", "Data/Objects/Car02A.PDO", [](std::vector<PackageMember>& m) {
        // rfind with position 0 tests for a prefix. "vertices\" is 9 characters long, so replacing
        // 6 from index 9 swaps "Car01_" for "Car02_" and keeps the rest of the name. Members with
        // other names stay as they are.
        for (PackageMember& p : m)
            if (p.path.rfind("vertices\\Car01_", 0) == 0)
                p.path.replace(9, 6, "Car02_");
    });
    // The car entry's model number selects the files, so the sample car now asks for model 2. The
    // log naming inside02.PDO shows that the model's own cockpit was tried before model 1's.
    cars[kSampleCar].word[CARDATA_MODEL].u = 2;
    ASSERT_EQ(LoadCar(kSampleCar, 0, 1), 1u);
    EXPECT_TRUE(log.contains("inside02.PDO"));
    GFX_CAR* car = loaded.back();
    ASSERT_EQ(car->hasCockpit, 1u);
    uint32_t own = 0;
    // Model 1's cockpit is loaded separately as the reference to compare with. This copy belongs
    // to the test and is deleted here.
    ASSERT_EQ(pi_LoadObject("Data\\Objects\\inside01.PDO", &own), 1u);
    EXPECT_EQ(levelVertexCount(car->cockpit, 0), levelVertexCount(own, 0));
    ge_ObjectDelete(own);

    // Without model 1's either the car fails.
    std::filesystem::remove("Data/Objects/inside01.PDO");
    // The same car fails or loads depending only on whether a cockpit is requested: without the
    // request the missing file does not matter.
    EXPECT_EQ(LoadCar(kSampleCar, 0, 1), 0u);
    EXPECT_EQ(loaded.back()->cockpit, 0u);
    EXPECT_EQ(LoadCar(kSampleCar, 0, 0), 1u) << "no cockpit asked for";
}

TEST_F(RaceContentTest, ATyreNumberOutsideTheCarEntryFailsTheCar)
{
    const uint32_t objects = ge_ObjectCount();
    // The second value is the largest uint32_t. Adding 1 to it wraps to 0, so an index computed
    // before the range check could fall back inside the entry.
    for (uint32_t variant : {65u, 0xFFFFFFFFu}) {
        log.clear();
        EXPECT_EQ(LoadCar(kSampleCar, variant), 0u);
        EXPECT_TRUE(log.contains("outside the car entry")) << variant;
    }
    log.clear();
    EXPECT_EQ(LoadCar(CARDATA_SAMPLE_COUNT), 0u);
    EXPECT_TRUE(log.contains("Car index not in the car table"));
    EXPECT_EQ(ge_ObjectCount(), objects);
}

TEST_F(RaceContentTest, CameraFilesOfWholeViewsAreKeptOthersDropped)
{
    const std::vector<uint8_t> views = cam_SampleViews();
    ASSERT_EQ(views.size(), 8u + 88u * 4u);
    // A file is an 8-byte head and 88 bytes a view, 360 bytes for the four here. 90 leaves 82
    // bytes after the head and 359 leaves 351, neither a multiple of 88, so both files are dropped
    // whole, including the complete views in the second.
    const struct {
        size_t size;
        bool kept;
    } cases[] = {{views.size(), true}, {90, false}, {8 + 88 * 4 - 1, false}};
    for (const auto& c : cases) {
        std::vector<PackageMember> members = TrackMembers();
        std::vector<uint8_t>* cam = Find(members, std::string(kFolder) + "Track.cam");
        ASSERT_NE(cam, nullptr);
        cam->resize(c.size);
        ReplaceMain(members);
        log.clear();
        uint32_t world = 0;
        // A bad camera file must not fail the track; it shows only in the log and in the views
        // used.
        ASSERT_EQ(gfx_TrackLoadPlatform(&world, 0), 1u) << c.size;
        EXPECT_EQ(log.contains("Wrong size of '"), !c.kept) << c.size;
        EXPECT_EQ(RaceSetup.CameraViews != nullptr, c.kept);
        // A dropped file leaves the evenly spaced views, 20 segments each.
        EXPECT_EQ(cam_ViewCount(), c.kept ? 4u : 2u);
        gfx_TrackFreePlatform();
    }
}

TEST_F(RaceContentTest, TheLightMapIsDroppedWhenItsCountDiffersOrItIsMissing)
{
    // A record takes 24 bytes, so the first two sizes give 39 and 41 records against 40 segments.
    // Seven extra bytes do not make a record, and the count stays 40.
    std::vector<uint8_t> light = content_SampleLightMap();
    const struct {
        size_t size;
        const char* message;
        uint32_t kept;
    } cases[] = {
        {light.size() - 24, "Light map and collision map doesn't match", 0},
        {light.size() + 24, "Light map and collision map doesn't match", 0},
        {light.size() + 7, nullptr, 40}, // a trailing remainder is ignored
        {0, "Lightmap 'Data\\Location\\Ashvale\\Short\\Track01.Light' couldn't be loaded", 0},
    };
    for (const auto& c : cases) {
        std::vector<PackageMember> members = TrackMembers();
        std::vector<uint8_t>* member = Find(members, std::string(kFolder) + "Track01.Light");
        ASSERT_NE(member, nullptr);
        member->resize(c.size);
        ReplaceMain(members);
        log.clear();
        // The count starts at 99 so that the check for 0 proves the getter writes it even when
        // there is no map.
        uint32_t world = 0, count = 99;
        ASSERT_EQ(gfx_TrackLoadPlatform(&world, 0), 1u) << c.size;
        if (c.message) {
            EXPECT_TRUE(log.contains(c.message)) << c.size;
        }
        EXPECT_EQ(content_TrackLightMap(&count) != nullptr, c.kept != 0);
        EXPECT_EQ(count, c.kept);
        gfx_TrackFreePlatform();
    }
}

TEST_F(RaceContentTest, TracksThatCannotLoadFailWithAReport)
{
    const uint32_t blocks = RootBlocks(), objects = ge_ObjectCount();
    // Starts at a value other than 0, so the check below proves that a failed load clears the
    // caller's handle.
    uint32_t world = 7;
    EXPECT_EQ(gfx_TrackLoadPlatform(&world, GFX_TRACK_SPECIAL | 1), 0u);
    EXPECT_TRUE(log.contains("Invalid 'special' track specified"));
    EXPECT_EQ(world, 0u);
    // A location or variant without a name.
    for (uint32_t id : {9u << 16, (1u << 16) | 2u, 0u}) {
        tracks[1].trackId = id;
        log.clear();
        EXPECT_EQ(gfx_TrackLoadPlatform(&world, 1), 0u) << std::hex << id;
        EXPECT_TRUE(log.contains("Track location or variant has no name"));
    }
    log.clear();
    // The track count used as an index is one past the last entry, the smallest index that must be
    // refused.
    EXPECT_EQ(gfx_TrackLoadPlatform(&world, RaceSetup.TrackCount), 0u);
    EXPECT_TRUE(log.contains("Track index not in the track table"));
    // Without its collision map, or with a corrupt one.
    for (size_t size : {size_t(0), size_t(40)}) {
        std::vector<PackageMember> members = TrackMembers();
        std::vector<uint8_t>* map = Find(members, std::string(kFolder) + "Track.WC");
        ASSERT_NE(map, nullptr);
        if (size)
            map->resize(size);
        else
            members.erase(members.begin()); // the map comes first
        ReplaceMain(members);
        EXPECT_EQ(gfx_TrackLoadPlatform(&world, 0), 0u) << size;
        EXPECT_EQ(content_TrackCollisionMap(), nullptr);
    }
    // The world's package missing.
    ReplaceMain(TrackMembers());
    std::filesystem::remove("Data/Objects/Track01_Short01.PDW");
    EXPECT_EQ(gfx_TrackLoadPlatform(&world, 0), 0u);
    EXPECT_EQ(content_TrackCollisionMap(), nullptr);
    // Compared once after all the failures, so a leak on any of these paths is caught here.
    EXPECT_EQ(ge_ObjectCount(), objects);
    EXPECT_EQ(RootBlocks(), blocks);
}

TEST_F(RaceContentTest, SpecialTrackZeroIsAnEmptyLitWorld)
{
    uint32_t world = 0;
    // The flag with nothing in its low bits selects special track 0, the one accepted here; number
    // 1 is refused in the test above.
    ASSERT_EQ(gfx_TrackLoadPlatform(&world, GFX_TRACK_SPECIAL), 1u);
    GE_WORLD* w = nullptr;
    ASSERT_EQ(ge_WorldGetPointer(&w, world), 1u);
    EXPECT_EQ(w->grid, nullptr);
    EXPECT_EQ(ge_GetSettings()->fogEnable, 0u);
    EXPECT_EQ(ge_GetSettings()->worldDrawOption, 0u);
    GE_VECTOR light{};
    ASSERT_TRUE(ge_CurrentWorldGetLightDirection(&light));
    EXPECT_GT(light.z, light.x);
    EXPECT_TRUE(gfx_TrackFreePlatform());
    EXPECT_EQ(ge_WorldValid(world), 0u);
}

TEST_F(RaceContentTest, FogFollowsTheRaceOptionsAndTheTrackEntry)
{
    // The two option bits act separately: 0x2 switches the fog on and 0x1 sets the draw option.
    // Distances and colour follow the track entry for the weather and are set even when the fog is
    // off, as the second row shows.
    const struct {
        uint32_t options, atmosphere;
        uint32_t enable, drawOption;
        float start, end;
        uint32_t colour;
    } cases[] = {
        {0x3, 0, 1, 1, 0.40f, 1.00f, 0x808890},
        {0x1, 0, 0, 1, 0.40f, 1.00f, 0x808890},
        {0x2, 0, 1, 0, 0.40f, 1.00f, 0x808890},
        {0x3, 1, 1, 1, 0.20f, 0.80f, 0x606468}, // rain: its own world, horizon and sky
    };
    for (const auto& c : cases) {
        RaceSetup.RaceOptions = c.options;
        RaceSetup.GameAtmosphere = c.atmosphere;
        uint32_t world = 0;
        ASSERT_EQ(gfx_TrackLoadPlatform(&world, 0), 1u);
        // 9 is neither of the expected values, so a getter that left the variable alone would fail
        // the check.
        uint32_t enable = 9, colour = 0;
        float start = 0, end = 0, factor = 0;
        ge_FogGetParams(&enable, &start, &end, &factor, &colour);
        EXPECT_EQ(enable, c.enable) << c.options;
        EXPECT_EQ(ge_GetSettings()->worldDrawOption, c.drawOption) << c.options;
        EXPECT_FLOAT_EQ(start, c.start);
        EXPECT_FLOAT_EQ(end, c.end);
        // Only the lower 24 bits are compared; whatever the top byte holds is left out.
        EXPECT_EQ(colour & 0xFFFFFF, c.colour);
        EXPECT_NE(ge_SkyTexture(0), 0u);
        EXPECT_LE(content_TrackSkySet(), c.atmosphere ? 2 : 4);
        gfx_TrackFreePlatform();
    }
}

TEST_F(RaceContentTest, TheSkySetChangesBetweenRacesExceptInNetworkRaces)
{
    // A fixed seed makes the sequence of sky sets repeatable from run to run.
    content_SkySeed(12345);
    uint32_t world = 0;
    // -1 is not a sky set, so the first race passes the comparison whatever it draws.
    int32_t previous = -1;
    for (uint32_t race = 0; race < 6; ++race) {
        ASSERT_EQ(gfx_TrackLoadPlatform(&world, 0), 1u);
        // Only neighbouring races have to differ. With sets 0 to 4, six races are bound to repeat
        // one.
        EXPECT_NE(content_TrackSkySet(), previous) << race;
        previous = content_TrackSkySet();
        gfx_TrackFreePlatform();
    }
    // In a network race the choice is fixed at set 0, so here the same set does come up in
    // successive races.
    RaceSetup.State |= STATE_NETWORK;
    for (uint32_t race = 0; race < 3; ++race) {
        ASSERT_EQ(gfx_TrackLoadPlatform(&world, 0), 1u);
        EXPECT_EQ(content_TrackSkySet(), 0);
        gfx_TrackFreePlatform();
    }
}

TEST_F(RaceContentTest, ObjectsLoadByNumberAndTheSixSpecialNumbersAreMarked)
{
    ASSERT_TRUE(package_Write("Data/Objects/941.PDO", pi_SamplePackages()[3].members, 0));
    uint32_t object = 0;
    ASSERT_EQ(gfx_ObjectLoadPlatform(&object, 941), 1u);
    EXPECT_TRUE(content_ObjectLastWasSpecial());
    ge_ObjectDelete(object);
    // There is no package for number 12. The failed load must still clear the mark left by 941, or
    // the caller would take the last object for a special one.
    EXPECT_EQ(gfx_ObjectLoadPlatform(&object, 12), 0u);
    EXPECT_FALSE(content_ObjectLastWasSpecial());
    EXPECT_TRUE(log.contains("Called by module ->"));
}

} // namespace
