// Every sample screen and page read as a player reads it, on the smallest
// display and a larger one: menushot --lint finds no text out of its box or
// over another or near a control it does not belong to, no control off the
// screen or across another, no text id without a text, no glyph missing and
// no text under the imprint a saved picture carries; and it finds a text
// under an imprint made to cover one, range labels over the next row's bar
// in rows set too close, and an editor's list whose rows read alike.
#include "foundation/memory.h"
#include "frontend/setup_rows_sample.h"
#include "renderer/tga_sample.h"
#include "shell/package_build.h"
#include "widgets/button.h"
#include "widgets/data_string.h"
#include "widgets/frame.h"
#include "widgets/system.h"
#include "widgets/text_graphical.h"
#include "support/folder_screen.h"
#include "support/run_program.h"
#include "support/sample_folder_suite.h"
#include "support/scoped_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The window's smallest size and a larger one: the screens keep their
// logical 640 x 480, scaled.
const char* const kSizes[] = {"640x480", "1024x768"};

class MenuShotLint : public SampleFolderSuite {
protected:
    // The findings of one screen after the script (empty: none), and the status.
    int lint(const std::string& screen, const std::string& name, const std::string& events, std::string* findings,
             const char* size = kSizes[0])
    {
        const std::string script = (dir() / (name + ".txt")).string();
        std::ofstream(script) << events << "wait 0.5\n";
        const std::string out = (dir() / (name + "-" + size + "-lint.txt")).string();
        // The screens move by the time a frame advances, not by the frames:
        // frames of 100 ms end in the picture frames of 10 ms do, in a tenth
        // of the drawing. The Texts screen's credits fade and the Controls
        // screen's movie turns a step a frame: those keep the tool's frames.
        const bool ownFrames = screen == "Texts" || screen == "Controls";
        ScopedEnv frameTime("VRAX2_FIXED_FRAME_MS", ownFrames ? nullptr : "100");
        const int status =
            runProgram({VRAX_BIN_DIR "/menushot", game(), screen, "--lint", "--events", script, "--size", size}, out);
        std::ifstream in(out);
        std::stringstream text;
        text << in.rdbuf();
        *findings = text.str();
        return status;
    }

    // Set-up rows in a plain folder's screen "Rows", at the pitch given: the
    // brake balance's range labels hang under its bar, above the next row's.
    static std::string writeRows(const char* name, float pitch)
    {
        return writeFolderScreen(dir() / name, "Rows", [pitch](MeSystem* writer, LoGroup* main, MeFrame*) {
            SetupRowsLayout at;
            at.top = 150.0f;
            at.rowPitch = pitch;
            fe_SampleSetupRows(writer, main, 0, 3, at);
        });
    }
};

struct Page {
    const char* screen;
    const char* name;
    const char* events;
};

const Page kPages[] = {
    {"Main", "title", ""},
    {"Main", "car", "group MainFrame CarGroup 0 0 push\n"},
    {"Main", "track", "group MainFrame TrackGroup 0 0 push\n"},
    {"Main", "race", "group MainFrame RaceGroup 0 0 push\n"},
    {"Main", "options", "group MainFrame OptionsGroup 0 0 push\n"},
    {"Main", "setup", "group MainFrame SetupGroup 0 0 push\n"},
    {"Main", "championship", "group MainFrame ChampionshipGroup 0 0 push\n"},
    {"Main", "highscores", "group MainFrame HighscoreGroup 0 0 push\n"},
    {"Main", "controls", "group MainFrame ControlsGroup 0 0 push\n"},
    {"Main", "steering", "group MainFrame ControlsGroup 0 0 push\ngroup MainFrame SteeringGroup 0 0 push\n"},
    {"Main", "options-graphics", "group MainFrame OptionsGroup 0 0 push\ngroup MainFrame GraphicsGroup 0 0 push\n"},
    {"Main", "options-sound", "group MainFrame OptionsGroup 0 0 push\ngroup MainFrame SoundGroup 0 0 push\n"},
    {"Main", "options-player", "group MainFrame OptionsGroup 0 0 push\ngroup MainFrame PlayerGroup 0 0 push\n"},
    {"Main", "new-cars", "group MainFrame TimeTrialGroup 0 0 push\n"},
    {"Main", "champion", "group BaseFrame WinnerGroup 0 0 push\n"},
    {"Main", "season-over", "group BaseFrame LooserGroup 0 0 push\n"},
    {"Main", "replays", "group MainFrame ReplaysGroup 0 0 push\n"},
    {"Main", "quit", "click control Quit\n"},
    {"Main", "sound-defaults", "click control SetSoundDefault\n"},
    {"Ingame", "hud", "set ActivateHUD 1\n"},
    {"Ingame", "menu", "set ActivateIngameMenu 1\nset HUD 0\n"},
    {"Ingame", "menu-graphics", "set ActivateIngameMenu 1\nset HUD 0\ngroup OptionsFrame GraphicsOptions 0 0 push\n"},
    {"Ingame", "menu-sound", "set ActivateIngameMenu 1\nset HUD 0\ngroup OptionsFrame SoundOptions 0 0 push\n"},
    {"Ingame", "menu-setup", "set ActivateIngameMenu 1\nset HUD 0\ngroup OptionsFrame SetupOptions 0 0 push\n"},
    {"Ingame", "menu-setup-gears",
     "set ActivateIngameMenu 1\nset HUD 0\ngroup OptionsFrame SetupOptions 0 0 push\n"
     "group OptionsFrame SetupOptionsGears 0 0 push\n"},
    {"Ingame", "weekend", "set ActivateRaceWeekend 1\n"},
    {"Ingame", "results", "set ActivateResults 1\n"},
    {"Ingame", "game-info", "set ActivateGameInfo 1\n"},
    {"Ingame", "statistics", "set ActivateInfoStat 1\n"},
    {"Ingame", "network", "set ActivateNetworkStatus 1\n"},
    {"Multi", "multi", ""},
    {"Texts", "texts", ""},
    {"Setup", "setup-screen", ""},
    {"Controls", "controls-screen", ""},
    {"Layout", "layout", ""},
};

