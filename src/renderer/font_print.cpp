// The portable font layer: pre-rendering strings into texts, printing
// glyph by glyph, and initials.
#include "foundation/error_reporter.h"
#include "renderer/font.h"
#include "renderer/font_walk.h"
#include "renderer/gfx_draw.h"

namespace {

// Widened 8-bit texts for the print forms.
char16_t g_wide[FONT_MEASURE_CHARS + 1];

// The result lives in one shared buffer and lasts until the next call. Longer texts are cut at
// FONT_MEASURE_CHARS, and null gives an empty string. Going through uint8_t keeps byte 0xE9 as
// 0x00E9 where char is signed, instead of 0xFFE9.
const char16_t* widen(const char* text)
{
    uint32_t n = 0;
    for (; text && n < FONT_MEASURE_CHARS && text[n]; ++n)
        g_wide[n] = char16_t(uint8_t(text[n]));
    g_wide[n] = 0;
    return g_wide;
}

// Where a pre-rendered text's first glyph stands in it, past the margin: a
// character's text is printed that much to the left of its pen, so its glyph
// lands on the pen the text's walk gives it.
int32_t firstPen(const FONT* f, const char16_t* text)
{
    int32_t first = 0;
    font_WalkGlyphs(f, text, nullptr, [&](const FONT_GLYPH&, int32_t pen, char16_t) {
        first = pen;
        // Returning false ends the walk after the first glyph. A text without glyphs leaves the
        // pen at 0.
        return false;
    });
    return first;
}

bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool isLower(char c) { return c >= 'a' && c <= 'z'; }

} // namespace

// Measures the string, makes a text of that size, draws each glyph and completes it. The handle is
// written only when a text was made, so a blank string reports success and leaves it as it was.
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
    // A margin of one pixel before the first glyph.
    const bool drawn = font_WalkGlyphs(f, text, nullptr, [&](const FONT_GLYPH& glyph, int32_t pen, char16_t c) {
        // Returning true carries on to the next glyph without drawing; returning false would end
        // the walk as a failure.
        if (c == u' ')
            return true;
        const FONT_GLYPH_RECT rect{glyph.top, glyph.width, glyph.height};
        // The margin fits because a new text's image is one pixel wider than asked: a width of 20
        // gives 21 columns, and pen 0 lands in column 1.
        return font_TextGlyphPlatform(&made, 1 + pen, &rect, font_GlyphBitmap(f, glyph)) != 0;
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

// Draws a string from the prerendered texts of its single characters. The state's x and align
// serve as scratch space during the walk and are put back before returning.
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
        // With x at 200 and a width of 101, right alignment starts at 99 and centring at 150, as
        // the half is rounded down.
        start -= state->align == FONT_ALIGN_RIGHT ? width : width / 2;
    }
    // The whole string is already aligned through start. Left in place, the alignment would shift
    // each character again by its own width.
    state->align = FONT_ALIGN_LEFT;
    const bool ok = font_WalkGlyphs(f, text, nullptr, [&](const FONT_GLYPH&, int32_t pen, char16_t c) {
        if (c == u' ')
            return true;
        const uint16_t id = font_CharacterId(c);
        FONT_HANDLE_PC* entry = menu_TextGet(state->font, id);
        // A character without a prerendered text is passed over and does not fail the print.
        if (!entry)
            return true;
        // With start 100, pen 30 and a first pen of 2, x becomes 128. A negative result wraps in
        // 16 bits, -5 to 65531, and display reads it back as signed.
        state->x = uint16_t(start + pen - firstPen(f, font_String(id)));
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
    // Null is passed on as null so that the core reports it; widening it would print an empty
    // string instead.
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

// Takes the first two capitals, or the first two small letters if there are no capitals: "Red Fox"
// gives "RF", "Fox" gives "F" and "fox" gives "fo". Only A to Z and a to z count, and the third
// byte stays zero as the terminator.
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
