/*
 * Takes the wheels-down state from bits 16 to 19 of controlFlags: the query turns it into an
 * all-four-down flag, the step into a count for phy_TyreForces.
 */
#include "physics/net_car.h"

#include "foundation/error_reporter.h"
#include "physics/body.h"

void phy_NetCarGroundQuery(PHY_CAR* car, uint32_t, uint32_t)
{
    if (!car) {
        LOG_NULL_ARG();
        return;
    }
    if (!car->dyn.bodyTransform)
        return;
    // The received wheel types say which wheels are down.
    const uint32_t down = (car->dyn.controlFlags >> 16) & 0xFu;
    phy_BodyPointsQuery(car, 1, down == 0xFu, 1);
}

uint32_t phy_NetCarStep(PHY_CAR* car, float dt, uint32_t)
{
    if (!car) {
        LOG_NULL_ARG();
        return 0;
    }
    // The negated comparison also turns away a NaN dt, which dt <= 0 would let through.
    if (!(dt > 0.0f) || !car->dyn.bodyTransform)
        return 0;
    phy_ContactSoundBegin(car);
    uint32_t touching = 0;
    for (uint32_t i = 0; i < PHY_WHEELS; ++i)
        touching += (car->dyn.controlFlags >> (16 + i)) & 1u;
    return phy_TyreForces(car, dt, touching);
}
