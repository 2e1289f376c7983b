// The check of a drawn frame as a player reads it: texts, controls, panels,
// contrast and the imprint; the dialog in front when one is open.
#include "menushot/shot.h"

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
#include "widgets/picture.h"
#include "widgets/popup_menu.h"
#include "widgets/system.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

namespace menushot {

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
    struct Placed {
        std::string name;
        Box box;
        bool dialog;
    };
    std::vector<Placed> placed;
    for (uint32_t i = 0; i < group->GetCount(); ++i) {
        LoEntry* entry = group->GetControl(i);
        if (!entry || !entry->control)
            continue;
        float x = 0.0f, y = 0.0f;
        if (!screen.Input().GetControlOrigin(entry, &x, &y))
            continue;
        const Box box{x, y, x + entry->control->GetWidth(), y + entry->control->GetHeight()};
        const std::string name = controlName(entry->control.Get());
        // The mover's and the sizer's surface is the pointer's handle, as
        // large as the control it moves: nothing on it is read.
        if (!inside(box, kScreen, 0.5f) && !dynamic_cast<MeMover*>(entry->control.Get()))
            findings.insert("control " + name + " " + boxText(box) + " leaves the screen");
        // A dialog opened from another lies over it, as it is raised.
        const bool dialog = dynamic_cast<MeDialog*>(entry->control.Get()) != nullptr;
        for (const auto& [other, otherBox, otherDialog] : placed)
            if (cross(box, otherBox) && !inside(box, otherBox, 0.0f) && !inside(otherBox, box, 0.0f) &&
                !(dialog && otherDialog))
                findings.insert("controls " + other + " " + boxText(otherBox) + " and " + name + " " + boxText(box) +
                                " cross");
        placed.push_back({name, box, dialog});
        if (auto* frame = dynamic_cast<MeFrame*>(entry->control.Get())) {
            lintGroup(screen, frame->GetGroup(), depth + 1, findings);
            lintUnderneath(frame, findings);
        }
    }
}


// A culling effect in the chain keeps what it draws out while its
// variable is 0.
bool culledOut(FxObject* chain)
{
    for (FxObject* effect = chain; effect; effect = effect->GetNextRef()->Get())
        if (auto* cull = dynamic_cast<FxCullVariable*>(effect))
            if (DaObject* variable = cull->GetVariableRef()->Get(); variable && variable->GetFloat() == 0.0f)
                return true;
    return false;
}

// A frame draws its group: it says so, and no culling effect on it keeps
// it out (the multiplayer screen's pages).
bool frameShows(MeFrame* frame)
{
    return frame && frame->ShowsGroup() && !culledOut(frame->GetEffectRef()->Get());
}

// The lined panels on show: their lines and label boxes carry no text but
// the label's own, and no control a player presses lies across them but
// one holding the whole panel (a dialog's drag surface).
void lintPanels(MenuScreen& screen, LoGroup* group, uint32_t depth, const std::vector<ScreenText>& texts,
                std::set<std::string>& findings)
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
            lintPanels(screen, frame->GetGroup(), depth + 1, texts, findings);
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
        screencheck_Panel(texts, controlName(bar), p.box, pieces, pressable, findings);
    }
}

// Each placed control on show with its box on the screen, down through the
// frames that show (a frame itself is walked into, never visited).
template <typename Visit>
void forShownControls(MenuScreen& screen, LoGroup* group, uint32_t depth, const Visit& visit)
{
    for (uint32_t i = 0; group && depth <= ME_MAX_FRAME_DEPTH && i < group->GetCount(); ++i) {
        LoEntry* entry = group->GetControl(i);
        float x = 0.0f, y = 0.0f;
        if (!entry || !entry->control || !screen.Input().GetControlOrigin(entry, &x, &y))
            continue;
        LoControl* control = entry->control.Get();
        if (auto* frame = dynamic_cast<MeFrame*>(control)) {
            if (frameShows(frame))
                forShownControls(screen, frame->GetGroup(), depth + 1, visit);
        } else {
            visit(control, Box{x, y, x + control->GetWidth(), y + control->GetHeight()});
        }
    }
}

// The placed controls on show that are not frames nor panels: what a
// control's text may not run into unless the control holds the place the
// text was drawn from (a slider's labels hang below it, a list's rows lie
// in it, a picture may lie behind a caption).
void leafControls(MenuScreen& screen, LoGroup* group, uint32_t depth, std::vector<ScreenControl>& out)
{
    forShownControls(screen, group, depth, [&](LoControl* control, const Box& box) {
        // The editor's mover and sizer lie over the control they move,
        // a surface to drag drawn as a faint tint.
        if (!dynamic_cast<MeBarVrax*>(control) && !dynamic_cast<MeMover*>(control))
            out.push_back({controlName(control), box, control->CanFocus()});
    });
}

