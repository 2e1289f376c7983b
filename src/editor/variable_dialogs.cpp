/*
 * Lists the system's variables and the classes of one kind, and builds the dialogs that show,
 * choose or create a variable. Both lists are read through a cursor: SeekItem places it,
 * GetItemText reads the row under it and NextItem moves on until it returns false. A variable row
 * is an index into the system's list, while a class row is a position in the chain of descriptors
 * of that kind. The choosing dialogs write their result through a pointer to the caller's
 * reference on Ok, and hold the owner of that reference meanwhile.
 */
#include "editor/variable_dialogs.h"

#include "editor/text_dialog.h"
#include "widgets/data_string.h"
#include "widgets/system.h"

#include <cmath>

// ---------------------------------------------------------------- EdVariableListBox

EdVariableListBox::EdVariableListBox(MeSystem* system, float width, float height) : LoListBox(system, width, height) {}

// The row is checked against the present count, so no selection, or a row beyond the end, gives an
// empty reference.
DaObjectRef EdVariableListBox::GetSelectedVariable()
{
    const int32_t row = GetSelection();
    return m_system && row >= 0 && uint32_t(row) < m_system->Objects().GetVariableCount()
               ? m_system->Objects().GetVariable(uint32_t(row))
               : DaObjectRef();
}

// Matches by address, not by name. A null variable or one that is not listed leaves the selection
// as it was.
void EdVariableListBox::SelectVariable(const DaObject* variable)
{
    for (uint32_t i = 0; variable && m_system && i < m_system->Objects().GetVariableCount(); ++i)
        if (m_system->Objects().GetVariable(i).Get() == variable) {
            SetSelection(int32_t(i), false);
            return;
        }
}

// Opens the text prompt over the row's variable, with its name as the title. A row out of range
// opens nothing and still returns true.
bool EdVariableListBox::EditValue(int32_t row)
{
    if (row < 0 || !m_system || uint32_t(row) >= m_system->Objects().GetVariableCount())
        return true;
    DaObjectRef variable = m_system->Objects().GetVariable(uint32_t(row));
    const char* name = variable ? variable->GetName() : nullptr;
    me_OpenDialog<EdTextDialog>(m_system, name ? name : "Edit value of unknown name", variable);
    return true;
}

bool EdVariableListBox::SeekItem(int32_t row)
{
    // The cursor moves even when the row is out of range, which is why GetItemText checks it
    // again.
    m_iterator = row;
    return row >= 0 && row < GetItemCount();
}

bool EdVariableListBox::NextItem() { return SeekItem(m_iterator + 1); }

int32_t EdVariableListBox::GetItemCount() { return m_system ? int32_t(m_system->Objects().GetVariableCount()) : 0; }

const char* EdVariableListBox::GetItemText()
{
    if (m_iterator < 0 || m_iterator >= GetItemCount())
        return nullptr;
    DaObjectRef variable = m_system->Objects().GetVariable(uint32_t(m_iterator));
    // The system's list holds the variable: its name outlives this call.
    return variable ? variable->GetName() : nullptr;
}

void EdVariableListBox::OnMenuRelease(LoEntry*, MePoint point)
{
    const int32_t row = RowAt(point);
    if (!m_system || row < 0 || !m_system->Objects().GetVariable(uint32_t(row)))
        return;
    auto* menu = new MePopupWindow(m_system, m_system->Input().GetPointerX(), m_system->Input().GetPointerY());
    // Holds a counted reference to the menu until this function returns.
    LoControlRef hold(menu);
    // The lambda captures a bare pointer to the list; the counted reference goes to me_MenuCommand
    // beside it. The row is captured as a number, so EditValue checks it against the count at the
    // time the command runs.
    if (menu)
        menu->AddItem(nullptr, me_MenuCommand("Value", ObjectRef(this), [this, row] { EditValue(int32_t(row)); }));
}

// ---------------------------------------------------------------- EdClassList

EdClassList::EdClassList(MeSystem* system, float width, float height, uint32_t kind)
    : LoListBox(system, width, height), m_kind(kind)
{
}

// Walks the chain from its first class: row 2 takes the first descriptor and two steps. A negative
// row or one past the end gives null, which the callers treat as no class.
MeClass* EdClassList::classAt(int32_t row)
{
    MeClass* descriptor = row >= 0 ? MeClass::FirstOfKind(m_kind) : nullptr;
    for (int32_t i = 0; descriptor && i < row; ++i)
        descriptor = MeClass::NextOfKind(descriptor, m_kind);
    return descriptor;
}

