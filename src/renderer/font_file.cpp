// Font files: the writer, the check against the file's size, glyph and
// kerning lookup, measuring, the font slots and the string table.
#include "foundation/byte_io.h"
#include "foundation/error_reporter.h"
#include "foundation/memory.h"
#include "renderer/font.h"
#include "renderer/font_walk.h"
#include "shell/config_values.h"
#include "shell/languages.h"
#include "shell/file_load.h"
#include "shell/prefs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Reads and writes bitmap font files and answers questions about loaded fonts: which glyph a
// character has, how pairs kern, how large a text is. A load clears the slot, checks the image
// against its size, copies it and fills the slot's FONT with the header's offsets; lookups then
// read the tables straight from that copy with few bounds checks of their own, so an image has to
// pass the check first. Slots, the measuring buffer and the list of missing characters are shared
// module state without locking. The string table maps ids to texts for the measuring functions.
struct FontSlots {
    FONT fonts[FONT_SLOTS];
    // Nonzero once the slot's font has passed its check; font_Get goes by this, not by the image
    // pointer.
    uint32_t loaded[FONT_SLOTS];
    // Holds the widened text of font_TextMeasure, with one place more for the closing zero; the
    // next call overwrites it.
    char16_t measureBuffer[FONT_MEASURE_CHARS + 1];
};

FontSlots slots;

// The characters found missing, each reported once per font: a text drawn
// every frame must not fill the log. A slot's entries go with its font.
struct MissingGlyph {
    // Serves as identity only and is not read through. Slot addresses are reused, so entries must
    // go before another font moves in.
    const FONT* font;
    uint16_t code;
};
std::vector<MissingGlyph> missingGlyphs;

void forgetMissingGlyphs(const FONT* font)
{
    std::erase_if(missingGlyphs, [font](const MissingGlyph& m) { return m.font == font; });
}

// The search is linear, which suits a list that grows by one entry per font and character.
void reportMissingGlyph(const FONT* font, uint16_t code)
{
    for (const MissingGlyph& m : missingGlyphs)
        if (m.font == font && m.code == code)
            return;
    missingGlyphs.push_back({font, code});
    char line[64];
    // A FONT parsed outside the slot table, or a null one, is reported as font -1.
    const long slot = font >= slots.fonts && font < slots.fonts + FONT_SLOTS ? long(font - slots.fonts) : -1L;
    std::snprintf(line, sizeof line, "Glyph not found: U+%04X in font %ld", unsigned(code), slot);
    LOG_WARNING(line);
}

