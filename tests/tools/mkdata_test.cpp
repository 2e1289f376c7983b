// The sample-data builder, run as a program: the same folder byte for byte
// on every run, whether written fresh or over an older copy.
#include "support/run_program.h"
#include "support/sample_game.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::map<std::string, std::vector<unsigned char>> contents(const TempDir& dir, const std::string& folder)
{
    std::map<std::string, std::vector<unsigned char>> files;
    for (const auto& e : fs::recursive_directory_iterator(dir / folder))
        if (e.is_regular_file())
            files[fs::relative(e.path(), dir / folder).string()] = dir.read(fs::relative(e.path(), dir.path()));
    return files;
}

TEST(MkdataTool, WritesTheSameFolderEveryTime)
{
    TempDir dir;
    const std::string mkdata = VRAX_BIN_DIR "/mkdata";
    // The first run is the one kept for every test process that needs the
    // sample folder (another process may have made it): a copy of it.
    ASSERT_TRUE(copyMkdataFolder(dir / "a"));
    ASSERT_EQ(runProgram({mkdata, (dir / "b").string()}), 0);
    ASSERT_EQ(runProgram({mkdata, (dir / "b").string()}), 0); // over its own output
    auto a = contents(dir, "a");
    auto b = contents(dir, "b");
    for (const char* name :
         {"Data/Main.dta", "Data/Languages/English.ZQLanguage", "Data/Publishers/Primary.ZQPublisher",
          "Highscores/Default_Highscores.dta", "ControlLayouts/Joystick.RCL", "settings.txt"})
        EXPECT_TRUE(a.count(name)) << name;
    EXPECT_EQ(a.size(), b.size());
    for (const auto& [name, bytes] : a)
        EXPECT_TRUE(b.count(name) && b[name] == bytes) << name << " differs";

}

TEST(MkdataTool, AnOptionIsNeverTakenForTheFolder)
{
    TempDir dir;
    const std::string mkdata = VRAX_BIN_DIR "/mkdata";
    const struct {
        std::vector<std::string> args;
        int status;
    } cases[] = {{{}, 2}, {{"--help"}, 0}, {{"-h"}, 0}, {{"-x"}, 2}, {{"a", "b"}, 2}};
    const fs::path before = fs::current_path();
    fs::current_path(dir.path());
    for (const auto& c : cases) {
        std::vector<std::string> argv{mkdata};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(runProgram(argv), c.status) << argv.size();
    }
    fs::current_path(before);
    EXPECT_TRUE(fs::is_empty(dir.path())) << "an option became a folder";
}

} // namespace
