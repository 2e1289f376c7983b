/*
 * Draws one line of text per graphical. Each Paint fetches its string at draw time and hands it to
 * paintText, which paints the base graphical first, then sets scale and align in the shared record
 * and calls PaintText, so a changed source shows at the next draw. Save and Load run the base
 * class's fields first and their own after, and the two orders have to match because the record
 * carries no field names. Variables and frames are held by reference and let go in
 * ReleaseReferences.
 */
#include "widgets/text_graphical.h"

#include "widgets/record_io.h"
#include "widgets/system.h"

#include <cstring>
#include <utility>

ME_DEFINE_CLASS(GrTextAbstract)
ME_DEFINE_CLASS(GrText)
ME_DEFINE_CLASS(GrTime)
ME_DEFINE_CLASS(GrInfo)
ME_DEFINE_CLASS(GrFrameStack)

namespace {
const char* const kTextGraphicalSystemFont = "system";

// Without a system there is no font list to ask, so the wanted name is dropped and the fallback
// name stands in.
const char* findFont(MeSystem* system, const char* name)
{
    return system ? system->Objects().FindFont(name) : kTextGraphicalSystemFont;
}

// A u8 length and the bytes; a null text is the length 0. Longer than a
// length byte holds fails, so the length never disagrees with the bytes.
bool writeShortText(OutStream* stream, const char* text)
{
    // The length test comes first in the chain: a text of 255 bytes is written, one of 256 returns
    // false before a byte reaches the stream.
    const size_t length = text ? std::strlen(text) : 0;
    return length <= 0xFF && me_PutByte(stream, uint8_t(length)) && me_WriteBytes(stream, text, uint32_t(length));
}

// Into a buffer of ME_CLASS_NAME_SIZE bytes, terminated.
bool readShortText(InStream* stream, char* text, uint8_t* length)
{
    return me_ReadClassName(stream, text, length);
}
} // namespace

// ---------------------------------------------------------------- GrTextAbstract

GrTextAbstract::GrTextAbstract(MeSystem* owner, const char* fontName)
    : GrObject(owner), m_font(findFont(owner, fontName))
{
}

// Keeps the pointer, with neither a lookup nor a copy, so the string must outlive this graphical.
// A null is saved as length 0, which Load hands to findFont as null.
void GrTextAbstract::SetFont(const char* font) { m_font = font; }

const char* GrTextAbstract::GetFont() { return m_font; }

bool GrTextAbstract::Save(OutStream* stream)
{
    return GrObject::Save(stream) && me_PutByte(stream, m_scale) && me_PutByte(stream, m_align) &&
           writeShortText(stream, m_font);
}

bool GrTextAbstract::Load(InStream* stream, MeSystem* system)
{
    char name[ME_CLASS_NAME_SIZE];
    uint8_t length = 0;
    // Scale and align are read straight into the members, so a failure at the font name leaves
    // them changed while the old font stays.
    if (!GrObject::Load(stream, system) || !me_GetByte(stream, &m_scale) || !me_GetByte(stream, &m_align) ||
        !readShortText(stream, name, &length))
        return false;
    // The buffer is gone when Load returns, so m_font has to point at a string the font list
    // keeps, not at the name just read.
    m_font = findFont(system, length ? name : nullptr);
    return true;
}

bool GrTextAbstract::paintText(MeSystem* system, GrPaintRecord* record, GrPainter* painter, const char* text,
                               uint32_t length)
{
    if (!GrObject::Paint(system, record, painter))
        return false;
    // A missing text is no failure: the base is painted, the record stays as it is and the draw
    // goes on. An empty but present text still reaches PaintText.
    if (!text)
        return true;
    // Set only after the base has painted with the same record, so whatever that left in the two
    // fields is replaced for the text.
    record->scale = m_scale;
    record->align = m_align;
    return PaintText(system, text, m_font, length, record, painter);
}

// ---------------------------------------------------------------- GrText

GrText::GrText(MeSystem* owner, const char* fontName) : GrTextAbstract(owner, fontName) {}

GrText::GrText(MeSystem* owner, DaObjectRef variable, const char* fontName)
    : GrTextAbstract(owner, fontName), m_variable(std::move(variable))
{
}

GrText::GrText(MeSystem* owner, DaObjectRef variable, uint8_t align, const char* fontName)
    : GrTextAbstract(owner, fontName), m_variable(std::move(variable))
{
    // The field is private to the base class, so it is set here and not in the initialiser list.
    SetAlign(align);
}

const char* GrText::GetSourceText() { return m_variable ? m_variable->GetText() : nullptr; }

void GrText::SetVariable(DaObjectRef variable) { m_variable = std::move(variable); }

bool GrText::Paint(MeSystem* system, GrPaintRecord* record, GrPainter* painter)
{
    const char* text = m_variable ? m_variable->GetText() : nullptr;
    // The length is asked of the variable, and only once it has given a text.
    const uint32_t length = text ? m_variable->TextLength() : 0;
    return paintText(system, record, painter, text, length);
}

