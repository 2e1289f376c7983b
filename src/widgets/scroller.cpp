/*
 * Turns marked-up text into a compact byte form and paints it line by line, moving upwards with
 * time. Loading reads the text file through ReloadText and ConvertMarkup into m_text; Step then
 * only advances the offset, and Paint walks the bytes. Paint also changes state: when a line
 * leaves the top it moves the starting point, colour and font past it, so later draws skip what
 * has gone by. Paint therefore relies on m_current standing at the start of a line, never inside a
 * set record.
 */
#include "widgets/scroller.h"

#include "foundation/streams.h"
#include "widgets/record_io.h"
#include "widgets/system.h"

#include <cstring>

ME_DEFINE_CLASS(GrScroller)

namespace {
constexpr float kLineStep = 14.0f;
constexpr float kLineHeight = 12.0f;

int hexDigit(uint8_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 0;
}

// The index of the font of exactly that name; false when the system has
// none such.
bool fontIndex(MeSystem* system, const uint8_t* name, size_t length, uint32_t* index)
{
    // A null system ends the loop before its first turn, so every name counts as unknown.
    for (uint32_t i = 0; system && i < system->Objects().GetFontCount(); ++i) {
        const char* font = system->Objects().GetFontAt(i);
        if (font && std::strlen(font) == length && std::memcmp(font, name, length) == 0) {
            *index = i;
            return true;
        }
    }
    return false;
}

// The name for a stored index. An index the system has no font for falls back to what FindFont
// gives for null, and without a system to the literal name.
const char* fontAt(MeSystem* system, uint32_t index)
{
    const char* font = system ? system->Objects().GetFontAt(index) : nullptr;
    return font ? font : system ? system->Objects().FindFont(nullptr) : "system";
}

uint32_t u32At(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}
} // namespace

GrScroller::GrScroller(MeSystem* owner) : GrObject(owner) {}

std::vector<uint8_t> GrScroller::ConvertBytes(const uint8_t* source, size_t size, MeSystem* system)
{
    std::vector<uint8_t> out;
    out.reserve(size);
    for (size_t i = 0; i < size;) {
        const uint8_t c = source[i];
        // The file's own line breaks do not break lines; 0 and 1 would read
        // as the converted form's own bytes.
        if (c == '\r' || c == '\n' || c == 0 || c == GRSCROLL_SET) {
            ++i;
            continue;
        }
        // A "<" that is the last byte has no tag letter after it and stays text.
        if (c != '<' || i + 1 >= size) {
            out.push_back(c);
            ++i;
            continue;
        }
        const uint8_t tag = source[i + 1];
        if (tag == 'b' && i + 3 < size) {
            // "<br>" breaks the line; any other "<b" goes.
            if (source[i + 2] == 'r' && source[i + 3] == '>') {
                out.push_back(GRSCROLL_LINE);
                i += 4;
            } else {
                // Only the two bytes "<b" are dropped: "<b>x" becomes ">x".
                i += 2;
            }
            continue;
        }
        // The tag is eleven bytes long, and the test makes sure the last of them exists before any
        // digit is read. "<cFF8000FF>" gives the colour bytes 255, 128, 0, 255; a character that
        // is no hex digit counts as 0. These bytes may equal a line break or a set mark, which is
        // harmless because Paint steps over the whole record.
        if (tag == 'c' && i + 10 < size) {
            out.push_back(GRSCROLL_SET);
            out.push_back(GRSCROLL_COLOUR);
            for (size_t k = 0; k < 4; ++k)
                out.push_back(uint8_t(hexDigit(source[i + 2 + 2 * k]) << 4 | hexDigit(source[i + 3 + 2 * k])));
            i += 11;
            continue;
        }
        if (tag == 'f') {
            // The length cannot wrap below zero, since i + 1 is already known to be inside the
            // source. Without a closing ">" the tag is left to the end of the loop, where its "<"
            // is kept as text.
            const auto* end = static_cast<const uint8_t*>(std::memchr(source + i + 2, '>', size - i - 2));
            if (end) {
                uint32_t index = 0;
                if (fontIndex(system, source + i + 2, size_t(end - (source + i + 2)), &index)) {
                    out.push_back(GRSCROLL_SET);
                    out.push_back(GRSCROLL_FONT);
                    // Lowest byte first, the order u32At reads back.
                    for (int k = 0; k < 4; ++k)
                        out.push_back(uint8_t(index >> (8 * k)));
                }
                i = size_t(end - source) + 1;
                continue;
            }
        }
        if (tag == 'a' || tag == 's') {
            ++i; // the "<" goes, the rest stays text
            continue;
        }
        out.push_back(c);
        ++i;
    }
    return out;
}

