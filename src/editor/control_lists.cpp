/*
 * Supplies the rows of the editor's two control lists and the measurements and checks their
 * dialogs need. The list box base class walks the rows through SeekItem and NextItem, which set
 * m_iterator, and then asks for the texts of that row. EdControlList maps a row to an index in the
 * system's object list, EdGroupControlList to an entry of its group. Neither caches its rows, so
 * changes elsewhere show at the next query. In the group's list, press, move and release share
 * m_held to turn a drag into swaps of neighbouring entries.
 */
#include "editor/control_lists.h"

#include "widgets/frame.h"
#include "widgets/system.h"

#include <algorithm>
#include <cmath>
#include <vector>

const char* ed_ShortClassName(const MeObject* object)
{
    const MeClass* descriptor = object ? object->GetClass() : nullptr;
    const char* name = descriptor ? descriptor->GetName() : nullptr;
    if (!name)
        return nullptr;
    // Skips two letters, so "MeFrame" gives "Frame". A name of exactly two letters gives an empty
    // text and a shorter one is returned whole, so the result stays within the string.
    return name[0] && name[1] ? name + 2 : name;
}

float ed_ControlNamesWidth(MeSystem* system, const MeClass* filter)
{
    float names = 0.0f, classes = 0.0f;
    for (uint32_t i = 0; system && i < system->Objects().GetControlCount(); ++i) {
        LoControlRef control = system->Objects().GetControl(i);
        // The class must be the very same descriptor: a class derived from the filter does not
        // pass. EdControlList tests the same way, so the measure covers the rows it shows.
        if (!control || (filter && control->GetClass() != filter))
            continue;
        names = std::fmax(names, LoControl::MeasureSystemText(system, control->GetNameText()));
        classes = std::fmax(classes, LoControl::MeasureSystemText(system, ed_ShortClassName(control.Get())));
    }
    // A row of two texts gives the name two thirds of it, less the gap
    // between the columns, and the class the last third.
    constexpr float kColumnGap = 4.0f;
    // With names 62 wide and classes 40, the name column asks for (62 + 4) * 1.5 = 99 and the
    // class column for 40 * 3 = 120, so the row takes 120. A filtered list shows no class column
    // and needs the names alone.
    return filter ? names : std::fmax((names + kColumnGap) * 1.5f, classes * 3.0f);
}

float ed_GroupNamesWidth(MeSystem* system)
{
    float names = 0.0f;
    for (uint32_t i = 0; system && i < system->Objects().GetGroupCount(); ++i)
        if (LoGroupRef group = system->Objects().GetGroup(i))
            names = std::fmax(names, LoControl::MeasureSystemText(system, group->GetNameText()));
    return names;
}

namespace {

const LoGroup* shownGroup(const LoControl* control)
{
    // Unlike the lists' filter, the cast also accepts classes derived from MeFrame. For null or
    // another kind of control the result is null.
    auto* frame = dynamic_cast<const MeFrame*>(control);
    return frame ? frame->GetGroup() : nullptr;
}

} // namespace

bool ed_WouldContainItself(const LoControl* control, const LoGroup* group)
{
    // The search starts from the group the control shows and looks for the target group, since a
    // loop arises when the target is already reachable from inside the control.
    return group && me_GroupReaches(shownGroup(control), group);
}

bool ed_GroupShows(const LoGroup* group, const LoControl* control)
{
    return control && me_GroupReaches(group, control);
}

// ---------------------------------------------------------------- EdControlList

EdControlList::EdControlList(MeSystem* system, float width, float height, const MeClass* filter)
    : LoListBox(system, width, height), m_filter(filter)
{
}

// Both kinds of list go through this mapping, and -1 stands for no such row.
int32_t EdControlList::loadedIndex(int32_t row)
{
    if (row < 0 || !m_system)
        return -1;
    const uint32_t count = m_system->Objects().GetControlCount();
    if (!m_filter)
        return uint32_t(row) < count ? row : -1;
    int32_t passed = 0;
    for (uint32_t i = 0; i < count; ++i) {
        LoControlRef control = m_system->Objects().GetControl(i);
        // passed advances on matching controls alone. If those at 1, 4 and 6 match, row 1 finds
        // passed at 0 for index 1, then at 1 for index 4, and returns 4.
        if (control && control->GetClass() == m_filter && passed++ == row)
            return int32_t(i);
    }
    return -1;
}

LoControlRef EdControlList::ControlAt(int32_t row)
{
    const int32_t index = loadedIndex(row);
    // loadedIndex answers -1 without a system, so m_system needs no test of its own here.
    return index >= 0 ? m_system->Objects().GetControl(uint32_t(index)) : LoControlRef();
}

LoControlRef EdControlList::GetSelectedControl() { return ControlAt(GetSelection()); }

void EdControlList::SelectControl(LoControlRef control)
{
    for (uint32_t i = 0; control && m_system && i < m_system->Objects().GetControlCount(); ++i)
        if (m_system->Objects().GetControl(i).Get() == control.Get()) {
            // The index serves as the row, which holds without a filter, where loadedIndex returns
            // the row unchanged.
            SetSelection(int32_t(i), false);
            return;
        }
}

bool EdControlList::SeekItem(int32_t row)
{
    // The row is stored even when it does not exist; the text methods then find no control and
    // return null. Starting from -1, the first NextItem lands on row 0.
    m_iterator = row;
    return loadedIndex(row) >= 0;
}

bool EdControlList::NextItem() { return SeekItem(m_iterator + 1); }

