// A refused replay's page says why, with its file; the file stays.
#include "frontend/file_notices.h"
#include "frontend/replay_widgets.h"
#include "platform/files.h"
#include "race/race_setup_detail.h"
#include "race/replay.h"
#include "shell/config_values.h"
#include "shell/recordings.h"
#include "support/race_tables.h"
#include "support/temp_dir.h"
#include "widgets/dialog.h"

#include "game_screen.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::vector<std::string> g_replayTrace;
void keepReplayTrace(const char* line) { g_replayTrace.push_back(line); }

class ReplayPage : public GameScreen {
protected:
    void SetUp() override
    {
        GameScreen::SetUp();
        previous = files::currentFolder();
        files::setCurrentFolder(dir.str().c_str());
        g_replayTrace.clear();
        me_SetDialogTrace(keepReplayTrace);
    }
    void TearDown() override
    {
        me_SetDialogTrace(nullptr);
        files::setCurrentFolder(previous.c_str());
    }
    std::vector<std::string> opened() const
    {
        std::vector<std::string> lines;
        for (const std::string& line : g_replayTrace)
            if (line.rfind("dialog open ", 0) == 0)
                lines.push_back(line);
        return lines;
    }

    TempDir dir;
    std::string previous;
};

class ReplayRefusal : public ReplayPage {
protected:
    void SetUp() override
    {
        ReplayPage::SetUp();
        resetRaceSetup(tracks, cars, drivers);
        tracks[0].trackId = (3u << 16) | 1;
        std::snprintf(main_Settings.pathRecordings, sizeof main_Settings.pathRecordings, "%s", "Recordings");
        files::createDirectory("Recordings");
        fe_SetReplaySelection(-1);
    }
    void TearDown() override
    {
        fe_SetReplaySelection(-1);
        record_Exit();
        main_Settings.pathRecordings[0] = 0;
        RaceSetup = RaceSetupBlock{};
        ReplayPage::TearDown();
    }
    // A one-player race on the table's track, then the byte changed, kept as
    // a recording of that name.
    void keep(const char* name, size_t offset, uint8_t value)
    {
        std::vector<unsigned char> header(REPLAY_HEADER_SIZE + 8, 0);
        header[0] = REPLAY_MAGIC;
        header[2] = 1; // players
        header[3] = 3; // laps
        header[4] = 3; // location
        header[5] = 1; // variant
        header[38 + 20] = REPLAY_PLAYER_HUMAN;
        header[offset] = value;
        dir.write("Recordings/$Temp$.RC", header);
        ASSERT_EQ(record_Save(name), 1u);
    }

    TrackEntry tracks[1] = {};
    CarDataRecord cars[2] = {};
    DriverEntry drivers[2] = {};
};

// The page tells why the header was refused and which file it is; the
// file stays where it was.
TEST_F(ReplayRefusal, ThePageSaysWhyAndNamesTheFile)
{
    struct Case {
        const char* name;
        size_t offset;
        uint8_t value;
        const char* why;
    };
    const Case cases[] = {
        {"NoLaps", 3, 0, "Replay header out of range: laps 0"},
        {"ManyLaps", 3, 255, "Replay header out of range: laps 255"},
        {"Weather", 6, 200, "Replay header out of range: weather 200"},
        {"Difficulty", 7, 200, "Replay header out of range: difficulty 200"},
        {"Driver", 38 + 24, 2, "Illegal replay header"},
        {"Players", 2, 20, "Number of race players too high !!!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        record_Exit();
        for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "Recordings"))
            std::filesystem::remove(entry.path());
        keep(c.name, c.offset, c.value);
        fe_ReplayListBuild();
        ASSERT_EQ(fe_ReplayListCount(), 1u);
        const std::string path = record_Get(uint32_t(fe_ReplayListIndex(0)))->path;
        fe_SetReplaySelection(0);
        g_replayTrace.clear();
        AcPlayReplay play(&screen);
        EXPECT_TRUE(play.Run(&screen, nullptr));
        EXPECT_EQ(opened(), (std::vector<std::string>{"dialog open GameMessageDialog \"SID_815\" \"SID_820\n" +
                                                      std::string(c.why) + "\n" + path + "\""}));
        EXPECT_TRUE(files::exists(path.c_str()));
    }
}

} // namespace
