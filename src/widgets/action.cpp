/*
 * Carries out what a screen does in response to events: call a function, quit, scroll a frame,
 * change a frame's group, or drag an entry. Actions form a list chained through m_next;
 * DispatchEvent offers an event to each in turn, OnEvent compares it with the trigger and calls
 * Run, and a false result ends the walk. SaveActionList and LoadActionList store a list as class
 * names, each followed by that class's own fields. References are stored by name, and a name that
 * finds nothing is kept beside the empty reference so that the next save writes it again. The edit
 * menus change the same fields in place.
 */
#include "widgets/action.h"

#include "widgets/data_numeric.h"
#include "widgets/editor_dialogs.h"
#include "widgets/frame.h"
#include "widgets/popup_menu.h"
#include "widgets/record_io.h"
#include "widgets/system.h"

#include <cstring>
#include <string>
#include <vector>

ME_DEFINE_CLASS(AcObject)
ME_DEFINE_CLASS(AcCallFunction)
ME_DEFINE_CLASS(AcQuit)
ME_DEFINE_CLASS(AcScrollFrame)
ME_DEFINE_CLASS(AcSetGroup)
ME_DEFINE_CLASS(AcSetVariable)
ME_DEFINE_CLASS(AcMove)

namespace {

// A u8 length and the bytes: a longer name would not read back as written.
bool writeName(OutStream* stream, const char* name)
{
    // A null name goes out as a lone zero byte, which readName gives back as an empty string. A
    // length of 256 would wrap to 0 in the byte and leave the reader out of step, hence the limit.
    const size_t length = name ? std::strlen(name) : 0;
    return length <= 255 && me_PutByte(stream, uint8_t(length)) && me_WriteBytes(stream, name, uint32_t(length));
}

// The buffer must hold 256 bytes: a length byte of 255 puts the terminator at name[255]. The
// terminator is added here because writeName stores only the characters.
bool readName(InStream* stream, char* name)
{
    uint8_t length = 0;
    if (!me_GetByte(stream, &length) || !me_ReadBytes(stream, name, length))
        return false;
    name[length] = 0;
    return true;
}

// What the screen has under the name, else the name as the file gave it:
// a save writes back what was read, so a name this program does not know
// survives an edit of the screen.
const char* nameOrKept(const char* known, const std::string& kept)
{
    // The result may point into kept, so it is good only until that string changes. With neither
    // name it is null, which writeName stores as an empty name.
    return known ? known : kept.empty() ? nullptr : kept.c_str();
}

// The name is kept whenever the reference stays empty; it is dropped when
// the name was resolved.
std::string keepUnresolved(bool resolved, const char* name) { return resolved ? std::string() : std::string(name); }

// An empty name means no frame and passes without a message. A control of another class is
// reported and dropped, because frameOf casts without a check.
LoControlRef loadFrame(MeSystem* system, const char* name)
{
    if (!system || !*name)
        return LoControlRef();
    LoControlRef control = system->Objects().LoadControl(name);
    if (control && !dynamic_cast<MeFrame*>(control.Get())) {
        system->ShowMessage("Not a frame", name);
        return LoControlRef();
    }
    return control;
}

// Relies on the reference holding a frame or nothing; loadFrame tests the class of what it loads.
// An empty reference gives null, which the Run methods test for.
MeFrame* frameOf(const LoControlRef& control) { return static_cast<MeFrame*>(control.Get()); }

// "Target frame": the editor's list of frames chooses the action's frame.
void addTargetFrame(MeMenuItem* menu, AcObject* action, MeSystem* system, LoControlRef* frame, std::string* kept)
{
    // The command captures raw pointers to two fields of the action, so the action must still
    // exist when the command runs.
    MeMenuItem::AddPath(&menu->firstChild, nullptr,
                        me_MenuCommand("Target frame", ObjectRef(action), [system, frame, action, kept] {
                            kept->clear();
                            me_EdFrameListDialog(system, frame, ObjectRef(action));
                        }));
}

} // namespace

