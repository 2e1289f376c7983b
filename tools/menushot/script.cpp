// The event script: pointer moves and clicks on named targets, keys,
// typing, variables set, edit menus and page changes.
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

// Null comes back both when no control has the name and when the one found is not a frame, since
// dynamic_cast passes a null pointer through. The caller has to test the result.
MeFrame* frameNamed(MenuScreen& screen, const std::string& name)
{
    return dynamic_cast<MeFrame*>(screen.Objects().FindControl(name.c_str()).Get());
}

// The centre of a child of the dialog on the screen.
MePoint childCentre(MeDialog* dialog, const LoEntry* child)
{
    // A child's position is relative to its dialog, so the dialog's placement is added. With the
    // dialog at x 100 and a child at x 20 that is 60 wide, the centre is 100 + 20 + 30 = 150.
    const LoEntry* placed = dialog->GetPlacement();
    return MePoint{placed->x + child->x + child->control->GetWidth() * 0.5f,
                   placed->y + child->y + child->control->GetHeight() * 0.5f};
}

// The first child of the dialog that answers the test.
template <class Test>
LoEntry* findChild(MeDialog* dialog, Test test)
{
    // A null dialog, or one without a group, skips the loop and gives null, the same answer as no
    // match.
    LoGroup* group = dialog ? dialog->GetGroup() : nullptr;
    // Entries without a control are passed over, so the test is handed a non-null pointer and need
    // not check it.
    for (uint32_t i = 0; group && i < group->GetCount(); ++i)
        if (LoEntry* entry = group->GetControl(i); entry && entry->control && test(entry->control.Get()))
            return entry;
    return nullptr;
}

// Takes the first edit box in child order. In a dialog with several, the later ones cannot be
// reached by "field" or "type".
LoEntry* editField(MeDialog* dialog)
{
    return findChild(dialog, [](LoControl* c) { return dynamic_cast<MeEditBox*>(c) != nullptr; });
}

