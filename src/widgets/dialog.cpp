/*
 * Dialogs place themselves while they are being constructed, and me_AdoptDialog then checks
 * whether that worked: a placed dialog is traced open and returned, any other is released and null
 * comes back. The trace lines go to one sink shared by all dialogs. m_traceName is set with the
 * open line and cleared with the close line, so a dialog that is closed and later destroyed
 * reports its end once.
 */
#include "widgets/dialog.h"

#include "foundation/error_reporter.h"
#include "widgets/system.h"

#include <string>

namespace {

MeDialogTraceSink g_trace = nullptr;

} // namespace

void me_SetDialogTrace(MeDialogTraceSink sink) { g_trace = sink; }

MeDialog::MeDialog(MeSystem* system, float width, float height)
    : MeFrame(system, width, height, LoGroupRef(new LoGroup(system)))
{
    AddToActiveFrame(this, -1.0f, -1.0f, true);
}

MeDialog::~MeDialog() { traceClose(); }

void MeDialog::BuildEditMenu(LoEntry*, MePopupMenu* menu, bool)
{
    if (m_system && menu)
        m_system->BuildEditMenu(menu);
}

void MeDialog::Close()
{
    // Traced first, because LoControl::Close may destroy this dialog.
    traceClose();
    LoControl::Close();
}

LoEntry* MeDialog::AddControl(LoControlRef control, float x, float y)
{
    LoGroup* group = GetIncoming() ? GetIncoming() : GetGroup();
    return group ? group->AddControl(control.Get(), x, y) : nullptr;
}

LoEntry* MeDialog::GetPlacement() const
{
    LoGroup* group = m_system ? m_system->GetActiveGroup() : nullptr;
    return group ? group->FindEntry(this) : nullptr;
}

void MeDialog::traceOpen()
{
    // Called from me_AdoptDialog rather than the constructor, where the virtual GetTrace calls
    // would still reach MeDialog's own answers.
    const char* name = GetTraceClass();
    if (!g_trace || !name || m_traceName)
        return;
    // The copy serves the close line: in the destructor the derived class's GetTraceClass can no
    // longer be reached.
    m_traceName = me_CopyText(name);
    if (!m_traceName)
        return;
    const char* title = GetTraceTitle();
    const char* text = GetTraceText();
    const std::string line =
        std::string("dialog open ") + m_traceName + " \"" + (title ? title : "") + "\" \"" + (text ? text : "") + "\"";
    g_trace(line.c_str());
}

void MeDialog::traceClose()
{
    if (!m_traceName)
        return;
    if (g_trace)
        g_trace((std::string("dialog close ") + m_traceName).c_str());
    me_Free(m_traceName);
    m_traceName = nullptr;
}

MeDialog* me_AdoptDialog(MeDialog* dialog)
{
    if (!dialog) {
        LOG_WARNING("A dialog could not be made");
        return nullptr;
    }
    if (dialog->GetPlacement()) {
        dialog->traceOpen();
        return dialog;
    }
    const char* name = dialog->GetTraceClass();
    LOG_WARNING("A dialog was opened with no screen to show it", name ? name : "");
    // Its own controls may hold it (a title bar dragging it): the cycles go first.
    LoControlRef hold(dialog);
    ObjectRef::ReleaseControl(&hold);
    return nullptr;
}
