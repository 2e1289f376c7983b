// The controls page's widgets: the list of the loaded control layouts,
// whose chosen row becomes the current layout (after asking about unsaved
// changes), the editor of the current layout's bindings, which shows five
// actions at a time with their first three key combinations and captures
// the next control pressed for a combination, and the table of every action
// a player binds with what it is bound to.
#pragma once
#include "frontend/game_list_box.h"
#include "shell_media/control_layout.h"
#include "widgets/action.h"
#include "widgets/focusable.h"
#include "widgets/graphical.h"

#include <cstdint>
#include <string>

struct ControlLayout;

enum : uint32_t {
    CTRLEDIT_LINE = 15,          // units per line
    CTRLEDIT_SHOWN_ACTIONS = 5,  // actions in view
    CTRLEDIT_COMBINATIONS = 3,   // combinations shown and edited per action
    CTRLEDIT_FIRST_HIDDEN = 7,   // actions 7 to 14 are never shown
    CTRLEDIT_LAST_HIDDEN = 14,
    CTRLEDIT_LAST_FIRST = 27,    // the first action scrolled to the end
    CTRLEDIT_STRIP = 10,         // width of the scroll strip
    CTRLEDIT_TITLE_RIGHT = 250,  // title clicks left of this
    CTRLEDIT_LABEL_X = 320,      // the response label's box
    CTRLEDIT_DELETE_KEY = 211,   // clears the captured combination
};

// A control by its name as its device gives it ("Keyboard Left"; a key
// named by a lone sign in words: "Keyboard Grave"); without
// its device open (a pad not plugged in), by its kind and place ("Pad
// button 2", "Pad axis Y-", "Pad hat up", "Mouse button 1"), never a number
// in hex.
std::string fe_ControlName(uint32_t handle);
// A combination's controls by name, each in quotes, "+" between them
// ("\"Keyboard Alt\"+\"Keyboard F4\""); empty when nothing is bound.
std::string fe_CombinationText(const ControlLayout* layout, int32_t action, int32_t combination);

// The index of the current layout in the loaded array, -1 when there is
// none or it is not in the array.
int32_t fe_CurrentLayoutIndex();
// The editor's first action after a thumb position p (0..19): the hidden
// actions 7 to 14 are skipped, and the result is held to 0..27.
int32_t fe_FirstActionOfThumb(int32_t p);
// The shown action n places (0..4) after the first action, -1 past 31.
int32_t fe_ShownAction(int32_t first, int32_t n);

class MeControlLayoutList : public GameListBox {
public:
    explicit MeControlLayoutList(MeSystem* system);

    ME_DECLARE_CLASS();

    // Keeps the current layout selected and in view.
    bool Update(float dt, LoEntry* entry) override;
    // A click beside the rows keeps the selection; leaving a layout with
    // unsaved changes asks first; else the row becomes the current layout.
    void OnSelectionChanged(int32_t previous) override;
    bool SeekItem(int32_t row) override;
    bool NextItem() override;
    int32_t GetItemCount() override;
    const char* GetItemText() override;
    float GetItemHeight() override { return float(CTRLEDIT_LINE); }

private:
    int32_t m_cursor = 0;
};

class MeControlLayout : public LoFocusable {
public:
    explicit MeControlLayout(MeSystem* system);

    ME_DECLARE_CLASS();

    void Draw(LoEntry* entry, MePoint position, const MeClipRect& clip, FxPainter* painter) override;
    // Binds the next control pressed to the captured combination.
    bool Update(float dt, LoEntry* entry) override;
    void ReleaseReferences() override;
    // The focusable record, then the action list.
    bool Save(OutStream* stream) override;
    bool Load(InStream* stream) override;
    void OnPointerOut(LoEntry* entry) override;
    // Hidden, the editor takes no control: a capture ends.
    void OnHide(LoEntry* entry) override;
    bool OnPress(LoEntry* entry, MePoint point, uint32_t data) override;
    bool OnRelease(LoEntry* entry, MePoint point) override;
    void OnPointerMove(LoEntry* entry, MePoint point) override;
    // The focusable's entries, then "Action".
    void BuildEditMenu(LoEntry* entry, MePopupMenu* menu, bool editable) override;

    AcObjectRef* GetActionsRef() { return &m_actions; }
    int32_t GetFirstAction() const { return m_first; }
    void SetFirstAction(int32_t first);
    int32_t GetHoveredAction() const { return m_hoverAction; }
    int32_t GetCapturedCell() const { return m_capturedCell; }
    bool IsDragging() const { return m_dragging != 0; }

    // Where the point falls: a combination cell (3 x action + combination,
    // -1 for none) or an action's title (-1 for none). False in the strip.
    bool MapPoint(MePoint point, int32_t* cell, int32_t* action);
    // The thumb's length, travel and top.
    void Thumb(float* length, float* travel, float* top);

private:
    void endCapture() { m_capturedCell = -1; }
    void drawMarker(const MeClipRect& rect, const MeClipRect& clip, float alpha, FxPainter* painter);
    void drawText(const char* text, const MeClipRect& rect, const MeClipRect& clip, float grey, uint8_t align,
                  FxPainter* painter);

    int32_t m_hoverCell = -1;
    int32_t m_first = 0;
    int32_t m_capturedCell = -1;
    int32_t m_hoverAction = -1;
    uint8_t m_dragging = 0;
    float m_grabOffset = 0.0f;
    AcObjectRef m_actions;
    GrObjectRef m_rowText;
    // The layout the capture began on, by its record's name and file: a
    // capture ends when another layout becomes current.
    char m_captureName[CTRLLAYOUT_NAME_SIZE] = {};
    char m_captureFile[CTRLLAYOUT_PATH_SIZE] = {};
    char m_text[CTRLLAYOUT_TEXT_SIZE] = {};
};

// Every action of the current layout a player binds (the editor's, without
// the hidden ones), a row each: its name and its combinations by key and
// button names, down as many columns as its width holds at `columnWidth`.
// It draws only; the editor changes the bindings.
class MeControlBindings : public LoControl {
public:
    explicit MeControlBindings(MeSystem* system);

    ME_DECLARE_CLASS();

    void Draw(LoEntry* entry, MePoint position, const MeClipRect& clip, FxPainter* painter) override;
    void ReleaseReferences() override;

    // The rows a column holds at the control's height.
    uint32_t RowsPerColumn() const;
    // What the row of an action shows after its name: its first bound
    // combination by its controls' names, "- - -" when none is bound.
    static std::string BindingOf(const ControlLayout* layout, int32_t action);

private:
    void drawText(const char* text, const MeClipRect& rect, const MeClipRect& clip, float grey, FxPainter* painter);

    GrObjectRef m_rowText;
};

enum : uint32_t {
    CTRLBINDINGS_LINE = 16,         // units per row: a glyph over the letters (`) keeps clear of the row above
    CTRLBINDINGS_NAME_WIDTH = 200,  // the action's name ("Race information"), then its binding
    CTRLBINDINGS_COLUMN_GAP = 20,
};
