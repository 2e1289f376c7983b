#include "frontend/main_menu_sample.h"

#include "frontend/bar_vrax.h"
#include "frontend/game_dialog.h"
#include "frontend/menu_functions.h"
#include "frontend/open_dialog.h"
#include "frontend/registration.h"
#include "frontend/saved_games_sample.h"
#include "frontend/season_text.h"
#include "frontend/controls_sample.h"
#include "frontend/highscore_sample.h"
#include "frontend/options_sample.h"
#include "frontend/replays_sample.h"
#include "renderer/tga_sample.h"
#include "widgets/action.h"
#include "widgets/button.h"
#include "widgets/data_numeric.h"
#include "widgets/data_string.h"
#include "widgets/effects_colour.h"
#include "widgets/frame.h"
#include "widgets/picture.h"
#include "widgets/sample_screen.h"
#include "widgets/slider.h"
#include "widgets/system.h"
#include "widgets/text_graphical.h"

#include <cstdio>
#include <string>

namespace {

const char kMainMenuSampleFolder[] = "Data\\Menu\\Data\\Main\\";
const char kMainMenuSampleFont[] = "normal";
// The function buttons: a column in "MainFrame", which lies below the title.
const float kMainFrameTop = 40.0f;
// Thirteen of them end above the imprint at the lower left.
const float kButtonLeft = 20.0f, kButtonTop = 10.0f, kButtonPitch = 26.0f;
const float kMainMenuSampleButtonWidth = 240.0f, kMainMenuSampleButtonHeight = 22.0f;
// The car, track, race and options pages' own places begin here; each
// page's panel (kPagePanelHeight) closes below its last row with a line
// 12 above its bottom, the label's row under it.
const float kPageTop = FE_SAMPLE_PAGE_CONTENT_TOP;
const float kPagePanelTop = kPageTop + 2.0f, kPagePanelHeight = 300.0f;
const float kPageInnerBottom = kPagePanelTop + kPagePanelHeight - 14.0f;
// The car page's strip buttons: the last row, clear of the panel's line,
// between the title menu's function column and its page column (which
// lie under the page).
const float kCarButtonsTop = kPageInnerBottom - 4.0f - kMainMenuSampleButtonHeight;
const float kNewCarsLeft = 270.0f, kNewCarsWidth = 124.0f, kScrollLeft = 400.0f;
// The race page's rows: its nine settings, the four lines of the sessions'
// laps and the championship's name. Its panel reaches further down than
// the others, still clear of Quit below it.
const float kRacePitch = FE_SAMPLE_RACE_PITCH;
const float kRacePanelHeight = 330.0f;
// A page's settings: the caption, the value (or its name) and its slider,
// side by side inside the page's panel (210 to 630).
const float kCaptionLeft = 216.0f, kCaptionWidth = 170.0f;
const float kValueLeft = 388.0f, kValueWidth = 140.0f;
const float kSliderLeft = 532.0f, kSliderWidth = 92.0f;
// A value without a slider reaches the panel's right line.
const float kSessionLapsWidth = kSliderLeft + kSliderWidth - kValueLeft;

// Button labels of the menu functions, in table order.
const char* const kLabels[FE_MAIN_FUNCTIONS] = {
    "Time attack",     "VRAX single race", "ZID single race", "VRAX championship", "ZID championship",
    "Multiplayer",     "VRAX class",       "ZID class",       "Wheel defaults",    "Set-up defaults",
    "Difficulty defaults", "Graphics defaults", "Sound defaults"};

DaObjectRef mainMenuSampleOwnText(MeSystem* system, const char* text) { return DaObjectRef(new DaString(system, text, nullptr)); }

// A variable record that loads as the screen's own of that name.
template <class V> DaObjectRef mainMenuSampleNamed(MeSystem* system, const char* name)
{
    return DaObjectRef(new V(system, nullptr, name));
}

// A button with a plain label in the standard look, running its actions.
MeButton* button(MeSystem* system, LoGroup* group, const char* name, const char* label, AcObject* action, float x,
                 float y, float width = kMainMenuSampleButtonWidth)
{
    return widgets_SampleButton(system, group, name, label, action, x, y, width, kMainMenuSampleButtonHeight);
}

void label(MeSystem* system, LoGroup* group, const char* name, const char* text, float x, float y,
           float width = kCaptionWidth)
{
    widgets_SamplePlace(system, group, new MeVisual(system, width, 20.0f, GrObjectRef(new GrText(system, mainMenuSampleOwnText(system, text), kMainMenuSampleFont))),
          name, x, y);
}

// A setting: its name, its value as text (or, given shownName, the
// variable that names the value), and a slider over it.
template <class V>
void setting(MeSystem* system, LoGroup* group, const char* variable, const char* caption, float minimum, float maximum,
             float y, const char* shownName = nullptr)
{
    const std::string base(variable);
    label(system, group, (base + "Label").c_str(), caption, kCaptionLeft, y);
    DaObjectRef shown = shownName ? mainMenuSampleNamed<DaString>(system, shownName) : mainMenuSampleNamed<V>(system, variable);
    widgets_SamplePlace(system, group, new MeVisual(system, kValueWidth, 20.0f, GrObjectRef(new GrText(system, shown, kMainMenuSampleFont))),
          (base + "Value").c_str(), kValueLeft, y);
    widgets_SamplePlace(system, group,
          new MeSlider(system, kSliderWidth, 16.0f, mainMenuSampleNamed<V>(system, variable), minimum, maximum, 1.0f, true),
          (base + "Slider").c_str(), kSliderLeft, y + 2.0f);
}

// A season's closing page: its title, the season's lines under it (the
// class, the champion, the player's place, the table), Continue at 400.
const float kClosingTitleTop = 90.0f, kClosingLinesLeft = 120.0f, kClosingLinesTop = 120.0f;
const float kClosingLineWidth = 400.0f, kClosingLinePitch = 22.0f;

void seasonLines(MeSystem* system, LoGroup* group, const char* name)
{
    for (uint32_t line = 1; line <= FE_SEASON_RESULT_LINES; ++line) {
        const std::string variable = "SeasonResult" + std::to_string(line);
        widgets_SamplePlace(system, group,
                     new MeVisual(system, kClosingLineWidth, 20.0f,
                                  GrObjectRef(new GrText(system, mainMenuSampleNamed<DaString>(system, variable.c_str()), kMainMenuSampleFont))),
                     (name + std::to_string(line)).c_str(), kClosingLinesLeft,
                     kClosingLinesTop + kClosingLinePitch * float(line - 1));
    }
}

MeVisual* picture(MeSystem* system, LoGroup* group, const char* name, const char* file, float x, float y, float width,
                  float height)
{
    auto* shown = new GrPicture(system, mainMenuSampleOwnText(system, file));
    shown->SetScale(1);
    return widgets_SamplePlace(system, group, new MeVisual(system, width, height, GrObjectRef(shown)), name, x, y);
}

AcObject* back(MeSystem* system, MeFrame* frame) { return new AcSetGroup(system, frame, nullptr, true); }

// The "defaults" functions (the last five) put settings back without a way
// to undo it: each asks first, and says what it did.
const uint32_t kFirstDefaults = 8;
struct DefaultsWords {
    const char* title;    // the question's title line is 180 wide: 15 letters
    const char* question; // the question's line is 180 wide
    const char* told;     // the message's 280
};
const DefaultsWords kDefaultsWords[FE_MAIN_FUNCTIONS - kFirstDefaults] = {
    {"Wheel defaults", "Reset the wheel?", "Wheel set to defaults"},
    {"Set-up defaults", "Reset set-up?", "Set-up set to defaults"},
    {"Difficulty defaults", "Reset the difficulty?", "Difficulty set to defaults"},
    {FE_SAMPLE_GRAPHICS_DEFAULTS, "Reset graphics?", "Graphics set to defaults"},
    {"Sound defaults", "Reset the sound?", "Sound set to defaults"}};

// The class buttons change the car (and the ZID class the opponents) out of
// sight of the page they are on: each says what it did.
const uint32_t kFirstClass = 6;
const char* const kClassTold[2] = {"Your car is of the VRAX class", "A ZID car, 16 opponents at most"};

// The message that follows an action, saying what it did.
void tellAfter(MeSystem* system, AcObject* action, const char* title, const char* told)
{
    auto* message = new AcShowMessage(system);
    *message->GetTitleRef() = mainMenuSampleOwnText(system, title);
    *message->GetTextRef() = mainMenuSampleOwnText(system, told);
    *action->GetNextRef() = AcObjectRef(message);
}

AcObject* askFirst(MeSystem* system, uint32_t function, AcObject* call)
{
    const DefaultsWords& words = kDefaultsWords[function - kFirstDefaults];
    return fe_SampleAskFirst(system, words.title, words.question, words.told, call);
}

// Quit in the lower right corner of the whole menu, on every page; it asks
// first, since the game ends with it.
const float kQuitLeft = 560.0f, kQuitTop = 440.0f, kQuitWidth = 64.0f, kQuitHeight = 24.0f;

void quitButton(MeSystem* system, LoGroup* group)
{
    auto* ask = new AcOpenDialog(system);
    *ask->GetTitleRef() = mainMenuSampleOwnText(system, "Quit VRAX 2?");
    *ask->GetTextRef() = mainMenuSampleOwnText(system, "Your settings are saved.");
    *ask->GetYesRef() = AcObjectRef(new AcQuit(system));
    auto* text = new GrText(system, mainMenuSampleOwnText(system, "Quit"), 1, kMainMenuSampleFont);
    *text->GetEffectRef() = FxObjectRef(new FxStandardButton(system));
    auto* quit = widgets_SamplePlace(system, group, new MeButton(system, kQuitWidth, kQuitHeight, GrObjectRef(text)), "Quit",
                              kQuitLeft, kQuitTop);
    *quit->GetActionsRef() = AcObjectRef(ask);
    // In front of the frame of pages and the backdrop, whatever the order
    // they came in.
    group->MoveToFront(group->FindEntry(quit));
}

// A lined panel behind a block of controls, its name in the label box of
// the corner given. Appended after the controls, so it lies behind them.
void panel(MeSystem* system, LoGroup* group, const char* name, const char* label, uint32_t corner, float x, float y,
           float width, float height)
{
    auto* bar = widgets_SamplePlace(system, group, new MeBarVrax(system, width, height), name, x, y);
    bar->SetLines(BARVRAX_LINE_TOP | BARVRAX_LINE_BOTTOM | BARVRAX_LINE_LEFT | BARVRAX_LINE_RIGHT);
    bar->SetLabelPosition(corner);
    bar->SetGraphical(GrObjectRef(new GrText(system, mainMenuSampleOwnText(system, label), "small")));
}

// The title menu's two columns (the page column with room for eight
// pages) and each page's settings get a panel, labelled below: the
// controls begin right at the frame's top.
void panels(MeSystem* system, LoGroup* mainGroup, LoGroup* const* pages, const float* heights, uint32_t count)
{
    const float functionsBottom = kButtonTop + kButtonPitch * float(FE_MAIN_FUNCTIONS - 1) + kMainMenuSampleButtonHeight;
    panel(system, mainGroup, "FunctionPanel", "Race", BARVRAX_LOWER_LEFT, kButtonLeft - 10.0f, 4.0f,
          kMainMenuSampleButtonWidth + 20.0f, functionsBottom + 12.0f);
    // Its line under the last (ninth) page button.
    const float pagesBottom = fe_SamplePageY(8) + FE_SAMPLE_PAGE_HEIGHT;
    const float pagePanelTop = FE_SAMPLE_PAGE_TOP - 6.0f;
    panel(system, mainGroup, "PagePanel", "Menu", BARVRAX_LOWER_RIGHT, FE_SAMPLE_PAGE_X - 10.0f, pagePanelTop, 200.0f,
          pagesBottom - pagePanelTop + 18.0f);
    for (uint32_t i = 0; i < count; ++i) {
        const char* label = pages[i]->GetDescriptionText();
        panel(system, pages[i], (std::string(label) + "Panel").c_str(), label, BARVRAX_LOWER_RIGHT, 210.0f,
              kPagePanelTop, 420.0f, heights[i]);
    }
}

void mainMenuSampleBuildScreen(MeSystem* system, uint32_t trackCount)
{
    for (const MainMenuFunctionEntry& entry : kMainMenuFunctions)
        system->Objects().AddFunction(ObjectRef(new MeFunction(entry.name)));
    LoGroup* baseGroup = widgets_SampleNewGroup(system, "BaseGroup", "Main menu");
    LoGroup* mainGroup = widgets_SampleNewGroup(system, "MainGroup", "Title menu");
    auto* base = widgets_SamplePlace(system, nullptr, new MeFrame(system, 640.0f, 480.0f, LoGroupRef(baseGroup)), "BaseFrame", 0, 0);
    base->EnableStack(true);
    auto* main = widgets_SamplePlace(system, baseGroup, new MeFrame(system, 640.0f, 480.0f - kMainFrameTop, LoGroupRef(mainGroup)),
                       "MainFrame", 0.0f, kMainFrameTop);
    main->EnableStack(true);
    label(system, baseGroup, "Title", "VRAX 2", 20.0f, 10.0f);
    picture(system, baseGroup, "Backdrop", "Backgrounds\\Menu01.TGA", 0.0f, 0.0f, 640.0f, 480.0f);

    // The functions down the left, the pages and Quit on the right.
    for (uint32_t i = 0; i < FE_MAIN_FUNCTIONS; ++i) {
        const char* function = kMainMenuFunctions[i].name;
        AcObject* call = new AcCallFunction(system, system->Objects().FindFunction(function));
        if (i == kFirstClass || i == kFirstClass + 1)
            tellAfter(system, call, kLabels[i], kClassTold[i - kFirstClass]);
        button(system, mainGroup, function, kLabels[i], i >= kFirstDefaults ? askFirst(system, i, call) : call,
               kButtonLeft, kButtonTop + kButtonPitch * float(i));
    }
    struct Page {
        const char* group;
        const char* button;
        const char* label;
        const char* description;
        float panelHeight;
    };
    // The description labels the page's panel, whose label box holds five
    // letters.
    const Page pages[] = {{"CarGroup", "CarPage", "Car", "Car", kPagePanelHeight},
                          {"TrackGroup", "TrackPage", "Track", "Track", kPagePanelHeight},
                          {"RaceGroup", "RacePage", "Race", "Race", kRacePanelHeight},
                          {"OptionsGroup", "OptionsPage", "Options", "Game", kPagePanelHeight}};
    LoGroup* pageGroups[4];
    float panelHeights[4];
    for (uint32_t i = 0; i < 4; ++i) {
        panelHeights[i] = pages[i].panelHeight;
        pageGroups[i] = widgets_SampleNewGroup(system, pages[i].group, pages[i].description);
        button(system, mainGroup, pages[i].button, pages[i].label, new AcSetGroup(system, main, pageGroups[i], false),
               FE_SAMPLE_PAGE_X, fe_SamplePageY(i), FE_SAMPLE_PAGE_WIDTH);
        fe_SamplePageBack(system, pageGroups[i], (std::string(pages[i].group) + "Back").c_str(), back(system, main));
    }
    quitButton(system, baseGroup);
    fe_SampleSavedGamesPages(system, main, mainGroup);
    fe_SampleControlsPage(system, main, mainGroup);
    fe_SampleHighscorePage(system, mainGroup, main);
    fe_SampleReplaysPage(system, main, mainGroup);

    // Car page: the make's logo, the car's info, a strip of cars that the
    // right button scrolls (further once championships are won).
    LoGroup* car = pageGroups[0];
    setting<DaUL>(system, car, "Car", "Car", 0.0f, 36.0f, kPageTop + 10.0f, "CarName");
    picture(system, car, "CarLogo", "CarLogo.tga", 20.0f, kPageTop + 10.0f, 96.0f, 40.0f);
    picture(system, car, "CarInfo", "CarInfo.tga", 20.0f, kPageTop + 60.0f, 180.0f, 120.0f);
    LoGroup* strip = widgets_SampleNewGroup(system, "CarStripGroup", "Cars");
    for (uint32_t i = 0; i < 4; ++i) {
        char name[32], file[32];
        std::snprintf(name, sizeof name, "CarStrip%u", i + 1);
        std::snprintf(file, sizeof file, "CarInfo%u.tga", i + 1);
        picture(system, strip, name, file, 72.0f * float(i), 0.0f, 64.0f, 40.0f);
    }
    auto* carFrame = widgets_SamplePlace(system, car, new MeFrame(system, 280.0f, 40.0f, LoGroupRef(strip)), "CarFrame", 220.0f,
                                 kPageTop + 60.0f);
    // Left of the title menu's page column: no button of the title menu
    // lies under it.


    button(system, car, "CarFrameRight", ">",
           new AcScrollFrame(system, carFrame, AC_SCROLL_HORIZONTAL, 72.0f, float(270 * 8)), kScrollLeft, kCarButtonsTop,
           30.0f);
    setting<DaUL>(system, car, "TyreType", "Tyres", 0.0f, 2.0f, kPageTop + 120.0f, "TyreTypeName");
    setting<DaINT>(system, car, "Transmission", "Gearbox", 0.0f, 1.0f, kPageTop + 150.0f, "TransmissionName");
    setting<DaUL>(system, car, "AntiSpin", "Anti-spin", 0.0f, 1.0f, kPageTop + 180.0f, "AntiSpinName");

    // Track page.
    LoGroup* track = pageGroups[1];
    setting<DaUL>(system, track, "Track", "Track", 0.0f, float(trackCount ? trackCount - 1 : 0), kPageTop + 10.0f,
                  "TrackName");
    setting<DaUL>(system, track, "Direction", "Direction", 0.0f, 1.0f, kPageTop + 40.0f, "DirectionName");
    picture(system, track, "TrackInfo", "TrackInfo.tga", 20.0f, kPageTop + 10.0f, 180.0f, 120.0f);

    // Race page: its settings, then the laps each session takes with them
    // (a line each, beside its caption, as the settings' values) and the
    // championship's name.
    LoGroup* race = pageGroups[2];
    const auto raceRow = [](uint32_t row) { return kPageTop + FE_SAMPLE_RACE_FIRST_ROW + kRacePitch * float(row); };
    setting<DaUL>(system, race, "NLaps", "Laps", 1.0f, 25.0f, raceRow(0));
    setting<DaUL>(system, race, "NOpponents", "Opponents", 0.0f, 18.0f, raceRow(1));
    setting<DaUL>(system, race, "Difficulty", "Difficulty", 0.0f, 4.0f, raceRow(2), "DifficultyName");
    setting<DaUL>(system, race, "StartType", "Start", 0.0f, 1.0f, raceRow(3), "StartTypeName");
    setting<DaUL>(system, race, "Condition", "Weather", 0.0f, 1.0f, raceRow(4), "ConditionName");
    setting<DaUL>(system, race, "Rules", "Rules", 0.0f, 1.0f, raceRow(5), "RulesName");
    setting<DaUL>(system, race, "CatchUp", "Catch-up", 0.0f, 1.0f, raceRow(6), "CatchUpName");
    setting<DaUL>(system, race, "AiPhysics", "Driver physics", 0.0f, 1.0f, raceRow(7), "AiPhysicsName");
    setting<DaUL>(system, race, "Damage", "Damage", 0.0f, 2.0f, raceRow(8), "DamageName");
    static const char* const kSessionCaptions[FE_SESSION_LAP_LINES] = {"Qualifying", "Shoot-out", "Heats",
                                                                        "Season heats"};
    for (uint32_t line = 1; line <= FE_SESSION_LAP_LINES; ++line) {
        const std::string name = "SessionLaps" + std::to_string(line);
        const float y = raceRow(8 + line);
        label(system, race, (name + "Label").c_str(), kSessionCaptions[line - 1], kCaptionLeft, y);
        widgets_SamplePlace(system, race,
                            new MeVisual(system, kSessionLapsWidth, 20.0f,
                                         GrObjectRef(new GrText(system, mainMenuSampleNamed<DaString>(system, name.c_str()),
                                                                kMainMenuSampleFont))),
                            (name + "Value").c_str(), kValueLeft, y);
    }
    // The name a new championship is saved under, captioned as the rows
    // above: alone, it read as a heading with nothing under it.
    label(system, race, "ChampNameLabel", "Saved as", kCaptionLeft, raceRow(9 + FE_SESSION_LAP_LINES));
    widgets_SamplePlace(system, race,
                        new MeVisual(system, kSessionLapsWidth, 20.0f,
                                     GrObjectRef(new GrText(system, mainMenuSampleNamed<DaString>(system, "ChampName"),
                                                            kMainMenuSampleFont))),
                        "ChampNameValue", kValueLeft, raceRow(9 + FE_SESSION_LAP_LINES));

    // Options page: a page for each kind of setting.
    fe_SampleOptionsPages(system, main, pageGroups[3]);
    panels(system, mainGroup, pageGroups, panelHeights, 4);

    // The championship's closing pages.
    LoGroup* timeTrial = widgets_SampleNewGroup(system, "TimeTrialGroup", "New cars");
    label(system, timeTrial, "TimeTrialText", "New cars to drive", 220.0f, kPageTop + 10.0f, 260.0f);
    fe_SamplePageBack(system, timeTrial, "TimeTrialBack", back(system, main));
    // Each names the class, the champion and the table of the season.
    LoGroup* winner = widgets_SampleNewGroup(system, "WinnerGroup", "Champion");
    label(system, winner, "WinnerText", "Champion!", 260.0f, kClosingTitleTop);
    seasonLines(system, winner, "WinnerLine");
    button(system, winner, "WinnerBack", "Continue", back(system, base), 230.0f, 400.0f);
    LoGroup* looser = widgets_SampleNewGroup(system, "LooserGroup", "Season over");
    label(system, looser, "LooserText", "Season over", 260.0f, kClosingTitleTop);
    seasonLines(system, looser, "LooserLine");
    button(system, looser, "LooserBack", "Continue", back(system, base), 230.0f, 400.0f);
    // The game shows a season's closing pages only when they are loaded, so
    // a page of the menu names each: the cars a won season unlocks beside
    // the car strip, the season's end beside the saved seasons. In front of
    // the pages' panels.
    MeButton* newCars = button(system, car, "CarNewCars", "New cars", new AcSetGroup(system, main, timeTrial, false),
                               kNewCarsLeft, kCarButtonsTop, kNewCarsWidth);
    car->MoveToFront(car->FindEntry(newCars));
    if (LoGroupRef seasons = system->Objects().GetLoadedGroup("ChampionshipGroup")) {
        MeButton* over = button(system, seasons.Get(), "ChampSeasonOver", "Season over",
                                new AcSetGroup(system, base, looser, false), 300.0f, 220.0f, 136.0f);
        seasons->MoveToFront(seasons->FindEntry(over));
    }
}

struct Make {
    const char* name;
    uint8_t r, g, b;
};
const Make kMakes[] = {{"Valda", 200, 40, 40},   {"Aurex", 40, 120, 200},  {"Nordan", 40, 160, 60},
                       {"Fenwick", 180, 140, 30}, {"Hoshi", 230, 230, 230}, {"Bexa", 120, 40, 160},
                       {"Arvo", 30, 30, 30},      {"Crestline", 200, 90, 20}, {"Corvan", 20, 160, 160}};

bool addPicture(std::vector<PackageMember>& members, const char* name, uint32_t width, uint32_t height, uint8_t r,
                uint8_t g, uint8_t b)
{
    std::vector<uint8_t> bytes;
    if (!tga_SampleLogo(bytes, width, height, r, g, b))
        return false;
    members.push_back({std::string("Data\\Menu\\") + name, std::move(bytes)});
    return true;
}

} // namespace

