// The mounted CD and DVD file systems (iso9660 and udf), read from the
// kernel's mount table: where the game looks for its data disc.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace platform {

// Mount points of CD file systems in the table's order, from the text of a
// mount table (device, mount point, type, options ... a line; blanks in names
// written as octal escapes such as \040). Malformed lines are skipped.
std::vector<std::string> mounts_ParseCdRoms(const char* text, size_t size);
// The same from /proc/self/mounts, else /proc/mounts; empty when neither can
// be read.
std::vector<std::string> mounts_CdRoms();

} // namespace platform
