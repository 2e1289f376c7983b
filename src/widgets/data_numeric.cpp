/*
 * Converts between a stored float and the number or text shown for it: plain, rounded to a step,
 * or scaled to 255 or to 100. DaFloat's GetText copies the stored value into m_lastValue and then
 * calls the virtual Format, so the derived classes change the text by overriding Format. The DaBit
 * constructor turns a bit index into a byte and a mask: index 10 gives byte 1 and mask 4.
 */
#include "widgets/data_numeric.h"

#include <cmath>
#include <cstring>

ME_DEFINE_CLASS(DaFloat)
ME_DEFINE_CLASS(DaFloatRound)
ME_DEFINE_CLASS(DaFloatInByte)
ME_DEFINE_CLASS(DaFloatPercent)
ME_DEFINE_CLASS(DaINT)
ME_DEFINE_CLASS(DaSW)
ME_DEFINE_CLASS(DaUB)
ME_DEFINE_CLASS(DaUL)
ME_DEFINE_CLASS(DaBit)
ME_DEFINE_CLASS(DaULFlag)

namespace {

constexpr float kByteStep = 1.0f / 255.0f;

} // namespace

// ------------------------------------------------------------------- DaFloat

DaFloat::DaFloat(MeSystem* owner, float* storage, const char* name)
    : DaObject(owner, name), m_storage(storage ? storage : &m_own)
{
}

void DaFloat::SetFloat(float value) { *m_storage = value; }

// SetFloat is virtual, so a text set on a DaFloatRound is rounded to its step as well.
void DaFloat::SetFromText(const char* text) { SetFloat(float(me_TextToDouble(text))); }

const char* DaFloat::GetText()
{
    // Exact comparison: NaN never equals itself and is formatted every time.
    if (!(*m_storage == m_lastValue)) {
        // Stored before the call because Format reads m_lastValue, not the storage.
        m_lastValue = *m_storage;
        Format(m_text);
    }
    return m_text;
}

float DaFloat::GetFloat() { return *m_storage; }

void DaFloat::Format(char* text) { me_FormatGcvt(text, m_lastValue, 9, false); }

// -------------------------------------------------------------- DaFloatRound

DaFloatRound::DaFloatRound(MeSystem* owner, float* storage, float step, const char* name)
    : DaFloat(owner, storage, name), m_step(step > 0.0f ? step : 1.0f)
{
    // The text of a zero depends on the step.
    m_lastValue = *m_storage;
    // Without this a stored 0 would match the initial m_lastValue, and GetText would keep "0"
    // where a step of 0.5 shows "0.0".
    Format(m_text);
}

void DaFloatRound::SetFloat(float value)
{
    // From 0 up, adding a half before truncating gives the nearest step: 1.3 with a step of 0.5 is
    // 2.6 steps, then 3.1, so 3 steps and 1.5.
    const int64_t steps = me_Truncate(double(value) / double(m_step) + 0.5);
    *m_storage = float(double(steps) * double(m_step));
}

void DaFloatRound::Format(char* text)
{
    // A negative zero compares equal to 0 too and so shows no sign.
    if (m_lastValue == 0.0f)
        std::strcpy(text, m_step == 1.0f ? "0" : "0.0");
    else
        me_FormatFixed(text, m_lastValue, m_step == 1.0f ? 0 : 2);
}

// ------------------------------------------------------------- DaFloatInByte

DaFloatInByte::DaFloatInByte(MeSystem* owner, float* storage, const char* name) : DaFloat(owner, storage, name) {}

void DaFloatInByte::SetFloat(float value) { *m_storage = value * kByteStep; }

// Keeps the low eight bits, so "300" stores 44/255.
void DaFloatInByte::SetFromText(const char* text) { *m_storage = float(me_TextToInt(text) & 255) * kByteStep; }

// Wraps to a byte just as the mask in Format does, so number and text agree: 0.5 gives 127.5 and
// reads 127, while 1.5 gives 382 and reads 126.
float DaFloatInByte::GetFloat() { return float(uint8_t(me_Truncate(double(*m_storage) * 255.0))); }

void DaFloatInByte::Format(char* text) { me_FormatInt(text, me_Truncate(double(m_lastValue) * 255.0) & 255); }

// ------------------------------------------------------------ DaFloatPercent

DaFloatPercent::DaFloatPercent(MeSystem* owner, float* storage, const char* name) : DaFloat(owner, storage, name) {}

void DaFloatPercent::SetFloat(float value) { *m_storage = float(double(value) * 0.01); }

void DaFloatPercent::SetFromText(const char* text)
{
    const float value = float((me_TextToInt(text) & 255) * 0.01);
    *m_storage = float(double(me_Truncate(double(value) * 100.0)) * 0.01);
}

// The nearest whole percent: a stored 0.7 is a hair under 70 in a float and
// reads 70, as it was set.
namespace {
// std::round has already left a whole number; me_Truncate just turns it into an integer.
int64_t percentOf(float value) { return me_Truncate(std::round(double(value) * 100.0)); }
} // namespace

float DaFloatPercent::GetFloat() { return float(uint8_t(percentOf(*m_storage))); }

void DaFloatPercent::Format(char* text) { me_FormatInt(text, percentOf(m_lastValue)); }

// --------------------------------------------------------------------- DaBit

DaBit::DaBit(MeSystem* owner, uint8_t* bytes, int32_t bitIndex, const char* name)
    : DaBitView(owner, bytes && bitIndex >= 0 ? bytes + (bitIndex >> 3) : nullptr, uint8_t(1u << (bitIndex & 7)),
                name)
{
}
