// Prints one hash over the simulation's transcendental functions on a table
// of inputs. Run it on two machines (or under GLIBC_TUNABLES that hide FMA
// and AVX2) and compare: a replay or a network race only stays together when
// the two print the same.
#include "foundation/program_help.h"
#include "foundation/sim_math.h"

#include <bit>
#include <cstdint>
#include <cstdio>

namespace {

const char kUsage[] = "usage: simhash\n"
                      "Prints one hash over the simulation's transcendental functions on a table of inputs:\n"
                      "two machines that print the same keep a replay or a network race together.\n";

uint64_t s_hash = 14695981039346656037ull;

void mix(float value)
{
    uint32_t bits = std::bit_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) {
        s_hash ^= bits & 0xFF;
        s_hash *= 1099511628211ull;
        bits >>= 8;
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (help_Answer(argc, argv, kUsage))
        return 0;
    if (argc > 1)
        return help_Refuse(kUsage);
    // Values where processors with and without FMA part in glibc's last bit,
    // then a sweep over the ranges the car and prop steps use.
    const float edges[] = {17.278744f, 32.564632f, 0.5f, -3.1415927f, 1e-7f, 88.0f, -87.0f, 1.0e4f};
    for (float x : edges) {
        mix(sim_Sin(x));
        mix(sim_Cos(x));
        mix(sim_Exp(x));
    }
    for (int i = -4000; i <= 4000; ++i) {
        const float x = float(i) * 0.0123457f;
        mix(sim_Sin(x));
        mix(sim_Cos(x));
        mix(sim_Tan(x));
        mix(sim_Atan(x));
        mix(sim_Atan2(x, 1.5f - x));
        mix(sim_Exp(x * 0.2f));
        mix(sim_Log(x * x + 0.01f));
        mix(sim_Pow(x * x + 0.5f, 0.75f));
        const float unit = float(i) / 4000.0f;
        mix(sim_Asin(unit));
        mix(sim_Acos(unit));
    }
    std::printf("%016llx\n", static_cast<unsigned long long>(s_hash));
    return 0;
}