AcObject* fe_SampleAskFirst(MeSystem* system, const char* title, const char* question, const char* told, AcObject* call)
{
    tellAfter(system, call, title, told);
    auto* ask = new AcOpenDialog(system);
    *ask->GetTitleRef() = mainMenuSampleOwnText(system, title);
    *ask->GetTextRef() = mainMenuSampleOwnText(system, question);
    *ask->GetYesRef() = AcObjectRef(call);
    return ask;
}

MeButton* fe_SamplePageBack(MeSystem* system, LoGroup* page, const char* name, AcObject* action, const char* label)
{
    return widgets_SampleButton(system, page, name, label, action, FE_SAMPLE_BACK_X, FE_SAMPLE_BACK_Y, FE_SAMPLE_BACK_WIDTH,
                         FE_SAMPLE_BACK_HEIGHT);
}

std::vector<PackageMember> fe_SampleMainMembers(uint32_t trackCount)
{
    std::vector<PackageMember> members =
        fe_SampleScreenMembers(kMainMenuSampleFolder, [trackCount](MeSystem* system) { mainMenuSampleBuildScreen(system, trackCount); });
    if (members.empty())
        return members;
    bool made = true;
    for (const Make& make : kMakes)
        made = made && addPicture(members, (std::string("Logo") + make.name + ".tga").c_str(), 96, 40, make.r, make.g,
                                  make.b);
    char name[32];
    for (uint32_t i = 1; i <= trackCount; ++i) {
        std::snprintf(name, sizeof name, "TrackInfo%u.tga", i);
        made = made && addPicture(members, name, 180, 120, uint8_t(40 * i), 120, 60);
    }
    for (uint32_t i = 1; i <= 37; ++i) {
        std::snprintf(name, sizeof name, "CarInfo%u.tga", i);
        made = made && addPicture(members, name, 64, 40, uint8_t(6 * i), uint8_t(250 - 6 * i), 100);
    }
    if (!made)
        members.clear();
    return members;
}