int32_t EdControlList::GetItemCount()
{
    if (!m_system)
        return 0;
    if (!m_filter)
        return int32_t(m_system->Objects().GetControlCount());
    int32_t count = 0;
    for (uint32_t i = 0; i < m_system->Objects().GetControlCount(); ++i) {
        LoControlRef control = m_system->Objects().GetControl(i);
        // This must stay the same test as in loadedIndex, or the count and the rows that can be
        // reached would differ.
        count += control && control->GetClass() == m_filter ? 1 : 0;
    }
    return count;
}

const char* EdControlList::GetItemText()
{
    // The system's list holds the control: its name outlives this call.
    LoControlRef control = ControlAt(m_iterator);
    return control ? control->GetNameText() : nullptr;
}

const char* EdControlList::GetItemSecondText()
{
    // All rows of a filtered list have the same class, so no second column is shown;
    // ed_ControlNamesWidth leaves it out as well.
    if (m_filter)
        return nullptr;
    LoControlRef control = ControlAt(m_iterator);
    return control ? ed_ShortClassName(control.Get()) : nullptr;
}

void EdControlList::OnMenuRelease(LoEntry*, MePoint point)
{
    if (LoControlRef control = ControlAt(RowAt(point)))
        control->OnMenuRelease(nullptr, MePoint{});
}

// ---------------------------------------------------------------- EdGroupControlList

EdGroupControlList::EdGroupControlList(MeSystem* system, float width, float height, LoGroupRef group)
    : LoListBox(system, width, height), m_group(std::move(group))
{
}

void EdGroupControlList::ReleaseReferences()
{
    LoListBox::ReleaseReferences();
    m_group.Clear();
}

void EdGroupControlList::SetGroup(LoGroupRef group)
{
    // Hover, drag and selection are row numbers or flags that belong to the old group. Left in
    // place, a drag begun there would reorder the new group's entries.
    m_group = std::move(group);
    ClearHover();
    m_held = false;
    SetSelection(-1, false);
}

LoControl* EdGroupControlList::controlAt(int32_t row)
{
    LoEntry* entry = m_group && row >= 0 ? m_group->GetControl(uint32_t(row)) : nullptr;
    return entry ? entry->control.Get() : nullptr;
}

LoEntry* EdGroupControlList::GetSelectedEntry()
{
    const int32_t row = GetSelection();
    return m_group && row >= 0 ? m_group->GetControl(uint32_t(row)) : nullptr;
}

void EdGroupControlList::SelectControl(LoControlRef control)
{
    // A control placed in the group more than once is selected at its first entry.
    for (uint32_t i = 0; m_group && control && i < m_group->GetCount(); ++i)
        if (controlAt(int32_t(i)) == control.Get()) {
            SetSelection(int32_t(i), true);
            return;
        }
}

bool EdGroupControlList::SeekItem(int32_t row)
{
    m_iterator = row;
    return row >= 0 && row < GetItemCount();
}

bool EdGroupControlList::NextItem() { return SeekItem(m_iterator + 1); }

int32_t EdGroupControlList::GetItemCount() { return m_group ? int32_t(m_group->GetCount()) : 0; }

const char* EdGroupControlList::GetItemText()
{
    LoControl* control = controlAt(m_iterator);
    return control ? control->GetNameText() : nullptr;
}

const char* EdGroupControlList::GetItemSecondText() { return ed_ShortClassName(controlAt(m_iterator)); }

bool EdGroupControlList::OnPress(LoEntry* entry, MePoint point, uint32_t data)
{
    const bool answer = LoListBox::OnPress(entry, point, data);
    // Set after the base class has handled the press, so that the selection tested is the one this
    // press leaves. A press the base class treats as a drag of its own does not start a reorder.
    m_held = data == 1 && !IsDragging() && GetSelection() >= 0;
    return answer;
}

bool EdGroupControlList::OnRelease(LoEntry* entry, MePoint point)
{
    m_held = false;
    return LoListBox::OnRelease(entry, point);
}

void EdGroupControlList::OnPointerOut(LoEntry* entry)
{
    m_held = false;
    LoListBox::OnPointerOut(entry);
}

void EdGroupControlList::OnPointerMove(LoEntry* entry, MePoint point)
{
    LoListBox::OnPointerMove(entry, point);
    // Read after the base class has seen the move, so it is the row now under the pointer. Off the
    // rows the entry stays where it last was.
    const int32_t under = GetHoverIndex();
    if (!m_held || !m_group || under < 0)
        return;
    // The dragged entry follows the pointer one swap at a time.
    while (GetSelection() > under) {
        // The selection follows the entry after each swap, so the next turn picks up the same one.
        // Dragging E from row 4 to row 1 turns A B C D E into A E B C D, and the others keep their
        // order.
        m_group->MoveUp(m_group->GetControl(uint32_t(GetSelection())));
        SetSelection(GetSelection() - 1, true);
    }
    // The test against 0 matters here: a selection of -1 is also less than the hovered row and
    // would be turned into a huge index.
    while (GetSelection() >= 0 && GetSelection() < under) {
        m_group->MoveDown(m_group->GetControl(uint32_t(GetSelection())));
        SetSelection(GetSelection() + 1, true);
    }
}

void EdGroupControlList::OnMenuRelease(LoEntry*, MePoint point)
{
    const int32_t row = RowAt(point);
    LoEntry* entry = m_group && row >= 0 ? m_group->GetControl(uint32_t(row)) : nullptr;
    if (!entry || !entry->control)
        return;
    // A reference of its own keeps the control alive should its handler take the entry out of the
    // group.
    LoControlRef control(entry->control);
    control->OnMenuRelease(entry, MePoint{});
}
