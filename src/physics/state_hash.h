// One number for the simulation state of a set of cars, to compare runs
// bit for bit (builds, machines, a race and its replay). Pointers and
// display-only values are left out.
#pragma once
#include "physics/car.h"

#include <cstdint>

// FNV-1a over every car's simulation fields, in car order.
uint64_t phy_StateHash(const PHY_CAR* cars, uint32_t count);
// How many of a car's simulation fields (those hashed, and the driver's
// controls and line position) are NaN or infinite; 0 for a sound car.
uint32_t phy_CarNonFinite(const PHY_CAR& car);
