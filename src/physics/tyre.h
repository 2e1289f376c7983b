// The tyre: load-sensitive saturation curves per direction, blended by
// normalised slip, and the wheel's spin under brake and drive torque.
// Every function is pure apart from phy_WheelSpinStep, so wheels can be
// evaluated in any order and the results depend only on the inputs.
#pragma once
#include "physics/car.h"

#include <cstdint>

enum : uint32_t {
    TYRE_LOAD_ROWS = 20, // one per 500 N
};

// The curve parameters at one load: slip normalisers P0 and P1, the
// lateral peak scale P2 and the longitudinal peak scale P3.
struct TYRE_PARAMS {
    float p[4];
};

// What one combined-slip evaluation gives the wheel loop.
struct TYRE_FORCES {
    float slipRatio; // equivalent slip ratio
    float slipAngle; // rad, equivalent slip angle
    float fx;        // N along the rolling direction
    float fy;        // N along the lateral direction
    float mz;        // N m, aligning moment
};

extern const float tyre_LoadTable[TYRE_LOAD_ROWS][4];

// load in N, never negative; 9500 and above use the last row.
TYRE_PARAMS tyre_LoadParams(float load);
// Shape values at a load (N); 0 when the tyre carries nothing.
float tyre_LongCurve(float load, float slip);
float tyre_LatCurve(float load, float angle);
float tyre_LatCurveDouble(float load, float angle); // for the computer drivers
float tyre_AlignMoment(float load, float angle);
// slipRatio and slipTan of the wheel, load N (positive), gripLoad = mu x load.
TYRE_FORCES tyre_CombinedForce(float slipRatio, float slipTan, float load, float gripLoad);

// tyre_CombinedForce for four tyres side by side, a lane each (the wheel
// loop's four wheels), with each lane's bits as the one-tyre function gives
// them, in two halves: the slips, and each slip tangent's own arc tangent
// (the wheel's slip angle) in slipAngle, the eight arc tangents in one call;
// then the forces.
struct TYRE_SLIP4 {
    float latPeak[4], longPeak[4]; // the load's P2 and P3
    float sa[4], sl[4], sx[4], sy[4], r[4], rho[4];
    float slipRatio[4], slipAngle[4], latExp[4], longExp[4];
    uint32_t negated; // bit i: tyre i's slip ratio was negative
};
struct TYRE_FORCES4 {
    float slipRatio[4], slipAngle[4], fx[4], fy[4], mz[4];
};
void tyre_Slip4(const float slipRatio[4], const float slipTan[4], const float load[4], TYRE_SLIP4* out,
                float slipAngle[4]);
void tyre_CombinedForce4(const TYRE_SLIP4& slip, const float load[4], const float gripLoad[4], TYRE_FORCES4* out);

// Brake then drive torque on the wheel's spin for one step of dt seconds;
// the four wheels side by side, with the one-wheel step's bits.
void phy_WheelSpinStep(PHY_CAR* car, uint32_t wheel, float dt);
void phy_WheelSpinStep4(PHY_CAR* car, float dt);
