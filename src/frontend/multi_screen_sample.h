// The sample multiplayer screen that mkdata writes under
// "Data\Menu\Data\Multi\": "MultiFrame" with its four pages, each a frame
// hidden while its page flag is 0 (the score rows drawn over the standings
// lists, the track, the car with its strip and "CarFrameRight", the set-up
// sliders enabled only on their page), the countdown and the Show button,
// saved by the widgets' own Save.
#pragma once
#include "shell/package_build.h"

#include <vector>

// The screen's files; empty when a save failed.
std::vector<PackageMember> fe_SampleMultiMembers();

// Where the Show button lies: the lowest focusable control of every page,
// straight below the centre of the screen where the menus' pointer starts.
constexpr float FE_MULTI_SHOW_X = 270.0f, FE_MULTI_SHOW_Y = 440.0f;
constexpr float FE_MULTI_SHOW_WIDTH = 100.0f, FE_MULTI_SHOW_HEIGHT = 24.0f;
