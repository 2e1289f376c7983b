// The computer drivers' race on the sample track: the player's car under the
// computer's control and 18 computer drivers, 3 laps to the finish, every
// car counted by the race order's lap tracker, timed against the race's own
// clock. The target is 50 times real time on one core.
//
//   bench_drivers [GAME_FOLDER]    (without one, the sample folder is written
//                                   to a temporary folder first)
#include "bench_help.h"
#include "racesim/race_sim.h"

namespace {

constexpr uint32_t kLaps = 3;
constexpr uint32_t kMaxSteps = 160 * 600; // ten minutes of race: a race that cannot finish still ends
constexpr double kTarget = 50.0;

const char kUsage[] = "usage: bench_drivers [GAME_FOLDER]\n"
                      "The computer drivers' race of 19 cars on the sample track, 3 laps to the finish, timed\n"
                      "against the race's own clock (target 50 times real time on one core).\n" BENCH_GAME_FOLDER_HELP;

} // namespace

int main(int argc, char** argv)
{
    if (help_Answer(argc, argv, kUsage,
                    {kRacesimSetupVariables, kHelpGameVariables, kHelpClockVariables, kHelpSettingsVariables,
                     kHelpStartClockVariables, kHelpMediaVariables}))
        return 0;
    return racesim_LapsBench("drivers", argc > 1 ? argv[1] : nullptr, kLaps, kMaxSteps, kTarget);
}
