// The menus' 3D showings: the sample turntable and podium scenes mkdata
// writes, and whose car stands on the podium at a season's end.
#include "effects/podium.h"
#include "frontend/podium_loop.h"
#include "frontend/scene_show.h"
#include "frontend/show_sample.h"
#include "race/gfx_content.h"
#include "race/race_setup.h"
#include "race/race_setup_detail.h"
#include "race/race_weekend.h"
#include "scene/scene_anim.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

struct OpenScene {
    explicit OpenScene(std::vector<uint8_t> bytes) : file(std::move(bytes)), scene(scene_Open(file.data(), file.size())) {}
    ~OpenScene()
    {
        if (scene)
            scene_Close(scene);
    }
    std::vector<uint8_t> file;
    SCENE* scene;
};

// The first object's x axis at scene time t.
GE_VECTOR carrierAxisAt(SCENE* scene, float t)
{
    scene_SetTime(scene, t);
    scene_ObjectFirst(scene);
    const SCENE_OBJECT* o = scene_ObjectEvaluate(scene);
    return o ? o->transform.xAxis : GE_VECTOR{};
}

float dot(const GE_VECTOR& a, const GE_VECTOR& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The car rides the first object: the turntable turns a quarter in a
// quarter of its time and is back where it began after a whole turn; the
// podium carries the car on its steps, two bottles beside it, and plays
// as long as the podium is shown.
TEST(ShowSample, TheTurntableTurnsOnceAndThePodiumCarriesTheCarAndTwoBottles)
{
    OpenScene table(fe_SampleMenuScene());
    ASSERT_NE(table.scene, nullptr);
    EXPECT_EQ(scene_ObjectFirst(table.scene), uint32_t(FE_SAMPLE_TURNTABLE_OBJECT));
    const GE_VECTOR start = carrierAxisAt(table.scene, 0.0f);
    const GE_VECTOR quarter = carrierAxisAt(table.scene, FE_SAMPLE_TURNTABLE_SECONDS / 4.0f);
    const GE_VECTOR half = carrierAxisAt(table.scene, FE_SAMPLE_TURNTABLE_SECONDS / 2.0f);
    const GE_VECTOR nearlyWhole = carrierAxisAt(table.scene, FE_SAMPLE_TURNTABLE_SECONDS - 0.01f);
    EXPECT_NEAR(dot(start, quarter), 0.0f, 1e-3f);
    EXPECT_NEAR(dot(start, half), -1.0f, 1e-3f);
    EXPECT_NEAR(dot(start, nearlyWhole), 1.0f, 1e-3f);

    OpenScene podium(fe_SamplePodiumScene());
    ASSERT_NE(podium.scene, nullptr);
    EXPECT_FLOAT_EQ(scene_GetLength(podium.scene), float(FE_PODIUM_SECONDS));
    std::vector<uint32_t> numbers;
    for (uint32_t n = scene_ObjectFirst(podium.scene); n; n = scene_ObjectNext(podium.scene))
        numbers.push_back(n);
    EXPECT_EQ(numbers, (std::vector<uint32_t>{FE_SAMPLE_PODIUM_OBJECT, GFX_CHAMPAGNE_OBJECT, GFX_CHAMPAGNE_OBJECT}));

    // A model for every object the scenes name.
    std::vector<std::string> paths;
    for (const SamplePackage& p : fe_SampleShowPackages())
        paths.push_back(p.path);
    EXPECT_EQ(paths, (std::vector<std::string>{"Data/Objects/900.PDO", "Data/Objects/910.PDO", "Data/Objects/912.PDO"}));
}

// The champion is the entry with the most points (the first of equals);
// a season without points, or with the champion's car beyond the car
// table, falls back to the player's car or to none.
TEST(PodiumLoop, TheChampionsCarStandsOnThePodium)
{
    struct Case {
        uint32_t points[3];
        uint32_t cars[3];
        uint32_t gameCar, carCount, expected;
    };
    const Case cases[] = {
        {{10, 30, 20}, {4, 7, 9}, 4, 40, 7},
        {{30, 30, 20}, {4, 7, 9}, 9, 40, 4},
        {{0, 0, 0}, {4, 7, 9}, 9, 40, 9},
        {{0, 5, 0}, {4, 70, 9}, 9, 40, FE_SHOW_NO_CAR},
        {{0, 0, 0}, {4, 7, 9}, 50, 40, FE_SHOW_NO_CAR},
    };
    ChampStandings& s = champ_Standings();
    const ChampStandings saved = s;
    const RaceSetupBlock setup = RaceSetup;
    for (const Case& c : cases) {
        for (ChampStanding& e : s.entry)
            champ_StandingsEntryReset(&e);
        for (uint32_t i = 0; i < 3; ++i) {
            s.entry[i].active = 1;
            s.entry[i].points = c.points[i];
            s.entry[i].carId = c.cars[i];
        }
        RaceSetup.GameCar = c.gameCar;
        RaceSetup.CarDataCount = c.carCount;
        EXPECT_EQ(fe_ChampionCar(), c.expected) << c.points[0] << " " << c.points[1] << " " << c.points[2];
    }
    s = saved;
    RaceSetup = setup;
}

// The menus load a car again only when it looks different: the same body
// model and tyre give the same key, another tyre or model another, and a
// car outside the table none.
TEST(ShowSample, CarsOfOneModelAndTyreShareTheirLook)
{
    std::vector<CarDataRecord> table(3);
    for (CarDataRecord& e : table)
        for (PhyWord& w : e.word)
            w.u = 0;
    const uint32_t tyreWord = 16 * GFX_CAR_TYRE_STRIDE / 4;
    table[0].word[GFX_CAR_MODEL_BYTE / 4].u = 1;
    table[0].word[tyreWord].u = 1;
    table[1] = table[0];
    table[2] = table[0];
    table[2].word[tyreWord].u = 2;
    const RaceSetupBlock setup = RaceSetup;
    RaceSetup.CarData = table.data();
    RaceSetup.CarDataCount = 3;
    EXPECT_NE(content_CarLookKey(0), 0u);
    EXPECT_EQ(content_CarLookKey(0), content_CarLookKey(1));
    EXPECT_NE(content_CarLookKey(0), content_CarLookKey(2));
    EXPECT_EQ(content_CarLookKey(3), 0u);
    RaceSetup = setup;
}

} // namespace
