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
};

// Everything the race needs, from the game folder; false with the reason
// reported on stderr (everything loaded so far is freed again).
bool racesim_Open(const std::string& gameFolder);
// The grid and the settling before the start: 100 steps of mode 0, the
// per-frame car update, then the countdown's 960 steps of mode 2.
void racesim_Settle();
// One step of the race itself (mode 5); every fourth one also the per-frame
// car update.
void racesim_Step();
uint64_t racesim_Hash();
uint32_t racesim_RaceSteps();
void racesim_Close();

// The race benches: a sample folder (written to a temporary folder when none
// is given), opened and settled, then `steps` race steps timed; prints
// "<name>: 19 cars, N steps: X.X x real time (target T)". The exit status.
int racesim_Bench(const char* name, const char* gameFolder, uint32_t steps, double target);
