// The four tyres of one body step (physics/body.cpp), in order, summing into
// the body's force, torque and load moment; each wheel's spin takes its
// tyre's force back.
#pragma once
#include "physics/car.h"

#include <cstdint>

// states: the wheels' grip nibbles of the last step (wheel 0 lowest).
void phy_WheelLoop(PHY_CAR* car, uint32_t mode, float dt, uint32_t states);
