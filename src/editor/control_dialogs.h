// Creating and loading controls, putting them into a group, choosing the
// screen's first control and pointing a frame reference at a frame.
#pragma once
#include "editor/control_lists.h"
#include "editor/editor_dialog.h"
#include "editor/text_dialog.h"
#include "editor/variable_dialogs.h"

// The loaded controls, from which "Add" puts the selected one into the
// group (several in turn: no button closes it).
class EdControlListDialog : public EdDialog {
public:
    EdControlListDialog(MeSystem* system, LoGroupRef group, const MeClass* filter = nullptr);
    uint32_t GetSize() const override { return sizeof(*this); }
    void ReleaseReferences() override;
    bool AddPressed(uint8_t argument);
    bool NewPressed(uint8_t argument);
    bool LoadPressed(uint8_t argument);
    const char* GetTraceClass() override { return "EdControlListDialog"; }
    EdControlList* GetList() const { return static_cast<EdControlList*>(m_list.Get()); }

private:
    LoControlRef m_list;
    LoGroupRef m_group;
};

class EdFirstControlDialog : public EdDialog {
public:
    explicit EdFirstControlDialog(MeSystem* system);
    uint32_t GetSize() const override { return sizeof(*this); }
    void ReleaseReferences() override;
    bool OkPressed(uint8_t argument);
    bool NewPressed(uint8_t argument);
    bool LoadPressed(uint8_t argument);
    bool CancelPressed(uint8_t argument);
    const char* GetTraceClass() override { return "EdFirstControlDialog"; }
    EdControlList* GetList() const { return static_cast<EdControlList*>(m_list.Get()); }

private:
    LoControlRef m_list;
};

// A new control of a chosen widget class, named in the box ("default" and a
// free number to start with), appended to the loaded controls.
class EdNewControlDialog : public EdDialog {
public:
    explicit EdNewControlDialog(MeSystem* system);
    uint32_t GetSize() const override { return sizeof(*this); }
    void ReleaseReferences() override;
    bool OkPressed(uint8_t argument);
    bool CancelPressed(uint8_t argument);
    const char* GetTraceClass() override { return "EdNewControlDialog"; }
    EdClassList* GetClassList() const { return static_cast<EdClassList*>(m_classes.Get()); }
    const char* GetName();

private:
    LoControlRef m_classes;
    DaStringRef m_name;
};

// Loads the control of the typed name (the system reports one not found).
class EdLoadControlDialog : public EdTextDialog {
public:
    explicit EdLoadControlDialog(MeSystem* system);
    uint32_t GetSize() const override { return sizeof(*this); }
    void OnOk() override;
    bool CheckLine(const char* line, std::string* error) override;
    const char* GetTraceClass() override { return "EdLoadControlDialog"; }
};

// The loaded plain frames; Ok points the reference at the one selected.
// The owner holds the reference (kept while the dialog may write it).
class EdFrameListDialog : public EdDialog {
public:
    EdFrameListDialog(MeSystem* system, ObjectRef* frame, ObjectRef owner = ObjectRef());
    uint32_t GetSize() const override { return sizeof(*this); }
    void ReleaseReferences() override;
    bool OkPressed(uint8_t argument);
    bool CancelPressed(uint8_t argument);
    const char* GetTraceClass() override { return "EdFrameListDialog"; }
    EdControlList* GetList() const { return static_cast<EdControlList*>(m_list.Get()); }

private:
    ObjectRef* m_target;
    ObjectRef m_owner;
    LoControlRef m_list;
};

// The check of a name typed for a control: a file name of the editor's
// kind, not used by another loaded control. False when it may not be used,
// with the message title in *error when given.
bool ed_CheckNewControlName(MeSystem* system, const char* name, std::string* error);
