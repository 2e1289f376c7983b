/*
 * Builds the sample menu's controls page and the two pages reached from it, the steering response
 * and the table of every binding. fe_SampleControlsPage creates the groups, puts widgets into them
 * at the places kControlsPage gives, and links the pages with AcSetGroup actions on the main
 * frame: one with a group opens that group, one with a null group and true goes back. The helpers
 * above it fill the steering page and the force-feedback switch. A slider and the number beside it
 * share one variable object, so no code here copies values between them.
 */
#include "frontend/controls_sample.h"

#include "frontend/main_menu_sample.h"
#include "frontend/control_layout_actions.h"
#include "frontend/control_layout_widgets.h"
#include "frontend/response_curve.h"
#include "frontend/response_variables.h"
#include "widgets/action.h"
#include "widgets/button.h"
#include "widgets/data_string.h"
#include "widgets/effects_colour.h"
#include "widgets/frame.h"
#include "widgets/sample_screen.h"
#include "widgets/slider.h"
#include "widgets/text_graphical.h"

#include <string>

namespace {

const char kControlsSampleFont[] = "normal";

// Gives the string its text and leaves its last argument, a variable's name, null. The
// force-feedback state text below does the reverse: null text and a name.
DaObjectRef controlsSampleOwnText(MeSystem* system, const char* text) { return DaObjectRef(new DaString(system, text, nullptr)); }


// The visual is 140 wide, so a label placed at x 40 ends at 180, where the steering page's sliders
// begin.
void controlsSampleLabel(MeSystem* system, LoGroup* group, const char* name, const char* text, float x, float y)
{
    widgets_SamplePlace(system, group,
                 new MeVisual(system, 140.0f, 20.0f, GrObjectRef(new GrText(system, controlsSampleOwnText(system, text), kControlsSampleFont))),
                 name, x, y);
}

// The edited axis's response: a labelled slider per byte and the curve.
void steeringPage(MeSystem* system, LoGroup* page, MeFrame* main)
{
    // The name is the stem of three widget names: "SteeringRange" gives "SteeringRangeLabel",
    // "SteeringRangeSlider" and "SteeringRangeValue", so stems must differ.
    struct Row {
        const char* name;
        const char* caption;
        // A bare pointer only until the loop below wraps it in a reference.
        DaObject* variable;
        float minimum, maximum;
    };
    // The two numbers are the slider's bounds: Range cannot be slid under 5, while the other three
    // reach down to 0.
    const Row rows[] = {{"SteeringDeadzone", "Dead zone", new DaRcDeadzone(system), 0, 120},
                        {"SteeringRange", "Range", new DaRcRange(system), 5, 127},
                        {"SteeringCurve", "Curve", new DaRcCurve(system), 0, 255},
                        {"SteeringScale", "Scale", new DaRcScale(system), 0, 255}};
    // With 30 units per row the four rows lie at 100, 130, 160 and 190.
    float y = 100.0f;
    for (const Row& row : rows) {
        const std::string base(row.name);
        // This one reference goes to both the slider and the value text, so the number follows
        // what the slider sets.
        DaObjectRef variable(row.variable);
        controlsSampleLabel(system, page, (base + "Label").c_str(), row.caption, 40.0f, y);
        // The slider is 16 high in a row of 20, so 2 units down centres it. It ends at 330, 10
        // short of the value.
        widgets_SamplePlace(system, page, new MeSlider(system, 150.0f, 16.0f, variable, row.minimum, row.maximum, 1.0f, true),
                     (base + "Slider").c_str(), 180.0f, y + 2.0f);
        widgets_SamplePlace(system, page,
                     new MeVisual(system, 60.0f, 20.0f, GrObjectRef(new GrText(system, variable, kControlsSampleFont))),
                     (base + "Value").c_str(), 340.0f, y);
        y += 30.0f;
    }
    // Level with the first row, and 20 units right of the value column's end at 400.
    widgets_SamplePlace(system, page, new MeVisual(system, 160.0f, 120.0f, GrObjectRef(new GrResponseCurve(system))),
                 "SteeringCurveView", 420.0f, 100.0f);
    // Back along the frame's stack, to the controls page it was opened from.
    fe_SamplePageBack(system, page, "SteeringBack", new AcSetGroup(system, main, nullptr, true));
}

// The current layout's force-feedback switch under the list, its state
// below it; it is kept with the layout, from the next race on.
void forceFeedback(MeSystem* system, LoGroup* page, const ControlsPagePlaces& at)
{
    // With the places' defaults this is 50 + 150 + 20 = 220.
    const float y = at.listY + at.listHeight + 20.0f;
    auto* feedback = widgets_SamplePlace(system, page, new MeToggle(system), "ForceFeedbackSwitch", at.listX, y);
    feedback->SetSize(at.listWidth, 20.0f);
    DaObjectRef variable(new DaForceFeedback(system, "ForceFeedback"));
    *feedback->GetVariableRef() = variable;
    *feedback->GetOnValueRef() = controlsSampleOwnText(system, "1");
    *feedback->GetOffValueRef() = controlsSampleOwnText(system, "0");
    auto* caption = new GrText(system, controlsSampleOwnText(system, "Force feedback"), kControlsSampleFont);
    *caption->GetEffectRef() = FxObjectRef(new FxStandardButton(system));
    *feedback->GetGraphicalRef() = GrObjectRef(caption);
    // 22 below the switch's top leaves 2 units under its height of 20.
    widgets_SamplePlace(system, page,
                 new MeVisual(system, 60.0f, 20.0f,
                              GrObjectRef(new GrText(system, DaObjectRef(new DaString(system, nullptr, "ForceFeedbackName")),
                                                     kControlsSampleFont))),
                 "ForceFeedbackValue", at.listX, y + 22.0f);
}

} // namespace

