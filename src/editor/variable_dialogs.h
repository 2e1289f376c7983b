// Seeing, editing and binding the system's variables: the list of every
// variable with a "Value" entry on its rows, the dialog that picks one for a
// variable reference, the one that binds a reference by name (making a
// private variable of a chosen class for a new name), and the list of the
// registered classes of one kind that the "new" dialogs share.
#pragma once
#include "editor/editor_dialog.h"
#include "widgets/class_registry.h"
#include "widgets/edit_box.h"
#include "widgets/popup_menu.h"

// The system's variables by name, read live.
class EdVariableListBox : public LoListBox {
public:
    EdVariableListBox(MeSystem* system, float width, float height);
    uint32_t GetSize() const override { return sizeof(*this); }

    DaObjectRef GetSelectedVariable();
    // The row holding that very variable, without scrolling; unchanged
    // when no row holds it.
    void SelectVariable(const DaObject* variable);
    bool EditValue(int32_t row);

    bool SeekItem(int32_t row) override;
    bool NextItem() override;
    int32_t GetItemCount() override;
    const char* GetItemText() override;
    // Over a row holding a variable: a menu with "Value".
    void OnMenuRelease(LoEntry* entry, MePoint point) override;

private:
    int32_t m_iterator = -1;
};

// The registered classes of one kind, in the registry's order, each shown
// without its two-letter family prefix.
class EdClassList : public LoListBox {
public:
    EdClassList(MeSystem* system, float width, float height, uint32_t kind);
    uint32_t GetSize() const override { return sizeof(*this); }

    MeClass* GetSelectedClass();
    void SelectClass(const MeClass* descriptor);
    // The row of a class (-1 when not listed).
    int32_t RowOf(const MeClass* descriptor);

    bool SeekItem(int32_t row) override;
    bool NextItem() override;
    int32_t GetItemCount() override;
    const char* GetItemText() override;

private:
    MeClass* classAt(int32_t row);

    uint32_t m_kind;
    MeClass* m_iterator = nullptr;
};

// What a dialog of a list of the kind's classes takes to show every name
// whole as the list shows it (for EdDialog::WidthForNames).
float ed_ClassNamesWidth(MeSystem* system, uint32_t kind);

class EdVariableListDialog : public EdDialog {
public:
    explicit EdVariableListDialog(MeSystem* system);
    uint32_t GetSize() const override { return sizeof(*this); }
    bool ClosePressed(uint8_t argument);
    const char* GetTraceClass() override { return "EdVariableListDialog"; }
};

// The owner is whatever holds the target reference: kept alive while the
// dialog may still write into it.
class EdVariableDialog : public EdDialog {
public:
    EdVariableDialog(MeSystem* system, DaObjectRef* target, ObjectRef owner = ObjectRef());
    uint32_t GetSize() const override { return sizeof(*this); }
    void ReleaseReferences() override;
    bool OkPressed(uint8_t argument);
    bool CancelPressed(uint8_t argument);
    const char* GetTraceClass() override { return "EdVariableDialog"; }
    EdVariableListBox* GetList() const { return static_cast<EdVariableListBox*>(m_list.Get()); }

private:
    DaObjectRef* m_target;
    ObjectRef m_owner;
    LoControlRef m_list;
};

class EdNewVariableDialog : public EdDialog {
public:
    EdNewVariableDialog(MeSystem* system, DaObjectRef* target, ObjectRef owner = ObjectRef());
    uint32_t GetSize() const override { return sizeof(*this); }
    void ReleaseReferences() override;
    bool OkPressed(uint8_t argument);
    bool CancelPressed(uint8_t argument);
    const char* GetTraceClass() override { return "EdNewVariableDialog"; }
    EdClassList* GetClassList() const;
    const char* GetName();

private:
    LoControlRef m_nameBox;
    DaObjectRef* m_target;
    ObjectRef m_owner;
    LoControlRef m_classes;
};
