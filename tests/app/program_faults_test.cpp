// The real vrax2, headless, on its own game folder: what a new user, a
// hostile input and a loaded machine found wrong with the landed program.
// A start that cannot go on says why and ends with a failure status; the
// files it is given or finds are taken only when they are what they claim.
#include "frontend/main_menu_sample.h"
#include "platform/files.h"
#include "shell/package_build.h"
#include "support/game_run_fixture.h"
#include "support/input_recording.h"
#include "support/run_program.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/text_pattern.h"
#include "shell/config.h"

#include <csignal>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace fs = std::filesystem;

namespace {

// Inner limits of a run, well inside the suite's ctest timeout.
constexpr int kFaultRunLimitMs = 120000;
const char kFaultClosed[] = "Program closed. Logging ended";

class ProgramFaults : public GameFolderTest {
protected:
    std::string said() const { return readText(m_game / "stdout.txt"); }
    fs::path settingsFolder() const { return m_config / "vrax2"; }

    // Runs the game to its own end; its exit status, -1 when it did not end.
    int runToEnd(const std::vector<std::string>& args)
    {
        GameProcess game;
        if (!game.start(m_game.path(), args))
            return -1;
        return game.wait(kFaultRunLimitMs);
    }
};

// Every environment switch the program reads: the "VRAX2_..." names in its
// sources.
std::set<std::string> environmentSwitches()
{
    std::set<std::string> names;
    const TextPattern name("\"(VRAX2_[A-Z0-9_]+)\"");
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(VRAX_SOURCE_DIR) / "src")) {
        if (!entry.is_regular_file())
            continue;
        for (const std::vector<std::string>& match : name.matches(readText(entry.path())))
            names.insert(match[1]);
    }
    return names;
}

TEST_F(ProgramFaults, HelpListsTheOptionsAndTheEnvironmentSwitchesAndStartsNothing)
{
    const std::set<std::string> switches = environmentSwitches();
    ASSERT_GE(switches.size(), 4u);
    for (const char* ask : {"--help", "-h"}) {
        const fs::path out = m_game / "help.txt";
        ASSERT_EQ(runProgram({(m_game / "vrax2").string(), "-nointro", ask}, out.string()), 0) << ask;
        const std::string text = readText(out);
        for (const char* option : {"-setup", "-nointro", "-nologos", "-replay", "-script", "-saveframes",
                                   "-mixframes", "-scaleframes", "-debugmenu", "--help"})
            EXPECT_NE(text.find(option), std::string::npos) << ask << ": " << option << "\n" << text;
        for (const std::string& variable : switches)
            EXPECT_NE(text.find(variable), std::string::npos) << ask << ": " << variable << "\n" << text;
        EXPECT_FALSE(fs::exists(log())) << "the game started";
    }
}

// "-replay FILE" plays FILE: with no earlier race in the recordings folder,
// the saved race's steps come back as they were raced.
TEST_F(ProgramFaults, TheReplayOptionPlaysTheFileItNames)
{
    // Race steps count on from the countdown's 960; the live race runs on
    // past the steps the replay is watched for.
    constexpr uint32_t kSteps = 1300, kReplayedSteps = 1200;
    ScopedEnv fixedFrames("VRAX2_FIXED_FRAME_MS", "200");
    const fs::path live = m_game / "live.txt", replayed = m_game / "replayed.txt";
    {
        ScopedEnv stepHashes("VRAX2_STEP_HASHES", live.c_str());
        m_game.write("start.rec", timeAttackScript().bytes());
        GameProcess game;
        ASSERT_TRUE(game.start(m_game.path(), {"-nointro", "-script", "start.rec"}));
        ASSERT_TRUE(waitForText(live, "L r " + std::to_string(kSteps) + " ", kFaultRunLimitMs)) << said();
        EXPECT_TRUE(game.signal(SIGTERM));
        ASSERT_EQ(game.wait(kFaultRunLimitMs), 0) << said();
    }
    const fs::path temp = m_game / "Recordings" / "$Temp$.RC";
    ASSERT_TRUE(fs::exists(temp));
    fs::rename(temp, m_game / "saved race.rc");
    {
        ScopedEnv stepHashes("VRAX2_STEP_HASHES", replayed.c_str());
        GameProcess game;
        ASSERT_TRUE(game.start(m_game.path(), {"-replay", "saved race.rc", "-nointro"}));
        const bool reached = waitForText(replayed, "R r " + std::to_string(kReplayedSteps) + " ", kFaultRunLimitMs);
        game.signal(SIGTERM);
        EXPECT_EQ(game.wait(kFaultRunLimitMs), 0) << said();
        ASSERT_TRUE(reached) << said() << readText(log());
    }
    // The copy went where the race reads it, not to the game folder's root.
    EXPECT_FALSE(fs::exists(m_game / "$Temp$.RC"));
    EXPECT_EQ(readText(temp), readText(m_game / "saved race.rc"));
    const std::vector<std::string> raced = stepLines(live, 'L'), played = stepLines(replayed, 'R');
    ASSERT_GT(played.size(), size_t(kReplayedSteps));
    ASSERT_GE(raced.size(), played.size() - 1);
    for (size_t i = 0; i < played.size() && i < raced.size(); ++i)
        ASSERT_EQ(played[i], raced[i]) << "step line " << i;
    EXPECT_TRUE(stepLines(replayed, 'L').empty());
}

