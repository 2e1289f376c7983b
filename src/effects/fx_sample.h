// The effect pictures of the sample game folder, drawn in code and encoded
// by the TGA writer: what the race set-up loads for the sample track's
// location, dry and wet.
#pragma once
#include "shell/package_build.h"

#include <vector>

// Adds the pictures to the main package's members; false when one cannot be
// encoded.
bool fx_AddSampleMembers(std::vector<PackageMember>& members);
