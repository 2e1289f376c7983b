#include "widgets/slider.h"

#include "widgets/effects_colour.h"
#include "widgets/palette.h"
#include "widgets/picture.h"
#include "widgets/record_io.h"
#include "widgets/system.h"

#include <algorithm>
#include <cmath>
#include <utility>

ME_DEFINE_CLASS(MeSlider)

namespace {
constexpr uint32_t kStandardMask = 249;
const float kSliderWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
const float kFaint[4] = {1.0f, 1.0f, 1.0f, 0.25f};

// Within 0 and top, NaN as 0.
float within(float value, float top)
{
    if (!(value > 0.0f))
        return 0.0f;
    return value < top ? value : top;
}

FxObject* faintColour(MeSystem* system)
{
    auto* colour = new FxColor(system, kFaint);
    *colour->GetPaintModeMask() = kStandardMask;
    return colour;
}

GrObjectRef sliderStandardBackground(MeSystem* system)
{
    GrObjectRef background(new GrRectangle(system));
    *background->GetEffectRef() = FxObjectRef(faintColour(system));
    return background;
}

GrObjectRef standardCursor(MeSystem* system)
{
    GrObjectRef cursor(new GrRectangle(system));
    FxObjectRef button(new FxStandardButton(system));
    *button->GetNextRef() = FxObjectRef(faintColour(system));
    *cursor->GetEffectRef() = std::move(button);
    return cursor;
}
} // namespace

MeSlider::MeSlider(MeSystem* system) : LoFocusable(system, 30.0f, 30.0f) { SetStandard(); }

MeSlider::MeSlider(MeSystem* system, float width, float height, DaObjectRef variable, float minimum, float maximum,
                   float visible, bool horizontal)
    : LoFocusable(system, width, height), m_min(minimum), m_max(maximum), m_visible(visible),
      m_horizontal(horizontal ? 1 : 0)
{
    SetVariable(std::move(variable));
    SetStandard();
}

MeSlider::~MeSlider() = default;

void MeSlider::SetVariable(DaObjectRef variable)
{
    m_variable = std::move(variable);
    followVariable();
}

void MeSlider::SetStandard()
{
    ObjectRef::ReleaseGraphic(&m_background);
    ObjectRef::ReleaseGraphic(&m_cursorGraphic);
    m_background = sliderStandardBackground(m_system);
    m_cursorGraphic = standardCursor(m_system);
}

float MeSlider::GetCursorLength()
{
    const float size = axisSize();
    return within(size / (m_max - m_min + 1.0f) * m_visible, size);
}

bool MeSlider::mapped(float* travel)
{
    *travel = axisSize() - GetCursorLength();
    return m_max > m_min && *travel > 0.0f;
}

float MeSlider::PositionOf(float value)
{
    float travel = 0.0f;
    if (!mapped(&travel))
        return 0.0f;
    return within((value - m_min) * travel / (m_max - m_min), travel);
}

float MeSlider::ValueAt(float position)
{
    float travel = 0.0f;
    if (!mapped(&travel))
        return m_min;
    return position / (travel / (m_max - m_min)) + m_min;
}

void MeSlider::followVariable()
{
    if (m_variable)
        m_cursor = PositionOf(m_variable->GetFloat());
}

bool MeSlider::OnPress(LoEntry* entry, MePoint point, uint32_t data)
{
    // Only the pointer grabs: a press from a key leaves the slider alone.
    if (data != 1 || !m_system || !m_system->Input().PointerMoved())
        return true;
    CapturePointer();
    const double p = m_horizontal ? point.x : point.y;
    const double length = GetCursorLength();
    const double size = axisSize();
    double cursor = m_cursor;
    double grab = p - cursor;
    // Pages by whole cursor lengths toward the press, counted rather than
    // stepped so that a short cursor cannot make it long.
    if (length > 0.0) {
        if (grab < 0.0) {
            const double steps = std::ceil(-grab / length);
            if (cursor - steps * length < 0.0) {
                cursor = 0.0;
                grab = p;
            } else {
                cursor -= steps * length;
                grab += steps * length;
            }
        } else if (grab > length) {
            const double steps = std::ceil(grab / length - 1.0);
            if (cursor + (steps + 1.0) * length >= size) {
                cursor = size - length;
                grab = p - (size - length);
            } else {
                cursor += steps * length;
                grab -= steps * length;
            }
        }
    }
    m_cursor = float(cursor);
    m_grab = float(grab);
    OnPointerMove(entry, point);
    return true;
}

