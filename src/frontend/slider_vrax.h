// The front end's slider: the framework's slider with four small labels,
// the current value above the cursor and the minimum, middle and maximum
// below its ends and middle. A bound data variable replaces a label with
// its own text, so a menu file can put words at the ends.
#pragma once
#include "widgets/slider.h"
#include "widgets/text_graphical.h"

class MeSliderVrax : public MeSlider {
public:
    explicit MeSliderVrax(MeSystem* system);
    MeSliderVrax(MeSystem* system, float width, float height, DaObjectRef variable, float minimum, float maximum,
                 float visible, bool horizontal);

    ME_DECLARE_CLASS();

    // The slider, then (with a slider variable) the four labels.
    void Draw(LoEntry* entry, MePoint position, const MeClipRect& clip, FxPainter* painter) override;
    void ReleaseReferences() override;
    // After the slider's record: the left, middle, right and top data, each
    // by class name.
    bool Save(OutStream* stream) override;
    bool Load(InStream* stream) override;
    // The slider's entries, then "Top data", "Left data", "Middle data" and
    // "Right data".
    void BuildEditMenu(LoEntry* entry, MePopupMenu* menu, bool editable) override;

    DaObjectRef* GetTopDataRef() { return &m_top; }
    DaObjectRef* GetLeftDataRef() { return &m_left; }
    DaObjectRef* GetMiddleDataRef() { return &m_middle; }
    DaObjectRef* GetRightDataRef() { return &m_right; }
    GrObjectRef* GetLabelRef() { return &m_label; }

private:
    void makeLabel();

    GrObjectRef m_label;
    float m_value = 0.0f;
    DaObjectRef m_valueVariable;
    DaObjectRef m_top;
    DaObjectRef m_left;
    DaObjectRef m_middle;
    DaObjectRef m_right;
};
