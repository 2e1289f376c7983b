/*
 * Holds the surface tables and puts the physics back to its start values. phy_RaceStartReset first
 * sets the step globals, the random seed, the parity and the pit flag, then renews the copied grip
 * rows and the trackside objects, then works through the car table, and last fills the reference
 * arrays in phy_Step. The cars and their main line come from phy_GetRace, so the race description
 * must be set before the call.
 */
#include "physics/race_start.h"

#include "physics/car_setup.h"
#include "physics/physics.h"
#include "physics/trackside_objects.h"
#include "physics/tuning.h"
#include "scene/objects.h"

#include <cstring>

PHY_STEP_GLOBALS phy_Step;

// Indexed by surface id. Row 0, for example, has friction 0.45, adds 0.01 m to the ground
// distance, bounces 0.35 and ripples by 0.04 m. The amplitude alone does not mark a surface as
// rippled: row 3 has 0.005 m with bit 0 clear.
const PHY_SURFACE_CONTACT phy_SurfaceContact[PHY_CONTACT_SURFACES] = {
    {0.45f, 0.01f, 0.35f, 0.04f, 1},  {0.9f, 0.0f, 1.0f, 0.0f, 0},       {0.8f, 0.005f, 0.5f, 0.03f, 1},
    {0.6f, 0.04f, 0.2f, 0.005f, 0},   {0.45f, 0.02f, 0.35f, 0.035f, 1},  {0.7f, 0.0f, 0.45f, 0.01f, 0},
    {0.8f, 0.0f, 0.4f, 0.07f, 1},     {0.8f, 0.005f, 0.5f, 0.025f, 1},   {0.9f, 0.0f, 1.0f, 0.0f, 0},
    {0.9f, 0.0f, 1.0f, 0.0f, 0},      {0.45f, 0.02f, 0.35f, 0.035f, 1},  {0.45f, 0.02f, 0.35f, 0.035f, 1},
    {0.7f, 0.01f, 0.4f, 0.04f, 1},    {0.9f, 0.0f, 1.0f, 0.06f, 1},      {0.45f, 0.02f, 0.35f, 0.02f, 1},
    {0.6f, 0.01f, 0.4f, 0.015f, 0},   {0.55f, 0.02f, 0.4f, 0.017f, 0},   {0.55f, 0.02f, 0.35f, 0.017f, 0},
    {0.45f, 0.04f, 0.4f, 0.02f, 1},   {0.7f, 0.01f, 0.4f, 0.04f, 1},     {0.7f, 0.0f, 0.5f, 0.01f, 0},
    {0.7f, 0.02f, 0.45f, 0.01f, 0},   {0.7f, 0.04f, 0.25f, 0.01f, 1},    {0.01f, 0.0f, 1.0f, 0.0f, 0},
    {0.3f, 0.02f, 0.15f, 0.025f, 1},  {0.35f, 0.02f, 0.151f, 0.018f, 1}, {0.35f, 0.02f, 0.15f, 0.018f, 1},
    {0.3f, 0.02f, 0.161f, 0.018f, 1}, {0.35f, 0.02f, 0.15f, 0.018f, 1},  {0.55f, 0.01f, 0.207f, 0.0f, 0},
    {0.01f, 0.0f, 1.0f, 0.0f, 0},     {0.01f, 0.0f, 1.0f, 0.0f, 0},
};

