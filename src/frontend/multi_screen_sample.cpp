#include "frontend/multi_screen_sample.h"

#include "frontend/graphical_list.h"
#include "frontend/info_texts.h"
#include "frontend/multi_screen.h"
#include "frontend/registration.h"
#include "frontend/setup_variables.h"
#include "frontend/slider_vrax.h"
#include "widgets/action.h"
#include "widgets/button.h"
#include "widgets/class_registry.h"
#include "widgets/data_list.h"
#include "widgets/data_numeric.h"
#include "widgets/data_string.h"
#include "widgets/effects_colour.h"
#include "widgets/effects_cull.h"
#include "widgets/frame.h"
#include "widgets/picture.h"
#include "widgets/sample_screen.h"
#include "widgets/system.h"
#include "widgets/text_graphical.h"

#include <cstdio>
#include <string>

namespace {

const char kMultiScreenSampleFolder[] = "Data\\Menu\\Data\\Multi\\";
constexpr float kRow = 18.0f; // score rows

DaObjectRef multiScreenSampleOwnText(MeSystem* system, const char* text) { return DaObjectRef(new DaString(system, text, nullptr)); }

// Variable records that load as the screen's own of that name.
DaObjectRef multiScreenSampleNamed(MeSystem* system, const char* name) { return DaObjectRef(new DaUL(system, nullptr, name)); }
// A text code of the screen's ("SID_" and three digits) as the screen sets
// it on the first track: its record carries the text and a capacity of its
// length, seven, as the screen's own variable has.
DaObjectRef namedText(MeSystem* system, const char* name, const char* code)
{
    return DaObjectRef(new DaString(system, code, name));
}

GrObjectRef multiScreenSampleText(MeSystem* system, DaObjectRef variable, const char* font)
{
    return GrObjectRef(new GrText(system, std::move(variable), font));
}

void multiScreenSampleVisual(MeSystem* system, LoGroup* group, const char* name, float x, float y, float width, float height,
            GrObjectRef graphical)
{
    widgets_SamplePlace(system, group, new MeVisual(system, width, height, std::move(graphical)), name, x, y);
}

void multiScreenSampleLabel(MeSystem* system, LoGroup* group, const char* name, const char* caption, float x, float y)
{
    // "Brake balance" fills 152 units.
    multiScreenSampleVisual(system, group, name, x, y, 155.0f, 16.0f, multiScreenSampleText(system, multiScreenSampleOwnText(system, caption), "small"));
}

// A page: a frame over the screen's top part, drawn only while its flag is set.
LoGroup* multiScreenSamplePage(MeSystem* system, LoGroup* root, const char* frame, const char* group, const char* title,
              const char* flag)
{
    LoGroup* inner = widgets_SampleNewGroup(system, group, title);
    auto* shown = widgets_SamplePlace(system, root, new MeFrame(system, 640.0f, 430.0f, LoGroupRef(inner)), frame, 0.0f, 0.0f);
    *shown->GetEffectRef() = FxObjectRef(new FxCullVariable(system, multiScreenSampleNamed(system, flag)));
    return inner;
}

// One column of the score rows: the list's item drawn once per driver, the
// local player's row in the chosen colour.
void scoreColumn(MeSystem* system, LoGroup* group, const char* name, DaObject* list, float x, float width)
{
    auto* column = widgets_SamplePlace(system, group, new MeGraphicalList(system), name, x, 60.0f);
    column->SetSize(width, kRow);
    column->SetStep(0.0f, kRow);
    *column->GetGraphicalRef() = multiScreenSampleText(system, DaObjectRef(list), "normal");
    *column->GetVisibleRef() = multiScreenSampleNamed(system, "NDrivers");
    *column->GetChosenRef() = multiScreenSampleNamed(system, "PlayerNumber");
}

// A labelled set-up slider, taking input only on the set-up page: the
// caption, the slider with its range under it and the value beside it in
// the set-up's units or by its step's name. A row keeps three units between
// its range labels and the next row's bar.
constexpr float kMultiSetupPitch = 30.0f, kMultiCaptionWidth = 100.0f, kMultiSliderWidth = 80.0f,
                kMultiValueGap = 20.0f, kMultiValueWidth = 80.0f;

void setupSlider(MeSystem* system, LoGroup* group, const char* name, const char* caption, DaObjectRef variable,
                 const char* shownName, float minimum, float maximum, float x, float y)
{
    multiScreenSampleVisual(system, group, (std::string(name) + "Label").c_str(), x, y, kMultiCaptionWidth, 16.0f,
                            multiScreenSampleText(system, multiScreenSampleOwnText(system, caption), "small"));
    // The range's first label is centred under the slider's left end: half
    // a label's room (24) keeps it clear of the caption.
    const float sliderX = x + kMultiCaptionWidth + 24.0f;
    DaObjectRef shown = shownName ? fe_SampleShownText(system, shownName) : variable;
    auto* slider = widgets_SamplePlace(system, group,
                         new MeSliderVrax(system, kMultiSliderWidth, 10.0f, std::move(variable), minimum, maximum, 1.0f, true),
                         (std::string(name) + "Slider").c_str(), sliderX, y + 1.0f);
    *slider->GetEnableRef() = multiScreenSampleNamed(system, "ActivateSetup");
    // The value stands beside the slider: no label over its cursor.
    *slider->GetTopDataRef() = multiScreenSampleOwnText(system, "");
    multiScreenSampleVisual(system, group, (std::string(name) + "Value").c_str(), sliderX + kMultiSliderWidth + kMultiValueGap, y,
                            kMultiValueWidth, 16.0f, multiScreenSampleText(system, std::move(shown), "small"));
}

void multiScreenSampleBuildScreen(MeSystem* system)
{
    system->Objects().AddFunction(ObjectRef(new MeFunction("Show")));
    LoGroup* root = widgets_SampleNewGroup(system, "MultiGroup", "Multiplayer");
    widgets_SamplePlace(system, nullptr, new MeFrame(system, 640.0f, 480.0f, LoGroupRef(root)), "MultiFrame", 0.0f, 0.0f);

    // In front: the Show button and the countdown beside it, clear of the
    // imprint a saved picture carries in the upper right corner.
    auto* caption = new GrText(system, multiScreenSampleOwnText(system, "Next"), 1, "normal");
    *caption->GetEffectRef() = FxObjectRef(new FxStandardButton(system));
    auto* show = widgets_SamplePlace(system, root,
                       new MeButton(system, FE_MULTI_SHOW_WIDTH, FE_MULTI_SHOW_HEIGHT, GrObjectRef(caption)), "Show",
                       FE_MULTI_SHOW_X, FE_MULTI_SHOW_Y);
    *show->GetActionsRef() = AcObjectRef(new AcCallFunction(system, system->Objects().FindFunction("Show")));
    multiScreenSampleVisual(system, root, "Countdown", 560.0f, 438.0f, 60.0f, 30.0f,
           multiScreenSampleText(system, multiScreenSampleNamed(system, "MultiCountdown"), "digital medium"));

    // Score: position, name and points of each driver.
    LoGroup* score = multiScreenSamplePage(system, root, "ScorePage", "ScoreGroup", "Score", "ActivateScore");
    multiScreenSampleVisual(system, score, "ScoreTitle", 40.0f, 20.0f, 300.0f, 20.0f, multiScreenSampleText(system, namedText(system, "TimeScore", "SID_276"), "normal"));
    scoreColumn(system, score, "ScorePositions", new DaULArray(system, nullptr, 0, "PositionsList"), 40.0f, 40.0f);
    scoreColumn(system, score, "ScoreDrivers", new DaStringArray(system, nullptr, 0, "DriverList"), 90.0f, 220.0f);
    scoreColumn(system, score, "ScorePoints", new DaStringArray(system, nullptr, 0, "MiscTimesList"), 320.0f, 80.0f);

    // Track: its name, its facts and the race's laps.
    LoGroup* track = multiScreenSamplePage(system, root, "TrackPage", "TrackGroup", "Track", "ActivateTrack");
    multiScreenSampleVisual(system, track, "TrackName", 40.0f, 20.0f, 300.0f, 20.0f, multiScreenSampleText(system, namedText(system, "Circuit", "SID_227"), "normal"));
    multiScreenSampleVisual(system, track, "TrackInfo", 40.0f, 60.0f, 260.0f, 174.0f, GrObjectRef(new GrTrackInfo(system)));
    // Below the upper right corner a saved picture's imprint covers.
    multiScreenSampleLabel(system, track, "LapsLabel", "Laps", 340.0f, 100.0f);
    multiScreenSampleVisual(system, track, "LapsValue", 500.0f, 100.0f, 60.0f, 16.0f, multiScreenSampleText(system, multiScreenSampleNamed(system, "NLaps"), "small"));

    // Car: its facts and the strip of cars that "CarFrameRight" scrolls.
    LoGroup* car = multiScreenSamplePage(system, root, "CarPage", "CarGroup", "Car", "ActivateCar");
    multiScreenSampleVisual(system, car, "CarInfo1", 40.0f, 20.0f, 180.0f, 60.0f, GrObjectRef(new GrCarInfo1(system)));
    multiScreenSampleVisual(system, car, "CarInfo2", 40.0f, 90.0f, 180.0f, 60.0f, GrObjectRef(new GrCarInfo2(system)));
    multiScreenSampleVisual(system, car, "TeamInfo", 260.0f, 20.0f, 180.0f, 126.0f, GrObjectRef(new GrTeamInfo(system)));
    LoGroup* strip = widgets_SampleNewGroup(system, "MultiCarStripGroup", "Cars");
    for (uint32_t i = 0; i < 4; ++i) {
        char name[32], file[32];
        std::snprintf(name, sizeof name, "MultiCarStrip%u", i + 1);
        std::snprintf(file, sizeof file, "CarInfo%u.tga", i + 1);
        auto* picture = new GrPicture(system, multiScreenSampleOwnText(system, file));
        picture->SetScale(1);
        multiScreenSampleVisual(system, strip, name, 72.0f * float(i), 0.0f, 64.0f, 40.0f, GrObjectRef(picture));
    }
    auto* carFrame = widgets_SamplePlace(system, car, new MeFrame(system, 280.0f, 40.0f, LoGroupRef(strip)), "CarFrame", 40.0f, 170.0f);
    auto* arrow = new GrText(system, multiScreenSampleOwnText(system, ">"), 1, "normal");
    *arrow->GetEffectRef() = FxObjectRef(new FxStandardButton(system));
    auto* right = widgets_SamplePlace(system, car, new MeButton(system, 30.0f, 22.0f, GrObjectRef(arrow)), "CarFrameRight", 330.0f,
                        179.0f);
    *right->GetActionsRef() =
        AcObjectRef(new AcScrollFrame(system, carFrame, AC_SCROLL_HORIZONTAL, 72.0f, float(270 * 8)));
    *right->GetEnableRef() = multiScreenSampleNamed(system, "ActivateCar");

    // Set-up: the sliders above the screen's middle, so that the Show
    // button stays the next control straight down from the centre.
    LoGroup* setup = multiScreenSamplePage(system, root, "SetupPage", "SetupGroup", "Car set-up", "ActivateSetup");
    struct Slider {
        const char* name;
        const char* caption;
        DaObject* variable;
        const char* shownName; // the value in its units or by its step's name
        float minimum, maximum;
    };
    const Slider sliders[] = {
        {"Brake", "Brakes", new DaBreakBalance(system, nullptr, "BrakeBalance"), nullptr, 0.0f, 2.0f},
        {"CamberF", "Camber F", new DaCamber(system, nullptr, "CamberFront"), "CamberFrontAngle", 0.0f, 6.0f},
        {"CamberR", "Camber R", new DaCamber(system, nullptr, "CamberRear"), "CamberRearAngle", 0.0f, 6.0f},
        {"ToeF", "Toe F", new DaToeFront(system), "ToeFrontAngle", -8.0f, 8.0f},
        {"ToeR", "Toe R", new DaToeRear(system), "ToeRearAngle", -5.0f, 5.0f},
        {"Tyres", "Tyres", new DaUL(system, nullptr, "TyreType"), "TyreTypeName", 0.0f, 2.0f},
        {"RollF", "Roll F", new DaUL(system, nullptr, "AntiRollBarFront"), "AntiRollBarFrontName", 0.0f, 2.0f},
        {"RollR", "Roll R", new DaUL(system, nullptr, "AntiRollBarRear"), "AntiRollBarRearName", 0.0f, 2.0f},
        {"DampF", "Damper F", new DaUL(system, nullptr, "DampersFront"), "DampersFrontName", 0.0f, 2.0f},
        {"DampR", "Damper R", new DaUL(system, nullptr, "DampersRear"), "DampersRearName", 0.0f, 2.0f},
        {"RideF", "Height F", new DaUL(system, nullptr, "RideHeightFront"), "RideHeightFrontName", 0.0f, 2.0f},
        {"RideR", "Height R", new DaUL(system, nullptr, "RideHeightRear"), "RideHeightRearName", 0.0f, 2.0f},
    };
    for (uint32_t i = 0; i < sizeof sliders / sizeof sliders[0]; ++i) {
        const Slider& s = sliders[i];
        // The right column starts lower: its sliders' labels would lie
        // under the imprint a saved picture carries in the upper right.
        setupSlider(system, setup, s.name, s.caption, DaObjectRef(s.variable), s.shownName, s.minimum, s.maximum,
                    i < 6 ? 10.0f : 330.0f, (i < 6 ? 40.0f : 100.0f) + kMultiSetupPitch * float(i % 6));
    }

    // The backdrop lies behind everything.
    auto* backdrop = new GrPicture(system, multiScreenSampleOwnText(system, "Backgrounds\\Menu01.TGA"));
    backdrop->SetScale(1);
    multiScreenSampleVisual(system, root, "MultiBackdrop", 0.0f, 0.0f, 640.0f, 480.0f, GrObjectRef(backdrop));
}

} // namespace

std::vector<PackageMember> fe_SampleMultiMembers()
{
    return fe_SampleScreenMembers(kMultiScreenSampleFolder, multiScreenSampleBuildScreen);
}
