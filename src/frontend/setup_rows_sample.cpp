#include "frontend/setup_rows_sample.h"

#include "frontend/setup_variables.h"
#include "frontend/slider_vrax.h"
#include "widgets/button.h"
#include "widgets/data_numeric.h"
#include "widgets/data_string.h"
#include "widgets/sample_screen.h"
#include "widgets/slider.h"
#include "widgets/system.h"
#include "widgets/text_graphical.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace {

const char kSetupRowsSampleFont[] = "small";
// The slider's bar in the upper half of a row, its range labels under it:
// a bar of 9 leaves three units between the labels and the next row's bar.
constexpr float kSliderHeight = 9.0f, kRowHeight = 20.0f, kCompactHeight = 18.0f, kGap = 5.0f;
// Between the caption and the slider: room for half a range label (four
// letters). Between the slider and the value as much, and a word's room
// and a half more: a label under the slider's right end ("mph", "1.2")
// would otherwise read into the value beside it ("mph km/h", "1.2 1.00").
// The values of a page stand in one column whatever their rows' labels.
constexpr float kLabelRoom = 24.0f, kValueGap = kLabelRoom + 12.0f;

DaObjectRef setupRowsSampleOwnText(MeSystem* system, const char* text) { return DaObjectRef(new DaString(system, text, nullptr)); }

// A variable record that loads as the screen's own of that name.
DaObjectRef setupRowsSampleNamed(MeSystem* system, const char* name) { return DaObjectRef(new DaUL(system, nullptr, name)); }

struct SetupRowsSampleRow {
    const char* name;
    const char* caption;
    const char* shortCaption;
    DaObject* (*make)(MeSystem*);
    float minimum, maximum;
    const char* shownName; // the value's name, where the value is a choice
    FeRangeLabels labels = FE_RANGE_NUMBERS;
};

template <const char* Name> DaObject* whole(MeSystem* system) { return new DaUL(system, nullptr, Name); }
template <const char* Name> DaObject* camber(MeSystem* system) { return new DaCamber(system, nullptr, Name); }
template <const char* Name> DaObject* setupRowsSampleRatio(MeSystem* system) { return new DaFloatRound(system, nullptr, 0.01f, Name); }

constexpr char kAntiSpin[] = "AntiSpin", kCamberFront[] = "CamberFront", kCamberRear[] = "CamberRear",
               kRollFront[] = "AntiRollBarFront", kRollRear[] = "AntiRollBarRear", kDampFront[] = "DampersFront",
               kDampRear[] = "DampersRear", kRideFront[] = "RideHeightFront", kRideRear[] = "RideHeightRear",
               kSetupRowsSampleTyres[] = "TyreType", kGear1[] = "Gear1", kGear2[] = "Gear2", kGear3[] = "Gear3", kGear4[] = "Gear4",
               kGear5[] = "Gear5", kGear6[] = "Gear6";

