// The one-line text entry of the menu screens: edits a string variable in
// place, shown through a text graphical that scrolls to keep the caret in
// view. Characters are typed, or the character under the caret is cycled
// with the up and down keys so that a pad can enter text. Editing begins
// with a press on the box and ends with a press outside it or key code 2.
#pragma once
#include "widgets/action.h"
#include "widgets/focusable.h"

#include <cstdint>
#include <string>

enum : uint32_t {
    EDITBOX_FONT_NAME_SIZE = 64, // a stored font name is cut to 63 characters
};

class MeEditBox : public LoFocusable {
public:
    // 30 x 30, no limit, an empty text in "system", no variable, no
    // background.
    explicit MeEditBox(MeSystem* system);
    // The standard background: a rectangle, faint white while plain and
    // brighter while highlighted, focused or pressed.
    MeEditBox(MeSystem* system, float width, float height, DaObjectRef variable, const char* fontName,
              int32_t maxCharacters);
    ~MeEditBox() override;

    ME_DECLARE_CLASS();

    void Draw(LoEntry* entry, MePoint position, const MeClipRect& clip, FxPainter* painter) override;
    bool Update(float dt, LoEntry* entry) override;
    // After the focusable record: the limit (i32), the variable, the text's
    // effect chain, the background, the actions, the font name (u32 length,
    // bytes).
    bool Save(OutStream* stream) override;
    bool Load(InStream* stream) override;
    bool OnPress(LoEntry* entry, MePoint point, uint32_t data) override;
    bool OnRelease(LoEntry* entry, MePoint point) override;
    bool OnPressOther(uint16_t code, LoEntry* entry, MePoint point, uint32_t data) override;
    bool OnCharPress(uint16_t code, LoEntry* entry, MePoint point, uint32_t data) override;
    void BuildEditMenu(LoEntry* entry, MePopupMenu* menu, bool editable) override;
    // Key code 2 ends editing: it reaches OnPressOther here, as the base
    // drops it before any handler. Then (while enabled) the actions are
    // offered the event; one answering false ends the screen.
    bool HandleEvent(LoEntry* entry, MePoint point, MeEvent event, uint32_t data) override;

    // Null changes nothing.
    virtual void SetTextVariable(DaObjectRef variable);
    // The system's font of that name ("system" when unknown).
    virtual void SetFontByName(const char* name);

    // Editing: hovered with the pointer captured.
    bool IsEditing();
    // Editing begins without a click (a dialog opens with its field ready):
    // the box hovered as the keys hover, the pointer held, the caret at the
    // end. False when the box is not shown.
    bool BeginEditing(LoEntry* entry);
    int32_t GetMaxCharacters() const { return m_max; }
    void SetMaxCharacters(int32_t max) { m_max = max; }
    int32_t GetCaret() const { return m_caret; }
    int32_t GetFirstShown() const { return m_first; }
    float GetBlinkTime() const { return m_blink; }
    DaObjectRef* GetTextVariableRef() { return &m_variable; }
    GrObjectRef* GetTextGraphicalRef() { return &m_text; }
    GrObjectRef* GetBackgroundRef() { return &m_background; }
    AcObjectRef* GetActionsRef() { return &m_actions; }

private:
    // The variable's text now (the game may have changed it).
    std::string currentText();
    // Caret and first shown character within the text.
    void limitTo(const std::string& text);
    void write(const std::string& text);
    // Keeps the caret in view.
    void updateShown();
    // The width of the text in the text graphical's font.
    float measure(const std::string& text, float* height = nullptr);
    // How many characters from first on fit in the width.
    int32_t fitForward(const std::string& text, int32_t first, float width);
    // How many characters ending at the caret fit in the width.
    int32_t fitBackward(const std::string& text, int32_t caret, float width);

    int32_t m_max = -1;
    float m_blink = 0.0f;
    int32_t m_first = 0;
    int32_t m_caret = 0;
    DaObjectRef m_variable;
    GrObjectRef m_text;
    GrObjectRef m_background;
    AcObjectRef m_actions;
};
