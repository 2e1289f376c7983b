// menushot on the main menu's pages that keep things in the game folder:
// named car set-ups saved, asked about and loaded; saved championships loaded,
// deleted and started; control layouts made, bound, saved and deleted.
#include "foundation/byte_io.h"
#include "race/car_setup_file.h"
#include "race/championship.h"
#include "race/game_random.h"
#include "race/race_setup.h"
#include "race/race_setup_detail.h"
#include "shell_media/control_layout.h"
#include "frontend/controls_sample.h"

#include "support/file_wait.h"
#include "support/run_program.h"
#include "support/sample_folder_suite.h"
#include "support/scoped_env.h"
#include "menushot_trace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

class MenuShotSaves : public SampleFolderSuite {
protected:
    // The screens move by the time a frame advances, not by the frames:
    // frames of 100 ms end in the picture frames of 10 ms do, in a tenth of
    // the drawing.
    ScopedEnv m_frameTime{"VRAX2_FIXED_FRAME_MS", "100"};
};

// ---- named car set-ups and saved championships on the main menu's pages ------

// menushot on the game's main menu with a script: its trace lines. The tool
// works in the game folder, where SavedGames is read and written.
std::vector<std::string> runMainScript(const std::string& game, const std::filesystem::path& dir,
                                       const std::string& name, const std::string& events)
{
    const std::string script = (dir / (name + ".txt")).string();
    std::ofstream(script) << events;
    const std::string trace = (dir / (name + ".trace")).string();
    EXPECT_EQ(runProgram({VRAX_BIN_DIR "/menushot", game, "Main", (dir / (name + ".tga")).string(), "--events", script,
                          "--trace"},
                         trace),
              0)
        << name;
    return traceLines(trace);
}

