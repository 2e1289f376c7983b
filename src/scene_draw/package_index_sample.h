// The sample scene data the sample-data builder writes: the oval track's
// world packages, the car and cockpit packages, and the horizon and sky
// pictures of the main package.
#pragma once
#include "scene/sample_package.h"
#include "shell/package_build.h"

#include <string>
#include <vector>

// The oval (straights of 120 m along z at x = +40 and -40, half circles of
// radius 40 m around (0, +-60), 12 m wide, flat at y = 0, with the pit lane's
// road beside the start straight, scene/sample_oval.h) on a 4 x 4 grid of
// 64 m cells over x, z in [-128, 128], in both track variants, dry and rain; the car
// "Car01A.PDO" with its damage and corner members; the cockpit "inside01.PDO";
// the wheels "tarmac_t0001.pdo" in three levels.
std::vector<SamplePackage> pi_SamplePackages();
// Members of the main package: the horizons (dry and rain), the dry sky's sets 0 to 4 and
// the rain sky's sets 0 to 2 (all alike).
std::vector<PackageMember> pi_SampleMainMembers();

// The parts on their own, for tests.
std::vector<uint8_t> pi_SampleTrackWorld(uint32_t light); // the whole image of light 1 to 4
enum : uint32_t {
    PI_SAMPLE_CAR_LEVELS = 4,
};
