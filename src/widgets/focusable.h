// Controls that take the keyboard focus and that a variable can switch off,
// and the list box built on them: a column of rows with a vertical scroll
// bar, whose rows come from the operations each concrete list supplies.
#pragma once
#include "widgets/control.h"
#include "widgets/data_object.h"

#include <cstdint>

class LoFocusable : public LoControl {
public:
    explicit LoFocusable(MeSystem* system, float width = 30.0f, float height = 30.0f);

    ME_DECLARE_CLASS();

    float GetHighlight() override;
    // True without an enable variable; else its value is not 0.
    bool IsEnabled() override;
    bool CanFocus() override;
    void ReleaseReferences() override;
    // The control's record, then the enable variable by class name.
    bool Save(OutStream* stream) override;
    bool Load(InStream* stream) override;
    void BuildEditMenu(LoEntry* entry, MePopupMenu* menu, bool editable) override;
    // While disabled: button events other than the menu button's answer
    // false, characters false, pointer events true, all unhandled.
    bool HandleEvent(LoEntry* entry, MePoint point, MeEvent event, uint32_t data) override;

    DaObjectRef* GetEnableRef() { return &m_enable; }

private:
    DaObjectRef m_enable;
};

class LoListBox : public LoFocusable {
public:
    explicit LoListBox(MeSystem* system, float width = 30.0f, float height = 30.0f);

    ME_DECLARE_CLASS();

    void Draw(LoEntry* entry, MePoint position, const MeClipRect& clip, FxPainter* painter) override;
    void OnPointerOut(LoEntry* entry) override;
    bool OnPress(LoEntry* entry, MePoint point, uint32_t data) override;
    bool OnRelease(LoEntry* entry, MePoint point) override;
    void OnPointerMove(LoEntry* entry, MePoint point) override;
    // Taken by the keys, a list without a choice marks its first row, so
    // that the player sees where Up, Down and Enter act.
    void OnKeysArrive(LoEntry* entry) override;
    // Up and Down (codes 5 and 7) move the mark a row, into view; past the
    // first or the last row they are left to the navigation, which leaves
    // the list. Left and Right are the navigation's too.
    bool OnPressOther(uint16_t code, LoEntry* entry, MePoint point, uint32_t data) override;
    // Enter keeps the marked row (a list without a choice marks its first)
    // and picks it (OnPick); no press lands on the row under the pointer.
    bool OnSelectKey(LoEntry* entry) override;
    // The marked row picked by Enter: a list over something to run (a
    // replay played, a save loaded) runs it. The base does nothing.
    virtual void OnPick(LoEntry* entry);

    virtual void DrawBackground(const MeClipRect& rect, const MeClipRect& clip, FxPainter* painter);
    virtual void DrawScrollTrack(const MeClipRect& rect, const MeClipRect& clip, FxPainter* painter);
    virtual void DrawScrollThumb(const MeClipRect& rect, const MeClipRect& clip, FxPainter* painter);
    virtual void DrawItem(const MeClipRect& rect, const MeClipRect& clip, const char* first, const char* second,
                          FxPainter* painter);
    virtual void DrawSelectedItem(const MeClipRect& rect, const MeClipRect& clip, const char* first, const char* second,
                                  FxPainter* painter);
    virtual void DrawHoverItem(const MeClipRect& rect, const MeClipRect& clip, const char* first, const char* second,
                               FxPainter* painter);
    // A row's texts in the "system" font: the first from the row's left,
    // the second from two thirds of its width, each cut to its column.
    void DrawRowTexts(const MeClipRect& rect, const MeClipRect& clip, const char* first, const char* second,
                      float grey);
    virtual void OnSelectionChanged(int32_t previous);
    virtual void OnHoverChanged();
    // The item cursor: on a row (false when there is none), then onward
    // (false at the end).
    virtual bool SeekItem(int32_t row);
    virtual bool NextItem();
    virtual int32_t GetItemCount();
    virtual const char* GetItemText();
    virtual const char* GetItemSecondText();
    virtual float GetItemHeight();
    virtual float GetScrollBarWidth();
    // Units the rows and their texts keep from the list's edges (none for
    // rows of the least height).
    float GetRowInset();
    // The row at a point of the control, -1 when none lies there.
    int32_t RowAt(MePoint point);

    // -1 (none) to N - 1; anything else is none. With scroll, the first
    // visible row moves so that the row shows.
    void SetSelection(int32_t row, bool scroll);
    int32_t GetSelection() const { return m_selected; }
    int32_t GetHoverIndex() const { return m_hover; }
    void ClearHover() { m_hover = -1; }
    int32_t GetFirstVisible() const { return m_first; }
    bool IsDragging() const { return m_dragging != 0; }

    // The scroll bar's thumb: false when every row fits (or rows have no
    // height); top relative to the control.
    bool GetThumb(float* top, float* length);

private:
    // Rows that fit whole, 0 when rows have no height.
    int32_t visibleRows();
    // Selects the row into view, told as a change when it is one.
    void mark(int32_t row);
    void setHover(int32_t row);

    int32_t m_first = 0;
    int32_t m_hover = -1;
    int32_t m_selected = -1;
    uint8_t m_dragging = 0;
    float m_dragOffset = 0.0f;
};
