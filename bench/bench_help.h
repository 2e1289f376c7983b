// Every bench answers --help (or -h, -help) with what it takes, its
// arguments and the variables it reads, and runs nothing: a reader asks a
// bench before timing anything, and the guides' command check holds what the
// guides give a bench to the same text.
#pragma once
#include <cstdio>
#include <cstring>

// True, with the usage printed, when any argument asks for help.
inline bool bench_AskedForHelp(int argc, char** argv, const char* usage)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-help") == 0 ||
            std::strcmp(argv[i], "-h") == 0) {
            std::fputs(usage, stdout);
            return true;
        }
    return false;
}

// The sample-folder benches' argument, as their usage says it.
#define BENCH_GAME_FOLDER_HELP                                                                                        \
    "  GAME_FOLDER  a game folder (as mkdata writes one) to run on; without one the sample\n"                         \
    "               folder is written to a temporary folder first, and removed afterwards\n"

// The race benches share racesim's race set-up, and with it the variables
// that change it.
#define BENCH_RACE_VARIABLES_HELP                                                                                     \
    "  RACESIM_NCARS=N      a smaller field of N cars (19 by default)\n"                                              \
    "  RACESIM_W=I=V,...    car record word I set to V in every car (as racesim takes it)\n"
