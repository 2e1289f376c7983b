// The control base: a named layout object with a size that answers the
// system through its virtual operations. Hover, focus and pointer capture
// live in the system; a control reads and changes them through the services
// here.
#pragma once
#include "widgets/effect.h"
#include "widgets/graphical.h"
#include "widgets/layout.h"

#include <cstdint>
#include <string>

class MeFrame;
class MePopupMenu;
class AcObject;

enum : uint8_t {
    ME_EVENT_NONE = 0,
    ME_EVENT_PRESS = 1,
    ME_EVENT_RELEASE = 2,
    ME_EVENT_RELEASE_OUTSIDE = 3,
    ME_EVENT_CHAR_PRESS = 4,
    ME_EVENT_CHAR_RELEASE = 5,
    ME_EVENT_CHAR_RELEASE_OUTSIDE = 6,
    ME_EVENT_POINTER_IN = 7,
    ME_EVENT_POINTER_OUT = 8,
    ME_EVENT_POINTER_MOVE = 9,
    ME_EVENT_SHOW = 10,
    ME_EVENT_HIDE = 11,
    ME_EVENT_QUIT = 12,
    ME_EVENT_DISABLE = 13,
    ME_EVENT_ENABLE = 14,
};

struct MeEvent {
    uint8_t category = 0;
    uint16_t code = 0;
};

struct MePoint {
    float x = 0.0f;
    float y = 0.0f;
};

struct MeClipRect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

using LoControlRef = MeTypedRef<LoControl>;

class LoControl : public LoObject {
public:
    explicit LoControl(MeSystem* system, float width = 30.0f, float height = 30.0f);
    ~LoControl() override;

    ME_DECLARE_CLASS();

    // Frames find an entry among their children and move the point into
    // its outer coordinates.
    virtual bool PointToLocal(const LoEntry* entry, MePoint* point);
    // The entry (this control's own, or a child's for containers) under the
    // point, in the coordinates of the entry's group; null for none. A
    // filter other than null hits only that class.
    virtual LoEntry* HitTest(MePoint point, LoEntry* entry, const MeClass* filter);
    // Culls, chooses the highlight and draws through a painter of its own
    // around the context's. 1 when painted.
    virtual int32_t Paint(LoEntry* entry, MePoint position, const MeClipRect& clip, FxPainter* context);
    // Keyboard navigation: offers the control at candidate (offset the
    // group's origin) as the nearest one in the direction.
    virtual void FocusCandidate(const LoEntry* current, MePoint from, float angle, MePoint offset,
                                LoEntry* candidate, float* bestDistance, LoEntry** best);
    virtual float GetHighlight();
    virtual bool IsEnabled();
    virtual bool IsHovered();
    virtual bool IsFocused();
    virtual bool IsCaptured();
    virtual bool CanFocus();
    // Asked when the pointer is pressed on a control of the active frame's
    // group: true brings its entry to the front.
    virtual bool RaisesOnPress();
    // A layer that keeps the keys to itself while it is shown (a pause panel
    // over a page of buttons): the keys move among its controls only.
    virtual bool HoldsKeys();
    // The control of this layer the keys start at when it opens (a
    // message's OK); null: the first in reading order.
    virtual LoControl* KeysStartAt();
    // The select key (Enter) on this control while it is hovered: true when
    // the control took it as its own (a list picks its marked row), so that
    // no press of the pointer follows. The base leaves it to the press.
    virtual bool OnSelectKey(LoEntry* entry);
    // The keys took the hover onto this control (a list marks a row).
    virtual void OnKeysArrive(LoEntry* entry);
    virtual void Draw(LoEntry* entry, MePoint position, const MeClipRect& clip, FxPainter* painter);
    virtual bool Update(float dt, LoEntry* entry);
    virtual void ReservedNotify(uint32_t word);
    virtual void ReleaseReferences();
    // Its own class-name prefix, name and description records, width,
    // height; classes append their fields.
    virtual bool Save(OutStream* stream);
    virtual bool Load(InStream* stream);
    virtual void OnQuit(LoEntry* entry);
    virtual void OnPointerIn(LoEntry* entry);
    virtual void OnPointerOut(LoEntry* entry);
    virtual void OnShow(LoEntry* entry);
    virtual void OnHide(LoEntry* entry);
    virtual bool OnPress(LoEntry* entry, MePoint point, uint32_t data);
    virtual bool OnRelease(LoEntry* entry, MePoint point);
    virtual void OnMenuPress(LoEntry* entry, MePoint point, uint32_t data);
    virtual void OnMenuRelease(LoEntry* entry, MePoint point);
    virtual void OnPointerMove(LoEntry* entry, MePoint point);
    virtual bool OnPressOther(uint16_t code, LoEntry* entry, MePoint point, uint32_t data);
    virtual bool OnReleaseOther(uint16_t code, LoEntry* entry, MePoint point);
    virtual bool OnCharPress(uint16_t code, LoEntry* entry, MePoint point, uint32_t data);
    virtual bool OnCharRelease(uint16_t code, LoEntry* entry, MePoint point);
    // True when consumed.
    virtual bool HandleEvent(LoEntry* entry, MePoint point, MeEvent event, uint32_t data);
    // The editor's entries for this control placed at entry (null when it
    // is not placed); editable when the entry lies in the screen's tree.
    virtual void BuildEditMenu(LoEntry* entry, MePopupMenu* menu, bool editable);

