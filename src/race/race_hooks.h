// What the race flow (load, loop, display passes) calls in the subsystems
// above the race logic, one struct per subsystem: the computer drivers, the
// effects, the sound and the front end. The program installs them at
// start-up; a member left unset (nullptr) has the behaviour its comment
// gives, nothing is made up in its place, and the race goes on without it.
// Setting a struct copies it; null puts back the empty one.
//
// Only calls upward go through these: the race calls the physics, its own
// content loaders (race/gfx_content.h), its display and the scene engine
// directly, as they lie below it or in it. The network game will add its
// own struct here when it is built.
#pragma once
#include "shell_media/activity_sequence.h"

#include <cstdint>

struct AI_PATH;

// The computer drivers.
struct RaceDriverHooks {
    // Loads the drivers' data for the track (its driving lines and
    // telemetry): 1, or 0 and the race load fails. Unset: nothing is loaded.
    uint32_t (*load)(uint32_t trackId) = nullptr;
    // Frees what load made, at the race unload. Unset: nothing to free.
    void (*exit)() = nullptr;
    // Seeds the drivers' own random numbers before the cars are set up, the
    // same every run, so that a replay draws alike. Unset: not seeded.
    void (*seed)() = nullptr;
    // The loaded track's main and pit driving lines for the physics' race
    // description. Unset: none, and cars are not placed on a line.
    const AI_PATH* (*mainLine)() = nullptr;
    const AI_PATH* (*pitLine)() = nullptr;
    // The factor on the recorded lap's speeds at which the drivers take a
    // track at a difficulty: their race pace, which the laps simulated for
    // them follow (race_pace.h). Unset: 1, the recorded lap's own pace.
    float (*paceFactor)(uint32_t trackId, uint32_t difficulty) = nullptr;
};

// The race effects.
struct RaceEffectHooks {
    // At the race load, 1 or 0 (the load fails). Unset: 1, no effects.
    uint32_t (*init)() = nullptr;
    // At the race unload. Unset: nothing.
    void (*exit)() = nullptr;
    // At the start of every run and after it: every effect back to none.
    // Unset: nothing.
    void (*reset)() = nullptr;
    // Once a race frame, with the phase time (1/10000 s). Unset: no effects move.
    void (*update)(uint32_t time) = nullptr;
    // Switches from the race's settings, 1 on. Unset: left as they are.
    void (*lightning)(uint32_t on) = nullptr;
    void (*skidmarks)(uint32_t on) = nullptr;
    void (*lensFlares)(uint32_t on) = nullptr;
};

// The game sound and music.
struct RaceSoundHooks {
    // The track's and the car models' sounds at the race load: 1, or 0 and
    // the load fails. Unset: 1, silent.
    uint32_t (*loadTrack)(uint32_t trackWord) = nullptr;
    uint32_t (*loadCar)(uint32_t carModelId) = nullptr;
    // At the race unload. Unset: nothing.
    void (*unloadTrack)() = nullptr;
    void (*unloadCars)() = nullptr;
    // Binds a car on the grid to its model's sound set, after every set was
    // let go. Unset: the cars are silent.
    void (*unassignAll)() = nullptr;
    uint32_t (*assign)(uint32_t carModelId, uint32_t grid) = nullptr;
    // Once a frame: the phase time (1/10000 s) and the frame (s). Unset:
    // nothing sounds or fades.
    void (*update)(uint32_t time, double seconds) = nullptr;
    // Every sound off at once. Unset: nothing.
    void (*stopAll)() = nullptr;
    // The car, speech and environment levels at once, for the race's fades.
    // Unset: the levels are not touched.
    void (*levels)(float car, float speech, float environment) = nullptr;
    // The music's level now, and the level it fades to. Unset: no music, and
    // the race waits for no fade.
    float (*musicLevel)() = nullptr;
    void (*musicTarget)(float level) = nullptr;
    // The music track off once its fade ended, and on again for a replay.
    // Unset: the track keeps playing (at the level the fades leave it).
    void (*musicStop)() = nullptr;
    void (*musicPlay)() = nullptr;
};

// The front end's in-race menu screen: made at the race load, its steps each
// frame, deleted at the unload. Each gives 1, or 0 to leave the race (create:
// the load fails). Unset: 1, and the race runs without a menu.
struct RaceFrontEndHooks {
    uint32_t (*menuCreate)() = nullptr;
    uint32_t (*menuDelete)() = nullptr;
    uint32_t (*menuInput)(float seconds) = nullptr;
    uint32_t (*menuUpdate)(float seconds) = nullptr;
    uint32_t (*menuRun)(float seconds) = nullptr;
};

// The network layer in a network race (RaceSetup.State bit 0x4). Unset: the
// race runs as if every wait were already over and nothing is sent.
struct RaceNetworkHooks {
    // A live run begins: the server hears that the race loop has begun.
    void (*resetAndNotify)() = nullptr;
    // Each intro step until the start: 1 give up the race, 2 the race
    // starts, 0 go on waiting.
    uint32_t (*waitForServerStart)() = nullptr;
    // Before the countdown: 1 leave, 0 the grid is complete (or, replaying,
    // the cars' histories are read back). A sequence the run awaits (its wait
    // an activity on the loop's stack).
    ActivityTask<uint32_t> (*waitForRaceSetup)() = nullptr;
    // Each countdown and race step: 1 or 4 leave, 3 the race is over, 0 go on.
    uint32_t (*waitForRaceEnd)() = nullptr;
    // Each countdown and race step after the physics: the own car's state.
    void (*sendCarState)() = nullptr;
    // Leaving the replay of a finished network race.
    void (*sendReady)() = nullptr;
};

void race_SetDriverHooks(const RaceDriverHooks* hooks);
const RaceDriverHooks& race_DriverHooks();
void race_SetEffectHooks(const RaceEffectHooks* hooks);
const RaceEffectHooks& race_EffectHooks();
void race_SetSoundHooks(const RaceSoundHooks* hooks);
const RaceSoundHooks& race_SoundHooks();
void race_SetFrontEndHooks(const RaceFrontEndHooks* hooks);
const RaceFrontEndHooks& race_FrontEndHooks();
// The main menu's closing page of a championship, called when the season's
// last weekend is over (after the winner's setting is set): 1 when the
// player won. The main menu sets it while it exists. Unset: nothing shown.
void race_SetChampionshipResultHook(void (*show)(uint32_t won));
void race_ChampionshipResult(uint32_t won);
// The same as a sequence the weekend awaits (the podium and its movies
// activities on the loop's stack): the sequence hook when one is set, else
// the plain one.
void race_SetChampionshipResultTask(ActivityTask<int> (*show)(uint32_t won));
ActivityTask<int> race_ChampionshipResultTask(uint32_t won);
void race_SetNetworkHooks(const RaceNetworkHooks* hooks);
const RaceNetworkHooks& race_NetworkHooks();

