// The sample in-race screen that mkdata writes: "Data\Menu\Data\Ingame\"
// saved by the widgets' own Save, and the engine-speed gauge's picture.
#pragma once
#include "shell/package_build.h"

#include <vector>

// Where the sample puts a button (the thirteen functions' and the pause
// menu's "GraphicsPage", "SoundPage", "SetupPage"): its centre in logical
// units, for recordings to press. False for no such button.
bool fe_SampleIngameButton(const char* name, float* x, float* y);

std::vector<PackageMember> fe_SampleIngameMembers();
