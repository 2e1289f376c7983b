/*
 * Keeps one menu picture on the device and prepares the vertices that another pass draws. A load
 * frees the old background, reads the TGA, converts it to a format the device offers and uploads
 * it as one texture or as a grid of tiles. menu_DrawBackgroundPlatform then works out the quads
 * for the current screen size and raises the ready flag; gfx_BackgroundGet and gfx_PictureGet hand
 * the result to the drawing passes. Everything shares g_menuBackground, so a load must succeed
 * before a draw, and pointers handed out earlier are stale after a free.
 */
#include "renderer/menu_background.h"

#include "foundation/error_reporter.h"
#include "renderer/drender.h"
#include "renderer/geodraw.h"
#include "renderer/geodraw_3d.h"
#include "renderer/gfx.h"
#include "renderer/gfx_texture.h"
#include "renderer/image.h"
#include "renderer/tga.h"
#include "shell/main_package.h"
#include "shell/system_screen.h"
#include "renderer/frame_present.h"

#include <cstdio>
#include <vector>

namespace {

// The record points into the two vectors. Freeing a background clears the record but not the
// vectors, so their storage is reused; a resize may move it, which is why the pointers are set
// again afterwards.
struct BackgroundState {
    GFX_BACKGROUND record{};
    std::vector<GFX_BACKGROUND_TILE> tiles;
    std::vector<GFX_BACKGROUND_QUAD> quads;
};

BackgroundState g_menuBackground;

// Pictures of the menu screens; several screens share one.
const char* const kFiles[MENU_BACKGROUND_IDS] = {
    "Data\\Menu\\Backgrounds\\Menu01.TGA", "Data\\Menu\\Backgrounds\\Menu02.TGA", "Data\\Menu\\Backgrounds\\Menu02.TGA",
    "Data\\Menu\\Backgrounds\\Menu03.TGA", "Data\\Menu\\Backgrounds\\Menu03.TGA", "Data\\Menu\\Backgrounds\\Menu01.TGA",
    "Data\\Menu\\Backgrounds\\Menu02.TGA", "Data\\Menu\\Backgrounds\\Menu03.TGA", "Data\\Menu\\Backgrounds\\Menu01.TGA",
};

std::string message(const char* function, const char* text) { return std::string(function) + ": " + text; }

// Turns the loaded picture into the background: tiles when the device's
// textures are 256 pixels or smaller on a side, else one texture.
bool makeBackground(Image* picture, const char* function)
{
    DRENDER_PIXELFORMAT* formats = nullptr;
    const uint32_t formatCount = drender_GetTexturePixelFormats(&formats);
    if (!formatCount || !formats) {
        LOG_ERROR(message(function, "Couldn't get TexturePixelFormats from drender").c_str());
        return false;
    }
    // The lists differ only in the leading 1, which is offered for a PAL8 picture alone. A result
    // of 0 means that no listed format was found.
    static const uint32_t paletteList[] = {1, 2, 7, 9, 11, 12, 13, 10, 8, 3, 4};
    static const uint32_t otherList[] = {2, 7, 9, 11, 12, 13, 10, 8, 3, 4};
    const bool palette = picture->format == IMAGE_FORMAT_PAL8;
    const uint32_t chosen = palette ? texture_FirstOffered(formats, formatCount, paletteList, std::size(paletteList))
                                    : texture_FirstOffered(formats, formatCount, otherList, std::size(otherList));
    if (!chosen) {
        LOG_ERROR(message(function, "Couldn't find a suitable texture pixelformat").c_str());
        return false;
    }
    // Converts in place: the caller's picture changes format, but the caller still frees it.
    if (!image_Convert(picture, chosen)) {
        LOG_TRACE();
        return false;
    }
    drender_TextureSetMipMapLevels(texture_MipMapLevels());
    GFX_BACKGROUND& b = g_menuBackground.record;
    b.width = picture->width;
    b.height = picture->height;
    const uint32_t maxWidth = drender_TextureMaxWidth(), maxHeight = drender_TextureMaxHeight();
    // A reported limit of 0 skips the tiles and so also the divisions by it. One side of 256 or
    // less is enough to choose tiles.
    if (maxWidth && maxHeight && (maxWidth <= 256 || maxHeight <= 256)) {
        // Rounded up so that a partial last tile is counted: 640 x 480 with 256-pixel textures
        // gives 895 / 256 = 3 columns and 735 / 256 = 2 rows, 6 tiles.
        b.columns = (picture->width + maxWidth - 1) / maxWidth;
        b.rows = (picture->height + maxHeight - 1) / maxHeight;
        g_menuBackground.tiles.resize(size_t(b.columns) * b.rows);
        for (uint32_t row = 0; row < b.rows; ++row)
            for (uint32_t column = 0; column < b.columns; ++column) {
                GFX_BACKGROUND_TILE& t = g_menuBackground.tiles[size_t(row) * b.columns + column];
                // Edge tiles keep the full texture size. The third column of a 640-pixel picture
                // runs from 512 to 768, so its quad reaches past the right edge of the screen.
                t = GFX_BACKGROUND_TILE{float(column * maxWidth), float(row * maxHeight), float(maxWidth),
                                        float(maxHeight), nullptr};
                Image piece{};
                const bool made = image_Crop(&piece, picture, int32_t(column * maxWidth), int32_t(row * maxHeight),
                                             maxWidth, maxHeight) &&
                                  drender_CreateTexture(&t.texture, &piece, nullptr);
                // The piece is only needed for the upload and is released whether or not the
                // texture was made.
                image_ReleaseBuffers(&piece);
                ++b.tileCount;
                if (!made) {
                    LOG_ERROR("Called by module ->", function);
                    // Leaves a half-filled grid behind; menuBackgroundLoadPicture then frees it.
                    // Entries not reached yet hold null textures, because each free nulls them.
                    return false;
                }
            }
        b.tiles = g_menuBackground.tiles.data();
        b.tileCapacity = uint32_t(g_menuBackground.tiles.capacity());
        return true;
    }
    if (!gfx_TextureCreatePlatform(&b.handle, picture)) {
        LOG_TRACE();
        return false;
    }
    return true;
}

// Owns the loaded picture and frees it on success and failure alike, as the background lives on in
// device textures. When makeBackground fails, the partial background is freed too.
int menuBackgroundLoadPicture(const char* file, const char* function)
{
    Image* picture = tga_Load(main_PakHandler, file, nullptr);
    if (!picture) {
        LOG_ERROR(message(function, "Couldn't load texture").c_str());
        return 0;
    }
    const bool made = makeBackground(picture, function);
    image_Free(picture);
    if (!made) {
        menu_BackgroundFreePlatform();
        return 0;
    }
    return 1;
}

} // namespace

