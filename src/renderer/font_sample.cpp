#include "renderer/font_sample.h"

#include "platform_media/system_font.h"
#include "renderer/font.h"
#include "renderer/image.h"
#include "renderer/snapshot.h"
#include "renderer/tga.h"

namespace {

constexpr uint16_t kFirst = ' ', kDeltaLast = 'Z', kLast = '~';
// The Latin-1 letters and signs the texts may use, after the plain ones.
constexpr uint16_t kLatinFirst = 0xA0, kLatinLast = 0xFF;

// The plain character a Latin-1 one is drawn as (its letter without the
// accent); a blank for the signs without one.
char latinBase(uint16_t c)
{
    static const char kUpper[] = "AAAAAAACEEEEIIIIDNOOOOOxOUUUUYPs";  // 0xC0 .. 0xDF
    static const char kLower[] = "aaaaaaaceeeeiiiidnooooo/ouuuuypy"; // 0xE0 .. 0xFF
    if (c >= 0xC0 && c <= 0xDF)
        return kUpper[c - 0xC0];
    if (c >= 0xE0)
        return kLower[c - 0xE0];
    switch (c) {
    case 0xAA: return 'a';
    case 0xB0: return 'o';
    case 0xB7: return '.';
    default: return ' ';
    }
}

// Pages step from one line to the next by a text's measured extent less two
// pixels, so a glyph cell holds spare blank rows under its ink: enough that
// two lines at that step keep two clear rows between them.
constexpr uint32_t kClearRows = 2;
uint32_t spareRows(uint32_t rowScale)
{
    const uint32_t stepLoss = 2, above = rowScale;
    return kClearRows + stepLoss > above ? kClearRows + stepLoss - above : 0;
}

// How a font's cells are drawn: each glyph column widened columnScale times
// and each row rowScale times (or as often as `rows` says, row by row); a
// digital font keeps only the columns a glyph inks, and the narrow ones
// narrower still, because its texts step by a fixed table of narrow
// advances rather than by the glyphs' widths.
struct Style {
    uint32_t columnScale, rowScale;
    bool digital;
    const uint8_t* rows = nullptr;
};

// The menus' "small" font, which the framework's own "system" texts use
// too: twice as wide, and twelve rows tall rather than fourteen, its second
// and sixth rows single (the bars of the letters, top, middle and bottom,
// stay as thick as their stems). Its lines then keep three rows of dark
// between them at the 15 units a list's rows and the bindings' lines
// stand apart, and a title fits the 12 units of a lined frame's label box.
constexpr uint8_t kMenuSmallRows[7] = {2, 1, 2, 2, 2, 1, 2};

uint32_t inkRows(const Style& style)
{
    if (!style.rows)
        return 7 * style.rowScale;
    uint32_t n = 0;
    for (uint32_t y = 0; y < 7; ++y)
        n += style.rows[y];
    return n;
}

// The glyph row a drawn row shows.
uint32_t sourceRow(const Style& style, uint32_t y)
{
    if (!style.rows)
        return y / style.rowScale;
    uint32_t row = 0;
    for (uint32_t first = 0; row < 7 && y >= first + style.rows[row]; ++row)
        first += style.rows[row];
    return row < 7 ? row : 6;
}

// The source columns a digital glyph keeps, leftmost bit 4: the stem of
// the "1", one column of the colon's dots, the "7" without the serif of its
// bar; the others their inked columns.
uint8_t digitalColumns(char c, const uint8_t* rows)
{
    switch (c) {
    case '1': return 0x04;
    case ':': return 0x04;
    case '.': return 0x04;
    case '7': return 0x0F;
    default: break;
    }
    uint8_t inked = 0;
    for (uint32_t y = 0; y < 7; ++y)
        inked |= rows[y];
    // Every column from the leftmost inked one to the rightmost stays, so a
    // glyph keeps its shape.
    uint8_t kept = 0;
    for (uint8_t bit = 0x10; bit; bit >>= 1)
        if ((inked & ((bit - 1) | bit)) && (inked & ~(bit - 1)))
            kept |= bit;
    return kept;
}

FontGlyphDesc glyphOf(char c, const Style& style)
{
    FontGlyphDesc g;
    g.advance = int8_t(style.columnScale);
    const uint8_t* rows = platform::sysfont_GlyphRows(c);
    if (!rows) {
        // A blank: width without pixels.
        g.width = uint8_t(3 * style.columnScale);
        return g;
    }
    uint8_t columns[5];
    uint32_t kept = 0;
    const uint8_t keep = style.digital ? digitalColumns(c, rows) : 0x1F;
    for (uint8_t bit = 0x10; bit; bit >>= 1)
        if (keep & bit)
            columns[kept++] = bit;
    g.width = uint8_t(kept * style.columnScale);
    g.height = uint8_t(inkRows(style) + spareRows(style.rowScale));
    g.top = uint8_t(style.rowScale);
    g.coverage.assign(size_t(g.width) * g.height, 0);
    for (uint32_t y = 0; y < inkRows(style); ++y)
        for (uint32_t x = 0; x < g.width; ++x)
            if (rows[sourceRow(style, y)] & columns[x / style.columnScale])
                g.coverage[size_t(y) * g.width + x] = 15;
    return g;
}

std::vector<uint8_t> sampleFont(const Style& style)
{
    FontDesc d;
    for (uint16_t c = kFirst; c <= kLast; ++c)
        d.glyphs.push_back(glyphOf(char(c), style));
    // ' ' .. 'Z' are glyphs 0.. by delta; '[' .. '~' go through the map.
    d.ranges.push_back({kDeltaLast, kFirst, uint16_t(-int32_t(kFirst)), FONT_NO_MAP});
    d.ranges.push_back({kLast, uint16_t(kDeltaLast + 1), 0, 0});
    for (uint16_t c = kDeltaLast + 1; c <= kLast; ++c)
        d.glyphMap.push_back(uint16_t(c - kFirst));
    // The Latin-1 range by delta, after the plain glyphs.
    const auto latinGlyph = uint16_t(d.glyphs.size());
    for (uint16_t c = kLatinFirst; c <= kLatinLast; ++c)
        d.glyphs.push_back(glyphOf(latinBase(c), style));
    d.ranges.push_back({kLatinLast, kLatinFirst, uint16_t(latinGlyph - kLatinFirst), FONT_NO_MAP});
    d.kerns.push_back({uint32_t('V') << 16 | 'A', -int32_t(style.columnScale)});
    return font_Write(d);
}

} // namespace

