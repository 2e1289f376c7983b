// Working with the screen's groups: the list of every group (with its
// item menu of name, description and saves), the dialog that points a group
// reference at one, and the viewer that shows a group's controls beside the
// list of groups.
#pragma once
#include "editor/control_lists.h"
#include "editor/editor_dialog.h"

// The system's groups by name, read through the system at each use: groups
// made or loaded while it shows appear at once.
class EdGroupListBox : public LoListBox {
public:
    // notify: the list of a group's controls that follows the selection.
    EdGroupListBox(MeSystem* system, float width, float height, EdGroupControlList* notify);
    uint32_t GetSize() const override { return sizeof(*this); }
    void ReleaseReferences() override;

    LoGroupRef GetSelectedGroup();
    void SelectGroup(const LoGroup* group);
    LoGroupRef GroupAt(int32_t row);

    bool SeekItem(int32_t row) override;
    bool NextItem() override;
    int32_t GetItemCount() override;
    const char* GetItemText() override;
    void OnSelectionChanged(int32_t previous) override;
    // Over a row holding a group: "Name", "Description", "Save group",
    // "Save group and content".
    void OnMenuRelease(LoEntry* entry, MePoint point) override;

    bool EditName(int32_t row);
    // Each reports what could not be written; a file that could not be
    // written keeps what it held.
    bool SaveGroup(int32_t row);
    bool SaveGroupAndContent(int32_t row);

private:
    int32_t m_iterator = -1;
    LoControlRef m_notify;
};

// Ok points the reference at the selected group (none without a
// selection), None clears it. The owner holds the reference; when it is a
// frame, a group that shows the frame is refused.
class EdGroupListDialog : public EdDialog {
public:
    EdGroupListDialog(MeSystem* system, LoGroupRef* target, ObjectRef owner = ObjectRef());
    uint32_t GetSize() const override { return sizeof(*this); }
    void ReleaseReferences() override;
    bool OkPressed(uint8_t argument);
    bool NonePressed(uint8_t argument);
    bool CancelPressed(uint8_t argument);
    const char* GetTraceClass() override { return "EdGroupListDialog"; }
    EdGroupListBox* GetList() const { return static_cast<EdGroupListBox*>(m_list.Get()); }

private:
    LoGroupRef* m_target;
    ObjectRef m_owner;
    LoControlRef m_list;
};

// The groups beside the controls of the selected one; only its close box
// closes it.
class EdGroupViewer : public EdDialog {
public:
    EdGroupViewer(MeSystem* system, LoGroupRef group, LoControlRef control);
    uint32_t GetSize() const override { return sizeof(*this); }
    void ReleaseReferences() override;
    bool NewPressed(uint8_t argument);
    bool LoadPressed(uint8_t argument);
    bool AddPressed(uint8_t argument);
    bool RemovePressed(uint8_t argument);
    const char* GetTraceClass() override { return "EdGroupViewer"; }
    EdGroupListBox* GetGroups() const { return static_cast<EdGroupListBox*>(m_groups.Get()); }
    EdGroupControlList* GetControls() const { return static_cast<EdGroupControlList*>(m_controls.Get()); }

private:
    LoControlRef m_groups;
    LoControlRef m_controls;
};