void MeSlider::OnPointerMove(LoEntry*, MePoint point)
{
    if (!m_variable || !IsFocused())
        return;
    const float p = m_horizontal ? within(point.x, GetWidth()) : within(point.y, GetHeight());
    float travel = 0.0f;
    mapped(&travel);
    m_cursor = within(p - m_grab, travel);
    m_variable->SetFloat(ValueAt(m_cursor));
}

bool MeSlider::OnRelease(LoEntry*, MePoint)
{
    ReleasePointer();
    followVariable();
    return true;
}

// Left and Right step the value (Up and Down go on to the next control, so
// that a page of sliders can be walked and set by keys or a pad alone);
// while the pointer drags, the keys leave the value to it.
bool MeSlider::OnPressOther(uint16_t code, LoEntry*, MePoint, uint32_t)
{
    if (code != 4 && code != 6)
        return IsFocused() && (code == 5 || code == 7);
    if (IsFocused() || !m_variable || !(m_max > m_min))
        return true;
    const float value = m_variable->GetFloat();
    auto stepBy = [&](float step) {
        m_variable->SetFloat(std::fmax(m_min, std::fmin(m_max, code == 6 ? value + step : value - step)));
    };
    stepBy(GetKeyStep());
    // A variable of whole numbers keeps a fraction of a step from moving it.
    if (m_variable->GetFloat() == value)
        stepBy(1.0f);
    followVariable();
    return true;
}

float MeSlider::GetKeyStep() const
{
    const float range = m_max - m_min;
    if (!(range > 0.0f))
        return 0.0f;
    // Whole units, as the settings count them; a fine range in tenths, one
    // of a few units (a balance of 0 to 2, a distance factor) in twentieths,
    // a wide one in hundredths of itself.
    if (range <= 1.0f)
        return range / 10.0f;
    if (range < 10.0f)
        return range / 20.0f;
    return range > 100.0f ? range / 100.0f : 1.0f;
}

bool MeSlider::OnReleaseOther(uint16_t, LoEntry*, MePoint) { return true; }

void MeSlider::Draw(LoEntry*, MePoint position, const MeClipRect& clip, FxPainter* painter)
{
    if (!IsFocused())
        followVariable();
    const float width = GetWidth(), height = GetHeight();
    DrawGraphical(m_background, MeClipRect{position.x, position.y, width, height}, kSliderWhite, clip, painter);
    const float length = GetCursorLength();
    const MeClipRect cursor = m_horizontal
                                  ? MeClipRect{position.x + m_cursor, position.y + 1.0f, length, height - 2.0f}
                                  : MeClipRect{position.x + 1.0f, position.y + m_cursor, width - 2.0f, length};
    DrawGraphical(m_cursorGraphic, cursor, kSliderWhite, clip, painter);
    // The slider the keys or the pointer are on is marked: a line in the
    // cursor's look along the bar's lower edge (a row's caption and value
    // do not show which row the keys move).
    if (GetHighlight() > 0.0f) {
        const MeClipRect mark = m_horizontal ? MeClipRect{position.x, position.y + height - 1.0f, width, 1.0f}
                                             : MeClipRect{position.x + width - 1.0f, position.y, 1.0f, height};
        DrawGraphical(m_cursorGraphic, mark, kSliderWhite, clip, painter);
    }
}

void MeSlider::ReleaseReferences()
{
    LoFocusable::ReleaseReferences();
    ObjectRef::ReleaseData(&m_variable);
    ObjectRef::ReleaseGraphic(&m_cursorGraphic);
    ObjectRef::ReleaseGraphic(&m_background);
}

bool MeSlider::Save(OutStream* stream)
{
    return LoFocusable::Save(stream) && me_WriteF32(stream, m_min) && me_WriteF32(stream, m_max) &&
           me_WriteF32(stream, m_visible) && SaveVariable(stream, &m_variable) &&
           me_PutByte(stream, uint8_t(m_horizontal)) && SaveGraphical(stream, &m_cursorGraphic) &&
           SaveGraphical(stream, &m_background);
}

bool MeSlider::Load(InStream* stream)
{
    uint8_t horizontal = 0;
    if (!LoFocusable::Load(stream) || !me_ReadF32(stream, &m_min) || !me_ReadF32(stream, &m_max) ||
        !me_ReadF32(stream, &m_visible) || !LoadVariable(stream, &m_variable) || !me_GetByte(stream, &horizontal) ||
        !LoadGraphical(stream, &m_cursorGraphic) || !LoadGraphical(stream, &m_background))
        return false;
    m_horizontal = horizontal;
    // Replacing stored graphicals would lose a designer's at each save.
    if (!m_cursorGraphic)
        m_cursorGraphic = standardCursor(m_system);
    if (!m_background)
        m_background = sliderStandardBackground(m_system);
    followVariable();
    return true;
}