const char* menu_BackgroundFile(uint32_t id) { return id < MENU_BACKGROUND_IDS ? kFiles[id] : nullptr; }

int menu_BackgroundLoadPlatform(uint32_t id)
{
    if (!gfx_IsInitiated()) {
        LOG_WARNING("menu_BackgroundPlatform: GFX not initiated!");
        return 0;
    }
    // The old background goes before the id is checked, so an invalid id also leaves none loaded.
    menu_BackgroundFreePlatform();
    if (id >= MENU_BACKGROUND_IDS) {
        LOG_ERROR("menu_BackgroundLoadPlatform: Invalid ID");
        return 0;
    }
    return menuBackgroundLoadPicture(kFiles[id], "menu_BackgroundLoadPlatform");
}

// Draws nothing itself: it fills the vertices and sets ready for a later pass. The positions
// depend on the screen size, so it has to run again after a change of resolution.
int menu_DrawBackgroundPlatform()
{
    GFX_BACKGROUND& b = g_menuBackground.record;
    if (!b.handle && !b.tileCount) {
        LOG_WARNING("menu_DrawBackgroundPlatform: No background loaded!");
        return 0;
    }
    if (prim_Count() >= 1000) {
        prim_Full("menu_DrawBackgroundPlatform: Maximum number of primitives already reached");
        return 0;
    }
    if (!sys_ScreenWidth || !sys_ScreenHeight) {
        LOG_ERROR("menu_DrawBackgroundPlatform: SystemScreen width or height invalid");
        return 0;
    }
    DRENDER_SCREEN screen{};
    if (!drender_GetScreen(&screen)) {
        LOG_ERROR("menu_DrawBackgroundPlatform: Couldn't get screen from drender");
        return 0;
    }
    const float w = float(screen.width), h = float(screen.height);
    if (b.handle) {
        const GFX_HANDLE_PC& t = *b.handle;
        // The texture may be padded beyond the picture, so the coordinates stop at the picture's
        // edge: 640 pixels plus 384 of padding give 640 / 1024 = 0.625.
        const float umax = float(t.width) / float(t.width + t.paddingX);
        const float vmax = float(t.height) / float(t.height + t.paddingY);
        const float corners[4][4] = {{0, 0, 0, 0}, {w, 0, umax, 0}, {w, h, umax, vmax}, {0, h, 0, vmax}};
        for (int i = 0; i < 4; ++i)
            b.single[i] = VideoTLVertex{corners[i][0], corners[i][1], 0.9999f,       0.001f,
                                        0xFFFFFFFFu,   0xFF000000u,   corners[i][2], corners[i][3]};
    } else {
        g_menuBackground.quads.resize(b.tileCount);
        // Tile positions are in 640 x 480 units. On a screen 1280 wide sx is 2, and the tile at x
        // 256 starts at 512.
        const float sx = w / 640.0f, sy = h / 480.0f;
        for (uint32_t i = 0; i < b.tileCount; ++i) {
            const GFX_BACKGROUND_TILE& t = g_menuBackground.tiles[i];
            const float x0 = t.x * sx, y0 = t.y * sy, x1 = (t.x + t.width) * sx, y1 = (t.y + t.height) * sy;
            const float corners[4][4] = {{x0, y0, 0, 0}, {x1, y0, 1, 0}, {x1, y1, 1, 1}, {x0, y1, 0, 1}};
            for (int c = 0; c < 4; ++c)
                g_menuBackground.quads[i].vertices[c] = VideoTLVertex{corners[c][0], corners[c][1], 0.99999f,      0.0001f,
                                                           0xFFFFFFFFu,   0xFF000000u,   corners[c][2], corners[c][3]};
            g_menuBackground.quads[i].texture = t.texture;
        }
        b.quads = g_menuBackground.quads.data();
    }
    b.ready = 1;
    return 1;
}

