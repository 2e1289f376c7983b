// The race content of the sample game folder, loaded headless as the race
// load does it: the software device in a 640 x 480 mode, the scene engine,
// the main package, and the race's car and track tables read from the
// sample writers. Tests may replace the main package's track members or an
// object package on disk before loading. Tear-down frees what a test left
// loaded; the device fixture then checks that no memory-manager block is left.
#pragma once
#include "foundation/memory.h"
#include "foundation/package_handler.h"
#include "mkdata/sample_folder.h"
#include "physics/car.h"
#include "physics/car_sample.h"
#include "physics/physics.h"
#include "physics/track_zones_sample.h"
#include "physics/trackside_objects_sample.h"
#include "race/camera_views_sample.h"
#include "race/gfx_content.h"
#include "race/gfx_content_sample.h"
#include "race/race_setup.h"
#include "race/race_setup_detail.h"
#include "renderer/drender_fixture.h"
#include "scene/engine.h"
#include "scene/world_collision_sample.h"
#include "scene_draw/engine_start.h"
#include "scene_draw/package_index_sample.h"
#include "shell/main_package.h"
#include "shell/package_build.h"
#include "shell/track_table.h"
#include "shell/track_table_sample.h"
#include "support/game_folder.h"
#include "support/sample_game.h"

#include <string>
#include <vector>

class RaceContent : public DRenderTest {
protected:
    static constexpr uint32_t kSampleCar = 20; // every sample car has model 1 on tyre 1
    static constexpr const char* kFolder = "Data\\Location\\Ashvale\\Short\\";

    void SetUp() override
    {
        DRenderTest::SetUp();
        ASSERT_TRUE(copySampleGameFolder("."));
        Start();
        ASSERT_EQ(ge_Init(), 1u);
        phy_ModuleInit();
        content_Init();
        RaceSetup = RaceSetupBlock{};
        const std::vector<uint8_t> carTable = cardata_SampleTable(), trackTable = track_SampleTable();
        cars = cardata_ReadTable(carTable.data(), carTable.size(), &RaceSetup.CarDataCount);
        tracks = track_ReadTable(trackTable.data(), trackTable.size(), &RaceSetup.TrackCount);
        ASSERT_NE(cars, nullptr);
        ASSERT_NE(tracks, nullptr);
        RaceSetup.CarData = cars;
        RaceSetup.Tracks = tracks;
        PHY_RACE race;
        race.trackLocation = 1;
        race.trackVariant = 0;
        race.objectDetail = 2;
        phy_SetRace(race);
        OpenMain();
    }

    void TearDown() override
    {
        for (GFX_CAR*& car : loaded)
            gfx_CarFreePlatform(&car);
        content_Exit();
        phy_ModuleExit();
        ge_Exit();
        main_PakHandler = nullptr;
        delete package;
        mem_Free(cars);
        mem_Free(tracks);
        RaceSetup = RaceSetupBlock{};
        DRenderTest::TearDown();
    }

    void OpenMain()
    {
        main_PakHandler = nullptr;
        delete package;
        package = new UGP007_PakFileHandler();
        ASSERT_EQ(package->Init("Data\\Main.dta", 0, 1, 4096), 0u);
        main_PakHandler = package;
    }

    // The short track's files as the sample folder has them, by name.
    static std::vector<PackageMember> TrackMembers()
    {
        const std::string f = kFolder;
        std::vector<PackageMember> members = {
            {f + "Track.WC", wcol_SampleOval()},
            {f + "Track.cam", cam_SampleViews()},
            {f + "Track01.Light", content_SampleLightMap()},
            {f + "trackzone.lwo", zone_SampleObject()},
            {f + "track.lws", package_TextBytes(extraobj_SampleScene())},
        };
        for (PackageMember& m : pi_SampleMainMembers())
            members.push_back(std::move(m));
        return members;
    }
    // A main package of only these members in place of the sample one.
    void ReplaceMain(const std::vector<PackageMember>& members)
    {
        main_PakHandler = nullptr;
        delete package;
        package = nullptr;
        ASSERT_TRUE(package_Write("Data/Main.dta", members, 0));
        OpenMain();
    }
    static std::vector<uint8_t>* Find(std::vector<PackageMember>& members, const std::string& path)
    {
        for (PackageMember& m : members)
            if (m.path == path)
                return &m.data;
        return nullptr;
    }
    // The sample package written to disk under that path, changed first.
    template <typename F>
    static void WriteObjectPackage(const std::string& sample, const std::string& path, F change)
    {
        for (SamplePackage& p : pi_SamplePackages())
            if (p.path == sample) {
                change(p.members);
                ASSERT_TRUE(package_Write(path.c_str(), p.members, 0));
                return;
            }
        FAIL() << "no sample package " << sample;
    }

    // Loads a car into the fixture's list (freed at tear-down); its result.
    uint32_t LoadCar(uint32_t carIndex, uint32_t variant = 0, uint32_t cockpit = 0)
    {
        loaded.push_back(nullptr);
        return gfx_CarLoadPlatform(&loaded.back(), carIndex, variant, 0, cockpit);
    }

    // Blocks in the memory manager's root list (their children go with them).
    // The device's texture format list, made at the first texture and kept
    // for the display mode, is made first.
    static uint32_t RootBlocks()
    {
        DRENDER_PIXELFORMAT* formats = nullptr;
        drender_GetTexturePixelFormats(&formats);
        uint32_t n = 0;
        for (MemBlockHeader* h = mem_RootHead(); h; h = h->older)
            ++n;
        return n;
    }

    GameFolder folder;
    UGP007_PakFileHandler* package = nullptr;
    CarDataRecord* cars = nullptr;
    TrackEntry* tracks = nullptr;
    std::vector<GFX_CAR*> loaded;
};
