// DRender: the renderer's device layer. It enumerates display drivers, their
// display modes and 3D devices, opens one device in a display mode with a
// flipping chain, z-buffer and viewport, and gives the per-frame operations on
// that chain (locks, clears, flips) and the video-memory figures.
//
// A 3D device is named everywhere by its 0-based position among the devices
// with a hardware description, drivers in list order.
//
// Where each group lives:
//   devices and display modes, enumeration callbacks   drender_devices.cpp
//   start-up, display mode, shut-down, viewport        drender_display.cpp
//   surfaces, clears, flips, video memory              drender_surfaces.cpp
//   texture list and texture limits                    drender_texture.cpp
//   debug text, sprites and single primitives          drender_text.cpp
//   the device layer's own state (internal)            drender_detail.h
#pragma once
#include "platform_media/video.h"

#include <cstdint>

// The description of the current screen, as the lock and screen operations
// copy it out.
struct DRENDER_SCREEN {
    void* pixels;           // null in display-mode records; the surface after a lock
    uint32_t width, height; // pixels
    int32_t pitch;          // bytes a row
    uint32_t bitDepth;
    uint32_t redBits, greenBits, blueBits, alphaBits;
    uint32_t redShift, greenShift, blueShift, alphaShift;
};

// One distinct display mode of a driver (size and depth; refresh rates fold).
struct DRENDER_DISPLAYMODE {
    DRENDER_SCREEN screen;
    VideoSurfaceDesc surfaceDesc; // as the enumeration gave it
    DRENDER_DISPLAYMODE* prev;
    DRENDER_DISPLAYMODE* next;
};

struct DRENDER_PIXELFORMAT {
    uint32_t bitDepth;
    uint32_t redBits, greenBits, blueBits, alphaBits;
    uint32_t redShift, greenShift, blueShift, alphaShift;
};

struct DRENDER_ZBUFFERFORMAT {
    VideoPixelFormat format;
    DRENDER_ZBUFFERFORMAT* prev;
    DRENDER_ZBUFFERFORMAT* next;
};

struct DRENDER_TEXTUREFORMAT {
    DRENDER_PIXELFORMAT pixelFormat;
    VideoPixelFormat format;
    DRENDER_TEXTUREFORMAT* prev;
    DRENDER_TEXTUREFORMAT* next;
};

struct DRENDER_D3DDEVICE {
    char name[256];
    char description[256];
    VideoGuid* guidPointer; // the guid field below, or null
    VideoGuid guid;
    uint32_t hardware;                     // 1: the device has a hardware description
    Video3DCaps deviceDesc;                // the hardware description, else the emulation one
    DRENDER_TEXTUREFORMAT* textureFormats; // filled when a display mode is set on the device
    DRENDER_ZBUFFERFORMAT* zBufferFormats;
    DRENDER_D3DDEVICE* prev;
    DRENDER_D3DDEVICE* next;
};

struct DRENDER_DDRAWDEVICE {
    char name[256];
    char description[256];
    VideoGuid* guidPointer; // null for the primary display driver
    VideoGuid guid;
    VideoDriverCaps hardwareCaps;
    VideoDriverCaps emulationCaps;
    DRENDER_DISPLAYMODE* displayModes;
    DRENDER_DISPLAYMODE* defaultMode; // null when no mode of 16, 24, 32 or 8 bits exists
    DRENDER_D3DDEVICE* d3dDevices;
    DRENDER_DDRAWDEVICE* prev;
    DRENDER_DDRAWDEVICE* next;
};

// Flags of drender_InitDisplayMode and drender_ChangeDisplayMode.
enum : uint32_t {
    DRENDER_ONE_BACKBUFFER = 0x1,
    DRENDER_TWO_BACKBUFFERS = 0x2, // wins over one
    DRENDER_16BIT = 0x4,
    DRENDER_32BIT = 0x8, // exactly 32 bits; 24-bit modes are not taken
    DRENDER_ZBUFFER = 0x10,
    DRENDER_NEEDS_ZBUFFER = 0x20, // refused without DRENDER_ZBUFFER
    DRENDER_DEEP_ZBUFFER = 0x40,  // deeper than 16 bits
    DRENDER_STENCIL = 0x80,
    DRENDER_NONLOCAL_TEXTURES = 0x100,
    DRENDER_DEFAULT_FLAGS = DRENDER_ZBUFFER | DRENDER_16BIT | DRENDER_TWO_BACKBUFFERS,
};

// Flag of drender_GetDisplayModes: modes of 24 bits and more instead of 16.
enum : uint32_t { DRENDER_LIST_DEEP_MODES = 0x8 };

struct DRENDER_RECT {
    uint32_t x, y, width, height;
};

