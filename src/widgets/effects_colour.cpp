/*
 * Changes a draw on its way to the painter, either by editing its paint record or by taking over
 * the pass. The record hooks lead rect, text and picture into one ChangeRecord call, which edits
 * position or colour in place and reports success, so a new effect needs just the arithmetic. The
 * forwarding kind hands a draw to the next effect, or to the painter where the chain ends; the
 * shadow does so twice. Colour effects hold an acquired colour from constructor to destructor.
 */
#include "widgets/effects_colour.h"

#include <utility>

ME_DEFINE_CLASS(FxColor)
ME_DEFINE_CLASS(FxFadeAlpha)
ME_DEFINE_CLASS(FxFadeToColor)
ME_DEFINE_CLASS(FxMove)
ME_DEFINE_CLASS(FxShadow)
ME_DEFINE_CLASS(FxStandardButton)

namespace {
constexpr float kScreenWidth = 640.0f;
}

// ---------------------------------------------------------------- FxRecordHook

bool FxRecordHook::OnRect(MeSystem*, GrPaintRecord* record, uint32_t mode, float value)
{
    ChangeRecord(record, mode, value);
    return true;
}

bool FxRecordHook::OnText(MeSystem*, const char*, const char*, uint32_t, GrPaintRecord* record, uint32_t mode,
                          float value)
{
    ChangeRecord(record, mode, value);
    return true;
}

bool FxRecordHook::OnPicture(MeSystem*, const char*, GrPaintRecord* record, uint32_t mode, float value)
{
    ChangeRecord(record, mode, value);
    return true;
}

// ---------------------------------------------------------------- FxForwarding

bool FxForwarding::ForwardRect(MeSystem* system, GrPaintRecord* record, GrPainter* painter)
{
    // The next effect takes over the rest of the trip, painter included, so the painter is called
    // here just when there is none; calling both would draw twice. Without a next effect, a null
    // painter makes the draw fail.
    if (FxObject* next = GetNextRef()->Get())
        return next->PassRect(system, record, painter);
    return painter && painter->DrawRect(system, record, painter);
}

bool FxForwarding::ForwardText(MeSystem* system, const char* text, const char* font, uint32_t length,
                               GrPaintRecord* record, GrPainter* painter)
{
    if (FxObject* next = GetNextRef()->Get())
        return next->PassText(system, text, font, length, record, painter);
    return painter && painter->DrawText(system, text, font, length, record, painter);
}

bool FxForwarding::ForwardPicture(MeSystem* system, const char* picture, GrPaintRecord* record,
                                  GrPainter* painter)
{
    if (FxObject* next = GetNextRef()->Get())
        return next->PassPicture(system, picture, record, painter);
    return painter && painter->DrawPicture(system, picture, record, painter);
}

// ---------------------------------------------------------------- colours

FxColourHook::FxColourHook(MeSystem* owner, const float* colour, FxObjectRef next)
    : FxRecordHook(owner, std::move(next)), m_colour(me_ColorAcquire(colour))
{
}

FxColourHook::~FxColourHook() { me_ColorRelease(&m_colour); }

// The base part goes first and a failure there stops the colour from being written. Load reads in
// the same order, so the two must change together.
bool FxColourHook::Save(OutStream* stream) { return FxObject::Save(stream) && me_ColorSave(stream, m_colour); }

bool FxColourHook::Load(InStream* stream, MeSystem* system)
{
    return FxObject::Load(stream, system) && me_ColorLoad(stream, &m_colour);
}

FxColor::FxColor(MeSystem* owner, const float* colour, FxObjectRef next)
    : FxColourHook(owner, colour, std::move(next))
{
}

void FxColor::ChangeRecord(GrPaintRecord* record, uint32_t, float)
{
    // Without a colour the record passes unchanged. Otherwise all four components are scaled,
    // alpha too: 0.8 under a colour of 0.5 becomes 0.4.
    if (!m_colour)
        return;
    for (int i = 0; i < 4; ++i)
        record->colour[i] *= m_colour[i];
}

FxFadeAlpha::FxFadeAlpha(MeSystem* owner) : FxRecordHook(owner) {}

