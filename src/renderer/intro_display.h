// The device layer as the movie player's display: the back buffer, its
// clears (the game's loop shows each movie frame).
#pragma once
#include "shell_media/intro.h"

const IntroDisplay* drender_IntroDisplay();