// The set-up's ranges are those its clamp keeps: gear factors 0.8 to 1.2,
// the brake balance 0 to 2 (1 is even), the steps of each choice.
const SetupRowsSampleRow kRows[FE_SETUP_ROWS] = {
    {"Brake", "Brake balance", "Brakes", [](MeSystem* s) -> DaObject* { return new DaBreakBalance(s, nullptr, "BrakeBalance"); },
     0.0f, 2.0f, nullptr},
    {"AntiSpin", "Anti-spin", "Anti-spin", whole<kAntiSpin>, 0.0f, 1.0f, "AntiSpinName", FE_RANGE_SWITCH},
    {"CamberF", "Camber front", "Camber F", camber<kCamberFront>, 0.0f, 6.0f, "CamberFrontAngle"},
    {"CamberR", "Camber rear", "Camber R", camber<kCamberRear>, 0.0f, 6.0f, "CamberRearAngle"},
    {"ToeF", "Toe front", "Toe F", [](MeSystem* s) -> DaObject* { return new DaToeFront(s); }, -8.0f, 8.0f, "ToeFrontAngle"},
    {"ToeR", "Toe rear", "Toe R", [](MeSystem* s) -> DaObject* { return new DaToeRear(s); }, -5.0f, 5.0f, "ToeRearAngle"},
    {"RollF", "Anti-roll front", "Roll F", whole<kRollFront>, 0.0f, 2.0f, "AntiRollBarFrontName"},
    {"RollR", "Anti-roll rear", "Roll R", whole<kRollRear>, 0.0f, 2.0f, "AntiRollBarRearName"},
    {"DampF", "Dampers front", "Damper F", whole<kDampFront>, 0.0f, 2.0f, "DampersFrontName"},
    {"DampR", "Dampers rear", "Damper R", whole<kDampRear>, 0.0f, 2.0f, "DampersRearName"},
    {"RideF", "Ride height front", "Height F", whole<kRideFront>, 0.0f, 2.0f, "RideHeightFrontName"},
    {"RideR", "Ride height rear", "Height R", whole<kRideRear>, 0.0f, 2.0f, "RideHeightRearName"},
    {"Tyres", "Tyres", "Tyres", whole<kSetupRowsSampleTyres>, 0.0f, 2.0f, "TyreTypeName"},
    {"Gearbox", "Gearbox", "Gearbox", [](MeSystem* s) -> DaObject* { return new DaINT(s, nullptr, "Transmission"); }, 0.0f,
     1.0f, "TransmissionName"},
    {"Gear1", "Gear 1", "Gear 1", setupRowsSampleRatio<kGear1>, 0.8f, 1.2f, nullptr},
    {"Gear2", "Gear 2", "Gear 2", setupRowsSampleRatio<kGear2>, 0.8f, 1.2f, nullptr},
    {"Gear3", "Gear 3", "Gear 3", setupRowsSampleRatio<kGear3>, 0.8f, 1.2f, nullptr},
    {"Gear4", "Gear 4", "Gear 4", setupRowsSampleRatio<kGear4>, 0.8f, 1.2f, nullptr},
    {"Gear5", "Gear 5", "Gear 5", setupRowsSampleRatio<kGear5>, 0.8f, 1.2f, nullptr},
    {"Gear6", "Gear 6", "Gear 6", setupRowsSampleRatio<kGear6>, 0.8f, 1.2f, nullptr},
};

void visual(MeSystem* system, LoGroup* group, const std::string& name, float x, float y, float width,
            DaObjectRef variable, float height = kRowHeight)
{
    widgets_SamplePlace(system, group,
                 new MeVisual(system, width, height, GrObjectRef(new GrText(system, std::move(variable), kSetupRowsSampleFont))),
                 name.c_str(), x, y);
}

// A range label as a person writes the number: "1.2", not the float's
// every digit.
DaObjectRef number(MeSystem* system, float value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%g", double(value));
    return setupRowsSampleOwnText(system, text);
}

// The range under a slider: a switch's ends are off and on, the speed
// units' their names; a range of
// whole steps has no middle label unless the middle is a step.
void labelRange(MeSystem* system, MeSliderVrax* slider, float minimum, float maximum, FeRangeLabels labels)
{
    if (labels == FE_RANGE_NONE) {
        for (DaObjectRef* end : {slider->GetLeftDataRef(), slider->GetMiddleDataRef(), slider->GetRightDataRef()})
            *end = setupRowsSampleOwnText(system, "");
        return;
    }
    if (labels == FE_RANGE_SWITCH || labels == FE_RANGE_SPEED_UNITS) {
        const bool units = labels == FE_RANGE_SPEED_UNITS;
        *slider->GetLeftDataRef() = setupRowsSampleOwnText(system, units ? "SID_813" : "SID_780");
        *slider->GetMiddleDataRef() = setupRowsSampleOwnText(system, "");
        *slider->GetRightDataRef() = setupRowsSampleOwnText(system, units ? "SID_814" : "SID_781");
        return;
    }
    const float middle = (minimum + maximum) * 0.5f;
    const bool whole = std::trunc(minimum) == minimum && std::trunc(maximum) == maximum;
    *slider->GetLeftDataRef() = number(system, minimum);
    *slider->GetMiddleDataRef() =
        whole && std::trunc(middle) != middle ? setupRowsSampleOwnText(system, "") : number(system, middle);
    *slider->GetRightDataRef() = number(system, maximum);
}

