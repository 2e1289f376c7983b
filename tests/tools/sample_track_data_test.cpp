// The sample folder's track data, read back through the data package the way
// the race load will read it, and the menus' car and track pictures as the
// menus read them: drawn from the sample models, so the sky frames a car or
// a whole track in the middle, never a plain field.
#include "mkdata/sample_folder.h"
#include "ai/track_data.h"
#include "foundation/memory.h"
#include "foundation/package_handler.h"
#include "mkdata/sample_pictures.h"
#include "physics/car_sample.h"
#include "physics/car_setup.h"
#include "physics/physics.h"
#include "physics/telemetry.h"
#include "physics/telemetry_sample.h"
#include "physics/track_zones.h"
#include "physics/trackside_objects.h"
#include "platform_media/video.h"
#include "platform_media/video_software.h"
#include "race/camera_views.h"
#include "race/championship.h"
#include "race/race_setup.h"
#include "race/race_setup_detail.h"
#include "renderer/image.h"
#include "renderer/tga.h"
#include "scene/engine.h"
#include "scene/objects.h"
#include "scene/world_collision.h"
#include "scene_draw/engine_start.h"
#include "shell/file_load.h"
#include "shell/main_package.h"
#include "shell/track_table.h"
#include "shell/track_table_sample.h"
#include "support/game_folder.h"
#include "support/log_capture.h"
#include "support/sample_game.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// The sample folder written into a temporary folder, its main package the
// one file_Load reads through.
class SamplePackage : public ::testing::Test {
protected:
    TempDir dir;
    UGP007_PakFileHandler package;
    LogCapture log;
    void SetUp() override
    {
        ASSERT_TRUE(copySampleGameFolder(dir.path()));
        ASSERT_EQ(package.Init((dir / SAMPLE_MAIN_PACKAGE).c_str(), 0, 1, 4096), 0u);
        main_PakHandler = &package;
    }
    void TearDown() override { main_PakHandler = nullptr; }
};

TEST_F(SamplePackage, BothVariantsOfTheOvalLoad)
{
    for (const char* variant : {"Short", "Long"}) {
        const std::string folder = std::string("Data\\Location\\Ashvale\\") + variant + "\\";
        uint32_t size = 0;
        void* block = file_Load((folder + "Track.WC").c_str(), &size);
        ASSERT_NE(block, nullptr) << variant;
        WCOL_MAP* map = wcol_MapInit(block, size);
        file_Free(block);
        ASSERT_NE(map, nullptr) << variant;
        EXPECT_NEAR(wcol_GetTotalLength(map), 491.3f, 4.913f);
        void* views = file_Load((folder + "Track.cam").c_str(), &size);
        ASSERT_NE(views, nullptr) << variant;
        EXPECT_EQ(cam_ViewsInit(map, views, size, "Track.cam"), 1u) << variant;
        EXPECT_EQ(cam_ViewCount(), 4u) << variant;
        cam_ViewsExit();
        file_Free(views);
        wcol_MapFree(map);

        ASSERT_TRUE(zone_Init((folder + "trackzone.lwo").c_str())) << variant;
        EXPECT_EQ(zone_Find(50.0f, -54.0f, 1u << ZONE_PITSTART), 1u << ZONE_PITSTART);
        zone_Exit();

        auto* text = static_cast<char*>(file_Load((folder + "Track.tmd").c_str(), &size));
        ASSERT_NE(text, nullptr) << variant;
        TM_DATA* lap = tm_Parse(text, size);
        ASSERT_NE(lap, nullptr) << variant;
        float ratios[TM_GEARS];
        EXPECT_EQ(tm_CalcGearRatios(lap, ratios), 1u);
        EXPECT_NEAR(ratios[0], tm_SampleRatios[0], 1e-4f);
        mem_Free(lap);
        file_Free(text);
    }
    EXPECT_FALSE(log.contains("Error!!"));
}

// Every weekend of a season finds its track in the table, and its folder holds
// the collision map and the dry and rain light maps a race load reads.
TEST_F(SamplePackage, EveryTrackOfTheSeasonsCalendarIsInTheTable)
{
    uint32_t size = 0;
    void* table = file_Load("Data\\Location\\Tracks.Bin", &size);
    ASSERT_NE(table, nullptr);
    uint32_t count = 0;
    TrackEntry* tracks = track_ReadTable(table, size, &count);
    file_Free(table);
    ASSERT_NE(tracks, nullptr);
    for (uint32_t weekend = 0; weekend < CHAMP_WEEKENDS; ++weekend) {
        const uint32_t id = CHAMP_CALENDAR[weekend];
        ASSERT_LT(id, count) << "weekend " << weekend;
        const std::string folder = std::string("Data\\Location\\") + track_LocationName(track_LocationIndex(tracks[id])) +
                                   "\\" + track_VariantName(track_VariantIndex(tracks[id])) + "\\";
        for (const char* file : {"Track.WC", "Track01.Light", "Track02.Light"})
            EXPECT_EQ(file_Exists((folder + file).c_str(), &size, 0), 1u) << folder << file;
    }
    mem_Free(tracks);
}

