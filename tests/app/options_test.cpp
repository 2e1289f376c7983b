/*
 * Checks how the game's command line is parsed: a test hands a word list to gmain_SetArguments,
 * runs gmain_ParseOptions, then compares its return value, the global settings it fills and the
 * lines it logs. A return of 1 means the parse got to the end, 0 that an option lacked the value
 * it needs. The results live in globals shared by the whole process, so the fixture puts them back
 * around each test, and the table test does so before each row as well. The words are passed as
 * pointers into strings the test owns, which must outlive the parse.
 */
#include "app/main_function.h"
#include "race/race_setup.h"
#include "race/race_setup_detail.h"
#include "support/log_capture.h"
#include "widgets/system.h"

#include <climits>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// One command line and the full outcome expected of it. The fields are compared for equality,
// stateBits as a whole word, so a setting changed by an option that should not touch it fails the
// row too.
struct OptionCase {
    std::vector<std::string> args;
    uint32_t result;
    uint32_t stateBits;
    const char* script; // null: no script name
    std::string saveFrames;
    int32_t mixFrames;
    int32_t scaleFrames;
    uint32_t logos;
    std::vector<std::string> reports; // each must appear; none at all when empty
};

class Options : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override
    {
        reset();
        // The arguments last set point into strings local to the test that has just ended, so they
        // are dropped before anything could read them again.
        gmain_SetArguments(0, nullptr);
    }
    static void reset()
    {
        RaceSetup.State = 0;
        gmain_SaveFramesName[0] = 0;
        gmain_MixFrames = 0;
        gmain_ScaleFrames = 0;
        // Logos start at 1, unlike the other values, because -nologos is what turns them off: a
        // start of 0 would hide whether the option did anything.
        gmain_ScreenshotLogos = 1;
        gmain_ScriptName = nullptr;
        gmain_ReplayName = nullptr;
        // This default belongs to MeSystem rather than to the parser's globals. Left on by the
        // -edit test, it would make systems built by later tests editable.
        MeSystem::SetEditingDefault(false);
    }
};

// Editing is for designers: only "-edit" lets the screens open edit menus.
TEST_F(Options, EditTurnsOnMenuEditingForTheScreensMadeAfter)
{
    // Two separate systems are built, one before and one after the parse, as the option sets the
    // default that a new system starts with.
    EXPECT_FALSE(MeSystem(640.0f, 480.0f).IsEditing());
    std::vector<std::string> args = {"-nointro", "-edit"};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    gmain_SetArguments(int(argv.size()), argv.data());
    LogCapture log;
    EXPECT_EQ(gmain_ParseOptions(), 1u);
    EXPECT_TRUE(log.contains("Arg -edit: Menu editing enabled"));
    EXPECT_TRUE(MeSystem(640.0f, 480.0f).IsEditing());
}