// Empties the references of each action even when someone else still holds that action. The local
// hold keeps the chain in existence past the Clear, so the caller's reference is already empty by
// the time the actions can be destroyed.
void ObjectRef::ReleaseAction(MeTypedRef<AcObject>* reference)
{
    if (!reference || !reference->Get())
        return;
    // Every action of the list lets go of what it holds, in a loop.
    AcObjectRef hold(*reference);
    for (AcObject* action = hold.Get(); action; action = action->GetNextRef()->Get())
        action->ReleaseReferences();
    reference->Clear();
}

// ---------------------------------------------------------------- AcObject

AcObject::AcObject(MeSystem*) {}

// Takes the chain apart in a loop; left to the members, each destructor would call the next one
// and a long list could exhaust the stack. For A, B, C: A's destructor takes B, moves C out of it,
// and B dies with an empty m_next; then C follows. The loop stops at an action with another
// holder, whose tail stays intact.
AcObject::~AcObject()
{
    AcObjectRef rest = std::move(m_next);
    while (rest && rest->GetCount() == 1) {
        AcObjectRef after = std::move(rest->m_next);
        rest = std::move(after);
    }
}

void AcObject::ReleaseReferences() {}

// Writes nothing, so a class that keeps this version has a record of its class name alone, and its
// Load must read nothing either. The trigger is not stored here.
bool AcObject::Save(OutStream*) { return true; }

bool AcObject::Load(InStream*, MeSystem*) { return true; }

// True means that the list goes on, so an event meant for another trigger counts as success.
bool AcObject::OnEvent(MeSystem* system, LoEntry* position, MeEvent event)
{
    if (event.category != m_trigger.category || event.code != m_trigger.code)
        return true;
    return Run(system, position);
}

bool AcObject::Run(MeSystem*, LoEntry*) { return true; }

void AcObject::BuildEditMenu(MeSystem* system, MeMenuItem* menu)
{
    MeMenuItem::AddPath(&menu->firstChild, nullptr, me_MenuCommand("Event", ObjectRef(this), [this, system] {
        me_EdEventDialog(system, &m_trigger, ObjectRef(this));
    }));
}

bool AcObject::DispatchEvent(AcObject* list, MeSystem* system, LoEntry* position, MeEvent event)
{
    // Each action is held while it runs: a function may drop the list.
    for (AcObjectRef action(list); action;) {
        if (!action->OnEvent(system, position, event))
            return false;
        // The next action is read only after this one has run, so a change to the chain behind it
        // takes effect in this walk. It is copied first because assigning to action may destroy
        // the very object whose next reference is being read.
        AcObjectRef next(*action->GetNextRef());
        action = std::move(next);
    }
    return true;
}

// Unlike DispatchEvent this asks for no event: each action runs whatever its trigger, until one
// returns false.
bool AcObject::RunAll(AcObject* list, MeSystem* system, LoEntry* position)
{
    for (AcObjectRef action(list); action;) {
        if (!action->Run(system, position))
            return false;
        AcObjectRef next(*action->GetNextRef());
        action = std::move(next);
    }
    return true;
}

// Two actions give name, fields, name, fields, 0; an empty or null list gives just the 0. On
// failure, what was already written stays in the stream.
bool AcObject::SaveActionList(OutStream* stream, AcObjectRef* list)
{
    // An action may hold a list of its own: the nesting is bounded like every
    // other nesting of records, so what is written can be read again.
    MeRecordDepth depth;
    if (!depth.ok())
        return false;
    for (AcObject* action = list ? list->Get() : nullptr; action; action = action->m_next.Get()) {
        const MeClass* descriptor = action->GetClass();
        if (!descriptor || !me_WriteClassName(stream, descriptor->GetName()) || !action->Save(stream))
            return false;
    }
    return me_PutByte(stream, 0);
}

