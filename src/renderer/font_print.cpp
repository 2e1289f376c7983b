// The portable font layer: pre-rendering strings into texts, printing
// glyph by glyph, and initials.
#include "foundation/error_reporter.h"
#include "renderer/font.h"
#include "renderer/gfx_draw.h"

#include <algorithm>

namespace {

// Widened 8-bit texts for the print forms.
char16_t g_wide[FONT_MEASURE_CHARS + 1];

const char16_t* widen(const char* text)
{
    uint32_t n = 0;
    for (; text && n < FONT_MEASURE_CHARS && text[n]; ++n)
        g_wide[n] = char16_t(uint8_t(text[n]));
    g_wide[n] = 0;
    return g_wide;
}

// Walks a text glyph by glyph from the pen's start: a character's pen moves
// by the kerning with the character before and its bearing (never below 0),
// then by its width and advance. Every glyph but the space's is visited
// with its pen; a visit that fails ends the walk with false.
template <typename Visit>
bool walkGlyphs(const FONT* f, const char16_t* text, int32_t pen, Visit&& visit)
{
    bool havePrevious = false;
    char16_t previous = 0;
    for (const char16_t* c = text; *c; ++c) {
        const uint32_t g = font_GlyphIndex(f, *c);
        if (g == FONT_NO_GLYPH)
            continue;
        const FONT_GLYPH glyph = font_GlyphAt(f, g);
        if (havePrevious)
            pen = std::max(0, pen + font_Kerning(f, *c, previous) + glyph.bearing);
        if (*c != u' ' && !visit(glyph, pen, *c))
            return false;
        pen += glyph.width + glyph.advance;
        previous = *c;
        havePrevious = true;
    }
    return true;
}

bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool isLower(char c) { return c >= 'a' && c <= 'z'; }

} // namespace

int font_PrerenderId(uint32_t font, uint32_t id, FONT_HANDLE_PC** handle)
{
    const FONT* f = font_Get(font);
    if (!f || !handle) {
        LOG_NULL_ARG();
        return 0;
    }
    const char16_t* text = font_String(id);
    int32_t width = 0, extent = 0;
    if (!font_TextMeasureW(font, text, &width, &extent, nullptr)) {
        LOG_TRACE();
        return 0;
    }
    // Nothing to draw (an empty or blank string): no text is needed.
    if (width <= 0 || extent <= 0)
        return 1;
    FONT_HANDLE_PC* made = nullptr;
    if (!font_TextNewPlatform(&made, uint32_t(width), uint32_t(extent), FONT_PRERENDER_POSITION, 0)) {
        LOG_TRACE();
        return 0;
    }
    const bool drawn = walkGlyphs(f, text, 1, [&](const FONT_GLYPH& glyph, int32_t pen, char16_t) {
        const FONT_GLYPH_RECT rect{glyph.top, glyph.width, glyph.height};
        return font_TextGlyphPlatform(&made, pen, &rect, font_GlyphBitmap(f, glyph)) != 0;
    });
    if (!drawn) {
        LOG_TRACE();
        return 0;
    }
    if (!font_TextCompletePlatform(&made)) {
        LOG_TRACE();
        return 0;
    }
    *handle = made;
    return 1;
}

bool font_PrintCore(FONT_STATE* state, const char16_t* text, const GFX_COLOUR* colours, bool gouraud)
{
    if (!state || !text || !colours) {
        LOG_NULL_ARG();
        return false;
    }
    const FONT* f = font_Get(state->font);
    if (!f) {
        LOG_NULL_ARG();
        return false;
    }
    const uint16_t savedX = state->x, savedAlign = state->align;
    int32_t start = int16_t(state->x);
    if (state->align != FONT_ALIGN_LEFT) {
        int32_t width = 0, extent = 0;
        font_TextMeasureW(state->font, text, &width, &extent, nullptr);
        if (width == 0 && extent == 0)
            return true;
        start -= state->align == FONT_ALIGN_RIGHT ? width : width / 2;
    }
    state->align = FONT_ALIGN_LEFT;
    const bool ok = walkGlyphs(f, text, 0, [&](const FONT_GLYPH&, int32_t pen, char16_t c) {
        state->x = uint16_t(start + pen);
        FONT_HANDLE_PC* entry = menu_TextGet(state->font, font_CharacterId(c));
        if (!entry)
            return true;
        return (gouraud ? font_TextDisplayGouraudPlatform(&entry, state, colours)
                        : font_TextDisplayPlatform(&entry, state, colours)) != 0;
    });
    state->x = savedX;
    state->align = savedAlign;
    if (!ok) {
        LOG_TRACE();
        return false;
    }
    return true;
}

bool font_Print(FONT_STATE* state, const char* text, const GFX_COLOUR* colour)
{
    return font_PrintCore(state, text ? widen(text) : nullptr, colour, false);
}

bool font_PrintGouraud(FONT_STATE* state, const char* text, const GFX_COLOUR* colours)
{
    return font_PrintCore(state, text ? widen(text) : nullptr, colours, true);
}

bool font_PrintW(FONT_STATE* state, const char16_t* text, const GFX_COLOUR* colour)
{
    return font_PrintCore(state, text, colour, false);
}

bool font_PrintGouraudW(FONT_STATE* state, const char16_t* text, const GFX_COLOUR* colours)
{
    return font_PrintCore(state, text, colours, true);
}

bool font_PrintId(FONT_STATE* state, uint32_t id, const GFX_COLOUR* colour)
{
    return font_PrintCore(state, font_String(id), colour, false);
}

void font_Initials(const char* name, char out[3])
{
    out[0] = out[1] = out[2] = 0;
    if (!name)
        return;
    uint32_t n = 0;
    for (const char* c = name; *c && n < 2; ++c)
        if (isUpper(*c))
            out[n++] = *c;
    if (n > 0)
        return;
    for (const char* c = name; *c && n < 2; ++c)
        if (isLower(*c))
            out[n++] = *c;
}
