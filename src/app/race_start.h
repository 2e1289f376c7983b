// The race flow's connections to the subsystems above the race logic, made
// at start-up, and the two play modes: single-player (the main menu) and
// network mode.
#pragma once
#include "shell_media/activity_sequence.h"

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
// car models to load. False when a set-up call refused.
bool gmain_RaceSetupFromSettings();
// The race of a replay file given with "-replay": its set-up from the
// file's header, the race with its replay once, then the player's settings
// back. 1 when the race ran.
uint32_t gmain_ReplayFileRace();
// The same as a sequence: the Replays page's player awaits it.
ActivityTask<uint32_t> gmain_ReplayFileRaceTask();
// Single-player mode: the replay of a file given with "-replay" first, then
// the main menu until the player leaves it; the quit bit is set then. 1, or
// 0 when the replay failed or the menu could not start.
uint32_t game_MainMenuRun();
// "-debugmenu": the replay of a "-replay" file first, then the debug
// quick-race menu and its races until the player quits; the quit bit is set
// then. 1, or 0 when the menu failed.
uint32_t gmain_DebugMenuRun();
// Network mode: game type 9, and races as the game server sets them up
// until network mode ends or the quit bit is set. 1, or 0 when a race
// could not load or run.
uint32_t game_MultiplayerLoop();