// A saved picture carries the publisher's logo along its lower edge: one
// tall enough to cover Quit is found over it, as a text a picture hides.
TEST_F(MenuShotLint, ATextUnderTheImprintOfASavedPictureIsFound)
{
    const std::filesystem::path copy = dir() / "tall-publisher";
    std::filesystem::remove_all(copy);
    std::filesystem::copy(game(), copy, std::filesystem::copy_options::recursive);
    std::vector<uint8_t> logo;
    ASSERT_TRUE(tga_SampleLogo(logo, 480, 120, 230, 180, 20));
    ASSERT_TRUE(package_Write((copy / "Data/Publishers/Primary.ZQPublisher").string().c_str(),
                            {{"Logo.TGA", logo}, {"URL.TXT", package_TextBytes("http://www.example.com/\r\n")}}, 0));
    const std::string out = (dir() / "tall-publisher-lint.txt").string();
    ScopedEnv frameTime("VRAX2_FIXED_FRAME_MS", "100");
    EXPECT_EQ(runProgram({VRAX_BIN_DIR "/menushot", copy.string(), "Main", "--lint"}, out), 1);
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("lint: text \"Quit\" "), std::string::npos) << text.str();
    EXPECT_NE(text.str().find(" lies under the picture's imprint ("), std::string::npos) << text.str();
}

TEST_F(MenuShotLint, EverySampleScreenAndPageReadsCleanly)
{
    for (const char* size : kSizes)
        for (const Page& page : kPages) {
            std::string findings;
            EXPECT_EQ(lint(page.screen, page.name, page.events, &findings, size), 0)
                << page.name << " at " << size << ":\n" << findings;
            EXPECT_EQ(findings.find("lint:"), std::string::npos) << page.name << " at " << size << ":\n" << findings;
        }
}

// Rows too close: the brake balance's range labels end a unit over the
// anti-spin's bar, at either size, and the lint says so; so do rows whose
// labels end two units over the next bar, reading as that bar's as much as
// their own; rows further apart read cleanly.
TEST_F(MenuShotLint, RangeLabelsOverTheNextRowsBarAreFound)
{
    struct Case {
        const char* name;
        float pitch;
        bool found;
    } cases[] = {{"rows-close", 21.0f, true}, {"rows-touching", 22.0f, true}, {"rows-apart", 28.0f, false}};
    for (const Case& c : cases) {
        const std::string folder = writeRows(c.name, c.pitch);
        for (const char* size : kSizes) {
            const std::string out = (dir() / (std::string(c.name) + "-" + size + ".txt")).string();
            const int status = runProgram(
                {VRAX_BIN_DIR "/menushot", game(), "Rows", "--lint", "--folder", folder, "--size", size}, out);
            std::ifstream in(out);
            std::stringstream text;
            text << in.rdbuf();
            EXPECT_EQ(status, c.found ? 1 : 0) << c.name << " at " << size << ":\n" << text.str();
            EXPECT_EQ(text.str().find("runs into control SetupAntiSpinSlider") != std::string::npos, c.found)
                << c.name << " at " << size << ":\n" << text.str();
        }
    }
}

