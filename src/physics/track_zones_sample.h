// The sample oval's track zones, written as a LightWave object.
#pragma once
#include <cstdint>
#include <vector>

// "trackzone.lwo": pit lane entry ("pitstart", x 48..56, z -80..-70) and exit
// ("pitend", z 70..80) and a "reset" quad on the infield, and a "blackflag"
// triangle beside the start straight.
std::vector<uint8_t> zone_SampleObject();