// The old list is released before anything is read, so a failed load leaves the list empty, not as
// it was.
bool AcObject::LoadActionList(InStream* stream, AcObjectRef* list, MeSystem* system)
{
    if (!list)
        return false;
    ObjectRef::ReleaseAction(list);
    // A list inside an action inside a list...: bounded, or a damaged file
    // nesting thousands deep would run the stack out.
    MeRecordDepth depth;
    if (!depth.ok())
        return false;
    // Points at the slot to fill: first the list itself, then the m_next of the action just read.
    // This keeps the order of the file without a search for the tail.
    AcObjectRef* into = list;
    for (;;) {
        char name[ME_CLASS_NAME_SIZE];
        uint8_t length = 0;
        bool ok = me_ReadClassName(stream, name, &length);
        if (ok && length == 0)
            return true;
        // A record carries no length, so the fields of an unknown class cannot be skipped to reach
        // the next name. The whole list is given up instead.
        MeClass* descriptor = ok ? MeClass::Find(name, ME_KIND_ACTION) : nullptr;
        if (ok && !descriptor)
            me_ShowMessage(system, "Unknown action class", name);
        if (descriptor) {
            ObjectRef made;
            descriptor->Create(&made, system);
            *into = AcObjectRef(std::move(made));
            ok = into->Get() && into->Get()->Load(stream, system);
        }
        if (!ok || !descriptor) {
            // What follows a broken record is not a record.
            ObjectRef::ReleaseAction(list);
            return false;
        }
        into = &into->Get()->m_next;
        into->Clear();
    }
}

// The commands keep the raw list pointer, so the object that contains the list must outlast the
// menu. The entries show the list as it was when the menu was built.
MeMenuItem* AcObject::BuildListMenu(MeSystem* system, AcObjectRef* list, const char* title, ObjectRef owner)
{
    MeMenuItem* menu = me_MenuSubmenu(title);
    if (!menu)
        return nullptr;
    MeMenuItem::AddPath(&menu->firstChild, nullptr, me_MenuCommand("Add new", owner, [system, list, owner] {
        me_EdNewActionDialog(system, list, owner);
    }));
    for (AcObject* action = list ? list->Get() : nullptr; action; action = action->m_next.Get()) {
        const MeClass* descriptor = action->GetClass();
        MeMenuItem* sub = MeMenuItem::AddPath(&menu->firstChild, nullptr,
                                              me_MenuSubmenu(descriptor ? descriptor->GetName() : "AcObject"));
        // An action whose submenu could not be made is left out; the others are still listed.
        if (!sub)
            continue;
        MeMenuItem::AddPath(&sub->firstChild, nullptr, me_MenuCommand("Remove this", ObjectRef(action), [list, action] {
            me_RemoveFromList(list, action, [](AcObject* a) { return a->GetNextRef(); });
        }));
        action->BuildEditMenu(system, sub);
    }
    return menu;
}

// ---------------------------------------------------------------- AcCallFunction

AcCallFunction::AcCallFunction(MeSystem* system, ObjectRef function) : AcObject(system), m_function(std::move(function))
{
}

void AcCallFunction::ReleaseReferences() { ObjectRef::ReleaseFunction(&m_function); }

bool AcCallFunction::Save(OutStream* stream)
{
    MeFunction* function = GetFunction();
    return writeName(stream, nameOrKept(function ? function->GetName() : nullptr, m_keptName));
}

bool AcCallFunction::Load(InStream* stream, MeSystem* system)
{
    char name[ME_CLASS_NAME_SIZE];
    if (!readName(stream, name))
        return false;
    // A function that is not found does not fail the load, which would cost the whole list. If the
    // name "Start" is unknown, m_function stays empty, m_keptName holds "Start", and Save writes
    // "Start" again. Without a system nothing is looked up, and the name is kept without a
    // message.
    m_function = system && *name ? system->Objects().FindFunction(name) : ObjectRef();
    m_keptName = keepUnresolved(m_function || !*name, name);
    // The button does nothing until a program with that function reads it.
    if (system && !m_keptName.empty())
        system->ShowMessage("Unknown function", name);
    return true;
}

bool AcCallFunction::Run(MeSystem*, LoEntry*)
{
    // The call may release the list and with it m_function, so a reference of its own keeps the
    // function until Call returns. Call's result decides whether the list goes on; with no
    // function it does.
    ObjectRef hold(m_function);
    auto* function = static_cast<MeFunction*>(hold.Get());
    return function ? function->Call() : true;
}

