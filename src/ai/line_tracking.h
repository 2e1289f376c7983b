// Each physics step, after the track order is rebuilt: where every car
// stands relative to its racing line and the track's edges, and the human
// car's tyre wear from spinning its wheels or running off the road.
#pragma once
#include "physics/car.h"

#include <cstdint>

enum : uint32_t {
    CPU_WEAR_FROM_MODE = 2, // steps of a lower mode (before the race runs) wear nothing
    CPU_WEAR_FLAG = 0x40,   // physics flag: wear outputs present
    CPU_SPIN_SURFACE = 1,   // the surface kind on which spinning wheels wear
};

// The mode of the physics step under way (0..5), which the wear reads as the
// race state; the car update sets it before the cars are stepped.
void cpu_SetStepMode(uint32_t mode);
uint32_t cpu_StepMode();

void cpu_PathPositionUpdate(PHY_CAR* car, float dt);
void cpu_WheelSurfaceWearUpdate(PHY_CAR* car, float dt);
