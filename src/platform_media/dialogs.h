// Modal dialogs drawn with Dear ImGui into the game window: list boxes, check
// boxes, sliders, texts, text fields and push buttons, enough for the set-up
// and upload dialogs. With no display a modal dialog is answered at once with
// its default result.
#pragma once
#include <cstdint>
#include <vector>

namespace platform {

enum : uint32_t {
    DIALOG_TEXT = 1,           // label only
    DIALOG_LIST_BOX = 2,       // items/itemCount, *value = selected index (-1 none); maximum > 0:
                               // as tall as its entries up to that many rows, else a standard height
    DIALOG_CHECK_BOX = 3,      // *value 0 or 1
    DIALOG_SLIDER = 4,         // *value between minimum and maximum
    DIALOG_BUTTON = 5,         // ends the dialog with result; enabled while its rule holds
    DIALOG_TEXT_FIELD = 6,     // text/textSize: the edited text, kept zero-terminated
    DIALOG_SAME_LINE = 0x100,  // or-ed into kind: placed right of the previous item
    DIALOG_MANY_LINES = 0x200, // or-ed into a text field's kind: several lines (minimum: their count)
};

// A button's rule, asked every frame: true enables it.
using DialogRuleFn = bool (*)(void* context);

struct DialogItem {
    uint32_t kind;
    const char* label;
    int32_t* value;
    const char* const* items;
    int32_t itemCount;
    int32_t minimum;
    int32_t maximum;
    uint32_t result;      // buttons
    char* text = nullptr; // text fields
    uint32_t textSize = 0;
    DialogRuleFn rule = nullptr; // buttons: null is always enabled
    void* ruleContext = nullptr;
};

// Whether the item is a button that its rule disables.
bool dialog_ItemDisabled(const DialogItem& item);

struct DialogSpec {
    const char* title;
    int32_t width; // pixels; 0 picks a size
    int32_t height;
    const DialogItem* items;
    uint32_t itemCount;
    uint32_t defaultResult; // Enter, and the answer when no one can see it
    uint32_t cancelResult;  // Escape and closing the dialog
    // Corner placement: the dialog's right edge this far from the window's
    // right edge and its top this far from the top (negative: centred).
    int32_t rightMargin;
    int32_t topMargin;
};

enum : uint32_t { DIALOG_ANSWERED = 1, DIALOG_ANSWERED_HEADLESS = 2 };

// Runs the dialog until a button, Enter, Escape, dialog_EndModal, a close of
// the window or a close signal (platform/close_signal.h) ends it; *result
// takes the result (the cancel result for a close). DIALOG_ANSWERED, DIALOG_ANSWERED_HEADLESS when it
// was answered with its default result at once, 0 on failure (no window).
uint32_t dialog_RunModal(const DialogSpec* spec, uint32_t* result);
// Ends the running modal dialog with the result; may be called from another
// thread. True when a dialog was running.
bool dialog_EndModal(uint32_t result);
// 1 while a modal dialog runs.
uint32_t dialog_IsRunning();
// Called once for every frame a modal dialog shows, before the dialog is
// drawn, on the dialog's thread: the game repaints what lies under the dialog
// (frames it presents meanwhile become the dialog's backdrop). Returns the
// hook set before; null removes it.
using DialogFrameFn = void (*)();
DialogFrameFn dialog_SetFrameHook(DialogFrameFn hook);
// What must go on while a player reads a modal dialog or a message box,
// whatever the dialog shows under it (a network game's link, which its
// server drops when it falls silent): called every frame of a modal dialog,
// before its frame hook, and every tenth of a second while a message box
// waits, from a thread of the box's own while the box's thread is held in
// it. Returns the hook set before; null removes it.
using DialogKeepAliveFn = void (*)();
DialogKeepAliveFn dialog_SetKeepAliveHook(DialogKeepAliveFn hook);
// Runs the keep-alive hook once, when one is set.
void dialog_KeepAlive();
// Where an item of the last frame drawn lay in the window, in pixels: what a
// person could reach of it (an item beyond the window's edges cannot be).
struct DialogPlace {
    uint32_t item; // index into the dialog description's items
    uint32_t kind; // the item's, DIALOG_* without the placement bits
    float x, y, width, height;
};
std::vector<DialogPlace> dialog_LastPlaces();
// Tests: draw and run dialogs even without a display.
void dialog_SetForceInteractive(uint32_t on);
// Whether dialogs and what lies under them are shown to someone: a display,
// or drawing forced for tests.
bool dialog_Shown();
// Tests: while set, every modal dialog is answered by the hook in place of a
// person (display or not). It may change the values and texts the items point
// at, as a person would, and gives the result (true) or fails the dialog; a
// result that only a disabled button gives is taken as the cancel result,
// since no one can press such a button. Null removes it; returns the hook set
// before.
using DialogAnswerFn = bool (*)(void* context, const DialogSpec* spec, uint32_t* result);
DialogAnswerFn dialog_SetAnswerHook(DialogAnswerFn hook, void* context);

} // namespace platform
