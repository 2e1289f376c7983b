/*
 * Checks the functions the program goes through at its start: the version text, the command line
 * as shown, the setup switch, the log file, the search for the data folder, the opening of the
 * data package and the start of the lobby. These keep results in globals and in the settings file,
 * so the tests put the globals back, and the fixtures that touch settings point XDG_CONFIG_HOME at
 * a folder of their own. Several tests walk a table of cases in one process, so a row can also
 * show that nothing is left over from the row before.
 */
#include "app/program_entry.h"
#include "foundation/error_reporter.h"
#include "foundation/package_handler.h"
#include "platform/process.h"
#include "race/race_setup.h"
#include "race/race_setup_detail.h"
#include "shell/config.h"
#include "shell/main_package.h"
#include "support/file_wait.h"
#include "support/log_capture.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

#include <ctime>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// A final newline adds no empty last line, while blank lines in between are kept as empty strings,
// so the log's line count and indices can be checked exactly.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Shape letters: 'A' an upper-case letter, 'a' a lower-case one, '9' a digit;
// anything else stands for itself.
bool hasShape(const std::string& text, const std::string& shape)
{
    // Equal lengths first: shape[i] then stays in range, and text running on past the shape is
    // refused.
    if (text.size() != shape.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // The three shape letters cannot stand for themselves: each 'a' in "Log started at:"
        // accepts any lower-case letter.
        const bool fits = shape[i] == 'A'   ? (c >= 'A' && c <= 'Z')
                          : shape[i] == 'a' ? (c >= 'a' && c <= 'z')
                          : shape[i] == '9' ? (c >= '0' && c <= '9')
                                            : c == shape[i];
        if (!fits)
            return false;
    }
    return true;
}

// The day takes two digits: "Jan 05" fits, "Jan  5" with a space does not.
const char kDateShape[] = "Aaa Aaa 99 99:99:99 9999";

// A file that cannot be opened reads as an empty string, so a missing log shows up as a failed
// comparison.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The value is copied before the settings close, and "(missing)" tells an absent setting from an
// empty one.
std::string configString(const char* name)
{
    config_Open();
    const char* value = config_GetString(name, nullptr);
    std::string text = value ? value : "(missing)";
    config_Close();
    return text;
}

void setConfigString(const char* name, const char* value)
{
    config_Open();
    config_SetString(name, value);
    config_Close();
}

TEST(BuildDate, ReadsAsTheCLibraryWritesDates)
{
    const std::string date = main_BuildDate();
    ASSERT_TRUE(hasShape(date, kDateShape)) << date;
    // The weekday belongs to the date.
    std::tm t{};
    // The parse starts after the weekday and its space, so the weekday is worked out from the date
    // alone and then compared with the one printed.
    ASSERT_NE(strptime(date.c_str() + 4, "%b %d %H:%M:%S %Y", &t), nullptr);
    // With -1 mktime finds out itself whether summer time applies. A plain 0 would move a summer
    // 23:30 to 00:30 of the next day, and the weekday with it.
    t.tm_isdst = -1;
    std::mktime(&t);
    static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    EXPECT_EQ(date.substr(0, 3), days[t.tm_wday]);

    // Built twice: the text must be written afresh, not added to what the first call left.
    main_BuildVersionText();
    main_BuildVersionText();
    EXPECT_EQ(std::string(main_VersionText), "Version 3.2 (" + date + ")");
}

TEST(CommandLine, ThePasswordNeverShows)
{
    struct Case {
        std::vector<const char*> args;
        const char* shown;
    };
    // The argument after the switch is masked whatever it is. With "-password -password x" the
    // second switch is hidden as the first one's password, yet still hides x after it. An argument
    // that is empty or holds a space is shown in quotes.
    const Case cases[] = {
        {{"vrax2"}, "vrax2"},
        {{"vrax2", "-password", "secret", "-nointro"}, "vrax2 -password *** -nointro"},
        {{"vrax2", "-PassWord", "secret"}, "vrax2 -PassWord ***"},
        {{"vrax2", "-password"}, "vrax2 -password"},
        {{"vrax2", "-password", "-password", "x"}, "vrax2 -password *** ***"},
        {{"vrax2", "-script", "my run.rec", ""}, "vrax2 -script \"my run.rec\" \"\""},
    };
    for (const Case& c : cases) {
        main_SetCommandLine(int(c.args.size()), c.args.data());
        EXPECT_STREQ(main_GetCommandLine(), c.shown);
    }
    main_SetCommandLine(0, nullptr);
}

