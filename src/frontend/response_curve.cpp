/*
 * Paints one axis's response curve after the base class has painted. The record's float rectangle
 * and colour are clamped into the integer fields the drawing call takes, then the curve is drawn
 * three times at small offsets to thicken it. Only a failed base paint returns false; having no
 * curve to draw still counts as success.
 */
#include "frontend/response_curve.h"

#include "frontend/response_variables.h"
#include "race/hud.h"
#include "shell_media/control_layout.h"
#include "widgets/class_registry.h"

#include <algorithm>
#include <cmath>
#include <utility>

ME_DEFINE_CLASS(GrResponseCurve)

namespace {

// Rectangle and colour floats into their integer fields, saturating;
// NaN counts as 0.
float saturate(float v, float low, float high)
{
    // Without this test fmax would drop the NaN and yield low, putting a position at -32768.
    if (!(v == v))
        return 0.0f;
    return std::fmin(std::fmax(std::trunc(v), low), high);
}

// 0.5 becomes 127.5 and is truncated to 127.
uint8_t responseCurveColourByte(float v) { return uint8_t(saturate(v * 255.0f, 0.0f, 255.0f)); }

} // namespace

GrResponseCurve::GrResponseCurve(MeSystem* owner) : GrObject(owner) {}

bool GrResponseCurve::Paint(MeSystem* system, GrPaintRecord* record, GrPainter* painter)
{
    if (!GrObject::Paint(system, record, painter))
        return false;
    if (!painter || painter->GetState().fade != 1.0f)
        return true;
    const ControlLayout* layout = fe_CurrentLayout();
    if (!layout || EditedAxis > 2)
        return true;
    // Each axis has four bytes in a row, so axis 2 reads bytes 8 to 11.
    const uint8_t* bytes = &layout->response[EditedAxis * 4];
    GFX_RECT rect{int16_t(saturate(record->rect[0], -32768.0f, 32767.0f)),
                  int16_t(saturate(record->rect[1], -32768.0f, 32767.0f)),
                  uint16_t(saturate(record->rect[2], 0.0f, 65535.0f)),
                  uint16_t(saturate(record->rect[3], 0.0f, 65535.0f))};
    const GFX_COLOUR curve{responseCurveColourByte(record->colour[0]), responseCurveColourByte(record->colour[1]),
                           responseCurveColourByte(record->colour[2]), responseCurveColourByte(record->colour[3])};
    const GFX_COLOUR marker{200, 200, 200, 0};
    // The analog bit alone: a value of (nearly) nothing on the curve.
    const uint32_t value = 1;
    const int16_t x = rect.x, y = rect.y;
    for (const auto& [dx, dy] : {std::pair{0, 0}, {1, 0}, {0, 1}}) {
        // The sum is taken in 32 bits and capped, as 32767 + 1 would not fit int16_t.
        rect.x = int16_t(std::min(int32_t(x) + dx, 32767));
        rect.y = int16_t(std::min(int32_t(y) + dy, 32767));
        hud_DrawResponseCurve(rect, curve, &marker, value, bytes[0], bytes[1], bytes[2], bytes[3]);
    }
    return true;
}