// The lists on show (a page's, or an open dialog's: the editor's pickers)
// with their boxes on the screen.
void shownLists(MenuScreen& screen, LoGroup* group, uint32_t depth, std::vector<std::pair<LoListBox*, Box>>& out)
{
    forShownControls(screen, group, depth, [&](LoControl* control, const Box& box) {
        if (auto* list = dynamic_cast<LoListBox*>(control))
            out.emplace_back(list, box);
    });
}

// A list's item at a row as it holds it (both columns), "" past its end.
std::string listItem(LoListBox* list, int32_t row)
{
    if (!list->SeekItem(row))
        return "";
    const char* first = list->GetItemText();
    const char* second = list->GetItemSecondText();
    std::string item = first ? first : "";
    if (second && *second)
        item += std::string(" | ") + second;
    return item;
}

// Two visible rows of a list that read alike, though the list holds
// different items there (names cut to one beginning), leave the player
// nothing to choose by: a finding each.
void lintListRows(LoListBox* list, const Box& box, const std::vector<ScreenText>& texts, std::set<std::string>& findings)
{
    const float rowHeight = list->GetItemHeight();
    if (!(rowHeight > 0.0f))
        return;
    std::map<int32_t, std::vector<const ScreenText*>> rows;
    for (const ScreenText& t : texts)
        if (inside(t.control, box, 0.5f))
            rows[list->GetFirstVisible() +
                 int32_t(std::floor((t.control.top - box.top - list->GetRowInset()) / rowHeight))]
                .push_back(&t);
    std::map<std::string, int32_t> read;
    for (auto& [row, shown] : rows) {
        std::sort(shown.begin(), shown.end(),
                  [](const ScreenText* a, const ScreenText* b) { return a->control.left < b->control.left; });
        std::string line;
        for (const ScreenText* t : shown)
            line += (line.empty() ? "" : " | ") + t->text;
        const auto [at, fresh] = read.emplace(line, row);
        if (fresh)
            continue;
        const std::string first = listItem(list, at->second), second = listItem(list, row);
        if (first != second)
            findings.insert("list " + controlName(list) + " shows " + screencheck_Quoted(first) + " and " +
                            screencheck_Quoted(second) + " alike, as " + screencheck_Quoted(line));
    }
}

// What the open popup menus of the active group (the editor's menus)
// cover, opaque, and the texts they draw there.
struct Popups {
    std::vector<Box> boxes;
    std::set<std::string> texts;
};

Popups openPopups(MenuScreen& screen)
{
    Popups popups;
    LoGroup* active = screen.GetActiveGroup();
    for (uint32_t i = 0; active && i < active->GetCount(); ++i) {
        LoEntry* entry = active->GetControl(i);
        LoControl* control = entry ? entry->control.Get() : nullptr;
        if (auto* menu = dynamic_cast<MePopupMenu*>(control)) {
            for (const MeClipRect& r : menu->CoveredBoxes())
                popups.boxes.push_back(Box{r.x, r.y, r.x + r.width, r.y + r.height});
            for (const std::string& text : menu->ShownTexts())
                popups.texts.insert(text);
        } else if (auto* mover = dynamic_cast<MeMover*>(control)) {
            // The mover's readout is as opaque as a menu's label.
            MeClipRect r{};
            if (!mover->ReadoutBox(&r))
                continue;
            popups.boxes.push_back(Box{r.x, r.y, r.x + r.width, r.y + r.height});
            for (uint32_t k = 0; k < 2; ++k)
                if (DaObject* value = mover->GetValue(k); value && value->GetText())
                    popups.texts.insert(value->GetText());
        }
    }
    return popups;
}

// A backdrop a page lays behind its controls: a rectangle of one colour,
// unless a culling effect on it keeps it out.
bool isBackdrop(LoControl* control)
{
    auto* visual = dynamic_cast<MeVisual*>(control);
    GrObject* graphical = visual ? visual->GetGraphicalRef()->Get() : nullptr;
    return graphical && typeid(*graphical) == typeid(GrRectangle) && !culledOut(graphical->GetEffectRef()->Get());
}

// The panels (lined frames and backdrops) of a page's shown groups.
void pagePanels(MenuScreen& screen, const std::string& page, LoGroup* group, uint32_t depth,
                std::vector<ScreenPagePanel>& out)
{
    forShownControls(screen, group, depth, [&](LoControl* control, const Box& box) {
        if (dynamic_cast<MeBarVrax*>(control) || isBackdrop(control))
            out.push_back({page, controlName(control), box});
    });
}

