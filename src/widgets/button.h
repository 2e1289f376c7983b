// The controls the menu screens are made of: a push button running a list of
// actions, a two-state switch bound to a variable with an action list for
// each transition, and a plain control that only shows a graphical.
#pragma once
#include "widgets/action.h"
#include "widgets/focusable.h"

class MeButton : public LoFocusable {
public:
    explicit MeButton(MeSystem* system, float width = 8.0f, float height = 8.0f, GrObjectRef graphical = GrObjectRef());

    ME_DECLARE_CLASS();

    void Draw(LoEntry* entry, MePoint position, const MeClipRect& clip, FxPainter* painter) override;
    bool Update(float dt, LoEntry* entry) override;
    void ReleaseReferences() override;
    // The focusable record, the graphical by class name, the action list.
    bool Save(OutStream* stream) override;
    bool Load(InStream* stream) override;
    void BuildEditMenu(LoEntry* entry, MePopupMenu* menu, bool editable) override;
    // The event goes to the control, then (while enabled) to the actions;
    // an action answering false ends the screen.
    bool HandleEvent(LoEntry* entry, MePoint point, MeEvent event, uint32_t data) override;

    GrObjectRef* GetGraphicalRef() { return &m_graphical; }
    AcObjectRef* GetActionsRef() { return &m_actions; }

private:
    GrObjectRef m_graphical;
    AcObjectRef m_actions;
};

enum : uint8_t {
    ME_TOGGLE_OFF = 0,
    ME_TOGGLE_ON = 1,
    ME_TOGGLE_UNKNOWN = 2,
};

class MeToggle : public LoFocusable {
public:
    explicit MeToggle(MeSystem* system);

    ME_DECLARE_CLASS();

    // Follows the variable first; 3.0 while on.
    float GetHighlight() override;
    void Draw(LoEntry* entry, MePoint position, const MeClipRect& clip, FxPainter* painter) override;
    // Switches to follow the variable, whoever changed it.
    bool Update(float dt, LoEntry* entry) override;
    void ReleaseReferences() override;
    // The focusable record; variable, off value, on value; on and off
    // actions; the graphical.
    bool Save(OutStream* stream) override;
    bool Load(InStream* stream) override;
    bool OnRelease(LoEntry* entry, MePoint point) override;
    // Left and Right (codes 4 and 6) switch it as a click does.
    bool OnPressOther(uint16_t code, LoEntry* entry, MePoint point, uint32_t data) override;
    void BuildEditMenu(LoEntry* entry, MePopupMenu* menu, bool editable) override;

    virtual void SwitchOn(LoEntry* entry);
    virtual void SwitchOff(LoEntry* entry);

    uint8_t GetState() const { return m_state; }
    GrObjectRef* GetGraphicalRef() { return &m_graphical; }
    AcObjectRef* GetOnActionsRef() { return &m_onActions; }
    AcObjectRef* GetOffActionsRef() { return &m_offActions; }
    DaObjectRef* GetVariableRef() { return &m_variable; }
    DaObjectRef* GetOnValueRef() { return &m_onValue; }
    DaObjectRef* GetOffValueRef() { return &m_offValue; }

private:
    bool isOn();
    void flip(LoEntry* entry);

    GrObjectRef m_graphical;
    AcObjectRef m_onActions;
    AcObjectRef m_offActions;
    DaObjectRef m_variable;
    DaObjectRef m_onValue;
    DaObjectRef m_offValue;
    uint8_t m_state = ME_TOGGLE_UNKNOWN;
};

class MeVisual : public LoControl {
public:
    explicit MeVisual(MeSystem* system);
    MeVisual(MeSystem* system, float width, float height, GrObjectRef graphical);

    ME_DECLARE_CLASS();

    void Draw(LoEntry* entry, MePoint position, const MeClipRect& clip, FxPainter* painter) override;
    bool Update(float dt, LoEntry* entry) override;
    void ReleaseReferences() override;
    bool Save(OutStream* stream) override;
    bool Load(InStream* stream) override;
    void BuildEditMenu(LoEntry* entry, MePopupMenu* menu, bool editable) override;

    virtual void SetGraphical(GrObjectRef graphical);
    GrObjectRef* GetGraphicalRef() { return &m_graphical; }

private:
    GrObjectRef m_graphical;
};
