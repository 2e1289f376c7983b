// A fresh race set-up whose track, car and driver tables are a test's own
// arrays, each counted in full.
#pragma once
#include "race/race_setup.h"
#include "race/race_setup_detail.h"

#include <cstddef>
#include <cstdint>

template <size_t Tracks, size_t Cars, size_t Drivers>
void resetRaceSetup(const TrackEntry (&tracks)[Tracks], const CarDataRecord (&cars)[Cars],
                    const DriverEntry (&drivers)[Drivers])
{
    RaceSetup = RaceSetupBlock{};
    RaceSetup.Tracks = tracks;
    RaceSetup.TrackCount = uint32_t(Tracks);
    RaceSetup.CarData = cars;
    RaceSetup.CarDataCount = uint32_t(Cars);
    RaceSetup.Drivers = drivers;
    RaceSetup.DriverCount = uint32_t(Drivers);
}
