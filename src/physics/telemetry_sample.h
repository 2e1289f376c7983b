// The sample oval's recorded lap, written as telemetry text.
#pragma once
#include "physics/telemetry.h"

#include <string>

// "Track.tmd": a 25.0 s lap with lap distance, engine speed, throttle, speed
// and gear through gears 1-6, never standing, engine speed = speed x 40.19064
// x the gear's ratio of tm_SampleRatios.
extern const float tm_SampleRatios[TM_GEARS];
std::string tm_SampleText();
