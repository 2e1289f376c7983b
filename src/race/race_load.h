// Race load, run and unload: the filled race set-up turned into a loaded
// race (track, drivers' data, sounds, car models, the in-race menu), the
// players bound to their cars, controls and sounds before every run, and all
// of it freed again. race_Start, race_Frame and race_End reach these through
// the race-flow hooks the program installs (event_FlowHooks).
#pragma once
#include "physics/physics.h"
#include "race/race_setup.h"

#include <cstdint>

struct RaceFlowHooks;
struct GFX_CAR;

// One loaded car model.
struct LoadedCar {
    uint32_t taken;    // a player's car record took this model
    uint32_t interior; // loaded with the cockpit
    uint32_t carModelId;
    GFX_CAR* graphics; // the car's models (race/gfx_content.h)
};

uint32_t event_RaceLoad(uint32_t carCount, const RaceCar* cars);
int32_t event_RaceRun(uint32_t runMode);
uint32_t event_RaceUnload();
// The weekend-session loop on the loaded track: 1..7.
int32_t event_SessionRun(uint32_t argument);
// The run and the session as sequences (the flow hooks' runTask, sessionTask);
// the two above run them to their end from plain code.
ActivityTask<int32_t> event_RaceRunTask(uint32_t runMode);
ActivityTask<int32_t> event_SessionRunTask(uint32_t argument);
uint32_t event_RacePrepare();
uint32_t event_RaceCleanup();
// The hooks for race_SetFlowHooks.
const RaceFlowHooks* event_FlowHooks();

// The loaded models and the loaded track, for tests and the display.
const LoadedCar* event_LoadedCars(uint32_t* count);
// True while a track is loaded; the race world its load made (0 none).
bool event_TrackLoaded();
uint32_t event_World();
// Takes every player's car model out of the race world (the race loop's end).
void event_CarsOutOfWorld();
// The physics' race description from the race set-up alone; the race load
// adds the collision map and what only the program knows (lines, world).
PHY_RACE event_PhysicsRace();
// The tyre a race runs on for a choice: rain tyres (2) in the wet only.
uint32_t event_WeatherTyre(uint32_t tyre);
// A track entry's value for a condition (0 day, 1 rain): bits 6 + 4c..9 + 4c.
uint32_t event_TrackConditionValue(uint32_t trackFlags, uint32_t condition);
