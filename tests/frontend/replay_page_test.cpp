// A refused replay's page says why, with its file; the file stays. The
// page walked by keys: the list marks a row, Up and Down move it, Enter
// plays it; Down from the list reaches Play, never Delete first; Delete
// asks on No, and only Yes deletes.
#include "frontend/file_notices.h"
#include "frontend/game_dialog.h"
#include "frontend/menu_functions.h"
#include "frontend/replay_widgets.h"
#include "frontend/replays_sample.h"
#include "widgets/frame.h"
#include "widgets/input.h"
#include "platform/files.h"
#include "race/race_setup_detail.h"
#include "race/replay.h"
#include "shell/config_values.h"
#include "shell/recordings.h"
#include "support/race_tables.h"
#include "support/temp_dir.h"
#include "widgets/dialog.h"

#include "game_screen.h"

#include <algorithm>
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
        // Bytes every version left 0 set: a bit flipped makes another race.
        {"PastPlayers", 38 + 218 + 21, 3, "Replay damaged: data past player 1"},
        {"Spare", 38 + 200, 1, "Replay damaged: player 1's spare bytes set"},
        {"Flags", 1, 0x20, "Replay damaged: header flags 32"},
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
        // Named as "-replay" names it, not as the settings write the folder.
        const std::string named = "Recordings/" + std::string(c.name) + ".RCD";
        fe_SetReplaySelection(0);
        g_replayTrace.clear();
        AcPlayReplay play(&screen);
        EXPECT_TRUE(play.Run(&screen, nullptr));
        EXPECT_EQ(opened(), (std::vector<std::string>{"dialog open GameMessageDialog \"SID_815\" \"SID_820\n" +
                                                      std::string(c.why) + "\n" + named + "\""}));
        EXPECT_TRUE(files::exists(path.c_str()));
    }
}


std::vector<std::string> g_menuTrace;
void keepMenuTrace(const char* line) { g_menuTrace.push_back(line); }

class ReplayPageKeys : public ReplayRefusal {
protected:
    void SetUp() override
    {
        ReplayRefusal::SetUp();
        g_menuTrace.clear();
        fe_SetMenuTraceListener(keepMenuTrace);
        for (const char* name : {"First", "Second", "Third"})
            keep(name, 3, 3); // three laps: a header the page takes
        root->EnableStack(true);
        fe_SampleReplaysPage(&screen, root, root->GetGroup());
        LoGroupRef page = screen.Objects().GetLoadedGroup("ReplaysGroup");
        ASSERT_TRUE(page);
        root->SetGroup(page, 0.0f, 0.0f, true);
        run(0.3f);
    }
    void TearDown() override
    {
        fe_SetMenuTraceListener(nullptr);
        ReplayRefusal::TearDown();
    }
    // A key as the menus pass it on, and the frames after it.
    void tap(uint16_t key)
    {
        screen.Input().PressKey(key);
        screen.Input().ReleaseKey(key);
        run(0.3f);
    }
    // Enter as the menus take it: a dialog's default first.
    void enter()
    {
        if (!gamedialog_SelectDefault(&screen))
            screen.Input().SelectPress(1);
        screen.Input().PointerRelease();
        run(0.3f);
    }
    std::string hovered()
    {
        LoEntry* entry = screen.Input().GetHovered();
        const char* name = entry && entry->control ? entry->control->GetNameText() : nullptr;
        return name ? name : "";
    }
};

TEST_F(ReplayPageKeys, TheListIsChosenAndPlayedByKeysAndDeleteAsksOnNo)
{
    ASSERT_EQ(hovered(), "ReplayList");
    struct Step {
        uint16_t key;
        int32_t row;
    } steps[] = {{ME_KEY_DOWN, 0}, {ME_KEY_DOWN, 1}, {ME_KEY_DOWN, 2}, {ME_KEY_UP, 1}, {ME_KEY_DOWN, 2}};
    for (const Step& step : steps) {
        tap(step.key);
        EXPECT_EQ(hovered(), "ReplayList");
        EXPECT_EQ(fe_ReplaySelection(), step.row);
    }
    // Enter plays the marked row (here no menu runs races: the page says so
    // in a message, which Enter closes).
    enter();
    EXPECT_EQ(std::count(g_menuTrace.begin(), g_menuTrace.end(), "call PlayReplay"), 1);
    EXPECT_EQ(fe_ReplaySelection(), 2) << "Enter kept the mark";
    enter();
    EXPECT_EQ(hovered(), "ReplayList") << "the message gave the keys back to the list";

    // Down past the last row leaves the list for Play; Right goes on to Delete.
    tap(ME_KEY_DOWN);
    EXPECT_EQ(hovered(), "ReplayPlay");
    tap(ME_KEY_RIGHT);
    ASSERT_EQ(hovered(), "ReplayDelete");
    // Asked, Enter answers No; Escape answers No.
    for (bool escape : {false, true}) {
        enter();
        ASSERT_EQ(opened().size(), escape ? 3u : 2u);
        if (escape)
            tap(ME_KEY_BACK);
        else
            enter();
        fe_ReplayListBuild();
        EXPECT_EQ(fe_ReplayListCount(), 3u) << (escape ? "Escape" : "Enter") << " kept the replay";
        EXPECT_EQ(hovered(), "ReplayDelete");
    }
    // Asked again, Left takes Yes and Enter deletes the chosen one.
    enter();
    tap(ME_KEY_LEFT);
    enter();
    fe_ReplayListBuild();
    EXPECT_EQ(fe_ReplayListCount(), 2u);
    EXPECT_EQ(std::count_if(g_menuTrace.begin(), g_menuTrace.end(),
                            [](const std::string& line) { return line.rfind("delete replay ", 0) == 0; }),
              1);
}

} // namespace
