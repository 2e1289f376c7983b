// Small questions about a car that several physics steps ask.
#pragma once
#include "physics/car.h"
#include "scene/objects.h"

// An undriven wheel: the rear pair of a front-driven car, the front pair of
// a rear-driven one; every wheel of an all-wheel drive is driven.
inline bool phy_WheelUndriven(uint32_t driveType, uint32_t wheel)
{
    const bool front = wheel < 2;
    return (driveType == 0 && !front) || (driveType == 1 && front);
}

// The body's transform, or null when the car has no body object.
inline TMAT3* phy_BodyMatrix(const PHY_CAR& car)
{
    return car.dyn.bodyTransform ? car.dyn.bodyTransform : ge_ObjectGetMatrixPointer(car.dyn.bodyObject);
}

// Whether a wheel touched the ground in the last ground query.
inline bool phy_WheelTouching(const PHY_DYNAMICS& d, uint32_t wheel) { return (d.controlFlags >> (16 + wheel)) & 1u; }

// The suspension travel: the ray runs from the mount this far down.
inline float phy_WheelTravel(const PHY_WHEEL& w) { return w.tyreValue; }
