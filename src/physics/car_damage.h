// Lasting damage from knocks: the body model dented around the point of
// impact (every level of detail moves toward the model's dented vertex
// positions), damage bits for parts of the body, and on hard knocks a
// mechanical fault drawn at random (steering pull, engine, gearbox) that the
// drivetrain step then applies and announces.
#pragma once
#include "physics/car.h"

#include <cstdint>

enum : uint32_t {
    PHY_DAMAGE_NONE = 0,
    PHY_DAMAGE_BODY_ONLY = 1,
    PHY_FAULT_STEERING = 0x01,
    PHY_FAULT_ENGINE = 0x08,
    PHY_FAULT_GEARBOX = 0x10,
};

// Once per physics step for every car, after the car-against-car contacts.
// The index is the car's place in the race's car table.
void phy_CarDamageStep(PHY_CAR* car, uint32_t index);
