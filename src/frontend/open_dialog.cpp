/*
 * Runs menu actions that open dialogs: a question whose yes button starts an action list, and a
 * message that only informs. Both question forms share one routine to open the dialog; the
 * variable form first tests its variable and may send its own trigger straight to the list
 * instead. Opening a dialog does not wait for the answer, so Run returns before the player has
 * chosen. Save and Load must handle the same fields in the same order, base class first.
 */
#include "frontend/open_dialog.h"

#include "foundation/error_reporter.h"
#include "frontend/game_dialog.h"
#include "widgets/popup_menu.h"

ME_DEFINE_CLASS(AcOpenDialog)
ME_DEFINE_CLASS(AcOpenDialogVariable)
ME_DEFINE_CLASS(AcShowMessage)

AcOpenDialog::AcOpenDialog(MeSystem* system) : AcObject(system) {}

void AcOpenDialog::ReleaseReferences()
{
    AcObject::ReleaseReferences();
    ObjectRef::ReleaseAction(&m_yes);
    ObjectRef::ReleaseData(&m_title);
    ObjectRef::ReleaseData(&m_text);
}

// The && chain stops at the first failed write, so a false result can leave a partial record in
// the stream.
bool AcOpenDialog::Save(OutStream* stream)
{
    return AcObject::Save(stream) && DaObject::SaveByName(stream, &m_title) && DaObject::SaveByName(stream, &m_text) &&
           AcObject::SaveActionList(stream, &m_yes);
}

// Reads in Save's order: base record, title, text, yes list. When a later read fails, the fields
// already read are not reset here.
bool AcOpenDialog::Load(InStream* stream, MeSystem* system)
{
    return AcObject::Load(stream, system) && DaObject::LoadByName(stream, &m_title, system) &&
           DaObject::LoadByName(stream, &m_text, system) && AcObject::LoadActionList(stream, &m_yes, system);
}

// Returns nothing: a question that fails to open leaves only a warning in the log, and the yes
// list is not run in its place.
void AcOpenDialog::Ask(MeSystem* system)
{
    // The yes list runs later, from the question's button. Its 200 units
    // widen to a title that needs more.
    const float width = GameDialog::WidthToHold(system, m_title, 200.0f);
    if (!me_OpenDialog<GameQuestionDialog>(system, width, 120.0f, m_title, m_text, m_yes))
        LOG_WARNING("AcOpenDialog::Run: the question could not be shown");
}

bool AcOpenDialog::Run(MeSystem* system, LoEntry*)
{
    Ask(system);
    return true;
}

void AcOpenDialog::BuildEditMenu(MeSystem* system, MeMenuItem* menu)
{
    AcObject::BuildEditMenu(system, menu);
    MeMenuItem::AddPath(&menu->firstChild, nullptr, AcObject::BuildListMenu(system, &m_yes, "Yes action"));
    MeMenuItem::AddPath(&menu->firstChild, nullptr, DaObject::BuildEditMenu(system, &m_title, "Title"));
    MeMenuItem::AddPath(&menu->firstChild, nullptr, DaObject::BuildEditMenu(system, &m_text, "Text"));
}

AcOpenDialogVariable::AcOpenDialogVariable(MeSystem* system) : AcOpenDialog(system) {}

void AcOpenDialogVariable::ReleaseReferences()
{
    AcOpenDialog::ReleaseReferences();
    ObjectRef::ReleaseData(&m_variable);
}

// The variable comes after the whole base record, so a field added to AcOpenDialog's record shifts
// it too.
bool AcOpenDialogVariable::Save(OutStream* stream)
{
    return AcOpenDialog::Save(stream) && DaObject::SaveByName(stream, &m_variable);
}

bool AcOpenDialogVariable::Load(InStream* stream, MeSystem* system)
{
    return AcOpenDialog::Load(stream, system) && DaObject::LoadByName(stream, &m_variable, system);
}

// A variable of 1 or -0.5 opens the question; 0, or no variable at all, goes straight to the yes
// list. With no list either, nothing happens and the result is true.
bool AcOpenDialogVariable::Run(MeSystem* system, LoEntry* position)
{
    DaObjectRef variable(m_variable);
    if (variable && variable->GetFloat() != 0.0f) {
        Ask(system);
        return true;
    }
    AcObjectRef yes(*GetYesRef());
    // Run is not handed the event that started it, so the event for the list is rebuilt from this
    // action's trigger.
    const AcTrigger trigger = *GetTrigger();
    return !yes || AcObject::DispatchEvent(yes.Get(), system, position, MeEvent{trigger.category, trigger.code});
}

void AcOpenDialogVariable::BuildEditMenu(MeSystem* system, MeMenuItem* menu)
{
    AcOpenDialog::BuildEditMenu(system, menu);
    MeMenuItem::AddPath(&menu->firstChild, nullptr, DaObject::BuildEditMenu(system, &m_variable, "Variable"));
}

AcShowMessage::AcShowMessage(MeSystem* system) : AcObject(system) {}

void AcShowMessage::ReleaseReferences()
{
    AcObject::ReleaseReferences();
    ObjectRef::ReleaseData(&m_title);
    ObjectRef::ReleaseData(&m_text);
}

bool AcShowMessage::Save(OutStream* stream)
{
    return AcObject::Save(stream) && DaObject::SaveByName(stream, &m_title) && DaObject::SaveByName(stream, &m_text);
}

bool AcShowMessage::Load(InStream* stream, MeSystem* system)
{
    return AcObject::Load(stream, system) && DaObject::LoadByName(stream, &m_title, system) &&
           DaObject::LoadByName(stream, &m_text, system);
}

bool AcShowMessage::Run(MeSystem* system, LoEntry*)
{
    // Either the record or its text may be null; both cases end as an empty string for the dialog.
    const char* title = m_title ? m_title->GetText() : nullptr;
    const char* text = m_text ? m_text->GetText() : nullptr;
    if (!me_OpenDialog<GameMessageDialog>(system, title ? title : "", text ? text : ""))
        LOG_WARNING("AcShowMessage::Run: the message could not be shown");
    return true;
}

void AcShowMessage::BuildEditMenu(MeSystem* system, MeMenuItem* menu)
{
    AcObject::BuildEditMenu(system, menu);
    MeMenuItem::AddPath(&menu->firstChild, nullptr, DaObject::BuildEditMenu(system, &m_title, "Title"));
    MeMenuItem::AddPath(&menu->firstChild, nullptr, DaObject::BuildEditMenu(system, &m_text, "Text"));
}
