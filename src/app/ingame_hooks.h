// The race's in-race screen: made and built at the end of each race load,
// driven by the race and session loops each frame, ended and deleted at
// the start of the race unload. The race logic reaches it only through its
// front-end hooks, which this fills.
#pragma once
#include <cstdint>

struct RaceFrontEndHooks;
class MeSystem;

// The five hooks over the one screen.
void ingame_FillFrontEndHooks(RaceFrontEndHooks* hooks);

// The race frame's display step, before the screen runs: which of the HUD,
// results and chat panels show, from the pause and request words, a run's
// finish and the HUD graphics flag.
void ingame_DisplayStep();

// The in-race screen while a race or weekend has one, else null.
MeSystem* ingame_Screen();
