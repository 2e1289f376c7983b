// The editor's one-line text prompt over a variable, and the two prompts
// whose line is a command argument ("New group", "Load group").
#pragma once
#include "editor/editor_dialog.h"
#include "widgets/data_string.h"

#include <string>

enum : uint32_t {
    ED_NAME_MAX = 63, // characters of a name that becomes a file name and loads back
};

// The line shows a backslash as two and a line break as backslash and "n";
// ed_UnescapeLine turns both back (any other backslash stays as it is).
std::string ed_EscapeLine(const char* text);
std::string ed_UnescapeLine(const char* line);

// What a name that becomes a file name must be: B3's plain file name of at
// most ED_NAME_MAX characters. False when it is not, with the message title
// ("Invalid name") in *error when given.
bool ed_CheckFileName(const char* name, std::string* error);

class EdTextDialog : public EdDialog {
public:
    // The variable may be empty; its text starts the line.
    EdTextDialog(MeSystem* system, const char* title, DaObjectRef variable);
    ~EdTextDialog() override;
    uint32_t GetSize() const override { return sizeof(*this); }
    void ReleaseReferences() override;

    // After Ok wrote the variable; before Cancel closes.
    virtual void OnOk();
    virtual void OnCancel();
    // True when Ok may go on with the line; false with the title of the
    // message that refuses it in *error (the prompt stays open). Names of
    // controls and groups are checked by their titles.
    virtual bool CheckLine(const char* line, std::string* error);

    bool OkPressed(uint8_t argument);
    bool CancelPressed(uint8_t argument);
    const char* GetTraceClass() override { return "EdTextDialog"; }

    // The line as typed.
    const char* GetLine();
    DaObject* GetVariable() const { return m_variable.Get(); }

protected:
    DaStringRef m_entry;

private:
    DaObjectRef m_variable;
};

// Adds an empty group of the typed name ("default" and a free number to
// start with).
class EdNewGroupDialog : public EdTextDialog {
public:
    explicit EdNewGroupDialog(MeSystem* system);
    uint32_t GetSize() const override { return sizeof(*this); }
    void OnOk() override;
    bool CheckLine(const char* line, std::string* error) override;
    const char* GetTraceClass() override { return "EdNewGroupDialog"; }
};

// Loads the group of the typed name (the system reports one not found).
class EdLoadGroupDialog : public EdTextDialog {
public:
    explicit EdLoadGroupDialog(MeSystem* system);
    uint32_t GetSize() const override { return sizeof(*this); }
    void OnOk() override;
    bool CheckLine(const char* line, std::string* error) override;
    const char* GetTraceClass() override { return "EdLoadGroupDialog"; }
};