// A plain folder's screen "Long": one button whose description is a text
// variable of the name given, the editor's "Edit value of NAME" its title.
std::string writeLongScreen(const std::filesystem::path& dir, const char* variableName)
{
    return writeFolderScreen(dir / "long", "Long", [variableName](MeSystem* writer, LoGroup* main, MeFrame*) {
        auto* start = new MeButton(writer, 200, 30,
                                   GrObjectRef(new GrText(writer, DaObjectRef(new DaString(writer, "Start", nullptr)),
                                                          uint8_t(1), "small")));
        start->SetName(writer, "Start");
        *start->GetDescriptionRef() = DaStringRef(new DaString(writer, "Starts a race", variableName));
        writer->Objects().AddControl(LoControlRef(start));
        main->AppendControl(start, 220, 200);
    });
}

// The walk opens the editor's dialogs over the screen's first page, as the
// entries of the edit menus open them, and reads each: a title the screen
// cannot hold (a description's variable named at great length) runs out of
// its dialog's title bar and is found, under the dialog's own name; the
// other dialogs read cleanly.
TEST_F(MenuShotLint, TheWalkReadsTheEditorsDialogs)
{
    const std::string name(56, 'D');
    const std::string folder = writeLongScreen(dir().path(), name.c_str());
    for (const char* size : kSizes) {
        const std::string out = (dir() / (std::string("long-") + size + ".txt")).string();
        ScopedEnv frameTime("VRAX2_FIXED_FRAME_MS", "100");
        const int status =
            runProgram({VRAX_BIN_DIR "/menushot", game(), "Long", "--lint", "--folder", folder, "--size", size}, out);
        std::ifstream in(out);
        std::vector<std::string> lines;
        std::string all;
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
            all += line + "\n";
        }
        EXPECT_EQ(status, 1) << size << ":\n" << all;
        const std::string title = "dialog \"Edit value of " + name + "\"";
        for (const std::string& page :
             {"page Long > Start > Description\\Edit\\Value > " + title,
              std::string("page Long > Start > System\\Variables > dialog \"Variable list\""),
              std::string("page Long > Start > System\\GroupViewer > dialog \"GroupViewer\""),
              std::string("page Long > Start > System\\GroupViewer > dialog \"GroupViewer\" > Add > "
                          "dialog \"Add control to LongMain\""),
              std::string("page Long > Start > Move > mover"), std::string("page Long > Start > Size > sizer"),
              std::string("page Long > LongFrame > First control > dialog \"Set first control\""),
              std::string("page Long > dialog \"Frame would contain itself\"")})
            EXPECT_NE(std::find(lines.begin(), lines.end(), page), lines.end()) << page << " in\n" << all;
        // Every finding is the long title's, under its dialog.
        bool underTitle = false;
        for (const std::string& line : lines) {
            if (line.rfind("page ", 0) == 0)
                underTitle = line.find(title) != std::string::npos;
            else if (line.rfind("lint: ", 0) == 0)
                EXPECT_TRUE(underTitle && line.find("Edit value of " + name) != std::string::npos) << line;
        }
        EXPECT_NE(all.find("lint: text \"Edit value of " + name + "\""), std::string::npos) << all;
    }
}

// Two controls whose long names differ only in their middle: the editor's
// lists of controls cannot show either whole, and cut they read alike, so
// the designer could not tell which row is which. The walk finds them in
// an editor's dialog that lists the controls (the group viewer's, the one
// that adds a control to a group), at either size.
TEST_F(MenuShotLint, AListWhoseRowsReadAlikeIsFound)
{
    const std::string head = "Alike" + std::string(40, 'a'), tail = std::string(40, 'z');
    const std::string folder = writeFolderScreen(dir() / "alike", "Alike", [&](MeSystem* writer, LoGroup* main, MeFrame*) {
        float y = 150.0f;
        for (const char* middle : {"One", "Two"}) {
            auto* button = new MeButton(writer, 200, 30,
                                        GrObjectRef(new GrText(writer, DaObjectRef(new DaString(writer, middle, nullptr)),
                                                               uint8_t(1), "small")));
            button->SetName(writer, (head + middle + tail).c_str());
            writer->Objects().AddControl(LoControlRef(button));
            main->AppendControl(button, 220, y);
            y += 100.0f;
        }
    });
    for (const char* size : kSizes) {
        const std::string out = (dir() / (std::string("alike-") + size + ".txt")).string();
        ScopedEnv frameTime("VRAX2_FIXED_FRAME_MS", "100");
        const int status =
            runProgram({VRAX_BIN_DIR "/menushot", game(), "Alike", "--lint", "--folder", folder, "--size", size}, out);
        std::ifstream in(out);
        std::stringstream text;
        text << in.rdbuf();
        const std::string all = text.str();
        EXPECT_EQ(status, 1) << size << ":\n" << all;
        const std::string alike = "shows \"" + head + "One" + tail;
        const size_t found = all.find(alike);
        ASSERT_NE(found, std::string::npos) << size << ":\n" << all;
        const size_t page = all.rfind("\npage ", found);
        ASSERT_NE(page, std::string::npos) << all;
        const std::string where = all.substr(page, found - page);
        EXPECT_TRUE(where.find("dialog \"GroupViewer\"") != std::string::npos ||
                    where.find("dialog \"Add control to AlikeMain\"") != std::string::npos)
            << where;
    }
}

