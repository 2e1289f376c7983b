// racesim end to end on the sample folder: a whole race's state hashes, the
// same on every run and whether or not the processor's FMA and AVX2 forms
// are used; a folder it cannot load gives exit status 1.
#include "support/run_program.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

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

} // namespace
