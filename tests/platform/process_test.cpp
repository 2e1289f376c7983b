/*
 * Checks how programs are found, started and waited for. The fixture writes a small script into a
 * temporary folder and names that folder as the program folder, so bare names are looked up there;
 * process_Spawn gives an id, which process_Wait turns into an exit code.
 */
#include "platform/process.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Writes its second argument, exactly, into the file named by its first.
const char WRITER_SCRIPT[] = "#!/bin/sh\nprintf '%s' \"$2\" > \"$1\"\n";

class ProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir.write("writer", std::string(WRITER_SCRIPT));
        ::chmod((dir / "writer").c_str(), 0755);
        platform::process_SetProgramFolder(dir.str().c_str());
    }
    void TearDown() override { platform::process_SetProgramFolder(nullptr); }

    std::string readFile(const std::string& name)
    {
        auto bytes = dir.read(name);
        return std::string(bytes.begin(), bytes.end());
    }

    TempDir dir;
};

TEST_F(ProcessTest, StartsAProgramByAbsolutePath)
{
    std::string marker = (dir / "marker").string();
    // The list includes the program's own name as its first entry, as argv does.
    int64_t id = platform::process_Spawn("/usr/bin/touch", {"touch", marker});
    ASSERT_GT(id, 0);
    int code = -1;
    ASSERT_TRUE(platform::process_Wait(id, 10000, &code));
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(fs::exists(marker));
}

TEST_F(ProcessTest, ArgumentsArriveUntouched)
{
    std::string out = (dir / "out.txt").string();
    // A shell would split, expand or run parts of this text; it has to arrive as one argument,
    // byte for byte.
    const std::string tricky = "a b; touch pwned $(id) `id` \"q\" *";
    int64_t id = platform::process_Spawn("writer", {"writer", out, tricky});
    ASSERT_GT(id, 0);
    int code = -1;
    ASSERT_TRUE(platform::process_Wait(id, 10000, &code));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(readFile("out.txt"), tricky);
    EXPECT_FALSE(fs::exists(dir / "pwned"));
}

TEST_F(ProcessTest, BareNamesOnlyBesideTheExecutable)
{
    // "touch" is on PATH and, here, also in the current folder: neither counts.
    TempDir other;
    fs::copy_file("/usr/bin/touch", other / "touch");
    fs::path before = fs::current_path();
    fs::current_path(other.path());
    EXPECT_EQ(platform::process_Locate("touch"), "");
    EXPECT_EQ(platform::process_Spawn("touch", {"touch", (dir / "x").string()}), -1);
    // Goes back before the temporary folder is removed, so that later tests do not run in a folder
    // that is gone.
    fs::current_path(before);

    EXPECT_EQ(platform::process_Locate("writer"), (dir / "writer").string());
    // A relative name with a slash is refused even when, as here, it leads to a program that
    // exists.
    EXPECT_EQ(platform::process_Locate("./writer"), "");
    EXPECT_EQ(platform::process_Locate("../writer"), "");
    EXPECT_EQ(platform::process_Locate("sub/writer"), "");
    EXPECT_EQ(platform::process_Locate(""), "");
    EXPECT_EQ(platform::process_Locate("/no/such/program"), "");
    // Written without the execute permission, which SetUp has to add for the writer script.
    dir.write("plain", std::string("not runnable"));
    EXPECT_EQ(platform::process_Locate("plain"), "");
    EXPECT_FALSE(fs::exists(dir / "x"));
}

TEST(Process, ProgramFolderIsTheExecutablesFolder)
{
    std::string folder = platform::process_ProgramFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    // Both sides are made canonical, which drops the trailing slash and resolves links before they
    // are compared.
    EXPECT_EQ(fs::canonical(folder), fs::canonical("/proc/self/exe").parent_path());
}

} // namespace