// --- Devices and display modes: what the machine offers, listed once at
// start-up for the setup dialogs and for choosing a mode; a mode is named by
// its size and depth, a device by its index.
int drender_Enum(DRENDER_DDRAWDEVICE** outList);
int drender_GetDevices(char** outNames);
int drender_GetDisplayModes(uint16_t** outModes, uint32_t deviceIndex, uint32_t flags);
int drender_SetDevicePointers(uint32_t deviceIndex);
int drender_FreeDevices();
uint32_t drender_CountBits(uint32_t mask);
uint32_t drender_LowestBit(uint32_t mask);

// Enumeration callbacks: each adds what the video system reports to the
// list whose head's address is the context.
int DDrawDeviceEnumCallback(const VideoDriverDesc* desc, void* context);
int DisplayModeEnumCallback(const VideoSurfaceDesc* desc, void* context);
int D3DDeviceEnumCallback(const Video3DDeviceDesc* desc, void* context);
int ZBufferFormatEnumCallback(const VideoPixelFormat* format, void* context);
int TextureFormatEnumCallback(const VideoPixelFormat* format, void* context);

// --- Start-up, display mode and shut-down: opening the chosen device in a
// display mode with its flipping chain and z-buffer, switching modes, and the
// objects and facts of the open device that other layers draw with.
int drender_Init(void* window, uint32_t deviceIndex, uint32_t unused = 0);
int drender_InitDisplayMode(uint32_t width, uint32_t height, uint32_t flags);
int drender_ChangeDisplayMode(uint32_t width, uint32_t height, uint32_t flags);
int drender_ExitDisplayMode();
int drender_Exit();
int drender_IsInitiated();
int drender_GetCurrentDisplayMode(uint32_t* width, uint32_t* height, uint32_t* flags);
int drender_GetScreen(DRENDER_SCREEN* screen);
int drender_GetD3DDevice(Video3DDevice** out);
int drender_GetDirectDraw(VideoDisplay** out);
int drender_GetDirect3D(VideoDisplay** out);
int drender_GetFrontBuffer(VideoSurface** out);
int drender_GetBackBuffer(VideoSurface** out);
uint32_t drender_GetTexturePixelFormats(DRENDER_PIXELFORMAT** out);
int drender_SetViewPort();
int drender_SetViewPort(const DRENDER_RECT* rect);
int drender_GetStartTextureMemory(uint32_t* out);
// The current driver and 3D device (null when none is selected).
DRENDER_DDRAWDEVICE* drender_GetCurrentDriver();
DRENDER_D3DDEVICE* drender_GetCurrentD3DDevice();

// --- Surfaces, flips and video memory: the per-frame work on the flipping
// chain (locks for direct pixel access, clears, flips with or without the
// vertical blank) and the memory left for textures.
int drender_LockFrontBuffer(DRENDER_SCREEN* screen);
int drender_LockBackBuffer(DRENDER_SCREEN* screen);
int drender_UnlockFrontBuffer();
int drender_UnlockBackBuffer();
int drender_ClearFrontBuffer(const VideoRect* rect, uint32_t colour);
int drender_ClearBackBuffer(const VideoRect* rect, uint32_t colour);
int drender_WaitForVerticalBlank();
// Every draw of the frame so far put into the back buffer (1), before a wait
// for the frame's time, so the wait takes up how long the drawing took.
int drender_FinishDrawing();
int drender_SetVSync(uint32_t on);
int drender_Flip();
int drender_FlipWithVSync();
int drender_FlipToGDI();
int drender_AvailableLocalVideoMemory(uint32_t* out);
int drender_AvailableTextureMemory(uint32_t* out);
int drender_AvailableLocalTextureMemory(uint32_t* out);

// --- Texture list: every texture the game made, kept with a system-memory
// copy so a lost display can be restored, found by name, and made within the
// size, mip-map, key and translucency limits set below.
struct Image;

// One texture: a system-memory surface holding the pixels and a video-memory
// surface the device draws from. The video surface's texture interface is the
// handle every caller keeps.
struct DRENDER_TEXTURE {
    uint32_t serial;        // textures in the list when this one was made
    uint32_t width, height; // top level, pixels
    uint32_t bytesPerPixel;
    uint32_t mipMapLevels; // 0: no chain
    uint32_t keyed;
    uint32_t translucent;
    char name[256]; // empty: never found by name
    VideoSurface* systemSurface;
    VideoSurface* videoSurface;
    VideoTexture* systemTexture;
    VideoTexture* handle;
    DRENDER_TEXTURE* prev;
    DRENDER_TEXTURE* next;
};

