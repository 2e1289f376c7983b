// The menu layer over the fonts: pre-rendered strings per screen, the menu
// look (one pixel up and left, a black drop shadow) and centred shapes.
#include "foundation/error_reporter.h"
#include "renderer/font.h"
#include "renderer/gfx_draw.h"

#include <functional>

namespace {

// The pre-rendered texts of the menu screens, by font x FONT_STRINGS + id.
FONT_HANDLE_PC* g_texts[FONT_SLOTS * FONT_STRINGS];

// Draws with the menu look: the offset of flag 2, then the shadow of flag 8
// one layer lower, in black with the first colour's alpha; x, y and layer
// are restored. The shadow offset is shadowStep, the text offset applies
// only when offsetAllowed.
int menuLook(FONT_STATE* state, const GFX_COLOUR* colours, bool offsetAllowed, int32_t shadowStep,
             const std::function<int(FONT_STATE*, const GFX_COLOUR*)>& draw)
{
    if (!state || !colours) {
        LOG_NULL_ARG();
        return 0;
    }
    const uint16_t x = state->x, y = state->y, layer = state->layer;
    if (offsetAllowed && (state->flags & FONT_FLAG_OFFSET)) {
        state->x = uint16_t(x - 1);
        state->y = uint16_t(y - 1);
    }
    int ok = draw(state, colours);
    if (ok && (state->flags & FONT_FLAG_SHADOW)) {
        const GFX_COLOUR black[4] = {
            {0, 0, 0, colours[0].a}, {0, 0, 0, colours[0].a}, {0, 0, 0, colours[0].a}, {0, 0, 0, colours[0].a}};
        state->x = uint16_t(x + shadowStep);
        state->y = uint16_t(y + shadowStep);
        state->layer = uint16_t(layer ? layer - 1 : 0);
        ok = draw(state, black);
    }
    state->x = x;
    state->y = y;
    state->layer = layer;
    if (!ok)
        LOG_TRACE();
    return ok ? 1 : 0;
}

} // namespace

FONT_HANDLE_PC* menu_TextGet(uint32_t font, uint32_t id)
{
    return font < FONT_SLOTS && id < FONT_STRINGS ? g_texts[font * FONT_STRINGS + id] : nullptr;
}

int menu_Print(FONT_STATE* state, const char* text, const GFX_COLOUR* colour)
{
    return menuLook(state, colour, true, 1, [&](FONT_STATE* s, const GFX_COLOUR* c) { return font_Print(s, text, c); });
}

int menu_PrintW(FONT_STATE* state, const char16_t* text, const GFX_COLOUR* colour)
{
    return menuLook(state, colour, false, 2,
                    [&](FONT_STATE* s, const GFX_COLOUR* c) { return font_PrintW(s, text, c); });
}

int menu_PrintGouraud(FONT_STATE* state, const char* text, const GFX_COLOUR* colours)
{
    return menuLook(state, colours, true, 1,
                    [&](FONT_STATE* s, const GFX_COLOUR* c) { return font_PrintGouraud(s, text, c); });
}

int menu_PrintId(FONT_STATE* state, uint32_t id, const GFX_COLOUR* colour)
{
    return menuLook(state, colour, true, 1, [&](FONT_STATE* s, const GFX_COLOUR* c) { return font_PrintId(s, id, c); });
}

int menu_PrintPrerendered(FONT_HANDLE_PC** handle, FONT_STATE* state, const GFX_COLOUR* colour)
{
    return menuLook(state, colour, true, 1,
                    [&](FONT_STATE* s, const GFX_COLOUR* c) { return font_TextDisplayPlatform(handle, s, c); });
}

int menu_PrintPrerenderedGouraud(FONT_HANDLE_PC** handle, FONT_STATE* state, const GFX_COLOUR* colours)
{
    return menuLook(state, colours, true, 1,
                    [&](FONT_STATE* s, const GFX_COLOUR* c) { return font_TextDisplayGouraudPlatform(handle, s, c); });
}

int menu_TextsPrerender(const uint16_t* list)
{
    for (const uint16_t* p = list; p && p[0] != FONT_STRINGS; p += 2) {
        const uint32_t id = p[0], font = p[1];
        if (id >= FONT_STRINGS || font >= FONT_SLOTS) {
            LOG_ERROR("menu_TextsPrerender: Invalid ID");
            return 0;
        }
        FONT_HANDLE_PC*& entry = g_texts[font * FONT_STRINGS + id];
        if (entry)
            continue;
        if (!font_PrerenderId(font, id, &entry)) {
            LOG_TRACE();
            return 0;
        }
    }
    return 1;
}

int menu_TextsRelease(const uint16_t* list)
{
    for (const uint16_t* p = list; p && p[0] != FONT_STRINGS; p += 2)
        if (p[0] < FONT_STRINGS && p[1] < FONT_SLOTS)
            g_texts[p[1] * FONT_STRINGS + p[0]] = nullptr;
    // Every text of the back end goes: nothing else may still hold one.
    for (FONT_HANDLE_PC*& t : g_texts)
        t = nullptr;
    font_TextsFreeAllPlatform();
    return 1;
}

int menu_RectCentered(int16_t centreX, int16_t centreY, uint16_t width, uint16_t height, const GFX_COLOUR* colours,
                      uint32_t layer)
{
    if (!colours) {
        LOG_NULL_ARG();
        return 0;
    }
    const GFX_RECT rect{int16_t(centreX - width / 2), int16_t(centreY - height / 2), width, height};
    return colours[0].a ? gfx_PolygonTransGouraudDisplayPlatform(&rect, colours, layer)
                        : gfx_PolygonGouraudDisplayPlatform(&rect, colours, layer);
}

int menu_PictureCentered(GFX_HANDLE_PC** handle, const GFX_SPRITE* sprite, const GFX_COLOUR* colour)
{
    if (!sprite) {
        LOG_NULL_ARG();
        return 0;
    }
    GFX_SPRITE copy = *sprite;
    copy.x = int16_t(copy.x - copy.width / 2);
    copy.y = int16_t(copy.y - copy.height / 2);
    if (!gfx_PolygonTexturedDisplayPlatform(handle, &copy, colour)) {
        LOG_TRACE();
        return 0;
    }
    return 1;
}
