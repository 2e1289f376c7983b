#include "camera_fixture.h"

#include "race/camera_ground.h"
#include "race/gfx_race.h"
#include "race/race_setup_detail.h"
#include "scene/engine.h"
#include "scene/objects.h"
#include "scene/worlds.h"
#include "scene_draw/gfx_scene.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace {

// A straight two-segment-per-10-m line along z, 12 m wide: corner A at x = +6,
// corner B at x = -6.
struct Straight {
    explicit Straight(uint32_t n, uint32_t flags = WCOL_CLOSED) : segments(n), lights(n)
    {
        for (uint32_t i = 0; i < n; ++i) {
            segments[i] = {};
            segments[i].origin[2] = 10.0f * float(i);
            segments[i].edge[0] = -1.0f;
            segments[i].values[6] = 6.0f;
            lights[i] = {{1, 0, 0}, {0, 0, 1}};
        }
        map.segmentCount = n;
        map.flags = flags;
        map.segments = segments.data();
    }
    std::vector<WCOL_SEGMENT> segments;
    std::vector<CAM_LIGHT> lights;
    WCOL_MAP map{};
};

class GroundQuads : public CameraRace {
protected:
    void SetUp() override
    {
        CameraRace::SetUp();
        PhyWord* w = carData.word;
        w[CARDATA_BOX_MIN].f = -1, w[CARDATA_BOX_MIN + 2].f = -2;
        w[CARDATA_BOX_MAX].f = 1, w[CARDATA_BOX_MAX + 2].f = 2;
        cam_GroundQuadSelect(0);
    }
    // Puts a wheel at (x, z) relative to the origin of segment s.
    void wheelAt(uint32_t w, int32_t s, float x, float z)
    {
        WCOL_QUERY& q = car().wheel[w].ground.query;
        q.segment = s;
        q.point[0] = x, q.point[2] = z;
    }
    void expectLight(const float* got, const float (&want)[3], const char* what)
    {
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(got[k], want[k], 1e-5f) << what << " channel " << k;
    }
    CarDataRecord carData{};
};

TEST_F(GroundQuads, WithoutALightMapTheCarIsFullyLit)
{
    Straight s(8);
    for (uint32_t w = 0; w < 4; ++w)
        wheelAt(w, 2, 1, 5);
    cam_GroundQuadBuild(nullptr, 0, &s.map, &carData, &car());
    expectLight(cam_GroundQuadPoint(0.3f, -1.0f), {1, 1, 1}, "no map");
    // A map whose entries do not match the line counts as none.
    cam_GroundQuadBuild(s.lights.data(), 7, &s.map, &carData, &car());
    expectLight(cam_GroundQuadPoint(0.3f, -1.0f), {1, 1, 1}, "a map of another size");
}

TEST_F(GroundQuads, EveryWheelAtItsCellsCentreMixesBothLights)
{
    Straight s(8);
    for (uint32_t w = 0; w < 4; ++w)
        wheelAt(w, int32_t(w + 1), 0, 5);
    cam_GroundQuadBuild(s.lights.data(), 8, &s.map, &carData, &car());
    for (float x : {-1.0f, 0.0f, 0.7f, 1.0f})
        for (float z : {-2.0f, 0.5f, 2.0f})
            expectLight(cam_GroundQuadPoint(x, z), {0.5f, 0, 0.5f}, "under the car");
    expectLight(cam_GroundQuadCentre(), {0.25f, 0, 0.25f}, "the stored form's mean");
}

