// One car's driver inputs, gearbox, engine and drivetrain for one fixed
// step: leaves the drive and brake torques on the four wheels and the air
// and gravity force for the body step.
#pragma once
#include "physics/car.h"

#include <cstdint>

// What the race flow tells the drive step about the race; the race logic
// writes it, a race start leaves it zero.
struct PHY_DRIVE_CONTEXT {
    uint32_t raceClock;    // 1/10000 s since the start; below 10000 the rpm follows the wheels smoothly
    uint32_t paceSetting;  // 0..2, the computer cars' pace
    int32_t paceReference; // progress value a computer car is measured against
    uint32_t assistFlag;   // switches the traction cut from 1/4 to 1/6 and widens the low-gear bonus
};
extern PHY_DRIVE_CONTEXT phy_Drive;

enum : uint32_t {
    PHY_BUTTON_UP = 0x02,
    PHY_BUTTON_DOWN = 0x04,
    PHY_BUTTON_CLUTCH = 0x10,
    PHY_CONTROL_CLUTCH = 0x08, // control flags: clutch open
    PHY_CONTROL_HOLD = 0x10,   // control flags: all four wheels held
    PHY_CONTROL_IDLE = 0x20,
};

// The whole step; update mode 1, 3 and 4 are the computer drivers' own
// routines, 5 racing. 1.
uint32_t phy_CarStep(PHY_CAR* car, uint32_t mode, float dt);
void phy_GearboxStep(PHY_CAR* car, uint32_t buttons, float dt);
// For the computer drivers: changes gear at once when no shift runs and
// gear is at most the gear count.
void phy_SetGear(PHY_CAR* car, uint32_t gear);

// 0..1 of full torque at the current rpm; at the rev limit it cuts the
// throttle and bounces the rpm just above the limit.
float phy_TorqueCurve(PHY_CAR* car);
float phy_EngineTorque(PHY_CAR* car, uint32_t mode);
void phy_EngineSpeedStep(PHY_CAR* car, uint32_t mode, float wheelSpeed, float throttle, float dt);
// Gravity and air in world axes into dyn.externalForce.
void phy_AirForce(PHY_DYNAMICS* dyn);
// Clears the car's accumulated forces and torques (the pit service).
void phy_ClearForces(PHY_CAR* car);
