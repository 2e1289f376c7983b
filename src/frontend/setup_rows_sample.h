// The rows that the sample screens edit the player's whole car set-up with
// (main menu and in-race set-up pages): one row per value, its caption, a
// slider labelled with its range and the value (or the choice's name), over
// the set-up's variables by name, and the rows of option settings built the
// same way.
#pragma once
#include <cstdint>

class LoGroup;
class MeSystem;

enum : uint32_t {
    FE_SETUP_ROWS = 20,         // brake balance .. gear 6
    FE_SETUP_CHASSIS_ROWS = 12, // brake balance .. ride heights; then tyres, gearbox, gears
};

// Where a block of rows goes in its group: rows down a column, then the next
// column to the right.
// The full rows label the slider's range under it (a row takes 25 units,
// three between one row's range labels and the next row's bar);
// compact ones (for the in-race menu's strip of options) have short
// captions and a plain slider, 19 units a row.
struct SetupRowsLayout {
    float left = 20.0f, top = 10.0f;
    float columnPitch = 310.0f, rowPitch = 25.0f;
    uint32_t rowsPerColumn = 14;
    float captionWidth = 210.0f, sliderWidth = 150.0f, valueWidth = 120.0f;
    bool compact = false;
};
// Two columns of five compact rows across the screen.
SetupRowsLayout fe_CompactRows(float top);

// Rows first .. first + count - 1 of the set-up's (brake balance, anti-spin,
// cambers, toes, anti-roll bars, dampers, ride heights, tyres, gearbox,
// gears 1 to 6), each control named after its row ("SetupBrakeSlider" ..).
void fe_SampleSetupRows(MeSystem* system, LoGroup* group, uint32_t first, uint32_t count,
                        const SetupRowsLayout& layout);

// How a row labels its slider's range: its numbers, off and on, or the
// speed units' names.
// FE_RANGE_NONE: no labels under the slider (the value's name beside it
// says what each end is).
enum FeRangeLabels : uint32_t { FE_RANGE_NUMBERS, FE_RANGE_SWITCH, FE_RANGE_SPEED_UNITS, FE_RANGE_NONE };

// One option row of the same look: the caption, a slider over the named
// variable from minimum to maximum with its range labelled, and the value,
// or the variable shownName names the value by. Controls are named after
// the variable ("FOVSlider" ..). Column and row as in the layout.
void fe_SampleOptionRow(MeSystem* system, LoGroup* group, const SetupRowsLayout& layout, uint32_t column,
                        uint32_t row, const char* variable, const char* caption, float minimum, float maximum,
                        const char* shownName = nullptr, FeRangeLabels labels = FE_RANGE_NUMBERS);

// A line of text under the rows, in the font "small": what a page's changes
// do, and when.
void fe_SampleNote(MeSystem* system, LoGroup* group, const char* name, const char* text, float x, float y,
                   float width);
// The same with the text of the screen's variable of that name.
void fe_SampleNoteOf(MeSystem* system, LoGroup* group, const char* name, const char* variable, float x, float y,
                     float width);
