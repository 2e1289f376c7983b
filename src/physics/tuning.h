// The car simulation's named tuning constants and its own random numbers.
// The constants are reset to their defaults every time a car is set up, so
// an edit through the table lasts until the next race load.
#pragma once
#include "physics/car.h"

#include <cstdint>

enum : uint32_t {
    PHY_TWEAK_COUNT = 35,
    PHY_TWEAK_NAME_SIZE = 16,
    PHY_RAND_SEED = 0x35928383, // every race start, so a race and its replay draw alike
};

struct PHY_TWEAK {
    char name[PHY_TWEAK_NAME_SIZE];
    float* value;
    float defaultValue;
};

struct PHY_TUNING {
    float wheelScale;   // steering gain
    float dummy3;       // kept for the table; nothing reads it
    float wheelInertia; // 1 / (kg m^2) of a wheel's spin
    float expK;
    float rollK; // rolling drag of a driven wheel
    float engineF;
    float vDummy1[3];
    float dummy4, dummy5, dummy6, dummy7;
    float momentXDist; // load transfer of the lateral moment
    float momentZDist; // load transfer of the longitudinal moment
    float twStaSteer, twKinSteer, twStaMY, twMaxMom, twMomLimStart, twMomLimScale;
    float staticSlipAngF, staticSlipAngR;
    float dummy1, dummy2, nSteps;
    float steerTweak;
    float tireRelaxK;
    float alignMomScale;
    float latPosK, longPosK, latNegK, longNegK;
};

// The six constants named TW..., each times the yaw inertia of the last car
// set up: the first three for the tyre model, the rest for the computer drivers.
struct PHY_TW_SCALED {
    float staSteer, kinSteer, staMY, maxMom, momLimStart, momLimScale;
};

extern PHY_TUNING phy_Tune;
extern PHY_TW_SCALED phy_TwScaled;

// Builds the table over the car's dynamics (AirKZY and AirKZZ are its own),
// writes every default and the scaled copies; 1.
uint32_t phy_InitTweak(PHY_DYNAMICS* dyn);
// The table as the last phy_InitTweak built it.
const PHY_TWEAK* phy_TweakTable();

void phy_SeedRand(uint32_t seed);
uint32_t phy_Rand(); // 0..32767
