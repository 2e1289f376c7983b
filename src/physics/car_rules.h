// Per-car rules run every physics step: the stop timer (stood still for long,
// lying upside down), the black flag for ramming a slower car, and the reset
// of a stuck car onto its driving line with the fade that hides it.
#pragma once
#include "physics/car.h"

enum : uint32_t {
    PHY_FLAG_UPSIDE_DOWN = 1u << 2,
    PHY_FLAG_STOPPED = 1u << 6,
    PHY_FLAG_RESET = 1u << 20,
    PHY_CONTACT_FORCE_RESET = 45,
};

// Marks a car stopped for more than 15 s (control flag bit 6) and one lying
// upside down (bit 2, until its wheels have touched for 1.5 s in a row).
void phy_StopTimerStep(PHY_CAR* car, float dt);
// Flags a car that rammed a slower one (when the race's black-flag option
// is on), and disqualifies a flagged human who has not served the penalty
// two laps later.
void phy_CheckRaceFinish(PHY_CAR* car);
// The player's car: false when it is to be reset (control flag bit 20 stays set
// and the fade then runs), 1 otherwise. A step counts at most 0.5 s.
bool phy_ResetDetect(PHY_CAR* car, float dt);
// Fades out while bit 20 is set, puts the car back on its line once black
// for 1.5 s, then fades back in.
void phy_ResetFade(PHY_CAR* car, float dt);
// A player's car the computer drives for a while (down the pit lane, after
// the finish) runs no reset fade: a fade it left begun comes back in at the
// fade's own pace, so the picture never stays black.
void phy_ResetFadeReturn(float dt);
// Cars a computer routine drives: 0 when the car is to be put back on its
// line at once (no fade), 1 otherwise.
uint32_t phy_CpuStuckCheck(PHY_CAR* car, float dt);
