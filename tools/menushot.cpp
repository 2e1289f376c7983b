// Draws a widget screen headless and saves the last frame as a 640 x 480
// TGA: the screen's control and group files are read from the game's
// folder or packages (or a plain folder), its root control is loaded, and it
// runs for a while or through a script of input events.
//
//   menushot GAME SCREEN OUT.tga [--events FILE] [--trace] [--root NAME]
//            [--folder DIR] [--seconds S] [--grid] [--outline] [--imprint]
//            [--pages WORD] [--drivers N] [--lint]
//   menushot GAME SCREEN --lint [options]
//
// With --imprint the picture carries the imprint (logos and addresses) that
// the game stamps on its screenshots.
//
// With --lint the last frame is checked as a player reads it, each finding
// a line "lint: ..." and the status 1 when there is any: a text whose
// drawn glyphs leave the box it was drawn for or the screen, two different
// texts drawn over each other, a text running into a control other than
// the one it was drawn for, a text or a pressable control on a lined
// panel's line or label box, a placed control off the screen, two sibling
// controls whose boxes cross (one holding the other is fine), a text id
// without a language text, an opaque text whose contrast against what lies
// behind it is under 4.5:1, an opaque text that the imprint of a saved
// picture of the screen would cover, and every glyph a font lacked during
// the run. With a dialog open, the dialog's own texts are read.
//
// --lint without --events walks every page of the screen: each page that a
// button of a page on show opens (a group change of a frame, a question it
// asks) is opened as the button would, linted half a second later under a
// line "page PATH" and closed again; then the in-race screen's pages, each
// alone by its word ("Activate..."); the multiplayer screen's pages as
// they follow each other; the main menu's refusal message. The walk ends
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
// up the next through the input layer, as a played recording does: the
// current layout's actions, the handle queue and the key events follow it.
#include "tool_support.h"
#include "menu_best_times.h"
#include "menu_headless.h"
#include "editor/editor.h"
#include "editor/editor_dialog.h"
#include "foundation/error_reporter.h"
#include "foundation/package_handler.h"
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
#include "shell/control_layout.h"
#include "shell/file_load.h"
#include "shell/game_input.h"
#include "shell/input_devices.h"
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

