/*
 * Connects the widget framework to the editor's dialogs without the framework naming their
 * classes. ed_InstallDialogs fills a table with the functions above it and hands it to the
 * framework, so it has to run before a widget asks for a dialog. An opener turns the loosely typed
 * arguments of the table into what its dialog's constructor takes. Where a dialog writes through a
 * plain pointer, the owner travels with it to keep the target alive.
 */
#include "editor/editor.h"

#include "editor/action_dialogs.h"
#include "editor/colour_dialog.h"
#include "editor/control_dialogs.h"
#include "editor/group_dialogs.h"
#include "editor/message_dialog.h"
#include "editor/picker_dialogs.h"
#include "editor/text_dialog.h"
#include "editor/variable_dialogs.h"
#include "foundation/error_reporter.h"
#include "widgets/editor_dialogs.h"
#include "widgets/frame.h"
#include "widgets/system.h"

namespace {

void openMessage(MeSystem* system, const char* text, const char* argument, const char* where)
{
    // The log keeps every message with the file it is about, also those no
    // screen can show.
    LOG_WARNING(text ? text : "", argument ? argument : "", where ? where : "");
    // A file's complaint is the editor's business: over the player's game
    // (which reads the game's own copy in its place) the log has it.
    const bool aboutFile = where && *where;
    // A message without a file needs just an active group to appear over. One about a file also
    // needs the system to be in editing mode; during play it ends in the log.
    if (system && system->GetActiveGroup() && (!aboutFile || system->IsEditing()))
        me_OpenDialog<EdMessageDialog>(system, text, argument);
}

void openText(MeSystem* system, DaObjectRef variable, const char* title)
{
    // The title falls back to a fixed text, as the caller may not know the variable's name.
    me_OpenDialog<EdTextDialog>(system, title ? title : "Edit value of unknown name", std::move(variable));
}

void openVariable(MeSystem* system, DaObjectRef* target, ObjectRef owner)
{
    // target is the address of a reference inside owner. The dialog may write there long after
    // this call returns, hence the owner handed on with it.
    me_OpenDialog<EdVariableDialog>(system, target, std::move(owner));
}

void openNewVariable(MeSystem* system, DaObjectRef* target, ObjectRef owner)
{
    me_OpenDialog<EdNewVariableDialog>(system, target, std::move(owner));
}

void openVariableList(MeSystem* system) { me_OpenDialog<EdVariableListDialog>(system); }

void openNewAction(MeSystem* system, void* list, ObjectRef owner)
{
    // The cast from void* checks nothing: the caller has to pass the address of an AcObjectRef.
    me_OpenDialog<EdNewActionDialog>(system, static_cast<AcObjectRef*>(list), std::move(owner));
}

void openEvent(MeSystem* system, void* trigger, ObjectRef owner)
{
    // The same holds here, with an AcTrigger as the object required.
    me_OpenDialog<EdEventDialog>(system, static_cast<AcTrigger*>(trigger), std::move(owner));
}

void openNewGraphical(MeSystem* system, ObjectRef* list, ObjectRef owner)
{
    // A cast down from the base reference, also unchecked at run time: list has to be a
    // GrObjectRef in fact, not a plain ObjectRef.
    me_OpenDialog<EdNewGraphicalDialog>(system, static_cast<GrObjectRef*>(list), std::move(owner));
}

void openNewEffect(MeSystem* system, ObjectRef* chain, ObjectRef owner)
{
    me_OpenDialog<EdNewEffectDialog>(system, static_cast<FxObjectRef*>(chain), std::move(owner));
}

void openPaintModes(MeSystem* system, ObjectRef effect)
{
    // The effect itself is passed, not the address of a reference to it, so its own reference
    // keeps it alive and no separate owner is needed.
    me_OpenDialog<EdPaintModesDialog>(system, FxObjectRef(std::move(effect)));
}

void openColor(MeSystem* system, float** colour, ObjectRef owner)
{
    // The address of the effect's colour pointer is passed, not the colour, because the dialog
    // redirects that pointer while it is open.
    me_OpenDialog<EdColorDialog>(system, colour, std::move(owner));
}

void openFonts(MeSystem* system, ObjectRef text) { me_OpenDialog<EdFontsDialog>(system, GrObjectRef(std::move(text))); }

void openFunction(MeSystem* system, ObjectRef* function, ObjectRef owner)
{
    me_OpenDialog<EdFunctionDialog>(system, function, std::move(owner));
}

void openFrameList(MeSystem* system, ObjectRef* frame, ObjectRef owner)
{
    me_OpenDialog<EdFrameListDialog>(system, frame, std::move(owner));
}

void openGroupList(MeSystem* system, ObjectRef* group, ObjectRef owner)
{
    me_OpenDialog<EdGroupListDialog>(system, static_cast<LoGroupRef*>(group), std::move(owner));
}

void openFirstControl(MeSystem* system) { me_OpenDialog<EdFirstControlDialog>(system); }

// The viewer starts on what the screen shows: the root frame's group.
void openGroupViewer(MeSystem* system, ObjectRef first)
{
    // Holds the control while its group is read and passed on. If it is not a frame, the viewer
    // opens with an empty group reference but still gets the control.
    LoControlRef control(std::move(first));
    auto* frame = dynamic_cast<MeFrame*>(control.Get());
    me_OpenDialog<EdGroupViewer>(system, LoGroupRef(frame ? frame->GetGroup() : nullptr), control);
}

} // namespace

void ed_InstallDialogs()
{
    // A further dialog needs its opener assigned here as well as a field in the table.
    MeEditorDialogs dialogs;
    dialogs.message = openMessage;
    dialogs.text = openText;
    dialogs.variable = openVariable;
    dialogs.newVariable = openNewVariable;
    dialogs.variableList = openVariableList;
    dialogs.newAction = openNewAction;
    dialogs.event = openEvent;
    dialogs.newGraphical = openNewGraphical;
    dialogs.newEffect = openNewEffect;
    dialogs.paintModes = openPaintModes;
    dialogs.color = openColor;
    dialogs.fonts = openFonts;
    dialogs.function = openFunction;
    dialogs.frameList = openFrameList;
    dialogs.groupList = openGroupList;
    dialogs.firstControl = openFirstControl;
    dialogs.groupViewer = openGroupViewer;
    me_SetEditorDialogs(&dialogs);
}
