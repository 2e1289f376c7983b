// Draws a widget screen headless and saves the last frame as a TGA (640 x
// 480 unless --size says otherwise): the screen's control and group files are read from the game's
// folder or packages (or a plain folder), its root control is loaded, and it
// runs for a while or through a script of input events.
//
//   menushot GAME SCREEN OUT.tga [--events FILE] [--trace] [--root NAME]
//            [--folder DIR] [--seconds S] [--grid] [--outline] [--imprint]
//            [--pages WORD] [--drivers N] [--lint] [--size WxH]
//   menushot GAME SCREEN --lint [options]
//
// --size draws on a display of that size (default 640x480): the screen
// keeps its logical 640 x 480, scaled, as the game's window shows it.
//
// With --imprint the picture carries the imprint (logos and addresses) that
// the game stamps on its screenshots.
//
// With --lint the last frame is checked as a player reads it, each finding
// a line "lint: ..." and the status 1 when there is any: a text whose
// drawn glyphs leave the box it was drawn for or the screen, two different
// texts drawn over each other or running into each other (under two units
// apart, or beside each other with one hanging lower and less than a word's
// room and a half between them), a text running into a control other than
// the one it was drawn for (a slider's range labels keep three units from
// the next control the player presses), a text or a pressable control on a
// lined panel's line or label box, a text across a panel's edge (lined or
// not), a panel of one in-race page over another page's, a dialog's text
// out of the dialog or its title out from under the line of its title
// frame, a placed control off the screen, two sibling
// controls whose boxes cross (one holding the other is fine), a text id
// without a language text, an opaque text whose contrast against what lies
// behind it is under 4.5:1, an opaque text that the imprint of a saved
// picture of the screen would cover, every glyph a font lacked during the
// run, a page that shows with nothing the keys reach focused, and a list
// two of whose visible rows read alike though it holds different items
// there (names cut to one beginning). With a
// dialog open, the dialog's own texts are read; with the editor's menu
// open, what it covers is not, and its own texts are read on their own.
//
// --lint without --events walks every page of the screen: each page that a
// button of a page on show opens (a group change of a frame, a question it
// asks, the weekend's Proceed as it asks while races are left) is opened as
// the button would, linted half a second later under a
// line "page PATH" and closed again, each page also with the editor's menu
// open over the control the keys start at ("PATH > edit menu of NAME");
// then the in-race screen's pages, each alone by its word ("Activate..."),
// and again "with" every switch inside it ("Enable...") set, as a race sets
// them, and the pages a race shows at once ("Ingame ActivateRaceWeekend +
// ActivateIngameMenu": the pause key in the weekend's menu); the
// multiplayer screen's pages as
// they follow each other; the main menu's refusal message. Over the first
// page (and the first in-race page) the editor's dialogs: each entry of the
// edit menus of the control the keys start at, the first control and a
// frame in it that opens a dialog, the mover or the sizer is run ("PATH >
// NAME > ENTRY > dialog "TITLE"", each dialog once), with the dialogs their
// buttons open, and a message of the editor's. The walk ends
// with "pages N, with findings M" and the status 1 when M is not 0.
//
// The screen "Multi" runs as the game runs the multiplayer screen, with the
// page word (default 30: all four pages) and N sample drivers (default 0)
// in the race set-up; with --trace each page that begins is a line
// "page NAME FRAME" and the last one's end "done FRAME", FRAME counted in
// frames from the start; the run ends there.
//
// The tool works in GAME: saved set-ups and championships ("SavedGames")
// are read and written there; a championship loaded from "Main" is traced
// ("championship loaded NAME kind K weekend W"), not run.
//
// The screen's Save writes loose files where it reads them first. The
// sample screens' variables and functions and the car set-up's variables
// are registered; a script line "set NAME TEXT" gives a variable a text as
// a widget would. With --trace each
// function call is a line "call NAME", each edit-menu command "menu PATH",
// each dialog `dialog open CLASS "TITLE" "TEXT"` and `dialog close CLASS`,
// and the variables end the trace as "var NAME = TEXT". "Main" and
// "Ingame" from the package are the game's own main menu and in-race screen
// (built for the first track, without a race); "Main" reads the track
// table and the best-time file as start-up does. Editing is on: the
// secondary button opens edit menus and the editor's dialogs.
//
// Script targets: "move X Y" or "move TARGET", TARGET one of "control NAME"
// (the centre of a loaded control where it shows) or, in the frontmost
// dialog, "button LABEL", "row TEXT" (the first list row of that text in
// the dialog's lists, front first, scrolled into view), "field", "close", "title". "click TARGET" moves,
// presses and releases; "type TEXT" clicks the dialog's edit box, rubs its
// text out, types TEXT and ends with key 2; "drag DX DY" presses where the
// pointer is, moves there in steps of at most 4 units and releases. A target
// that is not there ends the run with "script line N: ..." and status 1.
// "keyboard HANDLE" puts that control of the keyboard down for one frame and
#include "menushot/shot.h"

