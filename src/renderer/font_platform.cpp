// The font back end: text images of 4-bit coverage made into device
// textures, and their display as 2D primitives.
#include "foundation/error_reporter.h"
#include "foundation/memory.h"
#include "renderer/drender.h"
#include "renderer/font.h"
#include "renderer/gfx_draw.h"
#include "renderer/gfx_texture.h"
#include "renderer/image.h"
#include "shell/system_screen.h"

#include <cstring>
#include <string>

namespace {

// Builds text images on the CPU, turns them into device textures and draws them as blended
// four-cornered primitives. A text starts as a transparent image held in a slot of one of two
// fixed tables, receives its glyphs one at a time, is then completed into a texture and can be
// displayed any number of times. Initialisation must come before completion, because the chosen
// texture format and the device limits are kept in the shared back end state. The tables own the
// texts, and callers hold plain pointers to them until everything is freed together.
struct FontBackEnd {
    uint32_t initiated;
    uint32_t format; // image format of text textures
    GFX_TEXTURE_CAPS caps;
    FONT_HANDLE_PC* rendered[FONT_RENDERED_TEXTS];
    FONT_HANDLE_PC* prerendered[FONT_PRERENDERED_TEXTS];
};

FontBackEnd backEnd;

constexpr uint16_t kClearPixel = 0x0FFF; // white, fully transparent

// Takes the pointer by reference so that the table slot itself becomes empty again. Copies of the
// handle held by callers are not cleared and must not be used afterwards.
void freeText(FONT_HANDLE_PC*& text)
{
    if (!text)
        return;
    // A text that was never completed has no texture. The texture is a device object outside the
    // record's memory, so it has to go before the record that names it.
    if (text->texture)
        drender_TextureFree(text->texture);
    mem_Free(text); // the image and its pixels hang under the record
    text = nullptr;
}

void freeAll()
{
    for (FONT_HANDLE_PC*& t : backEnd.rendered)
        freeText(t);
    for (FONT_HANDLE_PC*& t : backEnd.prerendered)
        freeText(t);
}

// Returns the address of the first empty slot, or null when the table is full. Nothing is
// reserved: the slot stays free until the caller stores a text in it.
FONT_HANDLE_PC** freeSlot(FONT_HANDLE_PC** table, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        if (!table[i])
            return &table[i];
    return nullptr;
}

// Shared by the flat and gouraud forms. With gouraud set, colours must hold four entries, running
// clockwise from the top left corner; otherwise only the first is read.
int display(const char* name, FONT_HANDLE_PC** handle, const FONT_STATE* state, const GFX_COLOUR* colours, bool gouraud)
{
    if (!handle || !*handle || !state || !colours) {
        LOG_NULL_ARG();
        return 0;
    }
    if (!sys_ScreenWidth || !sys_ScreenHeight) {
        LOG_ERROR((std::string(name) + ": SystemScreen width or height invalid").c_str());
        return 0;
    }
    DRENDER_SCREEN screen;
    if (!drender_GetScreen(&screen)) {
        LOG_ERROR((std::string(name) + ": Couldn't get screen from drender").c_str());
        return 0;
    }
    const FONT_HANDLE_PC& t = **handle;
    const float xs = float(screen.width) * GFX_SCALE_X, ys = float(screen.height) * GFX_SCALE_Y;
    const float w = float(t.width) * xs, h = float(t.height) * ys;
    // Positions left of or above the screen come as 16-bit negatives.
    float left = float(int16_t(state->x)) * xs;
    // The state's x is the text's right edge or middle for these alignments. With x at 300 and a
    // width of 100 after scaling, left becomes 200 for right alignment and 250 for centred.
    if (state->align == FONT_ALIGN_RIGHT)
        left -= w;
    else if (state->align == FONT_ALIGN_CENTRE)
        left -= w * 0.5f;
    const float top = float(int16_t(state->y)) * ys;
    // The texture may be larger than the text's image, so the quad samples only the used part. An
    // image 61 wide with 3 columns of padding gives 1 - 3/64, which is 61/64.
    const float umax = 1.0f - float(t.paddingX) / float(t.paddingX + t.width);
    const float vmax = 1.0f - float(t.paddingY) / float(t.paddingY + t.height);
    GFX_PRIMITIVE p{};
    p.layer = state->layer > GFX_MAX_LAYER ? uint32_t(GFX_MAX_LAYER) : uint32_t(state->layer);
    p.texture = t.texture;
    // Text is coverage in alpha: blended, never added.
    p.blend = GFX_BLEND_ALPHA;
    const float xy[4][2] = {{left, top}, {left + w, top}, {left + w, top + h}, {left, top + h}};
    const float uv[4][2] = {{0, 0}, {umax, 0}, {umax, vmax}, {0, vmax}};
    for (int i = 0; i < 4; ++i)
        p.vertices[i] = VideoTLVertex{xy[i][0],    xy[i][1], 0.0f,    10.0f, prim_PackColour(colours[gouraud ? i : 0]),
                                      0xFF000000u, uv[i][0], uv[i][1]};
    return gfx_DisplayPrimPlatform(&p);
}

} // namespace