bool hasLine(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::vector<unsigned char> setupImage(const CarSetup& setup)
{
    ByteWriter out;
    carsetup_Encode(setup, out);
    const std::vector<uint8_t> bytes = out.take();
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

// The set-up page: Save and Load, 410 down the screen. The save dialog is
// 200 x 120 at (220, 180) with "SID_032" at (285, 255); the question
// 250 x 120 at (195, 180) with "SID_034" at (272, 255) and "SID_035" at
// (367, 255); the load dialog 200 x 200 at (220, 140) with "SID_032" at
// (285, 300).
const char kSetupPage[] = "group MainFrame SetupGroup 0 0\nwait 0.3\n";
std::string saveAs(const char* name)
{
    return std::string("click control SetupSave\nwait 0.4\ntype ") + name + "\nclick 285 255\nwait 0.5\n";
}
std::string loadRow(const char* row)
{
    return std::string("click control SetupLoad\nwait 0.4\nclick row ") + row + "\nclick 285 300\nwait 0.5\n";
}

TEST_F(MenuShotSaves, SetUpsAreSavedAskedAboutAndLoadedOnTheSetUpPage)
{
    const std::filesystem::path saved = std::filesystem::path(game()) / "SavedGames";
    std::filesystem::remove_all(saved);
    // A first save writes the file; the folder is made for it.
    std::vector<std::string> lines = runMainScript(game(), dir().path(), "setup-save", std::string(kSetupPage) + saveAs("mysetup"));
    EXPECT_TRUE(hasLine(lines, "dialog open SaveCarSetupDialog \"SID_775\" \"default\""));
    EXPECT_TRUE(hasLine(lines, "dialog close SaveCarSetupDialog"));
    const std::vector<unsigned char> first = readBytes(saved / "mysetup.car");
    ASSERT_EQ(first.size(), 77u);

    // Saved again with another toe: "SID_035" keeps the old bytes...
    const std::string toe = "set ToeFront 3\n";
    lines = runMainScript(game(), dir().path(), "setup-keep",
                          std::string(kSetupPage) + toe + saveAs("mysetup") + "click 367 255\nwait 0.5\n");
    EXPECT_TRUE(hasLine(lines, "dialog open OverwriteCarSetupDialog \"SID_775\" \"SID_776\""));
    EXPECT_EQ(readBytes(saved / "mysetup.car"), first);
    // ... and "SID_034" replaces them with what a new file would hold.
    lines = runMainScript(game(), dir().path(), "setup-replace",
                          std::string(kSetupPage) + toe + saveAs("withtoe") + saveAs("mysetup") + "click 272 255\nwait 0.5\n");
    EXPECT_TRUE(hasLine(lines, "dialog close OverwriteCarSetupDialog"));
    const std::vector<unsigned char> replaced = readBytes(saved / "mysetup.car");
    EXPECT_NE(replaced, first);
    EXPECT_EQ(replaced, readBytes(saved / "withtoe.car"));

    // Loaded, then saved under another name: the loaded bytes.
    CarSetup other{};
    other.tyreType = 1;
    other.transmission = 1;
    for (float& g : other.gearRatio)
        g = 0.9f;
    other.brakeBalance = 1.4f;
    other.toeFront = 3;
    other.toeRear = 7;
    other.camberFront = 4;
    std::ofstream(saved / "other.car", std::ios::binary).write(reinterpret_cast<const char*>(setupImage(other).data()), 77);
    lines = runMainScript(game(), dir().path(), "setup-load", std::string(kSetupPage) + loadRow("other") + saveAs("copy"));
    EXPECT_TRUE(hasLine(lines, "dialog close LoadCarSetupDialog"));
    EXPECT_EQ(readBytes(saved / "copy.car"), setupImage(other));

    // A file out of every range loads clamped; a short one changes nothing.
    CarSetup wild = other;
    wild.gearRatio[0] = 2.0f;
    wild.toeFront = 20;
    wild.tyreType = 7;
    wild.transmission = 5;
    std::ofstream(saved / "wild.car", std::ios::binary).write(reinterpret_cast<const char*>(setupImage(wild).data()), 77);
    lines = runMainScript(game(), dir().path(), "setup-clamp", std::string(kSetupPage) + loadRow("wild") + saveAs("tamed"));
    for (const char* line : {"var TyreType = 2", "var Transmission = 1", "var ToeFront = 8"})
        EXPECT_TRUE(hasLine(lines, line)) << line;
    CarSetup tamed = wild;
    carsetup_Clamp(&tamed);
    EXPECT_EQ(tamed.gearRatio[0], 1.2f);
    EXPECT_EQ(tamed.toeFront, 16u);
    EXPECT_EQ(tamed.tyreType, 2u);
    EXPECT_EQ(tamed.transmission, 1);
    EXPECT_EQ(readBytes(saved / "tamed.car"), setupImage(tamed));

    std::ofstream(saved / "short.car", std::ios::binary).write(reinterpret_cast<const char*>(setupImage(wild).data()), 40);
    lines = runMainScript(game(), dir().path(), "setup-short",
                          std::string(kSetupPage) + loadRow("short") + "click 320 255\nwait 0.5\nclick 355 300\nwait 0.5\n" + saveAs("after"));
    EXPECT_TRUE(hasLine(lines, "dialog open GameMessageDialog \"SID_777\" \"The set-up could not be read\""));
    EXPECT_EQ(readBytes(saved / "after.car"), first) << "the short file changed the set-up";
    std::filesystem::remove_all(saved);
}

// The championship page: MeLoadChamp at (40, 100) in MainFrame (so its
// first row's centre at (157, 148) on the screen), Load, Delete and New.
TEST_F(MenuShotSaves, SavedChampionshipsAreLoadedDeletedAndStartedOnTheChampionshipPage)
{
    const std::filesystem::path saved = std::filesystem::path(game()) / "SavedGames";
    std::filesystem::remove_all(saved);
    std::filesystem::create_directories(saved);
    // Two seasons of the four-session kind, at their third weekend.
    TrackEntry tracks[9] = {};
    DriverEntry drivers[40] = {};
    RaceSetup = RaceSetupBlock{};
    for (uint32_t i = 0; i < 9; ++i)
        tracks[i].trackId = ((i + 1) << 16) | (i & 1);
    RaceSetup.Tracks = tracks;
    RaceSetup.TrackCount = 9;
    for (uint32_t i = 0; i < 40; ++i)
        drivers[i].speed = uint8_t(40 + i);
    RaceSetup.Drivers = drivers;
    RaceSetup.DriverCount = 40;
    RaceSetup.GameCar = 3;
    game_SeedRandom(7);
    champ_Init();
    Championship4 season;
    ASSERT_EQ(season.New(6, 7, 2), 1u);
    season.currentWeekend = 2;
    ByteWriter out;
    ASSERT_TRUE(champ_SaveImage(&season, out));
    champ_Exit();
    RaceSetup = RaceSetupBlock{};
    const std::vector<uint8_t> image = out.take();
    for (const char* name : {"Alpha", "Beta"})
        std::ofstream(saved / (std::string(name) + ".sav"), std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));

    const std::string page = "group MainFrame ChampionshipGroup 0 0\nwait 0.3\n";
    const std::string firstRow = "click 157 148\n";
    // Load continues the season (traced only: no race runs here).
    std::vector<std::string> lines =
        runMainScript(game(), dir().path(), "champ-load", page + firstRow + "click control ChampLoad\nwait 0.3\n");
    EXPECT_TRUE(hasLine(lines, "championship loaded Alpha kind 1 weekend 2")) << [&] {
        std::string all;
        for (const std::string& line : lines)
            all += line + "\n";
        return all;
    }();
    // Delete takes the chosen save; pressed again it deletes nothing.
    lines = runMainScript(game(), dir().path(), "champ-delete",
                          page + firstRow + "click control ChampDelete\nwait 0.2\nclick control ChampDelete\nwait 0.2\n");
    EXPECT_FALSE(std::filesystem::exists(saved / "Alpha.sav"));
    EXPECT_TRUE(std::filesystem::exists(saved / "Beta.sav"));

    // New without a "Championship" save starts at once...
    const std::string newSeason = page + "click control ChampNew\nwait 0.4\n";
    lines = runMainScript(game(), dir().path(), "champ-new", newSeason);
    EXPECT_TRUE(hasLine(lines, "call VraxChampionship"));
    EXPECT_FALSE(hasLine(lines, "dialog open GameQuestionDialog \"SID_409\" \"SID_408\""));
    // ... with one it asks first; "SID_035" starts nothing, "SID_034" starts.
    std::filesystem::copy_file(saved / "Beta.sav", saved / "Championship.sav");
    lines = runMainScript(game(), dir().path(), "champ-new-no", newSeason + "click 370 255\nwait 0.4\n");
    EXPECT_TRUE(hasLine(lines, "dialog open GameQuestionDialog \"SID_409\" \"SID_408\""));
    EXPECT_FALSE(hasLine(lines, "call VraxChampionship"));
    lines = runMainScript(game(), dir().path(), "champ-new-yes", newSeason + "click 270 255\nwait 0.4\n");
    EXPECT_TRUE(hasLine(lines, "call VraxChampionship"));
    std::filesystem::remove_all(saved);
}

// The sample main menu's controls page in a game folder of its own: the
// layouts it makes and saves are written into that folder.
class MenuShotControls : public SampleFolderSuite {
protected:
    // The screens move by the time a frame advances, not by the frames:
    // frames of 100 ms end in the picture frames of 10 ms do, in a tenth of
    // the drawing.
    ScopedEnv m_frameTime{"VRAX2_FIXED_FRAME_MS", "100"};
    static std::string ownGame(const std::string& name)
    {
        const auto copy = dir() / name;
        std::filesystem::remove_all(copy);
        std::filesystem::copy(game(), copy, std::filesystem::copy_options::recursive);
        return copy.string();
    }
    // The page shown, then the lines; the trace's dialog lines.
    static std::vector<std::string> runPage(const std::string& folder, const std::string& lines)
    {
        const std::string script = folder + "/script.txt", trace = folder + "/trace.txt";
        std::ofstream(script) << "group MainFrame ControlsGroup 0 0 push\nwait 0.05\n" << lines << "wait 0.3\n";
        EXPECT_EQ(runProgram({VRAX_BIN_DIR "/menushot", folder, "Main", folder + "/shot.tga", "--events", script,
                              "--trace"},
                             trace),
                  0);
        std::vector<std::string> dialogs;
        std::ifstream in(trace);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("dialog open ", 0) == 0)
                dialogs.push_back(line.substr(12));
        return dialogs;
    }
    static ControlLayout layoutFile(const std::string& path)
    {
        ControlLayout read{};
        EXPECT_EQ(ctrllayout_LoadFile(path.c_str(), &read), 1u) << path;
        return read;
    }
};

