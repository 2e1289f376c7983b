// Whole-file reading and writing for the picture loaders' path forms. It goes
// through the C runtime until the game's file handler class is there.
#pragma once
#include <cstdint>
#include <vector>

// The whole file, or false with "Can't open file" and the path reported.
bool picture_ReadFile(const char* path, std::vector<uint8_t>& out);
// Creates or replaces the file; false with the path reported.
bool picture_WriteFile(const char* path, const std::vector<uint8_t>& bytes);
