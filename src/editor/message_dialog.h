// The framework's one-line message box: a title, one line of text and "Ok".
// It does not block the screen: whoever opened it goes on at once.
#pragma once
#include "editor/editor_dialog.h"

class EdMessageDialog : public EdDialog {
public:
    EdMessageDialog(MeSystem* system, const char* title, const char* text);
    uint32_t GetSize() const override { return sizeof(*this); }
    bool OkPressed(uint8_t argument);
    const char* GetTraceClass() override { return "EdMessageDialog"; }
    const char* GetTraceText() override;

private:
    DaStringRef m_text;
};
