// The loader window's pictures: the background with the publisher and maker
// logos blended along its bottom edge, the logos on their own for the
// device-setup dialog, the publishers' web addresses, and the painting of the
// loader window (background, version text, then the shell's paint hook).
#pragma once
#include "renderer/image.h"

#include <cstdint>

struct PaintCanvas;

// A picture ready for the window: 32-bit pixels, bytes blue, green, red and
// one unused, top row first, as the desktop shows them.
struct WindowBitmap {
    uint32_t width;
    uint32_t height;
    uint32_t pitch; // bytes per row
    uint8_t* pixels;
};

enum : uint32_t {
    LOADER_BITMAP_BACKGROUND = 0,
    LOADER_BITMAP_MAKER_LOGO = 1,          // "Data\Menu\OBLO_Logo.TGA"
    LOADER_BITMAP_SECOND_LOGO = 2,         // "Data\Menu\ZQ_Logo.TGA"
    LOADER_BITMAP_PRIMARY_PUBLISHER = 3,   // "Logo.TGA" of the primary publisher package
    LOADER_BITMAP_SECONDARY_PUBLISHER = 4, // "Logo.TGA" of the secondary publisher package
    LOADER_BITMAP_COUNT = 5,

    LOADER_PUBLISHER_PRIMARY = 0,
    LOADER_PUBLISHER_SECONDARY = 1,
    LOADER_URL_SIZE = 512, // with the terminator
};

extern const char LOADER_BACKGROUND_FILE[];          // "Data\Menu\WinLoaderBackground.TGA"
extern const char LOADER_PRIMARY_PUBLISHER_FILE[];   // "Data\Publishers\Primary.ZQPublisher"
extern const char LOADER_SECONDARY_PUBLISHER_FILE[]; // "Data\Publishers\Secondary.ZQPublisher"

// Blends an alpha picture (ABGR32: alpha, then the colour bytes in the
// 24-bit picture's order) onto a BGR24 picture with its top-left corner at
// (x, y): each covered byte becomes (old * (255 - alpha) + new * alpha) / 256.
// What falls outside the picture is left out. True, or false for other formats.
bool windows_BlendImage(const Image* alpha, Image* picture, int32_t x, int32_t y);
// Blends an ABGR32 picture over one colour in place; it becomes a BGR24
// picture with rows padded to a multiple of 4 bytes. True, or false for other formats.
bool windows_FlattenImage(Image* alpha, uint8_t red, uint8_t green, uint8_t blue);
// The window's copy of a 24- or 32-bit picture; null for other formats or
// without memory (reported). Free it with loader_FreeBitmap.
WindowBitmap* windows_CreateBitmap(const Image* picture);
void loader_FreeBitmap(WindowBitmap* bitmap);

// Loads the background, blends the logos onto it and makes every bitmap;
// missing publisher packages and logos are skipped. True, or false when the
// background cannot be had (reported). Loads over what an earlier call left.
bool windows_LoadLoaderImages();
void loader_FreeImages();
// A loaded bitmap (LOADER_BITMAP_*); null when it was not loaded.
const WindowBitmap* loader_GetBitmap(uint32_t which);
// The first line of a publisher's "URL.TXT" (LOADER_PUBLISHER_*); empty when none.
const char* loader_GetPublisherUrl(uint32_t which);

// Draws the loader picture into a canvas: the background, the version text in
// white along the bottom at the left, then the shell's paint hook. True, or false
// when there is no background.
bool loader_Draw(PaintCanvas* canvas);
// The loader painter: draws the loader window and shows it.
void windows_PaintLoader();
