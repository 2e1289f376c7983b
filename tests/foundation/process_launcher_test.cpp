/*
 * Starts real programs through process_Launch and recognises success by a file that the child
 * creates. The call returns 1 for a started program and 0 for a refused line, so the tests check
 * both the result and the trace in the log or on disk.
 */
#include "foundation/process_launcher.h"

#include "platform/process.h"
#include "support/log_capture.h"
#include "support/file_wait.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// The launcher does not wait; the test waits for the file the child makes.
bool appears(const fs::path& file) { return waitForFile(file); }

// Makes a fresh temporary folder count as the program's own folder for each test. TearDown undoes
// this while dir still exists, since members are destroyed after it.
class ProcessLaunch : public ::testing::Test {
protected:
    void SetUp() override { platform::process_SetProgramFolder(dir.str().c_str()); }
    void TearDown() override { platform::process_SetProgramFolder(nullptr); }
    TempDir dir;
};

TEST_F(ProcessLaunch, StartsAProgramByAbsolutePathWithQuotedArguments)
{
    fs::path marker = dir / "with blank";
    std::string line = "/usr/bin/touch \"" + marker.string() + "\"";
    EXPECT_EQ(process_Launch(line.c_str()), 1u);
    EXPECT_TRUE(appears(marker));
    // If the quotes were ignored, touch would get two arguments and make a file called "with".
    EXPECT_FALSE(fs::exists(dir / "with"));
}

TEST_F(ProcessLaunch, StartsABareNameOnlyBesideTheExecutable)
{
    LogCapture log;
    fs::path marker = dir / "made";
    std::string line = "touch " + marker.string();
    EXPECT_EQ(process_Launch(line.c_str()), 0u); // on PATH, but not beside us
    EXPECT_TRUE(log.contains("Couldn't start program: touch"));

    fs::copy_file("/usr/bin/touch", dir / "touch");
    EXPECT_EQ(process_Launch(line.c_str()), 1u);
    EXPECT_TRUE(appears(marker));
}

TEST_F(ProcessLaunch, RefusesEmptyAndOverlongLines)
{
    LogCapture log;
    EXPECT_EQ(process_Launch(""), 0u);
    EXPECT_EQ(process_Launch(nullptr), 0u);
    std::string line = "/usr/bin/touch " + (dir / std::string(600, 'n')).string();
    EXPECT_EQ(process_Launch(line.c_str()), 0u);
    // One error for each of the three refused lines: empty, null and too long.
    EXPECT_EQ(log.count("Error!!"), 3);
}

} // namespace
