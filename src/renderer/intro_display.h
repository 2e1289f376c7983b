// The device layer as the movie player's display: the back buffer, its
// clears and the flip.
#pragma once
#include "shell/intro.h"

const IntroDisplay* drender_IntroDisplay();