// Textures are nulled as they are freed and the record is reset, so a second call finds nothing to
// free. The loop walks the vector, not tileCount.
void menu_BackgroundFreePlatform()
{
    GFX_BACKGROUND& b = g_menuBackground.record;
    if (b.handle)
        gfx_TextureFreePlatform(&b.handle);
    for (GFX_BACKGROUND_TILE& t : g_menuBackground.tiles)
        if (t.texture) {
            drender_TextureFree(t.texture);
            t.texture = nullptr;
        }
    b = GFX_BACKGROUND{};
}

int menu_PictureDisplayPlatform(const char* name)
{
    if (!gfx_IsInitiated()) {
        LOG_WARNING("menu_PictureDisplayPlatform: GFX not initiated!");
        return 0;
    }
    menu_BackgroundFreePlatform();
    if (!name) {
        LOG_NULL_ARG();
        return 0;
    }
    char file[256];
    std::snprintf(file, sizeof file, "Data\\Menu\\Backgrounds\\%s.TGA", name);
    if (!menuBackgroundLoadPicture(file, "menu_PictureDisplayPlatform"))
        return 0;
    // Every back buffer gets the picture, so it stays whatever is flipped next.
    frame_Present(FRAME_PRESENT_UNPACED);
    // A pass whose gd_BeginDraw fails still presents. The background is freed after the last pass,
    // so it is not available to the caller afterwards.
    for (int i = 0; i < 3; ++i) {
        if (gd_BeginDraw()) {
            menu_DrawBackgroundPlatform();
            gd_Draw3DPicture();
            gd_EndDraw();
        }
        frame_Present(FRAME_PRESENT_UNPACED);
    }
    menu_BackgroundFreePlatform();
    return 1;
}

// The sizes are written even when the result is null; after a free they are 0.
GFX_BACKGROUND* gfx_BackgroundGet(uint32_t* width, uint32_t* height)
{
    GFX_BACKGROUND& b = g_menuBackground.record;
    if (width)
        *width = b.width;
    if (height)
        *height = b.height;
    return b.handle || b.tileCount ? &b : nullptr;
}

// On null the output pointers are left untouched, so test the result before using them.
uint32_t* gfx_PictureGet(VideoTLVertex** vertices, VideoTexture** texture)
{
    GFX_BACKGROUND& b = g_menuBackground.record;
    if (!b.handle)
        return nullptr;
    if (vertices)
        *vertices = b.single;
    if (texture)
        *texture = b.handle->texture;
    return &b.ready;
}