// The page lies in MainFrame, 40 below the screen's top: a click on the
// editor's first combination line, on the list's second row; a 200 x 120
// dialog's buttons at (285, 255) and (355, 255).
std::string clickOnControlsPage(float x, float y)
{
    return "click " + std::to_string(int(x)) + " " + std::to_string(int(40.0f + y)) + "\n";
}
const std::string kFirstCombination = clickOnControlsPage(kControlsPage.editorX + 100.0f, kControlsPage.editorY + 22.0f);
const std::string kSecondLayout = clickOnControlsPage(kControlsPage.listX + 80.0f, kControlsPage.listY + 22.0f);

TEST_F(MenuShotControls, ANewLayoutWithAKeyBoundAndSavedHoldsThatKey)
{
    const std::string folder = ownGame("controls-new");
    const auto dialogs = runPage(folder, "click control ControlLayoutNew\nwait 0.3\ntype Mine\nclick 285 255\n"
                                         "wait 0.3\n" + kFirstCombination + "keyboard 30\n"
                                         "click control ControlLayoutSave\nwait 0.3\nclick 285 255\n");
    EXPECT_EQ(dialogs, (std::vector<std::string>{"NewControlLayoutDialog \"SID_407\" \"\"",
                                                 "SaveLayoutChangesDialog \"SID_415\" \"SID_404\""}));
    const ControlLayout mine = layoutFile(folder + "/ControlLayouts/Mine_0.RCL");
    EXPECT_STREQ(mine.name, "Mine");
    const ControlCombination& bound = mine.actions[0].combinations[0];
    EXPECT_EQ((std::vector<uint32_t>{bound.handles[0], bound.handles[1], bound.handles[2]}),
              (std::vector<uint32_t>{30, 0, 0}));
}

