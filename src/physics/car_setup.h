// Setting a car up for a race: its data record, its set-up and its loaded
// scene objects turned into the constants of the simulation, once per car
// at race load in grid order. The derivation steps that a race start and the
// fault events run again are here too.
#pragma once
#include "physics/car.h"
#include "physics/car_class.h"

#include <cstdint>

enum : uint32_t {
    PHY_TORQUE_ENTRIES = 123, // one per 78.125 rpm
    PHY_CAR_OBJECTS = 5,      // body, then wheels 0..3
};

// 1/16384 of full torque.
extern const int16_t phy_TorqueTable[PHY_TORQUE_ENTRIES];
// The one set-up every computer and network car drives with; phy_Init puts
// it back to its defaults whenever it sets such a car up.
extern PHY_CARSETUP phy_CpuSetup;
PHY_CARSETUP phy_CpuSetupDefaults();


// Sets one car up: objects are the scene handles of the body and the four
// wheels; setup is the human's own set-up, or null for computer and network
// cars. True, or false with "phy_Init failed!" (a bad data record, no body object)
// or "phy_InitTweak failed!".
bool phy_Init(PHY_CAR* car, const CarDataRecord* data, const uint32_t objects[PHY_CAR_OBJECTS], uint32_t tyre,
                  uint32_t option, PHY_CARSETUP* setup);

// The derivation steps, from the car's data record and its set-up in use.
void phy_SetGearRatios(PHY_CAR* car);
void phy_SetSuspension(PHY_CAR* car);
void phy_SetBrakes(PHY_CAR* car);
void phy_SetPowerConstant(PHY_CAR* car);
// The power constant again for every car of the race's table.
void phy_ResetAllCars();

// The car standing still with the engine at idle, in gear 1, every wheel
// gripping; the contact cleared.
void phy_ResetDynamics(PHY_CAR* car);
// Zeroes the fault and event blocks.
void phy_ClearFaults(PHY_CAR* car);