MeClass* EdClassList::GetSelectedClass() { return classAt(GetSelection()); }

// The inverse of classAt; -1 means the class is not of this list's kind.
int32_t EdClassList::RowOf(const MeClass* descriptor)
{
    int32_t row = 0;
    for (MeClass* c = MeClass::FirstOfKind(m_kind); c; c = MeClass::NextOfKind(c, m_kind), ++row)
        if (c == descriptor)
            return row;
    return -1;
}

void EdClassList::SelectClass(const MeClass* descriptor)
{
    const int32_t row = descriptor ? RowOf(descriptor) : -1;
    if (row >= 0)
        SetSelection(row, false);
}

bool EdClassList::SeekItem(int32_t row)
{
    // The cursor is the descriptor itself, so NextItem takes one step along the chain instead of
    // walking again from its start. Once it runs off the end it stays null until the next
    // SeekItem.
    m_iterator = classAt(row);
    return m_iterator != nullptr;
}

bool EdClassList::NextItem()
{
    m_iterator = m_iterator ? MeClass::NextOfKind(m_iterator, m_kind) : nullptr;
    return m_iterator != nullptr;
}

int32_t EdClassList::GetItemCount()
{
    int32_t count = 0;
    for (MeClass* c = MeClass::FirstOfKind(m_kind); c; c = MeClass::NextOfKind(c, m_kind))
        ++count;
    return count;
}

namespace {

// A class's row: the family prefix goes; a name shorter than one shows as it is.
const char* rowText(const MeClass* descriptor)
{
    const char* name = descriptor ? descriptor->GetName() : nullptr;
    if (!name)
        return nullptr;
    // Two characters are skipped, so DaString would show as String. Both are tested first so that
    // the pointer cannot pass the terminator; a name of exactly two characters gives an empty row.
    return name[0] && name[1] ? name + 2 : name;
}

} // namespace

const char* EdClassList::GetItemText() { return rowText(m_iterator); }

// Measures the same shortened text the rows show, so a dialog sized from it fits what is drawn.
// Without a system the result is 0.
float ed_ClassNamesWidth(MeSystem* system, uint32_t kind)
{
    float widest = 0.0f;
    for (MeClass* c = system ? MeClass::FirstOfKind(kind) : nullptr; c; c = MeClass::NextOfKind(c, kind))
        if (const char* name = rowText(c))
            widest = std::fmax(widest, LoControl::MeasureSystemText(system, name));
    return widest;
}

// ---------------------------------------------------------------- the dialogs

namespace {

// The variable lists' dialogs: wide enough for every variable's name whole.
float variableListWidth(MeSystem* system, float least)
{
    float widest = 0.0f;
    for (uint32_t i = 0; system && i < system->Objects().GetVariableCount(); ++i)
        if (DaObjectRef variable = system->Objects().GetVariable(i); variable && variable->GetName())
            widest = std::fmax(widest, LoControl::MeasureSystemText(system, variable->GetName()));
    return EdDialog::WidthForNames(system, widest, least);
}

} // namespace

EdVariableListDialog::EdVariableListDialog(MeSystem* system) : EdDialog(system, variableListWidth(system, 120.0f), 130.0f, "Variable list")
{
    const float w = GetClientWidth(), h = GetClientHeight();
    AddButton(this, 40.0f, 35.0f, h - 15.0f, &EdVariableListDialog::ClosePressed, "Close");
    // The list starts at 5 and is h - 25 high, so it ends at h - 20, 5 above the button at h - 15.
    AddControl(LoControlRef(new EdVariableListBox(system, w - 10.0f, h - 25.0f)), 5.0f, 5.0f);
}

bool EdVariableListDialog::ClosePressed(uint8_t)
{
    Close();
    return true;
}

