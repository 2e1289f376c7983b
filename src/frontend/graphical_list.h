// A widget that draws its graphical once per item of the list variable the
// graphical shows (names, numbers), each copy shifted by a fixed step, the
// chosen item in yellow. Two bound variables say how many items show and
// which one is chosen.
#pragma once
#include "widgets/button.h"

class MeGraphicalList : public MeVisual {
public:
    // 30 x 30, no graphical, steps (0, 20).
    explicit MeGraphicalList(MeSystem* system);

    ME_DECLARE_CLASS();

    // Copies until the count is reached or the next one lies wholly outside
    // the clip; the list variable keeps the current item it had.
    void Draw(LoEntry* entry, MePoint position, const MeClipRect& clip, FxPainter* painter) override;
    void ReleaseReferences() override;
    // After the visual's record: step x, step y (f32), the visible-count and
    // chosen-item variables by class name.
    bool Save(OutStream* stream) override;
    // A visible-count variable of a class nobody registered ends the record
    // there, without the chosen item, and still loads.
    bool Load(InStream* stream) override;
    // The visual's entries, then "Nb visible", "Choosen" and "Step size".
    void BuildEditMenu(LoEntry* entry, MePopupMenu* menu, bool editable) override;

    float GetStepX() const { return m_stepX; }
    float GetStepY() const { return m_stepY; }
    void SetStep(float x, float y)
    {
        m_stepX = x;
        m_stepY = y;
    }
    DaObjectRef* GetVisibleRef() { return &m_visible; }
    DaObjectRef* GetChosenRef() { return &m_chosen; }

private:
    float m_stepX = 0.0f;
    float m_stepY = 20.0f;
    DaObjectRef m_visible;
    DaObjectRef m_chosen;
};