// A file that is no playable replay is refused before anything plays: the
// player is told which file and why, the program ends with a failure, and
// the last race's replay is left as it was.
TEST_F(ProgramFaults, ADamagedReplayFileIsRefusedSayingWhy)
{
    std::string header(4180 + 64, '\0');
    header[0] = 'B';
    header[2] = 19;   // players
    header[4] = 'z';  // a location no table has
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"noise", std::string(5000, 'x')},
        {"cut short", std::string("B") + std::string(99, '\1')},
        {"unknown track", header},
    };
    m_game.write("Recordings/$Temp$.RC", std::string("the last race"));
    for (const auto& c : cases) {
        m_game.write("bad.rc", c.bytes);
        ASSERT_EQ(runToEnd({"-nointro", "-frobnicate", "-replay", "bad.rc"}), 1) << c.what << ": " << said();
        const std::string text = said();
        EXPECT_NE(text.find("Couldn't play the replay 'bad.rc'"), std::string::npos) << c.what << ": " << text;
        EXPECT_NE(text.find("unknown option '-frobnicate'"), std::string::npos) << text;
        EXPECT_EQ(readText(m_game / "Recordings" / "$Temp$.RC"), "the last race") << c.what;
        EXPECT_NE(readText(log()).find(kFaultClosed), std::string::npos) << c.what;
    }
}

// A race that cannot load ends the program with a failure and says why; here
// a replay with no race before it.
TEST_F(ProgramFaults, ARaceThatCannotLoadEndsTheProgramSayingWhy)
{
    ASSERT_EQ(runToEnd({"-replay", "-nointro"}), 1) << said();
    const std::string text = said();
    EXPECT_NE(text.find("The race could not run: "), std::string::npos) << text;
    EXPECT_NE(readText(log()).find("Arg -nointro"), std::string::npos) << "-nointro is no file name";
    EXPECT_NE(readText(log()).find(kFaultClosed), std::string::npos);
}

// A pipe named as the input script or the replay would hold the start for
// ever: it is refused at once.
TEST_F(ProgramFaults, APipeGivenAsScriptOrReplayIsRefusedAtOnce)
{
    ASSERT_EQ(mkfifo((m_game / "pipe").c_str(), 0600), 0);
    for (const char* option : {"-script", "-replay"}) {
        ASSERT_EQ(runToEnd({"-nointro", option, "pipe"}), 1) << option << ": " << said();
        EXPECT_NE(said().find("pipe"), std::string::npos) << option << ": " << said();
        EXPECT_NE(readText(log()).find(kFaultClosed), std::string::npos) << option;
    }
}

// Whether some process waits for a lock on the file (the kernel's lock list).
bool someoneWaitsForLock(const fs::path& file)
{
    struct stat st;
    if (stat(file.c_str(), &st) != 0)
        return false;
    const std::string inode = ":" + std::to_string(st.st_ino) + " ";
    std::istringstream locks(readText("/proc/locks"));
    for (std::string line; std::getline(locks, line);)
        if (line.find("->") != std::string::npos && line.find(inode) != std::string::npos)
            return true;
    return false;
}

// Another process holds the settings for long: a close asked meanwhile ends
// the wait, and the game shuts down in order.
TEST_F(ProgramFaults, ACloseEndsAWaitForTheSettings)
{
    const fs::path lockFile = settingsFolder() / "settings.lock";
    const int held = open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    GameProcess game;
    ASSERT_TRUE(game.start(m_game.path(), {"-nointro"}));
    bool waiting = false;
    for (int polls = 0; !waiting && polls < kFaultRunLimitMs / 20; ++polls) {
        waiting = someoneWaitsForLock(lockFile);
        if (!waiting && game.wait(20) >= 0)
            break;
    }
    ASSERT_TRUE(waiting) << said();
    EXPECT_TRUE(game.signal(SIGTERM));
    const int status = game.wait(kFaultRunLimitMs);
    EXPECT_GE(status, 0) << "still waiting: " << said();
    EXPECT_LT(status, 128) << "ended by the signal";
    close(held);
}

