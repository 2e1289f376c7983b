// Where the four wheel objects of a car are drawn: at their mounts, hanging
// by the suspension, tilted by the set-up's camber, turned by its toe and the
// shown steering, rolled by the shown spin. Display only: nothing the
// physics steps read changes.
#pragma once
#include "physics/car.h"

// Once per drawn frame (dt in s); dt = 0 rebuilds the transforms from the
// angles as they are.
void phy_WheelPoseUpdate(PHY_CAR* car, float dt);