namespace {

namespace fs = std::filesystem;

int fail(const char* what)
{
    std::fprintf(stderr, "menushot: %s\n", what);
    return 1;
}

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

struct Options {
    std::string game, screen, out, events, root, folder;
    double seconds = 1.0;
    uint32_t pages = MULTIMENU_PAGE_TRACK | MULTIMENU_PAGE_CAR | MULTIMENU_PAGE_SETUP | MULTIMENU_PAGE_SCORE;
    uint32_t drivers = 0;
    bool multi = false; // the screen runs its pages
    bool trace = false, grid = false, outline = false;
    bool imprint = false; // the picture carries a screenshot's imprint
    bool lint = false; // check the last frame instead of (or besides) saving it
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


// ---------------------------------------------------------------- the screen check

using Box = ScreenBox;
bool cross(const Box& a, const Box& b) { return screencheck_Cross(a, b); }
bool inside(const Box& inner, const Box& outer, float slack) { return screencheck_Inside(inner, outer, slack); }
std::string boxText(const Box& b) { return screencheck_BoxText(b); }
const Box& kScreen = SCREEN_CHECK_SCREEN;

// The texts of the frame being checked, while the check listens.
std::vector<ScreenText> g_drawnTexts;

void noteText(const MenuTextDrawn& drawn) { g_drawnTexts.push_back(screencheck_FromDrawn(drawn)); }

std::string controlName(LoControl* control)
{
    const char* name = control->GetNameText();
    if (name && *name)
        return name;
    const MeClass* descriptor = control->GetClass();
    return std::string("unnamed ") + (descriptor && descriptor->GetName() ? descriptor->GetName() : "control");
}

// The buttons of a group, in the frame's own units.
std::vector<std::pair<std::string, Box>> buttonsOf(LoGroup* group)
{
    std::vector<std::pair<std::string, Box>> out;
    for (uint32_t i = 0; group && i < group->GetCount(); ++i)
        if (LoEntry* entry = group->GetControl(i); entry && dynamic_cast<MeButton*>(entry->control.Get()))
            out.emplace_back(controlName(entry->control.Get()),
                             Box{entry->x, entry->y, entry->x + entry->control->GetWidth(),
                                 entry->y + entry->control->GetHeight()});
    return out;
}

bool endsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A page shown over others in a frame: none of its buttons may lie over a
// button of a page under it, or a second click on the first lands on the
// other once the page has gone.
void lintUnderneath(MeFrame* frame, std::set<std::string>& findings)
{
    const auto shown = buttonsOf(frame->GetGroup());
    for (uint32_t k = 0; k < frame->GetStackCount(); ++k) {
        LoGroup* under = frame->GetStacked(k);
        if (!under || under == frame->GetGroup())
            continue;
        for (const auto& [name, box] : shown)
            for (const auto& [other, otherBox] : buttonsOf(under))
                // Back over Back only goes back twice.
                if (cross(box, otherBox) && !(endsWith(name, "Back") && endsWith(other, "Back")))
                    findings.insert("button " + name + " lies over button " + other + " of the page under it");
    }
}

// The placed controls of a shown group, and of the frames inside it: each
// off the screen, and each two siblings whose boxes cross without one
// holding the other (a panel behind its buttons holds them).
void lintGroup(MenuScreen& screen, LoGroup* group, uint32_t depth, std::set<std::string>& findings)
{
    if (!group || depth > ME_MAX_FRAME_DEPTH)
        return;
    std::vector<std::pair<std::string, Box>> placed;
    for (uint32_t i = 0; i < group->GetCount(); ++i) {
        LoEntry* entry = group->GetControl(i);
        if (!entry || !entry->control)
            continue;
        float x = 0.0f, y = 0.0f;
        if (!screen.Input().GetControlOrigin(entry, &x, &y))
            continue;
        const Box box{x, y, x + entry->control->GetWidth(), y + entry->control->GetHeight()};
        const std::string name = controlName(entry->control.Get());
        if (!inside(box, kScreen, 0.5f))
            findings.insert("control " + name + " " + boxText(box) + " leaves the screen");
        for (const auto& [other, otherBox] : placed)
            if (cross(box, otherBox) && !inside(box, otherBox, 0.0f) && !inside(otherBox, box, 0.0f))
                findings.insert("controls " + other + " " + boxText(otherBox) + " and " + name + " " + boxText(box) +
                                " cross");
        placed.emplace_back(name, box);
        if (auto* frame = dynamic_cast<MeFrame*>(entry->control.Get())) {
            lintGroup(screen, frame->GetGroup(), depth + 1, findings);
            lintUnderneath(frame, findings);
        }
    }
}

MeDialog* frontDialog(MenuScreen& screen);

// A frame draws its group: it says so, and no culling effect on it keeps
// it out while its variable is 0 (the multiplayer screen's pages).
bool frameShows(MeFrame* frame)
{
    if (!frame || !frame->ShowsGroup())
        return false;
    for (FxObject* effect = frame->GetEffectRef()->Get(); effect; effect = effect->GetNextRef()->Get())
        if (auto* cull = dynamic_cast<FxCullVariable*>(effect))
            if (DaObject* variable = cull->GetVariableRef()->Get(); variable && variable->GetFloat() == 0.0f)
                return false;
    return true;
}

// The lined panels on show: their lines and label boxes carry no text but
// the label's own, and no control a player presses lies across them but
// one holding the whole panel (a dialog's drag surface).
void lintPanels(MenuScreen& screen, LoGroup* group, uint32_t depth, std::set<std::string>& findings)
{
    if (!group || depth > ME_MAX_FRAME_DEPTH)
        return;
    struct Placed {
        LoControl* control;
        Box box;
    };
    std::vector<Placed> placed;
    for (uint32_t i = 0; i < group->GetCount(); ++i) {
        LoEntry* entry = group->GetControl(i);
        float x = 0.0f, y = 0.0f;
        if (entry && entry->control && screen.Input().GetControlOrigin(entry, &x, &y))
            placed.push_back({entry->control.Get(), Box{x, y, x + entry->control->GetWidth(),
                                                        y + entry->control->GetHeight()}});
    }
    for (const Placed& p : placed) {
        if (auto* frame = dynamic_cast<MeFrame*>(p.control); frameShows(frame))
            lintPanels(screen, frame->GetGroup(), depth + 1, findings);
        auto* bar = dynamic_cast<MeBarVrax*>(p.control);
        if (!bar)
            continue;
        std::vector<ScreenPanelPiece> pieces;
        for (const BarVraxPiece& piece : bar->GetPieces(p.box.left, p.box.top))
            pieces.push_back({piece.label, Box{piece.left, piece.top, piece.left + piece.width, piece.top + piece.height}});
        std::vector<ScreenControl> pressable;
        for (const Placed& other : placed)
            if (dynamic_cast<LoFocusable*>(other.control))
                pressable.push_back({controlName(other.control), other.box});
        screencheck_Panel(g_drawnTexts, controlName(bar), p.box, pieces, pressable, findings);
    }
}

// The placed controls on show that are not frames nor panels: what a
// control's text may not run into unless the control holds the place the
// text was drawn from (a slider's labels hang below it, a list's rows lie
// in it, a picture may lie behind a caption).
void leafControls(MenuScreen& screen, LoGroup* group, uint32_t depth, std::vector<ScreenControl>& out)
{
    for (uint32_t i = 0; group && depth <= ME_MAX_FRAME_DEPTH && i < group->GetCount(); ++i) {
        LoEntry* entry = group->GetControl(i);
        float x = 0.0f, y = 0.0f;
        if (!entry || !entry->control || !screen.Input().GetControlOrigin(entry, &x, &y))
            continue;
        if (auto* frame = dynamic_cast<MeFrame*>(entry->control.Get())) {
            if (frameShows(frame))
                leafControls(screen, frame->GetGroup(), depth + 1, out);
        } else if (!dynamic_cast<MeBarVrax*>(entry->control.Get())) {
            out.push_back({controlName(entry->control.Get()),
                           Box{x, y, x + entry->control->GetWidth(), y + entry->control->GetHeight()}});
        }
    }
}

// The texts of the last frame: an id without a text, a text leaving the
// box it was drawn for or the screen, two texts over each other; then the
// controls, and the glyphs the fonts lacked during the whole run.
// With a dialog open the screen behind lies in shade, and the dialog's
// body covers what of it lies under the dialog: the texts read are those
// drawn for the dialog's own controls (not its body nor the surface that
// drags it, which span the whole dialog).
void keepDialogTexts(MenuScreen& screen)
{
    MeDialog* dialog = frontDialog(screen);
    if (!dialog)
        return;
    std::vector<ScreenControl> own;
    leafControls(screen, dialog->GetGroup(), 1, own);
    const float whole = dialog->GetWidth() * dialog->GetHeight() * 0.9f;
    std::erase_if(own, [whole](const ScreenControl& c) {
        return (c.box.right - c.box.left) * (c.box.bottom - c.box.top) >= whole;
    });
    std::erase_if(g_drawnTexts, [&own](const ScreenText& t) {
        return std::none_of(own.begin(), own.end(),
                            [&t](const ScreenControl& c) { return inside(t.control, c.box, 0.5f); });
    });
}

std::set<std::string> lintFindings(MenuScreen& screen)
{
    std::set<std::string> findings;
    keepDialogTexts(screen);
    screencheck_Texts(g_drawnTexts, findings);
    // Legible: at least 4.5:1 against what is behind each opaque text; with
    // a dialog open, the dialog's texts (the screen behind lies in shade).
    DRENDER_SCREEN frame{};
    if (drender_LockBackBuffer(&frame)) {
        if (frame.bitDepth == 32) {
            ScreenPicture picture;
            picture.width = frame.width;
            picture.height = frame.height;
            picture.pixel = [&frame](uint32_t x, uint32_t y, uint8_t rgb[3]) {
                const uint8_t* p =
                    static_cast<const uint8_t*>(frame.pixels) + size_t(y) * size_t(frame.pitch) + size_t(x) * 4;
                rgb[0] = p[2];
                rgb[1] = p[1];
                rgb[2] = p[0];
            };
            screencheck_Contrasts(g_drawnTexts, screencheck_ReadableBox(&screen), picture, findings);
        }
        // A saved picture of the screen carries the imprint over it.
        screencheck_Imprint(g_drawnTexts, screencheck_ReadableBox(&screen),
                            screencheck_ImprintBoxes(frame.width, frame.height), findings);
        drender_UnlockBackBuffer();
    }
    if (auto* root = dynamic_cast<MeFrame*>(screen.GetFirstControl()))
        lintGroup(screen, root->GetGroup(), 1, findings);
    if (MeFrame* active = screen.GetActiveFrame(); active && active != screen.GetFirstControl())
        lintGroup(screen, active->GetGroup(), 1, findings);
    // With a dialog open, its own panel and controls; else the screen's.
    std::vector<ScreenControl> leaves;
    if (MeDialog* dialog = frontDialog(screen)) {
        lintPanels(screen, dialog->GetGroup(), 1, findings);
        leafControls(screen, dialog->GetGroup(), 1, leaves);
    } else {
        auto* root = dynamic_cast<MeFrame*>(screen.GetFirstControl());
        MeFrame* active = screen.GetActiveFrame();
        for (MeFrame* frame : {root, active == root ? nullptr : active})
            if (frame) {
                lintPanels(screen, frame->GetGroup(), 1, findings);
                leafControls(screen, frame->GetGroup(), 1, leaves);
            }
    }
    screencheck_TextsOnControls(g_drawnTexts, leaves, screencheck_ReadableBox(&screen), findings);
    for (const auto& [slot, code] : font_MissingGlyphs()) {
        char line[64];
        std::snprintf(line, sizeof line, "glyph U+%04X is missing from font %u", unsigned(code), slot);
        findings.insert(line);
    }
    return findings;
}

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
struct PageWalk;
bool lintShown(PageWalk& walk, const std::string& name);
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
    for (uint32_t i = 0; i < RaceSetup.NumPlayers; ++i) {
        PHY_CAR& car = RaceSetup.Cars[i];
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

MeFrame* frameNamed(MenuScreen& screen, const std::string& name)
{
    return dynamic_cast<MeFrame*>(screen.Objects().FindControl(name.c_str()).Get());
}

// The frontmost dialog of the active frame's group, null when none shows.
MeDialog* frontDialog(MenuScreen& screen)
{
    LoGroup* active = screen.GetActiveGroup();
    for (uint32_t i = 0; active && i < active->GetCount(); ++i)
        if (LoEntry* entry = active->GetControl(i))
            if (auto* dialog = dynamic_cast<MeDialog*>(entry->control.Get()))
                return dialog;
    return nullptr;
}

// The centre of a child of the dialog on the screen.
MePoint childCentre(MeDialog* dialog, const LoEntry* child)
{
    const LoEntry* placed = dialog->GetPlacement();
    return MePoint{placed->x + child->x + child->control->GetWidth() * 0.5f,
                   placed->y + child->y + child->control->GetHeight() * 0.5f};
}

// The first child of the dialog that answers the test.
template <class Test>
LoEntry* findChild(MeDialog* dialog, Test test)
{
    LoGroup* group = dialog ? dialog->GetGroup() : nullptr;
    for (uint32_t i = 0; group && i < group->GetCount(); ++i)
        if (LoEntry* entry = group->GetControl(i); entry && entry->control && test(entry->control.Get()))
            return entry;
    return nullptr;
}

LoEntry* editField(MeDialog* dialog)
{
    return findChild(dialog, [](LoControl* c) { return dynamic_cast<MeEditBox*>(c) != nullptr; });
}

// Where the target of a script line lies; false with the reason.
bool scriptTarget(MenuScreen& screen, std::istringstream& in, MePoint* point, std::string* error)
{
    std::string kind;
    in >> kind;
    std::string rest;
    std::getline(in >> std::ws, rest);
    char* end = nullptr;
    const float x = std::strtof(kind.c_str(), &end);
    if (!kind.empty() && end && *end == 0) {
        point->x = x;
        point->y = std::strtof(rest.c_str(), nullptr);
        return true;
    }
    if (kind == "control") {
        for (uint32_t i = 0; i < screen.Objects().GetControlCount(); ++i) {
            LoControlRef control = screen.Objects().GetControl(i);
            const char* name = control ? control->GetNameText() : nullptr;
            LoEntry* entry = name && rest == name ? me_FindEntry(&screen, control.Get()) : nullptr;
            float left = 0.0f, top = 0.0f;
            if (entry && screen.Input().GetControlOrigin(entry, &left, &top)) {
                *point = MePoint{left + control->GetWidth() * 0.5f, top + control->GetHeight() * 0.5f};
                return true;
            }
        }
        *error = "no control " + rest + " shown";
        return false;
    }
    MeDialog* dialog = frontDialog(screen);
    if (!dialog) {
        *error = "no dialog for " + kind;
        return false;
    }
    auto* editor = dynamic_cast<EdDialog*>(dialog);
    LoEntry* found = nullptr;
    if (kind == "button") {
        found = findChild(dialog, [&rest](LoControl* c) {
            auto* button = dynamic_cast<EdButtonBase*>(c);
            return button && rest == button->GetLabel();
        });
    } else if (kind == "field") {
        found = editField(dialog);
    } else if (kind == "close") {
        found = editor ? editor->GetCloseEntry() : nullptr;
    } else if (kind == "title") {
        found = editor ? editor->GetTitleEntry() : nullptr;
    } else if (kind == "row") {
        // Every list of the dialog, front first (the group viewer has two).
        LoGroup* children = dialog->GetGroup();
        for (uint32_t i = 0; children && i < children->GetCount(); ++i) {
            LoEntry* entry = children->GetControl(i);
            auto* list = entry ? dynamic_cast<LoListBox*>(entry->control.Get()) : nullptr;
            int32_t row = 0;
            for (bool more = list && list->SeekItem(0); more; more = list->NextItem(), ++row) {
                const char* text = list->GetItemText();
                if (text && rest == text) {
                    // Into view, the selection left to the click.
                    const int32_t selected = list->GetSelection();
                    list->SetSelection(row, true);
                    list->SetSelection(selected, false);
                    const LoEntry* placed = dialog->GetPlacement();
                    const float height = list->GetItemHeight();
                    *point = MePoint{placed->x + entry->x + (list->GetWidth() - list->GetScrollBarWidth()) * 0.5f,
                                     placed->y + entry->y + (float(row - list->GetFirstVisible()) + 0.5f) * height};
                    return true;
                }
            }
        }
        *error = "no row " + rest;
        return false;
    } else {
        *error = "unknown target " + kind;
        return false;
    }
    if (!found) {
        *error = "no " + kind + (rest.empty() ? "" : " " + rest);
        return false;
    }
    *point = childCentre(dialog, found);
    return true;
}

// Where the pointer service puts it, as the next input step reads it.
void placePointer(MenuScreen& screen, MePoint point)
{
    float placedX = point.x, placedY = point.y;
    screen.Device().DeviceSetPointerPosition(point.x, point.y, &placedX, &placedY);
    screen.Input().MovePointer(placedX, placedY);
}

void clickAt(MenuScreen& screen, MePoint point)
{
    placePointer(screen, point);
    // A dialog may have opened under a pointer that did not move.
    screen.Input().RefreshHover();
    screen.Input().PointerPress(1);
    screen.Input().PointerRelease();
}

// Prints the dialog trace lines while tracing.
bool g_traceDialogs = false;
// A script line named what was not there: reported already.
bool g_scriptFailed = false;
void printDialogLine(const char* line)
{
    if (g_traceDialogs)
        std::printf("%s\n", line);
}

// The input layer's keyboard, opened at the first "keyboard" line.
ControlTable* g_keyboard = nullptr;

// One frame with the keyboard control down or up, as the device read and the
// window's key events of a frame give it, the layout's actions evaluated.
bool keyboardFrame(MenuScreen& screen, const Options& options, float step, bool* ended, InputControl* control,
                   bool down)
{
    const uint8_t keyboardState[platform::SYSINPUT_KEYBOARD_STATE_SIZE] = {};
    const uint32_t code = control->handle & 0xFF;
    di_ControlUpdate(control, down ? uint32_t(INPUT_FULL) : 0u, 0.0f, down ? keyboardState : nullptr);
    if (down) {
        if (const uint16_t c = platform::sysinput_KeyCharacter(code); c && c <= 0xFF) {
            input_PushChar(uint8_t(c));
            input_PushKeyEvent(KEY_EVENT_CHAR, 1, uint8_t(c));
        }
    } else if (const uint16_t label = platform::sysinput_KeyLabel(code); label && label <= 0xFF) {
        input_PushKeyEvent(KEY_EVENT_RELEASE, 0, uint8_t(label));
    }
    if (PlayerControl* active = ginput_GetActive())
        ginput_ReadActive(active);
    return run(screen, options, step, step, ended);
}


// ---------------------------------------------------------------- the page walk

// Every page of the screen, each made visible as the screen's own buttons
// make it (a button's group change, a question it asks) and linted once it
// has settled: "page NAME" and its findings, the walk's end
// "pages N, with findings M". The in-race screen's pages show by their words
// ("Activate..."), one at a time; the multiplayer screen's by their time.
struct PageWalk {
    MenuScreen& screen;
    const Options& options;
    float step;
    bool* ended;
    std::set<std::string> seen; // the pages and questions opened so far
    uint32_t pages = 0, dirty = 0;
};

// What slides in takes a quarter second; a page is read after half a second.
constexpr double kPageSettle = 0.5;

// Lints the frame drawn now under the page's name.
bool lintShown(PageWalk& walk, const std::string& name)
{
    g_drawnTexts.clear();
    menu_SetTextObserver(noteText);
    const bool drawn = drawFrame(walk.screen, walk.options);
    menu_SetTextObserver(nullptr);
    if (!drawn)
        return false;
    const std::set<std::string> findings = lintFindings(walk.screen);
    std::printf("page %s\n", name.c_str());
    for (const std::string& finding : findings)
        std::printf("lint: %s\n", finding.c_str());
    ++walk.pages;
    walk.dirty += findings.empty() ? 0u : 1u;
    std::fflush(stdout);
    return true;
}

bool settleAndLint(PageWalk& walk, const std::string& name)
{
    return run(walk.screen, walk.options, kPageSettle, walk.step, walk.ended) && !*walk.ended &&
           lintShown(walk, name);
}

// A control that runs actions when pressed: a button, or the binding
// editor (which opens the steering page).
struct Pressable {
    LoControl* control;
    AcObject* actions;
};

// The buttons of the groups on show, frames inside them included.
void shownButtons(LoGroup* group, uint32_t depth, std::vector<Pressable>& out)
{
    for (uint32_t i = 0; group && depth <= ME_MAX_FRAME_DEPTH && i < group->GetCount(); ++i) {
        LoEntry* entry = group->GetControl(i);
        LoControl* control = entry ? entry->control.Get() : nullptr;
        if (auto* button = dynamic_cast<MeButton*>(control))
            out.push_back({button, button->GetActionsRef()->Get()});
        else if (auto* editor = dynamic_cast<MeControlLayout*>(control))
            out.push_back({editor, editor->GetActionsRef()->Get()});
        else if (auto* frame = dynamic_cast<MeFrame*>(control); frameShows(frame))
            shownButtons(frame->GetGroup(), depth + 1, out);
    }
}

std::vector<Pressable> shownButtons(MenuScreen& screen)
{
    std::vector<Pressable> out;
    if (auto* root = dynamic_cast<MeFrame*>(screen.GetFirstControl()))
        shownButtons(root->GetGroup(), 1, out);
    if (MeFrame* active = screen.GetActiveFrame(); active && active != screen.GetFirstControl())
        shownButtons(active->GetGroup(), 1, out);
    return out;
}

std::string groupName(LoGroup* group)
{
    const char* name = group ? group->GetNameText() : nullptr;
    return name && *name ? name : "unnamed group";
}

bool walkPage(PageWalk& walk, const std::string& name, uint32_t depth)
{
    if (!settleAndLint(walk, name))
        return false;
    if (depth > ME_MAX_FRAME_DEPTH)
        return true;
    // What the buttons of this page open, taken before any of it opens.
    struct Opening {
        std::string name;
        AcObjectRef action;
        bool question;
    };
    std::vector<Opening> openings;
    for (const Pressable& button : shownButtons(walk.screen))
        for (AcObject* action = button.actions; action; action = action->GetNextRef()->Get()) {
            auto* change = dynamic_cast<AcSetGroup*>(action);
            auto* frame = change ? dynamic_cast<MeFrame*>(change->GetFrame()) : nullptr;
            // The variable form may run its list at once: only plain questions.
            const bool question = typeid(*action) == typeid(AcOpenDialog) || typeid(*action) == typeid(AcShowMessage);
            if (frame && change->GetGroup() && frame->GetGroup() != change->GetGroup()) {
                const std::string page = groupName(change->GetGroup());
                if (walk.seen.insert(page).second)
                    openings.push_back({page, AcObjectRef(action), false});
            } else if (question) {
                const std::string asked = controlName(button.control) + " asks";
                if (walk.seen.insert(asked).second)
                    openings.push_back({asked, AcObjectRef(action), true});
            }
        }
    for (const Opening& opening : openings) {
        if (*walk.ended)
            break;
        const std::string path = name + " > " + opening.name;
        if (opening.question) {
            opening.action->Run(&walk.screen, nullptr);
            if (!settleAndLint(walk, path))
                return false;
            if (MeDialog* dialog = frontDialog(walk.screen))
                dialog->Close();
            continue;
        }
        auto* change = static_cast<AcSetGroup*>(opening.action.Get());
        LoControlRef frame(change->GetFrame());
        opening.action->Run(&walk.screen, nullptr);
        if (!walkPage(walk, path, depth + 1))
            return false;
        static_cast<MeFrame*>(frame.Get())->PopGroup(0.0f, 0.0f);
    }
    return true;
}

// The in-race screen's pages: their words, each page alone.
std::vector<DaObjectRef> pageWords(MenuScreen& screen)
{
    std::vector<DaObjectRef> words;
    for (uint32_t i = 0; i < screen.Objects().GetControlCount(); ++i) {
        LoControlRef control = screen.Objects().GetControl(i);
        auto* page = dynamic_cast<MePageVrax*>(control.Get());
        DaObjectRef word = page ? *page->GetVariableRef() : DaObjectRef();
        const char* name = word ? word->GetName() : nullptr;
        if (name && std::strncmp(name, "Activate", 8) == 0 &&
            std::none_of(words.begin(), words.end(), [&](const DaObjectRef& w) { return w.Get() == word.Get(); }))
            words.push_back(word);
    }
    return words;
}

// The walk over the whole screen; its status: 1 when any page has findings.
int walkScreen(MenuScreen& screen, const Options& options, float step, bool* ended)
{
    PageWalk walk{screen, options, step, ended};
    bool ok = walkPage(walk, options.screen, 1);
    const std::vector<DaObjectRef> words = pageWords(screen);
    for (size_t i = 0; ok && i < words.size(); ++i) {
        for (const DaObjectRef& word : words)
            word->SetFloat(word.Get() == words[i].Get() ? 1.0f : 0.0f);
        walk.seen.clear();
        ok = walkPage(walk, options.screen + " " + words[i]->GetName(), 1);
    }
    // A refusal is told in a message of its own.
    if (ok && options.screen == "Main") {
        me_OpenDialog<GameMessageDialog>(&screen, FE_TEXT_REFUSAL_TITLE, FE_TEXT_FUNCTION_FAILED);
        ok = settleAndLint(walk, options.screen + " > refusal");
    }
    if (!ok)
        return fail("a page was not drawn");
    std::printf("pages %u, with findings %u\n", walk.pages, walk.dirty);
    return walk.dirty ? 1 : 0;
}

bool runScript(MenuScreen& screen, const Options& options, float step, bool* ended)
{
    std::ifstream script(options.events);
    if (!script) {
        std::fprintf(stderr, "menushot: no event script %s\n", options.events.c_str());
        return false;
    }
    std::string line;
    uint32_t number = 0;
    std::string error;
    auto refuse = [&number, &error] {
        std::fprintf(stderr, "menushot: script line %u: %s\n", number, error.c_str());
        g_scriptFailed = true;
        return false;
    };
    while (!*ended && std::getline(script, line)) {
        ++number;
        std::istringstream in(line);
        std::string command;
        if (!(in >> command) || command[0] == '#')
            continue;
        if (command == "wait") {
            double s = 0;
            in >> s;
            if (!run(screen, options, s, step, ended))
                return false;
        } else if (command == "move" || command == "click") {
            MePoint point;
            if (!scriptTarget(screen, in, &point, &error))
                return refuse();
            // Where the pointer service puts it, as the next input step reads it.
            float placedX = point.x, placedY = point.y;
            screen.Device().DeviceSetPointerPosition(point.x, point.y, &placedX, &placedY);
            point = {placedX, placedY};
            if (command == "click")
                clickAt(screen, point);
            else
                placePointer(screen, point);
        } else if (command == "type") {
            std::string text;
            std::getline(in >> std::ws, text);
            MeDialog* dialog = frontDialog(screen);
            LoEntry* field = dialog ? editField(dialog) : nullptr;
            if (!field) {
                error = "no field to type into";
                return refuse();
            }
            auto* box = static_cast<MeEditBox*>(field->control.Get());
            // A field that opened ready for typing takes the keys as it is;
            // a click would end its typing.
            if (!box->IsEditing())
                clickAt(screen, childCentre(dialog, field));
            DaObject* variable = box->GetTextVariableRef()->Get();
            const char* old = variable ? variable->GetText() : nullptr;
            for (size_t n = old ? std::strlen(old) : 0; n > 0; --n) {
                screen.Input().PressKey(14);
                screen.Input().ReleaseKey(14);
            }
            for (char c : text) {
                screen.Input().CharPress(uint16_t(uint8_t(c)));
                screen.Input().CharRelease(uint16_t(uint8_t(c)));
            }
            screen.Input().PressKey(2);
            screen.Input().ReleaseKey(2);
        } else if (command == "drag") {
            float dx = 0, dy = 0;
            in >> dx >> dy;
            const float x = screen.Input().GetPointerX(), y = screen.Input().GetPointerY();
            const int steps = std::max(1, int(std::ceil(std::fmax(std::fabs(dx), std::fabs(dy)) / 4.0f)));
            screen.Input().PointerPress(1);
            for (int i = 1; i <= steps; ++i)
                placePointer(screen, MePoint{x + dx * float(i) / float(steps), y + dy * float(i) / float(steps)});
            screen.Input().PointerRelease();
        } else if (command == "press") {
            uint32_t button = 1;
            in >> button;
            screen.Input().PointerPress(button);
        } else if (command == "release") {
            screen.Input().PointerRelease();
        } else if (command == "key") {
            uint32_t code = 0;
            in >> code;
            screen.Input().PressKey(uint16_t(code));
            screen.Input().ReleaseKey(uint16_t(code));
        } else if (command == "keyboard") {
            uint32_t handle = 0;
            in >> handle;
            if (!g_keyboard && !hdl_GetTable())
                g_keyboard = di_Open(nullptr, 1);
            InputControl* control = (handle >> 28) == INPUT_CLASS_KEYBOARD ? hdl_GetControl(handle) : nullptr;
            if (!control) {
                error = "no keyboard control " + std::to_string(handle);
                return refuse();
            }
            if (!keyboardFrame(screen, options, step, ended, control, true) ||
                (!*ended && !keyboardFrame(screen, options, step, ended, control, false)))
                return false;
        } else if (command == "char") {
            std::string c;
            in >> c;
            const auto character = uint16_t(c.empty() ? ' ' : uint8_t(c[0]));
            screen.Input().CharPress(character);
            screen.Input().CharRelease(character);
        } else if (command == "set") {
            // The variable's own parsing, as a widget editing it would.
            std::string name, text;
            in >> name;
            std::getline(in >> std::ws, text);
            DaObjectRef variable = screen.Objects().FindVariable(name.c_str());
            if (!variable)
                std::fprintf(stderr, "menushot: no variable %s\n", name.c_str());
            else
                variable->SetFromText(text.c_str());
        } else if (command == "quit") {
            float delay = 0;
            in >> delay;
            screen.Quit(delay);
        } else if (command == "menu") {
            std::string path;
            std::getline(in >> std::ws, path);
            if (options.trace)
                std::printf("menu %s\n", path.c_str());
            // Opened as the secondary button opens it over the hovered control.
            screen.Input().PressKey(ME_KEY_MENU);
            screen.Input().ReleaseKey(ME_KEY_MENU);
            LoGroup* active = screen.GetActiveGroup();
            LoEntry* front = active ? active->GetControl(0) : nullptr;
            auto* menu = front ? dynamic_cast<MePopupMenu*>(front->control.Get()) : nullptr;
            LoControlRef hold(menu);
            if (!menu || !menu->RunPath(path.c_str()))
                std::fprintf(stderr, "menushot: no menu entry %s\n", path.c_str());
        } else if (command == "group" || command == "pop") {
            std::string frameName, groupName, push;
            float timeIn = 0, timeOut = 0;
            in >> frameName;
            if (command == "group")
                in >> groupName;
            in >> timeIn >> timeOut >> push;
            MeFrame* frame = frameNamed(screen, frameName);
            if (!frame) {
                std::fprintf(stderr, "menushot: no frame %s\n", frameName.c_str());
                continue;
            }
            if (command == "pop")
                frame->PopGroup(timeIn, timeOut);
            else
                frame->SetGroup(groupName == "-" ? LoGroupRef() : screen.Objects().FindGroup(groupName.c_str()), timeIn,
                                timeOut, push == "push");
        } else {
            std::fprintf(stderr, "menushot: unknown command %s\n", command.c_str());
        }
        std::fflush(stdout);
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
    if (const char* failed = display.Start())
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
        RaceSetup.TrackId = ingame ? 0 : RaceSetup.TrackId;
        const bool built = !ingame || ingamemenu_Build(*ingameMenu);
        // The control layouts as start-up loads them; one record serves
        // every device, as in the main menu.
        tool_StartControlLayouts();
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
                if (result == 0 && !options.out.empty() && !tool_SaveBackBufferTga(out.string(), nullptr, options.imprint))
                    result = fail("the picture was not written");
            } else {
            const bool ok = options.events.empty() ? run(*screen, local, options.seconds, step, &ended)
                                                   : runScript(*screen, local, step, &ended);
            // The check looks at the last frame only: what slides in or out
            // on the way is not what stays on the screen.
            g_drawnTexts.clear();
            if (options.lint)
                menu_SetTextObserver(noteText);
            const bool drawn = ok && drawFrame(*screen, local);
            menu_SetTextObserver(nullptr);
            if (!ok) {
                if (!g_scriptFailed)
                    fail("a frame was not drawn");
            } else if (!drawn || (!options.out.empty() && !tool_SaveBackBufferTga(out.string(), nullptr, options.imprint))) {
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

} // namespace

int main(int argc, char** argv)
{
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
        else if (arg == "--lint")
            options.lint = true;
        else if (arg == "--pages" && more)
            options.pages = uint32_t(std::strtoul(argv[++i], nullptr, 0));
        else if (arg == "--drivers" && more)
            options.drivers = uint32_t(std::strtoul(argv[++i], nullptr, 0));
        else
            plain.push_back(arg);
    }
    if (plain.size() != 3 && !(options.lint && plain.size() == 2)) {
        std::fprintf(stderr, "usage: menushot GAME SCREEN OUT.tga [--events FILE] [--trace] [--root NAME]\n"
                             "                [--folder DIR] [--seconds S] [--grid] [--outline] [--imprint]\n"
                             "                [--pages WORD] [--drivers N] [--lint]\n"
                             "       menushot GAME SCREEN --lint [options]\n");
        return 2;
    }
    options.game = plain[0];
    options.screen = plain[1];
    options.out = plain.size() == 3 ? plain[2] : std::string();
    options.multi = options.screen == "Multi";
    return shoot(options);
}
