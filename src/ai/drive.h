// The computer drivers' routines: once per physics step each turns the line
// tracking into the car's steering, throttle and brake, copies them into the
// car's controls and runs the car's simulation step. The car update picks
// the routine by the step mode: the racing driver (cpu_Drive) in modes 0, 2
// and 5, the grid-slot approach in mode 1, the two files in mode 3 and the
// guided human car in mode 4.
#pragma once
#include "physics/car.h"

#include <cstdint>

// What a routine runs once its outputs are set, and the zone query it asks
// about the pit lane. The car physics by default; the tests put in a step
// that moves nothing, so one step shows the routine's decisions alone.
struct CPU_SIMULATION {
    void (*checkRaceFinish)(PHY_CAR* car);
    uint32_t (*carStep)(PHY_CAR* car, uint32_t mode, float dt);
    void (*dynamicsStep)(PHY_CAR* car, uint32_t control, float dt, uint32_t mode);
    void (*clearForces)(PHY_CAR* car);
    uint32_t (*zoneFind)(float x, float z, uint32_t mask);
};
// Null puts the car physics back.
void cpu_SetSimulation(const CPU_SIMULATION* simulation);

// Each takes the car, the step mode, the step (s), the car's grid index
// (its lowest bit picks the side of the files and the revving wave) and the
// control argument handed to a computer car's dynamics step.
void cpu_Drive(PHY_CAR* car, uint32_t mode, float dt, uint32_t index, uint32_t control);
void cpu_DriveMode1(PHY_CAR* car, uint32_t mode, float dt, uint32_t index, uint32_t control);
void cpu_DriveMode3(PHY_CAR* car, uint32_t mode, float dt, uint32_t index, uint32_t control);
void cpu_DriveMode4(PHY_CAR* car, uint32_t mode, float dt, uint32_t index, uint32_t control);