int font_InitPlatform()
{
    if (!drender_IsInitiated()) {
        LOG_WARNING("font_InitPlatform: DRender not initiated");
        return 0;
    }
    DRENDER_PIXELFORMAT* formats = nullptr;
    const uint32_t count = drender_GetTexturePixelFormats(&formats);
    if (!count || !formats) {
        LOG_WARNING("font_InitPlatform: Couldn't get TexturePixelFormats");
        return 0;
    }
    static const uint32_t kList[] = {IMAGE_FORMAT_ARGB4444, IMAGE_FORMAT_ARGB1555, IMAGE_FORMAT_BGRA32,
                                     IMAGE_FORMAT_ABGR32};
    // A zero result means that no listed format is usable. The back end state is written only
    // after this last check, so a failed call leaves it unchanged.
    const uint32_t format = texture_FirstOffered(formats, count, kList, 4);
    if (!format) {
        LOG_ERROR("font_InitPlatform: No suitable textureformats found");
        return 0;
    }
    backEnd.format = format;
    backEnd.caps = texture_ReadCaps();
    backEnd.initiated = 1;
    return 1;
}

int font_ExitPlatform()
{
    // The texts must go first, since resetting the state clears the tables that hold the only
    // owning pointers.
    freeAll();
    backEnd = FontBackEnd{};
    return 1;
}

int font_IsInitiated() { return backEnd.initiated ? 1 : 0; }

// Empties both tables but keeps the format and device limits, so new texts can be made without
// another initialisation.
int font_TextsFreeAllPlatform()
{
    freeAll();
    return 1;
}

uint32_t font_TextCount()
{
    uint32_t n = 0;
    for (FONT_HANDLE_PC* t : backEnd.rendered)
        n += t ? 1 : 0;
    for (FONT_HANDLE_PC* t : backEnd.prerendered)
        n += t ? 1 : 0;
    return n;
}

// The x argument only selects the table: values below FONT_PRERENDER_POSITION go to the rendered
// texts, the rest to the prerendered ones. The last argument is ignored. The handle is written
// only on success.
int font_TextNewPlatform(FONT_HANDLE_PC** handle, uint32_t width, uint32_t height, uint32_t x, uint32_t)
{
    if (!handle) {
        LOG_NULL_ARG();
        return 0;
    }
    if (!width || !height) {
        LOG_ERROR("font_TextNewPlatform: uwTextLength or uwTextHeight == 0");
        return 0;
    }
    FONT_HANDLE_PC** slot;
    if (x < FONT_PRERENDER_POSITION) {
        slot = freeSlot(backEnd.rendered, FONT_RENDERED_TEXTS);
        if (!slot) {
            LOG_WARNING("font_TextNewPlatform: Maximum Rendered Texts reached");
            return 0;
        }
    } else {
        slot = freeSlot(backEnd.prerendered, FONT_PRERENDERED_TEXTS);
        if (!slot) {
            LOG_WARNING("font_TextNewPlatform: Maximum PreRendered Texts reached");
            return 0;
        }
    }
    // The image is one pixel wider and taller than the text.
    const uint32_t w = width + 1, h = height + 1;
    // The record stores both sizes in 16 bits, extra pixel included, so 65534 is the largest width
    // or height that passes.
    if (w > 0xFFFF || h > 0xFFFF) {
        LOG_ERROR("font_TextNewPlatform: Couldn't allocate memory");
        return 0;
    }
    auto* text = static_cast<FONT_HANDLE_PC*>(mem_Alloc(nullptr, sizeof(FONT_HANDLE_PC), alignof(FONT_HANDLE_PC)));
    Image* image = text ? static_cast<Image*>(mem_Alloc(text, sizeof(Image), alignof(Image))) : nullptr;
    uint8_t* pixels = image ? static_cast<uint8_t*>(mem_Alloc(image, w * h * 2, 4)) : nullptr;
    if (!pixels) {
        // Each allocation hangs under the previous one, so freeing the record also frees an image
        // whose pixels could not be had.
        if (text)
            mem_Free(text);
        LOG_ERROR("font_TextNewPlatform: Couldn't allocate memory");
        return 0;
    }
    *text = FONT_HANDLE_PC{}; // blocks come uncleared
    *image = Image{IMAGE_FORMAT_ARGB4444, w, w * 2, h, pixels, nullptr, 0};
    // Each pixel is stored low byte first, as FF then 0F. The colour is already white, so drawing
    // a glyph changes only the alpha bits.
    for (uint32_t i = 0; i < w * h; ++i) {
        pixels[2 * i] = uint8_t(kClearPixel & 0xFF);
        pixels[2 * i + 1] = uint8_t(kClearPixel >> 8);
    }
    text->width = uint16_t(w);
    text->height = uint16_t(h);
    text->image = image;
    *slot = text;
    *handle = text;
    return 1;
}