    float GetWidth() const { return m_width; }
    float GetHeight() const { return m_height; }
    void SetSize(float width, float height)
    {
        m_width = width;
        m_height = height;
    }
    MeSystem* GetSystem() const { return m_system; }

    // Services for derived controls.
    bool LoadVariable(InStream* stream, DaObjectRef* reference);
    bool SaveVariable(OutStream* stream, DaObjectRef* reference);
    bool LoadGraphical(InStream* stream, GrObjectRef* reference);
    bool SaveGraphical(OutStream* stream, GrObjectRef* reference);
    bool LoadEffects(InStream* stream, FxObjectRef* chain);
    bool SaveEffects(OutStream* stream, FxObjectRef* chain);
    bool LoadActions(InStream* stream, MeTypedRef<AcObject>* list);
    bool SaveActions(OutStream* stream, MeTypedRef<AcObject>* list);
    // Text in the font "system", (grey, grey, grey) at the position, left
    // out when the position lies outside the clip; the width of a text in
    // that font.
    void DrawText(const char* text, MePoint position, const MeClipRect& clip, float grey);
    float MeasureText(const char* text) { return MeasureSystemText(m_system, text); }
    // Units a line of that font is high (0 where nothing measures), at
    // least `least`: what a row of the editor's lists and menus takes.
    float LineHeight(float least) { return SystemLineHeight(m_system, least); }
    // The same for a control not yet made (a dialog sizing itself); the
    // text's height in *height when asked.
    static float MeasureSystemText(MeSystem* system, const char* text, float* height = nullptr);
    static float SystemLineHeight(MeSystem* system, float least);
    // The text as it fits the width in that font: a longer one ends in
    // ".." where the width does.
    std::string FitText(const char* text, float width);
    // The same with the cut in the middle: a name keeps its beginning and
    // its end, so names that differ only at their ends ("Summary1",
    // "Summary2") still read apart.
    std::string FitTextMiddle(const char* text, float width);
    // A u32 length and the bytes; a longer text is cut to capacity - 1 and
    // the stream left behind the whole of it.
    static bool ReadText(InStream* stream, char* buffer, uint32_t capacity);
    static bool WriteText(OutStream* stream, const char* text);
    void SetHover(LoEntry* entry, bool notify);
    void SetFocus(LoEntry* entry);
    void CapturePointer();
    void ReleasePointer();
    void RefreshPointer();
    // Into the active frame's group; -1 centres on the screen. On top: at
    // the front. Null without an active frame.
    LoEntry* AddToActiveFrame(LoControl* control, float x, float y, bool onTop);
    // Out of the active frame's group, its references released.
    bool Close();
    bool DrawRect(const MeClipRect& rect, const MeClipRect& clip, float grey, float alpha);
    int32_t DrawGraphical(GrObjectRef graphical, const MeClipRect& rect, const float colour[4],
                          const MeClipRect& clip, FxPainter* painter);

    // The edit commands, as operations: the clipboard holds the control's
    // class name and its whole record.
    void Copy();
    // Into the innermost frame under the screen point, with a fresh name;
    // null when the clipboard holds no control.
    LoControlRef Paste(float x, float y);
    // Opens the text dialog on the name.
    void EditName();
    // Into the control's own file; false (reported) when it could not be
    // written.
    bool SaveToFile();

protected:
    MeSystem* m_system;

private:
    float m_width;
    float m_height;
};

// Dispatches the event and tells the system's observer.
bool me_SendEvent(MeSystem* system, LoEntry* entry, MePoint point, MeEvent event, uint32_t data);