// Without a script the tool walks every page of the screen as its own
// buttons open them (and the in-race screen's pages by their words, alone,
// with the switches inside them set and together as a race shows them, the
// multiplayer screen's by their time), each also with the editor's menu
// open over it, and the editor's dialogs over the first page (and the first
// in-race page), lints each once it has settled and names it: every page of
// every sample screen is clean.
struct Walked {
    const char* screen;
    std::vector<const char*> pages; // among the pages named
};

const Walked kPageWalks[] = {
    {"Main",
     {"page Main", "page Main > Quit asks", "page Main > SetDifficultyDefault asks", "page Main > CarGroup",
      "page Main > CarGroup > TimeTrialGroup", "page Main > RaceGroup", "page Main > OptionsGroup > GraphicsGroup",
      "page Main > OptionsGroup > SoundGroup", "page Main > SetupGroup > SetupGearsGroup",
      "page Main > ControlsGroup > SteeringGroup", "page Main > HighscoreGroup", "page Main > ReplaysGroup",
      "page Main > ChampionshipGroup > LooserGroup", "page Main > refusal", "page Main > edit menu of TimeAttack",
      "page Main > ControlsGroup > edit menu of ControlLayoutList",
      "page Main > TimeAttack > System\\Variables > dialog \"Variable list\"",
      "page Main > TimeAttack > System\\GroupViewer > dialog \"GroupViewer\"", "page Main > TimeAttack > Name > dialog \"Control Name\"",
      "page Main > TimeAttack > Move > mover", "page Main > TimeAttack > Size > sizer",
      "page Main > dialog \"Frame would contain itself\""}},
    {"Ingame",
     {"page Ingame ActivateIngameMenu", "page Ingame ActivateIngameMenu > SetupOptions > SetupOptionsGears",
      "page Ingame ActivateIngameMenu with EnableRestart",
      "page Ingame ActivateRaceWeekend with EnableTestRun EnableTimeQualifing EnableShootout EnableHeat",
      "page Ingame ActivateIngameMenu > GraphicsOptions > SetGraphicsDefault asks", "page Ingame ActivateRaceWeekend",
      "page Ingame ActivateRaceWeekend > Proceed asks",
      "page Ingame ActivateResults", "page Ingame ActivateChat",
      "page Ingame ActivateRaceWeekend + ActivateIngameMenu",
      "page Ingame ActivateRaceWeekend + ActivateIngameMenu > GraphicsOptions",
      "page Ingame ActivateIngameMenu > edit menu of ContinueRace"}},
    {"Multi", {"page Multi score", "page Multi track", "page Multi car", "page Multi setup"}},
    {"Texts", {"page Texts"}},
    {"Setup", {"page Setup"}},
    {"Controls", {"page Controls"}},
    {"Layout", {"page Layout"}},
};

TEST_F(MenuShotLint, EveryPageOfEveryScreenIsWalkedAndReadsCleanly)
{
    for (const Walked& walked : kPageWalks) {
        const std::string screen = walked.screen;
      for (const char* size : kSizes) {
        const std::string out = (dir() / ("walk-" + screen + "-" + size + ".txt")).string();
        const bool ownFrames = screen == "Texts" || screen == "Controls";
        ScopedEnv frameTime("VRAX2_FIXED_FRAME_MS", ownFrames ? nullptr : "100");
        const int status = runProgram({VRAX_BIN_DIR "/menushot", game(), screen, "--lint", "--size", size}, out);
        std::ifstream in(out);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        std::string all;
        for (const std::string& line : lines)
            all += line + "\n";
        EXPECT_EQ(status, 0) << screen << " at " << size << ":\n" << all;
        for (const char* page : walked.pages)
            EXPECT_NE(std::find(lines.begin(), lines.end(), page), lines.end()) << page << " in\n" << all;
        EXPECT_EQ(all.find("lint:"), std::string::npos) << all;
        EXPECT_NE(all.find(", with findings 0\n"), std::string::npos) << all;
      }
    }
}

} // namespace
