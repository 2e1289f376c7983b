// scripts/play in a copy of its own, the programs it calls stood in for by
// small scripts that note each call: a first start does everything, a
// second one only asks the build whether anything is to do and starts the
// game; what changed in between brings back exactly the step it concerns.
#include "support/run_program.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Each stand-in notes its call in the file $PLAY_CALLS, one line a call.
const char kFakeCmake[] = R"(#!/usr/bin/env bash
echo "cmake $1" >> "$PLAY_CALLS"
if [ "$1" = "-S" ]; then
  mkdir -p build-release && : > build-release/build.ninja
elif [ "$1" = "--build" ]; then
  mkdir -p build-release/bin
  for p in vrax2 vrax2server vrax2lobby mkdata; do
    [ -x "build-release/bin/$p" ] || install -m 755 "$PLAY_FAKES/$p" "build-release/bin/$p"
  done
fi
)";
const char kFakeMkdata[] = R"(#!/usr/bin/env bash
echo mkdata >> "$PLAY_CALLS"
mkdir -p "$1/Data" && : > "$1/Data/Main.dta" && echo sample > "$1/settings.txt"
)";
const char kFakeGame[] = R"(#!/usr/bin/env bash
echo game >> "$PLAY_CALLS"
)";
const char kFakeProgram[] = "#!/usr/bin/env bash\nexit 0\n";
const char kFakeDeps[] = "#!/usr/bin/env bash\necho deps >> \"$PLAY_CALLS\"\n";

class PlayScript : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(top() / "scripts");
        fs::copy_file(fs::path(VRAX_SOURCE_DIR) / "scripts" / "play", top() / "scripts" / "play");
        dir.write("clone/scripts/deps", kFakeDeps);
        dir.write("clone/scripts/packages.txt", "cmake\n");
        dir.write("fakes/cmake", kFakeCmake);
        dir.write("fakes/mkdata", kFakeMkdata);
        dir.write("fakes/vrax2", kFakeGame);
        dir.write("fakes/vrax2server", kFakeProgram);
        dir.write("fakes/vrax2lobby", kFakeProgram);
        for (const char* name : {"cmake", "mkdata", "vrax2", "vrax2server", "vrax2lobby"})
            fs::permissions(dir / "fakes" / name, fs::perms::owner_all, fs::perm_options::add);
        path = std::make_unique<ScopedEnv>("PATH", (dir.str() + "/fakes:" + getenv("PATH")).c_str());
        calls = std::make_unique<ScopedEnv>("PLAY_CALLS", (dir / "calls.txt").c_str());
        fakes = std::make_unique<ScopedEnv>("PLAY_FAKES", (dir / "fakes").c_str());
        config = std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", (dir / "config").c_str());
    }
    fs::path top() const { return dir / "clone"; }
    // One start: the calls it made, in order, a line each.
    std::string play()
    {
        fs::remove(dir / "calls.txt");
        EXPECT_EQ(runProgram({"bash", (top() / "scripts" / "play").string()}), 0);
        std::ifstream in(dir / "calls.txt");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // A file left newer than the stamp the start keeps for it, as an edit or
    // a rebuild would leave it: both moved into the past, so that the
    // stamp the next start writes is newer again.
    void newer(const fs::path& file, const fs::path& stamp)
    {
        const fs::file_time_type written = fs::last_write_time(stamp);
        fs::last_write_time(stamp, written - std::chrono::seconds(10));
        fs::last_write_time(file, written - std::chrono::seconds(5));
    }
    fs::path depsStamp() const { return top() / "build-release" / ".deps-checked"; }
    fs::path dataStamp() const { return top() / "build" / "game" / ".mkdata-written"; }

    TempDir dir;
    ScopedEnv display{"DISPLAY", nullptr};
    ScopedEnv wayland{"WAYLAND_DISPLAY", nullptr};
    std::unique_ptr<ScopedEnv> path, calls, fakes, config;
};

TEST_F(PlayScript, ASecondStartRepeatsOnlyWhatChanged)
{
    const char* const kDepsStamp = "build-release/.deps-checked";
    const char* const kDataStamp = "build/game/.mkdata-written";
    // The file changed, relative to the clone: left newer than the stamp
    // given, or removed when there is none.
    const struct {
        const char* file;
        const char* stamp;
        const char* calls;
    } kCases[] = {
        {nullptr, nullptr, "cmake --build\ngame\n"},
        {"scripts/packages.txt", kDepsStamp, "deps\ncmake --build\ngame\n"},
        {"scripts/deps", kDepsStamp, "deps\ncmake --build\ngame\n"},
        {"build-release/bin/mkdata", kDataStamp, "cmake --build\nmkdata\ngame\n"},
        {"build/game/Data/Main.dta", nullptr, "cmake --build\nmkdata\ngame\n"},
    };
    EXPECT_EQ(play(), "deps\ncmake -S\ncmake --build\nmkdata\ngame\n");
    EXPECT_TRUE(fs::exists(dir / "config" / "vrax2" / "settings.txt")) << "the sample settings go in at the first start";
    for (const auto& c : kCases) {
        const std::string changed = c.file ? c.file : "nothing";
        if (c.file && c.stamp)
            newer(top() / c.file, top() / c.stamp);
        else if (c.file)
            fs::remove(top() / c.file);
        EXPECT_EQ(play(), c.calls) << "changed: " << changed;
        // And the start after it repeats nothing again.
        EXPECT_EQ(play(), "cmake --build\ngame\n") << "after: " << changed;
    }
}

} // namespace
