#include "app/ingame_hooks.h"

#include "foundation/error_reporter.h"
#include "frontend/ingame_menu.h"
#include "frontend/menu_functions.h"
#include "race/hud.h"
#include "race/race_hooks.h"
#include "race/race_loop.h"
#include "race/race_setup.h"
#include "renderer/snapshot.h"

namespace {

enum : uint32_t {
    GRAPHICS_HUD = 0x20,
};

IngameMenu* g_screen = nullptr;
uint32_t g_runFinished = 0; // the race loop's finish word as last seen
uint32_t g_gameInfo = 0;    // the standings as last shown
uint32_t g_menuShown = 0;   // the in-race menu as last shown
uint32_t g_finishGaps = 0;  // the gap table held up at the finish, as last shown
constexpr uint32_t RESULTS_PICTURE_FLIPS = 12; // the results are in
constexpr uint32_t MENU_PICTURE_FLIPS = 2;     // the menu is up (a click may follow soon)

uint32_t screenCreate()
{
    g_screen = new IngameMenu();
    g_runFinished = g_gameInfo = g_menuShown = g_finishGaps = 0;
    return ingamemenu_Build(*g_screen) ? 1 : 0;
}

uint32_t screenDelete()
{
    if (!g_screen)
        return 1;
    // A failed exit still ends the screen: the next race load would leave
    // it and its pictures behind otherwise.
    const bool ended = ingamemenu_Exit(*g_screen);
    if (!ended)
        LOG_ERROR("The in-race screen did not end cleanly");
    delete g_screen;
    g_screen = nullptr;
    fe_MenuTrace("leave Ingame");
    return ended ? 1 : 0;
}

void weekendWord() { hud_State().ActivateRaceWeekend = game_SessionLoopRuns() ? 1 : 0; }

uint32_t screenInput(float seconds)
{
    if (!g_screen)
        return 1;
    weekendWord();
    return g_screen->InputStep(seconds);
}

uint32_t screenUpdate(float seconds)
{
    if (!g_screen)
        return 1;
    weekendWord();
    return ingamemenu_Update(*g_screen, seconds) ? 1 : 0;
}

uint32_t screenRun(float seconds)
{
    if (!g_screen)
        return 1;
    weekendWord();
    if (!game_SessionLoopRuns())
        ingame_DisplayStep();
    return ingamemenu_Run(*g_screen, seconds) ? 1 : 0;
}

} // namespace

void ingame_FillFrontEndHooks(RaceFrontEndHooks* hooks)
{
    hooks->menuCreate = screenCreate;
    hooks->menuDelete = screenDelete;
    hooks->menuInput = screenInput;
    hooks->menuUpdate = screenUpdate;
    hooks->menuRun = screenRun;
}

MeSystem* ingame_Screen() { return g_screen; }

void ingame_DisplayStep()
{
    HudState& h = hud_State();
    RaceMenuWords& words = game_MenuWords();
    h.ActivateIngameMenu = words.menuShown;
    // A live run that reached its finish shows the results, until the
    // player hides them.
    if (words.runFinished && !g_runFinished) {
        h.ActivateResults = 1;
        // A run's screen pictures (VRAX2_SCREEN_PICTURES) show the results
        // as they come up, as they show each menu a player passes.
        snapshot_ScreenChanged(RESULTS_PICTURE_FLIPS);
    }
    // The standings held up over the race, and the menu over it, are
    // screens of their own too.
    if (h.ActivateGameInfo && !g_gameInfo)
        snapshot_ScreenChanged(RESULTS_PICTURE_FLIPS);
    g_gameInfo = h.ActivateGameInfo;
    // So are the cars round the player's held up at the finish.
    const uint32_t finishGaps = h.Finish && h.NDiffTimes ? 1 : 0;
    if (finishGaps && !g_finishGaps)
        snapshot_ScreenChanged(RESULTS_PICTURE_FLIPS);
    g_finishGaps = finishGaps;
    if (words.menuShown && !g_menuShown)
        snapshot_ScreenChanged(MENU_PICTURE_FLIPS);
    g_menuShown = words.menuShown;
    if (game_RunPhase() == GAME_PHASE_INTRO)
        h.ActivateResults = 0;
    g_runFinished = words.runFinished;
    if (words.menuShown) {
        h.ActivateHUD = h.ActivateResults = h.ActivateChat = 0;
    } else {
        h.ActivateHUD = h.ActivateResults || words.restart || words.leave ? 0 : 1;
        if (race_Setup().State & STATE_NETWORK)
            h.ActivateChat = 1;
    }
    if (!(race_Setup().GfxAdvanced & GRAPHICS_HUD))
        h.ActivateHUD = 0;
}
