// What a race director is told of cars and tracks, from the sample data as
// the dedicated server reads the game's: each car's top speed and its
// figures as a point mass on the sample gear table, and the sample track
// table's start line and grid for either way round. Shared by the server's
// loopback races and the server bench.
#pragma once
#include "foundation/memory.h"
#include "physics/car_class.h"
#include "physics/car_sample.h"
#include "physics/telemetry_sample.h"
#include "server/director.h"
#include "server/grid.h"
#include "server/pace.h"
#include "shell/track_table.h"
#include "shell/track_table_sample.h"

#include <cstdint>
#include <vector>

inline void sample_DirectorRules(DirectorSettings* rules)
{
    rules->carTopSpeed = [](uint32_t car, uint32_t, void*) {
        const CarDataRecord data = cardata_SampleCar(car);
        return double(phy_TopSpeed(&data, car, tm_SampleRatios));
    };
    rules->carPace = [](uint32_t car, uint32_t, PaceCar* out, void*) {
        const CarDataRecord data = cardata_SampleCar(car);
        return pace_CarOf(&data, car, tm_SampleRatios, out);
    };
    rules->gridStart = [](uint32_t track, bool reverse, GridStart* out, void*) {
        const std::vector<uint8_t> table = track_SampleTable();
        uint32_t count = 0;
        TrackEntry* tracks = track_ReadTable(table.data(), table.size(), &count);
        const bool read = tracks && track < count &&
                          grid_StartOf(tracks[track].modeBlock[reverse ? 1 : 0], TRACK_MODE_BLOCK_SIZE, out);
        mem_Free(tracks);
        return read;
    };
}
