#include "frontend/options_sample.h"

#include "frontend/main_menu_sample.h"
#include "frontend/setup_rows_sample.h"
#include "frontend/sound_device_variables.h"
#include "widgets/action.h"
#include "widgets/button.h"
#include "widgets/data_string.h"
#include "widgets/edit_box.h"
#include "widgets/frame.h"
#include "widgets/sample_screen.h"
#include "widgets/system.h"
#include "widgets/text_graphical.h"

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

struct Option {
    const char* variable;
    const char* caption;
    float minimum, maximum;
    const char* shownName;
    FeRangeLabels labels;
};

void optionRows(MeSystem* system, LoGroup* group, const Option* options, uint32_t count)
{
    const SetupRowsLayout at = rows();
    for (uint32_t i = 0; i < count; ++i) {
        const Option& o = options[i];
        fe_SampleOptionRow(system, group, at, i / at.rowsPerColumn, i % at.rowsPerColumn, o.variable, o.caption,
                           o.minimum, o.maximum, o.shownName, o.labels);
    }
}

// Percent settings (view distance, volumes) are set in percent. The view
// and the detail take effect when a race sets up its display (in
// a race, at once); the display's retrace at the next frame.
const Option kGraphics[] = {
    {"FOV", "Field of view", 60.0f, 90.0f, nullptr, FE_RANGE_NONE},
    {"ViewDistance", "View distance", 50.0f, 250.0f, nullptr, FE_RANGE_NONE},
    {"CarDetail", "Car detail", 0.0f, 3.0f, "CarDetailName", FE_RANGE_NONE},
    {"TrackDetail", "Track detail", 0.0f, 3.0f, "TrackDetailName", FE_RANGE_NONE},
    {"RearMirror", "Rear mirror", 0.0f, 1.0f, "RearMirrorName", FE_RANGE_NONE},
    {"NameTags", "Name tags", 0.0f, 1.0f, "NameTagsName", FE_RANGE_NONE},
    {"BestLine", "Best line", 0.0f, 1.0f, "BestLineName", FE_RANGE_NONE},
    {"Skidmarks", "Skidmarks", 0.0f, 1.0f, "SkidmarksName", FE_RANGE_NONE},
    {"Envmap", "Reflections", 0.0f, 1.0f, "EnvmapName", FE_RANGE_NONE},
    {"Demomap", "Demo map", 0.0f, 1.0f, "DemomapName", FE_RANGE_NONE},
    {"Lensref", "Lens flares", 0.0f, 1.0f, "LensrefName", FE_RANGE_NONE},
    {"HUD", "HUD", 0.0f, 1.0f, "HUDName", FE_RANGE_NONE},
    {"Sky", "Sky", 0.0f, 1.0f, "SkyName", FE_RANGE_NONE},
    {"VSync", "VSync", 0.0f, 1.0f, "VSyncName", FE_RANGE_NONE},
};

const Option kSound[] = {
    {"MusicVolume", "Music", 0.0f, 100.0f, nullptr, FE_RANGE_NONE},
    {"CarVolume", "Cars", 0.0f, 100.0f, nullptr, FE_RANGE_NONE},
    {"SpeechVolume", "Speech", 0.0f, 100.0f, nullptr, FE_RANGE_NONE},
    {"EnvironmentVolume", "Surroundings", 0.0f, 100.0f, nullptr, FE_RANGE_NONE},
    {"MenuVolume", "Menu", 0.0f, 100.0f, nullptr, FE_RANGE_NONE},
    // The driver's name beside the slider says which one each step is.
    {"SoundDevice", "Device", 0.0f, float(FE_SOUND_DEVICE_STEPS), "SoundDeviceName", FE_RANGE_NONE},
    // And the output it plays on, of those the machine lists.
    {"SoundOutput", "Output", 0.0f, float(FE_SOUND_DEVICE_STEPS), "SoundOutputName", FE_RANGE_NONE},
};

void playerPage(MeSystem* system, LoGroup* player)
{
    const SetupRowsLayout at = rows();
    fe_SampleNote(system, player, "PlayerNameLabel", "Your name", at.left, at.top, at.captionWidth);
    auto* name = new MeEditBox(system, 185.0f, 20.0f, DaObjectRef(new DaString(system, nullptr, "PlayerName")),
                               "normal", 31);
    widgets_SamplePlace(system, player, name, "PlayerNameField", at.left + at.captionWidth + 5.0f, at.top);
    fe_SampleOptionRow(system, player, at, 0, 1, "Speedometer", "Speed units", 0.0f, 1.0f, "SpeedometerName",
                       FE_RANGE_SPEED_UNITS);
    fe_SampleNote(system, player, "PlayerNote", "Name and units count from the next race", kNoteX, kNoteY,
                  kNoteWidth);
}

} // namespace

void fe_SampleOptionsPages(MeSystem* system, MeFrame* main, LoGroup* options)
{
    LoGroup* graphics = optionsSamplePage(system, main, "GraphicsGroup", "Graphics");
    optionRows(system, graphics, kGraphics, sizeof kGraphics / sizeof kGraphics[0]);
    fe_SampleNote(system, graphics, "GraphicsNote", "VSync at once, the rest from the next race", kNoteX,
                  kNoteY, kNoteWidth);
    LoGroup* sound = optionsSamplePage(system, main, "SoundGroup", "Sound");
    optionRows(system, sound, kSound, sizeof kSound / sizeof kSound[0]);
    // The program's own note: it says so while the chosen driver is silent.
    fe_SampleNoteOf(system, sound, "SoundNote", "SoundNote", kNoteX, kNoteY, kNoteWidth);
    LoGroup* player = optionsSamplePage(system, main, "PlayerGroup", "Player");
    playerPage(system, player);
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
    for (uint32_t i = 0; i < 4; ++i) {
        const float y = at.firstButtonY - 40.0f - kOptionsSampleButtonHeight / 2.0f + at.buttonPitch * float(i);
        widgets_SampleButton(system, options, opens[i].button, opens[i].label,
                      new AcSetGroup(system, main, opens[i].group, false), at.buttonX - kOptionsSampleButtonWidth / 2.0f, y,
                      kOptionsSampleButtonWidth, kOptionsSampleButtonHeight);
        fe_SampleNote(system, options, (std::string(opens[i].button) + "Says").c_str(), opens[i].says, 220.0f,
                      FE_SAMPLE_PAGE_CONTENT_TOP + 160.0f + 24.0f * float(i), 400.0f);
    }
}