TEST(Arguments, SetupIsAWholeArgumentInAnyCase)
{
    struct Case {
        std::vector<std::string> args;
        uint32_t setup;
    };
    const Case cases[] = {
        {{"vrax2"}, 0},
        {{"vrax2", "-setup"}, 1},
        {{"vrax2", "-SETUP"}, 1},
        {{"vrax2", "-setupx"}, 0},
        {{"vrax2", "setup"}, 0},
        {{"-setup"}, 0}, // the program's own name
        {{"vrax2", "-nointro", "-Setup"}, 1},
    };
    for (const Case& c : cases) {
        std::vector<char*> argv;
        // The pointers lead into the case's own strings, which outlive the call; the cast only
        // serves the char** a main function receives.
        for (const std::string& a : c.args)
            argv.push_back(const_cast<char*>(a.c_str()));
        main_TakeArguments(int(argv.size()), argv.data());
        EXPECT_EQ(main_SetupRequested, c.setup) << c.args.back();
    }
    // The last case left the flag at 1, so 0 here shows that each call sets it anew, even without
    // arguments.
    main_TakeArguments(0, nullptr);
    EXPECT_EQ(main_SetupRequested, 0u);
}

// The log output is noted when the fixture is built, before the test can change it. The folder
// m_config must be declared before m_configHome, which takes its path.
class LogFile : public ::testing::Test {
protected:
    void TearDown() override
    {
        // A started log makes main_Log the output of the whole program; left in place, later tests
        // would log into this test's folder.
        log_SetOutput(m_previous);
        main_LogSwitch = 0;
    }
    fs::path log() const { return m_folder / "VRAX2000.LOG"; }

    TempDir m_config;
    ScopedEnv m_configHome{"XDG_CONFIG_HOME", m_config.str().c_str()};
    TempDir m_folder;
    LogOutputFn m_previous = log_GetOutput();
};

TEST_F(LogFile, SwitchedOffNothingIsWrittenAnywhere)
{
    setConfigString("FileLog", log().c_str());
    main_LogSwitch = 0;
    EXPECT_EQ(main_Log(nullptr), 1u);
    EXPECT_EQ(main_Log("a line"), 1u);
    EXPECT_FALSE(fs::exists(log()));
    EXPECT_EQ(log_GetOutput(), m_previous);

    // With the settings gone, a switched-off log must not store a default file name either.
    fs::remove(m_config / "vrax2" / "settings.txt");
    EXPECT_EQ(main_Log(nullptr), 1u);
    EXPECT_EQ(configString("FileLog"), "(missing)");
}

TEST_F(LogFile, HeaderLinesAndThePreviousLogAside)
{
    m_folder.write("VRAX2000.LOG", "the log of the run before\n");
    setConfigString("FileLog", log().c_str());
    const char* args[] = {"vrax2", "-password", "pw", "-nointro"};
    main_SetCommandLine(4, args);
    main_LogSwitch = 1;
    // A null message starts the log: the old file is set aside, the header written and main_Log
    // installed as the output.
    ASSERT_EQ(main_Log(nullptr), 1u);
    EXPECT_EQ(log_GetOutput(), &main_Log);
    EXPECT_EQ(readFile(m_folder / "VRAX2000.LO$"), "the log of the run before\n");
    EXPECT_EQ(configString("FileLog"), log().string());

    main_Log("");
    main_Log("first line");
    LOG_INFO("Program logging started");
    const std::vector<std::string> lines = linesOf(readFile(log()));
    // Six header lines, then "first line" and the LOG_INFO line; the empty message puts no blank
    // line between the column heads and "first line".
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0], "Log for program: vrax2 -password *** -nointro");
    EXPECT_EQ(lines[1], std::string("Log for version: ") + main_VersionText);
    EXPECT_TRUE(hasShape(lines[2], std::string("Log started at:  ") + kDateShape)) << lines[2];
    EXPECT_EQ(lines[3], "");
    EXPECT_EQ(lines[4], "");
    // "Source(LineNumber)" has 18 characters, so the padding puts "Type" at column 70, counted
    // from 0.
    EXPECT_EQ(lines[5], std::string("Source(LineNumber)") + std::string(70 - 18, ' ') + "Type      Description");
    // The 10 characters of the message are filled up to 160; the number after them needs a digit
    // in all five places before the point, as spaces would not fit the shape.
    EXPECT_TRUE(hasShape(lines[6], "first line" + std::string(150, ' ') + " 99999.99")) << lines[6];
    EXPECT_NE(lines[7].find("Info:     Program logging started"), std::string::npos);
    main_SetCommandLine(0, nullptr);
}

