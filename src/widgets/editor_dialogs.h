// The seam to the widget editor's dialogs: one entry per dialog that the
// framework opens. The editor installs its own entries at start-up; until
// then each call is recorded (dialog, title, target), and the message dialog
// also writes its text and argument to the log as a warning.
#pragma once
#include "widgets/data_object.h"

#include <cstdint>
#include <string>
#include <vector>

class MeSystem;

struct MeEditorDialogs {
    // where: " in FILE" for a complaint about the widget file being read,
    // else empty.
    void (*message)(MeSystem* system, const char* text, const char* argument, const char* where) = nullptr;
    // A one-line text entry for a variable's value.
    void (*text)(MeSystem* system, DaObjectRef variable, const char* title) = nullptr;
    // Stores the variable chosen (or made) in *target. The owner is what
    // holds the field written (kept while the dialog is open), or none.
    void (*variable)(MeSystem* system, DaObjectRef* target, ObjectRef owner) = nullptr;
    void (*newVariable)(MeSystem* system, DaObjectRef* target, ObjectRef owner) = nullptr;
    void (*variableList)(MeSystem* system) = nullptr;
    // Add a new graphical to a list, an effect to a chain, an action to a list.
    void (*newGraphical)(MeSystem* system, ObjectRef* listHead, ObjectRef owner) = nullptr;
    void (*newEffect)(MeSystem* system, ObjectRef* chainHead, ObjectRef owner) = nullptr;
    void (*newAction)(MeSystem* system, void* actionList, ObjectRef owner) = nullptr;
    // An action's trigger: u8 category, u16 code.
    void (*event)(MeSystem* system, void* trigger, ObjectRef owner) = nullptr;
    void (*paintModes)(MeSystem* system, ObjectRef effect) = nullptr;
    void (*color)(MeSystem* system, float** colour, ObjectRef owner) = nullptr;
    void (*fonts)(MeSystem* system, ObjectRef textGraphical) = nullptr;
    void (*function)(MeSystem* system, ObjectRef* function, ObjectRef owner) = nullptr;
    void (*frameList)(MeSystem* system, ObjectRef* frame, ObjectRef owner) = nullptr;
    void (*groupList)(MeSystem* system, ObjectRef* group, ObjectRef owner) = nullptr;
    void (*firstControl)(MeSystem* system) = nullptr;
    void (*groupViewer)(MeSystem* system, ObjectRef firstControl) = nullptr;
};

// Installs the editor's entries (null: back to recording).
void me_SetEditorDialogs(const MeEditorDialogs* dialogs);

// Opening the dialogs.
// where (" in Main.control") follows the argument in the log line only.
void me_EdMessageDialog(MeSystem* system, const char* text, const char* argument, const char* where = nullptr);
void me_EdTextDialog(MeSystem* system, DaObjectRef variable, const char* title);
void me_EdVariableDialog(MeSystem* system, DaObjectRef* target, ObjectRef owner = ObjectRef());
void me_EdNewVariableDialog(MeSystem* system, DaObjectRef* target, ObjectRef owner = ObjectRef());
void me_EdVariableListDialog(MeSystem* system);
void me_EdNewGraphicalDialog(MeSystem* system, ObjectRef* listHead, ObjectRef owner = ObjectRef());
void me_EdNewEffectDialog(MeSystem* system, ObjectRef* chainHead, ObjectRef owner = ObjectRef());
void me_EdNewActionDialog(MeSystem* system, void* actionList, ObjectRef owner = ObjectRef());
void me_EdEventDialog(MeSystem* system, void* trigger, ObjectRef owner = ObjectRef());
void me_EdPaintModesDialog(MeSystem* system, ObjectRef effect);
void me_EdColorDialog(MeSystem* system, float** colour, ObjectRef owner = ObjectRef());
void me_EdFontsDialog(MeSystem* system, ObjectRef textGraphical);
void me_EdFunctionDialog(MeSystem* system, ObjectRef* function, ObjectRef owner = ObjectRef());
void me_EdFrameListDialog(MeSystem* system, ObjectRef* frame, ObjectRef owner = ObjectRef());
void me_EdGroupListDialog(MeSystem* system, ObjectRef* group, ObjectRef owner = ObjectRef());
void me_EdFirstControlDialog(MeSystem* system);
void me_EdGroupViewer(MeSystem* system, ObjectRef firstControl);

// One recorded call: the dialog's class name, its title (the message text
// for the message dialog), the argument text of the message dialog, and the
// object or field it works on (null when none).
struct MeDialogCall {
    std::string dialog;
    std::string title;
    std::string argument;
    MeSystem* system = nullptr;
    const void* target = nullptr;
};

// The recorded calls, oldest first; the record keeps the latest
// ME_DIALOG_RECORD_SIZE.
enum : uint32_t { ME_DIALOG_RECORD_SIZE = 256 };
const std::vector<MeDialogCall>& me_DialogCalls();
void me_ClearDialogCalls();
