// Input recordings for whole-loop tests: frames of nothing, then the first
// keyboard's Escape goes down in the last frame.
#pragma once
#include <vector>

std::vector<unsigned char> escapeRecording(int frames = 4);
