#include "frontend/options_sample.h"

#include "frontend/main_menu_sample.h"
#include "frontend/setup_rows_sample.h"
#include "widgets/action.h"
#include "widgets/button.h"
#include "widgets/data_string.h"
#include "widgets/edit_box.h"
#include "widgets/frame.h"
#include "widgets/sample_screen.h"
#include "widgets/system.h"
#include "widgets/text_graphical.h"
#include "shell/setting_table.h"

#include <iterator>
#include <string>

namespace {

constexpr float kOptionsSampleButtonWidth = 160.0f, kOptionsSampleButtonHeight = 22.0f;
// The note under a page's rows (fourteen at most): what its changes do,
// and when; beside the page's Back, above the imprint a saved picture
// carries at the lower left.
constexpr float kNoteX = FE_SAMPLE_BACK_X + FE_SAMPLE_BACK_WIDTH + 10.0f, kNoteY = FE_SAMPLE_BACK_Y + 7.0f;
constexpr float kNoteWidth = 630.0f - kNoteX;

// A unit closer than the set-up's rows: fourteen end clear above the note.
// Their sliders carry no range labels, which would stand over the next
// row's bar: the value beside each slider says where it stands.
SetupRowsLayout rows()
{
    SetupRowsLayout at;
    at.rowPitch = 24.0f;
    return at;
}

LoGroup* optionsSamplePage(MeSystem* system, MeFrame* main, const char* group, const char* description)
{
    LoGroup* made = widgets_SampleNewGroup(system, group, description);
    fe_SamplePageBack(system, made, (std::string(group) + "Back").c_str(), new AcSetGroup(system, main, nullptr, true));
    return made;
}

// The value's name beside the slider, where the value is named.
std::string shownNameOf(const SettingDecl& d)
{
    return d.names == SettingNames::Number ? std::string() : std::string(d.variable) + "Name";
}

FeRangeLabels rangeLabelsOf(const SettingDecl& d)
{
    switch (d.names) {
    case SettingNames::Switch: return FE_RANGE_SWITCH;
    case SettingNames::SpeedUnits: return FE_RANGE_SPEED_UNITS;
    default: return FE_RANGE_NUMBERS;
    }
}

// A text setting: its caption and an edit box.
void textRow(MeSystem* system, LoGroup* group, const SetupRowsLayout& at, uint32_t row, const SettingDecl& d)
{
    const std::string base(d.variable);
    const float y = at.top + at.rowPitch * float(row);
    fe_SampleNote(system, group, (base + "Label").c_str(), d.options.caption, at.left, y, at.captionWidth);
    auto* box = new MeEditBox(system, 185.0f, 20.0f, DaObjectRef(new DaString(system, nullptr, d.variable)), "normal",
                              int32_t(d.size) - 1);
    widgets_SamplePlace(system, group, box, (base + "Field").c_str(), at.left + at.captionWidth + 5.0f, y);
}

// The page's settings of the table, row by row. Where rows stand close the
// sliders carry no range labels, which would stand over the next row's bar:
// the value beside each slider says where it stands.
void settingRows(MeSystem* system, LoGroup* group, SettingPage page, bool rangeLabels)
{
    const SettingTable table = setting_Table();
    const SetupRowsLayout at = rows();
    const uint32_t count = setting_PageRows(table, page, false);
    for (uint32_t i = 0; i < count; ++i) {
        const SettingDecl* d = setting_AtRow(table, page, i, false);
        if (!d)
            continue;
        if (d->names == SettingNames::Text) {
            textRow(system, group, at, i, *d);
            continue;
        }
        const std::string shown = shownNameOf(*d);
        fe_SampleOptionRow(system, group, at, i / at.rowsPerColumn, i % at.rowsPerColumn, d->variable,
                           d->options.caption, d->minimum, d->maximum, shown.empty() ? nullptr : shown.c_str(),
                           rangeLabels ? rangeLabelsOf(*d) : FE_RANGE_NONE);
    }
}

} // namespace

void fe_SampleOptionsPages(MeSystem* system, MeFrame* main, LoGroup* options)
{
    LoGroup* graphics = optionsSamplePage(system, main, "GraphicsGroup", "Graphics");
    settingRows(system, graphics, SettingPage::Graphics, false);
    fe_SampleNote(system, graphics, "GraphicsNote", "VSync at once, the rest from the next race", kNoteX,
                  kNoteY, kNoteWidth);
    LoGroup* sound = optionsSamplePage(system, main, "SoundGroup", "Sound");
    settingRows(system, sound, SettingPage::Sound, false);
    // The program's own note: it says so while the chosen driver is silent.
    fe_SampleNoteOf(system, sound, "SoundNote", "SoundNote", kNoteX, kNoteY, kNoteWidth);
    // Name and units, the last rows of their page: their range labels stand
    // clear of any row below.
    LoGroup* player = optionsSamplePage(system, main, "PlayerGroup", "Player");
    settingRows(system, player, SettingPage::Player, true);
    fe_SampleNote(system, player, "PlayerNote", "Name and units count from the next race", kNoteX, kNoteY,
                  kNoteWidth);
    LoGroupRef controls = system->Objects().GetLoadedGroup("ControlsGroup");

    struct Opens {
        const char* button;
        const char* label;
        LoGroup* group;
        const char* says;
    };
    const Opens opens[] = {{"OptionsGraphics", "Graphics", graphics, "Graphics - detail, sky, VSync"},
                           {"OptionsSound", "Sound", sound, "Sound - volumes, devices"},
                           {"OptionsControls", "Controls", controls.Get(), "Controls - keys, force feedback"},
                           {"OptionsPlayer", "Player", player, "Player - your name, units"}};
    // The buttons between the title menu's two columns, so that none lies
    // over one of its buttons; what each opens below them.
    const OptionsPagePlaces& at = kOptionsPage;
    for (uint32_t i = 0; i < std::size(opens); ++i) {
        const float y = at.firstButtonY - 40.0f - kOptionsSampleButtonHeight / 2.0f + at.buttonPitch * float(i);
        widgets_SampleButton(system, options, opens[i].button, opens[i].label,
                      new AcSetGroup(system, main, opens[i].group, false), at.buttonX - kOptionsSampleButtonWidth / 2.0f, y,
                      kOptionsSampleButtonWidth, kOptionsSampleButtonHeight);
        fe_SampleNote(system, options, (std::string(opens[i].button) + "Says").c_str(), opens[i].says, 220.0f,
                      FE_SAMPLE_PAGE_CONTENT_TOP + 160.0f + 24.0f * float(i), 400.0f);
    }
}
