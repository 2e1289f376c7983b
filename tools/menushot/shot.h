// What the files of menushot share: the options of a run, the frames it
// runs, the check of a drawn frame (lint.cpp), the walk over a screen's pages
// (page_walk.cpp) and the event script (script.cpp).
#pragma once
#include "frontend/menu_screen.h"
#include "frontend/multi_screen.h"
#include "frontend/screen_check.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

struct ControlTable;
class LoControl;
class MeDialog;
class MeFrame;
class MultiMenu;

namespace menushot {

struct Options {
    std::string game, screen, out, events, root, folder;
    double seconds = 1.0;
    uint32_t pages = MULTIMENU_PAGE_TRACK | MULTIMENU_PAGE_CAR | MULTIMENU_PAGE_SETUP | MULTIMENU_PAGE_SCORE;
    uint32_t drivers = 0;
    bool multi = false; // the screen runs its pages
    bool trace = false, grid = false, outline = false;
    bool imprint = false; // the picture carries a screenshot's imprint
    bool lint = false; // check the last frame instead of (or besides) saving it
    uint32_t width = 640, height = 480; // the display the screen is drawn on
};

// "menushot: WHAT" on the error output; 1.
int fail(const char* what);

// Frames run since the start; the multiplayer screen when "Multi" runs.
extern long g_frame;
extern MultiMenu* g_multi;
// Runs frames for the time; false once a frame could not be drawn, *ended
// once the screen has ended.
bool run(MenuScreen& screen, const Options& options, double seconds, float step, bool* ended);
bool drawFrame(MenuScreen& screen, const Options& options);

// ---- the screen check (lint.cpp)
// The texts of the frame being checked, while the check listens (noteText).
extern std::vector<ScreenText> g_drawnTexts;
void noteText(const MenuTextDrawn& drawn);
// The control's name, else its class's.
std::string controlName(LoControl* control);
bool frameShows(MeFrame* frame);
// The frontmost dialog of the active frame's group, null when none shows.
MeDialog* frontDialog(MenuScreen& screen);
// The findings over the frame drawn last while noteText listened.
std::set<std::string> lintFindings(MenuScreen& screen);

// ---- the page walk (page_walk.cpp)
// Every page of the screen, each made visible as the screen's own buttons
// make it (a button's group change, a question it asks) and linted once it
// has settled: "page NAME" and its findings, the walk's end
// "pages N, with findings M"; each page again with the editor's menu open
// over it. The in-race screen's pages show by their words ("Activate..."),
// one at a time and then as a race shows them together; the multiplayer
// screen's by their time.
struct PageWalk {
    MenuScreen& screen;
    const Options& options;
    float step;
    bool* ended;
    std::set<std::string> seen = {}; // the pages and questions opened so far
    std::set<std::string> tools = {}; // the editor's dialogs linted over the page
    uint32_t pages = 0, dirty = 0;
};

// The multiplayer screen's walk while it runs its pages.
extern PageWalk* g_multiWalk;
// Lints the frame drawn now under the page's name.
bool lintShown(PageWalk& walk, const std::string& name);
// The walk over the whole screen; its status: 1 when any page has findings.
int walkScreen(MenuScreen& screen, const Options& options, float step, bool* ended);

// ---- the event script (script.cpp)
// Dialog trace lines printed while tracing; a script line that named what
// was not there (reported already); the keyboard opened at the first
// "keyboard" line.
extern bool g_traceDialogs;
extern bool g_scriptFailed;
extern ControlTable* g_keyboard;
void printDialogLine(const char* line);
bool runScript(MenuScreen& screen, const Options& options, float step, bool* ended);

} // namespace menushot
