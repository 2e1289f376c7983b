// The look and frame every dialog of the widget editor shares: a grey panel
// with a shadow, a blue title bar that drags it, a small close box and a
// client area below the title bar; and the push button (with its callback)
// that runs a member of its own dialog when clicked.
#pragma once
#include "widgets/action.h"
#include "widgets/button.h"
#include "widgets/data_string.h"
#include "widgets/dialog.h"
#include "widgets/focusable.h"

#include <cmath>
#include <cstdint>

// Runs a member of the dialog with the argument the dialog chose for the
// button. The dialog is held while the member runs: most members end with
// Close, which may free the dialog under them.
template <class Dialog, class Argument = uint8_t>
class EdDialogCallback : public MeFunction {
public:
    using Member = bool (Dialog::*)(Argument);
    EdDialogCallback(Dialog* owner, Member member, Argument argument)
        : m_owner(owner), m_member(member), m_argument(argument)
    {
    }
    uint32_t GetSize() const override { return sizeof(*this); }
    bool Call() override
    {
        if (!m_owner || !m_member)
            return true;
        LoControlRef hold(m_owner);
        return (m_owner->*m_member)(m_argument);
    }

private:
    Dialog* m_owner; // not counted: the dialog owns what holds the callback
    Member m_member;
    Argument m_argument;
};

// What every editor push button shares: its label (text in black in the
// "system" font over a grey rectangle), drawn one unit right and down while
// it is held under the pointer. Reports LoFocusable's class.
class EdButtonBase : public LoFocusable {
public:
    EdButtonBase(MeSystem* system, float width, float height, const char* label);
    uint32_t GetSize() const override { return sizeof(*this); }
    bool CanFocus() override { return true; }
    void Draw(LoEntry* entry, MePoint position, const MeClipRect& clip, FxPainter* painter) override;
    void ReleaseReferences() override;
    // The label as shown, "" when it is gone.
    const char* GetLabel() const;

private:
    GrObjectRef m_label;
};

// The button of one dialog class: a release over it calls the member, a
// release away from it runs nothing.
template <class Dialog, class Argument = uint8_t>
class EdDialogButton : public EdButtonBase {
public:
    using Member = typename EdDialogCallback<Dialog, Argument>::Member;
    EdDialogButton(MeSystem* system, float width, float height, Dialog* owner, Member member, const char* label,
                   Argument argument = Argument())
        : EdButtonBase(system, width, height, label), m_callback(owner, member, argument)
    {
    }
    uint32_t GetSize() const override { return sizeof(*this); }
    bool OnRelease(LoEntry*, MePoint) override
    {
        if (IsHovered())
            m_callback.Call();
        return true;
    }

private:
    EdDialogCallback<Dialog, Argument> m_callback;
};

class EdDialog : public MeDialog {
public:
    EdDialog(MeSystem* system, float width, float height, const char* title);

    uint32_t GetSize() const override { return sizeof(*this); }
    // The client area lies under the title bar, which is as tall as a line
    // of the "system" font (12 units at least): a dialog is as much taller
    // as its bar is, so that its client area keeps its height.
    float GetClientX() override { return 1.0f; }
    float GetClientY() override { return m_barHeight + 3.0f; }
    float GetClientWidth() override { return GetWidth() - 2.0f; }
    float GetClientHeight() override { return GetHeight() - m_barHeight - 4.0f; }
    float GetTitleBarHeight() const { return m_barHeight; }
    // In client coordinates: (0, 0) lies just below the title bar.
    LoEntry* AddControl(LoControlRef control, float x, float y) override;

    void SetTitle(const char* text);
    const char* GetTitle() const;
    const char* GetTraceTitle() override { return GetTitle(); }
    bool CloseBoxPressed(uint8_t argument);

    // A button of this dialog's kind at a client position: at least as wide
    // as its label needs, moved left as far as that takes to stay inside.
    template <class Dialog, class Argument = uint8_t>
    LoEntry* AddButton(Dialog* owner, float width, float x, float y, bool (Dialog::*member)(Argument),
                       const char* label, Argument argument = Argument())
    {
        width = ButtonWidth(label, width);
        return AddControl(LoControlRef(new EdDialogButton<Dialog, Argument>(GetSystem(), width, ControlHeight(), owner,
                                                                            member, label, argument)),
                          ButtonLeft(x, y, width), y);
    }
    // Units a button, a label or an edit box is high: the step from one
    // line of the "system" font to the next (its measure less the two blank
    // rows under the letters), 10 at least, so that its text stays inside.
    float ControlHeight() { return std::fmax(10.0f, SystemLineHeight(GetSystem(), 0.0f) - 2.0f); }
    // The width a dialog takes (at least `width`, at most the screen's) for
    // a list that spans its client area but 10 units (or `lists` side by
    // side) to show a name `widest` units long whole; a longer one is cut
    // in its middle.
    static float WidthForNames(MeSystem* system, float widest, float width, uint32_t lists = 1);
    // The width a button of the label takes, at least `width`; the client
    // position a button of that width takes on its row: right of a button
    // placed before it that it would cross, else at `x`, and moved left as
    // far as it must to stay inside.
    float ButtonWidth(const char* label, float width);
    float ButtonLeft(float x, float y, float width);
    // A line of text in the "system" font at a client position.
    LoEntry* AddLabel(const char* text, float width, float x, float y);
    // The variable's text in the "system" font, in black, aligned as a text
    // graphical aligns (0 left, 1 centred, 2 right).
    GrObjectRef DarkText(DaObjectRef text, uint8_t align);
    // Draws the text graphical in black on the dialog's grey.
    void InBlack(GrObject* text);
    // A one-line entry over the variable in the "system" font, its text in
    // black as the labels', at a client position; its entry.
    LoEntry* AddEditBox(LoControlRef* box, DaObjectRef variable, float width, float x, float y);
    // The entries of the title bar and the close box in the dialog's group;
    // null once the dialog has closed.
    LoEntry* GetTitleEntry() const { return GetGroup() ? GetGroup()->FindEntry(m_titleBar) : nullptr; }
    LoEntry* GetCloseEntry() const { return GetGroup() ? GetGroup()->FindEntry(m_closeBox) : nullptr; }

private:
    // Held by the dialog's group while the dialog shows: only compared.
    MeButton* m_titleBar = nullptr;
    MeButton* m_closeBox = nullptr;
    DaStringRef m_titleText;
    float m_barHeight = 12.0f;
};