// current layout's actions, the handle queue and the key events follow it.
#include "race/race_setup_detail.h"
#include "tool_support.h"
#include "menu_best_times.h"
#include "menu_headless.h"
#include "editor/editor.h"
#include "editor/editor_dialog.h"
#include "foundation/error_reporter.h"
#include "foundation/package_handler.h"
#include "foundation/program_help.h"
#include "frontend/main_menu.h"
#include "frontend/bar_vrax.h"
#include "frontend/control_layout_widgets.h"
#include "frontend/game_dialog.h"
#include "frontend/ingame_menu.h"
#include "frontend/ingame_page.h"
#include "frontend/menu_functions.h"
#include "frontend/open_dialog.h"
#include "frontend/menu_screen.h"
#include "frontend/multi_screen.h"
#include "frontend/race_series.h"
#include "frontend/registration.h"
#include "frontend/screen_check.h"
#include "frontend/setup_variables.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform_media/input.h"
#include "platform_media/video_software.h"
#include "race/race_setup.h"
#include "renderer/drender.h"
#include "renderer/font.h"
#include "renderer/geodraw.h"
#include "renderer/gfx.h"
#include "renderer/gfx_draw.h"
#include "renderer/image.h"
#include "renderer/tga.h"
#include "shell/config_values.h"
#include "shell_media/control_layout.h"
#include "shell/file_load.h"
#include "shell_media/game_input.h"
#include "shell_media/input_devices.h"
#include "shell/input_rings.h"
#include "shell/languages.h"
#include "shell/main_package.h"
#include "shell/prefs.h"
#include "shell/system_screen.h"
#include "widgets/button.h"
#include "widgets/class_registry.h"
#include "widgets/dialog.h"
#include "widgets/edit_box.h"
#include "widgets/effects_cull.h"
#include "widgets/focusable.h"
#include "widgets/frame.h"
#include "widgets/popup_menu.h"
#include "widgets/system.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

namespace menushot {

namespace fs = std::filesystem;

int fail(const char* what)
{
    std::fprintf(stderr, "menushot: %s\n", what);
    return 1;
}

namespace {


// The screen's files come from "Data\Menu\Data\SCREEN\" (a loose file in the
// game folder first, else the packages) or from a plain folder; everything
// else is the menu screen's own.
class ShotScreen : public MenuScreen {
public:
    ShotScreen(std::string screen, std::string folder) : m_screen(std::move(screen)), m_folder(std::move(folder)) {}

    OutStream* OpenWrite(const char* name) override
    {
        if (m_folder.empty())
            return CreateScreenFile(m_screen.c_str(), name);
        const std::string path = (fs::path(m_folder) / name).string();
        std::error_code ignored;
        fs::create_directories(fs::path(path).parent_path(), ignored);
        auto* stream = new MeAtomicFile(path.c_str());
        if (!stream->IsOpen()) {
            delete stream;
            return nullptr;
        }
        return stream;
    }

