// The sample main menu that mkdata writes: the screen "Main" under
// "Data\Menu\Data\Main\", built in code and saved by the widgets' own Save,
// with the pictures it names (make logos, track and car info pictures).
#pragma once
#include "shell/package_build.h"

#include <cstdint>
#include <vector>

class AcObject;
class LoGroup;
class MeButton;
class MeSystem;

// Where every page of the main menu's frame has its Back (frame units):
// below the title menu's last button, so that no button of the title menu
// lies under it and a second click on Back lands on nothing.
constexpr float FE_SAMPLE_BACK_X = 20.0f, FE_SAMPLE_BACK_Y = 404.0f;
constexpr float FE_SAMPLE_BACK_WIDTH = 100.0f, FE_SAMPLE_BACK_HEIGHT = 22.0f;
// An action that asks the question under the title first, and on yes runs
// the call and then tells what it did: for the buttons that put settings
// back to their defaults.
AcObject* fe_SampleAskFirst(MeSystem* system, const char* title, const char* question, const char* told,
                            AcObject* call);
// A page's Back (or another label) in that place.
MeButton* fe_SamplePageBack(MeSystem* system, LoGroup* page, const char* name, AcObject* action,
                            const char* label = "Back");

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
