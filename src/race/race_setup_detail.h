// The race set-up record itself, for the race module's own files and for
// the tests and harnesses that lay out a race by hand. Everyone else reads it
// through race_Setup() and changes it through the race_ operations
// (race_setup.h); the build's seam check holds src/ to that.
#pragma once
#include "race/race_setup.h"

extern RaceSetupBlock RaceSetup;
