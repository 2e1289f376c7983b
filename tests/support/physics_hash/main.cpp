// Runs the physics grid for a number of steps (default 10000) and prints the
// state hash. The test build makes it twice, once with the simulation code
// unoptimised, and the two must print the same.
#include "support/physics_grid.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    const long steps = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 10000;
    if (steps < 0)
        return 2;
    static PhysicsGrid grid; // the car table is large
    if (!grid.start())
        return 1;
    for (long s = 0; s < steps; ++s)
        grid.step();
    std::printf("physics hash: %016" PRIx64 "\n", grid.hash());
    return 0;
}
