/*
 * Checks two table readers against their writers: car records must write back to the exact input,
 * driver entries to an image that reads back with the same count and writes out unchanged.
 */
#include "foundation/memory.h"
#include "physics/car.h"

#include <cstdlib>

// Both tables from the same bytes; whatever reads back must write the same
// records again.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    uint32_t count = 0;
    if (CarDataRecord* cars = cardata_ReadTable(data, size, &count)) {
        if (cardata_WriteTable(cars, count) != std::vector<uint8_t>(data, data + size))
            std::abort();
        mem_Free(cars);
    }
    if (DriverEntry* drivers = driver_ReadTable(data, size, &count)) {
        // The image may differ from the input; only its own second pass must match.
        std::vector<uint8_t> image = driver_WriteTable(drivers, count);
        uint32_t again = 0;
        DriverEntry* back = driver_ReadTable(image.data(), image.size(), &again);
        if (!back || again != count || driver_WriteTable(back, again) != image)
            std::abort();
        mem_Free(back);
        mem_Free(drivers);
    }
    return 0;
}
