// Actions that put a yes/no question in front of an action list: the
// question's yes button runs the list, its no button only closes. The
// variable form asks only while its variable is non-zero and otherwise runs
// the list at once. A message action tells what was done, with one button
// that closes it.
#pragma once
#include "widgets/action.h"

class AcOpenDialog : public AcObject {
public:
    explicit AcOpenDialog(MeSystem* system = nullptr);

    ME_DECLARE_CLASS();

    void ReleaseReferences() override;
    // The title and the text by class name, then the yes list.
    bool Save(OutStream* stream) override;
    bool Load(InStream* stream, MeSystem* system) override;
    // Opens the question (200 x 120); true also when it could not be made.
    bool Run(MeSystem* system, LoEntry* position) override;
    // "Event", "Yes action", "Title", "Text".
    void BuildEditMenu(MeSystem* system, MeMenuItem* menu) override;

    AcObjectRef* GetYesRef() { return &m_yes; }
    DaObjectRef* GetTitleRef() { return &m_title; }
    DaObjectRef* GetTextRef() { return &m_text; }

protected:
    void Ask(MeSystem* system);

private:
    AcObjectRef m_yes;
    DaObjectRef m_title;
    DaObjectRef m_text;
};

class AcOpenDialogVariable : public AcOpenDialog {
public:
    explicit AcOpenDialogVariable(MeSystem* system = nullptr);

    ME_DECLARE_CLASS();

    void ReleaseReferences() override;
    // The question's record, then the variable by class name.
    bool Save(OutStream* stream) override;
    bool Load(InStream* stream, MeSystem* system) override;
    // Asks while the variable is set and not 0; else offers the yes list
    // this action's own trigger at once (false when the list says false).
    bool Run(MeSystem* system, LoEntry* position) override;
    // The question's entries, then "Variable".
    void BuildEditMenu(MeSystem* system, MeMenuItem* menu) override;

    DaObjectRef* GetVariableRef() { return &m_variable; }

private:
    DaObjectRef m_variable;
};

class AcShowMessage : public AcObject {
public:
    explicit AcShowMessage(MeSystem* system = nullptr);

    ME_DECLARE_CLASS();

    void ReleaseReferences() override;
    // The title and the text by class name.
    bool Save(OutStream* stream) override;
    bool Load(InStream* stream, MeSystem* system) override;
    // Opens the message (300 x 120); true also when it could not be made.
    bool Run(MeSystem* system, LoEntry* position) override;
    // "Event", "Title", "Text".
    void BuildEditMenu(MeSystem* system, MeMenuItem* menu) override;

    DaObjectRef* GetTitleRef() { return &m_title; }
    DaObjectRef* GetTextRef() { return &m_text; }

private:
    DaObjectRef m_title;
    DaObjectRef m_text;
};
