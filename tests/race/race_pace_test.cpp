// The computer drivers' race pace: the sample track's recorded lap at the
// pace the drivers take it, and the laps simulated at that pace for the
// sessions they do not drive.
#include "foundation/memory.h"
#include "foundation/package_handler.h"
#include "race/championship.h"
#include "race/race_hooks.h"
#include "race/race_pace.h"
#include "race/race_setup.h"
#include "race/race_setup_detail.h"
#include "shell/main_package.h"
#include "shell/package_build.h"
#include "shell/track_table.h"
#include "shell/track_table_sample.h"
#include "support/game_folder.h"
#include "support/sample_game.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The sample folder's main package and track table, as the game has them.
class RacePace : public ::testing::Test {
protected:
    // The order matters: the package is opened before anything looks a track up in it, and
    // track_ReadTable fills RaceSetup.TrackCount itself, so just the table pointer is left to set
    // by hand.
    void SetUp() override
    {
        ASSERT_TRUE(copySampleGameFolder("."));
        OpenMain();
        const std::vector<uint8_t> table = track_SampleTable();
        tracks = track_ReadTable(table.data(), table.size(), &RaceSetup.TrackCount);
        ASSERT_NE(tracks, nullptr);
        RaceSetup.Tracks = tracks;
    }
    // The driver hooks go first because a test passes the address of its own local. The global
    // handler is cleared before its package is deleted, and the block is reset because its Tracks
    // would still point at the freed table.
    void TearDown() override
    {
        race_SetDriverHooks(nullptr);
        main_PakHandler = nullptr;
        delete package;
        mem_Free(tracks);
        RaceSetup = RaceSetupBlock{};
    }
    // Also called a second time within a test, once Main.dta has been rewritten, so it drops an
    // earlier package first. The global is set after Init has answered 0; if Init fails, the
    // assertion leaves this helper with main_PakHandler still null.
    void OpenMain()
    {
        main_PakHandler = nullptr;
        delete package;
        package = new UGP007_PakFileHandler();
        ASSERT_EQ(package->Init("Data\\Main.dta", 0, 1, 4096), 0u);
        main_PakHandler = package;
    }

    GameFolder folder;
    UGP007_PakFileHandler* package = nullptr;
    TrackEntry* tracks = nullptr;
};

// The sample oval's recorded lap: 310 samples of a tenth of a second.
constexpr uint32_t kRecordedLap = 3100;

// The pace is the recorded time divided by the drivers' factor: 3100 / 0.95 = 3263.16, cut to
// 3263, and 3100 / 0.5 = 6200. A factor of zero gives 0, the same answer as for a track index past
// the table.
TEST_F(RacePace, TheTrackPaceIsItsRecordedLapAtTheDriversPace)
{
    EXPECT_EQ(pace_TrackLap(0, 2), kRecordedLap) << "no drivers' factor: the recorded lap itself";
    RaceDriverHooks drivers;
    drivers.paceFactor = [](uint32_t, uint32_t difficulty) { return difficulty == 0 ? 0.5f : 0.95f; };
    race_SetDriverHooks(&drivers);
    EXPECT_EQ(pace_TrackLap(1, 2), 3263u) << "the long variant has the same lap, taken at 0.95 of its speeds";
    EXPECT_EQ(pace_TrackLap(0, 0), 2 * kRecordedLap);
    EXPECT_EQ(pace_TrackLap(RaceSetup.TrackCount, 2), 0u) << "no such track";
    drivers.paceFactor = [](uint32_t, uint32_t) { return 0.0f; };
    race_SetDriverHooks(&drivers);
    EXPECT_EQ(pace_TrackLap(0, 2), 0u) << "drivers who do not move have no pace";
}

TEST_F(RacePace, ATrackWithoutARecordedLapHasNoPace)
{
    // The short variant's folder without its telemetry.
    std::vector<PackageMember> members = {{"Data\\Location\\Ashvale\\Long\\Track.tmd", {}}};
    // The open package is closed before its file is written anew, and the null pointer keeps
    // OpenMain from deleting it twice.
    main_PakHandler = nullptr;
    delete package;
    package = nullptr;
    ASSERT_TRUE(package_Write("Data/Main.dta", members, 0));
    OpenMain();
    EXPECT_EQ(pace_TrackLap(0, 2), 0u);
    EXPECT_EQ(pace_TrackLap(1, 2), 0u) << "an empty recorded lap";
}

// With a pace of 3300 the fastest lap is 3300 - 66 = 3234 and the widest draw adds 198, giving
// 3432; the 700 of extra does not count. Without a pace the lap is a sum that does include it: 123
// + 3860 + 800 + 700 = 5483.
TEST(RacePaceLaps, SimulatedLapsLieOverThePaceInTheDrawsOrder)
{
    struct Case {
        const char* what;
        uint32_t pace, track, difficulty, draw, extra, wet, lap;
    } const cases[] = {
        {"the fastest draw: a fiftieth under the pace", 3300, 0, 2, 0, 700, 0, 3234},
        {"the widest draw: six hundredths over that", 3300, 0, 2, PACE_TABLE_SPREAD, 700, 0, 3432},
        {"a draw wider than the widest counts as it", 3300, 0, 2, 40000, 0, 0, 3432},
        {"half the widest", 3300, 0, 2, PACE_TABLE_SPREAD / 2, 0, 0, 3333},
        {"wet: the tables' wet penalty's share of the track's base", 3300, 1, 2, 0, 0, 1, 3234 + 3234 * 1000 / 3860},
        {"no pace: the tables' lap", 0, 1, 2, 123, 700, 0, 123 + 3860 + 800 + 700},
        {"no pace, wet, the hardest difficulty", 0, 2, 0, 0, 0, 1, 6500 + 1600 + 1000},
        {"no pace, a track past the table counts as the first", 0, 40, 4, 5, 0, 0, 5 + 9811},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(pace_SimulatedLap(c.pace, c.track, c.difficulty, c.draw, c.extra, c.wet), c.lap);
    }
    // A slower draw never gives a faster lap: the grid the draws set stays.
    uint32_t last = 0;
    for (uint32_t draw = 0; draw <= PACE_TABLE_SPREAD; draw += 7) {
        // Neighbouring draws may round to the same lap, so the check allows equal laps and refuses
        // just a faster one.
        const uint32_t lap = pace_SimulatedLap(3263, 0, 2, draw, 0, 0);
        EXPECT_GE(lap, last) << "draw " << draw;
        last = lap;
    }
}

} // namespace
