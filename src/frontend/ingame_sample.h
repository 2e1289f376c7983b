// The sample in-race screen that mkdata writes: "Data\Menu\Data\Ingame\"
// saved by the widgets' own Save, and the engine-speed gauge's picture.
#pragma once
#include "shell/package_build.h"

#include <vector>

// Where the sample puts a button (the thirteen functions' and the pause
// menu's "GraphicsPage", "SoundPage", "SetupPage"): its centre in logical
// units, for recordings to press. False for no such button.
bool fe_SampleIngameButton(const char* name, float* x, float* y);

// The start lights: a housing of three lamps at the same place for each
// light the race gives, lit as that light shows them.
enum : uint32_t {
    FE_SAMPLE_LIGHTS_X = 260,
    FE_SAMPLE_LIGHTS_Y = 14,
    FE_SAMPLE_LIGHTS_WIDTH = 120,
    FE_SAMPLE_LIGHTS_HEIGHT = 40,
    FE_SAMPLE_LAMP_PITCH = 40, // between the lamps' centres
    FE_SAMPLE_LAMP_RADIUS = 14,
};
// The centre of lamp 0..2 on the screen, in logical units.
void fe_SampleStartLampCentre(uint32_t lamp, float* x, float* y);

std::vector<PackageMember> fe_SampleIngameMembers();
