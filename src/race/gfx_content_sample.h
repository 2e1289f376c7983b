// The sample track's light maps, made with the light map's own writer.
#pragma once
#include <cstdint>
#include <vector>

// "Track01.Light": one entry for each of the sample oval's 40 segments, full
// light, every other ten segments a little shaded.
std::vector<uint8_t> content_SampleLightMap();
