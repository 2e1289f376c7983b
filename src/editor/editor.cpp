#include "editor/editor.h"

#include "editor/action_dialogs.h"
#include "editor/message_dialog.h"
#include "editor/text_dialog.h"
#include "editor/variable_dialogs.h"
#include "foundation/error_reporter.h"
#include "widgets/editor_dialogs.h"
#include "widgets/system.h"

namespace {

void openMessage(MeSystem* system, const char* text, const char* argument)
{
    // The log keeps every message, also those no screen can show.
    LOG_WARNING(text ? text : "", argument ? argument : "");
    if (system && system->GetActiveGroup())
        me_OpenDialog<EdMessageDialog>(system, text, argument);
}

void openText(MeSystem* system, DaObjectRef variable, const char* title)
{
    me_OpenDialog<EdTextDialog>(system, title ? title : "Edit value of unknown name", std::move(variable));
}

void openVariable(MeSystem* system, DaObjectRef* target, ObjectRef owner)
{
    me_OpenDialog<EdVariableDialog>(system, target, std::move(owner));
}

void openNewVariable(MeSystem* system, DaObjectRef* target, ObjectRef owner)
{
    me_OpenDialog<EdNewVariableDialog>(system, target, std::move(owner));
}

void openVariableList(MeSystem* system) { me_OpenDialog<EdVariableListDialog>(system); }

void openNewAction(MeSystem* system, void* list, ObjectRef owner)
{
    me_OpenDialog<EdNewActionDialog>(system, static_cast<AcObjectRef*>(list), std::move(owner));
}

void openEvent(MeSystem* system, void* trigger, ObjectRef owner)
{
    me_OpenDialog<EdEventDialog>(system, static_cast<AcTrigger*>(trigger), std::move(owner));
}

} // namespace

void ed_InstallDialogs()
{
    MeEditorDialogs dialogs;
    dialogs.message = openMessage;
    dialogs.text = openText;
    dialogs.variable = openVariable;
    dialogs.newVariable = openNewVariable;
    dialogs.variableList = openVariableList;
    dialogs.newAction = openNewAction;
    dialogs.event = openEvent;
    me_SetEditorDialogs(&dialogs);
}
