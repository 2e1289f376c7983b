// The physics grid (tests/support/physics_grid.h) for 10,000 steps: the time
// per car and step, and the hash of the state at the end (the same in every
// build).
#include "support/physics_grid.h"
#include "bench_help.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <time.h>

namespace {

// The thread's own processor time: on a loaded machine the wall clock also
// counts the time other programs held the core.
double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

} // namespace

constexpr char kUsage[] =
    "usage: bench_physics\n"
    "The physics grid for 10,000 steps: the time per car and step (target 1.5 us) and the\n"
    "hash of the state at the end, the same in every build. No arguments.\n";

int main(int argc, char** argv)
{
    if (help_Answer(argc, argv, kUsage,
                    {kHelpMediaVariables, kHelpClockVariables, kHelpSettingsVariables, kHelpStartClockVariables}))
        return 0;
    constexpr uint32_t kSteps = 10000;
    static PhysicsGrid grid;
    if (!grid.start())
        return 1;
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = threadSeconds();
    for (uint32_t s = 0; s < kSteps; ++s)
        grid.step();
    const double cpu = threadSeconds() - cpuStart;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double carSteps = double(kSteps) * double(uint32_t(PHY_MAX_CARS));
    std::printf("physics hash: %016" PRIx64 "\n", grid.hash());
    std::printf("physics: %.2f us per car-step (target 1.5; %.2f us of its own processor time)\n",
                seconds * 1e6 / carSteps, cpu * 1e6 / carSteps);
    return 0;
}