void FxFadeAlpha::ChangeRecord(GrPaintRecord* record, uint32_t, float value) { record->colour[3] *= value; }

FxFadeToColor::FxFadeToColor(MeSystem* owner, const float* colour, FxObjectRef next)
    : FxColourHook(owner, colour, std::move(next))
{
}

void FxFadeToColor::ChangeRecord(GrPaintRecord* record, uint32_t, float value)
{
    if (!m_colour)
        return;
    // At value 0.25 a record component of 1.0 and an own component of 0.2 give 0.25 + 0.75 * 0.2 =
    // 0.4. Alpha is blended the same way.
    for (int i = 0; i < 4; ++i)
        record->colour[i] = value * record->colour[i] + (1.0f - value) * m_colour[i];
}

// ---------------------------------------------------------------- FxMove

FxMove::FxMove(MeSystem* owner) : FxRecordHook(owner) {}

void FxMove::ChangeRecord(GrPaintRecord* record, uint32_t mode, float value)
{
    float& x = record->rect[0];
    // At value 0 the record lies one width left of the screen edge, or starts at 640 in the other
    // branch; at 1 both give its own x. With x 100, width 40 and value 0.5 the results are 30 and
    // 370.
    if (mode & FX_MODE_NORMAL_IN)
        x = value * x - (1.0f - value) * record->rect[2];
    else
        x = (1.0f - value) * kScreenWidth + value * x;
}

// ---------------------------------------------------------------- FxShadow

FxShadow::FxShadow(MeSystem* owner) : FxForwarding(owner) {}

namespace {
GrPaintRecord shadowOf(const GrPaintRecord* record)
{
    // Works on a copy, because the caller still has to draw the record itself unshifted and in its
    // own colours.
    GrPaintRecord shadow = *record;
    shadow.rect[0] += 1.0f;
    shadow.rect[1] += 1.0f;
    shadow.colour[0] = shadow.colour[1] = shadow.colour[2] = 0.0f;
    shadow.colour[3] = 0.7f;
    return shadow;
}
} // namespace

bool FxShadow::PassRect(MeSystem* system, GrPaintRecord* record, GrPainter* painter)
{
    GrPaintRecord shadow = shadowOf(record);
    // The shadow goes first so that the real draw covers it. Its result is dropped: the pass
    // succeeds or fails with the real draw alone.
    ForwardRect(system, &shadow, painter);
    return ForwardRect(system, record, painter);
}

bool FxShadow::PassText(MeSystem* system, const char* text, const char* font, uint32_t length,
                        GrPaintRecord* record, GrPainter* painter)
{
    GrPaintRecord shadow = shadowOf(record);
    ForwardText(system, text, font, length, &shadow, painter);
    return ForwardText(system, text, font, length, record, painter);
}

bool FxShadow::PassPicture(MeSystem* system, const char* picture, GrPaintRecord* record, GrPainter* painter)
{
    GrPaintRecord shadow = shadowOf(record);
    ForwardPicture(system, picture, &shadow, painter);
    return ForwardPicture(system, picture, record, painter);
}

// ---------------------------------------------------------------- FxStandardButton

FxStandardButton::FxStandardButton(MeSystem* owner) : FxRecordHook(owner) { *GetPaintModeMask() = 65535; }

void FxStandardButton::ChangeRecord(GrPaintRecord* record, uint32_t mode, float value)
{
    float factor;
    switch (mode) {
    case FX_MODE_NORMAL:
        factor = 0.5f;
        break;
    case FX_MODE_FOCUS:
        factor = 0.8f;
        break;
    case FX_MODE_FOCUS_IN:
    case FX_MODE_FOCUS_OUT:
        // Runs from 0.5 at value 0 to 0.8 at value 1, the factors of the plain and focused cases,
        // so the brightness does not jump at either end.
        factor = 0.3f * value + 0.5f;
        break;
    case FX_MODE_HIGH:
        factor = 0.3f;
        break;
    default:
        // The switch compares the whole mode, so any other value, a combination of bits included,
        // leaves the record alone.
        return;
    }
    // Stops before alpha: the button gets darker, not more transparent.
    for (int i = 0; i < 3; ++i)
        record->colour[i] *= factor;
}
