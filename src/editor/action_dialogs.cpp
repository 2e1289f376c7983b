/*
 * Builds two small modal forms over data owned elsewhere: one creates an action and links it into
 * a list, the other edits a trigger. The trigger form works on a private copy that its type list
 * and key field both point to, so a change in one shows in the other without a message between
 * them. Only Ok copies the result back to the target. The key field records input while it holds
 * the pointer capture, which a click starts and a later event ends.
 */
#include "editor/action_dialogs.h"

#include "editor/variable_dialogs.h"
#include "widgets/system.h"

namespace {

// Indexed by event category, and the type list uses the same index as its row, so the order here
// must follow the ME_EVENT_ values.
const char* const kCategoryNames[] = {
    "No event",
    "Button press",
    "Button release",
    "Button release outside",
    "Unicode press",
    "Unicode release",
    "Unicode release outside",
    "Pointer in",
    "Pointer out",
    "Pointer move",
    "Show",
    "Hide",
    "Quit",
    "Disable",
    "Enable",
};
constexpr int32_t kCategoryCount = int32_t(sizeof(kCategoryNames) / sizeof(kCategoryNames[0]));

// Button codes start at 1, so code 1 is entry 0 ("Select") and code 14 is entry 13 ("Backspace").
const char* const kButtonNames[] = {
    "Select", "Cancel", "Edit",    "Left",      "Up",     "Right",  "Down",
    "Home",   "End",    "Page up", "Page down", "Insert", "Delete", "Backspace",
};

// The range test relies on the press, release and release-outside constants lying next to each
// other in that order.
bool isButtonCategory(uint8_t category) { return category >= ME_EVENT_PRESS && category <= ME_EVENT_RELEASE_OUTSIDE; }
bool isCharCategory(uint8_t category)
{
    return category >= ME_EVENT_CHAR_PRESS && category <= ME_EVENT_CHAR_RELEASE_OUTSIDE;
}

} // namespace

const char* ed_EventCategoryName(uint32_t category)
{
    // The unsigned compare also turns away a negative value cast by a caller, which arrives as a
    // huge number.
    return category < uint32_t(kCategoryCount) ? kCategoryNames[category] : "ERROR";
}

const char* ed_ButtonCodeName(uint32_t code) { return code >= 1 && code <= 14 ? kButtonNames[code - 1] : "<Unknown>"; }

// ---------------------------------------------------------------- New action

EdNewActionDialog::EdNewActionDialog(MeSystem* system, AcObjectRef* head, ObjectRef owner)
    : EdDialog(system, WidthForNames(system, ed_ClassNamesWidth(system, ME_KIND_ACTION), 120.0f), 130.0f, "New action"),
      m_head(head), m_owner(std::move(owner))
{
    const float w = GetClientWidth(), h = GetClientHeight();
    // The list ends 20 units above the client's bottom edge (5 down, h - 25 high), which leaves
    // the row at h - 15 free for the buttons.
    m_classes = LoControlRef(new EdClassList(system, w - 10.0f, h - 25.0f, ME_KIND_ACTION));
    AddControl(m_classes, 5.0f, 5.0f);
    AddButton(this, 30.0f, 5.0f, h - 15.0f, &EdNewActionDialog::ButtonPressed, "Ok", uint8_t(1));
    AddButton(this, 50.0f, w - 55.0f, h - 15.0f, &EdNewActionDialog::ButtonPressed, "Cancel", uint8_t(0));
}

void EdNewActionDialog::ReleaseReferences()
{
    EdDialog::ReleaseReferences();
    m_classes.Clear();
    m_owner.Clear();
}

EdClassList* EdNewActionDialog::GetClassList() const { return static_cast<EdClassList*>(m_classes.Get()); }

bool EdNewActionDialog::ButtonPressed(uint8_t ok)
{
    if (ok) {
        MeClass* chosen = GetClassList() ? GetClassList()->GetSelectedClass() : nullptr;
        // Ok with no class selected leaves the dialog open, since the return comes before Close().
        if (!chosen)
            return true;
        ObjectRef made;
        chosen->Create(&made, GetSystem());
        AcObjectRef action(std::move(made));
        // The new action takes the old head as its next before the head is replaced; the other way
        // round it would link to itself and the rest of the list would be lost. When no action was
        // made, the list stays as it was and the dialog still closes.
        if (action && m_head) {
            *action->GetNextRef() = *m_head;
            *m_head = action;
        }
    }
    Close();
    return true;
}

// ---------------------------------------------------------------- Event

