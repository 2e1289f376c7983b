#include "widgets/editor_dialogs.h"

#include "foundation/error_reporter.h"

#include <utility>

namespace {

MeEditorDialogs g_dialogs;
std::vector<MeDialogCall> g_calls;

void record(const char* dialog, MeSystem* system, const char* title, const void* target,
            const char* argument = nullptr)
{
    if (g_calls.size() >= ME_DIALOG_RECORD_SIZE)
        g_calls.erase(g_calls.begin());
    g_calls.push_back({dialog, title ? title : "", argument ? argument : "", system, target});
}

} // namespace

void me_SetEditorDialogs(const MeEditorDialogs* dialogs) { g_dialogs = dialogs ? *dialogs : MeEditorDialogs{}; }

const std::vector<MeDialogCall>& me_DialogCalls() { return g_calls; }

void me_ClearDialogCalls() { g_calls.clear(); }

void me_EdMessageDialog(MeSystem* system, const char* text, const char* argument, const char* where)
{
    if (g_dialogs.message)
        return g_dialogs.message(system, text, argument, where ? where : "");
    record("EdMessageDialog", system, text, nullptr, argument);
    LOG_WARNING(text ? text : "", argument ? argument : "", where ? where : "");
}

namespace {

// The editor's entry when it installed one, else the record of the call.
template <class Entry, class... Args>
void open(Entry entry, const char* dialog, const char* title, const void* target, MeSystem* system,
          Args&&... arguments)
{
    if (entry)
        entry(system, std::forward<Args>(arguments)...);
    else
        record(dialog, system, title, target);
}

} // namespace

void me_EdTextDialog(MeSystem* system, DaObjectRef variable, const char* title)
{
    const void* target = variable.Get();
    open(g_dialogs.text, "EdTextDialog", title, target, system, std::move(variable), title);
}

void me_EdVariableDialog(MeSystem* system, DaObjectRef* target, ObjectRef owner)
{
    open(g_dialogs.variable, "EdVariableDialog", nullptr, target, system, target, std::move(owner));
}

void me_EdNewVariableDialog(MeSystem* system, DaObjectRef* target, ObjectRef owner)
{
    open(g_dialogs.newVariable, "EdNewVariableDialog", nullptr, target, system, target, std::move(owner));
}

void me_EdVariableListDialog(MeSystem* system)
{
    open(g_dialogs.variableList, "EdVariableListDialog", "Variable list", nullptr, system);
}

void me_EdNewGraphicalDialog(MeSystem* system, ObjectRef* listHead, ObjectRef owner)
{
    open(g_dialogs.newGraphical, "EdNewGraphicalDialog", nullptr, listHead, system, listHead, std::move(owner));
}

void me_EdNewEffectDialog(MeSystem* system, ObjectRef* chainHead, ObjectRef owner)
{
    open(g_dialogs.newEffect, "EdNewEffectDialog", nullptr, chainHead, system, chainHead, std::move(owner));
}

void me_EdNewActionDialog(MeSystem* system, void* actionList, ObjectRef owner)
{
    open(g_dialogs.newAction, "EdNewActionDialog", "Add new", actionList, system, actionList, std::move(owner));
}

void me_EdEventDialog(MeSystem* system, void* trigger, ObjectRef owner)
{
    open(g_dialogs.event, "EdEventDialog", "Event", trigger, system, trigger, std::move(owner));
}

void me_EdPaintModesDialog(MeSystem* system, ObjectRef effect)
{
    const void* target = effect.Get();
    open(g_dialogs.paintModes, "EdPaintModesDialog", nullptr, target, system, std::move(effect));
}

void me_EdColorDialog(MeSystem* system, float** colour, ObjectRef owner)
{
    open(g_dialogs.color, "EdColorDialog", nullptr, colour, system, colour, std::move(owner));
}

void me_EdFontsDialog(MeSystem* system, ObjectRef textGraphical)
{
    const void* target = textGraphical.Get();
    open(g_dialogs.fonts, "EdFontsDialog", nullptr, target, system, std::move(textGraphical));
}

void me_EdFunctionDialog(MeSystem* system, ObjectRef* function, ObjectRef owner)
{
    open(g_dialogs.function, "EdFunctionDialog", "Set Function", function, system, function, std::move(owner));
}

void me_EdFrameListDialog(MeSystem* system, ObjectRef* frame, ObjectRef owner)
{
    open(g_dialogs.frameList, "EdFrameListDialog", nullptr, frame, system, frame, std::move(owner));
}

void me_EdGroupListDialog(MeSystem* system, ObjectRef* group, ObjectRef owner)
{
    open(g_dialogs.groupList, "EdGroupListDialog", "Group list", group, system, group, std::move(owner));
}

void me_EdFirstControlDialog(MeSystem* system)
{
    open(g_dialogs.firstControl, "EdFirstControlDialog", "Set first control", nullptr, system);
}

void me_EdGroupViewer(MeSystem* system, ObjectRef firstControl)
{
    const void* target = firstControl.Get();
    open(g_dialogs.groupViewer, "EdGroupViewer", "GroupViewer", target, system, std::move(firstControl));
}
