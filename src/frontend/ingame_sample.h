// The sample in-race screen that mkdata writes: "Data\Menu\Data\Ingame\"
// saved by the widgets' own Save, and the engine-speed gauge's picture.
#pragma once
#include "shell/package_build.h"

#include <vector>

// Where the sample's buttons lie (logical units, their centres): a
// recording presses them there.
struct IngameSampleButton {
    const char* name;
    float x, y;
};
// "ContinueRace" .. "SetCarSetupDefault": the thirteen, then the pause
// menu's page buttons ("GraphicsPage", "SoundPage", "SetupPage").
const IngameSampleButton* fe_SampleIngameButton(const char* name);

std::vector<PackageMember> fe_SampleIngameMembers();
