// The full-screen menu background and menu pictures: one picture at a time,
// one device texture, or a grid of tiles on devices whose textures cannot
// hold it. The 2D pass draws the prepared vertices behind everything else.
#pragma once
#include "platform_media/video.h"

#include <cstdint>

struct GFX_HANDLE_PC;

// One tile: its piece of the 640 x 480 picture and its device texture.
struct GFX_BACKGROUND_TILE {
    float x, y, width, height;
    VideoTexture* texture;
};

// A prepared tile quad: top-left, top-right, bottom-right, bottom-left.
struct GFX_BACKGROUND_QUAD {
    VideoTLVertex vertices[4];
    VideoTexture* texture;
};

struct GFX_BACKGROUND {
    GFX_HANDLE_PC* handle;  // the single texture, or null with tiles
    uint32_t width, height; // the picture, pixels
    uint32_t tileCount;     // 0 with a single texture
    uint32_t columns, rows;
    GFX_BACKGROUND_TILE* tiles; // the table grows and is kept between backgrounds
    uint32_t tileCapacity;
    GFX_BACKGROUND_QUAD* quads; // prepared by menu_DrawBackgroundPlatform, one per tile
    VideoTLVertex single[4];    // prepared quad of the single texture
    uint32_t ready;             // 1 once prepared for the next 2D pass
};

constexpr uint32_t MENU_BACKGROUND_IDS = 9;

// The picture file of a background id (0..8); null for another id.
const char* menu_BackgroundFile(uint32_t id);

int menu_BackgroundLoadPlatform(uint32_t id);
int menu_DrawBackgroundPlatform();
void menu_BackgroundFreePlatform();
// Shows "Data\Menu\Backgrounds\NAME.TGA" over the whole screen at once.
int menu_PictureDisplayPlatform(const char* name);
// The background record (null when nothing is loaded) with its size. Its
// ready flag is the redraw flag: set by menu_DrawBackgroundPlatform, cleared
// by the pass that draws the quads (the menu 3D pass, or else the 2D pass).
GFX_BACKGROUND* gfx_BackgroundGet(uint32_t* width, uint32_t* height);
// A background held in one texture, as one full-screen quad: its four
// vertices and texture, and a pointer to its redraw flag; null when no
// background or a tiled one is loaded.
uint32_t* gfx_PictureGet(VideoTLVertex** vertices, VideoTexture** texture);