TEST_F(GroundQuads, EachWheelTakesTheLightOfItsPlace)
{
    Straight s(8, 0); // an open line
    s.lights[3].first[0] = 0, s.lights[3].first[1] = 1;
    wheelAt(0, 9, 0, 5);  // a segment outside the map
    wheelAt(1, 7, 0, 5);  // the open line's last segment
    wheelAt(2, 2, 8, 5);  // outside the A side, between a red and a green corner
    wheelAt(3, 2, -8, 5); // outside the B side
    cam_GroundQuadBuild(s.lights.data(), 8, &s.map, &carData, &car());
    // Wheel 0 answers at the front of the minimum-x side, wheel 1 at the
    // front of the other, wheel 2 behind wheel 1, wheel 3 behind wheel 0.
    expectLight(cam_GroundQuadPoint(-1, 2), {1, 1, 1}, "wheel 0");
    expectLight(cam_GroundQuadPoint(1, 2), {1, 1, 1}, "wheel 1");
    expectLight(cam_GroundQuadPoint(1, -2), {0.5f, 0.5f, 0}, "wheel 2");
    expectLight(cam_GroundQuadPoint(-1, -2), {0, 0, 1}, "wheel 3");
    expectLight(cam_GroundQuadPoint(0, 0), {0.625f, 0.625f, 0.75f}, "the middle");
}

class GroundOutline : public CameraRace {
protected:
    void SetUp() override
    {
        CameraRace::SetUp();
        const float points[][3] = {{-1, 0, -2}, {1, 0, -2}, {1, 0, 2}, {-1, 0, 2}, {0, 0, 1}};
        carData.word[CARDATA_OUTLINE_COUNT].u = 5;
        for (uint32_t i = 0; i < 5; ++i)
            for (uint32_t k = 0; k < 3; ++k)
                carData.word[CARDATA_OUTLINE + 3 * i + k].f = points[i][k];
        // On the oval's first straight, 5 m up, facing +z.
        body.position = {40, 5, -50};
        for (uint32_t w = 0; w < 4; ++w) {
            car().wheel[w].ground.query.segment = 0;
            car().wheel[w].ground.query.surface = -1;
        }
    }
    CarDataRecord carData{};
    float outline[CAM_OUTLINE_POINTS][3] = {};
};

TEST_F(GroundOutline, TheShadowIsTheHullOfTheOutlineOnTheGround)
{
    ASSERT_EQ(cam_GroundOutlineBuild(line, &carData, &car(), outline), 5);
    // The centre, then the four corners; the inner point is dropped.
    EXPECT_FLOAT_EQ(outline[0][0], 40.0f);
    EXPECT_FLOAT_EQ(outline[0][2], -50.0f);
    std::set<std::pair<float, float>> corners;
    for (int i = 1; i <= 4; ++i)
        corners.emplace(outline[i][0], outline[i][2]);
    EXPECT_EQ(corners, (std::set<std::pair<float, float>>{{39, -52}, {41, -52}, {39, -48}, {41, -48}}));
    EXPECT_EQ(std::memcmp(outline[5], outline[1], sizeof outline[1]), 0) << "the fan closes on the first corner";
    // No wheel on the ground: searched from 10 below, so the ground is found.
    for (int i = 0; i <= 5; ++i)
        EXPECT_NEAR(outline[i][1], 0.0f, 1e-4f) << i;
}

TEST_F(GroundOutline, WheelsOnTheGroundSearchCloserBelowTheCar)
{
    // Four wheels down: the search starts 0.4 below the car, still above the
    // floor, finds nothing and keeps the car's height.
    for (uint32_t w = 0; w < 4; ++w)
        car().wheel[w].ground.query.surface = 1;
    ASSERT_EQ(cam_GroundOutlineBuild(line, &carData, &car(), outline), 5);
    for (int i = 0; i <= 5; ++i)
        EXPECT_FLOAT_EQ(outline[i][1], 5.0f) << i;
}

TEST_F(GroundOutline, TheShadowFallsAwayFromTheLight)
{
    uint32_t world = 0;
    ASSERT_EQ(ge_WorldCreate(&world), 1u);
    ASSERT_TRUE(ge_WorldSetCurrent(world));
    ASSERT_EQ(ge_CurrentWorldSetLightDirection(1, -1, 2), 1u);
    GE_VECTOR light{};
    ASSERT_TRUE(gfx_WorldGetLightDirection(&light));
    ASSERT_EQ(cam_GroundOutlineBuild(line, &carData, &car(), outline), 5);
    EXPECT_NEAR(outline[0][0], 40.0f - 0.35f * light.x, 1e-5f);
    EXPECT_NEAR(outline[0][2], -50.0f - 0.35f * light.z, 1e-5f);
}

