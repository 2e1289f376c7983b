// A small scene for the scene tests: an object going round a closed motion,
// a child riding on it, and a light.
#pragma once
#include <cstdint>
#include <vector>

extern const char SCENE_SAMPLE_FILE[]; // "Data\Scenes\001.ZQS"

std::vector<uint8_t> scene_SampleScene();
