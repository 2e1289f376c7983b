/*
 * Lists the system's control groups and acts on the one chosen: points a group reference at it,
 * edits its name, saves it, or changes which controls it holds. The list box keeps no copy of the
 * groups; a row is an index into the system's list, looked up afresh at each use. In the viewer a
 * change of selection travels from the group list to the control list through m_notify, so the
 * control list has to be built first. Buttons that close a dialog do their work beforehand, since
 * Close may free it.
 */
#include "editor/group_dialogs.h"

#include "editor/control_dialogs.h"
#include "editor/message_dialog.h"
#include "editor/text_dialog.h"
#include "widgets/frame.h"
#include "widgets/popup_menu.h"
#include "widgets/system.h"

#include <cmath>

// ---------------------------------------------------------------- EdGroupListBox

EdGroupListBox::EdGroupListBox(MeSystem* system, float width, float height, EdGroupControlList* notify)
    : LoListBox(system, width, height), m_notify(notify)
{
}

void EdGroupListBox::ReleaseReferences()
{
    LoListBox::ReleaseReferences();
    m_notify.Clear();
}

// Gives an empty reference for a row that stands for no group. The sign is tested before the cast
// because -1, the row for no selection, would turn into 4294967295 as an unsigned index.
LoGroupRef EdGroupListBox::GroupAt(int32_t row)
{
    return m_system && row >= 0 && uint32_t(row) < m_system->Objects().GetGroupCount()
               ? m_system->Objects().GetGroup(uint32_t(row))
               : LoGroupRef();
}

LoGroupRef EdGroupListBox::GetSelectedGroup() { return GroupAt(GetSelection()); }

// Finds the group by identity, not by name, so two groups of the same name stay apart. A null
// group, or one the system does not list, leaves row at -1 and so clears the selection.
void EdGroupListBox::SelectGroup(const LoGroup* group)
{
    int32_t row = -1;
    for (uint32_t i = 0; group && m_system && i < m_system->Objects().GetGroupCount(); ++i)
        if (m_system->Objects().GetGroup(i).Get() == group) {
            row = int32_t(i);
            break;
        }
    SetSelection(row, true);
}

// Moves the cursor even when the row is out of range; the result tells whether an item is there.
// With three groups, stepping on from row 2 stores 3 and returns false, and GetItemText then gives
// null.
bool EdGroupListBox::SeekItem(int32_t row)
{
    m_iterator = row;
    return row >= 0 && row < GetItemCount();
}

bool EdGroupListBox::NextItem() { return SeekItem(m_iterator + 1); }

int32_t EdGroupListBox::GetItemCount() { return m_system ? int32_t(m_system->Objects().GetGroupCount()) : 0; }

const char* EdGroupListBox::GetItemText()
{
    // The system's list holds the group: its name outlives this call.
    LoGroupRef group = GroupAt(m_iterator);
    return group ? group->GetNameText() : nullptr;
}

// Without a selection the control list is handed an empty group. The cast holds because the
// constructor accepts only an EdGroupControlList for m_notify.
void EdGroupListBox::OnSelectionChanged(int32_t)
{
    if (auto* controls = static_cast<EdGroupControlList*>(m_notify.Get()))
        controls->SetGroup(GetSelectedGroup());
}

// The menu belongs to the row under the pointer, which need not be the selected one. Its name and
// save commands keep the row number and look the group up again when they run, so a row that has
// gone by then does nothing.
void EdGroupListBox::OnMenuRelease(LoEntry*, MePoint point)
{
    const int32_t row = RowAt(point);
    LoGroupRef group = GroupAt(row);
    if (!group || !m_system)
        return;
    MeSystem* system = m_system;
    auto* menu = new MePopupWindow(system, system->Input().GetPointerX(), system->Input().GetPointerY());
    LoControlRef hold(menu);
    if (!menu)
        return;
    // The lambdas capture a bare this, which keeps nothing alive; a counted reference to the list
    // goes to each command beside it.
    const ObjectRef self(this);
    menu->AddItem(nullptr, me_MenuCommand("Name", self, [this, row] { EditName(row); }));
    menu->AddItem(nullptr, DaObject::BuildEditMenu(system, reinterpret_cast<DaObjectRef*>(group->GetDescriptionRef()),
                                                   "Description", ObjectRef(group)));
    menu->AddItem(nullptr, me_MenuCommand("Save group", self, [this, row] { SaveGroup(row); }));
    menu->AddItem(nullptr, me_MenuCommand("Save group and content", self, [this, row] { SaveGroupAndContent(row); }));
}