void AcCallFunction::BuildEditMenu(MeSystem* system, MeMenuItem* menu)
{
    AcObject::BuildEditMenu(system, menu);
    MeMenuItem::AddPath(&menu->firstChild, nullptr, me_MenuCommand("Set Function", ObjectRef(this), [this, system] {
        // Whoever sets the function here replaces the unknown one.
        m_keptName.clear();
        me_EdFunctionDialog(system, &m_function, ObjectRef(this));
    }));
}

// ---------------------------------------------------------------- AcQuit

AcQuit::AcQuit(MeSystem* system, float delay) : AcObject(system), m_delay(delay) {}

bool AcQuit::Run(MeSystem* system, LoEntry*)
{
    if (system)
        system->Quit(m_delay);
    return true;
}

// ---------------------------------------------------------------- AcScrollFrame

AcScrollFrame::AcScrollFrame(MeSystem* system) : AcObject(system) {}

AcScrollFrame::AcScrollFrame(MeSystem* system, MeFrame* frame, uint32_t direction, float step, float end)
    : AcObject(system), m_frame(frame), m_direction(direction), m_step(step), m_end(end)
{
}

void AcScrollFrame::ReleaseReferences() { m_frame.Clear(); }

bool AcScrollFrame::Save(OutStream* stream)
{
    const char* name = nameOrKept(m_frame ? m_frame->GetNameText() : nullptr, m_keptFrame);
    return writeName(stream, name) && me_PutByte(stream, uint8_t(m_direction)) && me_WriteF32(stream, m_step) &&
           me_WriteF32(stream, m_end);
}

bool AcScrollFrame::Load(InStream* stream, MeSystem* system)
{
    char name[ME_CLASS_NAME_SIZE];
    uint8_t direction = 0;
    if (!readName(stream, name) || !me_GetByte(stream, &direction))
        return false;
    m_frame = loadFrame(system, name);
    m_keptFrame = keepUnresolved(m_frame || !*name, name);
    // The record holds no trigger, so it is derived from the direction: scrolling to the
    // highlighted item answers the show event, any other value a press with code 1. An unknown
    // direction loads too, and Run then does nothing.
    m_direction = direction;
    *GetTrigger() = direction == AC_SCROLL_TO_HIGHLIGHTED ? AcTrigger{ME_EVENT_SHOW, 0} : AcTrigger{ME_EVENT_PRESS, 1};
    return me_ReadF32(stream, &m_step) && me_ReadF32(stream, &m_end);
}

bool AcScrollFrame::Run(MeSystem*, LoEntry*)
{
    MeFrame* frame = frameOf(m_frame);
    if (!frame)
        return true;
    if (m_direction == AC_SCROLL_TO_HIGHLIGHTED) {
        frame->ScrollToHighlighted();
        return true;
    }
    MePoint scroll = frame->GetScroll();
    // A reference into scroll, so the other axis goes back to SetScroll unchanged. An unknown
    // direction binds to y, but the next test returns before it is used.
    float& value = m_direction == AC_SCROLL_HORIZONTAL ? scroll.x : scroll.y;
    if (m_direction != AC_SCROLL_HORIZONTAL && m_direction != AC_SCROLL_VERTICAL)
        return true;
    value += m_step;
    // The end value is a limit in the direction of the step. Step 20, end 100: from 90 the sum is
    // 110 and becomes 100. Step -20, end 0: from 10 the sum is -10 and becomes 0. A step of zero
    // takes the second test, so a position below the end jumps straight to it.
    if (m_step > 0.0f ? value > m_end : value < m_end)
        value = m_end;
    frame->SetScroll(scroll.x, scroll.y);
    return true;
}

