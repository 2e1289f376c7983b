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

void me_EdMessageDialog(MeSystem* system, const char* text, const char* argument)
{
    if (g_dialogs.message)
        return g_dialogs.message(system, text, argument);
    record("EdMessageDialog", system, text, nullptr, argument);
    LOG_WARNING(text ? text : "", argument ? argument : "");
}

void me_EdTextDialog(MeSystem* system, DaObjectRef variable, const char* title)
{
    if (g_dialogs.text)
        return g_dialogs.text(system, std::move(variable), title);
    record("EdTextDialog", system, title, variable.Get());
}

void me_EdVariableDialog(MeSystem* system, DaObjectRef* target)
{
    if (g_dialogs.variable)
        return g_dialogs.variable(system, target);
    record("EdVariableDialog", system, nullptr, target);
}

void me_EdNewVariableDialog(MeSystem* system, DaObjectRef* target)
{
    if (g_dialogs.newVariable)
        return g_dialogs.newVariable(system, target);
    record("EdNewVariableDialog", system, nullptr, target);
}

void me_EdVariableListDialog(MeSystem* system)
{
    if (g_dialogs.variableList)
        return g_dialogs.variableList(system);
    record("EdVariableListDialog", system, "Variable list", nullptr);
}

void me_EdNewGraphicalDialog(MeSystem* system, ObjectRef* listHead)
{
    if (g_dialogs.newGraphical)
        return g_dialogs.newGraphical(system, listHead);
    record("EdNewGraphicalDialog", system, nullptr, listHead);
}

void me_EdNewEffectDialog(MeSystem* system, ObjectRef* chainHead)
{
    if (g_dialogs.newEffect)
        return g_dialogs.newEffect(system, chainHead);
    record("EdNewEffectDialog", system, nullptr, chainHead);
}

void me_EdNewActionDialog(MeSystem* system, void* actionList)
{
    if (g_dialogs.newAction)
        return g_dialogs.newAction(system, actionList);
    record("EdNewActionDialog", system, "Add new", actionList);
}

void me_EdEventDialog(MeSystem* system, void* trigger)
{
    if (g_dialogs.event)
        return g_dialogs.event(system, trigger);
    record("EdEventDialog", system, "Event", trigger);
}

void me_EdPaintModesDialog(MeSystem* system, ObjectRef effect)
{
    if (g_dialogs.paintModes)
        return g_dialogs.paintModes(system, std::move(effect));
    record("EdPaintModesDialog", system, nullptr, effect.Get());
}

void me_EdColorDialog(MeSystem* system, float** colour)
{
    if (g_dialogs.color)
        return g_dialogs.color(system, colour);
    record("EdColorDialog", system, nullptr, colour);
}

void me_EdFontsDialog(MeSystem* system, ObjectRef textGraphical)
{
    if (g_dialogs.fonts)
        return g_dialogs.fonts(system, std::move(textGraphical));
    record("EdFontsDialog", system, nullptr, textGraphical.Get());
}

void me_EdFunctionDialog(MeSystem* system, ObjectRef* function)
{
    if (g_dialogs.function)
        return g_dialogs.function(system, function);
    record("EdFunctionDialog", system, "Set Function", function);
}

void me_EdFrameListDialog(MeSystem* system, ObjectRef* frame)
{
    if (g_dialogs.frameList)
        return g_dialogs.frameList(system, frame);
    record("EdFrameListDialog", system, nullptr, frame);
}

void me_EdGroupListDialog(MeSystem* system, ObjectRef* group)
{
    if (g_dialogs.groupList)
        return g_dialogs.groupList(system, group);
    record("EdGroupListDialog", system, "Group list", group);
}

void me_EdFirstControlDialog(MeSystem* system)
{
    if (g_dialogs.firstControl)
        return g_dialogs.firstControl(system);
    record("EdFirstControlDialog", system, "Set first control", nullptr);
}

void me_EdGroupViewer(MeSystem* system, ObjectRef firstControl)
{
    if (g_dialogs.groupViewer)
        return g_dialogs.groupViewer(system, std::move(firstControl));
    record("EdGroupViewer", system, "GroupViewer", firstControl.Get());
}