// Loads a member of the main package as a text the loaders may write into.
std::string loadText(const std::string& name)
{
    uint32_t size = 0;
    void* block = file_Load(name.c_str(), &size);
    std::string text(static_cast<const char*>(block), block ? size : 0);
    if (block)
        file_Free(block);
    return text;
}

TEST_F(SamplePackage, ComputerDriversBuildTheirLinesOnBothVariants)
{
    RaceSetup = {};
    const std::string table = loadText("Data\\Location\\Tracks.Bin");
    TrackEntry* tracks = track_ReadTable(table.data(), table.size(), &RaceSetup.TrackCount);
    ASSERT_NE(tracks, nullptr);
    RaceSetup.Tracks = tracks;
    for (uint32_t variant = 0; variant < TRACK_SAMPLE_VARIANTS; ++variant) {
        RaceSetup.TrackId = variant;
        const std::string folder =
            std::string("Data\\Location\\Ashvale\\") + track_VariantName(track_VariantIndex(tracks[variant])) + "\\";
        std::string collision = loadText(folder + "Track.WC");
        WCOL_MAP* map = wcol_MapInit(collision.data(), uint32_t(collision.size()));
        ASSERT_NE(map, nullptr) << variant;
        ai_SetSectorList(map);
        std::string main = loadText(folder + "Track.mot"), pit = loadText(folder + "Trackpit.mot"),
                    lap = loadText(folder + "Track.tmd");
        EXPECT_EQ(ai_Init(main.data(), uint32_t(main.size()), pit.data(), uint32_t(pit.size()), lap.data(),
                          uint32_t(lap.size())),
                  1u)
            << variant;
        EXPECT_NEAR(ai_MainPath()->length, ai_Telemetry()->lapLength, 0.03f * ai_Telemetry()->lapLength);
        EXPECT_GT(ai_PitPath()->length, ai_MainPath()->length);
        ai_Exit();
        ai_SetSectorList(nullptr);
        wcol_MapFree(map);
    }
    EXPECT_FALSE(log.contains("Error!!"));
    mem_Free(tracks);
    RaceSetup = {};
}

// The props of the oval's scene and all forty cars, as a race load sets them up.
TEST(SampleTrackData, PropsAndCarsSetUp)
{
    TempDir dir;
    ASSERT_TRUE(copySampleGameFolder(dir.path()));
    ScopedCwd cwd(dir.path());
    UGP007_PakFileHandler package;
    ASSERT_EQ(package.Init(SAMPLE_MAIN_PACKAGE, 0, 1, 4096), 0u);
    main_PakHandler = &package;
    LogCapture log;
    ASSERT_EQ(ge_Init(), 1u);
    phy_ModuleInit();
    PHY_RACE race;
    race.trackLocation = 1;
    race.trackVariant = 0;
    phy_SetRace(race);
    ASSERT_TRUE(extraobj_Load());
    EXPECT_TRUE(log.contains("Loading cones, flags and signs."));
    for (ExtraKind kind : {EXTRA_CONE, EXTRA_SIGN, EXTRA_HAY, EXTRA_FLAG})
        EXPECT_EQ(extraobj_Count(kind), 1u) << kind;

    uint32_t size = 0, count = 0;
    void* block = file_Load("Data\\Car\\Cars.Bin", &size);
    ASSERT_NE(block, nullptr);
    CarDataRecord* cars = cardata_ReadTable(block, size, &count);
    file_Free(block);
    ASSERT_EQ(count, 40u);
    auto* car = new PHY_CAR;
    uint32_t objects[PHY_CAR_OBJECTS] = {};
    ASSERT_EQ(ge_ObjectCreate(&objects[0]), 1u);
    for (uint32_t id = 0; id < count; ++id) {
        *car = PHY_CAR{};
        car->carModelId = id;
        car->playerType = PHY_PLAYER_COMPUTER;
        EXPECT_TRUE(phy_Init(car, &cars[id], objects, 0, 0, nullptr)) << id;
        EXPECT_EQ(car->dyn.driveType, id % 3);
        EXPECT_EQ(cars[id].word[CARDATA_MODEL].u & 0xFFFF, 1u);
        // Every body point lies inside every hull plane.
        for (const float* p : car->dyn.bodyPoint)
            for (uint32_t k = 0; k < PHY_HULL_PLANES; ++k) {
                const float* n = car->dyn.hullNormal[k];
                EXPECT_LT(n[0] * p[0] + n[1] * p[1] + n[2] * p[2] + car->dyn.hullDistance[k], 0.0f);
            }
    }
    delete car;
    mem_Free(cars);
    extraobj_Exit();
    ge_Exit();
    phy_ModuleExit();
    EXPECT_FALSE(log.contains("Error!!"));
    main_PakHandler = nullptr;
}

