// The walk over every page of a screen, each opened as the screen's own
// buttons open it and linted once it has settled.
#include "menushot/shot.h"

// current layout's actions, the handle queue and the key events follow it.
#include "tool_support.h"
#include "menu_best_times.h"
#include "menu_headless.h"
#include "editor/editor.h"
#include "editor/control_dialogs.h"
#include "editor/editor_dialog.h"
#include "editor/group_dialogs.h"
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
#include "widgets/editor_dialogs.h"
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


// What slides in takes a quarter second; a page is read after half a second.
constexpr double kPageSettle = 0.5;
// The editor's menu opens at once; a frame or two draws it.
constexpr double kEditMenuSettle = 0.1;

// Lints the frame drawn now under the page's name.
bool lintShown(PageWalk& walk, const std::string& name)
{
    g_drawnTexts.clear();
    fe_SetTextObserver(noteText);
    const bool drawn = drawFrame(walk.screen, walk.options);
    fe_SetTextObserver(nullptr);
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

// The editor's menu over the page, as the secondary button opens it over
// the control the keys start at: linted with the page under it, then
// closed.
bool lintEditMenu(PageWalk& walk, const std::string& name)
{
    MeInput& input = walk.screen.Input();
    LoEntry* start = input.KeyStart();
    // The pointer onto it where the frames read it too (the display's), so
    // that they leave it there.
    if (!start || !start->control || !input.HoverWithKeys(start))
        return true;
    const std::string edited = controlName(start->control.Get());
    input.PressKey(ME_KEY_MENU);
    input.ReleaseKey(ME_KEY_MENU);
    LoGroup* active = walk.screen.GetActiveGroup();
    LoEntry* front = active ? active->GetControl(0) : nullptr;
    LoControlRef menu(front ? dynamic_cast<MePopupMenu*>(front->control.Get()) : nullptr);
    if (!menu)
        return true;
    // The pointer rests on the menu's first entry, where it opened it: its
    // picture over that entry's name is no text of the menu's, and is left
    // out while the menu is read.
    input.HidePointer();
    const bool ok = run(walk.screen, walk.options, kEditMenuSettle, walk.step, walk.ended) && !*walk.ended &&
                    lintShown(walk, name + " > edit menu of " + edited);
    input.ShowPointer();
    menu->Close();
    return ok && run(walk.screen, walk.options, kEditMenuSettle, walk.step, walk.ended);
}

// The entries of the editor's menus that open a dialog, the mover or the
// sizer and leave the screen as it was: the walk runs these. "Browse" under
// an action's target group lets go of the frame's group stack, so it is
// left out there (the frames' own "Group" opens the same list).
const std::set<std::string> kDialogEntries = {
    "Name",           "Value",          "Browse",      "Create",       "Add new",    "Event",
    "Paint events",   "Set color",      "Font",        "Text font",    "Set Function", "Target frame",
    "Frame",          "Group",          "First control", "GroupViewer", "Variables",  "Grid X-Size",
    "Grid Y-Size",    "Focus in time",  "Focus out time", "Scroll value", "End value", "Set new time",
    "Move",           "Size",
};

// The backslash paths of the menu's entries that open a dialog.
void dialogPaths(MeMenuItem* chain, const std::string& above, std::vector<std::string>& out)
{
    for (MeMenuItem* e = chain; e; e = e->next) {
        const std::string text = e->GetText() ? e->GetText() : "";
        const std::string path = above.empty() ? text : above + "\\" + text;
        if (e->firstChild)
            dialogPaths(e->firstChild, path, out);
        else if (kDialogEntries.count(text) && path.find("Target Group\\") == std::string::npos)
            out.push_back(path);
    }
}

// The control at the front of the active group, where what the editor
// opens goes; null when there is none.
LoControl* frontControl(MenuScreen& screen)
{
    LoGroup* active = screen.GetActiveGroup();
    LoEntry* front = active ? active->GetControl(0) : nullptr;
    return front ? front->control.Get() : nullptr;
}

// The edit menu of the placed control, as the secondary button opens it
// over it; null when none opens.
MePopupMenu* openEditMenu(MenuScreen& screen, LoEntry* entry)
{
    // The pointer onto it, where the designer's click would be: the mover
    // and the sizer open there.
    if (!entry || !entry->control || !screen.Input().HoverWithKeys(entry))
        return nullptr;
    LoControlRef control(entry->control);
    control->OnMenuRelease(entry, MePoint{});
    return dynamic_cast<MePopupMenu*>(frontControl(screen));
}

// What an entry put at the front of the active group: a dialog, the mover
// or the sizer; null when it opened nothing there.
LoControl* frontTool(MenuScreen& screen)
{
    LoControl* control = frontControl(screen);
    return dynamic_cast<MeDialog*>(control) || dynamic_cast<MeMover*>(control) ? control : nullptr;
}

// The name a dialog is linted under: its title, or the tool's kind.
std::string toolName(LoControl* tool)
{
    if (auto* dialog = dynamic_cast<EdDialog*>(tool))
        return std::string("dialog \"") + dialog->GetTitle() + "\"";
    if (dynamic_cast<MeSizer*>(tool))
        return "sizer";
    if (dynamic_cast<MeMover*>(tool))
        return "mover";
    return "dialog";
}

void closeTool(LoControl* tool)
{
    if (auto* dialog = dynamic_cast<MeDialog*>(tool))
        dialog->Close();
    else if (tool)
        tool->Close();
}

// The buttons of an editor dialog that open another of the editor's dialogs
// (a new or loaded group or control, the list of controls to add): by the
// dialog's kind, for the same label adds or removes elsewhere.
std::vector<std::string> openingButtons(LoControl* tool)
{
    if (dynamic_cast<EdGroupViewer*>(tool))
        return {"New", "Load", "Add"};
    if (dynamic_cast<EdControlListDialog*>(tool) || dynamic_cast<EdFirstControlDialog*>(tool))
        return {"New", "Load"};
    return {};
}

bool lintTool(PageWalk& walk, const std::string& name, uint32_t depth);

// Presses the dialog's button of that label as a click does, and lints what
// it opens over the dialog.
bool lintOpenedByButton(PageWalk& walk, MeDialog* dialog, const std::string& label, const std::string& name,
                        uint32_t depth)
{
    LoGroup* group = dialog->GetGroup();
    for (uint32_t i = 0; group && i < group->GetCount(); ++i) {
        LoEntry* entry = group->GetControl(i);
        auto* button = entry ? dynamic_cast<EdButtonBase*>(entry->control.Get()) : nullptr;
        if (!button || label != button->GetLabel())
            continue;
        LoControlRef hold(button);
        if (!walk.screen.Input().HoverWithKeys(entry))
            return true;
        button->OnRelease(entry, MePoint{});
        return lintTool(walk, name + " > " + label, depth + 1);
    }
    return true;
}

// The dialog (or tool) at the front, once settled, linted under its name,
// then what its buttons open, then closed.
bool lintTool(PageWalk& walk, const std::string& name, uint32_t depth)
{
    LoControlRef tool(frontTool(walk.screen));
    if (!tool)
        return true;
    const std::string kind = toolName(tool.Get()), shown = name + " > " + kind;
    // Each dialog once a page: many entries open the same one.
    const bool first = walk.tools.insert(kind).second;
    walk.screen.Input().HidePointer();
    bool ok = run(walk.screen, walk.options, kEditMenuSettle, walk.step, walk.ended) && !*walk.ended;
    if (ok && first)
        ok = lintShown(walk, shown);
    walk.screen.Input().ShowPointer();
    if (auto* dialog = dynamic_cast<MeDialog*>(tool.Get()); ok && first && dialog && depth < 3)
        for (const std::string& label : openingButtons(dialog))
            if (!(ok = lintOpenedByButton(walk, dialog, label, shown, depth)))
                break;
    // What it opened over itself has gone back already.
    closeTool(tool.Get());
    return ok && run(walk.screen, walk.options, kEditMenuSettle, walk.step, walk.ended) && !*walk.ended;
}

// The placed controls whose menus reach every dialog: the one the keys start
// at (its graphicals, effects, actions and variables), the first control
// (the first-control list) and a frame inside it (the group list).
std::vector<LoEntry*> menuHolders(MenuScreen& screen)
{
    std::vector<LoEntry*> out;
    if (LoEntry* start = screen.Input().KeyStart())
        out.push_back(start);
    LoEntry* first = screen.GetFirstEntry();
    out.push_back(first);
    auto* root = first ? dynamic_cast<MeFrame*>(first->control.Get()) : nullptr;
    LoGroup* group = root ? root->GetGroup() : nullptr;
    for (uint32_t i = 0; group && i < group->GetCount(); ++i)
        if (LoEntry* entry = group->GetControl(i); entry && dynamic_cast<MeFrame*>(entry->control.Get())) {
            out.push_back(entry);
            break;
        }
    return out;
}

// The editor's dialogs over the page: each entry of the edit menus that
// opens one is run as a click on it runs it, and the dialog (the mover, the
// sizer) is linted once under its title, then closed; the dialogs that its
// buttons open over it too. A message the editor shows is opened as it
// shows a refusal.
bool lintEditorDialogs(PageWalk& walk, const std::string& name)
{
    MenuScreen& screen = walk.screen;
    walk.tools.clear();
    for (LoEntry* holder : menuHolders(screen)) {
        const std::string edited = name + " > " + controlName(holder->control.Get());
        std::vector<std::string> paths;
        {
            LoControlRef menu(openEditMenu(screen, holder));
            if (!menu)
                continue;
            dialogPaths(static_cast<MePopupMenu*>(menu.Get())->GetItems(), "", paths);
            menu->Close();
        }
        for (const std::string& path : paths) {
            LoControlRef menu(openEditMenu(screen, holder));
            if (!menu || !static_cast<MePopupMenu*>(menu.Get())->RunPath(path.c_str()))
                continue;
            if (LoGroup* active = screen.GetActiveGroup(); active && active->FindEntry(menu.Get()))
                menu->Close();
            if (!lintTool(walk, edited + " > " + path, 1))
                return false;
        }
    }
    me_EdMessageDialog(&screen, "Frame would contain itself", "MainFrame");
    return lintTool(walk, name, 1);
}

bool walkPage(PageWalk& walk, const std::string& name, uint32_t depth)
{
    if (!settleAndLint(walk, name) || !lintEditMenu(walk, name))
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
            // The variable form asks only while its variable says so (the
            // weekend's Proceed while races are left): it is asked here as
            // the plain form asks, never running its list.
            const bool question = typeid(*action) == typeid(AcOpenDialog) ||
                                  typeid(*action) == typeid(AcOpenDialogVariable) ||
                                  typeid(*action) == typeid(AcShowMessage);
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
            if (auto* asks = dynamic_cast<AcOpenDialog*>(opening.action.Get()))
                asks->AcOpenDialog::Run(&walk.screen, nullptr);
            else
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

// The word of an in-race page whose word's name starts with the prefix,
// once.
void addPageWord(LoControl* control, const char* prefix, std::vector<DaObjectRef>& out)
{
    auto* page = dynamic_cast<MePageVrax*>(control);
    DaObjectRef word = page ? *page->GetVariableRef() : DaObjectRef();
    const char* name = word ? word->GetName() : nullptr;
    if (name && std::strncmp(name, prefix, std::strlen(prefix)) == 0 &&
        std::none_of(out.begin(), out.end(), [&](const DaObjectRef& w) { return w.Get() == word.Get(); }))
        out.push_back(word);
}

// The in-race screen's pages: their words, each page alone.
std::vector<DaObjectRef> pageWords(MenuScreen& screen)
{
    std::vector<DaObjectRef> words;
    for (uint32_t i = 0; i < screen.Objects().GetControlCount(); ++i)
        addPageWord(screen.Objects().GetControl(i).Get(), "Activate", words);
    return words;
}

// The words of the switches inside a page (the pause panel's Restart, the
// weekend's sessions): pages whose word is an "Enable..." one, which a race
// sets and the tool, without one, leaves at 0.
void switchWords(LoGroup* group, uint32_t depth, std::vector<DaObjectRef>& out)
{
    for (uint32_t i = 0; group && depth <= ME_MAX_FRAME_DEPTH && i < group->GetCount(); ++i) {
        LoEntry* entry = group->GetControl(i);
        auto* frame = entry ? dynamic_cast<MeFrame*>(entry->control.Get()) : nullptr;
        if (!frame)
            continue;
        addPageWord(frame, "Enable", out);
        switchWords(frame->GetGroup(), depth + 1, out);
    }
}

std::vector<DaObjectRef> switchWordsOf(MenuScreen& screen, const DaObjectRef& pageWord)
{
    std::vector<DaObjectRef> words;
    for (uint32_t i = 0; i < screen.Objects().GetControlCount(); ++i) {
        LoControlRef control = screen.Objects().GetControl(i);
        auto* page = dynamic_cast<MePageVrax*>(control.Get());
        if (page && page->GetVariableRef()->Get() == pageWord.Get())
            switchWords(page->GetGroup(), 1, words);
    }
    return words;
}

// An in-race page walked again with every switch inside it set, so that
// what a race shows there (Restart above Continue, the sessions' buttons)
// is read too; the switches go back to what they were.
bool walkSwitchedOn(PageWalk& walk, const std::string& name, const std::vector<DaObjectRef>& switches)
{
    std::vector<float> before;
    std::string path = name + " with";
    for (const DaObjectRef& word : switches) {
        before.push_back(word->GetFloat());
        word->SetFloat(1.0f);
        path += std::string(" ") + word->GetName();
    }
    walk.seen.clear();
    const bool ok = walkPage(walk, path, 1);
    for (size_t i = 0; i < switches.size(); ++i)
        switches[i]->SetFloat(before[i]);
    return ok;
}

// The in-race pages a race shows at once, by their words: the pause menu
// over the weekend's menu (the pause key between sessions).
const std::vector<std::vector<const char*>> kShownTogether = {
    {"ActivateRaceWeekend", "ActivateIngameMenu"},
};

// The walk over the whole screen; its status: 1 when any page has findings.
int walkScreen(MenuScreen& screen, const Options& options, float step, bool* ended)
{
    PageWalk walk{screen, options, step, ended};
    // The editor's dialogs look alike over every page: they are read over
    // the screen's first page and the first in-race page.
    bool ok = walkPage(walk, options.screen, 1) && lintEditorDialogs(walk, options.screen);
    const std::vector<DaObjectRef> words = pageWords(screen);
    for (size_t i = 0; ok && i < words.size(); ++i) {
        for (const DaObjectRef& word : words)
            word->SetFloat(word.Get() == words[i].Get() ? 1.0f : 0.0f);
        walk.seen.clear();
        const std::string name = options.screen + " " + words[i]->GetName();
        ok = walkPage(walk, name, 1) && (i > 0 || lintEditorDialogs(walk, name));
        if (const std::vector<DaObjectRef> switches = switchWordsOf(screen, words[i]); ok && !switches.empty())
            ok = walkSwitchedOn(walk, name, switches);
    }
    // Then the pages a race shows at once, each set of words together.
    for (size_t i = 0; ok && !words.empty() && i < kShownTogether.size(); ++i) {
        std::string name = options.screen;
        for (const DaObjectRef& word : words) {
            const bool shown = std::any_of(kShownTogether[i].begin(), kShownTogether[i].end(),
                                           [&word](const char* w) { return std::strcmp(w, word->GetName()) == 0; });
            word->SetFloat(shown ? 1.0f : 0.0f);
        }
        for (const char* w : kShownTogether[i])
            name += std::string(w == kShownTogether[i][0] ? " " : " + ") + w;
        walk.seen.clear();
        ok = walkPage(walk, name, 1);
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

} // namespace menushot
