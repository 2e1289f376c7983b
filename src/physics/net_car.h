// Cars driven on another machine: their state arrives over the network and
// is put in place each step, so they run no drivetrain or tyres here. They
// still meet the world: their body points are tested against the collision
// map, and walls and scraping slow them and leave crash records as for any
// other car.
#pragma once
#include "physics/car.h"

#include <cstdint>

// The body points against the race's collision map; sets the contact block.
// Each point's query first finds its sector again when the car has jumped
// away from it. The update mode and frame parity do not change the queries.
void phy_NetCarGroundQuery(PHY_CAR* car, uint32_t mode, uint32_t parity);
// The body contact step on the network car's own state: scraping slows it,
// a touch pushes it out and knocks it back. 1 when the body touched the
// world in this step, 0 otherwise (also for dt <= 0, which changes nothing).
uint32_t phy_NetCarStep(PHY_CAR* car, float dt, uint32_t parity);
