/*
 * Builds the dialogs that create, load and pick controls, and checks a name typed for a new one. A
 * constructor sizes its dialog to the widest name, then lays out a list, sometimes an edit box,
 * and a row of buttons whose handlers act on the list's selection. The dialogs share no state of
 * their own: what one creates or loads goes into the system's object list, and EdControlList reads
 * that list anew on each query, so a dialog left open underneath needs no notice. Handlers that
 * meet a missing selection or a refused name either leave the dialog open or close it without
 * writing, as noted at each.
 */
#include "editor/control_dialogs.h"

#include "editor/message_dialog.h"
#include "widgets/edit_box.h"
#include "widgets/frame.h"
#include "widgets/system.h"

#include <cstring>
#include <string>

bool ed_CheckNewControlName(MeSystem* system, const char* name, std::string* error)
{
    // The file name check comes first because the name also has to serve for saving; its own
    // message is left in *error.
    if (!ed_CheckFileName(name, error))
        return false;
    // Without a system there is nothing to compare with, and the file name check alone decides.
    for (uint32_t i = 0; system && i < system->Objects().GetControlCount(); ++i) {
        LoControlRef control = system->Objects().GetControl(i);
        const char* other = control ? control->GetNameText() : nullptr;
        // The comparison is exact, so names that differ in case alone count as different.
        if (other && std::strcmp(other, name) == 0) {
            if (error)
                *error = "Name in use";
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------- ControlList

namespace {

// Named before the dialog is laid out, which a long title widens.
std::string controlListTitle(const LoGroupRef& group)
{
    // A group without a name gets the plain title, as does no group at all.
    const char* name = group ? group->GetNameText() : nullptr;
    return name ? "Add control to " + std::string(name) : std::string("ControlList");
}

} // namespace

// The title is read from the parameter while the base class is built, before the group is moved
// into m_group. From there on the parameter is empty, so the body has to use the member.
EdControlListDialog::EdControlListDialog(MeSystem* system, LoGroupRef group, const MeClass* filter)
    : EdDialog(system, WidthForNames(system, ed_ControlNamesWidth(system, filter), 200.0f), 205.0f,
               controlListTitle(group).c_str()),
      m_group(std::move(group))
{
    const float w = GetClientWidth(), h = GetClientHeight();
    // The list starts at 5 and is h - 25 high, so it ends at h - 20 and leaves 5 units above the
    // buttons at h - 15.
    m_list = LoControlRef(new EdControlList(system, w - 10.0f, h - 25.0f, filter));
    AddControl(m_list, 5.0f, 5.0f);
    // A filtered list gets no "New": that dialog offers the widget classes in general, and a
    // control of another class would not show up here.
    if (!filter)
        AddButton(this, 35.0f, 80.0f, h - 15.0f, &EdControlListDialog::NewPressed, "New");
    // Add and Load depend on a group to fill. With a filter and no group the dialog is a bare
    // list, closed by the title bar's box.
    if (m_group) {
        AddButton(this, 35.0f, 5.0f, h - 15.0f, &EdControlListDialog::AddPressed, "Add");
        AddButton(this, 40.0f, 130.0f, h - 15.0f, &EdControlListDialog::LoadPressed, "Load");
    }
}

void EdControlListDialog::ReleaseReferences()
{
    EdDialog::ReleaseReferences();
    m_list.Clear();
    m_group.Clear();
}

bool EdControlListDialog::AddPressed(uint8_t)
{
    // The reference is held locally, so the control lasts through the check and the message below.
    LoControlRef control = GetList() ? GetList()->GetSelectedControl() : LoControlRef();
    if (!control || !m_group)
        return true;
    // A frame inside a group it shows would be drawn over and over.
    if (ed_WouldContainItself(control.Get(), m_group.Get())) {
        me_OpenDialog<EdMessageDialog>(GetSystem(), "Frame would contain itself", control->GetNameText());
        return true;
    }
    // The control goes in at the group's origin, and the dialog stays open for the next one.
    m_group->AddControl(control.Get(), 0.0f, 0.0f);
    return true;
}

bool EdControlListDialog::NewPressed(uint8_t)
{
    me_OpenDialog<EdNewControlDialog>(GetSystem());
    return true;
}

bool EdControlListDialog::LoadPressed(uint8_t)
{
    me_OpenDialog<EdLoadControlDialog>(GetSystem());
    return true;
}

// ---------------------------------------------------------------- Set first control

// Wide enough for its four buttons' labels side by side.
EdFirstControlDialog::EdFirstControlDialog(MeSystem* system)
    : EdDialog(system, WidthForNames(system, ed_ControlNamesWidth(system, nullptr), 230.0f), 205.0f, "Set first control")
{
    const float w = GetClientWidth(), h = GetClientHeight();
    auto* list = new EdControlList(system, w - 10.0f, h - 25.0f, nullptr);
    m_list = LoControlRef(list);
    AddControl(m_list, 5.0f, 5.0f);
    // Shows the present choice. This list has no filter, which SelectControl needs to match rows
    // with the system's indices.
    if (list && system)
        list->SelectControl(LoControlRef(system->GetFirstControl()));
    AddButton(this, 30.0f, 5.0f, h - 15.0f, &EdFirstControlDialog::OkPressed, "Ok");
    AddButton(this, 35.0f, 50.0f, h - 15.0f, &EdFirstControlDialog::NewPressed, "New");
    AddButton(this, 40.0f, 90.0f, h - 15.0f, &EdFirstControlDialog::LoadPressed, "Load");
    AddButton(this, 50.0f, w - 55.0f, h - 15.0f, &EdFirstControlDialog::CancelPressed, "Cancel");
}

void EdFirstControlDialog::ReleaseReferences()
{
    EdDialog::ReleaseReferences();
    m_list.Clear();
}

bool EdFirstControlDialog::OkPressed(uint8_t)
{
    // With no row selected the reference is empty, and SetFirstControl is then given null.
    LoControlRef chosen = GetList() ? GetList()->GetSelectedControl() : LoControlRef();
    if (GetSystem())
        GetSystem()->SetFirstControl(chosen.Get());
    Close();
    return true;
}

bool EdFirstControlDialog::NewPressed(uint8_t)
{
    me_OpenDialog<EdNewControlDialog>(GetSystem());
    return true;
}

bool EdFirstControlDialog::LoadPressed(uint8_t)
{
    me_OpenDialog<EdLoadControlDialog>(GetSystem());
    return true;
}

bool EdFirstControlDialog::CancelPressed(uint8_t)
{
    Close();
    return true;
}

// ---------------------------------------------------------------- New control

// Wide enough for the classes' names whole, as the other lists' dialogs are.
EdNewControlDialog::EdNewControlDialog(MeSystem* system)
    : EdDialog(system, WidthForNames(system, ed_ClassNamesWidth(system, ME_KIND_WIDGET), 190.0f), 200.0f, "New control")
{
    const float w = GetClientWidth(), h = GetClientHeight();
    // From top to bottom: the list ends at h - 40, the name box starts at h - 30 and the buttons
    // at h - 15.
    m_classes = LoControlRef(new EdClassList(system, w - 10.0f, h - 45.0f, ME_KIND_WIDGET));
    AddControl(m_classes, 5.0f, 5.0f);
    // The edit box and m_name share this one string. Typing changes it in place, which is why
    // GetName can read the text without a reference to the box.
    m_name = DaStringRef(new DaString(system, system ? system->Objects().MakeDefaultName() : "", nullptr));
    AddEditBox(nullptr, DaObjectRef(m_name), w - 10.0f, 5.0f, h - 30.0f);
    AddButton(this, 25.0f, 5.0f, h - 15.0f, &EdNewControlDialog::OkPressed, "Ok");
    AddButton(this, 50.0f, w - 55.0f, h - 15.0f, &EdNewControlDialog::CancelPressed, "Cancel");
}

void EdNewControlDialog::ReleaseReferences()
{
    EdDialog::ReleaseReferences();
    m_classes.Clear();
    m_name.Clear();
}

const char* EdNewControlDialog::GetName()
{
    const char* text = m_name ? m_name->GetText() : nullptr;
    return text ? text : "";
}

bool EdNewControlDialog::OkPressed(uint8_t)
{
    MeSystem* system = GetSystem();
    MeClass* chosen = GetClassList() ? GetClassList()->GetSelectedClass() : nullptr;
    // Without a chosen class the dialog stays open and creates nothing.
    if (!chosen || !system)
        return true;
    // A nameless control could not be saved: an empty box keeps the default.
    std::string name = GetName();
    if (name.empty())
        name = system->Objects().MakeDefaultName();
    // The reason becomes the message's title and the name its text. This dialog stays open behind
    // it, so the name can be corrected and Ok pressed again.
    if (std::string refused; !ed_CheckNewControlName(system, name.c_str(), &refused)) {
        me_OpenDialog<EdMessageDialog>(system, refused.c_str(), name.c_str());
        return true;
    }
    ObjectRef made;
    chosen->Create(&made, system);
    LoControlRef control(std::move(made));
    if (control) {
        // Named before it is added, so the system's list does not hold it nameless. If Create
        // yields nothing, both steps are skipped and the dialog still closes.
        control->SetName(system, name.c_str());
        system->Objects().AddControl(control);
    }
    Close();
    return true;
}

bool EdNewControlDialog::CancelPressed(uint8_t)
{
    Close();
    return true;
}

// ---------------------------------------------------------------- Load control

EdLoadControlDialog::EdLoadControlDialog(MeSystem* system) : EdTextDialog(system, "Load control", DaObjectRef()) {}

bool EdLoadControlDialog::CheckLine(const char* line, std::string* error)
{
    // An empty line passes here and is then ignored by OnOk, so pressing Ok on an empty box is no
    // error.
    return !*line || ed_CheckFileName(line, error);
}

void EdLoadControlDialog::OnOk()
{
    const std::string name = GetLine();
    // Called for its effect: looking a name up loads the control when it is not there yet. The
    // result is not needed.
    if (!name.empty() && GetSystem())
        GetSystem()->Objects().FindControl(name.c_str());
}

// ---------------------------------------------------------------- Framelist

EdFrameListDialog::EdFrameListDialog(MeSystem* system, ObjectRef* frame, ObjectRef owner)
    : EdDialog(system, WidthForNames(system, ed_ControlNamesWidth(system, MeFrame::s_descriptor), 130.0f), 200.0f,
               "Framelist"),
      m_target(frame), m_owner(std::move(owner))
{
    const float w = GetClientWidth(), h = GetClientHeight();
    auto* list = new EdControlList(system, w - 10.0f, h - 25.0f, MeFrame::s_descriptor);
    m_list = LoControlRef(list);
    AddControl(m_list, 5.0f, 5.0f);
    const MeObject* held = frame ? frame->Get() : nullptr;
    // Selects the frame the reference holds now. The list is filtered, so its rows differ from the
    // system's indices and SelectControl cannot be used; the rows are walked until one matches or
    // ControlAt runs out. An empty reference, or a frame not listed, leaves the selection alone.
    for (int32_t row = 0; list && held; ++row) {
        LoControlRef shown = list->ControlAt(row);
        if (!shown)
            break;
        if (shown.Get() == held) {
            list->SetSelection(row, false);
            break;
        }
    }
    AddButton(this, 30.0f, 5.0f, h - 15.0f, &EdFrameListDialog::OkPressed, "Ok");
    AddButton(this, 50.0f, w - 55.0f, h - 15.0f, &EdFrameListDialog::CancelPressed, "Cancel");
}

void EdFrameListDialog::ReleaseReferences()
{
    EdDialog::ReleaseReferences();
    m_list.Clear();
    m_owner.Clear();
}

bool EdFrameListDialog::OkPressed(uint8_t)
{
    LoControlRef chosen = GetList() ? GetList()->GetSelectedControl() : LoControlRef();
    // With nothing selected the reference keeps its old frame, and the dialog closes just the
    // same.
    if (chosen && m_target)
        *m_target = chosen;
    Close();
    return true;
}

bool EdFrameListDialog::CancelPressed(uint8_t)
{
    Close();
    return true;
}
