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

FontGlyphDesc glyphOf(char c, uint32_t scale)
{
    FontGlyphDesc g;
    g.advance = int8_t(scale);
    const uint8_t* rows = platform::sysfont_GlyphRows(c);
    if (!rows) {
        // A blank: width without pixels.
        g.width = uint8_t(3 * scale);
        return g;
    }
    g.width = uint8_t(5 * scale);
    g.height = uint8_t(7 * scale);
    g.top = uint8_t(scale);
    g.coverage.assign(size_t(g.width) * g.height, 0);
    for (uint32_t y = 0; y < g.height; ++y)
        for (uint32_t x = 0; x < g.width; ++x)
            if (rows[y / scale] & (0x10 >> (x / scale)))
                g.coverage[size_t(y) * g.width + x] = 15;
    return g;
}

} // namespace

std::vector<uint8_t> font_SampleFont(uint32_t scale)
{
    FontDesc d;
    for (uint16_t c = kFirst; c <= kLast; ++c)
        d.glyphs.push_back(glyphOf(char(c), scale));
    // ' ' .. 'Z' are glyphs 0.. by delta; '[' .. '~' go through the map.
    d.ranges.push_back({kDeltaLast, kFirst, uint16_t(-int32_t(kFirst)), FONT_NO_MAP});
    d.ranges.push_back({kLast, uint16_t(kDeltaLast + 1), 0, 0});
    for (uint16_t c = kDeltaLast + 1; c <= kLast; ++c)
        d.glyphMap.push_back(uint16_t(c - kFirst));
    // The Latin-1 range by delta, after the plain glyphs.
    const auto latinGlyph = uint16_t(d.glyphs.size());
    for (uint16_t c = kLatinFirst; c <= kLatinLast; ++c)
        d.glyphs.push_back(glyphOf(latinBase(c), scale));
    d.ranges.push_back({kLatinLast, kLatinFirst, uint16_t(latinGlyph - kLatinFirst), FONT_NO_MAP});
    d.kerns.push_back({uint32_t('V') << 16 | 'A', -int32_t(scale)});
    return font_Write(d);
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> font_SampleFiles()
{
    return {{"Data\\Fonts\\Small.fnt", font_SampleFont(1)},
            {"Data\\Fonts\\Normal.fnt", font_SampleFont(2)},
            {"Data\\Fonts\\Big.fnt", font_SampleFont(3)},
            {"Data\\Fonts\\DigitalSmall.fnt", font_SampleFont(2)},
            {"Data\\Fonts\\DigitalBig.fnt", font_SampleFont(4)}};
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
