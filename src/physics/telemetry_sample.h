// The sample oval's recorded lap, written as telemetry text.
#pragma once
#include "physics/telemetry.h"

#include <string>

// "Track.tmd": a lap of the sample oval from its start line as a car drives
// it, about 31 s: 50 km/h round the bends, up to 90 km/h down the straights
// at 2.5 m/s^2 and braking at 4 m/s^2 for the next bend; lap distance, engine
// speed, throttle, speed and gear through gears 1-6, engine speed = speed x
// 40.19064 x the gear's ratio of tm_SampleRatios.
extern const float tm_SampleRatios[TM_GEARS];
std::string tm_SampleText();
