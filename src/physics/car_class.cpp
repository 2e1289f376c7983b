/*
 * Sorts car models into three classes and works out a car's theoretical top speed in m/s. The
 * class picks the rev limit, the wheel radius and whether track or car ratios count. phy_TopSpeed
 * checks the record itself, then runs the longest gear at the rev limit; drag and engine power
 * play no part.
 */
#include "physics/car_class.h"

#include <cmath>

namespace {

constexpr float kFullTurn = 6.2831855f;

float dataWord(const CarDataRecord* data, uint32_t index) { return data->word[index].f; }

bool positiveFinite(float v) { return std::isfinite(v) && v > 0.0f; }

} // namespace

uint32_t phy_CarClassOf(uint32_t carModelId)
{
    // Models 19, 20, 36 and 37 fall in classes 0, 1, 1 and 2.
    if (carModelId < 20)
        return 0;
    return carModelId < 37 ? 1 : 2;
}

// Halves and inverts the deviation from 1: 0.8 gives 1.1, so a larger set-up value lengthens the
// gear.
float phy_GearFactor(float s) { return 1.0f - (s - 1.0f) * 0.5f; }

bool phy_DataUsable(const CarDataRecord* data)
{
    // The gear bound keeps phy_TopSpeed's reads inside words 106..111 and the six track ratios.
    const uint32_t gears = data->word[CARDATA_GEAR_COUNT].u;
    if (gears < 1 || gears > PHY_GEARS || data->word[CARDATA_DRIVE_TYPE].u > 2)
        return false;
    if (!positiveFinite(dataWord(data, CARDATA_MASS)))
        return false;
    for (uint32_t i = 0; i < 3; ++i)
        if (!positiveFinite(dataWord(data, CARDATA_INERTIA + i)))
            return false;
    return positiveFinite(dataWord(data, CARDATA_TYRE_FRONT)) && positiveFinite(dataWord(data, CARDATA_TYRE_FRONT + 1));
}

float phy_RevLimit(uint32_t carClass) { return carClass == 0 ? 8450.0f : carClass == 1 ? 6750.0f : 17950.0f; }

float phy_WheelRadius(uint32_t carClass) { return carClass >= 2 ? 0.28f : 0.33f; }

float phy_TopSpeed(const CarDataRecord* data, uint32_t carModelId, const float trackGears[PHY_GEARS])
{
    if (!data || !trackGears || !phy_DataUsable(data))
        return 0.0f;
    const uint32_t carClass = phy_CarClassOf(carModelId);
    const uint32_t gears = data->word[CARDATA_GEAR_COUNT].u;
    const uint32_t drive = data->word[CARDATA_DRIVE_TYPE].u;
    // The set-up's factor 1.2 gives the longest gear, gearFactor 0.9.
    const float longest = phy_GearFactor(1.2f);
    float lowest = 0.0f;
    // Keeps the smallest positive ratio, which turns the wheels fastest; 0 means none found yet.
    auto take = [&lowest](float ratio) {
        if (std::isfinite(ratio) && ratio > 0.0f && (lowest == 0.0f || ratio < lowest))
            lowest = ratio;
    };
    for (uint32_t g = 1; g <= gears; ++g)
        take(longest * 1.025f * (carClass == 0 ? trackGears[g - 1] : dataWord(data, CARDATA_RATIO_REVERSE + g)));
    // A human's sixth gear as setTopGears makes it.
    if (gears == PHY_GEARS && (drive == 0 || (drive == 1 && carClass == 0)))
        take(longest * trackGears[PHY_GEARS - 1]);
    else if (gears == PHY_GEARS && drive == 2)
        take(longest * 1.0125f * trackGears[PHY_GEARS - 1]);
    if (lowest == 0.0f)
        return 0.0f;
    // Engine turns per second divided by the total reduction.
    const float wheelTurns = phy_RevLimit(carClass) / 60.0f / (PHY_FINAL_DRIVE * lowest);
    return wheelTurns * phy_WheelRadius(carClass) * kFullTurn;
}

