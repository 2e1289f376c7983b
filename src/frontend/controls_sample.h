// The sample main menu's controls page ("ControlsGroup" of "MainFrame"): the
// layout list, the binding editor and the New, Delete and Save buttons, the
// steering-response page ("SteeringGroup") that a click on the title of
// one of the axis actions opens, and the page of every binding
// ("BindingsGroup") its "All keys" button opens.
#pragma once
#include "frontend/main_menu_sample.h"

#include <cstdint>

class MeSystem;
class MeFrame;
class LoGroup;

// Where the page's parts lie in the page, in logical units.
struct ControlsPagePlaces {
    float listX = 40, listY = 50, listWidth = 195, listHeight = 150;
    // Clear of the list's longest name ("Default keyboard").
    float editorX = 250, editorY = 50, editorWidth = 350, editorHeight = 300;
    // The button to the table of every binding, beside Back (clear of the
    // title page's buttons under the page and of the imprint below); the
    // table, a row per action, on its page, right of its Back.
    float keysX = 130, keysY = 356, keysWidth = 100;
    float tableX = 130, tableY = 0, tableWidth = 500, tableHeight = 384;
    // The buttons just under the editor, 414 down the screen (the page lies 40
    // below its top), right of the imprint a saved picture carries at the
    // lower left.
    float newX = 300, deleteX = 390, saveX = 480, buttonY = 374, buttonWidth = 80, buttonHeight = 24;
    // The page's button in the main group.
    float pageX = FE_SAMPLE_PAGE_X, pageY = fe_SamplePageY(5), pageWidth = FE_SAMPLE_PAGE_WIDTH,
          pageHeight = FE_SAMPLE_PAGE_HEIGHT;
};
inline constexpr ControlsPagePlaces kControlsPage{};

// Builds both pages into the screen and the page's button into mainGroup;
// main is the frame that shows them.
void fe_SampleControlsPage(MeSystem* system, MeFrame* main, LoGroup* mainGroup);
