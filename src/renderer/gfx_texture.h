// Texture handles of the 2D back end: an image turned into a device texture
// of a size and pixel format the device accepts, with the record of how much
// it was enlarged so that the padding never shows. At most GFX_MAX_TEXTURES
// live at once. The handle a caller keeps is a pointer to the record; the
// calls take the address of that pointer.
#pragma once
#include "platform_media/video.h"

#include <cstdint>

struct Image;
struct DRENDER_PIXELFORMAT;

enum : uint32_t {
    GFX_MAX_TEXTURES = 100,
    GFX_HANDLE_TRANSPARENT = 0x1, // colour key or alpha
};

struct GFX_HANDLE_PC {
    uint16_t width, height;      // the source image, pixels
    uint16_t paddingX, paddingY; // columns and rows added at creation
    uint32_t flags;              // GFX_HANDLE_*
    Image* image;                // the converted copy's format and size (its pixels freed once made)
    VideoTexture* texture;       // device texture
};

// The device's texture rules as read at start.
struct GFX_TEXTURE_CAPS {
    uint32_t powerOfTwo, square, wideSurfaces;
    uint32_t minWidth, minHeight, maxWidth, maxHeight;
};

// Reads the device's rules (at the 2D back end's start) and empties the table.
void texture_Start();
// Frees every texture (its copy, device texture and record).
void texture_FreeAll();
GFX_TEXTURE_CAPS texture_ReadCaps();

// The texture size for an image of the given size under the rules. True, or false
// when the screen width is needed and the screen cannot be had (the message
// is then reported).
bool texture_SizeFor(const GFX_TEXTURE_CAPS& caps, uint32_t imageWidth, uint32_t imageHeight, uint32_t* width,
                            uint32_t* height, const char* noScreenMessage);
// Brings the image to the texture size: scaled when a side shrinks (padding
// 0), else enlarged on its canvas with the padding recorded. 1 or 0.
uint32_t texture_FitImage(Image* image, uint32_t width, uint32_t height, uint16_t* paddingX, uint16_t* paddingY);
// True when the device list holds a format of that image format number.
bool texture_DeviceOffers(const DRENDER_PIXELFORMAT* formats, uint32_t count, uint32_t imageFormat);
// The first image format of the list (count entries) that the device offers, or 0.
uint32_t texture_FirstOffered(const DRENDER_PIXELFORMAT* formats, uint32_t count, const uint32_t* list, uint32_t listCount);
// The mip-map levels of 2D textures under the current texture filter.
uint32_t texture_MipMapLevels();

int gfx_TextureCreatePlatform(GFX_HANDLE_PC** handle, const Image* image);
int gfx_TextureLoadPlatform(GFX_HANDLE_PC** handle, const char* name);
int gfx_TextureUpdatePlatform(GFX_HANDLE_PC** handle, const Image* image);
int gfx_TextureGetFormat(uint32_t* format, GFX_HANDLE_PC** handle);
void gfx_TextureFreePlatform(GFX_HANDLE_PC** handle);
// Frees the handle once this frame's 2D queue has been drawn: a picture
// replaced while a quad queued earlier in the frame still shows its old
// texture (the queue holds the texture itself, not a reference).
void texture_FreeAfterDraw(GFX_HANDLE_PC** handle);
// Frees the handles that wait for the draw; gd_Draw2D calls it once the
// queue is drawn.
void texture_RetiredFree();
// Live textures.
uint32_t texture_Count();