TEST_F(LogFile, ALogThatCannotBeMadeFallsBackToTheDefaultName)
{
    // A folder that does not exist: the default name in the current folder
    // is taken instead.
    const fs::path unreachable = m_folder / "missing" / "x.LOG";
    setConfigString("FileLog", unreachable.c_str());
    const fs::path before = fs::current_path();
    // The default name is relative, so the current folder decides where the log lands; here it
    // becomes the file that log() names.
    fs::current_path(m_folder.path());
    main_LogSwitch = 1;
    main_Log(nullptr);
    main_Log("still written");
    fs::current_path(before);
    EXPECT_STREQ(main_LogFileName, "VRAX2000.LOG");
    EXPECT_NE(readFile(log()).find("still written"), std::string::npos);
    EXPECT_EQ(configString("FileLog"), "VRAX2000.LOG");
}

class DataRoot : public ::testing::Test {
protected:
    void SetUp() override
    {
        // "first" spells the path in lower case and must still be found; "folder" holds the data
        // but is never among the mounts.
        m_cds.write("empty/readme.txt", "no game here");
        m_cds.write("first/vrax2/data/main.dta", "package");
        m_cds.write("second/vrax2/Data/Main.dta", "package");
        m_cds.write("folder/vrax2/Data/Main.dta", "package");
    }
    std::string cd(const char* name) const { return (m_cds / name).string(); }

    TempDir m_config;
    ScopedEnv m_configHome{"XDG_CONFIG_HOME", m_config.str().c_str()};
    TempDir m_cds;
};

TEST_F(DataRoot, TheConfiguredCdWinsElseTheFirstCdHoldingTheData)
{
    struct Case {
        const char* configured; // null: no CD_Path
        std::vector<const char*> mounts;
        const char* found; // null: no root
    };
    const Case cases[] = {
        {nullptr, {"empty", "first", "second"}, "first"},
        {"second", {"empty", "first", "second"}, "second"},
        {"second/", {"empty", "first", "second"}, "second"},
        {"empty", {"empty", "first", "second"}, "first"},
        // Only mounted CDs count, whatever the setting names.
        {"folder", {"empty", "second"}, "second"},
        {nullptr, {"empty"}, nullptr},
        {nullptr, {}, nullptr},
    };
    for (const Case& c : cases) {
        // A root that is found is stored in CD_Path, so without this the rows with no setting
        // would start from an earlier row's CD.
        fs::remove(m_config / "vrax2" / "settings.txt");
        if (c.configured)
            setConfigString("CD_Path", cd(c.configured).c_str());
        std::vector<std::string> mounts;
        for (const char* m : c.mounts)
            mounts.push_back(cd(m));
        const char* root = main_FindDataRootIn(mounts);
        const std::string label = c.configured ? c.configured : "(none)";
        if (!c.found) {
            EXPECT_EQ(root, nullptr) << label;
            EXPECT_EQ(configString("CD_Path"), c.configured ? cd(c.configured) : "(missing)") << label;
            continue;
        }
        ASSERT_NE(root, nullptr) << label;
        // The root ends in "/vrax2/", while the setting keeps the CD's own path with a single
        // slash, also when it was configured as "second/".
        EXPECT_EQ(std::string(root), cd(c.found) + "/vrax2/") << label;
        EXPECT_EQ(configString("CD_Path"), cd(c.found) + "/") << label;
        EXPECT_FALSE(config_IsOpen());
    }
}