void GrScroller::ConvertMarkup(InStream* stream, MeSystem* system)
{
    if (!stream)
        return;
    // Streams do not all tell their size: the bytes are taken one by one.
    std::vector<uint8_t> source;
    uint8_t byte = 0;
    while (stream->GetByte(&byte) == 1)
        source.push_back(byte);
    m_text = ConvertBytes(source.data(), source.size(), system);
    m_hasText = true;
    // A position in the old text could lie past the end of the new one or inside a record.
    m_current = 0;
}

void GrScroller::ReloadText(MeSystem* system)
{
    const char* name = m_textFile ? m_textFile->GetText() : nullptr;
    // Beside the control files, under a plain file name like theirs.
    if (!system || !MeObjects::IsPlainFileName(name))
        return;
    InStream* stream = system->OpenRead(name);
    if (!stream)
        return;
    ConvertMarkup(stream, system);
    delete stream;
}

bool GrScroller::Step(uint32_t context, float dt)
{
    if (!GrObject::Step(context, dt))
        return false;
    m_scrollOffset += dt * m_scrollSpeed;
    return true;
}

// Draws from m_current in runs: a run ends at a set record, a line break or the end of the text,
// and is drawn in the colour and font in force before that point.
bool GrScroller::Paint(MeSystem* system, GrPaintRecord* record, GrPainter* painter)
{
    if (!GrObject::Paint(system, record, painter))
        return false;
    if (!m_hasText)
        return true;
    const uint8_t* text = m_text.data();
    const size_t size = m_text.size();
    const float top = record->rect[1];
    const float bottom = top + record->rect[3];
    // Changes met during the walk go into these copies. The members change only when a line leaves
    // the top, so the next draw starts with the same colour and font as this one unless the start
    // has moved.
    float colour[4];
    std::memcpy(colour, m_colour, sizeof(colour));
    uint32_t font = m_font;
    float y = top - m_scrollOffset;
    size_t run = m_current;
    // Draws the bytes from run up to end at the current y. An empty run succeeds without drawing;
    // moving run onwards is left to the code that calls it.
    auto drawRun = [&](size_t end) {
        if (end <= run)
            return true;
        GrPaintRecord line = *record;
        line.rect[1] = y;
        line.rect[3] = kLineHeight;
        std::memcpy(line.colour, colour, sizeof(colour));
        line.scale = 0;
        line.align = 2;
        return PaintText(system, reinterpret_cast<const char*>(text + run), fontAt(system, font),
                         uint32_t(end - run), &line, painter);
    };
    size_t i = m_current;
    while (i < size) {
        const uint8_t c = text[i];
        if (c == GRSCROLL_SET) {
            if (!drawRun(i))
                return false;
            if (i + 6 > size)
                break;
            if (text[i + 1] == GRSCROLL_COLOUR)
                for (int k = 0; k < 4; ++k)
                    colour[k] = float(text[i + 2 + k]) / 256.0f;
            else if (text[i + 1] == GRSCROLL_FONT)
                font = u32At(text + i + 2);
            i += 6;
            run = i;
        } else if (c == GRSCROLL_LINE) {
            if (!drawRun(i))
                return false;
            y += kLineStep;
            run = ++i;
            if (y < top) {
                // That line has left the rectangle: the next draw starts
                // after it, with what was in force there.
                m_current = i;
                std::memcpy(m_colour, colour, sizeof(colour));
                m_font = font;
                // Taking one line step off the offset matches the line now skipped, so nothing
                // jumps. With top 100 and offset 15 the first line is at 85 and the second at 99;
                // the next draw starts at the second line with offset 1, again at 99.
                m_scrollOffset -= kLineStep;
            }
        } else {
            ++i;
        }
        // The rest lies below the rectangle. Returning here also passes by the restart test, which
        // needs y to belong to the last line.
        if (y > bottom)
            return true;
    }
    if (!drawRun(i))
        return false;
    // The last line is more than a line step above the top, so the text starts again. With top
    // 100, a last line at 85 restarts it and one at 86 does not yet.
    if (y + kLineStep < top) {
        m_scrollOffset = 0.0f;
        m_current = 0;
    }
    return true;
}

void GrScroller::ReleaseReferences()
{
    GrObject::ReleaseReferences();
    ObjectRef::ReleaseData(&m_textFile);
}

bool GrScroller::Save(OutStream* stream)
{
    return GrObject::Save(stream) && DaObject::SaveByName(stream, &m_textFile) &&
           me_WriteF32(stream, m_scrollSpeed);
}

bool GrScroller::Load(InStream* stream, MeSystem* system)
{
    if (!GrObject::Load(stream, system) || !DaObject::LoadByName(stream, &m_textFile, system))
        return false;
    // A text file that cannot be opened does not fail the load; the speed after it is still read.
    ReloadText(system);
    return me_ReadF32(stream, &m_scrollSpeed);
}