// Start-up removes the temporaries of saves that were cut off (settings and
// best times), each named in the log, and nothing of the user's; a best-time
// file named outside the game's folders is refused.
TEST_F(ProgramFaults, TheStartRemovesOnlyItsOwnLeftoversAndKeepsBestTimesInItsFolders)
{
    ASSERT_TRUE(config_Open());
    config_SetString("FileHighscores", "..\\outside.dta");
    config_Close();
    const std::string leftover = std::string(files::kTemporaryMarker) + "q1W2e3";
    m_config.write("vrax2/" + leftover, std::string("[K]\n"));
    m_game.write("Highscores/" + leftover, std::string("half"));
    m_game.write("Data/Menu/Data/Main/" + leftover, std::string("half a control"));
    const char* mine[] = {"settings.txt.backup", "settings.txt.201912", "settings.txt.q1W2e3"};
    for (const char* name : mine)
        m_config.write(std::string("vrax2/") + name, std::string("mine"));
    m_game.write("quit.rec", quitRecording());
    ScopedEnv fixedFrames("VRAX2_FIXED_FRAME_MS", "10");
    ASSERT_EQ(runToEnd({"-nointro", "-script", "quit.rec"}), 0) << said();
    const std::string text = readText(log());
    for (const fs::path& gone : {settingsFolder() / leftover, m_game / "Highscores" / leftover,
                                 m_game / "Data" / "Menu" / "Data" / "Main" / leftover}) {
        EXPECT_FALSE(fs::exists(gone)) << gone;
        EXPECT_NE(text.find("Removed '" + gone.string() + "'"), std::string::npos) << gone << "\n" << text;
    }
    for (const char* name : mine)
        EXPECT_TRUE(fs::exists(settingsFolder() / name)) << name;
    EXPECT_NE(text.find("Best-time file refused"), std::string::npos) << text;
    EXPECT_FALSE(fs::exists(m_game.path().parent_path() / "outside.dta"));
    EXPECT_TRUE(fs::exists(m_game / "Highscores" / "Default_Highscores.dta"));
}

// A damaged screen file loose in the game folder stands in for the
// package's: it is named in the log with what is wrong and where, and the
// package's own copy is used; a menu with nothing usable says so and ends.
TEST_F(ProgramFaults, ADamagedLooseScreenFileIsNamedAndThePackagesCopyUsed)
{
    std::vector<uint8_t> frame;
    for (const PackageMember& m : fe_SampleMainMembers(1))
        if (m.path == "Data\\Menu\\Data\\Main\\BaseFrame.control")
            frame = m.data;
    ASSERT_GT(frame.size(), 20u);
    m_game.write("Data/Menu/Data/Main/BaseFrame.control", std::vector<unsigned char>(frame.begin(), frame.begin() + 20));
    m_game.write("quit.rec", quitRecording());
    ScopedEnv fixedFrames("VRAX2_FIXED_FRAME_MS", "10");
    ASSERT_EQ(runToEnd({"-nointro", "-script", "quit.rec"}), 0) << said();
    const std::string text = readText(log());
    EXPECT_NE(text.find("Damaged widget file: BaseFrame.control: ends early, at byte"), std::string::npos) << text;
    EXPECT_NE(text.find("The game's own copy is used in its place: BaseFrame.control"), std::string::npos) << text;

    // Whole, but naming a group that is not there: the package's copy serves
    // as well, and the log names the file that names the group.
    std::vector<unsigned char> misnamed(frame.begin(), frame.end());
    const std::string group = "BaseGroup";
    auto at = std::search(misnamed.begin(), misnamed.end(), group.begin(), group.end());
    ASSERT_NE(at, misnamed.end());
    *(at + 8) = 'q';
    m_game.write("Data/Menu/Data/Main/BaseFrame.control", misnamed);
    ASSERT_EQ(runToEnd({"-nointro", "-script", "quit.rec"}), 0) << said();
    const std::string named = readText(log());
    EXPECT_NE(named.find("Group not found: BaseGrouq in BaseFrame.control"), std::string::npos) << named;
    EXPECT_NE(named.find("The game's own copy is used in its place: BaseFrame.control"), std::string::npos) << named;

    // A control that is no frame in the frame's place leaves nothing to show.
    std::vector<uint8_t> quit;
    for (const PackageMember& m : fe_SampleMainMembers(1))
        if (m.path == "Data\\Menu\\Data\\Main\\Quit.control")
            quit = m.data;
    ASSERT_FALSE(quit.empty());
    m_game.write("Data/Menu/Data/Main/BaseFrame.control", std::vector<unsigned char>(quit.begin(), quit.end()));
    ASSERT_EQ(runToEnd({"-nointro", "-script", "quit.rec"}), 1) << said();
    EXPECT_NE(said().find("cannot show its main menu"), std::string::npos) << said();
    EXPECT_NE(readText(log()).find(kFaultClosed), std::string::npos);
}

} // namespace
