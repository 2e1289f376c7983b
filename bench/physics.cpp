// The physics grid (tests/support/physics_grid.h) for 10,000 steps: the time
// per car and step, and the hash of the state at the end (the same in every
// build).
#include "support/physics_grid.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>

int main()
{
    constexpr uint32_t kSteps = 10000;
    static PhysicsGrid grid;
    if (!grid.start())
        return 1;
    const auto start = std::chrono::steady_clock::now();
    for (uint32_t s = 0; s < kSteps; ++s)
        grid.step();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("physics hash: %016" PRIx64 "\n", grid.hash());
    std::printf("physics: %.2f us per car-step (target 6.5)\n", seconds * 1e6 / (double(kSteps) * PHY_MAX_CARS));
    return 0;
}
