// A whole race on the sample track without drawing: 19 cars of model 20
// stepped as the race loop steps them, timed against the race's own clock.
// The target is 200 times real time.
//
//   bench_race [GAME_FOLDER]    (without one, the sample folder is written
//                                to a temporary folder first)
#include "bench_help.h"
#include "racesim/race_sim.h"

namespace {

constexpr uint32_t kSteps = 16000; // 100 s of race
constexpr double kTarget = 200.0;

const char kUsage[] = "usage: bench_race [GAME_FOLDER]\n"
                      "A race of 19 cars on the sample track stepped 100 s without drawing, timed against the\n"
                      "race's own clock (target 200 times real time).\n" BENCH_GAME_FOLDER_HELP;

} // namespace

int main(int argc, char** argv)
{
    if (help_Answer(argc, argv, kUsage,
                    {kRacesimSetupVariables, kHelpGameVariables, kHelpClockVariables, kHelpSettingsVariables,
                     kHelpStartClockVariables, kHelpMediaVariables}))
        return 0;
    return racesim_Bench("race", argc > 1 ? argv[1] : nullptr, kSteps, kTarget);
}