int drender_CreateTexture(VideoTexture** outHandle, const Image* image, const char* name);
int drender_UpdateTexture(VideoTexture** handle, const Image* image);
VideoTexture* drender_TextureFind(const char* name);
void drender_TextureFree(VideoTexture* handle);
void drender_TextureFreeAll();
DRENDER_TEXTURE* drender_TextureGetRecord(VideoTexture* handle);
uint32_t drender_TextureIsKeyed(VideoTexture* handle);
uint32_t drender_TextureIsTranslucent(VideoTexture* handle);
uint32_t drender_TextureSize(VideoTexture* handle);
uint32_t drender_TextureTotalSize();
uint32_t drender_TextureCount();
int drender_TextureSetMipMapLevels(uint32_t maximum);
int drender_TextureSetKeyed(uint32_t keyed);
int drender_TextureSetTranslucent(uint32_t translucent);
int drender_TextureSetCreateFlags(uint32_t flags);
void drender_TextureSetOptions(uint32_t flags);
void drender_TextureSetAll(uint32_t flags, uint32_t mipMapMaximum, uint32_t keyed);
void drender_SetTextureMinWidth(uint32_t width);
void drender_SetTextureMinHeight(uint32_t height);
void drender_SetTextureMaxWidth(uint32_t width);
void drender_SetTextureMaxHeight(uint32_t height);
// The longest side a picture loader accepts: the current device's largest
// texture side, or DRENDER_PICTURE_SIDE_MIN when that is smaller or no device
// is chosen. Larger pictures could never be used and are refused unread.
constexpr uint32_t DRENDER_PICTURE_SIDE_MIN = 4096;
uint32_t drender_LargestPictureSide();
// Both bring back textures after the display was lost, font included: the
// first reloads each lost texture and goes on past failures, the second blits
// every texture from its system copy and stops at the first failure.
int drender_RestoreTextures();
bool drender_RestoreTexture();
uint32_t drender_TexturePowerOfTwoOnly();
uint32_t drender_TextureSquareOnly();
uint32_t drender_TextureMinWidth();
uint32_t drender_TextureMinHeight();
uint32_t drender_TextureMaxWidth();
uint32_t drender_TextureMaxHeight();
uint32_t drender_WideSurfaces();

// --- Debug text: a fixed-cell font drawn as textured quads for figures and
// messages on screen, with the sprites and single primitives it is built from.
class UGP007_FileHandler;

// Alignment, colour-mode and blend-mode values of the text state.
enum : uint32_t {
    DRENDER_ALIGN_LEFT = 1,
    DRENDER_ALIGN_RIGHT = 2,
    DRENDER_ALIGN_CENTRE = 3,
    DRENDER_BLEND_OPAQUE = 0,
    DRENDER_BLEND_ADDITIVE = 1,
    DRENDER_BLEND_ALPHA = 2,
};

struct DRENDER_TEXTSTATE {
    uint32_t align;
    uint32_t proportional;
    float scale;
    uint32_t colourMode;
    uint32_t colour1, colour2; // 0xRRGGBB
    uint32_t blendMode;
    uint32_t x, y; // pixels
    float widthFactor, lineFactor;
    uint32_t cellWidth, cellHeight;
    uint32_t textureWidth, textureHeight;
    uint8_t glyphWidths[256];
    VideoSurface* systemSurface;
    VideoSurface* videoSurface;
    VideoTexture* texture;
};

// A screen rectangle for drender_DrawSprite; colours 0xAARRGGBB.
struct DRENDER_SPRITE {
    uint32_t colourMode;
    float top, left, bottom, right;
    uint32_t colour1, colour2;
    VideoTexture* texture;
    uint32_t blendMode;
};

int drender_TextLoadFont(UGP007_FileHandler* handler, const char* imageName);
int drender_CreateFont(const Image* image);
void drender_TextExit();
// The text state, null while no font is loaded.
const DRENDER_TEXTSTATE* drender_TextGetState();
bool drender_TextSetScale(float scale);
bool drender_TextSetSpacing(float widthFactor, float lineFactor);
bool drender_TextSetProportional(uint32_t proportional);
bool drender_TextSetAlign(uint32_t align);
bool drender_TextSetBlendMode(uint32_t mode);
bool drender_TextSetColourMode(uint32_t mode);
bool drender_TextSetColourRGB(uint8_t red, uint8_t green, uint8_t blue);
bool drender_TextSetColour(uint32_t rgb);
bool drender_TextSetColoursRGB(uint8_t red1, uint8_t green1, uint8_t blue1, uint8_t red2, uint8_t green2, uint8_t blue2);
bool drender_TextSetColours(uint32_t rgb1, uint32_t rgb2);
bool drender_TextSetPosition(uint32_t x, uint32_t y);
int drender_TextPrintf(uint32_t x, uint32_t y, const char* format, ...);
int drender_TextPrint(const char* format, ...);
int drender_DrawTriangle(const VideoTLVertex* vertices);
int drender_DrawQuad(const VideoTLVertex* vertices);
int drender_DrawSprite(const DRENDER_SPRITE* sprite);
