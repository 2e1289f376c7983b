// racesim: a whole race on the sample track without drawing anything.
//
//   racesim GAMEFOLDER STEPS
//
// Sets up and loads the main menu's single race at the game's default
// settings on the sample oval (the player's car 0 and 18 opponents on cars
// 1-18, grid and field drawn as the game draws them on a fixed frame time,
// the player's car under computer control) through the game's own weekend
// set-up and load, grids and settles them as the race loop does, runs
// STEPS race steps and prints "step N: <hash>" after every 160th. The lines
// are the same on every run, build and x86-64 machine. A failed load goes
// to stderr with exit status 1. With RACESIM_LAPS=N it runs a race of N laps
// to its end instead (at most STEPS steps) and prints each car's laps, black
// flag and trips down the pit lane; RACESIM_RULES=1 turns the black flag on,
// RACESIM_FLAG=MASK@STEP shows it to the cars of a grid-place mask at a step.
// RACESIM_CAR=N (the player's car, whose class is the field's),
// RACESIM_TRACK=Long (the variant) and RACESIM_RAIN=1 change the race.
#include "racesim/race_sim.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

namespace {

const char kUsage[] = "usage: racesim GAMEFOLDER STEPS\n"
                      "Runs STEPS race steps of the main menu's single race on the sample oval, the player's\n"
                      "car driven by the computer, and prints \"step N: HASH\" every 160th step.\n";
const HelpVariable kRacesimVariables[] = {
    {"RACESIM_LAPS=N", "a race of N laps run to its end (at most STEPS steps): each car's laps, flag, pit trips"},
    {"RACESIM_RULES=1", "the black flag's rules on"},
    {"RACESIM_FLAG=MASK@STEP", "the black flag shown to the cars of a grid-place mask at a step"},
    {"RACESIM_CAR=N", "the player's car (the field is of its class)"},
    {"RACESIM_TRACK=VARIANT", "the track's variant (Long)"},
    {"RACESIM_RAIN=1", "a wet race"},
};

} // namespace

int main(int argc, char** argv)
{
    if (help_Answer(argc, argv, kUsage,
                    {kRacesimVariables, kRacesimSetupVariables, kHelpGameVariables, kHelpClockVariables,
                     kHelpSettingsVariables, kHelpStartClockVariables, kHelpMediaVariables}))
        return 0;
    char* end = nullptr;
    const unsigned long steps = argc == 3 ? std::strtoul(argv[2], &end, 10) : 0;
    if (argc != 3 || !end || *end || argv[2][0] == '-')
        return help_Refuse(kUsage);
    RacesimRace settings;
    const char* laps = std::getenv("RACESIM_LAPS");
    if (laps)
        settings.laps = uint32_t(std::atoi(laps));
    if (const char* rules = std::getenv("RACESIM_RULES"))
        settings.rules = uint32_t(std::atoi(rules));
    if (const char* flag = std::getenv("RACESIM_FLAG")) { // MASK@STEP
        settings.flagCars = uint32_t(std::strtoul(flag, &end, 0));
        settings.flagStep = *end == '@' ? uint32_t(std::strtoul(end + 1, nullptr, 10)) : 0;
    }
    // RACESIM_CAR, RACESIM_TRACK (the variant), RACESIM_RAIN=1: the race's choices.
    if (const char* car = std::getenv("RACESIM_CAR"))
        settings.car = uint32_t(std::atoi(car));
    if (const char* variant = std::getenv("RACESIM_TRACK"))
        settings.variant = variant;
    settings.rain = std::getenv("RACESIM_RAIN") != nullptr;
    if (!racesim_Open(argv[1], settings)) {
        racesim_Close();
        return 1;
    }
    racesim_Settle();
    if (laps) {
        const RacesimLaps r = racesim_RunLaps(settings.laps, uint32_t(steps));
        std::printf("steps %u finished %u resets %u nonfinite %u laps %.2f-%.2f (telemetry %.2f) hash %016" PRIx64 "\n",
                    r.steps, r.finished, r.resets, r.nonFinite, r.lapMin, r.lapMax, r.telemetryLap, r.hash);
        for (uint32_t g = 0; g < r.cars; ++g)
            std::printf("car %2u laps %u: %.2f %.2f %.2f flagged %u pit trips %u\n", g, r.lapsDone[g], r.lapTime[g][0],
                        r.lapTime[g][1], r.lapTime[g][2], r.flagged[g], r.pitTrips[g]);
        racesim_Close();
        return 0;
    }
    for (unsigned long i = 0; i < steps; ++i) {
        racesim_Step();
        if (racesim_RaceSteps() % RACESIM_HASH_EVERY == 0)
            std::printf("step %" PRIu32 ": %016" PRIx64 "\n", racesim_RaceSteps(), racesim_Hash());
    }
    racesim_Close();
    return 0;
}
