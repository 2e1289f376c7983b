#include "foundation/sim_math.h"
#include "support/run_program.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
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

// The simulation's maths take SLEEF's SSE2 forms, four lanes at a time or
// one value in all four; they must give the portable scalar forms' bits for
// every float (checked once over all of them; here every 9973rd bit pattern,
// so every exponent and sign is visited) and the four- and eight-value calls
// a lane's (the AVX forms' eight lanes were checked once over every float).
TEST(SimMath, VectorFormsGiveThePortableScalarBits)
{
    struct Case {
        const char* name;
        float (*sim)(float);
        float (*scalar)(float);
        void (*four)(float*);
    };
    const Case cases[] = {
        {"sin", sim_Sin, [](float x) -> float { return Sleef_cinz_sinf1_u10purec(x); }, sim_Sin4},
        {"cos", sim_Cos, [](float x) -> float { return Sleef_cinz_cosf1_u10purec(x); }, sim_Cos4},
        {"atan", sim_Atan, [](float x) -> float { return Sleef_cinz_atanf1_u10purec(x); }, sim_Atan4},
        {"exp", sim_Exp, [](float x) -> float { return Sleef_cinz_expf1_u10purec(x); }, sim_Exp4},
        {"tan", sim_Tan, [](float x) -> float { return Sleef_cinz_tanf1_u10purec(x); }, nullptr},
        {"asin", sim_Asin, [](float x) -> float { return Sleef_cinz_asinf1_u10purec(x); }, nullptr},
        {"acos", sim_Acos, [](float x) -> float { return Sleef_cinz_acosf1_u10purec(x); }, nullptr},
        {"log", sim_Log, [](float x) -> float { return Sleef_cinz_logf1_u10purec(x); }, nullptr},
    };
    auto same = [](float a, float b) {
        return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b) || (std::isnan(a) && std::isnan(b));
    };
    for (const Case& c : cases) {
        uint32_t differ = 0, first = 0;
        for (uint64_t bits = 0; bits < (1ull << 32); bits += 4 * 9973) {
            float x[4], v[4];
            for (int k = 0; k < 4; ++k)
                x[k] = v[k] = std::bit_cast<float>(uint32_t(bits + uint64_t(k) * 9973));
            if (c.four)
                c.four(v);
            for (int k = 0; k < 4; ++k) {
                const float want = c.scalar(x[k]);
                if (!same(c.sim(x[k]), want) || (c.four && !same(v[k], want))) {
                    if (differ++ == 0)
                        first = std::bit_cast<uint32_t>(x[k]);
                }
            }
        }
        EXPECT_EQ(differ, 0u) << c.name << ", first at bits " << std::hex << first;
    }
    // The eight-value calls (one AVX call where the processor has AVX, two
    // SSE2 ones elsewhere) give each lane the four-value call's bits.
    struct Eight {
        const char* name;
        void (*eight)(float*);
        void (*four)(float*);
    };
    for (const Eight& c : {Eight{"sin", sim_Sin8, sim_Sin4}, Eight{"cos", sim_Cos8, sim_Cos4},
                           Eight{"atan", sim_Atan8, sim_Atan4}, Eight{"exp", sim_Exp8, sim_Exp4}}) {
        uint32_t differ = 0, first = 0;
        for (uint64_t bits = 0; bits < (1ull << 32); bits += 8 * 9973) {
            float x[8], v[8];
            for (int k = 0; k < 8; ++k)
                x[k] = v[k] = std::bit_cast<float>(uint32_t(bits + uint64_t(k) * 9973));
            c.eight(v);
            c.four(x);
            c.four(x + 4);
            for (int k = 0; k < 8; ++k)
                if (!same(v[k], x[k]) && differ++ == 0)
                    first = uint32_t(bits + uint64_t(k) * 9973);
        }
        EXPECT_EQ(differ, 0u) << c.name << " in eight lanes, first at bits " << std::hex << first;
    }
    // Two-argument forms over a grid of ordinary and edge values.
    const float values[] = {0.0f, -0.0f, 1e-30f, 0.001f, 0.5f, 1.0f, 1.5f, 3.14159f, 10.0f, 1e6f, -0.5f, -2.0f, -1e6f,
                            INFINITY};
    for (float y : values) {
        for (float x : values) {
            EXPECT_TRUE(same(sim_Atan2(y, x), Sleef_cinz_atan2f1_u10purec(y, x))) << y << ", " << x;
            EXPECT_TRUE(same(sim_Pow(std::fabs(y), x), Sleef_cinz_powf1_u10purec(std::fabs(y), x))) << y << ", " << x;
        }
    }
}

// The remainder without the library call gives the library's bits: for the
// ripple's periods and others, over every 9973rd float (every exponent and
// sign, near and far multiples of the period, the NaNs and infinities) and
// at the exact multiples, where the rounded quotient is the one that errs.
TEST(SimMath, RemainderGivesTheLibraryBits)
{
    auto same = [](float a, float b) {
        return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b) || (std::isnan(a) && std::isnan(b));
    };
    const float periods[] = {0.2f, 0.8f, 1.0f, 3.0f, 0.001f, 1e-30f, 7.5e6f, -0.2f, 0.0f, INFINITY};
    for (float y : periods) {
        uint32_t differ = 0;
        float first = 0.0f;
        auto check = [&](float x) {
            if (!same(sim_Fmod(x, y), std::fmod(x, y)) && differ++ == 0)
                first = x;
        };
        for (uint64_t bits = 0; bits < (1ull << 32); bits += 9973)
            check(std::bit_cast<float>(uint32_t(bits)));
        for (int k = -100000; k <= 100000; ++k)
            for (float x : {float(k) * y, std::nextafter(float(k) * y, 0.0f), std::nextafter(float(k) * y, INFINITY)})
                check(x), check(-x);
        EXPECT_EQ(differ, 0u) << "period " << y << ", first at " << first;
    }
}

} // namespace
