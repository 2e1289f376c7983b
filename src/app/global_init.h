// Global initialisation and shut-down: every device-dependent module brought
// up in a fixed order between the default preferences and the main loop, and
// released again at the end, with the settings and best times written back.
// Also the guarded music calls the game uses.
#pragma once
#include "app/display_size.h"

#include <cstdint>

// The sound driver list before the drivers are listed: only "No Sound".
extern const char MAIN_SOUND_DRIVERS[];
extern const char MAIN_NO_SOUND[]; // "No Sound"
// A failed start's report names the step it stopped at, so the log (and
// the player's message, when no deeper cause was reported) says more than
// where it was called from: "Start-up stopped at " STEP.
extern const char MAIN_START_STOPPED[];

// "-setup" was given: the full device setup runs at start-up.
void main_RequestSetup(uint32_t on);

// True or false; a failure is reported and the caller skips the main loop but still
// runs main_GlobalExit.
bool main_GlobalInit();
// Tolerates every module that never started.
void main_GlobalExit();

// Enumeration of 3D devices, sound drivers and languages, then the device
// settings over those lists. True or false.
bool main_ReadDevices();
// The car, track and driver tables, the game settings with the best times,
// and the input. True or false.
bool main_LoadTables();
// Start hook of the loader thread. 1.
uint32_t main_LoaderHook(void* parameter);

// Every sound driver of the machine into the list when start-up left them
// out (the player chose "No Sound", and listing them opens the device); the
// choice keeps its name. The device setup calls it before it shows the list.
void main_ListAllSoundDrivers();
// The texture filter from GfxFlags: 3, 4 with bit 0x400, 5 with bit 0x800.
uint32_t main_TextureFilter(uint32_t gfxFlags);
// The best-time file to use for the "FileHighscores" setting: it lives in the
// game folder (a relative path) or the settings folder (an absolute path
// inside it), each element a plain name (letters, digits, blanks, '_', '-',
// '.', not starting with '.'). Anything else is refused with a report and the
// default file serves.
const char* main_BestTimesFile(const char* configured);
// Flags of drender_InitDisplayMode from the settings.
uint32_t main_DisplayModeFlags(int32_t renderDepth, uint32_t gfxFlags);

// The scene engine's track options from GfxFlags and the chosen track's
// flags for the race's atmosphere: object lighting, far fade, fog.
void main_ApplyTrackGfxOptions();

// 1 while no sound plays (the chosen sound driver is none).
uint32_t main_NoSound();
// Why no sound plays though the settings chose a driver (no sound output
// opened at the start), as the log and the Sound page say it; "" otherwise.
const char* main_SilenceReason();

// Music tracks are numbered from 0. While there is no sound these do nothing
// and succeed; while the data come from the data root (the CD) they do
// nothing and fail, and leave the CD alone.
uint32_t music_PlayTrack(int32_t track, uint32_t argument);
uint32_t music_Stop();
uint32_t music_SetVolume(float volume);
// The music track playing, 65535 for none.
uint32_t music_GetTrack();
