// Where the four wheel objects of a car are drawn: at their mounts, hanging
// by the suspension, tilted by the set-up's camber, turned by its toe and the
// shown steering, rolled by the shown spin. Display only: nothing the
// physics steps read changes.
#pragma once
#include "physics/car.h"

// Once per drawn frame (dt in s); dt = 0 rebuilds the transforms from the
// angles as they are.
void phy_WheelPoseUpdate(PHY_CAR* car, float dt);

// The angles (radians) the set-up's toe and camber steps turn and tilt the
// wheels by; a step past the last is the last.
float phy_ToeFrontAngle(uint32_t step);
float phy_ToeRearAngle(uint32_t step);
float phy_CamberAngle(uint32_t step);