EdEventDialog::EdEventDialog(MeSystem* system, AcTrigger* trigger, ObjectRef owner)
    : EdDialog(system, 150.0f, 170.0f, "Event"), m_target(trigger), m_owner(std::move(owner))
{
    // Edits go to this copy, so closing without Ok leaves the action's trigger untouched.
    if (trigger)
        m_working = *trigger;
    const float w = GetClientWidth(), h = GetClientHeight();
    AddLabel("Type", w, 5.0f, 5.0f);
    auto* list = new EdEventTypeList(system, w - 10.0f, h - 70.0f, &m_working);
    LoControlRef hold(list);
    AddControl(hold, 5.0f, 20.0f);
    if (list)
        list->SetSelection(m_working.category, true);
    AddLabel("Data", w, 5.0f, h - 45.0f);
    AddControl(LoControlRef(new EdKeyField(system, w - 10.0f, ControlHeight(), &m_working)), 5.0f, h - 30.0f);
    AddButton(this, 30.0f, 5.0f, h - 15.0f, &EdEventDialog::ButtonPressed, "Ok", uint8_t(1));
    AddButton(this, 50.0f, w - 55.0f, h - 15.0f, &EdEventDialog::ButtonPressed, "Cancel", uint8_t(0));
}

void EdEventDialog::ReleaseReferences()
{
    EdDialog::ReleaseReferences();
    m_owner.Clear();
}

bool EdEventDialog::ButtonPressed(uint8_t ok)
{
    if (ok && m_target)
        *m_target = m_working;
    Close();
    return true;
}

EdEventTypeList::EdEventTypeList(MeSystem* system, float width, float height, AcTrigger* working)
    : LoListBox(system, width, height), m_working(working)
{
}

bool EdEventTypeList::SeekItem(int32_t row)
{
    // The row is stored even when it is out of range; the result alone tells the caller whether it
    // may be used. From the initial -1, the first NextItem() lands on row 0.
    m_iterator = row;
    return row >= 0 && row < kCategoryCount;
}

bool EdEventTypeList::NextItem() { return SeekItem(m_iterator + 1); }
int32_t EdEventTypeList::GetItemCount() { return kCategoryCount; }
const char* EdEventTypeList::GetItemText()
{
    return m_iterator >= 0 ? ed_EventCategoryName(uint32_t(m_iterator)) : nullptr;
}

void EdEventTypeList::OnSelectionChanged(int32_t)
{
    // A cleared selection (negative) keeps the last category and code.
    if (!m_working || GetSelection() < 0)
        return;
    m_working->category = uint8_t(GetSelection());
    // A button code and a character code share this field but mean different things, so the old
    // one can't carry over to the new category. A button category then shows "<Unknown>" until a
    // key is recorded.
    m_working->code = 0;
}

// ---------------------------------------------------------------- the key field

EdKeyField::EdKeyField(MeSystem* system, float width, float height, AcTrigger* working)
    : LoFocusable(system, width, height), m_working(working)
{
}

// The buffer must hold two chars. Button names come from the static table and leave it unused,
// while a character is written into it, so that result lasts only as long as the caller's buffer.
const char* EdKeyField::GetShownText(char* buffer)
{
    if (!m_working)
        return nullptr;
    if (isButtonCategory(m_working->category))
        return ed_ButtonCodeName(m_working->code);
    if (isCharCategory(m_working->category)) {
        // Only the low byte is shown: code 0x41 gives "A", and so does 0x141, though the trigger
        // keeps the full code.
        buffer[0] = char(m_working->code & 0xFF);
        buffer[1] = 0;
        return buffer;
    }
    return nullptr;
}

void EdKeyField::Draw(LoEntry*, MePoint position, const MeClipRect& clip, FxPainter*)
{
    const MeClipRect box{position.x, position.y, GetWidth(), GetHeight()};
    char buffer[2];
    const char* text = GetShownText(buffer);
    // Null means the category takes no code. A character code of 0 is an empty string instead, so
    // it still gets the lighter box.
    if (!text) {
        DrawRect(box, clip, 0.2f, 1.0f);
        return;
    }
    const bool captured = IsCaptured();
    DrawRect(box, clip, captured ? 0.8f : 0.5f, 1.0f);
    DrawText(text, position, clip, captured ? 1.0f : 0.8f);
}

bool EdKeyField::OnRelease(LoEntry*, MePoint)
{
    // Capture starts only for categories that take a code; for the others there would be nothing
    // to record.
    if (m_working && (isButtonCategory(m_working->category) || isCharCategory(m_working->category)))
        CapturePointer();
    return true;
}

bool EdKeyField::HandleEvent(LoEntry* entry, MePoint point, MeEvent event, uint32_t data)
{
    if (!IsCaptured() || !m_working)
        return LoFocusable::HandleEvent(entry, point, event, data);
    // A press is what gets recorded even when the trigger is for a release, as the three button
    // categories share one set of codes. A press of the wrong kind, such as a character for a
    // button category, changes nothing and keeps the capture.
    if (event.category == ME_EVENT_PRESS) {
        if (isButtonCategory(m_working->category))
            m_working->code = event.code;
    } else if (event.category == ME_EVENT_CHAR_PRESS) {
        if (isCharCategory(m_working->category))
            m_working->code = event.code;
    } else if (event.category < ME_EVENT_POINTER_IN || event.category > ME_EVENT_POINTER_MOVE) {
        // The system follows every release with a pointer move: only the
        // release that ends the press (or any other event) ends the capture.
        ReleasePointer();
    }
    // While captured, every event counts as handled, so none goes on to the base class.
    return true;
}
