/*
 * Builds a small box with one centred line of text above an Ok button that closes it.
 */
#include "editor/message_dialog.h"

#include "widgets/text_graphical.h"

EdMessageDialog::EdMessageDialog(MeSystem* system, const char* title, const char* text)
    : EdDialog(system, 150.0f, 50.0f, title)
{
    const float w = GetClientWidth(), h = GetClientHeight();
    AddButton(this, 30.0f, w * 0.5f - 15.0f, h - 15.0f, &EdMessageDialog::OkPressed, "Ok");
    // The dialog keeps its own reference to the string it shows, so GetTraceText can read the text
    // back from it.
    m_text = DaStringRef(new DaString(system, text ? text : "", nullptr));
    GrObjectRef shown = DarkText(DaObjectRef(m_text), 1);
    AddControl(LoControlRef(new MeVisual(system, w - 10.0f, ControlHeight(), std::move(shown))), 5.0f, 5.0f);
}

const char* EdMessageDialog::GetTraceText()
{
    const char* text = m_text ? m_text->GetText() : nullptr;
    return text ? text : "";
}

bool EdMessageDialog::OkPressed(uint8_t)
{
    Close();
    return true;
}
