// Sample car and driver tables: what the sample game folder and the tests
// race with, made with the tables' own writers.
#pragma once
#include <cstdint>
#include <vector>

enum : uint32_t {
    CARDATA_SAMPLE_COUNT = 2,
    DRIVER_SAMPLE_COUNT = 18, // with the player, a full grid of 19
};

// "Data\Car\Cars.Bin": six gears, one car per drive type, 900 kg and up.
std::vector<uint8_t> cardata_SampleTable();
// "Data\Drivers\Drivers.Bin": "Driver 01" on, each a little faster and
// more aggressive than the one before.
std::vector<uint8_t> driver_SampleTable();
