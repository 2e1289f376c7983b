/*
 * Exercises the props beside the track from scene text to motion, drawing and sound. The fixture
 * writes sample model packages into a game folder and gives the race a sample collision map, and
 * each test then places props from text. Tests that need models load them next, and those that
 * need motion reset the props and advance them in fixed physics steps; flags move through a
 * separate per-frame update. What the props do is read back from their own records, the graphics
 * objects, the log, or the list of sounds caught by a hook.
 */
#include "car_fixture.h"

#include "physics/trackside_objects.h"
#include "physics/trackside_objects_sample.h"
#include "scene/world_collision_sample.h"
#include "shell/package_build.h"
#include "support/game_folder.h"

#include <cmath>
#include <filesystem>
#include <string>

namespace {

struct Played {
    uint32_t flags, sample;
    float volume, pitch;
    float position[3];
};
// The sound hook has no context argument, so it appends to this file-level list. SetUp empties it,
// which keeps one test's sounds out of the next.
std::vector<Played> s_played;

void recordSample(uint32_t flags, uint32_t sample, float volume, float pitch, const float* position)
{
    // The three floats are copied out, so a record does not depend on how long the caller's
    // position array lives.
    s_played.push_back({flags, sample, volume, pitch, {position[0], position[1], position[2]}});
}

class Trackside : public CarFixture {
protected:
    GameFolder folder;
    WCOL_MAP* map = nullptr;

