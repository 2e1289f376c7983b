// The sample main menu's controls page ("ControlsGroup" of "MainFrame"): the
// layout list, the binding editor and the New, Delete and Save buttons, and
// the steering-response page ("SteeringGroup") that a click on the title of
// one of the axis actions opens.
#pragma once
#include <cstdint>

class MeSystem;
class MeFrame;
class LoGroup;

// Where the page's parts lie in the page, in logical units.
struct ControlsPagePlaces {
    float listX = 40, listY = 100, listWidth = 195, listHeight = 150;
    float editorX = 240, editorY = 100, editorWidth = 360, editorHeight = 300;
    // The buttons just under the editor, 440 down the screen (the page lies 40
    // below its top), clear of the screen's bottom edge.
    float newX = 240, deleteX = 330, saveX = 420, buttonY = 400, buttonWidth = 80, buttonHeight = 24;
    // The page's button in the main group.
    float pageX = 440, pageY = 160, pageWidth = 180, pageHeight = 22;
};
inline constexpr ControlsPagePlaces kControlsPage{};

// Builds both pages into the screen and the page's button into mainGroup;
// main is the frame that shows them.
void fe_SampleControlsPage(MeSystem* system, MeFrame* main, LoGroup* mainGroup);
