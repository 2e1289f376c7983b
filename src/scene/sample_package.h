// One package file of the sample data: where it goes in the game folder and
// its members. Apart from the scene's own sample packages (which draw their
// pictures with the renderer), so that the simulation's samples can name it.
#pragma once
#include "shell/package_build.h"

#include <string>
#include <vector>

struct SamplePackage {
    std::string path; // in the game folder, "Data/Objects/Car01A.PDO"
    std::vector<PackageMember> members;
};
