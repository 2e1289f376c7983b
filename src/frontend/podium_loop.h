// The season's end: the champion's car on the podium with the champagne
// sprays, between the winner and extro movies when the player won, the
// music stopped meanwhile and given back after.
#pragma once
#include "shell_media/activity_sequence.h"

#include <cstdint>

extern const char FE_PODIUM_SCENE[]; // "Data\Scenes\Podium.ZQS"
// The podium's frames end after this long, or on a skip key (Escape,
// Enter, Space) or a closing window.
constexpr double FE_PODIUM_SECONDS = 15.0;

// The car of the season's champion: the active entry with the most points
// (the first of equals), else the player's car. FE_SHOW_NO_CAR when neither
// is in the car table.
uint32_t fe_ChampionCar();

// Runs the podium's frames (an activity on the program's loop) for the car (shown without one when it does not
// load; without the scene file the loop is left out, the movies still
// play). The frames it drew; 0 when it showed nothing. A sequence
// (activity_sequence.h); fe_PodiumRun runs it to its end from plain code.
ActivityTask<uint32_t> fe_PodiumTask(uint32_t carId, uint32_t won);
uint32_t fe_PodiumRun(uint32_t carId, uint32_t won);
