// The sample main menu that mkdata writes: the screen "Main" under
// "Data\Menu\Data\Main\", built in code and saved by the widgets' own Save,
// with the pictures it names (make logos, track and car info pictures).
#pragma once
#include "shell/package_build.h"

#include <cstdint>
#include <vector>

// Screen files then pictures; empty when a save or a picture failed.
// trackCount: the sample track table's entries (one info picture each).
std::vector<PackageMember> fe_SampleMainMembers(uint32_t trackCount);

// Where the sample screen puts the button of a menu function (its index in
// kMainMenuFunctions): the centre in logical units. False for no function.
bool fe_SampleMainButtonCentre(uint32_t function, float* x, float* y);

// The Quit button's centre, and that of an answer of the question it asks
// (yes: "SID_034", else "SID_035") while the question shows; logical units.
void fe_SampleMainQuitCentre(float* x, float* y);
void fe_SampleQuitAnswerCentre(bool yes, float* x, float* y);