    void SetUp() override
    {
        CarFixture::SetUp();
        s_played.clear();
        std::filesystem::create_directories(folder.path("Data/Objects"));
        for (const SamplePackage& p : extraobj_SamplePackages())
            ASSERT_TRUE(package_Write(folder.path(p.path).c_str(), p.members, 0));
        const std::vector<uint8_t> oval = wcol_SampleOval();
        map = wcol_MapInit(oval.data(), uint32_t(oval.size()));
        ASSERT_NE(map, nullptr);
        detail(2);
    }
    void TearDown() override
    {
        // Teardown runs in the reverse order of SetUp: the props go before the map they are
        // stepped against.
        extraobj_Exit();
        wcol_MapFree(map);
        CarFixture::TearDown();
    }
    void detail(uint32_t level)
    {
        // The race is read, changed and written back so that its other fields survive. Each call
        // also sets carCount to 0 again, so a test that wants a car must raise it after its last
        // call here.
        PHY_RACE race = phy_GetRace();
        race.map = map;
        race.objectDetail = level;
        race.carCount = 0;
        phy_SetRace(race);
    }
    // A failed ASSERT here returns from this helper only; the test that called it carries on.
    void place(const std::string& text) { ASSERT_TRUE(extraobj_PlaceFromScene(text.data(), uint32_t(text.size()))); }
    void steps(uint32_t n)
    {
        // One step is 1/160 s, so 160 steps make a second.
        for (uint32_t i = 0; i < n; ++i)
            extraobj_CarUpdate(0.00625f);
    }
};

TEST_F(Trackside, PlacesEachKindFromTheSceneWithItsModelName)
{
    place(extraobj_SampleScene());
    ASSERT_EQ(extraobj_Count(EXTRA_CONE), 1u);
    ASSERT_EQ(extraobj_Count(EXTRA_SIGN), 1u);
    ASSERT_EQ(extraobj_Count(EXTRA_HAY), 1u);
    ASSERT_EQ(extraobj_Count(EXTRA_FLAG), 1u);
    const ExtraObject* cone = extraobj_Get(EXTRA_CONE, 0);
    EXPECT_STREQ(cone->model, "A01.PDO");
    EXPECT_EQ(cone->scenePosition[0], 45.0f);
    EXPECT_EQ(cone->scenePosition[2], -20.0f);
    EXPECT_EQ(cone->pointCount, uint32_t(EXTRA_CONE_POINTS));
    // The same number comes back through the sound hook when a car hits a cone.
    EXPECT_EQ(cone->sample, 217u);
    const ExtraObject* sign = extraobj_Get(EXTRA_SIGN, 0);
    EXPECT_STREQ(sign->model, "S01.PDO");
    // The scene gives the angle in degrees and the record holds radians: 90 becomes about 1.5708.
    EXPECT_FLOAT_EQ(sign->sceneRotation[0], 90.0f * 0.01745328f);
    EXPECT_EQ(sign->sample, 216u);
    EXPECT_EQ(extraobj_Get(EXTRA_HAY, 0)->pointCount, uint32_t(EXTRA_HAY_POINTS));
    EXPECT_STREQ(extraobj_GetFlag(0)->model, "F01.PDO");
    EXPECT_EQ(extraobj_GetFlag(0)->position[1], 2.0f);
}

TEST_F(Trackside, SkipsObjectsWithoutAModelNameOrMotion)
{
    const float key[6] = {1, 2, 3, 0, 0, 0};
    // The warned cases name a prop but lack a usable model name or a complete motion. In the
    // fourth, the motion follows the tree's LoadObject, so the cone has none of its own; in the
    // fifth, the key has five values instead of six.
    const struct {
        std::string text;
        bool warned;
    } cases[] = {
        {extraobj_SceneObject("Objects\\Cone_A1.lwo", key), true},
        {extraobj_SceneObject("Objects\\Cone.lwo", key), true},
        {extraobj_SceneObject("Objects\\Cone_A-1.lwo", key), true},
        {"LoadObject Objects\\Cone_A01.lwo\nLoadObject Objects\\Tree_T01.lwo\nObjectMotion\n 9\n 1\n 1 2 3\n", true},
        {"LoadObject Objects\\Sign_S01.lwo\nObjectMotion (unnamed)\n  9\n  1\n  1 2 3 4 5\n", true},
        {"LoadObject Objects\\Cone_A01.lwo\nObjectMotion (unnamed)\n  9\n", true},
        {"LoadObject Objects\\Cone_A01.lwo", true},
        {extraobj_SceneObject("Objects\\Tree_T01.lwo", key), false},       // not a prop: ignored
        {extraobj_SceneObject("Objects\\Trees.lwo_Cone_A01", key), false}, // the kind word must come before ".lwo"
    };
    for (const auto& c : cases) {
        // Without this, a warning from an earlier case would satisfy the check for this one.
        log.clear();
        place(c.text);
        for (uint32_t kind = 0; kind < EXTRA_KINDS; ++kind)
            EXPECT_EQ(extraobj_Count(ExtraKind(kind)), 0u) << c.text;
        EXPECT_EQ(log.contains("Warning!"), c.warned) << c.text;
    }
    // The others still place.
    place(extraobj_SceneObject("Objects\\Cone_A1.lwo", key) + extraobj_SceneObject("Objects\\Cone_B02.lwo", key));
    // The badly named cone in front neither takes a slot nor stops the reading, so B02 sits at
    // index 0.
    ASSERT_EQ(extraobj_Count(EXTRA_CONE), 1u);
    EXPECT_STREQ(extraobj_Get(EXTRA_CONE, 0)->model, "B02.PDO");
}

TEST_F(Trackside, PlacesNoMoreThanItsLimit)
{
    std::string text;
    const float key[6] = {1, 2, 3, 0, 0, 0};
    const std::string one = extraobj_SceneObject("Objects\\Cone_A01.lwo", key);
    // Three more than fit. The surplus is dropped with a log line, and placing still reports
    // success.
    for (uint32_t i = 0; i < EXTRA_MAX_OBJECTS + 3; ++i)
        text += one;
    place(text);
    EXPECT_EQ(extraobj_Count(EXTRA_CONE), uint32_t(EXTRA_MAX_OBJECTS));
    EXPECT_TRUE(log.contains("Too many trackside objects"));
}

TEST_F(Trackside, DroppedConeSettlesOnTheGroundAndStopsBeingStepped)
{
    place(extraobj_SceneObject("Objects\\Cone_A01.lwo", {40.0f, 1.5f, 0.0f, 0, 0, 0}));
    ASSERT_TRUE(extraobj_LoadObjects());
    extraobj_Reset();
    ExtraObject& cone = *extraobj_Get(EXTRA_CONE, 0);
    EXPECT_TRUE(ge_ObjectIsShown(cone.object));
    uint32_t n = 0;
    // The limit of 4000 steps is 25 seconds of motion, so a cone that never settles fails the test
    // instead of hanging it.
    while (!cone.atRest && n < 4000) {
        steps(1);
        ++n;
    }
    ASSERT_TRUE(cone.atRest) << "still moving after " << n << " steps";
    EXPECT_GE(n, uint32_t(EXTRA_REST_STEPS));
    EXPECT_NEAR(cone.position[1], 0.4f, 0.01f);
    EXPECT_NEAR(cone.position[0], 40.0f, 0.01f);
    const float y = cone.position[1];
    steps(10);
    // Exact equality is meant: a cone at rest is not moved even by a rounding error.
    EXPECT_EQ(cone.position[1], y);
    TMAT3 m;
    ASSERT_EQ(ge_ObjectGetMatrix(cone.object, &m), 1u);
    EXPECT_EQ(m.position.y, y);
    // A reset puts it back where the scene has it, awake.
    extraobj_Reset();
    EXPECT_EQ(cone.atRest, 0u);
    EXPECT_EQ(cone.position[1], 1.5f);
}

TEST_F(Trackside, DetailLevelHidesConesThenEverything)
{
    place(extraobj_SampleScene());
    ASSERT_TRUE(extraobj_LoadObjects());
    extraobj_Reset();
    const uint32_t cone = extraobj_Get(EXTRA_CONE, 0)->object, sign = extraobj_Get(EXTRA_SIGN, 0)->object,
                   hay = extraobj_Get(EXTRA_HAY, 0)->object, flag = extraobj_GetFlag(0)->object;
    const struct {
        uint32_t level;
        bool cone, others, flag;
    } cases[] = {{2, true, true, true}, {1, false, true, false}, {0, false, false, false}};
    for (const auto& c : cases) {
        // This only changes the race settings. Visibility follows at the next update, so both the
        // physics step and the frame update run before the checks. Level 1 hides the flag along
        // with the cone.
        detail(c.level);
        steps(1);
        extraobj_Update(0.02f);
        EXPECT_EQ(ge_ObjectIsShown(cone) != 0, c.cone) << c.level;
        EXPECT_EQ(ge_ObjectIsShown(sign) != 0, c.others) << c.level;
        EXPECT_EQ(ge_ObjectIsShown(hay) != 0, c.others) << c.level;
        EXPECT_EQ(ge_ObjectIsShown(flag) != 0, c.flag) << c.level;
    }
}

TEST_F(Trackside, SignContactPointsStayInsideTheModel)
{
    place(extraobj_SampleScene());
    ASSERT_TRUE(extraobj_LoadObjects());
    const ExtraObject& sign = *extraobj_Get(EXTRA_SIGN, 0);
    EXPECT_EQ(sign.bodyPoints[0][2], 0.1f); // 1.1 clamped to the board's thickness
    EXPECT_EQ(sign.bodyPoints[1][2], -0.1f);
    EXPECT_EQ(sign.bodyPoints[4][1], 1.55f);
    // The sum is 2.89 + 2.4649 + 0.01 = 5.3649, the squared distance to a corner of the model. Its
    // height of 1.57 is a little more than the 1.55 of the contact point above.
    EXPECT_FLOAT_EQ(sign.radiusSquared, 1.7f * 1.7f + 1.57f * 1.57f + 0.1f * 0.1f);
}

TEST_F(Trackside, FlagNeedsSixteenVerticesAndWavesFromItsPole)
{
    ObjectImage bad = extraobj_SampleModel(EXTRA_FLAG);
    // The vertex and its normal go together to keep both arrays the same length, leaving 15
    // vertices.
    bad.vertices.pop_back();
    bad.normals.pop_back();
    bad.polygons.pop_back();
    bad.polygons.pop_back();
    ASSERT_TRUE(package_Write(folder.path("Data/Objects/F02.PDO").c_str(), extraobj_ModelPackage(bad), 0));
    const float key[6] = {48, 2, 30, 0, 0, 0};
    // The bad flag comes first, so finding F01 at index 0 shows that the list closes up after a
    // skip and that loading goes on to the cone.
    place(extraobj_SceneObject("Objects\\Flag_F02.lwo", key) + extraobj_SceneObject("Objects\\Flag_F01.lwo", key) +
          extraobj_SceneObject("Objects\\Cone_A01.lwo", key));
    ASSERT_TRUE(extraobj_LoadObjects());
    EXPECT_TRUE(log.contains("Number of vertices in flag is not correct. Skipping flag"));
    ASSERT_EQ(extraobj_Count(EXTRA_FLAG), 1u);
    EXPECT_EQ(extraobj_Count(EXTRA_CONE), 1u);
    const ExtraFlag& f = *extraobj_GetFlag(0);
    EXPECT_STREQ(f.model, "F01.PDO");
    // The sample's vertices run row by row from the bottom, left to right.
    for (uint16_t i = 0; i < EXTRA_FLAG_PARTICLES; ++i)
        EXPECT_EQ(f.vertexMap[i], i);
    // The flag is a 4 by 4 grid, 1.5 wide and 1 high, so neighbours are 1.5 / 3 = 0.5 apart along
    // a row and 1/3 apart between rows. Spring 41 is a diagonal, and its threshold is the squared
    // length 0.5² + (1/3)².
    EXPECT_FLOAT_EQ(f.springs[0].restLength, 0.5f);
    EXPECT_FLOAT_EQ(f.springs[12].restLength, 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(f.springs[41].threshold, 0.25f + 1.0f / 9.0f);
    for (uint32_t i = 0; i < 20; ++i)
        extraobj_Update(0.04f);
    GE_VECTOR* v = nullptr;
    uint32_t count = 0;
    ASSERT_EQ(ge_ObjectGetLODVertices(&v, &count, f.object, 0), 1u);
    // Vertices 0 and 12 start the bottom and top rows at the pole and must stay put after 0.8
    // seconds of waving, while 15, the far top corner, is free.
    EXPECT_EQ(v[0].x, 0.0f);
    EXPECT_EQ(v[0].y, 0.0f);
    EXPECT_FLOAT_EQ(v[12].y, 1.0f);
    EXPECT_EQ(v[12].x, 0.0f);
    EXPECT_NE(v[15].z, 0.0f); // blown out of its plane
}

TEST_F(Trackside, AMissingModelEndsLoading)
{
    // Placing needs only the text, so it succeeds. The absent package fails the whole load, unlike
    // a flag with the wrong vertex count, which is just skipped.
    place(extraobj_SceneObject("Objects\\HayCube_Q77.lwo", {0, 0, 0, 0, 0, 0}));
    EXPECT_FALSE(extraobj_LoadObjects());
}

TEST_F(Trackside, ACarHullKnocksTheConeAndItSounds)
{
    PHY_HOOKS hooks;
    hooks.playSample = recordSample;
    phy_SetHooks(hooks);
    ASSERT_EQ(setUp(0, PHY_PLAYER_HUMAN, 3, nullptr), 1u);
    PHY_RACE race = phy_GetRace();
    // SetUp left the race with no cars, so the car must be counted in before it can touch a prop.
    race.carCount = 1;
    phy_SetRace(race);
    place(extraobj_SceneObject("Objects\\Cone_A01.lwo", {40.0f, 0.4f, 0.0f, 0, 0, 0}));
    ASSERT_TRUE(extraobj_LoadObjects());
    extraobj_Reset();
    // The car's nose overlaps the cone, driving on at 10 m/s.
    TMAT3& m = *cars[0].dyn.bodyTransform;
    // The car sits 1.9 behind the cone along z and its velocity points at it. They overlap from
    // the start, so a single step is enough for the hit.
    m.position = {40.0f, 0.0f, -1.9f};
    cars[0].dyn.velocity[2] = 10.0f;
    steps(1);
    // This has to stop the test on failure, because the lines below read the first entry.
    ASSERT_FALSE(s_played.empty());
    EXPECT_EQ(s_played[0].flags, 16u);
    EXPECT_EQ(s_played[0].sample, 217u);
    EXPECT_GT(s_played[0].volume, 0.0f);
    EXPECT_EQ(s_played[0].pitch, 1.0f);
    const ExtraObject& cone = *extraobj_Get(EXTRA_CONE, 0);
    EXPECT_GT(cone.velocity[2], 0.0f);
    EXPECT_EQ(cone.atRest, 0u);
}

} // namespace
