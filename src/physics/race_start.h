// The physics at a race start and at every restart: its globals back to
// their start values, the surface table made consistent, the trackside
// objects back in place, and every car undamaged and unworn with its set-up
// derived again from its data record and its current set-up.
#pragma once
#include "physics/car.h"

#include <cstdint>

enum : uint32_t {
    PHY_SURFACE_ROWS = 21,   // surface ids with a grip row; 21 and up grip 1.0 with drag 1
    PHY_SURFACE_COLUMNS = 5, // base grip, wet weight, sliding factor, drag base, drag weight
    PHY_TYRE_TYPES = 3,
    PHY_CONTACT_SURFACES = 32,
    PHY_REFERENCE_POINTS = 4,
};

// How the body meets each surface (walls are 24..31).
struct PHY_SURFACE_CONTACT {
    float friction;
    float heightOffset; // m added to a wheel's ground distance
    float bounce;
    float ripple;   // m, amplitude of kerbs and rumble strips
    uint32_t flags; // bit 0: rippled
};

// Globals of the step that a race start puts back.
struct PHY_STEP_GLOBALS {
    uint32_t tractionAid; // the drive step's traction aid, set by the per-car update and the line reset
    uint32_t spareWord;   // cleared at a race start
    uint32_t updateFlag;  // 1 after a race start
    const PHY_SURFACE_CONTACT* contactTable;
    float referencePoint[PHY_REFERENCE_POINTS][2]; // x, z
    float referenceValue[PHY_REFERENCE_POINTS];
    float referenceDirection[PHY_REFERENCE_POINTS][2]; // unit x, z
};

extern PHY_STEP_GLOBALS phy_Step;
extern const PHY_SURFACE_CONTACT phy_SurfaceContact[PHY_CONTACT_SURFACES];
// The grip table by surface and tyre type; rows 4, 7..11 and 19 are copies
// that a race start renews from rows 0, 1, 2 and 12.
extern float phy_SurfaceGrip[PHY_SURFACE_ROWS][PHY_TYRE_TYPES][PHY_SURFACE_COLUMNS];

// The row for a surface id and tyre type, or null for an id without one
// (21 and up, or negative): those grip 1.0 and drag 1. Inline: the wheel
// loop asks for it several times a tyre every step.
inline const float* phy_SurfaceRow(int32_t surface, uint32_t tyreType)
{
    if (surface < 0 || surface >= int32_t(PHY_SURFACE_ROWS) || tyreType >= PHY_TYRE_TYPES)
        return nullptr;
    return phy_SurfaceGrip[surface][tyreType];
}

// The race flow calls it at the start and every restart of a race, after
// the cars were set up.
void phy_RaceStartReset();
