#include "frontend/ingame_sample.h"

#include "frontend/ingame_menu.h"
#include "frontend/ingame_page.h"
#include "frontend/main_menu_sample.h"
#include "frontend/menu_screen.h"
#include "frontend/open_dialog.h"
#include "frontend/registration.h"
#include "frontend/setup_rows_sample.h"
#include "race/hud.h"
#include "renderer/image.h"
#include "renderer/tga.h"
#include "shell/setting_table.h"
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
#include "widgets/slider.h"
#include "widgets/system.h"
#include "widgets/text_graphical.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <string>

namespace {

const char kIngameSampleFolder[] = "Data\\Menu\\Data\\Ingame\\";
const char kIngameSampleFont[] = "normal";
const char kSmall[] = "small";
const char kDigits[] = "digital medium";

constexpr float kIngameSampleButtonWidth = 180.0f;
constexpr uint32_t kEveryPaintMode = 0xF9;
constexpr float kIngameSampleButtonHeight = 22.0f;

// Top-left corners of the buttons; the recordings press their centres.
struct Placed {
    const char* name;
    float x, y;
};
// The pause menu and its options strip stand above the imprint a saved
// picture carries at the lower left (from about 420 down). Restart, which
// only some races offer, stands above Continue: where it is missing the
// panel ends above Continue, so no empty row is left and every other button
// keeps its place whatever the race (a player's hand, and the recordings,
// find them where they were).
const Placed kButtons[] = {
    {"RestartRace", 230, 70},         {"ContinueRace", 230, 100},    {"RetireRace", 230, 130},
    {"GraphicsPage", 230, 170},       {"SoundPage", 230, 200},       {"SetupPage", 230, 230},
    {"TestRun", 20, 80},              {"TimeQualifing", 20, 110},    {"Shootout", 20, 140},
    {"Race", 20, 170},                {"Proceed", 20, 220},          {"PrevResults", 265, 420},
    {"NextResults", 450, 420},
    // In the options frame (290 units down), at the foot of their page.
    {"SetGraphicsDefault", 20, 390},  {"SetSoundDefault", 20, 390},  {"SetCarSetupDefault", 20, 390},
};

const Placed* placed(const char* name)
{
    for (const Placed& p : kButtons)
        if (std::strcmp(p.name, name) == 0)
            return &p;
    return nullptr;
}

DaObjectRef ingameSampleOwnText(MeSystem* system, const char* text) { return DaObjectRef(new DaString(system, text, nullptr)); }

// Variable records that load as the screen's own of that name.
DaObjectRef word(MeSystem* system, const char* name) { return DaObjectRef(new DaUL(system, nullptr, name)); }
DaObjectRef ingameSampleText(MeSystem* system, const char* name) { return DaObjectRef(new DaString(system, nullptr, name)); }
DaObjectRef texts(MeSystem* system, const char* name)
{
    return DaObjectRef(new DaStringArray(system, nullptr, 0, name));
}
DaObjectRef words(MeSystem* system, const char* name) { return DaObjectRef(new DaULArray(system, nullptr, 0, name)); }

// A page over the whole screen, there while its word is not 0.
LoGroup* ingameSamplePage(MeSystem* system, LoGroup* parent, const char* name, const char* activate)
{
    const std::string base(name);
    LoGroup* group = widgets_SampleNewGroup(system, (base + "Group").c_str(), name);
    widgets_SamplePlace(system, parent, new MePageVrax(system, 640.0f, 480.0f, LoGroupRef(group), word(system, activate)), name, 0, 0);
    return group;
}

void shown(MeSystem* system, LoGroup* group, const char* name, GrObjectRef graphical, float x, float y, float width,
           float height)
{
    widgets_SamplePlace(system, group, new MeVisual(system, width, height, std::move(graphical)), name, x, y);
}

GrObjectRef ingameSampleTextOf(MeSystem* system, DaObjectRef variable, const char* font)
{
    return GrObjectRef(new GrText(system, std::move(variable), font));
}

void ingameSampleLabel(MeSystem* system, LoGroup* group, const char* name, const char* caption, float x, float y,
           float width = 160.0f)
{
    shown(system, group, name, ingameSampleTextOf(system, ingameSampleOwnText(system, caption), kIngameSampleFont), x, y, width, 20.0f);
}

// A dark, half-clear panel that lets the race show through but keeps the
// texts over it legible whatever the sky behind; placed after the controls
// it backs, so it lies behind them. Given a variable, only while it is set.
void darkPanel(MeSystem* system, LoGroup* group, const char* name, float x, float y, float width, float height,
               float alpha = 0.75f, const char* variable = nullptr)
{
    const float kShade[4] = {0.0f, 0.0f, 0.0f, alpha};
    auto* rectangle = new GrRectangle(system);
    auto* shade = new FxColor(system, kShade);
    // In every paint mode (normal, focus and their fades).
    *shade->GetPaintModeMask() = kEveryPaintMode;
    FxObjectRef effect(shade);
    if (variable) {
        auto* cull = new FxCullVariable(system, word(system, variable));
        *cull->GetNextRef() = effect;
        effect = FxObjectRef(cull);
    }
    *rectangle->GetEffectRef() = effect;
    shown(system, group, name, GrObjectRef(rectangle), x, y, width, height);
}

// A rectangle of one colour while the variable is set.
void colourWhile(MeSystem* system, LoGroup* group, const std::string& name, const float colour[4], const char* variable,
                 float x, float y, float width, float height)
{
    auto* rectangle = new GrRectangle(system);
    auto* paint = new FxColor(system, colour);
    *paint->GetPaintModeMask() = kEveryPaintMode;
    auto* cull = new FxCullVariable(system, word(system, variable));
    *cull->GetNextRef() = FxObjectRef(paint);
    *rectangle->GetEffectRef() = FxObjectRef(cull);
    shown(system, group, name.c_str(), GrObjectRef(rectangle), x, y, width, height);
}

// The start lights' housing and its lamps as light 0..2 shows them: light 0
// lights the first lamp red, light 1 the first two, light 2 all three green.
void startLights(MeSystem* system, LoGroup* group, uint32_t light)
{
    const float kLit[4] = {0.94f, 0.12f, 0.08f, 1.0f}, kGo[4] = {0.16f, 0.9f, 0.27f, 1.0f};
    const float kDark[4] = {0.24f, 0.24f, 0.24f, 1.0f}, kHousing[4] = {0.09f, 0.09f, 0.11f, 1.0f};
    const std::string variable = "Light" + std::to_string(light + 1);
    // Square lamps: controls of the screen may lie in one another but not
    // cross, so a rounder face of crossed shapes is none of the screen's.
    const float radius = float(FE_SAMPLE_LAMP_RADIUS);
    for (uint32_t lamp = 0; lamp < 3; ++lamp) {
        const float* colour = light == 2 ? kGo : lamp <= light ? kLit : kDark;
        float x = 0.0f, y = 0.0f;
        fe_SampleStartLampCentre(lamp, &x, &y);
        colourWhile(system, group, variable + "Lamp" + std::to_string(lamp + 1), colour, variable.c_str(), x - radius,
                    y - radius, 2.0f * radius, 2.0f * radius);
    }
    // Placed after the lamps, so that it lies behind them.
    colourWhile(system, group, variable + "Housing", kHousing, variable.c_str(), float(FE_SAMPLE_LIGHTS_X),
                float(FE_SAMPLE_LIGHTS_Y), float(FE_SAMPLE_LIGHTS_WIDTH), float(FE_SAMPLE_LIGHTS_HEIGHT));
}

// Over the race the sky may be as light as the texts (the empty times'
// grey among them): the HUD's texts stand on shades darker than the
// menus'.
constexpr float kHudShade = 0.95f;
// A sign's shade reaches this far around its text's box (the glyphs stand
// two units above it), and signs stand a shade's height apart.
constexpr float kSignMargin = 6.0f, kSignPitch = 26.0f;
// The lap and place's shade, top right.
constexpr float kHudPlaceTop = 86.0f;

// A text while its word is set: a light, a sign or a warning, on a shade
// of its own.
void flagged(MeSystem* system, LoGroup* group, const char* variable, const char* caption, float x, float y,
             float width = 120.0f, const char* font = kIngameSampleFont)
{
    auto* graphical = new GrText(system, ingameSampleOwnText(system, caption), font);
    *graphical->GetEffectRef() = FxObjectRef(new FxCullVariable(system, word(system, variable)));
    const std::string name(variable);
    shown(system, group, (name + "Sign").c_str(), GrObjectRef(graphical), x, y, width, 20.0f);
    darkPanel(system, group, (name + "Shade").c_str(), x - kSignMargin, y - kSignMargin, width + 2.0f * kSignMargin,
              kSignPitch, kHudShade, variable);
}

// A button at its place of the table, or at (x, y) inside a smaller group.
MeButton* button(MeSystem* system, LoGroup* group, const char* name, GrObjectRef caption, AcObject* action,
                 bool atTable = true, float x = 0.0f, float y = 0.0f)
{
    if (const Placed* at = atTable ? placed(name) : nullptr) {
        x = at->x;
        y = at->y;
    }
    auto* graphical = static_cast<GrObject*>(caption.Get());
    // The larger font: a button's grey label in the smallest one is too
    // thin to read over the race.
    graphical->SetFont(kSmall);
    *graphical->GetEffectRef() = FxObjectRef(new FxStandardButton(system));
    auto* made = widgets_SamplePlace(system, group, new MeButton(system, kIngameSampleButtonWidth, kIngameSampleButtonHeight, std::move(caption)), name, x, y);
    *made->GetActionsRef() = AcObjectRef(action);
    return made;
}

MeButton* call(MeSystem* system, LoGroup* group, const char* function, GrObjectRef caption, bool atTable = true,
               float x = 0.0f, float y = 0.0f)
{
    return button(system, group, function, std::move(caption),
                  new AcCallFunction(system, system->Objects().FindFunction(function)), atTable, x, y);
}

// A "Defaults" button: it asks first and says what it did.
void defaults(MeSystem* system, LoGroup* group, const char* function, const char* title, const char* question,
              const char* told)
{
    AcObject* reset = new AcCallFunction(system, system->Objects().FindFunction(function));
    button(system, group, function, ingameSampleTextOf(system, ingameSampleOwnText(system, "Defaults"), kIngameSampleFont),
           fe_SampleAskFirst(system, title, question, told, reset), false, 20, 100);
}

// The pause panel's column: its left edge and width, and how far the panel
// reaches above its first button and below its last (a button's height
// and this margin make the buttons' pitch, so Restart's strip meets the
// panel below it edge to edge).
constexpr float kPauseLeft = 200.0f, kPauseWidth = 240.0f, kPauseMargin = 8.0f;
constexpr float kPausePitch = kIngameSampleButtonHeight + kPauseMargin;

// A button there only while its switch is set (a session not yet run); the
// switch's box is the button's, or a strip reaching `before` left of it and
// `above` over it, `width` wide. Its group, for what shows with it.
LoGroup* enabledCall(MeSystem* system, LoGroup* group, const char* function, const char* caption,
                     const char* enable, float before = 0.0f, float width = kIngameSampleButtonWidth,
                     float above = 0.0f)
{
    const std::string base(function);
    const Placed* at = placed(function);
    LoGroup* inner = widgets_SampleNewGroup(system, (base + "Enabled").c_str(), caption);
    widgets_SamplePlace(system, group,
          new MePageVrax(system, width, kIngameSampleButtonHeight + above, LoGroupRef(inner), word(system, enable)),
          (base + "Switch").c_str(), at->x - before, at->y - above);
    call(system, inner, function, ingameSampleTextOf(system, ingameSampleOwnText(system, caption), kIngameSampleFont),
         false, before, above);
    return inner;
}

// Restart with its own strip of the panel above the rest, both there only
// while the race can be restarted: hidden, the panel starts at Continue.
void restartRow(MeSystem* system, LoGroup* menu)
{
    LoGroup* inner = enabledCall(system, menu, "RestartRace", "Restart", "EnableRestart",
                                 placed("RestartRace")->x - kPauseLeft, kPauseWidth, kPauseMargin);
    darkPanel(system, inner, "RestartRacePanel", 0, 0, kPauseWidth, kPausePitch, 1.0f);
}

void list(MeSystem* system, LoGroup* group, const char* name, DaObjectRef items, float x, float width,
          float y = 60.0f, const char* font = kSmall, float rows = 19.0f, const char* count = "NDrivers")
{
    shown(system, group, (std::string(name) + "Rows").c_str(),
          GrObjectRef(new GrListVrax(system, std::move(items), word(system, count), 16.0f, font)), x, y, width,
          16.0f * rows);
}

// A column of times in hundredths, "mm:ss:hh" a row, in the narrower font:
// three columns of times stand beside the names.
void timeList(MeSystem* system, LoGroup* group, const char* name, const char* times, float x, float width, float y)
{
    shown(system, group, (std::string(name) + "Rows").c_str(),
          GrObjectRef(new GrTimeListVrax(system, words(system, times), word(system, "NDrivers"), 16.0f, kIngameSampleFont)), x, y,
          width, 16.0f * 10.0f);
}

// A setting's caption, value and slider (a percent setting's range in
// percent, as its variable is set).
void setting(MeSystem* system, LoGroup* group, DaObjectRef variable, const char* caption, float minimum,
             float maximum, float y)
{
    const std::string base(variable->GetName());
    ingameSampleLabel(system, group, (base + "Label").c_str(), caption, 40.0f, y, 180.0f);
    shown(system, group, (base + "Value").c_str(), ingameSampleTextOf(system, variable, kIngameSampleFont), 230.0f, y, 80.0f, 20.0f);
    widgets_SamplePlace(system, group, new MeSlider(system, 150.0f, 16.0f, variable, minimum, maximum, 1.0f, true),
          (base + "Slider").c_str(), 320.0f, y + 2.0f);
}

constexpr float kSoundRowPitch = 22.0f;

// A record that loads as the screen's own variable of the setting, of the
// class its menus bind it with.
DaObjectRef settingRecord(MeSystem* system, const SettingDecl& d)
{
    switch (d.bind) {
    case SettingBind::Percent:
    case SettingBind::RaceMusic: return DaObjectRef(new DaFloatPercent(system, nullptr, d.variable));
    case SettingBind::Round: return DaObjectRef(new DaFloatRound(system, nullptr, 1.0f, d.variable));
    case SettingBind::Signed: return DaObjectRef(new DaINT(system, nullptr, d.variable));
    default: return word(system, d.variable);
    }
}

// A button of the options strip: it first goes back to the strip's own
// page, then opens its page over it, so that switching pages never piles
// them up and Escape always returns to the strip. The deepest an options
// page lies is two (the set-up's gears over its chassis), hence two steps.
AcObject* fromStrip(MeSystem* system, MeFrame* frame, LoGroup* page)
{
    auto* first = new AcSetGroup(system, frame, nullptr, true);
    auto* second = new AcSetGroup(system, frame, nullptr, true);
    *first->GetNextRef() = AcObjectRef(second);
    *second->GetNextRef() = AcObjectRef(new AcSetGroup(system, frame, page, false));
    return first;
}

void hudPage(MeSystem* system, LoGroup* root)
{
    LoGroup* hud = ingameSamplePage(system, root, "HudPage", "ActivateHUD");
    // The lap and the place below the logo and address a saved picture
    // carries in the upper right corner.
    ingameSampleLabel(system, hud, "LapCaption", "Lap", 470, kHudPlaceTop + 4, 60);
    shown(system, hud, "LapValue", ingameSampleTextOf(system, ingameSampleText(system, "Lap"), kDigits), 530, kHudPlaceTop + 4, 100, 24);
    ingameSampleLabel(system, hud, "PositionCaption", "Pos", 470, kHudPlaceTop + 34, 60);
    shown(system, hud, "PositionValue", ingameSampleTextOf(system, ingameSampleText(system, "Position"), kDigits), 530, kHudPlaceTop + 34, 100,
          24);
    const char* const times[] = {"TotalTime", "BestTime", "CurrentTime", "LastLaps1", "LastLaps2", "LastLaps3"};
    const char* const timeWords[] = {"Total", "Best", "Lap", "Last 1", "Last 2", "Last 3"};
    for (uint32_t i = 0; i < 6; ++i) {
        ingameSampleLabel(system, hud, (std::string(times[i]) + "Caption").c_str(), timeWords[i], 10, 10 + 22.0f * float(i), 100);
        // The larger font: the no-time dashes in the smallest one are too
        // thin to read over the race.
        shown(system, hud, times[i], GrObjectRef(new GrTime(system, word(system, times[i]), kSmall)), 110,
              10 + 22.0f * float(i), 100, 20);
    }
    // The start lights: for each light the race gives, a housing of three
    // lamps, so the lamps light in turn (the first red, the first two red,
    // all three green at the start) and go out after it.
    for (uint32_t light = 0; light < 3; ++light)
        startLights(system, hud, light);
    // The finish is one banner: the word and, beside it on its shade, the
    // place when it is one of the first three (the race gives the finish
    // and the place together).
    constexpr float kMessageX = 220.0f, kMessageWidth = 240.0f, kFinishWidth = 70.0f;
    auto* finish = new GrText(system, ingameSampleOwnText(system, "Finish"), kIngameSampleFont);
    *finish->GetEffectRef() = FxObjectRef(new FxCullVariable(system, word(system, "Finish")));
    shown(system, hud, "FinishSign", GrObjectRef(finish), kMessageX, 80, kFinishWidth, 20.0f);
    const char* const places[] = {"Finish1", "Finish2", "Finish3"};
    const char* const placeWords[] = {"1st", "2nd", "3rd"};
    for (uint32_t i = 0; i < 3; ++i) {
        auto* place = new GrText(system, ingameSampleOwnText(system, placeWords[i]), kIngameSampleFont);
        *place->GetEffectRef() = FxObjectRef(new FxCullVariable(system, word(system, places[i])));
        shown(system, hud, (std::string(places[i]) + "Sign").c_str(), GrObjectRef(place), kMessageX + kFinishWidth, 80,
              kMessageWidth - kFinishWidth, 20.0f);
    }
    darkPanel(system, hud, "FinishShade", kMessageX - kSignMargin, 80 - kSignMargin, kMessageWidth + 2.0f * kSignMargin,
              kSignPitch, kHudShade, "Finish");
    // Each other message on its own line below: two at once (a finish while
    // going the wrong way) stay readable.
    const char* const messages[] = {"BlackFlag", "WrongWay", "Disqualified", "Disqualified2", "TimeOut",
                                    "Spectator", "Waiting",  "Prepare",      "WaitingReplay"};
    const char* const messageWords[] = {"Black flag", "Wrong way", "Disqualified", "Disqualified",      "Time out",
                                        "Spectator",  "Waiting",   "Get ready",    "Waiting for replay"};
    for (uint32_t i = 0; i < 9; ++i)
        flagged(system, hud, messages[i], messageWords[i], kMessageX, 80 + kSignPitch * float(i + 1), kMessageWidth);
    // The time-out's time on its sign's shade, only while it runs.
    auto* timeOut = new GrTime(system, word(system, "TimeOutTime"), kIngameSampleFont);
    *timeOut->GetEffectRef() = FxObjectRef(new FxCullVariable(system, word(system, "TimeOut")));
    shown(system, hud, "TimeOutShown", GrObjectRef(timeOut), 360, 80 + kSignPitch * 5.0f, 100, 20);
    const char* const damage[] = {"EngineDamage", "GearboxDamage", "SteerDamage1", "SteerDamage2",
                                  "TyreDamage1",  "TyreDamage2",   "TyreDamage3",  "TyreDamage4"};
    const char* const damageWords[] = {"Engine", "Gearbox", "Steering 1", "Steering 2",
                                       "Tyre 1", "Tyre 2",  "Tyre 3",     "Tyre 4"};
    for (uint32_t i = 0; i < 8; ++i)
        flagged(system, hud, damage[i], damageWords[i], 10, 160 + kSignPitch * float(i));
    for (uint32_t i = 0; i < 5; ++i) {
        const std::string light = "RPMLight" + std::to_string(i + 1);
        flagged(system, hud, light.c_str(), "*", 512 + 24.0f * float(i), 396, 12);
    }
    darkPanel(system, hud, "HudTimesPanel", 6, 6, 208, 140, kHudShade);
    darkPanel(system, hud, "HudPlacePanel", 466, kHudPlaceTop, 168, 62, kHudShade);
}

void pauseMenu(MeSystem* system, LoGroup* root)
{
    LoGroup* menu = ingameSamplePage(system, root, "IngameMenuPage", "ActivateIngameMenu");
    LoGroup* optionsGroup = widgets_SampleNewGroup(system, "OptionsGroup", "Options");
    call(system, menu, "ContinueRace", ingameSampleTextOf(system, texts(system, "Continue"), kIngameSampleFont));
    restartRow(system, menu);
    call(system, menu, "RetireRace", ingameSampleTextOf(system, texts(system, "Retire"), kIngameSampleFont));
    auto* options =
        widgets_SamplePlace(system, menu, new MeFrame(system, 640.0f, 190.0f, LoGroupRef(optionsGroup)), "OptionsFrame", 0.0f, 290.0f);
    // The strip's empty page lies behind every options page, so that Escape
    // on one goes back to the strip (and only then closes the menu).
    options->EnableStack(true);
    LoGroup* graphics = widgets_SampleNewGroup(system, "GraphicsOptions", "Graphics");
    LoGroup* sound = widgets_SampleNewGroup(system, "SoundOptions", "Sound");
    LoGroup* setup = widgets_SampleNewGroup(system, "SetupOptions", "Car set-up");
    button(system, menu, "GraphicsPage", ingameSampleTextOf(system, ingameSampleOwnText(system, "Graphics"), kIngameSampleFont),
           fromStrip(system, options, graphics));
    button(system, menu, "SoundPage", ingameSampleTextOf(system, ingameSampleOwnText(system, "Sound"), kIngameSampleFont), fromStrip(system, options, sound));
    button(system, menu, "SetupPage", ingameSampleTextOf(system, ingameSampleOwnText(system, "Car set-up"), kIngameSampleFont),
           fromStrip(system, options, setup));

    // The settings of the table the race's menu shows (what a race can
    // change under way).
    const SettingTable table = setting_Table();
    const SetupRowsLayout graphicsRows = fe_CompactRows(2.0f);
    const uint32_t graphicsCount = setting_PageRows(table, SettingPage::Graphics, true);
    for (uint32_t i = 0; i < graphicsCount; ++i) {
        const SettingDecl* row = setting_AtRow(table, SettingPage::Graphics, i, true);
        if (!row)
            continue;
        const std::string shownName = row->names == SettingNames::Number ? "" : std::string(row->variable) + "Name";
        fe_SampleOptionRow(system, graphics, graphicsRows, i / graphicsRows.rowsPerColumn,
                           i % graphicsRows.rowsPerColumn, row->variable, row->race.caption, row->minimum,
                           row->maximum, shownName.empty() ? nullptr : shownName.c_str(),
                           shownName.empty() ? FE_RANGE_NUMBERS : FE_RANGE_SWITCH);
    }
    defaults(system, graphics, "SetGraphicsDefault", FE_SAMPLE_GRAPHICS_DEFAULTS, "Reset graphics?",
             "Graphics set to defaults");
    fe_SampleNote(system, graphics, "GraphicsOptionsNote", "Lens and view from next session", 230, 102, 400);
    const uint32_t soundCount = setting_PageRows(table, SettingPage::Sound, true);
    for (uint32_t i = 0; i < soundCount; ++i)
        if (const SettingDecl* row = setting_AtRow(table, SettingPage::Sound, i, true))
            setting(system, sound, settingRecord(system, *row), row->race.caption, row->minimum, row->maximum,
                    kSoundRowPitch * float(i));
    defaults(system, sound, "SetSoundDefault", "Sound defaults", "Reset the sound?", "Sound set to defaults");
    // The whole set-up in two pages of two columns: the chassis here, tyres,
    // gearbox and gears on the next. The race's car takes it at the next
    // session.
    const SetupRowsLayout rows = fe_CompactRows(2.0f);
    LoGroup* gears = widgets_SampleNewGroup(system, "SetupOptionsGears", "Gears");
    fe_SampleSetupRows(system, setup, 0, 10, rows);
    fe_SampleSetupRows(system, gears, 10, 10, rows);
    defaults(system, setup, "SetCarSetupDefault", "Set-up defaults", "Reset set-up?", "Set-up set to defaults");
    // The gears lie over the chassis: their Chassis button (and Escape)
    // goes back to it. It stands clear of every button of the chassis
    // page, so that a second click does not open the gears again.
    button(system, setup, "SetupGearsPage", ingameSampleTextOf(system, ingameSampleOwnText(system, "Gears"), kIngameSampleFont),
           new AcSetGroup(system, options, gears, false), false, 220, 100);
    button(system, gears, "SetupChassisPage", ingameSampleTextOf(system, ingameSampleOwnText(system, "Chassis"), kIngameSampleFont),
           new AcSetGroup(system, options, nullptr, true), false, 420, 100);
    fe_SampleNote(system, setup, "SetupOptionsNote", "From next session", 420, 102, 210);
    fe_SampleNote(system, gears, "SetupOptionsGearsNote", "From next session", 20, 102, 210);
    // Behind the buttons and behind the options' pages.
    // Opaque: the buttons' grey labels read at 4.5:1 only on a near-black
    // ground, and the sky behind may be light.
    const float pauseTop = placed("ContinueRace")->y - kPauseMargin;
    const float pauseBottom = placed("SetupPage")->y + kIngameSampleButtonHeight + kPauseMargin;
    darkPanel(system, menu, "IngameMenuPanel", kPauseLeft, pauseTop, kPauseWidth, pauseBottom - pauseTop, 1.0f);
    darkPanel(system, menu, "OptionsPanel", 0, 290, 640, 190);
}

void weekendMenu(MeSystem* system, LoGroup* root)
{
    LoGroup* weekend = ingameSamplePage(system, root, "RaceWeekendPage", "ActivateRaceWeekend");
    shown(system, weekend, "CircuitTitle", ingameSampleTextOf(system, ingameSampleText(system, "Circuit"), kIngameSampleFont), 20, 10, 200, 20);
    shown(system, weekend, "WeekendTitle", ingameSampleTextOf(system, ingameSampleText(system, "Title"), kIngameSampleFont), 220, 10, 400, 20);
    // The lists and their headers stand below the logo a saved picture
    // carries at the top right and its address line (down to y 80), so the
    // times' header reads clear of it on every screenshot.
    constexpr float kListsTop = 110.0f;
    shown(system, weekend, "ResultsTitleShown", ingameSampleTextOf(system, ingameSampleText(system, "ResultsShow"), kIngameSampleFont), 230,
          kListsTop - 24.0f, 200, 20);
    shown(system, weekend, "TimeScoreTitle", ingameSampleTextOf(system, ingameSampleText(system, "TimeScore"), kIngameSampleFont), 530, kListsTop - 24.0f,
          100, 20);
    // Which heat Race runs, there only while Race is: a heat skipped (the
    // weekend proceeded past it) leaves no name without its button.
    GrObjectRef nextHeat = ingameSampleTextOf(system, ingameSampleText(system, "Heat"), kIngameSampleFont);
    *nextHeat->GetEffectRef() = FxObjectRef(new FxCullVariable(system, word(system, "EnableHeat")));
    shown(system, weekend, "NextHeat", std::move(nextHeat), 20, 196, 180, 20);
    enabledCall(system, weekend, "TestRun", "Test run", "EnableTestRun");
    enabledCall(system, weekend, "TimeQualifing", "Qualifying", "EnableTimeQualifing");
    enabledCall(system, weekend, "Shootout", "Shoot-out", "EnableShootout");
    enabledCall(system, weekend, "Race", "Race", "EnableHeat");
    // Proceed ends the weekend; while races are left it asks first, as
    // they are scored without the player.
    auto* ask = new AcOpenDialogVariable(system);
    *ask->GetTitleRef() = ingameSampleOwnText(system, "End weekend?");
    *ask->GetTextRef() = ingameSampleOwnText(system, "Skipped races: you last.");
    *ask->GetYesRef() = AcObjectRef(new AcCallFunction(system, system->Objects().FindFunction("Proceed")));
    *ask->GetVariableRef() = word(system, "ProceedAsks");
    button(system, weekend, "Proceed", ingameSampleTextOf(system, ingameSampleOwnText(system, "Proceed"), kIngameSampleFont), ask);
    call(system, weekend, "PrevResults", ingameSampleTextOf(system, ingameSampleOwnText(system, "<"), kIngameSampleFont));
    call(system, weekend, "NextResults", ingameSampleTextOf(system, ingameSampleOwnText(system, ">"), kIngameSampleFont));
    list(system, weekend, "Positions", words(system, "PositionsList"), 230, 30, kListsTop);
    list(system, weekend, "Drivers", texts(system, "DriverList"), 270, 250, kListsTop);
    list(system, weekend, "MiscTimes", texts(system, "MiscTimesList"), 530, 100, kListsTop);
    // The whole screen, shaded: the trackside tour shows through dimly,
    // dark enough under the grey texts even where the sky is brightest.
    darkPanel(system, weekend, "RaceWeekendPanel", 0, 0, 640, 480, 0.93f);
}

void infoPages(MeSystem* system, LoGroup* root)
{
    LoGroup* results = ingameSamplePage(system, root, "ResultsPage", "ActivateResults");
    // Below the display's logos at the top: ten rows of the session's
    // times, each row's own, its gap to the first and its best lap.
    constexpr float kTop = 96.0f, kRows = kTop + 24.0f;
    shown(system, results, "ResultsHeading", ingameSampleTextOf(system, ingameSampleText(system, "ResultsTitle"), kIngameSampleFont), 150, kTop, 200, 20);
    list(system, results, "ResultPositions", words(system, "PositionsList"), 150, 30, kRows, kSmall, 10.0f);
    list(system, results, "ResultDrivers", texts(system, "DriverList"), 185, 180, kRows, kSmall, 10.0f);
    ingameSampleLabel(system, results, "ResultTotalCaption", "Time", 370, kTop, 80);
    timeList(system, results, "ResultTotals", "TotalTimesList", 370, 80, kRows);
    ingameSampleLabel(system, results, "ResultTimesCaption", "Gap", 455, kTop, 85);
    list(system, results, "ResultTimes", texts(system, "MiscTimesList"), 455, 85, kRows, kIngameSampleFont, 10.0f);
    ingameSampleLabel(system, results, "ResultBestLapsCaption", "Best lap", 545, kTop, 80);
    timeList(system, results, "ResultBestLaps", "BestLapTimesList", 545, 80, kRows);
    darkPanel(system, results, "ResultsPanel", 140, kTop - 10, 495, 16.0f * 10.0f + 44.0f);

    // The standings held up over the race: below the lap and the place, on
    // a shade of their own.
    LoGroup* game = ingameSamplePage(system, root, "GameInfoPage", "ActivateGameInfo");
    constexpr float kInfoTop = kHudPlaceTop + 74.0f;
    list(system, game, "InfoPositions", words(system, "PositionsList"), 400, 30, kInfoTop);
    list(system, game, "InfoDrivers", texts(system, "DriverList"), 440, 190, kInfoTop);
    darkPanel(system, game, "InfoPanel", 394, kInfoTop - 6, 242, 16.0f * 19.0f + 12.0f, kHudShade);

    LoGroup* stat = ingameSamplePage(system, root, "InfoStatPage", "ActivateInfoStat");
    const char* const statNames[] = {"FPS", "AFPS", "Wheel", "Throttle", "Brakes"};
    for (uint32_t i = 0; i < 5; ++i) {
        ingameSampleLabel(system, stat, (std::string(statNames[i]) + "Caption").c_str(), statNames[i], 20, 240 + 20.0f * float(i),
              100);
        DaObjectRef value = i < 2 ? word(system, statNames[i]) : ingameSampleText(system, statNames[i]);
        shown(system, stat, (std::string(statNames[i]) + "Value").c_str(), ingameSampleTextOf(system, value, kIngameSampleFont), 120,
              240 + 20.0f * float(i), 80, 20);
    }
    // The gap table (from a crossing of the line to the next sector line,
    // and held after the finish): the cars round the shown one, front to
    // back, each with its place, whole name and gap. Its own place is at the
    // top between the times and the lap and place, above the signs, on a
    // shade of its own; its rows are the table's, never the standings'.
    LoGroup* gap = ingameSamplePage(system, root, "GapPage", "NDiffTimes");
    constexpr float kGapTop = 6.0f, kGapRows = float(HUD_GAP_ENTRIES);
    list(system, gap, "GapPositions", words(system, "DiffPositions"), 226, 26, kGapTop, kSmall, kGapRows,
         "NDiffTimes");
    list(system, gap, "GapNames", texts(system, "DiffNames"), 254, 124, kGapTop, kSmall, kGapRows, "NDiffTimes");
    list(system, gap, "GapTimes", texts(system, "MiscTimesList"), 380, 80, kGapTop, kIngameSampleFont, kGapRows, "NDiffTimes");
    darkPanel(system, gap, "GapPanel", 220, 0, 242, kGapTop + 16.0f * kGapRows + 4.0f, kHudShade);

    LoGroup* network = ingameSamplePage(system, root, "NetworkPage", "ActivateNetworkStatus");
    const char* const netNames[] = {"Ping", "PacketLosses", "Multiple", "OutOfOrder", "Prediction", "Rate", "Predict",
                                    "SendBandwidth", "ReceiveBandwidth", "TotalBandwidth"};
    const char* const netWords[] = {"Ping", "Losses", "Multiple", "Out of order", "Prediction", "Rate", "Predict",
                                    "Sent", "Received", "Total"};
    for (uint32_t i = 0; i < 10; ++i) {
        const bool number = i == 0 || i == 5 || i == 6;
        ingameSampleLabel(system, network, (std::string(netNames[i]) + "Caption").c_str(), netWords[i], 330, 240 + 20.0f * float(i),
              150);
        shown(system, network, (std::string(netNames[i]) + "Value").c_str(),
              ingameSampleTextOf(system, number ? word(system, netNames[i]) : ingameSampleText(system, netNames[i]), kIngameSampleFont), 480,
              240 + 20.0f * float(i), 140, 20);
    }

    LoGroup* chat = ingameSamplePage(system, root, "ChatPage", "ActivateChat");
    // Right of the lower left corner a saved picture's imprint covers.
    shown(system, chat, "ChatLine", ingameSampleTextOf(system, ingameSampleText(system, "Chat"), kSmall), 270, 450, 350, 16);
    shown(system, chat, "ChatLines",
          GrObjectRef(new GrListVrax(system, texts(system, "ChatHistory"), DaObjectRef(), 16.0f, kSmall)), 270, 360,
          350, 80);

    LoGroup* proceed = ingameSamplePage(system, root, "ProceedPage", "ActivateProceedText");
    ingameSampleLabel(system, proceed, "ProceedText", "Press Enter", 260, 420, 160);
}

void buildScreen(MeSystem* system)
{
    for (const char* font : fe_FontNames)
        system->Objects().AddFont(font);
    for (const IngameFunctionEntry& entry : kIngameFunctions)
        system->Objects().AddFunction(ObjectRef(new MeFunction(entry.name)));
    LoGroup* root = widgets_SampleNewGroup(system, "GameGroup", "In-race screen");
    widgets_SamplePlace(system, nullptr, new MeFrame(system, 640.0f, 480.0f, LoGroupRef(root)), "GameFrame", 0, 0);
    // The front page first: it lies on top and takes the pointer first.
    pauseMenu(system, root);
    weekendMenu(system, root);
    infoPages(system, root);
    hudPage(system, root);
}

} // namespace