void fe_SampleControlsPage(MeSystem* system, MeFrame* main, LoGroup* mainGroup)
{
    const ControlsPagePlaces& at = kControlsPage;
    // Both groups exist before any button is made, because the opening actions take their
    // pointers; the widgets can be added afterwards.
    LoGroup* page = widgets_SampleNewGroup(system, "ControlsGroup", "Controls");
    LoGroup* steering = widgets_SampleNewGroup(system, "SteeringGroup", "Steering response");
    // Its label lines up with the other page buttons' labels.
    widgets_SampleButton(system, mainGroup, "ControlsPage", "Controls", new AcSetGroup(system, main, page, false), at.pageX, at.pageY,
                  at.pageWidth, at.pageHeight);

    auto* list = widgets_SamplePlace(system, page, new MeControlLayoutList(system), "ControlLayoutList", at.listX, at.listY);
    list->SetSize(at.listWidth, at.listHeight);
    // The action stored in the editor opens the steering group.
    auto* editor = widgets_SamplePlace(system, page, new MeControlLayout(system), "ControlLayoutEditor", at.editorX, at.editorY);
    editor->SetSize(at.editorWidth, at.editorHeight);
    *editor->GetActionsRef() = AcObjectRef(new AcSetGroup(system, main, steering, false));
    widgets_SampleButton(system, page, "ControlLayoutNew", "New", new AcNewControlLayout(system), at.newX, at.buttonY, at.buttonWidth,
                  at.buttonHeight, 1);
    widgets_SampleButton(system, page, "ControlLayoutDelete", "Delete", new AcDeleteControlLayout(system), at.deleteX, at.buttonY,
                  at.buttonWidth, at.buttonHeight, 1);
    widgets_SampleButton(system, page, "ControlLayoutSave", "Save", new AcSaveControlLayout(system), at.saveX, at.buttonY,
                  at.buttonWidth, at.buttonHeight, 1);
    fe_SamplePageBack(system, page, "ControlsGroupBack", new AcSetGroup(system, main, nullptr, true));
    forceFeedback(system, page, at);
    steeringPage(system, steering, main);
    // The editor shows five actions at a time: every one the layout binds,
    // gear shifts, views and look back among them, stands on a page of its
    // own, opened from beside Back.
    LoGroup* keys = widgets_SampleNewGroup(system, "BindingsGroup", "Every key");
    // At CTRLBINDINGS_LINE units a row, the table's height of 384 has room for 24 rows.
    auto* table = widgets_SamplePlace(system, keys, new MeControlBindings(system), "ControlBindings", at.tableX, at.tableY);
    table->SetSize(at.tableWidth, at.tableHeight);
    fe_SamplePageBack(system, keys, "BindingsGroupBack", new AcSetGroup(system, main, nullptr, true));
    widgets_SampleButton(system, page, "ControlBindingsPage", "All keys", new AcSetGroup(system, main, keys, false), at.keysX,
                         at.keysY, at.keysWidth, at.buttonHeight);
}