void AcScrollFrame::BuildEditMenu(MeSystem* system, MeMenuItem* menu)
{
    AcObject::BuildEditMenu(system, menu);
    MeMenuItem** level = &menu->firstChild;
    const ObjectRef self(this);
    addTargetFrame(menu, this, system, &m_frame, &m_keptFrame);
    const char* names[] = {"Horizontal", "Vertical", "To highest eventlevel"};
    // The index itself is stored as the direction, so the order of the names must match the
    // AC_SCROLL_ values that Run compares.
    for (uint32_t direction = 0; direction < 3; ++direction)
        MeMenuItem::AddPath(level, "Scroll direction",
                            me_MenuCommand(names[direction], self, [this, direction] { m_direction = direction; }));
    MeMenuItem::AddPath(level, nullptr, me_MenuCommand("Scroll value", self, [this, system] {
                            me_EdTextDialog(system, DaObjectRef(new DaFloat(system, &m_step)), "Scroll value");
                        }));
    MeMenuItem::AddPath(level, nullptr, me_MenuCommand("End value", self, [this, system] {
                            me_EdTextDialog(system, DaObjectRef(new DaFloat(system, &m_end)), "End value");
                        }));
}

// ---------------------------------------------------------------- AcSetGroup

AcSetGroup::AcSetGroup(MeSystem* system) : AcObject(system) {}

AcSetGroup::AcSetGroup(MeSystem* system, MeFrame* frame, LoGroup* group, bool useStack, bool standardIn,
                       bool standardOut)
    : AcObject(system), m_frame(frame), m_group(group), m_useStack(useStack ? 1 : 0),
      m_timeIn(standardIn ? kStandardTime : 0.0f), m_timeOut(standardOut ? kStandardTime : 0.0f)
{
}

void AcSetGroup::ReleaseReferences()
{
    m_frame.Clear();
    m_group.Clear();
}

bool AcSetGroup::Save(OutStream* stream)
{
    const char* frame = nameOrKept(m_frame ? m_frame->GetNameText() : nullptr, m_keptFrame);
    if (!writeName(stream, frame) || !me_PutByte(stream, m_useStack))
        return false;
    // With the stack in use the record ends after the flag. Load stops at the same point, and the
    // two must stay in step or the next class name is read from the wrong place.
    if (m_useStack)
        return true;
    const char* group = nameOrKept(m_group ? m_group->GetNameText() : nullptr, m_keptGroup);
    // -1 stands for the standard time.
    return writeName(stream, group) && me_WriteF32(stream, m_timeIn == 0.0f ? 0.0f : -1.0f) &&
           me_WriteF32(stream, m_timeOut == 0.0f ? 0.0f : -1.0f);
}

bool AcSetGroup::Load(InStream* stream, MeSystem* system)
{
    char name[ME_CLASS_NAME_SIZE];
    uint8_t useStack = 0;
    if (!readName(stream, name) || !me_GetByte(stream, &useStack))
        return false;
    m_frame = loadFrame(system, name);
    m_keptFrame = keepUnresolved(m_frame || !*name, name);
    m_useStack = useStack ? 1 : 0;
    // Cleared before the early return, so an action loaded a second time does not keep its former
    // group when the new record uses the stack.
    m_group.Clear();
    m_keptGroup.clear();
    if (m_useStack)
        return true;
    float timeIn = 0.0f, timeOut = 0.0f;
    if (!readName(stream, name) || !me_ReadF32(stream, &timeIn) || !me_ReadF32(stream, &timeOut))
        return false;
    if (*name && system)
        m_group = system->Objects().LoadGroup(name);
    m_keptGroup = keepUnresolved(m_group || !*name, name);
    // Only zero or not zero counts: the -1 that Save writes, and any other nonzero number, become
    // kStandardTime.
    m_timeIn = timeIn == 0.0f ? 0.0f : kStandardTime;
    m_timeOut = timeOut == 0.0f ? 0.0f : kStandardTime;
    return true;
}

bool AcSetGroup::Run(MeSystem*, LoEntry*)
{
    MeFrame* frame = frameOf(m_frame);
    if (!frame)
        return true;
    // Changing the group may drop this action and its m_frame, so the frame is held until the call
    // returns.
    LoControlRef hold(m_frame);
    if (m_useStack)
        frame->PopGroup(m_timeIn, m_timeOut);
    else
        frame->SetGroup(m_group, m_timeIn, m_timeOut, true);
    return true;
}

