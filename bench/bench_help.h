// Every bench answers --help (or -h, -help) with what it takes, its
// arguments and the variables it reads, and runs nothing, as every program
// of the build does (foundation/program_help.h): a reader asks a bench
// before timing anything.
#pragma once
#include "foundation/program_help.h"

// The sample-folder benches' argument, as their usage says it.
#define BENCH_GAME_FOLDER_HELP                                                                                         \
    "  GAME_FOLDER  a game folder (as mkdata writes one) to run on; without one the sample\n"                          \
    "               folder is written to a temporary folder first, and removed afterwards\n"
