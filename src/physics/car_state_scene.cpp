/*
 * Reads the position of the car's body object from the scene and passes it to
 * phy_CarStatePackFromCarAt, which writes the record.
 */
#include "physics/car_state.h"

#include "foundation/error_reporter.h"
#include "scene/objects.h"

uint32_t phy_CarStatePackFromCar(uint8_t* out, size_t capacity, const PHY_CAR* car, uint32_t format)
{
    if (!car) {
        LOG_NULL_ARG();
        return 0;
    }
    GE_VECTOR p{};
    ge_ObjectGetPosition(car->dyn.bodyObject, &p);
    const float position[3] = {p.x, p.y, p.z};
    return phy_CarStatePackFromCarAt(out, capacity, car, position, format);
}