namespace {

// The rev counter's dial: a dark translucent disc in a light ring, a tick
// where the needle points at each 1000 rpm (red from 8000 on), clear
// outside the ring.
bool gaugeDial(std::vector<uint8_t>& out)
{
    constexpr uint32_t kSize = 128;
    constexpr float kCentre = 63.5f, kRing = 62.0f;
    std::vector<uint8_t> pixels(size_t(kSize) * kSize * 4, 0);
    auto put = [&](uint32_t x, uint32_t y, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
        uint8_t* px = &pixels[(size_t(y) * kSize + x) * 4];
        px[0] = b;
        px[1] = g;
        px[2] = r;
        px[3] = a;
    };
    for (uint32_t y = 0; y < kSize; ++y)
        for (uint32_t x = 0; x < kSize; ++x) {
            const float d = std::hypot(float(x) - kCentre, float(y) - kCentre);
            if (d <= kRing - 3.0f)
                put(x, y, 16, 16, 24, 176);
            else if (d <= kRing)
                put(x, y, 220, 220, 220, 255);
        }
    for (uint32_t k = 0; k <= 9; ++k) {
        const float angle = hud_NeedleAngle(hud_NeedleStep(float(k) * 1000.0f));
        const bool red = k >= 8;
        for (float along = 44.0f; along <= 56.0f; along += 0.5f)
            for (float across = -1.0f; across <= 1.0f; across += 0.5f) {
                const float x = kCentre + std::cos(angle) * along - std::sin(angle) * across;
                const float y = kCentre + std::sin(angle) * along + std::cos(angle) * across;
                put(uint32_t(x + 0.5f), uint32_t(y + 0.5f), 255, red ? 48 : 255, red ? 32 : 255, 255);
            }
    }
    Image image{IMAGE_FORMAT_BGRA32, kSize, kSize * 4, kSize, pixels.data(), nullptr, 0};
    return tga_EncodeBytes(&image, out);
}

} // namespace

