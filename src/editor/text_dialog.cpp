/*
 * Runs a one-line text prompt that edits a copy of a variable's text and writes it back only on
 * Ok. The text is escaped on the way into the line and unescaped on the way out, so line breaks
 * survive a single-line box. Ok passes the typed line to the virtual CheckLine; a refusal opens a
 * message and leaves the prompt up, otherwise the variable is written, OnOk runs and the prompt
 * closes. The two group prompts pass no variable and do their work in OnOk.
 */
#include "editor/text_dialog.h"

#include "editor/message_dialog.h"
#include "widgets/edit_box.h"
#include "widgets/system.h"

#include <cstring>

// Backslashes are doubled so that the line can be turned back without doubt: a backslash followed
// by the letter n becomes two backslashes and n, which differs from the backslash and n of a real
// line break. Null gives an empty line.
std::string ed_EscapeLine(const char* text)
{
    std::string line;
    for (const char* c = text ? text : ""; *c; ++c) {
        if (*c == '\\')
            line += "\\\\";
        else if (*c == '\n')
            line += "\\n";
        else
            line += *c;
    }
    return line;
}

std::string ed_UnescapeLine(const char* line)
{
    std::string text;
    for (const char* c = line ? line : ""; *c; ++c) {
        // The doubled backslash is tested first and both characters are consumed, so two
        // backslashes and an n give a backslash and an n, not a line break. At a final single
        // backslash c[1] is the terminator, and the backslash is kept.
        if (*c == '\\' && c[1] == '\\') {
            text += '\\';
            ++c;
        } else if (*c == '\\' && c[1] == 'n') {
            text += '\n';
            ++c;
        } else {
            text += *c;
        }
    }
    return text;
}

namespace {

// A refused line: the title of the message that says why, when wanted.
bool refuse(std::string* error, const char* title)
{
    if (error)
        *error = title;
    return false;
}

} // namespace

bool ed_CheckFileName(const char* name, std::string* error)
{
    // A name of 63 characters passes, one of 64 is refused.
    if (MeObjects::IsPlainFileName(name) && std::strlen(name) <= ED_NAME_MAX)
        return true;
    return refuse(error, "Invalid name");
}

namespace {

// True when a loaded control other than the one named by nameVariable is
// called name.
bool controlNameTaken(MeSystem* system, const char* name, const DaObject* nameVariable)
{
    for (uint32_t i = 0; i < system->Objects().GetControlCount(); ++i) {
        LoControlRef control = system->Objects().GetControl(i);
        const char* other = control ? control->GetNameText() : nullptr;
        // Comparing the name variables by address leaves out the control being renamed, so Ok on
        // an unchanged name does not collide with itself.
        if (other && control->GetNameRef()->Get() != nameVariable && std::strcmp(other, name) == 0)
            return true;
    }
    return false;
}

bool groupNameTaken(MeSystem* system, const char* name, const DaObject* nameVariable)
{
    for (uint32_t i = 0; i < system->Objects().GetGroupCount(); ++i) {
        LoGroupRef group = system->Objects().GetGroup(i);
        const char* other = group ? group->GetNameText() : nullptr;
        if (other && group->GetNameRef()->Get() != nameVariable && std::strcmp(other, name) == 0)
            return true;
    }
    return false;
}

} // namespace

// ---------------------------------------------------------------- EdTextDialog

EdTextDialog::EdTextDialog(MeSystem* system, const char* title, DaObjectRef variable)
    : EdDialog(system, 150.0f, 50.0f, title), m_entry(new DaString(system)), m_variable(std::move(variable))
{
    const char* text = m_variable ? m_variable->GetText() : nullptr;
    // The box edits m_entry, a string of the dialog's own, so Cancel has nothing to restore in the
    // variable.
    if (text && m_entry)
        m_entry->SetFromText(ed_EscapeLine(text).c_str());
    const float w = GetClientWidth(), h = GetClientHeight();
    AddEditBox(nullptr, DaObjectRef(m_entry), w - 20.0f, 10.0f, 5.0f);
    AddButton(this, 30.0f, 20.0f, h - 15.0f, &EdTextDialog::OkPressed, "Ok");
    AddButton(this, 50.0f, w - 70.0f, h - 15.0f, &EdTextDialog::CancelPressed, "Cancel");
}

