/*
 * Menu variables that read and write straight through to the spare control record's layout. Each
 * access asks fe_CurrentLayout again, so without a layout reads give 0 and writes do nothing. The
 * text setters convert and hand over to SetFloat, where the rules are applied. Response bytes are
 * found through EditedAxis at the moment of the call, so changing the axis points the same objects
 * at other bytes.
 */
#include "frontend/response_variables.h"

#include "shell_media/control_layout.h"
#include "shell_media/game_input.h"
#include "widgets/number_text.h"

#include <cstdint>
#include <cstring>

uint32_t EditedAxis = 0;

ME_DEFINE_CLASS(DaForceFeedback)
ME_DEFINE_CLASS(DaRcDeadzone)
ME_DEFINE_CLASS(DaRcRange)
ME_DEFINE_CLASS(DaRcCurve)
ME_DEFINE_CLASS(DaRcScale)

ControlLayout* fe_CurrentLayout()
{
    PlayerControl* spare = ginput_Spare();
    return spare ? spare->layout : nullptr;
}

DaForceFeedback::DaForceFeedback(MeSystem* owner, const char* name) : DaObject(owner, name) {}

void DaForceFeedback::SetFloat(float value)
{
    ControlLayout* layout = fe_CurrentLayout();
    if (!layout)
        return;
    const uint32_t before = layout->flags;
    if (value == 0.0f)
        layout->flags &= ~uint32_t(CTRLLAYOUT_FLAG_FORCE_FEEDBACK);
    else
        layout->flags |= CTRLLAYOUT_FLAG_FORCE_FEEDBACK;
    // Writing the state already held leaves the flags equal to before, so the layout is not
    // marked.
    if (layout->flags != before)
        layout->flags |= CTRLLAYOUT_FLAG_MODIFIED;
}

void DaForceFeedback::SetFromText(const char* text) { SetFloat(float(me_TextToDouble(text))); }

const char* DaForceFeedback::GetText() { return GetFloat() != 0.0f ? "1" : "0"; }

float DaForceFeedback::GetFloat()
{
    const ControlLayout* layout = fe_CurrentLayout();
    return layout && (layout->flags & CTRLLAYOUT_FLAG_FORCE_FEEDBACK) ? 1.0f : 0.0f;
}

DaResponseByte::DaResponseByte(MeSystem* owner, const char* name, uint32_t field)
    : DaObject(owner, name), m_field(field)
{
}

uint8_t* DaResponseByte::Byte(uint32_t field)
{
    ControlLayout* layout = fe_CurrentLayout();
    if (!layout || EditedAxis > 2)
        return nullptr;
    // Four bytes to an axis, in FE_RESPONSE order: the range of axis 2 is byte 2 * 4 + 1 = 9.
    return &layout->response[EditedAxis * 4 + field];
}

void DaResponseByte::SetFloat(float value)
{
    uint8_t* byte = Byte(m_field);
    if (!byte)
        return;
    int64_t whole = me_Truncate(value);
    // Clamped before the narrowing to 32 bits; then 300 stores 44 and -1 stores 255, ahead of the
    // field's rule.
    whole = whole < INT32_MIN ? INT32_MIN : whole > INT32_MAX ? INT32_MAX : whole;
    *byte = uint8_t(uint32_t(int32_t(whole)) & 0xFF);
    // Neither can be null here: Byte fails only on the layout or the axis, and both passed above.
    uint8_t* deadzone = Byte(FE_RESPONSE_DEADZONE);
    uint8_t* range = Byte(FE_RESPONSE_RANGE);
    if (m_field == FE_RESPONSE_DEADZONE) {
        // Dead zone 200 against range 100 ends as 120 and 121; the range gives way to the field
        // being written.
        if (*deadzone > 120)
            *deadzone = 120;
        if (*range <= *deadzone)
            *range = uint8_t(*deadzone + 1);
    } else if (m_field == FE_RESPONSE_RANGE) {
        // The floor also keeps range - 1 from wrapping: range 3 against dead zone 10 ends as 5 and
        // 4.
        if (*range < 5)
            *range = 5;
        if (*range <= *deadzone)
            *deadzone = uint8_t(*range - 1);
    }
}

void DaResponseByte::SetFromText(const char* text) { SetFloat(float(me_TextToInt(text))); }

const char* DaResponseByte::GetText()
{
    const uint8_t* byte = Byte(m_field);
    const uint8_t value = byte ? *byte : 0;
    // The text is rebuilt only when the byte differs from the one last formatted; the initial "0"
    // and 0 already agree.
    if (value != m_shown) {
        char digits[ME_NUMBER_TEXT_SIZE];
        me_FormatInt(digits, value);
        std::memcpy(m_text, digits, std::strlen(digits) + 1); // at most three digits and the terminator
        m_shown = value;
    }
    return m_text;
}

float DaResponseByte::GetFloat()
{
    const uint8_t* byte = Byte(m_field);
    return byte ? float(*byte) : 0.0f;
}

DaRcDeadzone::DaRcDeadzone(MeSystem* owner) : DaResponseByte(owner, "RcDeadzone", FE_RESPONSE_DEADZONE) {}
DaRcRange::DaRcRange(MeSystem* owner) : DaResponseByte(owner, "RcRange", FE_RESPONSE_RANGE) {}
DaRcCurve::DaRcCurve(MeSystem* owner) : DaResponseByte(owner, "RcCurve", FE_RESPONSE_CURVE) {}
DaRcScale::DaRcScale(MeSystem* owner) : DaResponseByte(owner, "RcScale", FE_RESPONSE_SCALE) {}
