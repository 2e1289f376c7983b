// The 2D drawing calls of the portable front end: lines, rectangles,
// four-cornered polygons and textured rectangles given in a virtual
// 640 x 480 screen, queued as screen-pixel primitives for the 2D pass.
#pragma once
#include "renderer/gfx.h"
#include "renderer/gfx_texture.h"

#include <cstdint>

struct GFX_COLOUR {
    uint8_t r, g, b, a;
};

// A rectangle of the virtual screen.
struct GFX_RECT {
    int16_t x, y;
    uint16_t width, height;
};

struct GFX_POINT16 {
    int16_t x, y;
};

// Flags of the sprite state.
enum : uint16_t {
    GFX_SPRITE_CENTRE_X = 0x40,
    GFX_SPRITE_CENTRE_Y = 0x80,
    GFX_SPRITE_MIRROR_X = 0x100,
    GFX_SPRITE_MIRROR_Y = 0x200,
};

// Where and how a textured rectangle goes; a width or height of 0 takes the
// texture's source image size.
struct GFX_SPRITE {
    uint16_t layer;
    uint16_t unused;
    int16_t x, y;
    uint16_t width, height;
    uint16_t flags; // GFX_SPRITE_*
};

// The virtual screen to the current screen: width / 640 and height / 480.
constexpr float GFX_SCALE_X = 0.0015625f;
constexpr float GFX_SCALE_Y = 0.0020833334f;

uint32_t prim_PackColour(const GFX_COLOUR& colour); // 0xAARRGGBB

// Points are count (x, y) pairs; one colour, or one per point.
int gfx_LineDisplayPlatform(const float* points, const GFX_COLOUR* colour, uint32_t count);
int gfx_LineGouraudDisplayPlatform(const float* points, const GFX_COLOUR* colours, uint32_t count);
// Corner colours top-left, top-right, bottom-right, bottom-left.
int gfx_PolygonGouraudDisplayPlatform(const GFX_RECT* rect, const GFX_COLOUR* colours, uint32_t layer);
int gfx_PolygonTransGouraudDisplayPlatform(const GFX_RECT* rect, const GFX_COLOUR* colours, uint32_t layer);
// Corners in the vertex order.
int gfx_Polygon4DrawPlatform(const GFX_POINT16* corners, const GFX_COLOUR* colour, uint32_t layer);
int gfx_PolygonTexturedDisplayPlatform(GFX_HANDLE_PC** handle, const GFX_SPRITE* sprite, const GFX_COLOUR* colour);
// Four corners and four (u, v) pairs over the source image; always blended.
int gfx_PolygonTransTexturedUVDisplayPlatform(GFX_HANDLE_PC** handle, const GFX_POINT16* corners, const float* uvs,
                                              const GFX_COLOUR* colour, uint32_t layer);

// One whole frame holding only an indicator over what the back buffer holds
// (a loading picture put into every back buffer): begin, the activity bar or
// the loading bar at progress 0..1, end and flip. Used while loading and
// while the network waits. 1, or 0 when a step fails. The activity bar's
// frame is paced as a loop's frame is; the loading bar's is shown at once.
int gfx_DrawAliveIndicatorPlatform();
// The same frame with lines of text centred above the bar, in the renderer's
// text font when one is loaded (else the bar alone): a wait that says what
// it waits for.
int gfx_DrawAliveIndicatorTextPlatform(const char* const* lines, uint32_t count);
int gfx_DrawLoadingIndicatorPlatform(float progress);
