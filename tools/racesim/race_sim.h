// A race without a picture: the sample track and a full grid of one car
// model, loaded and set up as the race load does, gridded and settled as the
// race loop does, then stepped for results only. racesim prints its state
// hashes; the race benches time its stepping.
#pragma once
#include <cstdint>
#include <string>

enum : uint32_t {
    RACESIM_CARS = 19,
    RACESIM_CAR_MODEL = 20,
    RACESIM_HASH_EVERY = 160, // race steps: one second
    RACESIM_FRAME_STEPS = 4,  // race steps between the per-frame car updates
    RACESIM_MAX_LAPS = 8,     // laps whose times a run of laps keeps
};

// The race's settings that a run may change.
struct RacesimRace {
    uint32_t laps = 3;  // the race's lap count ("GameNLaps")
    uint32_t rules = 0; // "GameRules": 1 shows rammers the black flag, a drive through the pit lane
    // The black flag shown by hand: to the cars of this grid-place mask, at
    // this race step of a run of laps, as the rule shows it to a rammer.
    uint32_t flagCars = 0;
    uint32_t flagStep = 0;
};

// Everything the race needs, from the game folder; false with the reason
// reported on stderr (everything loaded so far is freed again).
bool racesim_Open(const std::string& gameFolder, const RacesimRace& settings = {});
// The grid and the settling before the start: 100 steps of mode 0, the
// per-frame car update, then the countdown's 960 steps of mode 2.
void racesim_Settle();
// One step of the race itself (mode 5); every fourth one also the per-frame
// car update.
void racesim_Step();
uint64_t racesim_Hash();
uint32_t racesim_RaceSteps();
void racesim_Close();

// A race of `laps` laps run to its end: each car's laps counted by the
// race order's lap tracker from its wheels' segments, every car checked for
// non-finite fields after every step, and the drivers' resets to the line
// counted. Stops when every car has finished or after `maxSteps` race steps.
// Diagnostics on stderr: RACESIM_TRACE=<car> (with RACESIM_EVERY=<steps>)
// prints that car's driving, RACESIM_DEBUG=1 the first non-finite car.
struct RacesimLaps {
    uint32_t cars = 0, finished = 0, resets = 0, steps = 0;
    uint32_t nonFinite = 0;             // non-finite car fields, summed over the steps
    uint32_t nonFiniteCars = 0;         // cars that had one at some step
    float lapMin = 0.0f, lapMax = 0.0f; // s, over laps 2 onward of every car
    float telemetryLap = 0.0f;          // s, the recorded lap the drivers follow
    uint32_t lapsDone[RACESIM_CARS] = {};
    uint32_t flagged[RACESIM_CARS] = {};  // 1 once shown the black flag
    uint32_t pitTrips[RACESIM_CARS] = {}; // times taken down the pit line and back onto the main line
    float lapTime[RACESIM_CARS][RACESIM_MAX_LAPS] = {}; // s, laps 1.. of each car
    uint64_t hash = 0;                                  // the cars at the end
};
// Needs racesim_Open and racesim_Settle first.
RacesimLaps racesim_RunLaps(uint32_t laps, uint32_t maxSteps);

// The race benches: a sample folder (written to a temporary folder when none
// is given), opened and settled, then `steps` race steps timed; prints
// "<name>: 19 cars, N steps: X.X x real time (target T)". The exit status.
int racesim_Bench(const char* name, const char* gameFolder, uint32_t steps, double target);
// The drivers' bench: a race of `laps` laps run to its end as
// racesim_RunLaps runs it, timed; prints "<name>: N cars L laps, finished F,
// resets R, nan C (cars gone non-finite), laps A-B s (telemetry T s), Y x real time (target T)".
int racesim_LapsBench(const char* name, const char* gameFolder, uint32_t laps, uint32_t maxSteps, double target);