TEST_F(Options, TableOfCases)
{
    // 200 characters, of which the -saveframes row expects the first 126 to be kept: an overlong
    // name is cut and the parse still returns 1.
    const std::string longName(200, 'n');
    // Number values lose their fraction (3.9 gives 3, 2.5 gives 2), stop at INT_MAX when too large
    // (1e20), and give 0 without an error when they are no number ("lots"). In the row with
    // "-scaleframes", "-2", the "-2" counts as a missing value, so the parse ends there with 0 and
    // the -nointro behind it leaves no bit in the state.
    const OptionCase cases[] = {
        {{}, 1, 0, nullptr, "", 0, 0, 1, {}},
        {{"-nointro"}, 1, STATE_NO_INTRO, nullptr, "", 0, 0, 1, {"Arg -nointro: No intro will be executed"}},
        {{"-NOINTRO", "-NoLogos"},
         1,
         STATE_NO_INTRO,
         nullptr,
         "",
         0,
         0,
         0,
         {"Arg -nointro", "Arg -nologos: Screenshot logos initially turned off"}},
        // An option the program does not know is named and left alone.
        {{"-nointrox", "nointro", "-setup"}, 1, 0, nullptr, "", 0, 0, 1, {"Unknown option ignored: -nointrox"}},
        // A word that starts with '-' is never a value.
        {{"-script", "-nologos"}, 0, 0, nullptr, "", 0, 0, 1, {"Filename must follow '-script' argument!"}},
        {{"-script", "a.rec", "-nologos"},
         1,
         STATE_SCRIPT,
         "a.rec",
         "",
         0,
         0,
         0,
         {"Arg -script: Script set: a.rec", "Arg -nologos"}},
        {{"-replay"}, 1, STATE_REPLAY | STATE_NO_BEST_TIMES, nullptr, "", 0, 0, 1, {"Arg -replay: Replay enabled"}},
        {{"-replay", "-nointro"},
         1,
         STATE_REPLAY | STATE_NO_BEST_TIMES | STATE_NO_INTRO,
         nullptr,
         "",
         0,
         0,
         1,
         {"Arg -replay: Replay enabled", "Arg -nointro"}},
        {{"-scaleframes", "-2", "-nointro"}, 0, 0, nullptr, "", 0, 0, 1, {"Scale factor must follow '-scaleframes'"}},
        {{"-saveframes", "shot.tga", "-mixframes", "3.9", "-scaleframes", "2.5"},
         1,
         0,
         nullptr,
         "shot.tga",
         3,
         2,
         1,
         {"Arg -saveframes: Frame saving enabled, First file 'shot.tga'",
          "Arg -mixframes: Animation frames will be mixed",
          "Arg -scaleframes: Animation frames will be scaled before saving"}},
        {{"-saveframes", longName}, 1, 0, nullptr, longName.substr(0, 126), 0, 0, 1, {"Arg -saveframes"}},
        {{"-mixframes", "1e20", "-scaleframes", "1e20"},
         1,
         0,
         nullptr,
         "",
         INT_MAX,
         INT_MAX,
         1,
         {"Arg -mixframes", "Arg -scaleframes"}},
        {{"-mixframes", "lots"}, 1, 0, nullptr, "", 0, 0, 1, {"Arg -mixframes"}},
        // A missing value ends the parsing with an error; what came before stays.
        {{"-nointro", "-script"},
         0,
         STATE_NO_INTRO,
         nullptr,
         "",
         0,
         0,
         1,
         {"Filename must follow '-script' argument!"}},
        {{"-saveframes"}, 0, 0, nullptr, "", 0, 0, 1, {"Filename must follow '-saveframes' argument!"}},
        {{"-mixframes"}, 0, 0, nullptr, "", 0, 0, 1, {"Number of frames must follow '-mixframes' argument!"}},
        {{"-scaleframes"}, 0, 0, nullptr, "", 0, 0, 1, {"Scale factor must follow '-scaleframes' argument!"}},
        // The recording is taken once the settings are read (see gmain_ReplayName).
        {{"-replay", "no such recording.RCD", "-nointro"},
         1,
         STATE_REPLAY | STATE_NO_BEST_TIMES | STATE_NO_INTRO,
         nullptr,
         "",
         0,
         0,
         1,
         {"Arg -replay: Replay enabled"}},
    };
    for (const OptionCase& c : cases) {
        // Each row states its outcome from the starting values, so one row's settings must not
        // reach the next: the logos turned off by one row would otherwise still be off where the
        // next expects 1.
        reset();
        std::vector<char*> argv;
        // The pointers go into the table's own strings, which live until the test ends; the cast
        // only meets the char* type that the arguments have.
        for (const std::string& a : c.args)
            argv.push_back(const_cast<char*>(a.c_str()));
        gmain_SetArguments(int(argv.size()), argv.data());
        // Made anew for each row, so that a report logged for an earlier row cannot satisfy this
        // one.
        LogCapture log;
        std::string name = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(gmain_ParseOptions(), c.result) << name;
        EXPECT_EQ(RaceSetup.State, c.stateBits) << name;
        if (c.script) {
            EXPECT_STREQ(gmain_ScriptName, c.script) << name;
        } else {
            EXPECT_EQ(gmain_ScriptName, nullptr) << name;
        }
        EXPECT_EQ(gmain_SaveFramesName, c.saveFrames) << name;
        EXPECT_EQ(gmain_MixFrames, c.mixFrames) << name;
        EXPECT_EQ(gmain_ScaleFrames, c.scaleFrames) << name;
        EXPECT_EQ(gmain_ScreenshotLogos, c.logos) << name;
        for (const std::string& report : c.reports)
            EXPECT_TRUE(log.contains(report)) << name << ": " << report;
        // Only the row without arguments lists no reports: a parse with nothing to do must log
        // nothing at all.
        if (c.reports.empty()) {
            EXPECT_TRUE(log.lines().empty()) << name;
        }
    }
}