void GrText::ReleaseReferences()
{
    GrTextAbstract::ReleaseReferences();
    ObjectRef::ReleaseData(&m_variable);
}

bool GrText::Save(OutStream* stream)
{
    return GrTextAbstract::Save(stream) && DaObject::SaveByName(stream, &m_variable);
}

bool GrText::Load(InStream* stream, MeSystem* system)
{
    return GrTextAbstract::Load(stream, system) && DaObject::LoadByName(stream, &m_variable, system);
}

// ---------------------------------------------------------------- GrTime

GrTime::GrTime(MeSystem* owner, DaObjectRef variable, const char* fontName)
    : GrText(owner, std::move(variable), uint8_t(0), fontName)
{
}

// Cuts the fraction off and splits the count: 12345.6 becomes 12345, which is 2 minutes, 3 seconds
// and 45 hundredths, "02:03:45".
void GrTime::FormatTime(float hundredths, char text[GRTIME_TEXT_SIZE])
{
    // The copy brings the terminator as the ninth byte. The digits below replace places 0, 1, 3,
    // 4, 6 and 7 only, so the colons and the end stay.
    std::memcpy(text, "--:--:--", GRTIME_TEXT_SIZE);
    // Only counts a 32-bit integer holds are converted: the conversion is
    // undefined for the rest, and negative minutes would not fit two places.
    if (!(hundredths >= 0.0f) || hundredths >= 4294967296.0f)
        return;
    const auto t = uint32_t(hundredths);
    // Tested after the cut, so 0.9 gives dashes too. 593999 still shows as "98:59:99", while
    // 594000 is the no-time value.
    if (t == 0 || t == GRTIME_NO_TIME)
        return;
    uint32_t minutes = t / 6000;
    // Only the minutes are held back; seconds and hundredths run on, so 606100 shows as
    // "99:01:00". This keeps the value within two digits.
    if (minutes > 99)
        minutes = 99;
    const uint32_t seconds = t % 6000 / 100;
    const uint32_t rest = t % 100;
    const uint32_t parts[3] = {minutes, seconds, rest};
    for (int i = 0; i < 3; ++i) {
        text[i * 3] = char('0' + parts[i] / 10);
        text[i * 3 + 1] = char('0' + parts[i] % 10);
    }
}

bool GrTime::Paint(MeSystem* system, GrPaintRecord* record, GrPainter* painter)
{
    char text[GRTIME_TEXT_SIZE];
    DaObject* variable = GetVariableRef()->Get();
    // With no variable the dashes are drawn, where GrText would draw no text at all.
    if (variable)
        FormatTime(variable->GetFloat(), text);
    else
        FormatTime(0.0f, text);
    return paintText(system, record, painter, text, 8);
}

// ---------------------------------------------------------------- GrInfo

GrInfo::GrInfo(MeSystem* owner, const char* fontName) : GrTextAbstract(owner, fontName) {}

bool GrInfo::Paint(MeSystem* system, GrPaintRecord* record, GrPainter* painter)
{
    LoEntry* hovered = system ? system->Input().GetHovered() : nullptr;
    // With nothing hovered, or an entry without a control, the text is null and only the base
    // graphical is painted.
    const char* text = hovered && hovered->control ? hovered->control->GetDescriptionText() : nullptr;
    return paintText(system, record, painter, text, text ? uint32_t(std::strlen(text)) : 0);
}

// ---------------------------------------------------------------- GrFrameStack

GrFrameStack::GrFrameStack(MeSystem* owner, const char* fontName) : GrTextAbstract(owner, fontName) {}

const char* GrFrameStack::GetSourceText() { return m_frame ? m_frame->GetStackText() : nullptr; }

bool GrFrameStack::Paint(MeSystem* system, GrPaintRecord* record, GrPainter* painter)
{
    const char* text = GetSourceText();
    return paintText(system, record, painter, text, text ? uint32_t(std::strlen(text)) : 0);
}

void GrFrameStack::ReleaseReferences()
{
    GrTextAbstract::ReleaseReferences();
    // A second reference, so that the frame is still at hand for ReleaseControl once the member is
    // cleared.
    LoControlRef frame(m_frame);
    m_frame.Clear();
    ObjectRef::ReleaseControl(&frame);
}

bool GrFrameStack::Save(OutStream* stream)
{
    return GrTextAbstract::Save(stream) && writeShortText(stream, m_frame ? m_frame->GetNameText() : nullptr);
}

bool GrFrameStack::Load(InStream* stream, MeSystem* system)
{
    char name[ME_CLASS_NAME_SIZE];
    uint8_t length = 0;
    if (!GrTextAbstract::Load(stream, system) || !readShortText(stream, name, &length))
        return false;
    // The old frame goes only after the whole record was read; a failed read keeps it. Length 0 or
    // a null system leaves no frame, and the load still succeeds.
    m_frame.Clear();
    if (length && system)
        m_frame = MeFrameRef(ObjectRef(system->Objects().LoadControl(name)));
    return true;
}
