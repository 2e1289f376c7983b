// Font files from arbitrary bytes: the check at load, then everything the
// game reads of an accepted font (glyph lookup, kerning, measuring and every
// row of every reachable glyph's bitmap).
#include "foundation/error_reporter.h"
#include "renderer/font.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    log_SetOutput([](const char*) -> uint32_t { return 1; });
    if (!font_LoadImage(1, data, size))
        return 0;
    font_Relocate(1);
    const FONT* f = font_Get(1);
    uint32_t sum = 0;
    char16_t text[64] = {};
    for (uint32_t code = 0; code < 512; ++code) {
        const uint32_t g = font_GlyphIndex(f, uint16_t(code));
        if (g == FONT_NO_GLYPH)
            continue;
        const FONT_GLYPH glyph = font_GlyphAt(f, g);
        if (glyph.width && glyph.height) {
            const uint8_t* bitmap = font_GlyphBitmap(f, glyph);
            for (uint32_t row = 0; row < glyph.height; ++row)
                for (uint32_t byte = 0; byte < (glyph.width + 1u) / 2; ++byte)
                    sum += bitmap[row * FONT_BITMAP_PITCH + byte];
        }
        sum += uint32_t(font_Kerning(f, uint16_t(code), uint16_t(code + 1)));
    }
    for (size_t i = 0; i < 63 && i < size; ++i)
        text[i] = char16_t(data[i] | (i % 3 ? 0 : 0x100));
    int32_t width = 0, extent = 0;
    font_TextMeasureW(1, text, &width, &extent, nullptr);
    font_Free(1);
    // Kept, so that no read above is left out.
    volatile uint32_t sink = sum + uint32_t(width + extent);
    (void)sink;
    return 0;
}
