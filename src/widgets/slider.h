// The slider of the option screens (volumes, sensitivities) and the scroll
// bar of text lists: a cursor graphical sliding over a background graphical,
// horizontally or vertically, showing a variable's number between a minimum
// and a maximum. The cursor's length shows how many of the steps are
// visible at once.
#pragma once
#include "widgets/focusable.h"

#include <cstdint>

class MeSlider : public LoFocusable {
public:
    // 30 x 30, no variable, 0 to 1, one step visible, horizontal, the
    // standard graphicals.
    explicit MeSlider(MeSystem* system);
    MeSlider(MeSystem* system, float width, float height, DaObjectRef variable, float minimum, float maximum,
             float visible, bool horizontal);
    ~MeSlider() override;

    ME_DECLARE_CLASS();

    void Draw(LoEntry* entry, MePoint position, const MeClipRect& clip, FxPainter* painter) override;
    void ReleaseReferences() override;
    // After the focusable record: minimum, maximum, visible steps (f32),
    // the variable, the orientation (u8), the cursor, the background.
    bool Save(OutStream* stream) override;
    // Graphicals the file holds are kept; the standard ones fill in where it
    // holds none.
    bool Load(InStream* stream) override;
    // Grabs the cursor where it is pressed, or pages toward the press.
    bool OnPress(LoEntry* entry, MePoint point, uint32_t data) override;
    bool OnRelease(LoEntry* entry, MePoint point) override;
    void OnPointerMove(LoEntry* entry, MePoint point) override;
    // The arrow keys are consumed while the slider has the focus.
    // Left and Right (codes 4 and 6) step the variable by GetKeyStep within
    // the range; Up and Down are left to the navigation.
    bool OnPressOther(uint16_t code, LoEntry* entry, MePoint point, uint32_t data) override;
    // What one key press moves the value: a tenth of a range up to 1, a
    // twentieth of one below 10, 1 for a range up to 100, a hundredth of a
    // wider one (a variable of whole numbers that a fraction would not move
    // moves by 1).
    float GetKeyStep() const;
    bool OnReleaseOther(uint16_t code, LoEntry* entry, MePoint point) override;
    void BuildEditMenu(LoEntry* entry, MePopupMenu* menu, bool editable) override;

    // With a variable the cursor follows its value.
    void SetVariable(DaObjectRef variable);
    // A faint rectangle under a rectangle cursor with the standard button
    // look; the graphicals there were are released.
    void SetStandard();
    // The slider's size along its axis over the number of steps, times the
    // visible steps; within 0 and that size.
    float GetCursorLength();
    float GetCursorPosition() const { return m_cursor; }
    // The cursor's start for a value, and the value at a cursor start. A
    // slider whose maximum is not above its minimum, or whose cursor fills
    // it, has the cursor at 0 and the value at the minimum.
    float PositionOf(float value);
    float ValueAt(float position);

    bool IsHorizontal() const { return m_horizontal != 0; }
    void SetHorizontal(bool on) { m_horizontal = on ? 1 : 0; }
    float GetMinimum() const { return m_min; }
    float GetMaximum() const { return m_max; }
    float GetVisible() const { return m_visible; }
    DaObjectRef* GetVariableRef() { return &m_variable; }
    GrObjectRef* GetCursorRef() { return &m_cursorGraphic; }
    GrObjectRef* GetBackgroundRef() { return &m_background; }

private:
    float axisSize() const { return m_horizontal ? GetWidth() : GetHeight(); }
    // The room the cursor moves in, and whether the value maps onto it.
    bool mapped(float* travel);
    void followVariable();

    float m_min = 0.0f;
    float m_max = 1.0f;
    float m_visible = 1.0f;
    float m_grab = 0.0f;
    float m_cursor = 0.0f;
    DaObjectRef m_variable;
    uint32_t m_horizontal = 1;
    GrObjectRef m_cursorGraphic;
    GrObjectRef m_background;
};
