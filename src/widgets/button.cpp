/*
 * Draws and steps one graphical for each of three controls, and turns input into action lists for
 * two of them. A button passes each event to its base first and then along its list. A toggle is
 * driven from two sides: a click or key goes through flip, which writes the variable and switches
 * at once, while Update compares the variable with the on value and switches when something else
 * changed it. Both meet in SwitchOn and SwitchOff, where m_state records the side last switched
 * to, so that one change runs its list once. Save and Load name their parts in the same order and
 * must be changed together.
 */
#include "widgets/button.h"

#include "widgets/popup_menu.h"
#include "widgets/system.h"

ME_DEFINE_CLASS(MeButton)
ME_DEFINE_CLASS(MeToggle)
ME_DEFINE_CLASS(MeVisual)

namespace {

const float kButtonWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};

// An empty reference counts as success, so a control without a graphical still updates normally.
bool stepGraphical(const GrObjectRef& graphical, float dt)
{
    // A second reference keeps the graphical alive through Step, even if the control's own
    // reference is replaced meanwhile.
    GrObjectRef hold(graphical);
    return !hold || hold->Step(0, dt);
}

} // namespace

// ---------------------------------------------------------------- MeButton

MeButton::MeButton(MeSystem* system, float width, float height, GrObjectRef graphical)
    : LoFocusable(system, width, height), m_graphical(std::move(graphical))
{
}

void MeButton::Draw(LoEntry*, MePoint position, const MeClipRect& clip, FxPainter* painter)
{
    DrawGraphical(m_graphical, MeClipRect{position.x, position.y, GetWidth(), GetHeight()}, kButtonWhite, clip, painter);
}

bool MeButton::Update(float dt, LoEntry*) { return stepGraphical(m_graphical, dt); }

void MeButton::ReleaseReferences()
{
    LoFocusable::ReleaseReferences();
    ObjectRef::ReleaseGraphic(&m_graphical);
    ObjectRef::ReleaseAction(&m_actions);
}

bool MeButton::Save(OutStream* stream)
{
    // The first part that fails stops the chain, so nothing after it is written.
    return LoFocusable::Save(stream) && SaveGraphical(stream, &m_graphical) && SaveActions(stream, &m_actions);
}

bool MeButton::Load(InStream* stream)
{
    return LoFocusable::Load(stream) && LoadGraphical(stream, &m_graphical) && LoadActions(stream, &m_actions);
}

void MeButton::BuildEditMenu(LoEntry* entry, MePopupMenu* menu, bool editable)
{
    LoFocusable::BuildEditMenu(entry, menu, editable);
    if (!menu)
        return;
    menu->AddItem(nullptr, GrObject::BuildListMenu(m_system, &m_graphical, "Graphical", ObjectRef(this)));
    menu->AddItem(nullptr, AcObject::BuildListMenu(m_system, &m_actions, "Action", ObjectRef(this)));
}

bool MeButton::HandleEvent(LoEntry* entry, MePoint point, MeEvent event, uint32_t data)
{
    if (event.category == ME_EVENT_PRESS && event.code == 1 && m_system)
        m_system->Cue("ButtonDown");
    // Handling the event or running an action may drop the last outside reference to this button;
    // members are still read afterwards, so it holds itself until the return.
    LoControlRef self(this);
    const bool answer = LoFocusable::HandleEvent(entry, point, event, data);
    // Taken after the base has handled the event, so a list changed there is the one that runs.
    // The local reference also keeps the head alive if an action replaces m_actions.
    AcObjectRef actions(m_actions);
    // The order of the tests matters: a disabled button never dispatches, and therefore cannot end
    // the screen either.
    if (actions && IsEnabled() && !AcObject::DispatchEvent(actions.Get(), m_system, entry, event) && m_system)
        m_system->Quit(0.0f);
    return answer;
}

// ---------------------------------------------------------------- MeToggle

MeToggle::MeToggle(MeSystem* system) : LoFocusable(system, 30.0f, 30.0f) {}

