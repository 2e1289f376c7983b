#include "physics/car_sample.h"

#include "physics/car.h"

#include <cstdio>

std::vector<uint8_t> cardata_SampleTable()
{
    CarDataRecord cars[CARDATA_SAMPLE_COUNT] = {};
    for (uint32_t i = 0; i < CARDATA_SAMPLE_COUNT; ++i) {
        PhyWord* w = cars[i].word;
        w[1].u = 6;                            // gears
        w[2].u = i;                            // drive type
        w[3].f = 0.0f;                         // no turbo
        w[100].f = 900.0f + 100.0f * float(i); // mass, kg
    }
    return cardata_WriteTable(cars, CARDATA_SAMPLE_COUNT);
}

std::vector<uint8_t> driver_SampleTable()
{
    DriverEntry drivers[DRIVER_SAMPLE_COUNT] = {};
    for (uint32_t i = 0; i < DRIVER_SAMPLE_COUNT; ++i) {
        std::snprintf(drivers[i].name, sizeof drivers[i].name, "Driver %02u", i + 1);
        drivers[i].speed = uint8_t(40 + i * 3); // 40..100: the season spreads need at most 105
        drivers[i].aggression = uint8_t(100 + i * 7);
    }
    return driver_WriteTable(drivers, DRIVER_SAMPLE_COUNT);
}
