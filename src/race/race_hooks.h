// What the race flow (load, loop, display passes) needs of the subsystems
// above the race logic (computer drivers, effects, sound, front end, the
// in-race display and results) and of steps that other modules provide. The
// program installs them at start-up; a null member leaves its call out, and
// the race goes on without it.
#pragma once
#include <cstdint>

struct PHY_CAR;
struct CAM_LIGHT;
struct WCOL_MAP;
struct PHY_RACE;
struct PHY_CARSETUP;

struct RaceHooks {
    // Race content: the track and the car models (null handle: failure).
    void* (*trackLoad)(uint32_t trackId);
    void (*trackFree)(void* track);
    void* (*carLoad)(uint32_t carModelId, uint32_t modelWord, uint32_t tyre, uint32_t interior);
    void (*carRecentre)(void* carGraphics);
    void (*carFree)(void* carGraphics);
    // The car model's scene objects: index 0 the body, 1 the second model
    // (cockpit); 0 when absent.
    uint32_t (*carObject)(void* carGraphics, uint32_t index);
    uint32_t (*carPutInWorld)(void* carGraphics, PHY_CAR* car);
    // The model's level of detail (0 finest) and whether the engine may
    // change it with distance.
    void (*carDetail)(void* carGraphics, uint32_t level, uint32_t levelFlag);
    void (*carTakeOutOfWorld)(void* carGraphics);
    // The loaded track's light map and collision map, for the ground quads.
    const CAM_LIGHT* (*lightMap)(uint32_t* count);
    const WCOL_MAP* (*collisionMap)();

    // Car physics steps: every car's update in a mode with a step length,
    // the per-frame car update, the per-car race set-up and the grid.
    uint32_t (*physicsStep)(uint32_t mode, double seconds);
    uint32_t (*physicsFrame)(double seconds);
    uint32_t (*physicsRaceSetup)();
    uint32_t (*physicsResetAllCars)();
    uint32_t (*placeOnGrid)(float startDistance, float rowSpacing, float sideOffset, float stagger);
    // Sets a car's physics up in place of phy_Init (its objects come from
    // the car's graphics); null: phy_Init.
    uint32_t (*carPhysicsInit)(PHY_CAR* car, uint32_t manual, PHY_CARSETUP* setup);
    // After a car's physics set-up: binds the model's vertex buffers for
    // the dents. Null: cars take no dents.
    void (*carBindPhysics)(void* carGraphics, PHY_CAR* car);
    // The parts of the physics' race description only the program knows
    // (the drivers' main and pit lines, the world).
    void (*describeRace)(PHY_RACE* race);

    // Computer drivers: their track data for the loaded track, and its end.
    uint32_t (*driversLoad)(uint32_t trackId);
    void (*driversExit)();
    void (*driversSeed)();

    // Effects.
    uint32_t (*effectsInit)();
    void (*effectsExit)();
    void (*effectsReset)();
    void (*effectsUpdate)(uint32_t time);
    void (*lightning)(uint32_t on);
    void (*skidmarks)(uint32_t on);
    void (*lensFlares)(uint32_t on);

    // Sound.
    uint32_t (*soundLoadTrack)(uint32_t trackWord);
    void (*soundUnloadTrack)();
    uint32_t (*soundLoadCar)(uint32_t carModelId);
    void (*soundUnloadCars)();
    void (*soundUnassignAll)();
    uint32_t (*soundAssign)(uint32_t carModelId, uint32_t grid);
    // time: 1/10000 s of the phase; seconds of the frame.
    void (*soundUpdate)(uint32_t time, double seconds);
    void (*soundStopAll)();
    // Car, speech and environment levels at once (the fades of the race).
    void (*soundLevels)(float car, float speech, float environment);
    float (*musicLevel)();
    void (*musicTarget)(float level);

    // The in-race menu screen of the front end: made at the race load, its
    // steps each frame, deleted at the unload. 1 or 0.
    uint32_t (*menuCreate)();
    uint32_t (*menuDelete)();
    uint32_t (*menuInput)(float seconds);
    uint32_t (*menuUpdate)(float seconds);
    uint32_t (*menuRun)(float seconds);

    // The in-race display: its per-frame hook (after the fade moved; it reads
    // game_FadeLevel), the fill step of the display passes, its reset at each
    // run, and the race result step (best times) after a live run.
    void (*displayFrame)(double seconds);
    uint32_t (*displayStep)();
    void (*displayReset)();
    uint32_t (*resultStep)();
    // The player initials shown over the cars, at each race.
    void (*initialsUpdate)();
};

void race_SetHooks(const RaceHooks* hooks);
const RaceHooks& race_Hooks();
