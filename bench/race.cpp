// A whole race on the sample track without drawing: 19 cars of model 20
// stepped as the race loop steps them, timed against the race's own clock.
// The target is 200 times real time.
//
//   bench_race [GAME_FOLDER]    (without one, the sample folder is written
//                                to a temporary folder first)
#include "racesim/race_sim.h"

namespace {

constexpr uint32_t kSteps = 16000; // 100 s of race
constexpr double kTarget = 200.0;

} // namespace

int main(int argc, char** argv) { return racesim_Bench("race", argc > 1 ? argv[1] : nullptr, kSteps, kTarget); }
