#include "support/run_program.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

std::string hashOnce(const TempDir& dir, const char* tunables)
{
    ScopedEnv env("GLIBC_TUNABLES", tunables);
    const std::string out = (dir / (tunables ? "masked.txt" : "plain.txt")).string();
    EXPECT_EQ(runProgram({VRAX_BIN_DIR "/simhash"}, out), 0);
    std::ifstream in(out);
    std::string line;
    std::getline(in, line);
    return line;
}

// glibc picks other code for sinf, cosf, expf and the double functions on
// processors without FMA; the simulation's maths must not notice.
TEST(SimMath, SameBitsWithAndWithoutFmaCode)
{
    TempDir dir;
    const std::string plain = hashOnce(dir, nullptr);
    const std::string masked = hashOnce(dir, "glibc.cpu.hwcaps=-AVX2,-FMA,-FMA4,-AVX512F");
    ASSERT_EQ(plain.size(), 16u);
    EXPECT_EQ(plain, masked);
}

} // namespace
