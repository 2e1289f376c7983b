// A race without a picture, run by the game's own code: the main menu's
// single race on the sample oval, set up from the game's settings (at their
// defaults, with racesim's choice of track and its overrides), its weekend
// set up and loaded as the menu does it and its race set up as the
// weekend's session menu does, then placed, settled and stepped by the race
// loop's own steps and frame updates (game_Simulation*, four steps a frame),
// so its figures are the game's. racesim prints its state hashes (and writes
// the game's VRAX2_STEP_HASHES lines when that is set); the race benches
// time its stepping.
#pragma once
#include "foundation/program_help.h"

#include <cstdint>
#include <string>

enum : uint32_t {
    // The largest field: the single race of the default car's class.
    RACESIM_CARS = 19,
    RACESIM_HASH_EVERY = 160, // race steps: one second
    RACESIM_FRAME_STEPS = 4,  // race steps between the per-frame car updates
    RACESIM_MAX_LAPS = 8,     // laps whose times a run of laps keeps
};

// The variables the race's set-up and its runs of laps read, for the help
// of every program that runs it (racesim, the race benches).
inline constexpr HelpVariable kRacesimSetupVariables[] = {
    {"RACESIM_NCARS=N", "a smaller field of N cars (19 by default)"},
    {"RACESIM_W=I=V,...", "car record word I set to V in every car"},
    {"RACESIM_TRACE=CAR", "in a run of laps, the driving of car CAR printed"},
    {"RACESIM_EVERY=N", "with RACESIM_TRACE, the steps between its lines (80)"},
    {"RACESIM_DEBUG=1", "in a run of laps, the first non-finite field of a car told"},
};

// The race's settings that a run may change over the game's defaults.
struct RacesimRace {
    uint32_t laps = 3;  // the race's lap count ("GameNLaps")
    uint32_t rules = 1; // "GameRules": 1 shows rammers the black flag, a drive through the pit lane
    // The black flag shown by hand: to the cars of this grid-place mask, at
    // this race step of a run of laps, as the rule shows it to a rammer.
    uint32_t flagCars = 0;
    uint32_t flagStep = 0;
    // The player's car ("GameCar": its class is the field's), the track's
    // variant and the weather ("GameAtmosphere"). A single race's weekend
    // always runs the track its usual way round.
    uint32_t car = 0;
    const char* variant = "Short";
    bool rain = false;
};

// Everything the race needs, from the game folder; false with the reason
// reported on stderr (everything loaded so far is freed again).
bool racesim_Open(const std::string& gameFolder, const RacesimRace& settings = {});
// The run's placement and settling as the race loop makes them, then the
// countdown's 960 steps, frame by frame.
void racesim_Settle();
// One step of the race itself; every fourth one also the frame's update.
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
    // The player's grid place (the game's single race puts it last): its car
    // is driven by the computer but keeps a player's rules, so a black flag
    // does not send it down the pit lane, the player would have to take it.
    uint32_t player = RACESIM_CARS;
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
// "<name>: 19 cars, N steps: X.X x real time in W s wall (target T), Y.Y x
// on its own processor time of C s; load L". The exit status.
int racesim_Bench(const char* name, const char* gameFolder, uint32_t steps, double target);
// The drivers' bench: a race of `laps` laps run to its end as
// racesim_RunLaps runs it, timed; prints "<name>: N cars L laps, finished F,
// resets R, nan C (cars gone non-finite), laps A-B s (telemetry T s), Y x real time (target T)".
int racesim_LapsBench(const char* name, const char* gameFolder, uint32_t laps, uint32_t maxSteps, double target);