class DataPackage : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_before = fs::current_path();
        fs::current_path(m_game.path());
        // The handler points at a member of the fixture, so tear-down must clear it before the
        // member goes. The current folder is moved because the game's own package is looked for
        // relative to it.
        main_PakHandler = &m_package;
    }
    void TearDown() override
    {
        main_PakHandler = nullptr;
        fs::current_path(m_before);
        RaceSetup.State = 0;
    }
    static void writePackage(const fs::path& path)
    {
        fs::create_directories(path.parent_path());
        UGP007_PakFileHandler writer;
        ASSERT_EQ(writer.Init(path.c_str(), 1, 0, 4096), FILE_OK);
    }

    TempDir m_game;
    TempDir m_cd;
    fs::path m_before;
    UGP007_PakFileHandler m_package;
};

TEST_F(DataPackage, TheGameFolderFirstThenTheDataRoot)
{
    struct Case {
        bool local;
        bool onCd;
        bool haveRoot;
        uint32_t result;
        uint32_t dataRootFlag;
        int notFound; // reports of the missing package
    };
    // The flag tells which place was tried last, not success: with a root but no package anywhere
    // it stays set although the result is 0.
    const Case cases[] = {
        {true, true, true, 1, 0, 0},
        {true, false, false, 1, 0, 0},
        {false, true, true, 1, STATE_DATA_ROOT, 0},
        {false, false, true, 0, STATE_DATA_ROOT, 1},
        {false, false, false, 0, 0, 1},
    };
    const std::string root = (m_cd / "vrax2").string() + "/";
    for (const Case& c : cases) {
        fs::remove_all(m_game / "Data");
        fs::remove_all(m_cd / "vrax2");
        if (c.local)
            writePackage(m_game / "Data" / "Main.dta");
        if (c.onCd)
            writePackage(m_cd / "vrax2" / "Data" / "Main.dta");
        RaceSetup.State = STATE_DATA_ROOT; // cleared first
        LogCapture log;
        EXPECT_EQ(main_OpenDataPackage(c.haveRoot ? root.c_str() : nullptr), c.result);
        EXPECT_EQ(RaceSetup.State & STATE_DATA_ROOT, c.dataRootFlag);
        EXPECT_EQ(log.count("Couldn't find 'Main.dta'"), c.notFound);
        // The same handler serves all rows: the fourth must find it closed although the third left
        // it open.
        EXPECT_EQ(m_package.IsOpen(), c.result == 1);
    }
}

// The lobby is told that the game handed over to it, so that the game
// comes back when the player leaves the lobby.
TEST(Lobby, StartsOnlyTheProgramBesideTheExecutableToldTheGameComesBack)
{
    TempDir folder;
    const fs::path started = folder / "started";
    // The arguments go to a ".part" file that is renamed when complete, so the wait below cannot
    // see a half-written one.
    folder.write("vrax2lobby", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + started.string() + ".part'\nmv '" +
                                   started.string() + ".part' '" + started.string() + "'\n");
    fs::permissions(folder / "vrax2lobby", fs::perms::owner_all);
    platform::process_SetProgramFolder(folder.str().c_str());
    {
        LogCapture log;
        EXPECT_TRUE(main_StartLobby());
    }
    // The lobby runs as a process of its own, so its file may appear only after main_StartLobby
    // has returned.
    ASSERT_TRUE(waitForFile(started));
    const auto args = folder.read("started");
    EXPECT_EQ(std::string(args.begin(), args.end()), "-game\n");

    fs::remove(folder / "vrax2lobby");
    LogCapture log;
    EXPECT_FALSE(main_StartLobby());
    EXPECT_TRUE(log.contains("Failed to start multiplayer lobby interface: vrax2lobby"));
    platform::process_SetProgramFolder(nullptr);
}

} // namespace