namespace {

// Rows that differ by tyre type list all three; the others repeat one.
#define SAME(...)                                                                                                      \
    {                                                                                                                  \
        {__VA_ARGS__}, {__VA_ARGS__}, { __VA_ARGS__ }                                                                  \
    }
#define ROW0                                                                                                           \
    {                                                                                                                  \
        {0.8f, -0.1f, 0.8f, 1.0f, 0.35f}, {0.8f, -0.1f, 0.8f, 1.0f, 0.35f}, { 0.9f, -0.1f, 0.8f, 1.0f, 0.35f }         \
    }
// The third tyre type differs in sign as well as size: its base grip is lower, 2.4 against 2.7,
// but its wet weight is positive.
#define ROW1                                                                                                           \
    {                                                                                                                  \
        {2.7f, -0.25f, 0.5f, 1.0f, 0.0f}, {2.675f, -0.25f, 0.5f, 1.0f, 0.0f}, { 2.4f, 0.15f, 0.5f, 1.0f, 0.0f }        \
    }
#define ROW2                                                                                                           \
    {                                                                                                                  \
        {1.0f, 0.0f, 0.8f, 1.1f, 0.35f}, {1.0f, 0.0f, 0.8f, 1.1f, 0.35f}, { 1.1f, 0.0f, 0.8f, 1.1f, 0.35f }            \
    }
#define ROW12                                                                                                          \
    {                                                                                                                  \
        {1.3f, 0.0f, 0.8f, 2.0f, 1.8f}, {1.3f, 0.0f, 0.8f, 2.0f, 1.8f}, { 1.4f, 0.0f, 0.8f, 2.0f, 1.8f }               \
    }

// Which row each copied row takes at a race start.
const struct {
    // Destination first: {4, 0} overwrites row 4 with row 0. No source row is also a destination,
    // so the copies can run in any order; an entry that broke this would make the order matter.
    uint32_t to, from;
} kCopies[] = {{4, 0}, {10, 0}, {11, 0}, {8, 1}, {9, 1}, {7, 2}, {19, 12}};

const float kReferencePoints[PHY_REFERENCE_POINTS][2] = {
    {-286.9346f, 137.58099f}, {-279.6123f, 137.5784f}, {-279.4072f, 129.0929f}, {-286.2124f, 129.151f}};
const float kReferenceValues[PHY_REFERENCE_POINTS] = {137.47932f, -276.20615f, -126.7026f, 274.14383f};
const float kReferenceDirections[PHY_REFERENCE_POINTS][2] = {
    {0.99971f, 0.02416f}, {0.00035f, 1.0f}, {-0.99635f, -0.08536f}, {-0.00854f, -0.99996f}};

// Undoes changes to the body's mesh at up to four detail levels, then ties the body object to this
// car again. The planes are computed last, once the vertices are back in place.
void restoreBody(PHY_CAR& car)
{
    const uint32_t body = car.dyn.bodyObject;
    if (!body)
        return;
    for (uint32_t level = 0; level < 4; ++level) {
        GE_VECTOR* vertices = nullptr;
        uint32_t count = 0;
        // A level without a saved copy, or one the object cannot give, keeps the vertices it has.
        if (car.savedVertices[level] && ge_ObjectGetLODVertices(&vertices, &count, body, level)) {
            // The smaller count keeps the copy inside both arrays: with 500 vertices saved and 480
            // in the object, 480 are copied.
            const uint32_t n = count < car.savedVertexCount[level] ? count : car.savedVertexCount[level];
            std::memcpy(vertices, car.savedVertices[level], n * sizeof(GE_VECTOR));
        }
        // The vertex words are cleared even at a level with no saved vertices. This call sets
        // count afresh, so the clear does not depend on the number copied above.
        float* words = nullptr;
        if (ge_ObjectGetLODVertexWords(&words, &count, body, level) && words)
            std::memset(words, 0, count * sizeof(float));
    }
    ge_ObjectSetUserPointer(body, &car);
    ge_ObjectComputePlanes(body);
}

} // namespace