// The panels of every page the screen shows at once (the in-race screen's).
std::vector<ScreenPagePanel> shownPagePanels(MenuScreen& screen)
{
    std::vector<ScreenPagePanel> panels;
    auto* root = dynamic_cast<MeFrame*>(screen.GetFirstControl());
    LoGroup* group = root ? root->GetGroup() : nullptr;
    for (uint32_t i = 0; group && i < group->GetCount(); ++i) {
        LoEntry* entry = group->GetControl(i);
        auto* page = entry ? dynamic_cast<MePageVrax*>(entry->control.Get()) : nullptr;
        if (page && page->Shown())
            pagePanels(screen, controlName(page), page->GetGroup(), 2, panels);
    }
    return panels;
}

// The texts of the last frame: an id without a text, a text leaving the
// box it was drawn for or the screen, two texts over each other; then the
// controls, and the glyphs the fonts lacked during the whole run.
// With a dialog open the screen behind lies in shade, and the dialog's
// body covers what of it lies under the dialog: the texts read are those
// drawn for the dialog's own controls (not its body nor the surface that
// drags it, which span the whole dialog).
// A dialog opened from another lies over it, and over the screen, and is
// drawn after them: a text is the front dialog's when it is drawn no sooner
// than the first text drawn for the very box of one of its controls (a
// slider's range label hung under it, behind the dialog's list, is drawn
// before), and the smallest control holding its place is one of the front
// dialog's.
void keepDialogTexts(MenuScreen& screen)
{
    MeDialog* dialog = frontDialog(screen);
    if (!dialog)
        return;
    struct Holder {
        Box box;
        bool front;
    };
    std::vector<Holder> holders;
    LoGroup* active = screen.GetActiveGroup();
    for (uint32_t i = 0; active && i < active->GetCount(); ++i) {
        LoEntry* entry = active->GetControl(i);
        auto* open = entry ? dynamic_cast<MeDialog*>(entry->control.Get()) : nullptr;
        if (!open)
            continue;
        std::vector<ScreenControl> own;
        leafControls(screen, open->GetGroup(), 1, own);
        const float whole = open->GetWidth() * open->GetHeight() * 0.9f;
        for (const ScreenControl& c : own)
            if ((c.box.right - c.box.left) * (c.box.bottom - c.box.top) < whole)
                holders.push_back({c.box, open == dialog});
    }
    if (auto* root = dynamic_cast<MeFrame*>(screen.GetFirstControl())) {
        std::vector<ScreenControl> page;
        leafControls(screen, root->GetGroup(), 1, page);
        for (const ScreenControl& c : page)
            holders.push_back({c.box, false});
    }
    auto area = [](const Box& b) { return (b.right - b.left) * (b.bottom - b.top); };
    auto same = [](const Box& a, const Box& b) {
        return std::fabs(a.left - b.left) <= 0.5f && std::fabs(a.top - b.top) <= 0.5f &&
               std::fabs(a.right - b.right) <= 0.5f && std::fabs(a.bottom - b.bottom) <= 0.5f;
    };
    const auto first = std::find_if(g_drawnTexts.begin(), g_drawnTexts.end(), [&](const ScreenText& t) {
        return std::any_of(holders.begin(), holders.end(), [&](const Holder& h) { return h.front && same(t.control, h.box); });
    });
    g_drawnTexts.erase(g_drawnTexts.begin(), first);
    std::erase_if(g_drawnTexts, [&](const ScreenText& t) {
        const Holder* smallest = nullptr;
        for (const Holder& h : holders)
            if (inside(t.control, h.box, 0.5f) && (!smallest || area(h.box) < area(smallest->box)))
                smallest = &h;
        return !smallest || !smallest->front;
    });
}

// The dialog's texts inside it, its title under the line of its lined
// frame's label box.
void lintDialogTexts(MenuScreen& screen, MeDialog* dialog, std::set<std::string>& findings)
{
    std::optional<ScreenBox> title;
    LoGroup* group = dialog->GetGroup();
    for (uint32_t i = 0; group && i < group->GetCount() && !title; ++i) {
        LoEntry* entry = group->GetControl(i);
        auto* frame = entry ? dynamic_cast<MeBarVrax*>(entry->control.Get()) : nullptr;
        float x = 0.0f, y = 0.0f;
        BarVraxPiece label{};
        if (frame && screen.Input().GetControlOrigin(entry, &x, &y) && frame->GetLabelBox(x, y, &label))
            title = ScreenBox{label.left, label.top, label.left + label.width, label.top + label.height};
    }
    screencheck_DialogTexts(g_drawnTexts, screencheck_ReadableBox(&screen), title ? &*title : nullptr, findings);
}