    InStream* OpenRead(const char* name) override
    {
        if (m_folder.empty())
            return OpenScreenFile(m_screen.c_str(), name);
        std::vector<uint8_t> bytes;
        if (files::readFile((fs::path(m_folder) / name).string().c_str(), &bytes) != files::ERR_NONE)
            return nullptr;
        return new OwnedMemReader(std::move(bytes));
    }

private:
    std::string m_screen;
    std::string m_folder;
};

// A function of the sample screens: answers true, and traces its calls.
class ShotFunction : public MeFunction {
public:
    ShotFunction(const char* name, const bool* trace) : MeFunction(name), m_trace(trace) {}
    bool Call() override
    {
        if (*m_trace)
            std::printf("call %s\n", GetName());
        return true;
    }

private:
    const bool* m_trace;
};

// Writes the trace lines.
class Trace : public MeObserver {
public:
    void OnEvent(LoControl* control, MeEvent event, MePoint point) override
    {
        const char* name = control ? control->GetNameText() : nullptr;
        std::printf("event %s %u %u %g %g\n", name && *name ? name : "-", event.category, event.code, double(point.x),
                    double(point.y));
    }
    void OnStackText(MeFrame* frame, const char* text) override
    {
        const char* name = frame->GetNameText();
        std::printf("stack %s %s\n", name && *name ? name : "-", text);
    }
    // The variables come last, before the screen's end.
    void OnQuit() override
    {
        PrintVariables();
        std::printf("quit\n");
    }
    void SetScreen(MeSystem* screen) { m_screen = screen; }
    // Once.
    void PrintVariables()
    {
        MeSystem* screen = std::exchange(m_screen, nullptr);
        for (uint32_t i = 0; screen && i < screen->Objects().GetVariableCount(); ++i) {
            DaObjectRef variable = screen->Objects().GetVariable(i);
            const char* text = variable->GetText();
            std::printf("var %s = %s\n", variable->GetName() ? variable->GetName() : "-", text ? text : "");
        }
    }

private:
    MeSystem* m_screen = nullptr;
};

// A one-unit grey line inside each placed control of the shown groups.
void outlineGroup(MenuScreen& screen, LoGroup* group, uint32_t depth)
{
    if (!group || depth > ME_MAX_FRAME_DEPTH)
        return;
    for (uint32_t i = 0; i < group->GetCount(); ++i) {
        LoEntry* entry = group->GetControl(i);
        if (!entry || !entry->control)
            continue;
        float x = 0.0f, y = 0.0f;
        if (screen.Input().GetControlOrigin(entry, &x, &y)) {
            const float w = entry->control->GetWidth(), h = entry->control->GetHeight();
            MeRectRecord line;
            line.colour[0] = line.colour[1] = line.colour[2] = 0.5f;
            const float sides[4][4] = {{x, y, w, 1}, {x, y + h - 1, w, 1}, {x, y, 1, h}, {x + w - 1, y, 1, h}};
            for (const auto& side : sides) {
                line.left = side[0];
                line.top = side[1];
                line.width = side[2];
                line.height = side[3];
                screen.Device().DeviceDrawRect(&line);
            }
        }
        if (auto* frame = dynamic_cast<MeFrame*>(entry->control.Get()))
            outlineGroup(screen, frame->GetGroup(), depth + 1);
    }
}

} // namespace

bool drawFrame(MenuScreen& screen, const Options& options)
{
    if (!gd_BeginDraw())
        return false;
    gd_ClearBack(0, 0, 0, 1);
    screen.Draw();
    if (options.outline) {
        if (auto* root = dynamic_cast<MeFrame*>(screen.GetFirstControl()))
            outlineGroup(screen, root->GetGroup(), 1);
        if (MeFrame* active = screen.GetActiveFrame())
            outlineGroup(screen, active->GetGroup(), 1);
    }
    gd_Draw2D();
    return gd_EndDraw() == 1;
}

// Runs frames for the time; false once the screen has ended.
// Frames run since the start.
long g_frame = 0;
// The multiplayer screen when "Multi" runs: its pages step with the frames.
MultiMenu* g_multi = nullptr;

// The page walk over the multiplayer screen's pages, while it runs: each
// page is linted once it has shown for a while.
PageWalk* g_multiWalk = nullptr;
std::string g_multiPage;
long g_multiPageBegan = 0;
bool g_tracePages = false;

void tracePage(const char* page, void*)
{
    g_multiPage = page ? page : "";
    g_multiPageBegan = g_frame;
    if (!g_tracePages)
        return;
    if (page)
        std::printf("page %s %ld\n", page, g_frame);
    else
        std::printf("done %ld\n", g_frame);
}

// The sample drivers' points, in grid order.
uint32_t samplePoints(uint32_t car)
{
    static const uint32_t points[] = {10, 6, 4, 3, 2, 1};
    return car < 6 ? points[car] : 0u;
}

// n drivers "Driver 1".. on the grid, the second (or only) one this
// machine's player, the others network players.
void sampleDrivers(uint32_t n)
{
    RaceSetup.NumPlayers = std::min<uint32_t>(n, RACE_MAX_CARS);
    for (uint32_t i = 0; i < race_Setup().NumPlayers; ++i) {
        PHY_CAR& car = race_Cars()[i];
        std::snprintf(car.name, sizeof car.name, "Driver %u", i + 1);
        car.playerType = i == std::min<uint32_t>(1, n - 1) ? PHY_PLAYER_HUMAN : PHY_PLAYER_NETWORK;
    }
}

bool run(MenuScreen& screen, const Options& options, double seconds, float step, bool* ended)
{
    const long frames = std::max(1L, long(seconds / double(step) + 0.5));
    for (long i = 0; i < frames && !*ended; ++i) {
        ++g_frame;
        if (g_multi)
            g_multi->Tick(step);
        if (!screen.InputStep(step) || !screen.Update(step)) {
            *ended = true;
            continue;
        }
        if (g_multi)
            g_multi->Refresh();
        if (!drawFrame(screen, options))
            return false;
        if (g_multiWalk && !g_multiPage.empty() && double(g_frame - g_multiPageBegan) * double(step) >= 0.5 &&
            double(g_frame - 1 - g_multiPageBegan) * double(step) < 0.5 && !lintShown(*g_multiWalk, "Multi " + g_multiPage))
            return false;
        if (g_multi && g_multi->IsDone())
            *ended = true;
    }
    return true;
}

int shoot(const Options& options)
{
    std::error_code error;
    const fs::path out = options.out.empty() ? fs::path() : fs::absolute(options.out, error);
    const fs::path events = options.events.empty() ? fs::path() : fs::absolute(options.events, error);
    const fs::path folder = options.folder.empty() ? fs::path() : fs::absolute(options.folder, error);
    fs::current_path(options.game, error);
    if (error)
        return fail("no game folder");
    ToolMenuDisplay display;
    if (const char* failed = display.Start(options.width, options.height))
        return fail(failed);
    int result = 1;
    auto* package = new UGP007_PakFileHandler();
    if (package->Init("Data\\Main.dta", 0, 1, 4096) != FILE_OK) {
        fail("no data package");
    } else {
        main_PakHandler = package;
        fe_RegisterClasses();
        ed_InstallDialogs();
        g_traceDialogs = options.trace;
        me_SetDialogTrace(printDialogLine);
        const bool fonts = tool_StartMenuFonts();
        Options local = options;
        local.events = events.string();
        Trace trace;
        // The main menu's highscore table reads the chosen track's best times.
        ToolBestTimes bestTimes;
        if (options.screen == "Main" && folder.empty())
            bestTimes.Load();
        // The settings' car set-up (the defaults here) as the race set-up's,
        // edited through the variables every set-up screen registers.
        race_SettingsFromConfig();
        // "Main" and "Multi" from the package are the game's own screens;
        // the main menu's race functions only trace their call here.
        const bool mainMenu = options.screen == "Main" && folder.empty();
        local.multi = options.multi && folder.empty();
        if (mainMenu && options.trace)
            fe_SetMenuTraceFile("-");
        // The championship page loads saves into the race series.
        if (mainMenu)
            fe_RaceSeriesCreate();
        // "Ingame" from the package is the game's in-race screen, built for
        // the first track without a race.
        const bool ingame = options.screen == "Ingame" && folder.empty();
        if (ingame && options.trace)
            fe_SetMenuTraceFile("-");
        IngameMenu* ingameMenu = ingame ? new IngameMenu() : nullptr;
        MenuScreen* screen = mainMenu      ? static_cast<MenuScreen*>(new MainMenu(false))
                             : ingame      ? static_cast<MenuScreen*>(ingameMenu)
                             : local.multi ? static_cast<MenuScreen*>(g_multi = new MultiMenu())
                                           : new ShotScreen(options.screen, folder.string());
        RaceSetup.TrackId = ingame ? 0 : race_Setup().TrackId;
        const bool built = !ingame || ingamemenu_Build(*ingameMenu);
        // The control layouts as start-up loads them; one record serves
        // every device, as in the main menu.
        tool_StartControlLayouts();
        // The keyboard's controls as the game opens them: the controls page
        // names each binding by its key.
        if (!hdl_GetTable())
            g_keyboard = di_Open(nullptr, 1);
        ginput_SetActive(ginput_Spare());
        screen->SetEditing(true);
        if (options.trace) {
            screen->SetObserver(&trace);
            trace.SetScreen(screen);
        }
        uint32_t sampleLocked = 0, sampleToggle = 0;
        screen->Objects().AddVariableUL("SampleLocked", &sampleLocked);
        screen->Objects().AddVariableUL("SampleToggle", &sampleToggle);
        // The Texts screen's: a lap time, the lamp and its gate, a volume and
        // a name of at most 15 characters.
        uint32_t sampleTime = 8345, sampleLamp = 0, sampleGate = 0;
        float sampleVolume = 5.0f;
        char sampleText[16] = {};
        screen->Objects().AddVariableUL("SampleTime", &sampleTime);
        screen->Objects().AddVariableUL("SampleLamp", &sampleLamp);
        screen->Objects().AddVariableUL("SampleGate", &sampleGate);
        screen->Objects().AddVariableFloat("SampleVolume", &sampleVolume);
        screen->Objects().AddVariableString("SampleText", sampleText, 15);
        for (const char* name : {"Ping", "Locked", "SwitchOn", "SwitchOff", "Page2"})
            screen->Objects().AddFunction(ObjectRef(new ShotFunction(name, &options.trace)));
        if (g_multi) {
            sampleDrivers(options.drivers);
            g_tracePages = options.trace;
            g_multi->SetPageObserver(tracePage, nullptr);
            g_multi->Build(options.pages, samplePoints);
            g_multi->LoadFrame();
        } else if (!mainMenu && !ingame) {
            fe_AddCarSetupVariables(screen);
        }
        screen->GetEditState().gridVisible = options.grid;
        std::string root = options.root;
        if (root.empty())
            root = options.screen == "Main"     ? "BaseFrame"
                   : options.screen == "Ingame" ? "GameFrame"
                                                : options.screen + "Frame";
        const uint64_t nanoseconds = platform::clock_ParseFixedFrameMs(std::getenv("VRAX2_FIXED_FRAME_MS"));
        const float step = nanoseconds ? float(double(nanoseconds) / 1e9) : 0.01f;
        if (!built) {
            fail("the in-race screen was not built");
        } else if (!screen->Objects().FindControl(root.c_str())) {
            fail("the root control did not load");
        } else {
            bool ended = false;
            const bool walk = options.lint && options.events.empty();
            if (walk && local.multi) {
                // The pages follow each other by their time, to the end.
                PageWalk pages{*screen, local, step, &ended};
                g_multiWalk = &pages;
                const bool ran = run(*screen, local, 3600.0, step, &ended);
                g_multiWalk = nullptr;
                std::printf("pages %u, with findings %u\n", pages.pages, pages.dirty);
                result = !ran ? fail("a page was not drawn") : pages.dirty || !pages.pages ? 1 : 0;
            } else if (walk) {
                result = run(*screen, local, options.seconds, step, &ended) && !ended
                             ? walkScreen(*screen, local, step, &ended)
                             : fail("the screen ended before its pages were walked");
            }
            if (walk) {
                if (result == 0 && !options.out.empty() && !tool_SaveBackBufferTga(out.string(), options.imprint))
                    result = fail("the picture was not written");
            } else {
            const bool ok = options.events.empty() ? run(*screen, local, options.seconds, step, &ended)
                                                   : runScript(*screen, local, step, &ended);
            // The check looks at the last frame only: what slides in or out
            // on the way is not what stays on the screen.
            g_drawnTexts.clear();
            if (options.lint)
                fe_SetTextObserver(noteText);
            const bool drawn = ok && drawFrame(*screen, local);
            fe_SetTextObserver(nullptr);
            if (!ok) {
                if (!g_scriptFailed)
                    fail("a frame was not drawn");
            } else if (!drawn || (!options.out.empty() && !tool_SaveBackBufferTga(out.string(), options.imprint))) {
                fail("the picture was not written");
            } else if (options.lint) {
                const std::set<std::string> findings = lintFindings(*screen);
                for (const std::string& finding : findings)
                    std::printf("lint: %s\n", finding.c_str());
                std::fflush(stdout);
                result = findings.empty() ? 0 : 1;
            } else {
                result = 0;
            }
            }
        }
        trace.PrintVariables();
        if (ingameMenu && built)
            ingamemenu_Exit(*ingameMenu);
        delete screen;
        fe_RaceSeriesDestroy();
        g_multi = nullptr;
        fe_SetMenuTraceFile(nullptr);
        (void)fonts;
        me_SetDialogTrace(nullptr);
        if (g_keyboard) {
            di_Close(std::exchange(g_keyboard, nullptr));
            platform::sysinput_Close();
        }
        tool_StopMenuFonts();
        ginput_SetActive(nullptr);
        main_PakHandler = nullptr;
    }
    delete package;
    return result;
}

} // namespace menushot

