/*
 * Draws a slider with four captions by passing a single text object over four places each frame.
 * Both constructors build that object and a private float variable behind it. Draw lends the text
 * object one variable after another, either bound data or the private float holding a computed
 * number, and then hands back the one it had. Saving, loading, releasing and the edit menu each
 * run the base slider's part first, then handle the four bound variables.
 */
#include "frontend/slider_vrax.h"

#include "widgets/data_numeric.h"
#include "widgets/popup_menu.h"

#include <utility>

ME_DEFINE_CLASS(MeSliderVrax)

namespace {
const float kSliderVraxWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
constexpr float kSliderVraxLabelHeight = 10.0f;
constexpr uint8_t kSliderVraxCentred = 1;
} // namespace

MeSliderVrax::MeSliderVrax(MeSystem* system) : MeSlider(system) { makeLabel(); }

MeSliderVrax::MeSliderVrax(MeSystem* system, float width, float height, DaObjectRef variable, float minimum,
                           float maximum, float visible, bool horizontal)
    : MeSlider(system, width, height, std::move(variable), minimum, maximum, visible, horizontal)
{
    makeLabel();
}

void MeSliderVrax::makeLabel()
{
    // The variable comes before the label, whose constructor takes it as its first text source.
    m_valueVariable = DaObjectRef(new DaFloat(m_system, &m_value));
    m_label = GrObjectRef(new GrText(m_system, m_valueVariable, kSliderVraxCentred, "small"));
}

void MeSliderVrax::Draw(LoEntry* entry, MePoint position, const MeClipRect& clip, FxPainter* painter)
{
    MeSlider::Draw(entry, position, clip, painter);
    // Without a slider variable the base slider is still drawn, but no captions are.
    if (!*GetVariableRef() || !m_label)
        return;
    GrObjectRef label(m_label);
    // The label is reachable through GetLabelRef, so the variable it held is put back after the
    // last caption.
    const DaObjectRef remembered = *label->GetVariableRef();
    auto show = [&](const DaObjectRef& variable, float x, float y) {
        label->SetVariable(variable);
        DrawGraphical(label, MeClipRect{position.x + x, position.y + y, 0.0f, kSliderVraxLabelHeight}, kSliderVraxWhite, clip, painter);
    };
    // Bound data shows its own text, unchanged; else the own value shows
    // the number.
    auto showValue = [&](const DaObjectRef& data, float value, float x, float y) {
        // All three captions below share this one number, so it is set just before each is drawn.
        if (!data && m_valueVariable)
            m_valueVariable->SetFloat(value);
        show(data ? data : m_valueVariable, x, y);
    };
    const float minimum = GetMinimum(), maximum = GetMaximum();
    // Centred on the cursor: at position 40 with length 10, x is 45. The 10 high label starts 12
    // above the slider, leaving a gap of 2.
    show(m_top ? m_top : *GetVariableRef(), GetCursorPosition() + GetCursorLength() * 0.5f, -12.0f);
    showValue(m_left, minimum, 0.0f, GetHeight());
    // Halfway through the range: 20 to 100 gives 60.
    showValue(m_middle, minimum + (maximum - minimum) * 0.5f, GetWidth() * 0.5f, GetHeight());
    showValue(m_right, maximum, GetWidth(), GetHeight());
    label->SetVariable(remembered);
}

void MeSliderVrax::ReleaseReferences()
{
    MeSlider::ReleaseReferences();
    ObjectRef::ReleaseGraphic(&m_label);
    ObjectRef::ReleaseData(&m_top);
    ObjectRef::ReleaseData(&m_left);
    ObjectRef::ReleaseData(&m_middle);
    ObjectRef::ReleaseData(&m_right);
}

bool MeSliderVrax::Save(OutStream* stream)
{
    // Load reads in this same order, top last; changing one alone would mix up the captions. The
    // first failure skips the rest.
    return MeSlider::Save(stream) && SaveVariable(stream, &m_left) && SaveVariable(stream, &m_middle) &&
           SaveVariable(stream, &m_right) && SaveVariable(stream, &m_top);
}

bool MeSliderVrax::Load(InStream* stream)
{
    return MeSlider::Load(stream) && LoadVariable(stream, &m_left) && LoadVariable(stream, &m_middle) &&
           LoadVariable(stream, &m_right) && LoadVariable(stream, &m_top);
}

void MeSliderVrax::BuildEditMenu(LoEntry* entry, MePopupMenu* menu, bool editable)
{
    MeSlider::BuildEditMenu(entry, menu, editable);
    if (!menu)
        return;
    menu->AddItem(nullptr, DaObject::BuildEditMenu(m_system, &m_top, "Top data"));
    menu->AddItem(nullptr, DaObject::BuildEditMenu(m_system, &m_left, "Left data"));
    menu->AddItem(nullptr, DaObject::BuildEditMenu(m_system, &m_middle, "Middle data"));
    menu->AddItem(nullptr, DaObject::BuildEditMenu(m_system, &m_right, "Right data"));
}
