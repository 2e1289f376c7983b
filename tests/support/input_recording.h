// Input recordings for whole-loop tests: frames of nothing, then a key of the
// first keyboard goes down in the last frame.
#pragma once
#include <vector>

// Escape goes down in the last frame.
std::vector<unsigned char> escapeRecording(int frames = 4);
// Left Alt goes down in the last frame but one, F4 with it held in the last:
// the quit combination.
std::vector<unsigned char> quitRecording(int frames = 4);