// Caption, slider and value of one row at (x, y).
void row(MeSystem* system, LoGroup* group, const SetupRowsLayout& at, float x, float y, const std::string& base,
         const char* caption, DaObjectRef variable, float minimum, float maximum, const char* shownName,
         FeRangeLabels labels)
{
    // A compact row's boxes keep within its pitch.
    const float height = at.compact ? kCompactHeight : kRowHeight;
    visual(system, group, base + "Label", x, y, at.captionWidth, setupRowsSampleOwnText(system, caption), height);
    const float sliderX = x + at.captionWidth + kGap;
    if (at.compact) {
        widgets_SamplePlace(system, group, new MeSlider(system, at.sliderWidth, 12.0f, variable, minimum, maximum, 1.0f, true),
                     (base + "Slider").c_str(), sliderX, y + 2.0f);
    } else {
        // The range labels are centred under the slider's ends: the first
        // one's left half keeps clear of the caption.
        auto* slider = widgets_SamplePlace(system, group,
                                    new MeSliderVrax(system, at.sliderWidth - kLabelRoom, kSliderHeight, variable,
                                                     minimum, maximum, 1.0f, true),
                                    (base + "Slider").c_str(), sliderX + kLabelRoom, y + 1.0f);
        // The value stands beside the slider: no label over its cursor.
        *slider->GetTopDataRef() = setupRowsSampleOwnText(system, "");
        labelRange(system, slider, minimum, maximum, labels);
    }
    const float valueGap = at.compact ? 2.0f * kGap : kValueGap;
    visual(system, group, base + "Value", sliderX + at.sliderWidth + valueGap, y, at.valueWidth,
           shownName ? DaObjectRef(new DaString(system, nullptr, shownName)) : variable, height);
}

void placeOf(const SetupRowsLayout& at, uint32_t column, uint32_t line, float* x, float* y)
{
    *x = at.left + at.columnPitch * float(column);
    *y = at.top + at.rowPitch * float(line);
}

} // namespace

SetupRowsLayout fe_CompactRows(float top)
{
    SetupRowsLayout at;
    at.left = 10.0f;
    at.top = top;
    at.columnPitch = 320.0f;
    at.rowPitch = 19.0f;
    at.rowsPerColumn = 5;
    at.captionWidth = 110.0f;
    at.sliderWidth = 70.0f;
    at.valueWidth = 110.0f;
    at.compact = true;
    return at;
}

void fe_SampleSetupRows(MeSystem* system, LoGroup* group, uint32_t first, uint32_t count,
                        const SetupRowsLayout& layout)
{
    const uint32_t perColumn = layout.rowsPerColumn ? layout.rowsPerColumn : 1;
    for (uint32_t i = 0; i < count && first + i < FE_SETUP_ROWS; ++i) {
        const SetupRowsSampleRow& r = kRows[first + i];
        float x = 0.0f, y = 0.0f;
        placeOf(layout, i / perColumn, i % perColumn, &x, &y);
        row(system, group, layout, x, y, std::string("Setup") + r.name, layout.compact ? r.shortCaption : r.caption,
            DaObjectRef(r.make(system)), r.minimum, r.maximum, r.shownName, r.labels);
    }
}

void fe_SampleOptionRow(MeSystem* system, LoGroup* group, const SetupRowsLayout& layout, uint32_t column,
                        uint32_t line, const char* variable, const char* caption, float minimum, float maximum,
                        const char* shownName, FeRangeLabels labels)
{
    float x = 0.0f, y = 0.0f;
    placeOf(layout, column, line, &x, &y);
    row(system, group, layout, x, y, variable, caption, setupRowsSampleNamed(system, variable), minimum, maximum, shownName, labels);
}

void fe_SampleNote(MeSystem* system, LoGroup* group, const char* name, const char* text, float x, float y,
                   float width)
{
    visual(system, group, name, x, y, width, setupRowsSampleOwnText(system, text));
}

void fe_SampleNoteOf(MeSystem* system, LoGroup* group, const char* name, const char* variable, float x, float y,
                     float width)
{
    visual(system, group, name, x, y, width, DaObjectRef(new DaString(system, nullptr, variable)));
}