struct MenuPicture {
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> rgb; // 0xRRGGBB, rows top down
    uint32_t at(uint32_t x, uint32_t y) const { return rgb[size_t(y) * width + x]; }
};

// The member decoded by the game's reader; false when it is missing or
// does not read.
bool readMenuPicture(const std::string& name, MenuPicture* out)
{
    uint32_t size = 0;
    void* block = file_Load(name.c_str(), &size);
    if (!block)
        return false;
    Image* image = tga_Decode(nullptr, block, size);
    file_Free(block);
    if (!image)
        return false;
    out->width = image->width;
    out->height = image->height;
    for (uint32_t y = 0; y < image->height; ++y)
        for (uint32_t x = 0; x < image->width; ++x) {
            ImagePixel p{};
            const size_t at = size_t(y) * image->pitch + size_t(x) * image_BytesPerPixel(image->format);
            image_ReadPixel(image->pixels + at, image->palette, image->format, p);
            out->rgb.push_back(uint32_t(p.r) << 16 | uint32_t(p.g) << 8 | p.b);
        }
    image_Free(image);
    return true;
}

// The sky's colour behind the models.
constexpr uint32_t kMenuPictureSky = 0x96B0CE;

TEST_F(SamplePackage, EveryCarAndTrackHasAPictureDrawnFromItsModels)
{
    struct Kind {
        const char* prefix;
        uint32_t count, width, height;
    };
    const Kind kinds[] = {
        {"Data\\Menu\\CarInfo", SAMPLE_CAR_PICTURES, SAMPLE_CAR_PICTURE_WIDTH, SAMPLE_CAR_PICTURE_HEIGHT},
        {"Data\\Menu\\TrackInfo", TRACK_SAMPLE_COUNT, SAMPLE_TRACK_PICTURE_WIDTH, SAMPLE_TRACK_PICTURE_HEIGHT},
    };
    for (const Kind& kind : kinds)
        for (uint32_t i = 1; i <= kind.count; ++i) {
            const std::string name = kind.prefix + std::to_string(i) + ".tga";
            MenuPicture p;
            ASSERT_TRUE(readMenuPicture(name, &p)) << name;
            ASSERT_EQ(p.width, kind.width) << name;
            ASSERT_EQ(p.height, kind.height) << name;
            // The sky along the top, the model in the middle.
            EXPECT_EQ(p.at(0, 0), kMenuPictureSky) << name;
            EXPECT_EQ(p.at(p.width - 1, 0), kMenuPictureSky) << name;
            EXPECT_NE(p.at(p.width / 2, p.height / 2), kMenuPictureSky) << name;
            // Shaded and smoothed, not a few flat colours.
            const std::set<uint32_t> colours(p.rgb.begin(), p.rgb.end());
            EXPECT_GT(colours.size(), 200u) << name;
        }
}

// A test that builds the sample folder in its own process has a video
// system of its own installed: the pictures are drawn on another, and the
// caller's comes back as it was, not destroyed under it.
TEST_F(SamplePackage, DrawingThePicturesLeavesTheCallersVideoSystemInstalled)
{
    HeadlessPresenter presenter;
    video_Install(std::make_unique<SoftwareVideoSystem>(video_DefaultEnumeration(0, 0), &presenter));
    VideoSystem* callers = video_System();
    std::vector<PackageMember> pictures;
    EXPECT_EQ(sample_DrawMenuPictures(dir.path().string(), cardata_SampleTable(), track_SampleTable(), &pictures), 1u);
    EXPECT_FALSE(pictures.empty());
    EXPECT_EQ(video_System(), callers);
    video_Install(nullptr);
}

TEST_F(SamplePackage, TheCarStandsInTheMiddleOfItsPicture)
{
    // Its red body: more red than green in the middle, as the model's
    // texture is, where the sky and the road are bluer or grey.
    MenuPicture p;
    ASSERT_TRUE(readMenuPicture("Data\\Menu\\CarInfo1.tga", &p));
    uint32_t red = 0;
    for (uint32_t y = p.height / 3; y < 2 * p.height / 3; ++y)
        for (uint32_t x = p.width / 3; x < 2 * p.width / 3; ++x) {
            const uint32_t c = p.at(x, y);
            red += (c >> 16 & 0xFF) > 2 * (c >> 8 & 0xFF) ? 1 : 0;
        }
    EXPECT_GT(red, p.width * p.height / 9 / 3) << "a third of the middle ninth is the car's body";
}

} // namespace
