// The in-race screen: alive while a race is loaded, it shows the head-up
// display, the pause menu with its option pages, the race-weekend menu with
// its results pages between the sessions of a weekend, the network page and
// the chat line, all loaded from "Data\Menu\Data\Ingame\". It talks to the
// race only through names: the HUD state block, the race set-up and its own
// fields as variables, and thirteen functions that raise the race loop's
// request words, page through the results and reset settings.
//
// The race load makes and builds one (ingamemenu_Build), each race frame
// runs its input step and ingamemenu_Run, each frame of the weekend menu
// also ingamemenu_Update, and the race unload ends it (ingamemenu_Exit).
#pragma once
#include "frontend/menu_screen.h"
#include "widgets/object.h"

#include <cstdint>

struct GFX_HANDLE_PC;
class IngameMenu;

enum : uint32_t {
    INGAME_PAGE_QUALIFYING = 0,
    INGAME_PAGE_SHOOTOUT = 1,
    INGAME_PAGE_HEAT1 = 2,
    INGAME_PAGE_HEAT2 = 3,
    INGAME_PAGE_STANDINGS = 4,
    INGAME_PAGES = 5,
    INGAME_FUNCTIONS = 13,
    INGAME_VARIABLES = 133 + 26, // the bound names and the names of the choices shown
    INGAME_TEXT_ID_BASE = 227,   // a track id plus this is its name's text-id code
    INGAME_NO_SCORE = 594000,    // hundredths: no time
};

// One of the screen's actions: true when done (every one is).
using IngameCallback = bool (*)(IngameMenu& menu, uint32_t argument);

// The screen's named function: calls its action on the screen, tracing the
// call and its result (VRAX2_MENU_TRACE).
class IngameFunction : public MeFunction {
public:
    IngameFunction(const char* name, IngameMenu* owner, IngameCallback callback, uint32_t argument);
    uint32_t GetSize() const override { return sizeof(*this); }
    bool Call() override;

private:
    IngameMenu* m_owner;
    IngameCallback m_callback;
    uint32_t m_argument;
};

// The in-race screen's drawing: "TrackInfo.tga" shows the race's track,
// read once a track.
class IngameMenuDevice : public MenuDrawDevice {
public:
    bool DeviceDrawPicture(const char* picture, const MeRectRecord* rect) override;
};

class IngameMenu : public MenuScreen {
public:
    IngameMenu();
    ~IngameMenu() override;

    // "Data\Menu\Data\Ingame\" and the name.
    OutStream* OpenWrite(const char* name) override;
    InStream* OpenRead(const char* name) override;
    InStream* OpenReadOriginal(const char* name) override;

    float infoTimer = 0.0f;     // s since the last session action
    float commentMark = 0.0f;   // timer when the championship's first closing comment finished
    float standingsMark = 0.0f; // timer when the championship turned to the standings
    uint32_t resultsPage = 0;
    uint32_t ActivateChampButtons = 0;
    uint32_t EnableTestRun = 0;
    uint32_t EnableTimeQualifing = 0;
    uint32_t EnableShootout = 0;
    uint32_t EnableHeat = 0;
    // 1 while Proceed would end the weekend before its races were driven
    // (the sample screen asks first then).
    uint32_t ProceedAsks = 0;
    uint32_t newResults = 0;
    uint32_t autoStandings = 0;
    char Circuit[8] = {};
    char ResultsShow[11] = {};
    char Heat[8] = {};
    char TimeScore[8] = {};
    char Title[32] = {};
    // The engine-speed gauge's picture, held while the screen is built.
    GFX_HANDLE_PC* rpmTexture = nullptr;

private:
    IngameMenuDevice m_device;
};

// The track whose picture "TrackInfo.tga" holds; -1 none.
int32_t ingamemenu_TrackInfoTrack();

// Prepares a new screen; false (nothing kept) when the primitives, the
// texts or "data\menu\rpm.tga" fail.
bool ingamemenu_Build(IngameMenu& menu);
// Each frame of the weekend menu: the timer, the page texts, the results.
bool ingamemenu_Update(IngameMenu& menu, float seconds);
// The pointer (shown with the weekend or pause menu), update and draw.
bool ingamemenu_Run(IngameMenu& menu, float seconds);
// Gives back what the build took; false when the texts or primitives fail.
bool ingamemenu_Exit(IngameMenu& menu);

// The results refresh of game types 5, 6, 7 and 8.
void ingamemenu_RefreshWeekend4(IngameMenu& menu);
void ingamemenu_RefreshWeekend3(IngameMenu& menu);
void ingamemenu_RefreshChamp4(IngameMenu& menu);
void ingamemenu_RefreshChamp3(IngameMenu& menu);
// A score in hundredths as "mm:ss:hh"; "--:--:--" for 0 and no time.
void ingamemenu_FormatScore(char* out, uint32_t size, uint32_t score);

// The thirteen actions, in their order of registration.
bool ingamemenu_ContinueRace(IngameMenu& menu, uint32_t argument);
bool ingamemenu_RestartRace(IngameMenu& menu, uint32_t argument);
bool ingamemenu_RetireRace(IngameMenu& menu, uint32_t argument);
bool ingamemenu_PrevResults(IngameMenu& menu, uint32_t argument);
bool ingamemenu_NextResults(IngameMenu& menu, uint32_t argument);
bool ingamemenu_TestRun(IngameMenu& menu, uint32_t argument);
bool ingamemenu_TimeQualifing(IngameMenu& menu, uint32_t argument);
bool ingamemenu_Shootout(IngameMenu& menu, uint32_t argument);
bool ingamemenu_Race(IngameMenu& menu, uint32_t argument);
bool ingamemenu_Proceed(IngameMenu& menu, uint32_t argument);
bool ingamemenu_SetGraphicsDefault(IngameMenu& menu, uint32_t argument);
bool ingamemenu_SetSoundDefault(IngameMenu& menu, uint32_t argument);
bool ingamemenu_SetCarSetupDefault(IngameMenu& menu, uint32_t argument);

struct IngameFunctionEntry {
    const char* name;
    IngameCallback run;
};
extern const IngameFunctionEntry kIngameFunctions[INGAME_FUNCTIONS];
