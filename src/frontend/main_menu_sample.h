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

// A saved picture carries an imprint (renderer/snapshot.h) over the lower
// left of the screen, from about 420 units down, and over its upper right
// corner, from about 480 units across and down to 82: the sample screens
// keep what a player reads clear of both.
//
// Where every page of the main menu's frame has its Back (frame units;
// the frame lies 40 below the screen's top): below the title menu's last
// button, so that no button of the title menu lies under it and a second
// click on Back lands on nothing, and above the imprint.
constexpr float FE_SAMPLE_BACK_X = 20.0f, FE_SAMPLE_BACK_Y = 356.0f;
constexpr float FE_SAMPLE_BACK_WIDTH = 100.0f, FE_SAMPLE_BACK_HEIGHT = 22.0f;
// The title menu's column of page buttons (frame units), below the upper
// right corner: row 0 car, track, race, options, set-up, controls,
// championship, highscores, row 8 replays.
constexpr float FE_SAMPLE_PAGE_X = 440.0f, FE_SAMPLE_PAGE_WIDTH = 180.0f, FE_SAMPLE_PAGE_HEIGHT = 22.0f;
constexpr float FE_SAMPLE_PAGE_TOP = 54.0f, FE_SAMPLE_PAGE_PITCH = 30.0f;
constexpr uint32_t FE_SAMPLE_PAGE_ROWS = 9;
constexpr float fe_SamplePageY(uint32_t row) { return FE_SAMPLE_PAGE_TOP + FE_SAMPLE_PAGE_PITCH * float(row); }
// The car, track, race and options pages begin this far down their frame,
// below the imprint's corner.
constexpr float FE_SAMPLE_PAGE_CONTENT_TOP = 44.0f;
// The race page's rows: the first's top below the content's, and their pitch.
constexpr float FE_SAMPLE_RACE_FIRST_ROW = 10.0f;
constexpr float FE_SAMPLE_RACE_PITCH = 22.0f;
// The set-up's gears page starts its rows this much lower than the chassis
// page: the gearbox's name reaches under the corner a saved picture's
// imprint covers.
constexpr float FE_SAMPLE_GEAR_ROWS_DROP = 10.0f;
// The title of the graphics defaults' question, as its button says it.
inline constexpr char FE_SAMPLE_GRAPHICS_DEFAULTS[] = "Graphics defaults";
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
// The centre of the title menu's button of a page row (see above), in
// logical units. False for no row.
bool fe_SampleMainPageCentre(uint32_t row, float* x, float* y);

// The Quit button's centre, and that of an answer of the question it asks
// (yes: "SID_034", else "SID_035") while the question shows; logical units.
void fe_SampleMainQuitCentre(float* x, float* y);
void fe_SampleQuitAnswerCentre(bool yes, float* x, float* y);
