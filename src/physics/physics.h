// What the car physics knows of the race it runs in, and the calls it makes
// into subsystems above it. The race load fills the race description; the
// computer drivers and the game sound install their hooks at start-up, so
// this library never includes their headers.
#pragma once
#include "physics/car.h"

#include <cstdint>

struct WCOL_MAP;

struct PHY_RACE {
    PHY_CAR* cars = nullptr; // the car table, by grid position
    uint32_t carCount = 0;
    const DriverEntry* drivers = nullptr; // the driver table: computer cars' ratings
    uint32_t driverCount = 0;
    uint32_t trackIndex = 0;    // picks the computer cars' pace row (0..8; others pace 1.0)
    uint32_t levelIndex = 0;    // 0..4, the entry of that row
    uint32_t reversed = 0;      // 1: the grid is laid out on a track driven backwards
    int16_t trackDirection = 0; // above 0: cars placed on their line face against it
    uint32_t objectDetail = 2;  // trackside objects: 0 none, 1 signs and hay cubes, 2 and above all
    uint32_t trackLocation = 0; // location index 1..8 of the track ("Ashvale" ..)
    uint32_t trackVariant = 0;  // 0 "Short", 1 "Long"
    const AI_PATH* mainLine = nullptr;
    const AI_PATH* pitLine = nullptr;
    const WCOL_MAP* map = nullptr; // the race's collision map
    uint32_t world = 0;            // scene handle of the race world
    uint32_t blackFlag = 0;        // 1: rammers are flagged and must serve a penalty
    uint32_t gameType = 0;         // the race set-up's game type; 4 never flags
    uint32_t gameDamage = 2;       // 0 none, 1 dents only, others dents and faults
    uint32_t wet = 0;              // 1: a rain race, the tyres' wet grip applies
    uint32_t options = 0;          // the race set-up's option word: 0x40 no car-car contact, 0x200 pit service
    uint32_t lapCount = 0;         // laps of the race
};

enum : uint32_t {
    PHY_OPTION_NO_CAR_CONTACT = 0x40,
    PHY_OPTION_PIT_SERVICE = 0x200,
};

// Calls into the computer drivers and the game sound. A hook left unset has
// the behaviour its comment gives; nothing is made up in its place.
struct PHY_HOOKS {
    // Sets the car's computer-driver fields and its driving mode. Unset: the
    // driving mode stays as the race set-up left it.
    void (*carInit)(PHY_CAR* car, const CarDataRecord* data) = nullptr;
    // The point (x, y, z) at a distance along a driving line. Unset: cars are
    // not placed on the grid or on their line.
    void (*pathGetPos)(const AI_PATH* line, float* out, float distance) = nullptr;
    // The track's left and right width at a distance along a line. Unset: as
    // pathGetPos.
    void (*trackWidthAt)(const AI_PATH* line, float distance, float* left, float* right) = nullptr;
    // A one-shot sound at a world position (flags, sample id, volume, pitch).
    // Unset: props are knocked over silently.
    void (*playSample)(uint32_t flags, uint32_t sample, float volume, float pitch, const float* position) = nullptr;
    // The car sound group's volume, 0..1. Unset: 1.0.
    float (*carVolume)() = nullptr;
    // Puts a stuck or reset car back on its main line; 1 when it was placed.
    // Unset: the car stays where it is.
    uint32_t (*carResetToLine)(PHY_CAR* car, float seconds) = nullptr;
    // Once per physics step before any car moves: the step's mode (0..5),
    // then every car's lap distance and the track order. Unset: lap
    // distances and the order stay as they are.
    void (*stepBegin)(uint32_t stepMode) = nullptr;
    void (*updateRaceOrder)() = nullptr;
    // Per car and step: the human car's tyre wear, then every car's place
    // relative to its line. Unset: no wear, no line tracking.
    void (*wheelSurfaceWearUpdate)(PHY_CAR* car, float dt) = nullptr;
    void (*pathPositionUpdate)(PHY_CAR* car, float dt) = nullptr;
    // The computer drivers' routines, picked per car by the step mode: drive
    // for modes 0, 2 and 5, the others for their own mode. They take the car,
    // the step mode, the step (s), the car's grid index and the frame parity.
    // Unset: the car is not driven in that step. The routines of modes 1, 3
    // and 4 are `cpu_DriveMode1` (to its grid slot), `cpu_DriveMode3` (two
    // files at a capped speed) and `cpu_DriveMode4` (the human car along the
    // line, no traffic).
    void (*drive)(PHY_CAR* car, uint32_t mode, float dt, uint32_t index, uint32_t parity) = nullptr;
    void (*driveToGrid)(PHY_CAR* car, uint32_t mode, float dt, uint32_t index, uint32_t parity) = nullptr;
    void (*driveInFiles)(PHY_CAR* car, uint32_t mode, float dt, uint32_t index, uint32_t parity) = nullptr;
    void (*driveAlongLine)(PHY_CAR* car, uint32_t mode, float dt, uint32_t index, uint32_t parity) = nullptr;
};

// Init clears the race and the hooks; Exit clears the race only.
void phy_ModuleInit();
void phy_ModuleExit();
void phy_SetRace(const PHY_RACE& race);
const PHY_RACE& phy_GetRace();
void phy_SetHooks(const PHY_HOOKS& hooks);
const PHY_HOOKS& phy_GetHooks();
// How far the picture and the sound are faded while the player's car is put
// back on its line: 1 none, 0 black. The in-race display reads it.
float phy_GetFadeLevel();
void phy_SetFadeLevel(float level);
// 1 while the player's car is driven through the pit lane by the computer:
// set on pit entry, cleared on exit and by a reset onto the line.
uint32_t phy_GetPitAutoDrive();
void phy_SetPitAutoDrive(uint32_t on);
// Flips between 0 and 1 at the end of every physics step; the computer
// drivers spread work over the two.
uint32_t phy_GetFrameParity();
void phy_SetFrameParity(uint32_t parity);
