// Cars against cars, tested pair by pair once all cars have moved in a step:
// bounding spheres first, then the corner points of each car against the
// other's ten-plane hull. Overlapping cars are pushed apart (never upwards)
// and get an equal and opposite impulse; both keep a crash record. Against
// a network car put where its received states say, the car simulated here
// takes the whole push and knock, along the road only.
#pragma once
#include "physics/car.h"

enum : uint32_t {
    PHY_NO_DEPTH = 10000, // no point inside: the depth a test starts from
};

// One direction of the hull test: A's points in B's hull.
struct PHY_PENETRATION {
    float centre[3]; // m, mean of the inside points, B's axes
    float push[3];   // unit, from A's origin to the centre, B's axes
    float depth;     // m, PHY_NO_DEPTH when no plane was found
    uint32_t inside; // points found inside, at most 4
};

// The depth of A's hull points in B's hull; a plane found gives B its
// contact normal in world axes.
float phy_HullPenetration(const PHY_CAR* a, PHY_CAR* b, PHY_PENETRATION* out);
// 1 when the hulls overlap; they have then been pushed apart and both
// contacts describe the touch. 0 otherwise.
uint32_t phy_CarHullTest(PHY_CAR* a, PHY_CAR* b);
// The whole test of one pair, with the impulse and the crash records.
void phy_CarCarCollide(PHY_CAR* a, PHY_CAR* b, float dt);
// Every pair of the cars in order (0-1, 0-2, ..., 1-2, ...), as
// phy_CarCarCollide on each, skipping the pairs that are far apart.
void phy_CarsCollide(PHY_CAR* cars, uint32_t count, float dt);
// Ages the car's crash record by one step: once no knock has come for
// PHY_CRASH_QUIET_STEPS the contact is over and the record (both slots)
// cleared. Run once per physics step after the damage step has read it.
void phy_CrashRecordAge(PHY_CAR* car);