std::set<std::string> lintFindings(MenuScreen& screen)
{
    std::set<std::string> findings;
    keepDialogTexts(screen);
    // An open popup menu covers what lies under it: a text of the screen it
    // hides, whole or in part, is not read. Its own texts stand on its own
    // ground, over the screen's controls and panels as the menu does, and
    // are read apart from the screen's: beside a text of the screen they
    // lie on another ground, not in one line with it.
    const Popups popups = openPopups(screen);
    const std::vector<Box>& covers = popups.boxes;
    auto drawnInMenu = [&popups](const ScreenText& t) {
        const Box from{t.control.left, t.control.top, t.control.left, t.control.top};
        return popups.texts.count(t.text) && std::any_of(popups.boxes.begin(), popups.boxes.end(), [&from](const Box& c) {
                   return inside(from, c, 0.5f);
               });
    };
    std::erase_if(g_drawnTexts, [&](const ScreenText& t) {
        return !drawnInMenu(t) &&
               std::any_of(covers.begin(), covers.end(), [&t](const Box& c) { return t.hasBox && cross(t.box, c); });
    });
    std::vector<ScreenText> screenTexts = g_drawnTexts, menuTexts;
    std::copy_if(g_drawnTexts.begin(), g_drawnTexts.end(), std::back_inserter(menuTexts), drawnInMenu);
    std::erase_if(screenTexts, drawnInMenu);
    screencheck_Texts(screenTexts, findings);
    screencheck_Texts(menuTexts, findings);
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
        // A saved picture of the screen carries the imprint over it (over
        // the screen's texts: the editor's menus are the designer's).
        screencheck_Imprint(screenTexts, screencheck_ReadableBox(&screen),
                            screencheck_ImprintBoxes(frame.width, frame.height), findings);
        drender_UnlockBackBuffer();
    }
    if (auto* root = dynamic_cast<MeFrame*>(screen.GetFirstControl()))
        lintGroup(screen, root->GetGroup(), 1, findings);
    if (MeFrame* active = screen.GetActiveFrame(); active && active != screen.GetFirstControl())
        lintGroup(screen, active->GetGroup(), 1, findings);
    // With a dialog open, its own panel and controls; else the screen's.
    std::vector<ScreenControl> leaves;
    std::vector<std::pair<LoListBox*, Box>> lists;
    if (MeDialog* dialog = frontDialog(screen)) {
        lintDialogTexts(screen, dialog, findings);
        lintPanels(screen, dialog->GetGroup(), 1, screenTexts, findings);
        leafControls(screen, dialog->GetGroup(), 1, leaves);
        shownLists(screen, dialog->GetGroup(), 1, lists);
    } else {
        auto* root = dynamic_cast<MeFrame*>(screen.GetFirstControl());
        MeFrame* active = screen.GetActiveFrame();
        for (MeFrame* frame : {root, active == root ? nullptr : active})
            if (frame) {
                lintPanels(screen, frame->GetGroup(), 1, screenTexts, findings);
                leafControls(screen, frame->GetGroup(), 1, leaves);
                shownLists(screen, frame->GetGroup(), 1, lists);
            }
        screencheck_PagePanels(shownPagePanels(screen), findings);
    }
    for (const auto& [list, box] : lists)
        lintListRows(list, box, screenTexts, findings);
    screencheck_TextsOnControls(screenTexts, leaves, screencheck_ReadableBox(&screen), findings);
    // A page opens with a control hovered that the keys reach: Up, Down and
    // Enter start from it at once. An open menu holds the pointer instead.
    if (LoEntry* start = covers.empty() ? screen.Input().KeyStart() : nullptr) {
        const std::vector<MeKeyTarget> targets = screen.Input().KeyTargets();
        LoEntry* hovered = screen.Input().GetHovered();
        if (std::none_of(targets.begin(), targets.end(), [hovered](const MeKeyTarget& t) { return t.entry == hovered; }))
            findings.insert("nothing the keys reach is focused (they would start at " +
                            controlName(start->control.Get()) + ")");
    }
    for (const auto& [slot, code] : font_MissingGlyphs()) {
        char line[64];
        std::snprintf(line, sizeof line, "glyph U+%04X is missing from font %u", unsigned(code), slot);
        findings.insert(line);
    }
    return findings;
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

} // namespace menushot