EdTextDialog::~EdTextDialog() = default;

void EdTextDialog::ReleaseReferences()
{
    EdDialog::ReleaseReferences();
    // Only this dialog's count goes: the variable may be the screen's own.
    m_variable.Clear();
}

void EdTextDialog::OnOk() {}
void EdTextDialog::OnCancel() {}

const char* EdTextDialog::GetLine()
{
    const char* line = m_entry ? m_entry->GetText() : nullptr;
    return line ? line : "";
}

// The title decides whether the line is a name: changing either title text where a prompt is
// opened turns these checks off.
bool EdTextDialog::CheckLine(const char* line, std::string* error)
{
    const std::string title = GetTitle();
    const bool control = title == "Control Name", group = title == "ControlGroup Name";
    if (!control && !group)
        return true;
    // The check runs on the unescaped text because that is what OkPressed stores.
    const std::string name = ed_UnescapeLine(line);
    if (!ed_CheckFileName(name.c_str(), error))
        return false;
    const bool taken = control ? controlNameTaken(GetSystem(), name.c_str(), m_variable.Get())
                               : groupNameTaken(GetSystem(), name.c_str(), m_variable.Get());
    return !taken || refuse(error, "Name in use");
}

// Both outcomes return true; only an accepted line reaches Close. The line is copied first, so the
// check, the message and the write all see the same text.
bool EdTextDialog::OkPressed(uint8_t)
{
    const std::string line = GetLine();
    if (std::string refused; !CheckLine(line.c_str(), &refused)) {
        me_OpenDialog<EdMessageDialog>(GetSystem(), refused.c_str(), line.c_str());
        return true;
    }
    if (m_variable)
        m_variable->SetFromText(ed_UnescapeLine(line.c_str()).c_str());
    OnOk();
    Close();
    return true;
}

bool EdTextDialog::CancelPressed(uint8_t)
{
    OnCancel();
    Close();
    return true;
}

// ---------------------------------------------------------------- the group prompts

EdNewGroupDialog::EdNewGroupDialog(MeSystem* system) : EdTextDialog(system, "New group", DaObjectRef())
{
    if (m_entry && system)
        m_entry->SetFromText(system->Objects().MakeDefaultName());
}

// An empty line passes here and OnOk then does nothing, so Ok on an empty prompt just closes it.
// The line must not be null, which GetLine ensures. No name variable is exempted, since the new
// group does not exist yet.
bool EdNewGroupDialog::CheckLine(const char* line, std::string* error)
{
    if (!*line)
        return true;
    if (!ed_CheckFileName(line, error))
        return false;
    return !groupNameTaken(GetSystem(), line, nullptr) || refuse(error, "Name in use");
}

void EdNewGroupDialog::OnOk()
{
    const std::string name = GetLine();
    MeSystem* system = GetSystem();
    if (name.empty() || !system)
        return;
    LoGroupRef group(new LoGroup(system));
    if (!group)
        return;
    // The group gets its name before it joins the system's list.
    group->SetName(system, name.c_str());
    system->Objects().AddGroup(group);
}

EdLoadGroupDialog::EdLoadGroupDialog(MeSystem* system) : EdTextDialog(system, "Load group", DaObjectRef()) {}

bool EdLoadGroupDialog::CheckLine(const char* line, std::string* error)
{
    return !*line || ed_CheckFileName(line, error);
}

void EdLoadGroupDialog::OnOk()
{
    const std::string name = GetLine();
    // The returned group is dropped; the call is made for the loading it does.
    if (!name.empty() && GetSystem())
        GetSystem()->Objects().FindGroup(name.c_str());
}