namespace {

const char kMenushotUsage[] = "usage: menushot GAME SCREEN OUT.tga [--events FILE] [--trace] [--root NAME]\n"
                              "                [--folder DIR] [--seconds S] [--grid] [--outline] [--imprint]\n"
                              "                [--pages WORD] [--drivers N] [--lint] [--size WxH]\n"
                              "       menushot GAME SCREEN --lint [options]\n";

} // namespace

int main(int argc, char** argv)
{
    using namespace menushot;
    if (help_Answer(argc, argv, kMenushotUsage,
                    {kHelpClockVariables, kHelpSettingsVariables, kHelpStartClockVariables, kHelpMediaVariables}))
        return 0;
    log_SetOutput(tool_LogToStderr);
    Options options;
    std::vector<std::string> plain;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool more = i + 1 < argc;
        if (arg == "--events" && more)
            options.events = argv[++i];
        else if (arg == "--root" && more)
            options.root = argv[++i];
        else if (arg == "--folder" && more)
            options.folder = argv[++i];
        else if (arg == "--seconds" && more)
            options.seconds = std::atof(argv[++i]);
        else if (arg == "--trace")
            options.trace = true;
        else if (arg == "--grid")
            options.grid = true;
        else if (arg == "--outline")
            options.outline = true;
        else if (arg == "--imprint")
            options.imprint = true;
        else if (arg == "--size" && more) {
            unsigned w = 0, h = 0;
            char end = 0;
            if (std::sscanf(argv[++i], "%ux%u%c", &w, &h, &end) != 2 || w < 320 || h < 240 || w > 4096 || h > 4096)
                return fail("--size takes WIDTHxHEIGHT, 320x240 to 4096x4096");
            options.width = w;
            options.height = h;
        } else if (arg == "--lint")
            options.lint = true;
        else if (arg == "--pages" && more)
            options.pages = uint32_t(std::strtoul(argv[++i], nullptr, 0));
        else if (arg == "--drivers" && more)
            options.drivers = uint32_t(std::strtoul(argv[++i], nullptr, 0));
        else
            plain.push_back(arg);
    }
    if (plain.size() != 3 && !(options.lint && plain.size() == 2)) {
        return help_Refuse(kMenushotUsage);
    }
    options.game = plain[0];
    options.screen = plain[1];
    options.out = plain.size() == 3 ? plain[2] : std::string();
    options.multi = options.screen == "Multi";
    return shoot(options);
}
