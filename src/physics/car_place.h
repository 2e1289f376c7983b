// Putting cars down: on the start grid, on their driving line after a reset,
// and the car's attachment points in world axes for lights, effects and sound.
// The line queries go through the computer drivers' hooks (physics.h): while
// those are unset no car is placed.
#pragma once
#include "physics/car.h"

#include <cstdint>

// Two abreast along the race's main line, behind the start distance (m):
// rows rowSpacing apart, odd grid places stagger further back and on the
// other side. Writes the car's grid position and the heading there.
void phy_CarPlaceOnGrid(PHY_CAR* car, uint32_t gridIndex, float startDistance, float rowSpacing, float sideOffset,
                        float stagger);
// Stands the car still on its grid position, facing the way the race runs
// there, with every collision-map query of the car started again: how the
// race's set-up puts the cars on the grid once it has laid them out.
void phy_CarStandOnGrid(PHY_CAR* car);
// The body's axes (and the forward and right axes turned by the front
// steering angle) and the data record's attachment points in world axes.
void phy_CarPointsUpdate(PHY_CAR* car);
// Stands the car still on its line at its line distance, heading along the
// line, 1.6 m inside the wider half of the track, and refreshes every
// collision-map query of the car.
void phy_CarPlaceOnPath(PHY_CAR* car, uint32_t unused);
