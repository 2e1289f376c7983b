// Sample car and driver tables: what the sample game folder and the tests
// race with, made with the tables' own writers.
#pragma once
#include "physics/car.h"

#include <cstdint>
#include <vector>

enum : uint32_t {
    CARDATA_SAMPLE_COUNT = 40, // ids 0-19 class 0, 20-36 class 1, 37-39 class 2
    // Championships of four-session weekends race drivers 0-18, of three
    // sessions drivers 20-36, each on the car of its number.
    DRIVER_SAMPLE_COUNT = 37,
};

// One sample car: six gears, 1000 kg, drive type id % 3, the body model
// "Car01A.PDO" on tyre 1, wheel 0 at the front left (-0.78, 0, 1.3), twelve
// body points inside ten hull planes, attachment points for lights and effects.
CarDataRecord cardata_SampleCar(uint32_t id);
// Overrides words of every record from an "index=value,..." list (the tuning
// tools' switch); items without "=" or with an index past the record are
// skipped. The number of items applied to each record.
uint32_t cardata_OverrideWords(CarDataRecord* cars, uint32_t count, const char* list);
// "Data\Car\Cars.Bin": the forty sample cars.
std::vector<uint8_t> cardata_SampleTable();
// "Data\Drivers\Drivers.Bin": "Driver 01" on; within each championship's
// range each is a little faster and more aggressive than the one before.
std::vector<uint8_t> driver_SampleTable();
