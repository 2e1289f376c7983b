// racesim end to end on the sample folder: a whole race's state hashes, the
// same on every run and whether or not the processor's FMA and AVX2 forms
// are used, and the same as the game's own for the same race; a folder it
// cannot load gives exit status 1.
#include "frontend/ingame_sample.h"
#include "frontend/main_menu_sample.h"
#include "shell/config.h"
#include "support/game_run.h"
#include "support/input_recording.h"
#include "support/run_program.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string readAll(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// "step N: " and 16 lower-case hex digits per line, N = 160, 320, ...
bool hashLines(const std::string& text, int lines)
{
    std::istringstream in(text);
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        ++n;
        const std::string head = "step " + std::to_string(160 * n) + ": ";
        if (line.rfind(head, 0) != 0 || line.size() != head.size() + 16 ||
            line.find_first_not_of("0123456789abcdef", head.size()) != std::string::npos)
            return false;
    }
    return n == lines;
}

TEST(RaceSim, HashesAreTheSameOnEveryRunAndWithoutFma)
{
    TempDir dir;
    const std::string game = (dir / "game").string();
    ASSERT_EQ(runProgram({VRAX_BIN_DIR "/mkdata", game}), 0);
    const std::string first = (dir / "first.txt").string(), second = (dir / "second.txt").string(),
                      plain = (dir / "plain.txt").string();
    ASSERT_EQ(runProgram({VRAX_BIN_DIR "/racesim", game, "330"}, first), 0);
    ASSERT_EQ(runProgram({VRAX_BIN_DIR "/racesim", game, "330"}, second), 0);
    const char* before = std::getenv("GLIBC_TUNABLES");
    const std::string kept = before ? before : "";
    setenv("GLIBC_TUNABLES", "glibc.cpu.hwcaps=-AVX2,-FMA,-FMA4,-AVX512F", 1);
    const int status = runProgram({VRAX_BIN_DIR "/racesim", game, "330"}, plain);
    if (before)
        setenv("GLIBC_TUNABLES", kept.c_str(), 1);
    else
        unsetenv("GLIBC_TUNABLES");
    ASSERT_EQ(status, 0);
    const std::string text = readAll(first);
    EXPECT_TRUE(hashLines(text, 2)) << text;
    EXPECT_EQ(readAll(second), text);
    EXPECT_EQ(readAll(plain), text);
}

TEST(RaceSim, AFolderWithoutTheRaceFailsWithStatus1)
{
    TempDir dir;
    const std::string out = (dir / "out.txt").string();
    EXPECT_EQ(runProgram({VRAX_BIN_DIR "/racesim", (dir / "missing").string(), "10"}, out), 1);
    EXPECT_EQ(runProgram({VRAX_BIN_DIR "/racesim", dir.path().string(), "10"}, out), 1);
    EXPECT_EQ(readAll(out), "");
    EXPECT_EQ(runProgram({VRAX_BIN_DIR "/racesim", dir.path().string(), "ten"}, out), 2);
}

// racesim's race is the game's: the single race started from the main menu
// at the game's default settings (car 0 in the VRAX class, 18 opponents, 3
// laps) on racesim's track, its weekend menu's "Race", run by vrax2 headless
// on 25 ms frames (four steps each, racesim's frame) with the player's car
// handed to the computer as racesim hands it, steps identically through the
// countdown and the first two seconds of the race, hash for hash. On a fixed
// frame time the game draws the field and grid from the same second racesim
// takes.
TEST(RaceSim, TheGameRunsTheSameRaceStepForStep)
{
    constexpr uint32_t kRaceSteps = 320;
    constexpr int kRunLimitMs = 240000;
    TempDir dir;
    const std::filesystem::path game = dir / "game";
    ScopedEnv configHome("XDG_CONFIG_HOME", (dir / "config").c_str());
    ASSERT_TRUE(makeGameFolder(game)) << "vrax2 is not built";
    ASSERT_TRUE(writeSampleSettings(game));
    // racesim's choice over the game's defaults: the short Ashvale track.
    ASSERT_TRUE(config_Open());
    config_SetString("GameLocation", "Ashvale");
    config_SetString("GameTrack", "Short");
    config_Close();

    const std::filesystem::path played = dir / "game.hashes", simulated = dir / "racesim.hashes";
    float x = 0.0f, y = 0.0f;
    InputScript script;
    ASSERT_TRUE(fe_SampleMainButtonCentre(1, &x, &y)); // the default car races in the VRAX class
    script.idle(5).pressAt(x, y).idle(20);
    ASSERT_TRUE(fe_SampleIngameButton("Race", &x, &y));
    script.pressAt(x, y);
    {
        std::ofstream out(game / "race.rec", std::ios::binary);
        const std::vector<unsigned char> bytes = script.bytes();
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    {
        ScopedEnv frames("VRAX2_FIXED_FRAME_MS", "25");
        ScopedEnv computer("VRAX2_COMPUTER_DRIVES_HUMAN", "2");
        ScopedEnv hashes("VRAX2_STEP_HASHES", played.c_str());
        ScopedEnv menuTrace("VRAX2_MENU_TRACE", (dir / "menu.txt").c_str());
        GameProcess vrax2;
        ASSERT_TRUE(vrax2.start(game, {"-nointro", "-script", "race.rec"}));
        const std::string last = "L r " + std::to_string(960 + kRaceSteps - 1) + " ";
        ASSERT_TRUE(waitForText(played, last, kRunLimitMs))
            << "menu trace:\n" << readText(dir / "menu.txt") << readText(game / "stdout.txt");
        vrax2.signal(SIGTERM);
        EXPECT_EQ(vrax2.wait(kRunLimitMs), 0) << readText(game / "stdout.txt");
    }
    const std::vector<std::string> run = stepLines(played, 'L');
    // racesim as built and without the processor's FMA and AVX2 forms.
    for (const char* tunables : {static_cast<const char*>(nullptr), "glibc.cpu.hwcaps=-AVX2,-FMA,-FMA4,-AVX512F"}) {
        SCOPED_TRACE(tunables ? tunables : "as built");
        std::filesystem::remove(simulated);
        {
            ScopedEnv hashes("VRAX2_STEP_HASHES", simulated.c_str());
            ScopedEnv glibc("GLIBC_TUNABLES", tunables);
            ASSERT_EQ(runProgram({VRAX_BIN_DIR "/racesim", game.string(), std::to_string(kRaceSteps)},
                                 (dir / "racesim.txt").string()),
                      0);
        }
        const std::vector<std::string> sim = stepLines(simulated, 'L');
        ASSERT_EQ(sim.size(), 960u + kRaceSteps);
        ASSERT_GE(run.size(), sim.size());
        for (size_t i = 0; i < sim.size(); ++i)
            ASSERT_EQ(sim[i], run[i]) << "step line " << i;
    }
}

} // namespace
