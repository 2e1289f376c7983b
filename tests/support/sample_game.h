// The sample game folder for tests: written once for all test processes
// (support/kept_folder.h) and copied wherever a test wants it, so the
// writing is paid once a build, not once a test program.
#pragma once
#include <filesystem>

// Fills `folder` (made when missing) with the sample game folder as this
// test program's own copy of the sample-data builder writes it; false when
// it could not be written or copied.
bool copySampleGameFolder(const std::filesystem::path& folder);
// Fills `folder` with the sample game folder as the mkdata program writes
// it; false when mkdata is not built or failed.
bool copyMkdataFolder(const std::filesystem::path& folder);