// Copies one glyph into the image, clipped at its edges. The whole rectangle is written, zero
// coverage included, so where two glyphs overlap the later one replaces the earlier.
int font_TextGlyphPlatform(FONT_HANDLE_PC** handle, int32_t x, const FONT_GLYPH_RECT* rect, const uint8_t* bitmap)
{
    if (!handle || !*handle || !(*handle)->image || !rect || !bitmap) {
        LOG_NULL_ARG();
        return 0;
    }
    Image& image = *(*handle)->image;
    for (uint32_t row = 0; row < rect->height; ++row) {
        const uint32_t y = rect->y + row;
        // Rows only move down, so the first one below the image ends the glyph. Columns are
        // skipped singly instead, because a glyph starting left of the image can still reach into
        // it.
        if (y >= image.height)
            break;
        const uint8_t* source = bitmap + size_t(row) * FONT_BITMAP_PITCH;
        for (uint32_t column = 0; column < rect->width; ++column) {
            const int64_t px = int64_t(x) + column;
            if (px < 0 || px >= int64_t(image.width))
                continue;
            const uint8_t byte = source[column / 2];
            // Two pixels share a byte, the left one in the high half: 0xA3 gives coverage 10, then
            // 3. Coverage 10 then becomes the pixel 0xAFFF.
            const uint8_t coverage = (column & 1) ? (byte & 15) : (byte >> 4);
            const uint16_t value = uint16_t(coverage << 12 | kClearPixel);
            uint8_t* at = image.pixels + size_t(y) * image.pitch + size_t(px) * 2;
            at[0] = uint8_t(value & 0xFF);
            at[1] = uint8_t(value >> 8);
        }
    }
    return 1;
}

// Works on a copy fitted to a size the device accepts, and records the padding that display needs
// to find the text inside the texture.
int font_TextCompletePlatform(FONT_HANDLE_PC** handle)
{
    if (!handle || !*handle) {
        LOG_NULL_ARG();
        return 0;
    }
    FONT_HANDLE_PC& text = **handle;
    if (!text.image) {
        LOG_ERROR("font_TextCompletePlatform: FONT_HANDLE_PC::pImage==NULL");
        return 0;
    }
    Image& image = *text.image;
    uint32_t width = 0, height = 0;
    if (!texture_SizeFor(backEnd.caps, image.width, image.height, &width, &height,
                            "gfx_TextureLoadIDPlatform: Couldn't get screen from drender")) {
        LOG_TRACE();
        return 0;
    }
    // The image's buffers are replaced with system blocks here: the old
    // ones hang under the record and go with it.
    Image work{};
    // The steps run in order and stop at the first failure. Conversion is skipped when the device
    // format is already that of the text image.
    if (!image_Copy(&work, &image) || !texture_FitImage(&work, width, height, &text.paddingX, &text.paddingY) ||
        (work.format != backEnd.format && !image_Convert(&work, backEnd.format))) {
        image_ReleaseBuffers(&work);
        LOG_TRACE();
        return 0;
    }
    drender_TextureSetMipMapLevels(0);
    const int made = drender_CreateTexture(&text.texture, &work, nullptr);
    // Released before the result is looked at, so the working copy goes on success and failure
    // alike.
    image_ReleaseBuffers(&work);
    if (!made) {
        LOG_TRACE();
        return 0;
    }
    return 1;
}

int font_TextDisplayPlatform(FONT_HANDLE_PC** handle, const FONT_STATE* state, const GFX_COLOUR* colour)
{
    return display("font_TextDisplayPlatform", handle, state, colour, false);
}

int font_TextDisplayGouraudPlatform(FONT_HANDLE_PC** handle, const FONT_STATE* state, const GFX_COLOUR* colours)
{
    return display("font_TextDisplayGouraudPlatform", handle, state, colours, true);
}
