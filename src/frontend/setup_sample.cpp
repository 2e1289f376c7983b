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
// range labelled below it in the lower half (or not at all), so that rows 26
// apart keep three units between one row's labels and the next row's bar.
// The row's value column already shows the value, so the label over the
// cursor is left empty.
MeSliderVrax* rowSlider(MeSystem* system, LoGroup* group, const char* name, float y, DaObjectRef variable,
                        float minimum, float maximum)
{
    // The range's first label is centred under the slider's left end: half
    // a label's room (24) keeps it clear of the caption.
    auto* slider = setupSamplePlace(system, group, new MeSliderVrax(system, 136, 10, variable, minimum, maximum, 1, true), name,
                         229, y);
    *slider->GetTopDataRef() = setupSampleOwnText(system, "");
    return slider;
}

// A labelled slider over a variable, its value beside it: in the set-up's
// units where shownName names the variable that says it so. Without range
// labels the rows may stand closer.
void row(MeSystem* system, LoGroup* group, const char* name, const char* label, float y, DaObjectRef variable,
         float minimum, float maximum, const char* shownName = nullptr, bool rangeLabels = true)
{
    const std::string base(name);
    // The caption's box holds "Brake balance"; the value stands clear of
    // the slider's range labels.
    setupSampleVisual(system, group, (base + "Label").c_str(), 40, y, 160, 20, setupSampleText(system, setupSampleOwnText(system, label), "small"));
    DaObjectRef shown = shownName ? fe_SampleShownText(system, shownName) : variable;
    MeSliderVrax* slider = rowSlider(system, group, (base + "Slider").c_str(), y, std::move(variable), minimum, maximum);
    if (!rangeLabels)
        for (DaObjectRef* end : {slider->GetLeftDataRef(), slider->GetMiddleDataRef(), slider->GetRightDataRef()})
            *end = setupSampleOwnText(system, "");
    setupSampleVisual(system, group, (base + "Value").c_str(), 380, y, 90, 20, setupSampleText(system, std::move(shown), "small"));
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

    // The set-up's values in its units: the brake balance as front / rear,
    // camber and toe in degrees. The value column says where each stands,
    // so the bars carry no range labels, which at this pitch sat on the bar.
    constexpr float kSetupRowPitch = 26.0f;
    row(system, group, "Brake", "Brake balance", 8, DaObjectRef(new DaBreakBalance(system, nullptr, "BrakeBalance")),
        0, 2, nullptr, false);
    row(system, group, "CamberF", "Camber front", 8 + kSetupRowPitch,
        DaObjectRef(new DaCamber(system, nullptr, "CamberFront")), 0, 6, "CamberFrontAngle", false);
    row(system, group, "CamberR", "Camber rear", 8 + 2 * kSetupRowPitch,
        DaObjectRef(new DaCamber(system, nullptr, "CamberRear")), 0, 6, "CamberRearAngle", false);
    row(system, group, "ToeF", "Toe front", 8 + 3 * kSetupRowPitch, DaObjectRef(new DaToeFront(system)), -8, 8,
        "ToeFrontAngle", false);
    row(system, group, "ToeR", "Toe rear", 8 + 4 * kSetupRowPitch, DaObjectRef(new DaToeRear(system)), -5, 5,
        "ToeRearAngle", false);
    // The response bytes are the control's own variables: they need no
    // screen variable, reading the current layout themselves. The curve
    // beside them shows what their numbers do; their rows carry no range.
    constexpr float kResponseTop = 142.0f, kResponsePitch = 22.0f;
    row(system, group, "Deadzone", "Dead zone", kResponseTop, DaObjectRef(new DaRcDeadzone(system)), 0, 120, nullptr,
        false);
    row(system, group, "Range", "Range", kResponseTop + kResponsePitch, DaObjectRef(new DaRcRange(system)), 5, 127,
        nullptr, false);
    row(system, group, "Curve", "Curve", kResponseTop + 2 * kResponsePitch, DaObjectRef(new DaRcCurve(system)), 0, 255,
        nullptr, false);
    row(system, group, "Scale", "Scale", kResponseTop + 3 * kResponsePitch, DaObjectRef(new DaRcScale(system)), 0, 255,
        nullptr, false);

    // Under the response rows, in the captions' font, above the track's facts.
    auto* feedback = setupSamplePlace(system, group, new MeToggle(system), "ForceFeedback", 40, 232);
    feedback->SetSize(170, 16);
    *feedback->GetVariableRef() = DaObjectRef(new DaForceFeedback(system, "ForceFeedback"));
    *feedback->GetOnValueRef() = setupSampleOwnText(system, "1");
    *feedback->GetOffValueRef() = setupSampleOwnText(system, "0");
    *feedback->GetGraphicalRef() = setupSampleText(system, setupSampleOwnText(system, "Force feedback"), "small");

    // Clear of the imprint a saved picture carries in the upper right and
    // lower left corners.
    setupSampleVisual(system, group, "Curve", 475, 88, 160, 90, GrObjectRef(new GrResponseCurve(system)));
    // Eleven lines at the font's line step reach down to the imprint's top.
    setupSampleVisual(system, group, "TrackInfo", 40, 248, 180, 174, GrObjectRef(new GrTrackInfo(system)));
    setupSampleVisual(system, group, "CarInfo1", 230, 290, 120, 60, GrObjectRef(new GrCarInfo1(system)));
    setupSampleVisual(system, group, "CarInfo2", 230, 360, 120, 60, GrObjectRef(new GrCarInfo2(system)));
    // Its first line's glyphs stand a unit above the box: clear of the big digits.
    setupSampleVisual(system, group, "TeamInfo", 360, 300, 170, 126, GrObjectRef(new GrTeamInfo(system)));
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
