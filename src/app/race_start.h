// The race flow's connections to the subsystems above the race logic, made
// at start-up, and the single-player race that runs until the front end has
// its main menu: one race from the stored settings (or "-replay FILE"), its
// replay, then the program quits.
#pragma once
#include <cstdint>

// Installs the race-flow hooks (race load, run and unload) and the race
// hooks of the subsystems that exist; reads VRAX2_STEP_HASHES.
void main_RaceHooksInstall();
void main_RaceHooksRemove();

// The computer drivers' data of a track: its two motion files and the
// telemetry, handed to the drivers' set-up. 1, or 0 (reported).
uint32_t game_CPULoad(uint32_t trackId);

// The race set-up from the stored settings, in the order a race start makes
// it: the human at grid 0, GameNOpponents computer drivers on GameCar, the
// car models to load. 1, or 0 when a set-up call refused.
uint32_t gmain_RaceSetupFromSettings();
// One race and its replay (or the replay of a file given with "-replay"),
// then the quit bit. 1 when the race ran.
uint32_t gmain_SinglePlayerRace();
// Network mode: game type 9, and races as the game server sets them up
// until network mode ends or the quit bit is set. 1, or 0 when a race
// could not load or run.
uint32_t game_MultiplayerLoop();