void AcSetGroup::BuildEditMenu(MeSystem* system, MeMenuItem* menu)
{
    AcObject::BuildEditMenu(system, menu);
    MeMenuItem** level = &menu->firstChild;
    const ObjectRef self(this);
    addTargetFrame(menu, this, system, &m_frame, &m_keptFrame);
    // The three commands exclude one another: choosing the stack empties the group, and the other
    // two clear the flag, which Run tests first. An empty group with the flag clear means that the
    // frame is set to no group.
    MeMenuItem::AddPath(level, "Target Group", me_MenuCommand("Browse", self, [this, system] {
                            m_useStack = 0;
                            m_keptGroup.clear();
                            me_EdGroupListDialog(system, &m_group, ObjectRef(this));
                        }));
    MeMenuItem::AddPath(level, "Target Group", me_MenuCommand("Use frame group stack", self, [this] {
                            m_group.Clear();
                            m_keptGroup.clear();
                            m_useStack = 1;
                        }));
    MeMenuItem::AddPath(level, "Target Group", me_MenuCommand("Use no group", self, [this] {
                            m_group.Clear();
                            m_keptGroup.clear();
                            m_useStack = 0;
                        }));
    // Each command captures the pointer by value, so it still sets its own field after the loop
    // has moved on.
    for (float* time : {&m_timeIn, &m_timeOut}) {
        const char* path = time == &m_timeIn ? "Time in" : "Time out";
        MeMenuItem::AddPath(level, path, me_MenuCommand("Standard", self, [time] { *time = kStandardTime; }));
        MeMenuItem::AddPath(level, path, me_MenuCommand("Zero", self, [time] { *time = 0.0f; }));
        MeMenuItem::AddPath(level, path, me_MenuCommand("Set new time", self, [system] {
                                me_ShowMessage(system, "Not implemented", "");
                            }));
    }
}

// ---------------------------------------------------------------- AcSetVariable

AcSetVariable::AcSetVariable(MeSystem* system) : AcObject(system) {}

void AcSetVariable::ReleaseReferences() { ObjectRef::ReleaseData(&m_variable); }

// ---------------------------------------------------------------- AcMove

AcMove::AcMove(MeSystem* system, LoControl* target) : AcObject(system), m_target(target) {}

void AcMove::ReleaseReferences() { m_target.Clear(); }

// Replaces the trigger test of the base class: a drag needs press, move and release, not one
// event. It returns true in each case, so the actions after it in the list still get the event.
bool AcMove::OnEvent(MeSystem* system, LoEntry* position, MeEvent event)
{
    if (!system)
        return true;
    if (event.category == ME_EVENT_PRESS && event.code == 1) {
        // A second press during a drag must not reset the last position, or the movement since
        // then would be lost.
        if (!m_dragging) {
            m_lastX = system->Input().GetPointerX();
            m_lastY = system->Input().GetPointerY();
        }
        m_dragging = 1;
    } else if ((event.category == ME_EVENT_RELEASE || event.category == ME_EVENT_RELEASE_OUTSIDE) && event.code == 1) {
        m_dragging = 0;
    } else if (event.category == ME_EVENT_POINTER_MOVE && m_dragging) {
        // The target's entry is looked up each time: it may have left its
        // group, and then it is left alone.
        LoEntry* moved = m_target ? me_FindEntry(system, m_target.Get()) : position;
        // Only the movement since the last event is added. After a press at (100, 50), a move to
        // (110, 45) adds 10 to x and takes 5 from y; a further move to (112, 45) adds just 2 to x.
        const float x = system->Input().GetPointerX(), y = system->Input().GetPointerY();
        if (moved) {
            moved->x += x - m_lastX;
            moved->y += y - m_lastY;
        }
        // Updated even when no entry was moved, so an entry that comes back during the drag does
        // not jump by the distance covered meanwhile.
        m_lastX = x;
        m_lastY = y;
    }
    return true;
}