void fe_SampleStartLampCentre(uint32_t lamp, float* x, float* y)
{
    if (x)
        *x = float(FE_SAMPLE_LIGHTS_X) + float(FE_SAMPLE_LAMP_PITCH) * (float(lamp) + 0.5f);
    if (y)
        *y = float(FE_SAMPLE_LIGHTS_Y) + float(FE_SAMPLE_LIGHTS_HEIGHT) / 2.0f;
}

bool fe_SampleIngameButton(const char* name, float* x, float* y)
{
    const Placed* at = name ? placed(name) : nullptr;
    if (!at || !x || !y)
        return false;
    *x = at->x + kIngameSampleButtonWidth / 2.0f;
    *y = at->y + kIngameSampleButtonHeight / 2.0f;
    return true;
}

std::vector<PackageMember> fe_SampleIngameMembers()
{
    const bool registered = MeClass::GetFirst() != nullptr;
    fe_RegisterClasses();
    std::vector<PackageMember> members = widgets_SampleScreenMembers(kIngameSampleFolder, buildScreen);
    if (!registered)
        MeClass::DestroyRegistry();
    if (members.empty())
        return members;
    // The engine-speed gauge, which the race display draws itself.
    std::vector<uint8_t> gauge;
    if (!gaugeDial(gauge)) {
        members.clear();
        return members;
    }
    members.push_back({"Data\\Menu\\rpm.tga", std::move(gauge)});
    return members;
}