bool EdGroupListBox::EditName(int32_t row)
{
    LoGroupRef group = GroupAt(row);
    if (!group || !m_system)
        return true;
    // The dialog edits a string object, so a group that has none yet is given one first.
    if (!*group->GetNameRef())
        group->SetName(m_system, "");
    me_OpenDialog<EdTextDialog>(m_system, "ControlGroup Name", DaObjectRef(*group->GetNameRef()));
    return true;
}

namespace {

const char* shownName(const char* name) { return name && *name ? name : "Unknown name"; }

// A missing or empty name ends the test before SaveNamed is called; that case and a failed write
// lead to the same message.
bool saveGroup(MeSystem* system, LoGroup* group)
{
    const char* name = group->GetNameText();
    if (!name || !*name ||
        !system->Objects().SaveNamed(name, "group", [group](OutStream* out) { return group->Save(out); })) {
        system->ShowMessage("Could not save group", shownName(name));
        return false;
    }
    return true;
}

} // namespace

bool EdGroupListBox::SaveGroup(int32_t row)
{
    LoGroupRef group = GroupAt(row);
    if (group && m_system)
        saveGroup(m_system, group.Get());
    return true;
}

bool EdGroupListBox::SaveGroupAndContent(int32_t row)
{
    LoGroupRef group = GroupAt(row);
    if (!group || !m_system)
        return true;
    // Each control is tried even when the group could not be written: each
    // failure is reported on its own.
    saveGroup(m_system, group.Get());
    for (uint32_t i = 0; i < group->GetCount(); ++i) {
        LoEntry* entry = group->GetControl(i);
        LoControlRef control(entry ? entry->control.Get() : nullptr);
        if (!control)
            continue;
        const char* name = control->GetNameText();
        if (!name || !*name)
            m_system->ShowMessage("Could not save control", shownName(name));
        else
            control->SaveToFile(); // reports its own failure
    }
    return true;
}

// ---------------------------------------------------------------- Group list

EdGroupListDialog::EdGroupListDialog(MeSystem* system, LoGroupRef* target, ObjectRef owner)
    // Wide enough for its three buttons' labels side by side.
    : EdDialog(system, WidthForNames(system, ed_GroupNamesWidth(system), 210.0f), 200.0f, "Group list"),
      m_target(target), m_owner(std::move(owner))
{
    // With a 12-unit title bar h is 200 - 12 - 4 = 184: the list spans 5 to 164 and the buttons
    // start at 169.
    const float w = GetClientWidth(), h = GetClientHeight();
    AddButton(this, 20.0f, 10.0f, h - 15.0f, &EdGroupListDialog::OkPressed, "Ok");
    AddButton(this, 40.0f, w * 0.5f - 30.0f, h - 15.0f, &EdGroupListDialog::NonePressed, "None");
    AddButton(this, 45.0f, w - 50.0f, h - 15.0f, &EdGroupListDialog::CancelPressed, "Cancel");
    auto* list = new EdGroupListBox(system, w - 10.0f, h - 25.0f, nullptr);
    m_list = LoControlRef(list);
    AddControl(m_list, 5.0f, 5.0f);
    if (list)
        list->SelectGroup(target ? target->Get() : nullptr);
}

// m_target is a bare pointer to a reference the owner holds, so it must not be used once m_owner
// is cleared.
void EdGroupListDialog::ReleaseReferences()
{
    EdDialog::ReleaseReferences();
    m_list.Clear();
    m_owner.Clear();
}

