// The sample "Setup" screen that mkdata writes: sliders and texts over the
// car set-up's variables and the control layout's response bytes, the
// response curve, the four info texts, a digital text in each digital font
// and a picture, saved by the widgets' own Save.
#pragma once
#include "shell/package_build.h"

#include <vector>

// The screen's files under "Data\Menu\Data\Setup\" (root "SetupFrame");
// empty when a save failed.
std::vector<PackageMember> fe_SampleSetupMembers();
