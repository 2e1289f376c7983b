// Writes a whole PDI package from a list of members in one go: what the
// sample-data builder and the tests use to make packages the game reads.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct PackageMember {
    std::string path;          // game form, "Data\Car\Cars.Bin"
    std::vector<uint8_t> data; // stored as it is (neither packed nor encrypted)
};

// Replaces any file of that name. Every member gets the same time (seconds
// since 1970), so the same members always give the same bytes. True, or false with
// the reason reported.
bool package_Write(const char* name, const std::vector<PackageMember>& members, uint32_t time);

// Bytes of a text, without terminator.
std::vector<uint8_t> package_TextBytes(const std::string& text);
