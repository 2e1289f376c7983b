// The car physics' fields that the computer drivers read, in one place: the
// body's position and axes, the speed and the drivetrain.
#pragma once
#include "physics/car.h"
#include "scene/records.h"

namespace ai_detail {

// The body's transform; null while the car has no body object.
inline const TMAT3* bodyTransform(const PHY_CAR* car) { return car->dyn.bodyTransform; }

// The body position (m); the origin while the car has no body.
inline void bodyPosition(const PHY_CAR* car, float* out)
{
    const TMAT3* t = bodyTransform(car);
    out[0] = t ? t->position.x : 0.0f;
    out[1] = t ? t->position.y : 0.0f;
    out[2] = t ? t->position.z : 0.0f;
}

inline float speedKmh(const PHY_CAR* car) { return car->dyn.speedKmh; }
inline uint32_t driveType(const PHY_CAR* car) { return car->dyn.driveType; }

} // namespace ai_detail