std::vector<uint8_t> font_SampleFont(uint32_t scale) { return sampleFont({scale, scale, false}); }

std::vector<uint8_t> font_SampleDigitalFont(uint32_t columnScale, uint32_t rowScale)
{
    return sampleFont({columnScale, rowScale, true});
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> font_SampleFiles()
{
    return {{"Data\\Fonts\\Small.fnt", font_SampleFont(1)},
            {"Data\\Fonts\\Normal.fnt", sampleFont({2, 2, false, kMenuSmallRows})},
            {"Data\\Fonts\\Big.fnt", font_SampleFont(3)},
            // The fourth font draws the pages' "digital medium" texts, the
            // fifth their "digital small" ones.
            {"Data\\Fonts\\DigitalSmall.fnt", font_SampleDigitalFont(2, 2)},
            {"Data\\Fonts\\DigitalBig.fnt", font_SampleDigitalFont(1, 2)}};
}

bool snapshot_SampleFont(std::vector<uint8_t>& out)
{
    const uint32_t cw = 8, ch = 10, width = cw * 16, height = ch * 16;
    std::vector<uint8_t> pixels(size_t(width) * height, 0);
    std::vector<uint8_t> palette(256 * 3, 0);
    palette[3] = palette[4] = palette[5] = 255;
    for (uint32_t c = 33; c < 127; ++c) {
        const uint8_t* rows = platform::sysfont_GlyphRows(char(c));
        if (!rows)
            continue;
        const uint32_t x0 = (c % 16) * cw + 1, y0 = (c / 16) * ch + 1;
        for (uint32_t y = 0; y < 7; ++y)
            for (uint32_t x = 0; x < 5; ++x)
                if (rows[y] & (0x10 >> x))
                    pixels[size_t(y0 + y) * width + x0 + x] = 1;
    }
    Image image{IMAGE_FORMAT_PAL8, width, width, height, pixels.data(), palette.data(), 256};
    return tga_EncodeBytes(&image, out);
}

bool font_AddSampleMembers(std::vector<PackageMember>& main)
{
    std::vector<uint8_t> snapFont;
    if (!snapshot_SampleFont(snapFont))
        return false;
    main.push_back({SNAP_FONT_FILE, snapFont});
    for (auto& [name, bytes] : font_SampleFiles())
        main.push_back({name, bytes});
    return true;
}
