// The pdi tool, run as a program on files in a fresh folder.
#include "support/sample_bytes.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/wait.h>

namespace {

// Drives the built pdi program through a shell and judges it by its exit code, the files it leaves
// and the text it prints. Each test has a fixture of its own, so a fresh folder, and commands
// first change into it, which lets tests use bare file names. Commands within a test build on each
// other: a package is created, filled, then read back, so steps that later ones need use ASSERT
// and end the test on failure.
class PdiTool : public ::testing::Test {
protected:
    // Runs pdi with the arguments (quoted for the shell) in the test folder;
    // the exit code.
    int pdi(const std::string& arguments, const std::string& redirect = " 2>/dev/null")
    {
        // Only the folder and program path are quoted here, so a test must itself quote a member
        // name with backslashes. A caller's redirect replaces the default, which is why those that
        // capture stdout repeat 2>/dev/null.
        std::string command = "cd '" + dir.str() + "' && '" VRAX_BIN_DIR "/pdi' " + arguments + redirect;
        int status = std::system(command.c_str());
        // std::system gives a wait status, not an exit code; -1 means the shell could not be run
        // or did not exit normally.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // The same with a limit on the size of files pdi writes, in the shell's
    // blocks (512 or 1024 bytes). The shell ignores the signal the limit
    // sends, so pdi's write fails as on a full disk.
    int pdiWithFileLimit(const std::string& arguments, uint64_t blocks)
    {
        // The trap and the limit hold for this one shell and the pdi it starts, so later commands
        // are unrestricted.
        std::string command = "cd '" + dir.str() + "' && trap '' XFSZ && ulimit -f " + std::to_string(blocks) +
                              " && '" VRAX_BIN_DIR "/pdi' " + arguments + " 2>/dev/null";
        int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::vector<uint8_t> read(const std::string& name) const
    {
        auto v = dir.read(name);
        return std::vector<uint8_t>(v.begin(), v.end());
    }
    TempDir dir;
};

TEST_F(PdiTool, AddsPackedEncryptedMembersAndGivesThemBack)
{
    auto data = sample::mixed(300000, 9);
    dir.write("cars.bin", std::vector<unsigned char>(data.begin(), data.end()));
    ASSERT_EQ(pdi("create Main.dta 64"), 0);
    ASSERT_EQ(pdi("add Main.dta 'Data\\Car\\Cars.Bin' cars.bin --pack --encrypt"), 0);
    ASSERT_EQ(pdi("cat Main.dta 'DATA\\CAR\\CARS.BIN'", " > out.bin 2>/dev/null"), 0);
    EXPECT_EQ(read("out.bin"), data);
    ASSERT_EQ(pdi("ls Main.dta", " > list.txt 2>/dev/null"), 0);
    auto list = read("list.txt");
    std::string text(list.begin(), list.end());
    EXPECT_NE(text.find("packed encrypted  DATA\\CAR\\CARS.BIN"), std::string::npos) << text;

    // The name was added in mixed case with backslashes; here lower case and forward slashes must
    // find the same member.
    ASSERT_EQ(pdi("mv Main.dta data/car/cars.bin CARS.BIN"), 0);
    ASSERT_EQ(pdi("reorg Main.dta"), 0);
    ASSERT_EQ(pdi("cat Main.dta cars.bin", " > again.bin 2>/dev/null"), 0);
    EXPECT_EQ(read("again.bin"), data);
    ASSERT_EQ(pdi("rm Main.dta CARS.BIN"), 0);
    EXPECT_NE(pdi("cat Main.dta CARS.BIN"), 0);
}

TEST_F(PdiTool, PacksAndUnpacksSingleFiles)
{
    auto data = sample::text(20000);
    dir.write("in.txt", std::vector<unsigned char>(data.begin(), data.end()));
    ASSERT_EQ(pdi("pack in.txt in.cdi --encrypt"), 0);
    auto packed = read("in.cdi");
    // Must precede the next check, which reads four bytes from the start.
    ASSERT_GT(packed.size(), 12u);
    EXPECT_EQ(std::string(packed.begin(), packed.begin() + 4), "CDI1");
    EXPECT_LT(packed.size(), data.size());
    ASSERT_EQ(pdi("unpack in.cdi out.txt"), 0);
    EXPECT_EQ(read("out.txt"), data);
}

TEST_F(PdiTool, FailsClearlyOnEveryError)
{
    dir.write("f.txt", "x");
    dir.write("junk.dta", "not a package at all, just text");
    const char* failing[] = {
        "",
        "bogus Main.dta",
        "ls missing.dta",
        "ls junk.dta",
        "create junk.dta",
        "create new.dta 70000",
        "add junk.dta A f.txt",
        "cat junk.dta A",
        "unpack missing.cdi out",
    };
    for (const char* args : failing)
        EXPECT_NE(pdi(args), 0) << args;
    ASSERT_EQ(pdi("create p.dta"), 0);
    ASSERT_EQ(pdi("add p.dta A f.txt"), 0);
    // These rely on A being the only member, so each must fail without changing the package for
    // the next.
    const char* failingOnPackage[] = {
        "add p.dta A f.txt", "add p.dta B missing.txt", "add p.dta B f.txt --fast", "cat p.dta NOPE",
        "rm p.dta NOPE",     "mv p.dta NOPE X",         "add p.dta 'A\\B' f.txt",   "mv p.dta A A",
    };
    for (const char* args : failingOnPackage)
        EXPECT_NE(pdi(args), 0) << args;
    EXPECT_EQ(pdi("cat p.dta a", " > a.out 2>/dev/null"), 0);
    EXPECT_EQ(read("a.out"), sample::bytes("x"));
}

TEST_F(PdiTool, AnAddThatRunsOutOfDiskLeavesThePackageAsItWas)
{
    dir.write("small.txt", "x");
    auto big = sample::mixed(1 << 20, 3);
    dir.write("big.bin", std::vector<unsigned char>(big.begin(), big.end()));
    ASSERT_EQ(pdi("create p.dta"), 0);
    ASSERT_EQ(pdi("add p.dta A small.txt"), 0);
    // Taken before the failing add, as both the expected content and the base of the limit: with
    // 512-byte blocks, 256 extra blocks leave about 128 KiB to grow.
    const auto before = read("p.dta");
    // Room for a part of the new member only.
    EXPECT_NE(pdiWithFileLimit("add p.dta B big.bin", before.size() / 512 + 256), 0);
    EXPECT_EQ(read("p.dta"), before);
    EXPECT_EQ(pdi("cat p.dta A", " > a.out 2>/dev/null"), 0);
    EXPECT_EQ(read("a.out"), sample::bytes("x"));
    EXPECT_NE(pdi("cat p.dta B"), 0);
    // With room again the same add succeeds.
    ASSERT_EQ(pdi("add p.dta B big.bin"), 0);
    ASSERT_EQ(pdi("cat p.dta B", " > b.out 2>/dev/null"), 0);
    EXPECT_EQ(read("b.out"), big);
}

} // namespace