bool fe_SampleMainButtonCentre(uint32_t function, float* x, float* y)
{
    if (function >= FE_MAIN_FUNCTIONS || !x || !y)
        return false;
    *x = kButtonLeft + kMainMenuSampleButtonWidth / 2.0f;
    *y = kMainFrameTop + kButtonTop + kButtonPitch * float(function) + kMainMenuSampleButtonHeight / 2.0f;
    return true;
}

bool fe_SampleMainPageCentre(uint32_t row, float* x, float* y)
{
    if (row >= FE_SAMPLE_PAGE_ROWS || !x || !y)
        return false;
    *x = FE_SAMPLE_PAGE_X + FE_SAMPLE_PAGE_WIDTH / 2.0f;
    *y = kMainFrameTop + fe_SamplePageY(row) + FE_SAMPLE_PAGE_HEIGHT / 2.0f;
    return true;
}

void fe_SampleMainQuitCentre(float* x, float* y)
{
    *x = kQuitLeft + kQuitWidth / 2.0f;
    *y = kQuitTop + kQuitHeight / 2.0f;
}

void fe_SampleQuitAnswerCentre(bool yes, float* x, float* y)
{
    // The question sits in the middle of the 640 x 480 screen.
    const GameDialogLayout layout = fe_DialogLayout(GAMEDIALOG_QUESTION);
    const GameDialogRect& button = layout.buttons[yes ? 0 : 1].rect;
    *x = (640.0f - layout.width) / 2.0f + button.x + button.width / 2.0f;
    *y = (480.0f - layout.height) / 2.0f + button.y + button.height / 2.0f;
}