TEST_F(GroundOutline, OutlineCountsOutsideTheRecordAreHeld)
{
    carData.word[CARDATA_OUTLINE_COUNT].u = 0;
    EXPECT_EQ(cam_GroundOutlineBuild(line, &carData, &car(), outline), -1);
    // More points than the record holds: only the held ones are read.
    carData.word[CARDATA_OUTLINE_COUNT].u = 0xFFFFFFFF;
    const int32_t n = cam_GroundOutlineBuild(line, &carData, &car(), outline);
    EXPECT_GE(n, 1);
    EXPECT_LT(n, int32_t(CAM_OUTLINE_POINTS));
}

TEST_F(GroundOutline, APointAheadLiesOnTheGroundInFrontOfTheCar)
{
    setSpeed(60.0f);
    float p[3];
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(cam_GroundPointAhead(line, &car(), p), 1u);
        EXPECT_GE(p[2], 50.0f);
        EXPECT_LT(p[2], 52.56f);
        EXPECT_GE(p[0], -4.0f);
        EXPECT_LT(p[0], 4.0f);
    }
}

// A glue camera is current with the race's lens: the track's draw distance
// for the weather x the view-distance setting x 5 m.
TEST_F(CameraRace, AGlueCameraTakesTheRacesLens)
{
    track.drawDistance[1] = 10;
    cam_Settings().fov = 70.0f;
    cam_Settings().farFactor = 2.0f;
    struct Case {
        uint32_t atmosphere;
        float far;
    };
    for (const Case& c : {Case{0, 400.0f}, Case{1, 100.0f}}) {
        RaceSetup.GameAtmosphere = c.atmosphere;
        uint32_t camera = 0;
        ASSERT_TRUE(gfx_CameraCreate(&camera));
        uint32_t current = 0;
        ASSERT_EQ(ge_CameraGetCurrent(&current), 1u);
        EXPECT_EQ(current, camera);
        GE_CAMERA* r = nullptr;
        ASSERT_EQ(ge_CameraGetPointer(&r, camera), 1u);
        EXPECT_FLOAT_EQ(r->farClip, c.far);
        EXPECT_FLOAT_EQ(r->nearClip, 0.2f) << "0.1 m asked, the engine's least";
        EXPECT_FLOAT_EQ(r->fov, 70.0f);
        gfx_CameraDelete(&camera);
    }
    EXPECT_FALSE(gfx_CameraCreate(nullptr));
}

TEST_F(CameraRace, ACarsDetailGoesToItsBody)
{
    uint32_t body = 0;
    ASSERT_EQ(ge_ObjectCreate(&body), 1u);
    RaceSetup.Cars[3].dyn.bodyObject = body;
    EXPECT_EQ(gfx_CarSetLevel(3, 2), 1u);
    EXPECT_EQ(gfx_CarSetLevelFlag(3, 0), 1u);
    GE_OBJECT* o = nullptr;
    ASSERT_EQ(ge_ObjectGetPointer(&o, body), 1u);
    EXPECT_EQ(o->level, 2u);
    EXPECT_EQ(o->levelFlag, 0u);
    EXPECT_EQ(gfx_CarSetLevel(3, 21), 0u) << "the engine refuses above 20";
    EXPECT_EQ(gfx_CarSetLevel(PHY_MAX_CARS, 1), 0u);
    EXPECT_EQ(gfx_CarSetLevel(4, 1), 0u) << "no body";
}

TEST_F(CameraRace, TheFarPlaneAsksForTheFarthestTheEngineTakes)
{
    ASSERT_EQ(gfx_CameraSetFar(&engineCamera, 1500.0f), 1u);
    EXPECT_FLOAT_EQ(cameraRecord()->farClip, 999.999f);
    EXPECT_EQ(gfx_CameraSetFar(nullptr, 10.0f), 0u);
    GE_VECTOR v{};
    EXPECT_FALSE(gfx_WorldGetLightDirection(&v)) << "no world";
}

} // namespace