bool EdGroupListDialog::OkPressed(uint8_t)
{
    LoGroupRef chosen = GetList() ? GetList()->GetSelectedGroup() : LoGroupRef();
    auto* frame = dynamic_cast<MeFrame*>(m_owner.Get());
    // An owner that is null or no frame makes frame null and skips this test. A refused group
    // leaves the reference as it was and this dialog open for another choice.
    if (frame && chosen && ed_GroupShows(chosen.Get(), frame)) {
        me_OpenDialog<EdMessageDialog>(GetSystem(), "Frame would contain itself", chosen->GetNameText());
        return true;
    }
    if (m_target)
        *m_target = chosen;
    Close();
    return true;
}

bool EdGroupListDialog::NonePressed(uint8_t)
{
    if (m_target)
        m_target->Clear();
    Close();
    return true;
}

bool EdGroupListDialog::CancelPressed(uint8_t)
{
    Close();
    return true;
}

// ---------------------------------------------------------------- GroupViewer

EdGroupViewer::EdGroupViewer(MeSystem* system, LoGroupRef group, LoControlRef control)
    // Its two lists side by side, each wide enough for its names.
    : EdDialog(system,
               WidthForNames(system, std::fmax(ed_GroupNamesWidth(system), ed_ControlNamesWidth(system, nullptr)),
                             350.0f, 2),
               200.0f, "GroupViewer")
{
    // At a width of 350, w is 348: the groups span 5 to 169 and the controls 174 to 343, which
    // leaves 5 units between the lists and at the right edge.
    const float w = GetClientWidth(), h = GetClientHeight();
    auto* controls = new EdGroupControlList(system, w * 0.5f - 5.0f, h - 40.0f, group);
    m_controls = LoControlRef(controls);
    if (controls)
        controls->SelectControl(std::move(control));
    auto* groups = new EdGroupListBox(system, w * 0.5f - 10.0f, h - 40.0f, controls);
    m_groups = LoControlRef(groups);
    if (groups)
        groups->SelectGroup(group.Get());
    AddLabel("Groups", 100.0f, 5.0f, 5.0f);
    AddLabel("Controls", 100.0f, w * 0.5f, 5.0f);
    AddControl(m_controls, w * 0.5f, 20.0f);
    AddControl(m_groups, 5.0f, 20.0f);
    AddButton(this, 40.0f, 5.0f, h - 15.0f, &EdGroupViewer::NewPressed, "New");
    AddButton(this, 40.0f, 55.0f, h - 15.0f, &EdGroupViewer::LoadPressed, "Load");
    AddButton(this, 40.0f, w * 0.5f, h - 15.0f, &EdGroupViewer::AddPressed, "Add");
    AddButton(this, 60.0f, w * 0.5f + 50.0f, h - 15.0f, &EdGroupViewer::RemovePressed, "Remove");
}

void EdGroupViewer::ReleaseReferences()
{
    EdDialog::ReleaseReferences();
    m_groups.Clear();
    m_controls.Clear();
}

bool EdGroupViewer::NewPressed(uint8_t)
{
    // Works without a selected group: a screen without groups needs a first.
    me_OpenDialog<EdNewGroupDialog>(GetSystem());
    return true;
}

bool EdGroupViewer::LoadPressed(uint8_t)
{
    me_OpenDialog<EdLoadGroupDialog>(GetSystem());
    return true;
}

bool EdGroupViewer::AddPressed(uint8_t)
{
    if (LoGroupRef group = GetGroups() ? GetGroups()->GetSelectedGroup() : LoGroupRef())
        me_OpenDialog<EdControlListDialog>(GetSystem(), group);
    return true;
}

bool EdGroupViewer::RemovePressed(uint8_t)
{
    LoEntry* entry = GetControls() ? GetControls()->GetSelectedEntry() : nullptr;
    LoGroupRef group = GetGroups() ? GetGroups()->GetSelectedGroup() : LoGroupRef();
    // The entry has to come from the selected group: while the control list shows another one, the
    // removal would be asked of the wrong group.
    if (!entry || !group || GetControls()->GetGroup() != group.Get())
        return true;
    // Taken before the removal, which may end the entry that holds the control.
    LoControlRef control(entry->control);
    group->RemoveControl(control.Get(), GetSystem());
    GetControls()->SetSelection(-1, false);
    return true;
}
