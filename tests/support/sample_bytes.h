// Byte patterns for packing and file tests: text, noise, runs and their mix.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace sample {

std::vector<uint8_t> text(size_t size);
// Deterministic noise from a seed: does not pack.
std::vector<uint8_t> noise(size_t size, uint32_t seed = 1);
std::vector<uint8_t> run(size_t size, uint8_t value);
// Text, noise and zero runs in turns, in blocks of a few KiB.
std::vector<uint8_t> mixed(size_t size, uint32_t seed = 1);
std::vector<uint8_t> bytes(const std::string& s);

// A named data set for round-trip tables.
struct Case {
    const char* name;
    std::vector<uint8_t> data;
};
// Empty, 1 byte, text, noise, long runs and 1 MiB of mixed data.
std::vector<Case> roundTripCases();

} // namespace sample
