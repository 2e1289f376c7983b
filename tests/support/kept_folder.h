// Folders that test processes share under the build folder: what is costly
// to make and the same every time (the sample game folder, a recorded run)
// is made by the first process that needs it while the others wait on a
// lock, and kept for later processes as long as what it was made from has
// not changed.
#pragma once
#include <filesystem>
#include <functional>
#include <string>

// The folder `name` under the build folder, where a test leaves what people
// may want to look at after it (pictures of a run, the texts of its
// screens): wherever the test program was started from, nothing lands in
// the source tree.
std::filesystem::path buildOutputFolder(const std::string& name);

// Size and modification time of the file: a program rebuilt changes it.
std::string fileStamp(const std::filesystem::path& file);

// Runs `use` on the kept folder `name` (under the build folder) made from
// `key`: when the key recorded beside it differs, the folder is emptied and
// `make` fills it first (false with the reason in *why when it could not).
// No process remakes the folder while another uses it. False, with *why,
// when the folder could not be made or `use` failed.
bool withKeptFolder(const std::string& name, const std::string& key,
                    const std::function<bool(const std::filesystem::path&, std::string* why)>& make,
                    const std::function<bool(const std::filesystem::path&)>& use, std::string* why);