// Built byte by byte, so neither the host's byte order nor the alignment of the table in the file
// matters.
uint16_t u16at(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
// Each byte is widened to unsigned before its shift; a top byte of 0x80 or more would otherwise be
// shifted into the sign bit of an int.
uint32_t u32at(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The index must be below rangeCount: checkImage has proved just that many records to lie inside
// the image.
FONT_RANGE rangeAt(const FONT* f, uint32_t i)
{
    const uint8_t* p = f->image + f->rangeOffset + size_t(i) * FONT_RANGE_SIZE;
    return FONT_RANGE{u16at(p), u16at(p + 2), u16at(p + 4), u16at(p + 6)};
}

FONT_KERN kernAt(const FONT* f, uint32_t i)
{
    const uint8_t* p = f->image + f->kernOffset + size_t(i) * FONT_KERN_SIZE;
    return FONT_KERN{u32at(p), int32_t(u32at(p + 4))};
}

// Returns false so that a check can report and leave in one statement.
bool refuse(const char* why)
{
    LOG_ERROR("Font file refused:", why);
    return false;
}

// The header fields of a file image.
struct Header {
    uint32_t rangeCount, rangeOffset, mapOffset;
    uint16_t kernCount, kernStart, kernSteps;
    uint32_t kernOffset, glyphOffset, bitmapOffset;
};

// The order of the reads is the file layout. The fields mean something only when this returns
// true, as success is asked once after the last read.
bool fontFileReadHeader(const void* data, size_t size, Header* h)
{
    ByteReader in(data, size);
    h->rangeCount = in.u32le();
    h->rangeOffset = in.u32le();
    h->mapOffset = in.u32le();
    h->kernCount = in.u16le();
    h->kernStart = in.u16le();
    h->kernSteps = in.u16le();
    // Two filler bytes bring the next field to offset 20; font_Write puts a zero here.
    in.u16le();
    h->kernOffset = in.u32le();
    h->glyphOffset = in.u32le();
    h->bitmapOffset = in.u32le();
    return in.ok();
}

// count records of a size at an offset lie inside the file.
bool fits(size_t size, uint64_t offset, uint64_t count, uint64_t recordSize)
{
    // The offset is compared first so that size - offset cannot wrap. The 64-bit product holds the
    // largest 32-bit count times the record sizes used here.
    return offset <= size && count * recordSize <= size - offset;
}

// Proves what the lookups later take for granted: tables inside the file, and glyph records and
// bitmap rows present for whatever a character can select. glyphCount is written on success only.
bool checkImage(const uint8_t* data, size_t size, uint32_t* glyphCount)
{
    Header h;
    // Sizes are kept in 32 bits from here on, so a larger image is refused before anything narrows
    // its size.
    if (size > UINT32_MAX || !fontFileReadHeader(data, size, &h))
        return refuse("shorter than its header");
    if (!h.rangeCount || !fits(size, h.rangeOffset, h.rangeCount, FONT_RANGE_SIZE))
        return refuse("character ranges outside the file");
    if (!fits(size, h.kernOffset, h.kernCount, FONT_KERN_SIZE))
        return refuse("kerning pairs outside the file");
    // Keys must rise strictly, so duplicates are refused too; the halving search in font_Kerning
    // depends on this order.
    for (uint32_t i = 1; i < h.kernCount; ++i)
        if (u32at(data + h.kernOffset + size_t(i) * FONT_KERN_SIZE) <=
            u32at(data + h.kernOffset + size_t(i - 1) * FONT_KERN_SIZE))
            return refuse("kerning pairs out of order");
    // The highest glyph any character can reach.
    uint32_t highest = 0;
    uint64_t mapStart = UINT64_MAX, mapEnd = 0; // map entries any range reaches
    for (uint32_t i = 0; i < h.rangeCount; ++i) {
        const uint8_t* p = data + h.rangeOffset + size_t(i) * FONT_RANGE_SIZE;
        const uint32_t last = u16at(p), first = u16at(p + 2), delta = u16at(p + 4), map = u16at(p + 6);
        // Skipped before last - first is computed below, which would wrap. font_GlyphIndex selects
        // nothing from such a range either.
        if (first > last)
            continue; // no character reaches it
        if (map == FONT_NO_MAP) {
            // The lookup adds delta modulo 65536, so a delta can count downwards: characters 65 to
            // 90 with delta 65472 give glyphs 1 to 26. A range that wraps in the middle passes
            // through glyph 65535, which is then the highest.
            const uint32_t low = first + delta, high = last + delta;
            highest = std::max(highest, (low <= 0xFFFF && high > 0xFFFF) ? 0xFFFFu : (high & 0xFFFF));
        } else {
            mapStart = std::min<uint64_t>(mapStart, map);
            // One past the last entry used: map index 10 with characters 100 to 104 uses entries
            // 10 to 14, so the end is 15.
            mapEnd = std::max<uint64_t>(mapEnd, uint64_t(map) + (last - first) + 1);
        }
    }
    // Zero means that no range uses the map, and its offset is then not looked at.
    if (mapEnd) {
        if (!fits(size, h.mapOffset, mapEnd, 2))
            return refuse("glyph map outside the file");
        // Entries lying between two ranges are read as well, so the result may be higher than a
        // character can reach, but not lower.
        for (uint64_t e = mapStart; e < mapEnd; ++e)
            highest = std::max<uint32_t>(highest, u16at(data + h.mapOffset + e * 2));
    }
    // Glyph numbers count from 0, hence one record more than the highest number.
    if (!fits(size, h.glyphOffset, uint64_t(highest) + 1, FONT_GLYPH_SIZE))
        return refuse("glyph records outside the file");
    if (h.bitmapOffset > size)
        return refuse("glyph bitmaps outside the file");
    for (uint32_t g = 0; g <= highest; ++g) {
        const uint8_t* p = data + h.glyphOffset + size_t(g) * FONT_GLYPH_SIZE;
        const uint32_t width = p[1], height = p[4];
        // An empty glyph has no rows to read, so its bitmap offset is left unchecked.
        if (!width || !height)
            continue;
        const uint64_t start = uint64_t(h.bitmapOffset) + u32at(p + 8);
        // The last row needs only its own bytes, not a full pitch: 5 pixels by 3 rows end at start
        // + 2 * 256 + 3. The sums are 64-bit so that large offsets cannot wrap back into the file.
        const uint64_t end = start + uint64_t(height - 1) * FONT_BITMAP_PITCH + (width + 1) / 2;
        if (end > size)
            return refuse("glyph rows outside the file");
    }
    *glyphCount = highest + 1;
    return true;
}

bool validSlot(uint32_t n) { return n < FONT_SLOTS; }

// Frees the image and resets the record, so clearing an empty slot again does no harm. The missing
// characters go too, or the next font at this address would not get its own reports.
void clearSlot(uint32_t n)
{
    FONT& f = slots.fonts[n];
    forgetMissingGlyphs(&f);
    if (f.image)
        mem_Free(f.image);
    f = FONT{};
    slots.loaded[n] = 0;
}

// The language's file name of font n.
const char* fontFileName(uint32_t n)
{
    const LanguageRecord* table = language_Table();
    const int32_t language = main_Settings.language;
    // Font n is entry n - 1 of the language's list, so slot 0 has no file name.
    if (!table || language < 0 || uint32_t(language) >= language_Count() || n < 1 || n > LANGUAGE_FONTS)
        return nullptr;
    const char* name = table[language].font[n - 1];
    return name[0] ? name : nullptr;
}

} // namespace

// Lays out header, ranges, glyph map, kerning pairs, glyph records and bitmaps without gaps, in
// the form checkImage and the lookups expect. Ranges and kerning pairs must arrive sorted, as they
// are written in the given order.
std::vector<uint8_t> font_Write(const FontDesc& desc)
{
    // Bitmaps: glyphs side by side in bands as tall as the tallest glyph,
    // each band FONT_BITMAP_PITCH bytes wide.
    uint32_t bandHeight = 1;
    for (const FontGlyphDesc& g : desc.glyphs)
        bandHeight = std::max<uint32_t>(bandHeight, g.height);
    std::vector<uint32_t> offsets;
    uint32_t column = 0, band = 0;
    for (const FontGlyphDesc& g : desc.glyphs) {
        const uint32_t bytes = (g.width + 1u) / 2;
        // A glyph is at most 255 pixels, or 128 bytes, wide, so it always fits an empty band. Two
        // of that width fill a band's 256 bytes and a third opens the next.
        if (column + bytes > FONT_BITMAP_PITCH) {
            ++band;
            column = 0;
        }
        offsets.push_back(band * bandHeight * FONT_BITMAP_PITCH + column);
        column += bytes;
    }
    // The last band is counted in, so there is at least one band even without glyphs.
    std::vector<uint8_t> bitmaps(size_t(band + 1) * bandHeight * FONT_BITMAP_PITCH, 0);
    for (size_t i = 0; i < desc.glyphs.size(); ++i) {
        const FontGlyphDesc& g = desc.glyphs[i];
        for (uint32_t y = 0; y < g.height; ++y)
            for (uint32_t x = 0; x < g.width; ++x) {
                const size_t at = size_t(y) * g.width + x;
                // Coverage shorter than width x height is filled up with 0, and values are cut to
                // 4 bits.
                const uint8_t c = at < g.coverage.size() ? uint8_t(g.coverage[at] & 15) : 0;
                uint8_t& byte = bitmaps[offsets[i] + size_t(y) * FONT_BITMAP_PITCH + x / 2];
                // The left pixel of a pair takes the high half of the byte; font_TextInkRows reads
                // it the same way.
                byte |= (x & 1) ? c : uint8_t(c << 4);
            }
    }

    // The lookup's probes start at a power of two and move by halves of it,
    // so they reach indices 1 up to twice the start less one, never 0: a
    // first pair of key 0, which no character pair has, stands there.
    std::vector<FONT_KERN> kerns = desc.kerns;
    if (!kerns.empty() && kerns.front().key != 0)
        kerns.insert(kerns.begin(), FONT_KERN{0, 0});
    const size_t reached = kerns.empty() ? 0 : kerns.size() - 1;
    uint16_t start = 1, steps = 1;
    // Finds the largest power of two not above the last index, and one probe for each halving down
    // to 1. Six pairs including the zero key have last index 5, giving start 4 and 3 steps.
    while (uint32_t(start) * 2 <= reached) {
        start = uint16_t(start * 2);
        ++steps;
    }
    const uint32_t rangeOffset = FONT_HEADER_SIZE;
    const uint32_t mapOffset = rangeOffset + uint32_t(desc.ranges.size()) * FONT_RANGE_SIZE;
    const uint32_t kernOffset = mapOffset + uint32_t(desc.glyphMap.size()) * 2;
    const uint32_t glyphOffset = kernOffset + uint32_t(kerns.size()) * FONT_KERN_SIZE;
    const uint32_t bitmapOffset = glyphOffset + uint32_t(desc.glyphs.size()) * FONT_GLYPH_SIZE;
    ByteWriter out;
    out.u32le(uint32_t(desc.ranges.size()));
    out.u32le(rangeOffset);
    out.u32le(mapOffset);
    out.u16le(uint16_t(kerns.size()));
    out.u16le(reached ? start : 0);
    out.u16le(reached ? steps : 0);
    out.u16le(0);
    out.u32le(kernOffset);
    out.u32le(glyphOffset);
    out.u32le(bitmapOffset);
    for (const FONT_RANGE& r : desc.ranges) {
        out.u16le(r.last);
        out.u16le(r.first);
        out.u16le(r.delta);
        out.u16le(r.mapIndex);
    }
    for (uint16_t g : desc.glyphMap)
        out.u16le(g);
    for (const FONT_KERN& k : kerns) {
        out.u32le(k.key);
        out.i32le(k.adjustment);
    }
    for (size_t i = 0; i < desc.glyphs.size(); ++i) {
        const FontGlyphDesc& g = desc.glyphs[i];
        out.i8(g.bearing);
        out.u8(g.width);
        out.i8(g.advance);
        out.u8(g.top);
        out.u8(g.height);
        // Three filler bytes put the bitmap offset at byte 8 of the 12-byte record, where
        // font_GlyphAt and checkImage read it.
        out.u8(0);
        out.u16le(0);
        out.u32le(offsets[i]);
    }
    std::vector<uint8_t> bytes = out.take();
    // The tables end exactly at bitmapOffset, so the bitmaps must follow directly.
    bytes.insert(bytes.end(), bitmaps.begin(), bitmaps.end());
    return bytes;
}

bool font_Check(const void* data, size_t size)
{
    uint32_t glyphs = 0;
    if (!data) {
        LOG_NULL_ARG();
        return false;
    }
    return checkImage(static_cast<const uint8_t*>(data), size, &glyphs);
}

// Makes no copy: the font points into the image, which must outlive it. On failure the font is
// left untouched and the image stays the caller's to free.
bool font_Parse(FONT* font, uint8_t* image, uint32_t size)
{
    uint32_t glyphs = 0;
    Header h;
    if (!font || !image || !checkImage(image, size, &glyphs) || !fontFileReadHeader(image, size, &h))
        return false;
    *font = FONT{};
    font->image = image;
    font->size = size;
    font->rangeCount = h.rangeCount;
    font->rangeOffset = h.rangeOffset;
    font->mapOffset = h.mapOffset;
    font->kernOffset = h.kernOffset;
    font->glyphOffset = h.glyphOffset;
    font->bitmapOffset = h.bitmapOffset;
    font->kernCount = h.kernCount;
    font->kernStart = h.kernStart;
    font->kernSteps = h.kernSteps;
    font->glyphCount = glyphs;
    return true;
}

uint32_t font_GlyphIndex(const FONT* font, uint16_t code)
{
    for (uint32_t i = 0; font && i < font->rangeCount; ++i) {
        const FONT_RANGE r = rangeAt(font, i);
        // With ranges sorted by last character, the first one ending at or after the code is the
        // only candidate. If it starts later, the code lies in a gap: with 32-126 and 160-255,
        // code 130 is missing.
        if (r.last < code)
            continue;
        if (r.first > code)
            break;
        if (r.mapIndex == FONT_NO_MAP)
            return uint16_t(code + r.delta);
        // The map is indexed by the distance from the range's start: map index 5 and first 160
        // send character 162 to entry 7.
        return u16at(font->image + font->mapOffset + (size_t(r.mapIndex) + (code - r.first)) * 2);
    }
    reportMissingGlyph(font, code);
    return FONT_NO_GLYPH;
}

char16_t font_NextChar(const char* text, size_t size, size_t* used)
{
    *used = size ? 1 : 0;
    if (!size)
        return 0;
    const auto byte = [text](size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t lead = byte(0);
    // 0xC0 and 0xC1 could only begin overlong forms and bytes above 0xF4 only values past Unicode,
    // so they count as single Latin-1 bytes.
    const size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                        : lead >= 0xF0 && lead <= 0xF4                                     ? 4
                                                                                           : 1;
    // A sequence cut off by the end of the text also falls back to its lead byte, with one byte
    // used, so a caller's loop still moves on.
    if (length == 1 || length > size)
        return lead;
    for (size_t i = 1; i < length; ++i)
        if ((byte(i) & 0xC0) != 0x80)
            return lead;
    // No overlong form, no surrogate, nothing past U+10FFFF.
    if ((lead == 0xE0 && byte(1) < 0xA0) || (lead == 0xED && byte(1) >= 0xA0) || (lead == 0xF0 && byte(1) < 0x90) ||
        (lead == 0xF4 && byte(1) >= 0x90))
        return lead;
    *used = length;
    // Bytes C3 A9 give 3 << 6 | 0x29 = 0xE9.
    if (length == 2)
        return char16_t((lead & 0x1F) << 6 | (byte(1) & 0x3F));
    if (length == 3)
        return char16_t((lead & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F));
    // All four bytes are used up, so the caller gets one replacement character and not four
    // Latin-1 ones.
    return u'\uFFFD';
}

std::vector<std::pair<uint32_t, uint16_t>> font_MissingGlyphs()
{
    std::vector<std::pair<uint32_t, uint16_t>> out;
    // Fonts outside the slot table have no slot number to give and are left out.
    for (const MissingGlyph& m : missingGlyphs)
        if (m.font >= slots.fonts && m.font < slots.fonts + FONT_SLOTS)
            out.emplace_back(uint32_t(m.font - slots.fonts), m.code);
    return out;
}

FONT_GLYPH font_GlyphAt(const FONT* font, uint32_t glyph)
{
    FONT_GLYPH g{};
    // A number past the records, such as FONT_NO_GLYPH in a smaller font, gives an all-zero glyph
    // that has no size and no advance.
    if (!font || glyph >= font->glyphCount)
        return g;
    const uint8_t* p = font->image + font->glyphOffset + size_t(glyph) * FONT_GLYPH_SIZE;
    g.bearing = int8_t(p[0]);
    g.width = p[1];
    g.advance = int8_t(p[2]);
    g.top = p[3];
    g.height = p[4];
    g.bitmapOffset = u32at(p + 8);
    return g;
}

// Needs a font and one of its own glyphs. The pointer may be read only when width and height are
// both nonzero, as the offset of an empty glyph was not checked.
const uint8_t* font_GlyphBitmap(const FONT* font, const FONT_GLYPH& glyph)
{
    return font->image + font->bitmapOffset + glyph.bitmapOffset;
}

int32_t font_Kerning(const FONT* font, uint16_t character, uint16_t previous)
{
    if (!font || !font->kernCount)
        return 0;
    // The file's own search: from its start index by halving steps, at most
    // its count of probes. Moving down from an index never goes below 0, as
    // the steps halve, so only the top needs a check.
    const uint32_t key = uint32_t(character) << 16 | previous;
    uint32_t at = font->kernStart, step = font->kernStart / 2u;
    for (uint32_t probe = 0; probe < font->kernSteps; ++probe, step /= 2) {
        // Past the end counts as too high, so the search steps back without reading. With 6 pairs
        // and start 4, a key at index 5 is reached through 4, then 6, which is past the end, then
        // 5.
        if (at >= font->kernCount) {
            at -= step;
            continue;
        }
        const FONT_KERN k = kernAt(font, at);
        if (k.key == key)
            return k.adjustment;
        if (step == 0)
            break; // every later probe would read this pair again
        at = key < k.key ? at - step : at + step;
    }
    return 0;
}

// The pointer leads into the slot table itself, so loading or freeing slot n changes the font
// under whoever has kept it.
FONT* font_Get(uint32_t n) { return validSlot(n) && slots.loaded[n] ? &slots.fonts[n] : nullptr; }

bool font_LoadImage(uint32_t n, const void* data, size_t size)
{
    if (!validSlot(n) || !data) {
        LOG_NULL_ARG();
        return false;
    }
    // The old font goes before the new image is checked, so a refused image leaves the slot empty.
    // For the same reason data must not point into the slot's present image.
    clearSlot(n);
    if (!font_Check(data, size)) {
        LOG_TRACE();
        return false;
    }
    auto* copy = static_cast<uint8_t*>(mem_Alloc(nullptr, uint32_t(size), 4));
    if (!copy)
        return false;
    std::memcpy(copy, data, size);
    // On success the slot owns the copy and clearSlot frees it; on failure it still belongs to
    // this function.
    if (!font_Parse(&slots.fonts[n], copy, uint32_t(size))) {
        mem_Free(copy);
        return false;
    }
    slots.loaded[n] = 1;
    return true;
}

bool font_Load(uint32_t n)
{
    const char* name = fontFileName(n);
    if (!validSlot(n) || !name) {
        LOG_ERROR("Couldn't load font", name ? name : "");
        return false;
    }
    uint32_t size = 0;
    void* data = file_Load(name, &size);
    if (!data) {
        LOG_TRACE();
        return false;
    }
    const uint32_t loaded = font_LoadImage(n, data, size);
    // font_LoadImage works on its own copy, so the file's memory is released whether or not the
    // load succeeded.
    file_Free(data);
    if (!loaded) {
        LOG_ERROR("Couldn't load font", name);
        return false;
    }
    return true;
}

bool font_Relocate(uint32_t n)
{
    FONT* f = font_Get(n);
    if (!f) {
        LOG_NULL_ARG();
        return false;
    }
    // The derived fields were filled when the image was checked at load.
    f->relocated = 1;
    return true;
}

// True for any valid slot, even one that was already empty.
bool font_Free(uint32_t n)
{
    if (!validSlot(n))
        return false;
    clearSlot(n);
    return true;
}

const char16_t* font_String(uint32_t id)
{
    static const char16_t kEmpty[1] = {0};
    if (id >= 1 && id <= PREFS_CHAR_COUNT)
        return prefs_Char(id - 1);
    // The table's ids start at 160, so id 160 is text 0.
    if (id >= FONT_SPACE_ID && id < uint32_t(FONT_SPACE_ID) + uint32_t(PREFS_TEXT_COUNT))
        return prefs_Text(id - FONT_SPACE_ID);
    return kEmpty;
}

// Inverts the one-character strings into a table, built on first use. Codes of 256 and above, and
// those without a string, get the id of the space.
uint16_t font_CharacterId(uint16_t code)
{
    static uint16_t map[256];
    static bool built = false;
    if (!built) {
        for (uint32_t c = 0; c < 256; ++c)
            map[c] = FONT_SPACE_ID;
        for (uint32_t i = 0; i < PREFS_CHAR_COUNT; ++i) {
            const char16_t* s = prefs_Char(i);
            // If two strings start with the same character, the later one wins.
            if (s && s[0] && s[0] < 256)
                map[s[0]] = uint16_t(i + 1);
        }
        // While the first string is still empty the table does not count as built: the space is
        // returned and the next call builds it anew.
        built = prefs_Char(0) && prefs_Char(0)[0];
    }
    return code < 256 && built ? map[code] : uint16_t(FONT_SPACE_ID);
}

bool font_TextMeasureW(uint32_t font, const char16_t* text, int32_t* width, int32_t* extent, uint32_t* top)
{
    const FONT* f = font_Get(font);
    if (!f || !text || !width || !extent) {
        LOG_NULL_ARG();
        return false;
    }
    int32_t bottom = 0;
    uint32_t highest = 0xFFFF;
    font_WalkGlyphs(f, text, width, [&](const FONT_GLYPH& glyph, int32_t, char16_t c) {
        // Spaces take part in the walk but not in the rows, so a text of spaces alone has extent 0
        // and top 0xFFFF.
        if (c != u' ') {
            highest = std::min<uint32_t>(highest, glyph.top);
            // One past the lowest row: glyphs with top 2, height 10 and top 9, height 5 give
            // extent 14 and highest row 2.
            bottom = std::max<int32_t>(bottom, glyph.top + glyph.height);
        }
        return true;
    });
    *extent = bottom;
    if (top)
        *top = highest;
    return true;
}

bool font_TextInkRows(uint32_t font, const char16_t* text, int32_t* first, int32_t* end)
{
    const FONT* f = font_Get(font);
    if (!f || !text || !first || !end) {
        LOG_NULL_ARG();
        return false;
    }
    *first = *end = 0;
    // Tells the first inked row from the initial zeros, which would otherwise win each minimum and
    // pin first to 0.
    bool any = false;
    font_WalkGlyphs(f, text, nullptr, [&](const FONT_GLYPH& glyph, int32_t, char16_t c) {
        if (c == u' ')
            return true;
        const uint8_t* bitmap = font_GlyphBitmap(f, glyph);
        for (uint32_t row = 0; row < glyph.height; ++row) {
            const uint8_t* line = bitmap + size_t(row) * FONT_BITMAP_PITCH;
            bool inked = false;
            for (uint32_t column = 0; column < glyph.width && !inked; ++column)
                inked = ((column & 1) ? (line[column / 2] & 15) : (line[column / 2] >> 4)) != 0;
            if (!inked)
                continue;
            // Rows count from the top of the line: a glyph at top 4 with ink in its rows 1 to 5
            // gives first 5 and end 10.
            const int32_t y = int32_t(glyph.top + row);
            *first = any ? std::min(*first, y) : y;
            *end = any ? std::max(*end, y + 1) : y + 1;
            any = true;
        }
        return true;
    });
    return true;
}

bool font_TextMeasure(uint32_t font, const char* text, int32_t* width, int32_t* extent, uint32_t* top)
{
    if (!text) {
        LOG_NULL_ARG();
        return false;
    }
    uint32_t n = 0;
    // Each byte becomes one character. The cast through uint8_t keeps byte 0xE9 at 0xE9 where char
    // is signed, instead of 0xFFE9. A longer text is measured by its first 255 bytes.
    for (; n < FONT_MEASURE_CHARS && text[n]; ++n)
        slots.measureBuffer[n] = char16_t(uint8_t(text[n]));
    slots.measureBuffer[n] = 0;
    return font_TextMeasureW(font, slots.measureBuffer, width, extent, top);
}

bool font_TextMeasureId(uint32_t font, uint32_t id, int32_t* width, int32_t* extent, uint32_t* top)
{
    // An id outside the table measures as an empty text and not as an error, since font_String
    // gives one for it.
    return font_TextMeasureW(font, font_String(id), width, extent, top);
}