// A missing variable or on value reads as off; the off value is not consulted, so any text other
// than the on value is off too.
bool MeToggle::isOn() { return m_variable && m_onValue && m_variable->Equals(m_onValue.Get()); }

float MeToggle::GetHighlight()
{
    // A zero time step brings m_state up to date with the variable before it is read below. This
    // can run the on or off actions, so asking for the highlight is not a pure query.
    Update(0.0f, me_FindEntry(m_system, this));
    if (!IsEnabled())
        return 0.0f;
    return m_state == ME_TOGGLE_ON ? 3.0f : LoFocusable::GetHighlight();
}

void MeToggle::Draw(LoEntry*, MePoint position, const MeClipRect& clip, FxPainter* painter)
{
    // Works on a copy of the state, so the level set here does not leak into whatever the caller's
    // painter draws next. Disabled wins over on; a toggle that is off keeps the incoming level.
    GrPaintState state = painter ? painter->GetState() : GrPaintState();
    if (!IsEnabled())
        state.level = 0.0f;
    else if (m_state == ME_TOGGLE_ON)
        state.level = 4.0f;
    FxPainter adjusted(painter ? painter->chain : FxObjectRef(), state, painter ? painter->GetTarget() : nullptr);
    DrawGraphical(m_graphical, MeClipRect{position.x, position.y, GetWidth(), GetHeight()}, kButtonWhite, clip, &adjusted);
}

bool MeToggle::Update(float dt, LoEntry* entry)
{
    if (!LoFocusable::Update(dt, entry) || !stepGraphical(m_graphical, dt))
        return false;
    if (!m_variable)
        return true;
    // The unknown state differs from both sides, so the first update after a load runs a list.
    // With m_state 2 and a variable equal to the on value, SwitchOn sets 1 and runs the on
    // actions; the next update finds 1 and does nothing.
    if (isOn()) {
        if (m_state != ME_TOGGLE_ON)
            SwitchOn(entry);
    } else if (m_state != ME_TOGGLE_OFF) {
        SwitchOff(entry);
    }
    return true;
}

void MeToggle::ReleaseReferences()
{
    LoFocusable::ReleaseReferences();
    ObjectRef::ReleaseGraphic(&m_graphical);
    ObjectRef::ReleaseAction(&m_onActions);
    ObjectRef::ReleaseAction(&m_offActions);
    ObjectRef::ReleaseData(&m_variable);
    ObjectRef::ReleaseData(&m_onValue);
    ObjectRef::ReleaseData(&m_offValue);
}

bool MeToggle::Save(OutStream* stream)
{
    return LoFocusable::Save(stream) && SaveVariable(stream, &m_variable) && SaveVariable(stream, &m_offValue) &&
           SaveVariable(stream, &m_onValue) && SaveActions(stream, &m_onActions) &&
           SaveActions(stream, &m_offActions) && SaveGraphical(stream, &m_graphical);
}

bool MeToggle::Load(InStream* stream)
{
    // Forgets the side of the previous contents, so the next Update switches according to the
    // variable just loaded.
    m_state = ME_TOGGLE_UNKNOWN;
    return LoFocusable::Load(stream) && LoadVariable(stream, &m_variable) && LoadVariable(stream, &m_offValue) &&
           LoadVariable(stream, &m_onValue) && LoadActions(stream, &m_onActions) &&
           LoadActions(stream, &m_offActions) && LoadGraphical(stream, &m_graphical);
}

bool MeToggle::OnRelease(LoEntry* entry, MePoint)
{
    // A release after the pointer has left the toggle changes nothing, but still answers true.
    if (IsHovered())
        flip(entry);
    return true;
}

// Left or Right switch the toggle as a click does.
bool MeToggle::OnPressOther(uint16_t code, LoEntry* entry, MePoint, uint32_t)
{
    if (code != 4 && code != 6)
        return false;
    flip(entry);
    return true;
}