// Indexed by surface, tyre type and column, and writable, unlike the contact table. Surface 3, for
// example, has base grip 1.4 and drag base 12 for all three types. Rows that a race start renews
// are written with their source row's macro, so the table already agrees with itself before the
// first start.
float phy_SurfaceGrip[PHY_SURFACE_ROWS][PHY_TYRE_TYPES][PHY_SURFACE_COLUMNS] = {
    ROW0,
    ROW1,
    ROW2,
    SAME(1.4f, -0.238f, 0.8f, 12.0f, 0.0f),
    ROW0,
    {{0.8f, -0.136f, 0.8f, 1.3f, 0.0f}, {0.8f, -0.213f, 0.8f, 1.3f, 0.0f}, {0.8f, -0.213f, 0.8f, 1.3f, 0.0f}},
    {{1.526f, -0.259f, 0.8f, 1.0f, 0.0f}, {1.526f, -0.272f, 0.8f, 1.0f, 0.0f}, {1.526f, -0.272f, 0.8f, 1.0f, 0.0f}},
    ROW2,
    ROW1,
    ROW1,
    ROW0,
    ROW0,
    ROW12,
    {{2.6f, -0.1f, 0.8f, 1.1f, 0.0f}, {2.575f, -0.1f, 0.8f, 1.1f, 0.0f}, {2.3f, 0.1f, 0.8f, 1.1f, 0.0f}},
    SAME(1.25f, -0.213f, 0.8f, 10.037f, 0.0f),
    SAME(1.625f, -0.276f, 0.8f, 5.016f, 0.0f),
    SAME(1.4f, -0.238f, 0.8f, 5.0f, 0.0f),
    SAME(1.3f, -0.221f, 0.8f, 5.005f, 0.0f),
    SAME(1.45f, -0.247f, 0.8f, 25.064f, 0.0f),
    ROW12,
    SAME(1.7f, -0.289f, 0.8f, 1.1f, 0.0f),
};

void phy_RaceStartReset()
{
    phy_Step.tractionAid = 0;
    phy_Step.spareWord = 0;
    phy_Step.updateFlag = 1;
    phy_Step.contactTable = phy_SurfaceContact;
    // The same seed at each start makes the random sequence begin again from the same place.
    phy_SeedRand(PHY_RAND_SEED);
    // The step parity picks which cars the drivers look at on a step, and
    // a run's intro, or the race before its replay, leaves it at any value.
    phy_SetFrameParity(0);
    phy_SetPitAutoDrive(0);
    // One copy moves a whole surface row, 3 tyre types by 5 floats, or 60 bytes. A change made to
    // row 0 since the last start therefore reaches rows 4, 10 and 11 here, and changes made
    // directly to those rows are lost.
    for (const auto& c : kCopies)
        std::memcpy(phy_SurfaceGrip[c.to], phy_SurfaceGrip[c.from], sizeof phy_SurfaceGrip[c.to]);
    extraobj_Reset();

    const PHY_RACE& race = phy_GetRace();
    // The null test sits in the loop condition, so a race without a car table skips the cars but
    // still gets the reference arrays below.
    for (uint32_t i = 0; race.cars && i < race.carCount; ++i) {
        PHY_CAR& car = race.cars[i];
        if (!car.carData || !car.dyn.setup)
            continue; // never set up: nothing to derive
        car.soundEngineRpm = 0.0f;
        car.sound = PhyCarSound{};
        // Faults are cleared before the four calls that derive the suspension, gears, brakes and
        // power, so these start from an undamaged car.
        phy_ClearFaults(&car);
        phy_SetSuspension(&car);
        phy_SetGearRatios(&car);
        phy_SetBrakes(&car);
        phy_SetPowerConstant(&car);
        car.dyn.distance = 0.0f;
        car.dyn.tyreGrip = 1.0f;
        car.dyn.controlFlags = 0;
        std::memset(car.raceState, 0, sizeof car.raceState);
        car.progressValue = 0;
        car.line = race.mainLine;
        car.flagged = 0;
        car.flagLap = 0;
        car.penaltyServed = 0;
        car.disqualified = 0;
        // Computer cars have the aid switched on; other player types keep their own setting.
        if (car.playerType == PHY_PLAYER_COMPUTER)
            car.tractionAid = 1;
        car.updateCounter = 10;
        // The driving mode and the control block that follow it stay as
        // they are: the computer drivers and the controls own them.
        car.classSubMode = 1;
        restoreBody(car);
    }
    // The sizes are those of the source arrays, which share PHY_REFERENCE_POINTS with the fields
    // they fill. Change both sides together.
    std::memcpy(phy_Step.referencePoint, kReferencePoints, sizeof kReferencePoints);
    std::memcpy(phy_Step.referenceValue, kReferenceValues, sizeof kReferenceValues);
    std::memcpy(phy_Step.referenceDirection, kReferenceDirections, sizeof kReferenceDirections);
}