EdVariableDialog::EdVariableDialog(MeSystem* system, DaObjectRef* target, ObjectRef owner)
    : EdDialog(system, variableListWidth(system, 120.0f), 130.0f, "Variable"), m_target(target), m_owner(std::move(owner))
{
    const float w = GetClientWidth(), h = GetClientHeight();
    AddButton(this, 20.0f, 5.0f, h - 15.0f, &EdVariableDialog::OkPressed, "Ok");
    AddButton(this, 40.0f, w - 45.0f, h - 15.0f, &EdVariableDialog::CancelPressed, "Cancel");
    auto* list = new EdVariableListBox(system, w - 10.0f, h - 25.0f);
    m_list = LoControlRef(list);
    AddControl(m_list, 5.0f, 5.0f);
    // Starts on the variable the target already holds, so Ok without another choice keeps it.
    if (list && target)
        list->SelectVariable(target->Get());
}

void EdVariableDialog::ReleaseReferences()
{
    EdDialog::ReleaseReferences();
    m_list.Clear();
    // The owner is what keeps the object behind m_target alive, so m_target is not to be written
    // after this.
    m_owner.Clear();
}

bool EdVariableDialog::OkPressed(uint8_t)
{
    // With no row selected the list returns an empty reference, and Ok then clears the target.
    if (m_target && GetList())
        *m_target = GetList()->GetSelectedVariable();
    Close();
    return true;
}

bool EdVariableDialog::CancelPressed(uint8_t)
{
    Close();
    return true;
}

EdNewVariableDialog::EdNewVariableDialog(MeSystem* system, DaObjectRef* target, ObjectRef owner)
    // Wide enough for the classes' names whole, as the other lists' dialogs are.
    : EdDialog(system, WidthForNames(system, ed_ClassNamesWidth(system, ME_KIND_DATA), 190.0f), 160.0f, "New Variable"),
      m_target(target), m_owner(std::move(owner))
{
    const float w = GetClientWidth(), h = GetClientHeight();
    // The label over the name's line keeps a line of the font from it.
    auto* classes = new EdClassList(system, w - 10.0f, h - 55.0f, ME_KIND_DATA);
    m_classes = LoControlRef(classes);
    AddControl(m_classes, 5.0f, 5.0f);
    // A string is the class chosen to begin with.
    if (classes)
        classes->SelectClass(DaString::s_descriptor);
    AddLabel("Name", w - 10.0f, 5.0f, h - 47.0f);
    // The line starts with the name of the target's present variable; Ok on it unchanged looks
    // that name up again.
    const char* name = target && *target ? (*target)->GetName() : nullptr;
    AddEditBox(&m_nameBox, DaObjectRef(new DaString(system, name ? name : "", nullptr)), 120.0f, 5.0f, h - 30.0f);
    AddButton(this, 30.0f, 5.0f, h - 15.0f, &EdNewVariableDialog::OkPressed, "Ok");
    AddButton(this, 50.0f, w - 55.0f, h - 15.0f, &EdNewVariableDialog::CancelPressed, "Cancel");
}

void EdNewVariableDialog::ReleaseReferences()
{
    EdDialog::ReleaseReferences();
    m_classes.Clear();
    m_nameBox.Clear();
    m_owner.Clear();
}

EdClassList* EdNewVariableDialog::GetClassList() const { return static_cast<EdClassList*>(m_classes.Get()); }

const char* EdNewVariableDialog::GetName()
{
    auto* box = static_cast<MeEditBox*>(m_nameBox.Get());
    DaObject* text = box ? box->GetTextVariableRef()->Get() : nullptr;
    return text ? text->GetText() : nullptr;
}

// An existing variable of the typed name wins: it is put into the target and the selected class is
// ignored. Only when none is found is one of the selected class created and named.
bool EdNewVariableDialog::OkPressed(uint8_t)
{
    const char* name = GetName();
    DaObjectRef variable = GetSystem() ? GetSystem()->Objects().FindVariable(name) : DaObjectRef();
    MeClass* chosen = GetClassList() ? GetClassList()->GetSelectedClass() : nullptr;
    if (!variable && chosen) {
        ObjectRef made;
        chosen->Create(&made, GetSystem());
        // The list holds only classes of ME_KIND_DATA, which is why the created object can be
        // taken as a DaObject.
        variable = DaObjectRef(std::move(made));
        if (variable)
            variable->SetName(name);
    }
    // The target is written even when nothing was found or made, which leaves it empty.
    if (m_target)
        *m_target = variable;
    Close();
    return true;
}

bool EdNewVariableDialog::CancelPressed(uint8_t)
{
    Close();
    return true;
}