void MeToggle::flip(LoEntry* entry)
{
    if (!m_variable)
        return;
    // The actions run by the switch may release this toggle, so it is held until flip returns.
    LoControlRef self(this);
    if (isOn()) {
        // Without an off value there is no text to write, so the toggle stays on and no actions
        // run.
        if (m_offValue) {
            m_variable->SetFromText(m_offValue->GetText());
            SwitchOff(entry);
        }
    } else if (m_onValue) {
        // The variable is written before the switch, so the on actions already see the new value.
        m_variable->SetFromText(m_onValue->GetText());
        SwitchOn(entry);
    }
}

void MeToggle::SwitchOn(LoEntry* entry)
{
    // Set before the actions run: if one of them leads back into Update, the state already agrees
    // with the variable and the list is not started again.
    m_state = ME_TOGGLE_ON;
    AcObjectRef actions(m_onActions);
    // The event is made up to match the default trigger of an action, release with code 1; an
    // action with another trigger does not run here. Unlike in MeButton, a false answer is ignored
    // and does not end the screen.
    if (actions)
        AcObject::DispatchEvent(actions.Get(), m_system, entry, MeEvent{ME_EVENT_RELEASE, 1});
}

void MeToggle::SwitchOff(LoEntry* entry)
{
    m_state = ME_TOGGLE_OFF;
    AcObjectRef actions(m_offActions);
    if (actions)
        AcObject::DispatchEvent(actions.Get(), m_system, entry, MeEvent{ME_EVENT_RELEASE, 1});
}

void MeToggle::BuildEditMenu(LoEntry* entry, MePopupMenu* menu, bool editable)
{
    LoFocusable::BuildEditMenu(entry, menu, editable);
    if (!menu)
        return;
    // Each submenu gets a pointer to a member of this toggle, so a reference to the toggle goes
    // with it to keep that member valid.
    menu->AddItem(nullptr, GrObject::BuildListMenu(m_system, &m_graphical, "Graphical", ObjectRef(this)));
    menu->AddItem(nullptr, DaObject::BuildEditMenu(m_system, &m_variable, "Variable", ObjectRef(this)));
    menu->AddItem("Value", DaObject::BuildEditMenu(m_system, &m_onValue, "On", ObjectRef(this)));
    menu->AddItem("Value", DaObject::BuildEditMenu(m_system, &m_offValue, "Off", ObjectRef(this)));
    menu->AddItem(nullptr, AcObject::BuildListMenu(m_system, &m_onActions, "On Action", ObjectRef(this)));
    menu->AddItem(nullptr, AcObject::BuildListMenu(m_system, &m_offActions, "Off Action", ObjectRef(this)));
}

// ---------------------------------------------------------------- MeVisual

MeVisual::MeVisual(MeSystem* system) : LoControl(system, 30.0f, 30.0f) {}

MeVisual::MeVisual(MeSystem* system, float width, float height, GrObjectRef graphical)
    : LoControl(system, width, height), m_graphical(std::move(graphical))
{
}

void MeVisual::Draw(LoEntry*, MePoint position, const MeClipRect& clip, FxPainter* painter)
{
    DrawGraphical(m_graphical, MeClipRect{position.x, position.y, GetWidth(), GetHeight()}, kButtonWhite, clip, painter);
}

bool MeVisual::Update(float dt, LoEntry*) { return stepGraphical(m_graphical, dt); }

void MeVisual::ReleaseReferences()
{
    LoControl::ReleaseReferences();
    ObjectRef::ReleaseGraphic(&m_graphical);
}

bool MeVisual::Save(OutStream* stream) { return LoControl::Save(stream) && SaveGraphical(stream, &m_graphical); }

bool MeVisual::Load(InStream* stream) { return LoControl::Load(stream) && LoadGraphical(stream, &m_graphical); }

void MeVisual::BuildEditMenu(LoEntry* entry, MePopupMenu* menu, bool editable)
{
    LoControl::BuildEditMenu(entry, menu, editable);
    if (menu)
        menu->AddItem(nullptr, GrObject::BuildListMenu(m_system, &m_graphical, "Graphical", ObjectRef(this)));
}

// Taken by value and moved in, so the caller chooses between sharing its reference and giving it
// up; an empty one leaves the control with nothing to step.
void MeVisual::SetGraphical(GrObjectRef graphical) { m_graphical = std::move(graphical); }