// Where the target of a script line lies; false with the reason.
bool scriptTarget(MenuScreen& screen, std::istringstream& in, MePoint* point, std::string* error)
{
    // A target is either two numbers or a kind word with a name after it. "control" is looked up
    // on the whole screen, the other kinds in the front dialog.
    std::string kind;
    in >> kind;
    // The name is the remainder of the line, so it may contain spaces: "button Save As" gives kind
    // "button" and rest "Save As". It is compared exactly, trailing spaces included.
    std::string rest;
    std::getline(in >> std::ws, rest);
    char* end = nullptr;
    const float x = std::strtof(kind.c_str(), &end);
    // The whole word must parse: "320" is a coordinate, while "12abc" stops at the "a" and is
    // treated as a kind. The test for an empty word matters because strtof leaves end at the
    // terminator there too, which would pass as a number.
    if (!kind.empty() && end && *end == 0) {
        point->x = x;
        point->y = std::strtof(rest.c_str(), nullptr);
        return true;
    }
    if (kind == "control") {
        // Walks the controls itself because a name match alone is not enough: the control also
        // needs an entry on this screen and an origin. Where several share a name, the first that
        // has both wins.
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
    // Null when the front dialog is not an editor dialog; "close" and "title" then find nothing
    // and end in the common error below.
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
        // SeekItem starts the list's own cursor at the top and NextItem advances it, with row
        // counting along. A child that is not a list leaves the loop condition false from the
        // start.
        for (uint32_t i = 0; children && i < children->GetCount(); ++i) {
            LoEntry* entry = children->GetControl(i);
            auto* list = entry ? dynamic_cast<LoListBox*>(entry->control.Get()) : nullptr;
            int32_t row = 0;
            for (bool more = list && list->SeekItem(0); more; more = list->NextItem(), ++row) {
                const char* text = list->GetItemText();
                if (text && rest == text) {
                    // Into view, the selection left to the click.
                    const int32_t selected = list->GetSelection();
                    // The old selection has to be read before this call replaces it, and it is put
                    // back before the point is worked out.
                    list->SetSelection(row, true);
                    list->SetSelection(selected, false);
                    const LoEntry* placed = dialog->GetPlacement();
                    // GetFirstVisible is read after the scrolling, so the row's offset matches
                    // what is now shown. Row 7 with first visible row 5 and a height of 20 lies (2
                    // + 0.5) * 20 = 50 below the top of the list. The scroll bar's width is left
                    // out of the horizontal centre.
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
    // Shared by button, field, close and title; a row has already returned its own point or error.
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
    // Preset to the requested point, so the values are defined even if the device writes nothing
    // back.
    float placedX = point.x, placedY = point.y;
    screen.Device().DeviceSetPointerPosition(point.x, point.y, &placedX, &placedY);
    screen.Input().MovePointer(placedX, placedY);
}

// Press and release follow each other with no frame run in between. A script that needs the effect
// of a click to play out has to follow it with a "wait" line.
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
// The flag is tested on each call, so tracing can be switched while the callback stays in place.
// The line comes without its newline.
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
    // The low byte of the handle is the key code: a handle ending in hex 1E gives code 30.
    const uint32_t code = control->handle & 0xFF;
    // The control must change before the active layout is read further down, or its actions would
    // be evaluated from the previous state.
    di_ControlUpdate(control, down ? uint32_t(INPUT_FULL) : 0u, 0.0f, down ? keyboardState : nullptr);
    if (down) {
        // Only characters that fit one byte are sent, to both the character ring and the key event
        // ring. A key without such a character still goes down as a control but pushes no event.
        // The release is reported by the key's label, not its character.
        if (const uint16_t c = platform::sysinput_KeyCharacter(code); c && c <= 0xFF) {
            input_PushChar(uint8_t(c));
            input_PushKeyEvent(KEY_EVENT_CHAR, 1, uint8_t(c));
        }
    } else if (const uint16_t label = platform::sysinput_KeyLabel(code); label && label <= 0xFF) {
        input_PushKeyEvent(KEY_EVENT_RELEASE, 0, uint8_t(label));
    }
    if (PlayerControl* active = ginput_GetActive())
        ginput_ReadActive(active);
    // The duration equals the step, which makes this a single frame.
    return run(screen, options, step, step, ended);
}


// False means the script stopped early: the file could not be opened, a line was refused, or a run
// failed. A missing variable, frame or menu entry and an unknown command are only printed, and the
// script goes on.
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
    // Captures by reference, so it prints the line number and error text current at the call;
    // error must be filled first. It returns false so that a command can leave with "return
    // refuse()".
    auto refuse = [&number, &error] {
        std::fprintf(stderr, "menushot: script line %u: %s\n", number, error.c_str());
        g_scriptFailed = true;
        return false;
    };
    // The end flag is tested before reading, so no further line is carried out once a run has set
    // it.
    while (!*ended && std::getline(script, line)) {
        // Blank lines and comments are counted too, so the number in a message matches the line in
        // the script file.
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
            // Unlike a missing variable or frame, a missing field stops the script.
            if (!field) {
                error = "no field to type into";
                return refuse();
            }
            // The cast needs no test of its own, as editField returns only entries whose control
            // is an edit box.
            auto* box = static_cast<MeEditBox*>(field->control.Get());
            // A field that opened ready for typing takes the keys as it is;
            // a click would end its typing.
            if (!box->IsEditing())
                clickAt(screen, childCentre(dialog, field));
            // Read after the click, so it is the text present once the field is being edited. Key
            // 14 is sent once per byte of it, three times for "abc", before the new characters go
            // in. The length is taken once, so the count does not shift while the keys change the
            // text.
            DaObject* variable = box->GetTextVariableRef()->Get();
            const char* old = variable ? variable->GetText() : nullptr;
            for (size_t n = old ? std::strlen(old) : 0; n > 0; --n) {
                screen.Input().PressKey(14);
                screen.Input().ReleaseKey(14);
            }
            for (char c : text) {
                // Going through uint8_t first prevents sign extension where char is signed: byte
                // E9 would otherwise become FFE9 instead of 00E9.
                screen.Input().CharPress(uint16_t(uint8_t(c)));
                screen.Input().CharRelease(uint16_t(uint8_t(c)));
            }
            screen.Input().PressKey(2);
            screen.Input().ReleaseKey(2);
        } else if (command == "drag") {
            float dx = 0, dy = 0;
            in >> dx >> dy;
            // The drag starts wherever the pointer is, so a "move" line normally comes before it.
            const float x = screen.Input().GetPointerX(), y = screen.Input().GetPointerY();
            // Steps are at most 4 units along the longer axis. A drag of 30, -10 gives ceil(7.5) =
            // 8 steps of 3.75 and -1.25. The minimum of 1 avoids dividing by zero for a drag of 0,
            // 0. Each point is computed from the start, so rounding does not build up.
            const int steps = std::max(1, int(std::ceil(std::fmax(std::fabs(dx), std::fabs(dy)) / 4.0f)));
            screen.Input().PointerPress(1);
            for (int i = 1; i <= steps; ++i)
                placePointer(screen, MePoint{x + dx * float(i) / float(steps), y + dy * float(i) / float(steps)});
            screen.Input().PointerRelease();
        } else if (command == "press") {
            // "press" alone means button 1. The button stays down across the following lines until
            // "release", which allows moves and waits in between.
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
            // Opened only when no handle table exists yet; otherwise the handle is looked up in
            // the table already there.
            if (!g_keyboard && !hdl_GetTable())
                g_keyboard = di_Open(nullptr, 1);
            // The top four bits of a handle are its device class, and other classes are refused
            // without a lookup. The script gives the handle in decimal, because the stream would
            // read "0x..." as 0.
            InputControl* control = (handle >> 28) == INPUT_CLASS_KEYBOARD ? hdl_GetControl(handle) : nullptr;
            if (!control) {
                error = "no keyboard control " + std::to_string(handle);
                return refuse();
            }
            // If the frame with the key down ends the session, the release frame is skipped and
            // the line still counts as done.
            if (!keyboardFrame(screen, options, step, ended, control, true) ||
                (!*ended && !keyboardFrame(screen, options, step, ended, control, false)))
                return false;
        } else if (command == "char") {
            std::string c;
            in >> c;
            // Only the first byte is used. Since reading a word skips blanks, a space cannot be
            // written as the argument; leaving it out stands for one.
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
            // This does not set the end flag itself. Later lines are still carried out until a
            // run, from "wait" or "keyboard", reports the end.
            screen.Quit(delay);
        } else if (command == "menu") {
            std::string path;
            std::getline(in >> std::ws, path);
            if (options.trace)
                std::printf("menu %s\n", path.c_str());
            // Opened as the secondary button opens it over the hovered control.
            screen.Input().PressKey(ME_KEY_MENU);
            screen.Input().ReleaseKey(ME_KEY_MENU);
            // The popup is expected at the front of the active group. If the key opened none, the
            // cast gives null and the line is reported as a missing entry.
            LoGroup* active = screen.GetActiveGroup();
            LoEntry* front = active ? active->GetControl(0) : nullptr;
            auto* menu = front ? dynamic_cast<MePopupMenu*>(front->control.Get()) : nullptr;
            // Keeps the menu alive through RunPath, should choosing an entry take it off the
            // screen.
            LoControlRef hold(menu);
            if (!menu || !menu->RunPath(path.c_str()))
                std::fprintf(stderr, "menushot: no menu entry %s\n", path.c_str());
        } else if (command == "group" || command == "pop") {
            // The forms are "group frame name in out push" and "pop frame in out". Omitted times
            // stay 0, but "push" is only read after both times, because a failed read stops those
            // after it.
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
            // A group name of "-" passes an empty reference instead of looking one up. Any last
            // word other than "push" counts as no push.
            if (command == "pop")
                frame->PopGroup(timeIn, timeOut);
            else
                frame->SetGroup(groupName == "-" ? LoGroupRef() : screen.Objects().FindGroup(groupName.c_str()), timeIn,
                                timeOut, push == "push");
        } else {
            std::fprintf(stderr, "menushot: unknown command %s\n", command.c_str());
        }
        // Flushed after each command, so trace lines keep their order against the messages on
        // stderr when both go to one place.
        std::fflush(stdout);
    }
    // Reached at the end of the file or once the session has ended, even if some lines were
    // reported along the way.
    return true;
}

} // namespace menushot
