// The sample game folder for in-process tests: written by the sample-data
// builder's library once per test program and copied wherever a test wants
// it, so a suite of tests pays for the writing once.
#pragma once
#include <filesystem>

// Fills `folder` (made when missing) with the sample game folder; false when
// it could not be written or copied.
bool copySampleGameFolder(const std::filesystem::path& folder);