TEST_F(MenuShotControls, DeleteDuringACaptureThenNoLeavesTheFileAsItWas)
{
    const std::string folder = ownGame("controls-delete");
    const std::string joystick = folder + "/ControlLayouts/Joystick.RCL";
    const std::vector<unsigned char> before = readBytes(joystick);
    const ControlLayout saved = layoutFile(joystick);
    ASSERT_NE(saved.actions[0].combinations[0].handles[0], 0u);
    const auto dialogs = runPage(folder, kSecondLayout + kFirstCombination + "keyboard 211\n"
                                         "click control ControlLayoutSave\nwait 0.3\nclick 355 255\nwait 0.3\n"
                                         "click control ControlLayoutSave\nwait 0.3\n"
                                         "click control ControlLayoutNew\nwait 0.3\ntype Copy\nclick 285 255\n");
    // Saved once with the question; after "SID_035" nothing is left to save.
    EXPECT_EQ(dialogs, (std::vector<std::string>{"SaveLayoutChangesDialog \"SID_415\" \"SID_404\"",
                                                 "NewControlLayoutDialog \"SID_407\" \"\""}));
    EXPECT_EQ(readBytes(joystick), before);
    // The copy made afterwards has the binding back from the file.
    const ControlLayout copy = layoutFile(folder + "/ControlLayouts/Copy_0.RCL");
    EXPECT_EQ(std::memcmp(copy.actions, saved.actions, sizeof copy.actions), 0);
}

} // namespace
