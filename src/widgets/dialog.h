// The base of every panel opened over a running screen (the editor's dialogs
// and the game's): a frame with a group of its own that enters the active
// frame's group at the front, centred, comes to the front when pressed and
// leaves the screen on Close. It draws nothing itself: its look is the
// controls the derived dialogs add.
//
// Dialogs are built in code: they report MeFrame's class descriptor, are
// never saved or loaded and offer no edit menu of their own. Having no
// descriptor, a dialog is held through a LoControlRef (a typed reference of
// a dialog class would take any frame).
#pragma once
#include "widgets/frame.h"

#include <utility>

class MeDialog : public MeFrame {
public:
    // Enters the active frame's group in front of everything, centred; with
    // no active frame it is placed nowhere (see me_OpenDialog).
    MeDialog(MeSystem* system, float width, float height);
    ~MeDialog() override;

    uint32_t GetSize() const override { return sizeof(*this); }
    bool CanFocus() override { return false; }
    bool RaisesOnPress() override { return true; }
    // The system's entries only: a dialog has none of its own.
    void BuildEditMenu(LoEntry* entry, MePopupMenu* menu, bool editable) override;

    // Off the screen: out of the active frame's group with its references
    // released, so a dialog nobody else holds is destroyed here, with its
    // group and children. The caller must not touch it afterwards.
    virtual void Close();
    // Escape's answer (MeSystem::Back): what the dialog's cancel or "no"
    // does; the base closes it.
    virtual void Cancel() { Close(); }
    // At the front of the group being faded in, else of the current group;
    // the reference is consumed. Null (the control dropped) without a group.
    virtual LoEntry* AddControl(LoControlRef control, float x, float y);

    // The dialog's entry in the active frame's group, looked up at each use
    // (other dialogs and menus enter the group meanwhile); null when it is
    // not shown.
    LoEntry* GetPlacement() const;

    // What the trace shows of the dialog: its class name (null: the dialog
    // is not traced), its title and its text line ("" for none).
    virtual const char* GetTraceClass() { return nullptr; }
    virtual const char* GetTraceTitle() { return ""; }
    virtual const char* GetTraceText() { return ""; }

private:
    friend MeDialog* me_AdoptDialog(MeDialog* dialog);
    void traceOpen();
    void traceClose();

    char* m_traceName = nullptr; // as traced open
};

// Where the trace lines go: `dialog open CLASS "TITLE" "TEXT"` when a
// dialog opened through me_OpenDialog shows, `dialog close CLASS` when it
// has gone (its Close, or its end if it never closed). Null (the default)
// traces nothing.
using MeDialogTraceSink = void (*)(const char* line);
void me_SetDialogTrace(MeDialogTraceSink sink);

// How dialogs are opened: the placed dialog, held by the screen alone and
// traced open, or null: a dialog that could not be made, or was made while
// the system had no active frame (then reported and released at once), is
// never handed to its maker.
MeDialog* me_AdoptDialog(MeDialog* dialog);

template <class T, class... Args>
T* me_OpenDialog(Args&&... arguments)
{
    return static_cast<T*>(me_AdoptDialog(new T(std::forward<Args>(arguments)...)));
}