// The file name after -replay is optional, while -script fails without one. The same three words
// are parsed in two orders: with -nointro straight after -replay, "saved race.RCD" comes too late
// to be its value.
TEST_F(Options, TheReplayOptionNamesItsFileOnlyWhenOneFollows)
{
    std::string a = "-replay", b = "saved race.RCD", c = "-nointro";
    char* withFile[] = {a.data(), b.data(), c.data()};
    gmain_SetArguments(3, withFile);
    EXPECT_EQ(gmain_ParseOptions(), 1u);
    EXPECT_STREQ(gmain_ReplayName, "saved race.RCD");
    char* without[] = {a.data(), c.data(), b.data()};
    // There is no reset between the two parses, so the null name expected below shows that the
    // second parse itself drops the name the first one set.
    gmain_SetArguments(3, without);
    LogCapture log;
    EXPECT_EQ(gmain_ParseOptions(), 1u);
    EXPECT_EQ(gmain_ReplayName, nullptr);
    EXPECT_EQ(RaceSetup.State, uint32_t(STATE_REPLAY | STATE_NO_BEST_TIMES | STATE_NO_INTRO));
    // A stray word is no option: nothing to warn of.
    EXPECT_FALSE(log.contains("Unknown option"));
}

// A repeated option is no error: each occurrence is reported, whatever its case, while the state
// ends up with the same single bit.
TEST_F(Options, AnOptionGivenTwiceReportsTwice)
{
    std::string a = "-nointro", b = "-NoIntro";
    char* argv[] = {a.data(), b.data()};
    gmain_SetArguments(2, argv);
    LogCapture log;
    EXPECT_EQ(gmain_ParseOptions(), 1u);
    EXPECT_EQ(log.count("Arg -nointro: No intro will be executed"), 2);
    EXPECT_EQ(RaceSetup.State, STATE_NO_INTRO);
}

// Neither a shortened word nor one with an extra character matches, and an empty or null word
// gives 0 like any other mismatch.
TEST(OptionNames, WholeAndIgnoringCase)
{
    EXPECT_EQ(gmain_IsOption("-NoIntro", "-nointro"), 1u);
    EXPECT_EQ(gmain_IsOption("-nointr", "-nointro"), 0u);
    EXPECT_EQ(gmain_IsOption("-nointro|", "-nointro"), 0u);
    EXPECT_EQ(gmain_IsOption("", "-nointro"), 0u);
    EXPECT_EQ(gmain_IsOption(nullptr, "-nointro"), 0u);
}

// "-debugmenu" (any case) replaces the main menu for this run only: a parse
// without it puts the main menu back.
TEST_F(Options, DebugMenuIsChosenByItsOptionAlone)
{
    for (const char* word : {"-debugmenu", "-DebugMenu"}) {
        std::vector<std::string> args = {"-nointro", word};
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        gmain_SetArguments(int(argv.size()), argv.data());
        LogCapture log;
        EXPECT_EQ(gmain_ParseOptions(), 1u);
        EXPECT_EQ(gmain_DebugMenu, 1u) << word;
        EXPECT_TRUE(log.contains("Arg -debugmenu: The debug menu replaces the main menu"));
        EXPECT_FALSE(log.contains("Unknown option"));
    }
    // Parsed straight after the runs that chose the debug menu, with no reset between. The
    // fixture's reset does not touch gmain_DebugMenu, so this last parse is also what leaves it at
    // 0 for the tests that follow.
    std::vector<std::string> args = {"-nointro"};
    std::vector<char*> argv = {args[0].data()};
    gmain_SetArguments(1, argv.data());
    EXPECT_EQ(gmain_ParseOptions(), 1u);
    EXPECT_EQ(gmain_DebugMenu, 0u);
}

} // namespace
