// The one walk over a text's glyphs that measuring, pre-rendering and
// printing all take, so a text is drawn over exactly the width it measures:
// an aligned text ends where its alignment says, and a pre-rendered text's
// glyphs land inside the text made for them.
#pragma once
#include "renderer/font.h"

#include <algorithm>
#include <cstdint>

// Walks the text from pen 0. For each character with a glyph: with a
// character before it the pen moves by their kerning; then by the glyph's
// left bearing, a negative one taken as its magnitude while the pen is still
// 0; the pen never goes below 0. The glyph is visited with that pen (its
// left edge, the space's too), then the pen moves by its width and advance.
// The walk's width is the pen at the end, grown by twice the magnitude of a
// negative last advance. A visit that returns false ends the walk with
// false (and *width untouched).
template <typename Visit>
bool font_WalkGlyphs(const FONT* f, const char16_t* text, int32_t* width, Visit&& visit)
{
    int32_t pen = 0, lastAdvance = 0;
    bool havePrevious = false;
    char16_t previous = 0;
    for (const char16_t* c = text; *c; ++c) {
        const uint32_t g = font_GlyphIndex(f, *c);
        if (g == FONT_NO_GLYPH)
            continue;
        const FONT_GLYPH glyph = font_GlyphAt(f, g);
        if (havePrevious)
            pen += font_Kerning(f, *c, previous);
        pen += (pen == 0 && glyph.bearing < 0) ? -glyph.bearing : glyph.bearing;
        pen = std::max(0, pen);
        if (!visit(glyph, pen, *c))
            return false;
        pen += glyph.width + glyph.advance;
        previous = *c;
        havePrevious = true;
        lastAdvance = glyph.advance;
    }
    if (lastAdvance < 0)
        pen += -2 * lastAdvance;
    if (width)
        *width = pen;
    return true;
}
