#include "frontend/setup_sample.h"

#include "frontend/info_texts.h"
#include "frontend/menu_screen.h"
#include "frontend/registration.h"
#include "frontend/response_curve.h"
#include "frontend/response_variables.h"
#include "frontend/setup_variables.h"
#include "frontend/slider_vrax.h"
#include "widgets/button.h"
#include "widgets/class_registry.h"
#include "widgets/data_string.h"
#include "widgets/frame.h"
#include "widgets/picture.h"
#include "widgets/sample_screen.h"
#include "widgets/slider.h"
#include "widgets/system.h"
#include "widgets/text_graphical.h"

#include <string>

namespace {

const char kSetupSampleFolder[] = "Data\\Menu\\Data\\Setup\\";

DaObjectRef setupSampleOwnText(MeSystem* system, const char* text) { return DaObjectRef(new DaString(system, text, nullptr)); }

// Named, loaded and placed in the group.
template <class C> C* setupSamplePlace(MeSystem* system, LoGroup* group, C* control, const char* name, float x, float y)
{
    control->SetName(system, name);
    system->Objects().AddControl(LoControlRef(control));
    group->AppendControl(control, x, y);
    return control;
}

void setupSampleVisual(MeSystem* system, LoGroup* group, const char* name, float x, float y, float width, float height,
            GrObjectRef graphical)
{
    setupSamplePlace(system, group, new MeVisual(system, width, height, std::move(graphical)), name, x, y);
}

GrObjectRef setupSampleText(MeSystem* system, DaObjectRef variable, const char* font)
{
    return GrObjectRef(new GrText(system, std::move(variable), font));
}

// The slider of a row: a bar in the upper half of the row's 20 units, its
// range labelled below it in the lower half, so that rows 25 apart keep
// clear of each other's labels. The row's value column already shows the
// value, so the label over the cursor is left empty.
void rowSlider(MeSystem* system, LoGroup* group, const char* name, float y, DaObjectRef variable, float minimum,
               float maximum)
{
    // The range's first label is centred under the slider's left end: half
    // a label's room (24) keeps it clear of the caption.
    auto* slider = setupSamplePlace(system, group, new MeSliderVrax(system, 136, 10, variable, minimum, maximum, 1, true), name,
                         229, y);
    *slider->GetTopDataRef() = setupSampleOwnText(system, "");
}

// A labelled slider over a variable, its value beside it.
void row(MeSystem* system, LoGroup* group, const char* name, const char* label, float y, DaObjectRef variable,
         float minimum, float maximum)
{
    const std::string base(name);
    // The caption's box holds "Brake balance"; the value stands clear of
    // the slider's range labels.
    setupSampleVisual(system, group, (base + "Label").c_str(), 40, y, 160, 20, setupSampleText(system, setupSampleOwnText(system, label), "small"));
    rowSlider(system, group, (base + "Slider").c_str(), y, variable, minimum, maximum);
    setupSampleVisual(system, group, (base + "Value").c_str(), 392, y, 78, 20, setupSampleText(system, variable, "small"));
}

void setupSampleBuildScreen(MeSystem* system)
{
    for (const char* font : fe_FontNames)
        system->Objects().AddFont(font);
    LoGroupRef main(new LoGroup(system, "SetupMain", "Car set-up"));
    system->Objects().AddGroup(main);
    LoGroup* group = main.Get();
    auto* root = new MeFrame(system, 640.0f, 480.0f, main);
    root->SetName(system, "SetupFrame");
    system->Objects().AddControl(LoControlRef(root));

    row(system, group, "Brake", "Brake balance", 20, DaObjectRef(new DaBreakBalance(system, nullptr, "BrakeBalance")),
        0, 2);
    row(system, group, "CamberF", "Camber front", 45, DaObjectRef(new DaCamber(system, nullptr, "CamberFront")), 0, 6);
    row(system, group, "CamberR", "Camber rear", 70, DaObjectRef(new DaCamber(system, nullptr, "CamberRear")), 0, 6);
    row(system, group, "ToeF", "Toe front", 95, DaObjectRef(new DaToeFront(system)), -8, 8);
    row(system, group, "ToeR", "Toe rear", 120, DaObjectRef(new DaToeRear(system)), -5, 5);
    // The response bytes are the control's own variables: they need no
    // screen variable, reading the current layout themselves.
    row(system, group, "Deadzone", "Dead zone", 150, DaObjectRef(new DaRcDeadzone(system)), 0, 120);
    row(system, group, "Range", "Range", 175, DaObjectRef(new DaRcRange(system)), 5, 127);
    row(system, group, "Curve", "Curve", 200, DaObjectRef(new DaRcCurve(system)), 0, 255);
    row(system, group, "Scale", "Scale", 225, DaObjectRef(new DaRcScale(system)), 0, 255);

    auto* feedback = setupSamplePlace(system, group, new MeToggle(system), "ForceFeedback", 230, 255);
    feedback->SetSize(120, 20);
    *feedback->GetVariableRef() = DaObjectRef(new DaForceFeedback(system, "ForceFeedback"));
    *feedback->GetOnValueRef() = setupSampleOwnText(system, "1");
    *feedback->GetOffValueRef() = setupSampleOwnText(system, "0");
    *feedback->GetGraphicalRef() = setupSampleText(system, setupSampleOwnText(system, "Force feedback"), "normal");

    // Clear of the imprint a saved picture carries in the upper right and
    // lower left corners.
    setupSampleVisual(system, group, "Curve", 475, 88, 160, 90, GrObjectRef(new GrResponseCurve(system)));
    setupSampleVisual(system, group, "TrackInfo", 40, 258, 180, 162, GrObjectRef(new GrTrackInfo(system)));
    setupSampleVisual(system, group, "CarInfo1", 230, 290, 120, 60, GrObjectRef(new GrCarInfo1(system)));
    setupSampleVisual(system, group, "CarInfo2", 230, 360, 120, 60, GrObjectRef(new GrCarInfo2(system)));
    // Its first line's glyphs stand a unit above the box: clear of the big digits.
    setupSampleVisual(system, group, "TeamInfo", 360, 300, 170, 120, GrObjectRef(new GrTeamInfo(system)));
    // The small digits' glyphs stand 28 units tall.
    setupSampleVisual(system, group, "DigitalSmall", 475, 182, 80, 30,
           setupSampleText(system, DaObjectRef(new DaToeFront(system)), "digital small"));
    setupSampleVisual(system, group, "DigitalMedium", 475, 222, 120, 30, setupSampleText(system, setupSampleOwnText(system, "1:23/45"), "digital medium"));
    setupSampleVisual(system, group, "DigitalBig", 475, 256, 160, 40, setupSampleText(system, setupSampleOwnText(system, "R-12"), "digital big"));
    // The backdrop lies behind everything.
    auto* backdrop = new GrPicture(system, setupSampleOwnText(system, "Backgrounds\\Menu01.TGA"));
    backdrop->SetScale(1);
    setupSampleVisual(system, group, "SetupBackdrop", 0, 0, 640, 480, GrObjectRef(backdrop));
}

} // namespace

std::vector<PackageMember> fe_SampleSetupMembers()
{
    return fe_SampleScreenMembers(kSetupSampleFolder, setupSampleBuildScreen);
}
