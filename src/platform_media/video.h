// The video service: display drivers, display modes, surfaces, flips and a 3D
// device, shaped like the flipping-chain model the renderer was designed for.
// The one implementation is a software device in system memory; what it shows
// goes through a presenter (a window, or nothing when headless).
//
// Objects are reference counted: whoever creates one releases it once. Surfaces
// that belong to a flipping chain or a mip-map chain are owned by the chain and
// handed out borrowed (GetAttachedSurface adds no reference).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Result codes share their values with the DirectDraw/Direct3D codes they stand
// for, so the renderer's error texts name them.
using VideoResult = int32_t;

constexpr VideoResult video_MakeResult(uint32_t code) { return static_cast<VideoResult>(0x88760000u | code); }

constexpr VideoResult VIDEO_OK = 0;
constexpr VideoResult VIDEO_ERR_GENERIC = static_cast<VideoResult>(0x80004005u);
constexpr VideoResult VIDEO_ERR_UNSUPPORTED = static_cast<VideoResult>(0x80004001u);
constexpr VideoResult VIDEO_ERR_INVALIDPARAMS = static_cast<VideoResult>(0x80070057u);
constexpr VideoResult VIDEO_ERR_OUTOFMEMORY = static_cast<VideoResult>(0x8007000Eu);
constexpr VideoResult VIDEO_ERR_INVALIDMODE = video_MakeResult(120);
constexpr VideoResult VIDEO_ERR_INVALIDOBJECT = video_MakeResult(130);
constexpr VideoResult VIDEO_ERR_INVALIDPIXELFORMAT = video_MakeResult(145);
constexpr VideoResult VIDEO_ERR_INVALIDRECT = video_MakeResult(150);
constexpr VideoResult VIDEO_ERR_NOCOOPERATIVELEVELSET = video_MakeResult(212);
constexpr VideoResult VIDEO_ERR_NOEXCLUSIVEMODE = video_MakeResult(225);
constexpr VideoResult VIDEO_ERR_NOTFOUND = video_MakeResult(255);
constexpr VideoResult VIDEO_ERR_NOVSYNCHW = video_MakeResult(335);
constexpr VideoResult VIDEO_ERR_OUTOFVIDEOMEMORY = video_MakeResult(380);
constexpr VideoResult VIDEO_ERR_SURFACEALREADYATTACHED = video_MakeResult(410);
constexpr VideoResult VIDEO_ERR_SURFACEBUSY = video_MakeResult(430);
constexpr VideoResult VIDEO_ERR_SURFACELOST = video_MakeResult(450);
constexpr VideoResult VIDEO_ERR_SURFACENOTATTACHED = video_MakeResult(460);
constexpr VideoResult VIDEO_ERR_UNSUPPORTEDFORMAT = video_MakeResult(510);
constexpr VideoResult VIDEO_ERR_INVALIDDIRECTDRAWGUID = video_MakeResult(561);
constexpr VideoResult VIDEO_ERR_PRIMARYSURFACEALREADYEXISTS = video_MakeResult(564);
constexpr VideoResult VIDEO_ERR_NOTFLIPPABLE = video_MakeResult(582);
constexpr VideoResult VIDEO_ERR_NOTLOCKED = video_MakeResult(584);
constexpr VideoResult VIDEO_ERR_WRONGMODE = video_MakeResult(587);
constexpr VideoResult VIDEO_ERR_INVALID_DEVICE = video_MakeResult(705);
constexpr VideoResult VIDEO_ERR_VIEWPORTDATANOTSET = video_MakeResult(773);
constexpr VideoResult VIDEO_ERR_VIEWPORTHASNODEVICE = video_MakeResult(774);
constexpr VideoResult VIDEO_ERR_NOCURRENTVIEWPORT = video_MakeResult(775);
constexpr VideoResult VIDEO_ERR_INVALIDPRIMITIVETYPE = video_MakeResult(736);
constexpr VideoResult VIDEO_ERR_SCENE_IN_SCENE = video_MakeResult(760);
constexpr VideoResult VIDEO_ERR_SCENE_NOT_IN_SCENE = video_MakeResult(761);
constexpr VideoResult VIDEO_ERR_INVALIDVERTEXFORMAT = video_MakeResult(2048);
constexpr VideoResult VIDEO_ERR_WRONGTEXTUREFORMAT = video_MakeResult(2072);

// Pixel-format flags.
enum : uint32_t {
    VIDEO_PF_ALPHAPIXELS = 0x1,
    VIDEO_PF_PALETTEINDEXED8 = 0x20,
    VIDEO_PF_RGB = 0x40,
    VIDEO_PF_ZBUFFER = 0x400,
    VIDEO_PF_STENCILBUFFER = 0x4000,
};

struct VideoPixelFormat {
    uint32_t flags = 0;
    uint32_t bitCount = 0; // bits a pixel (a z-buffer: bits of storage)
    uint32_t redMask = 0, greenMask = 0, blueMask = 0, alphaMask = 0;
    uint32_t zBitDepth = 0; // z-buffers: bits of depth plus stencil
    uint32_t stencilBitDepth = 0;
    uint32_t zMask = 0, stencilMask = 0;
};

bool operator==(const VideoPixelFormat& a, const VideoPixelFormat& b);

// The formats of the default enumeration.
VideoPixelFormat video_FormatRGB565();
VideoPixelFormat video_FormatRGB555();
VideoPixelFormat video_FormatARGB1555();
VideoPixelFormat video_FormatARGB4444();
VideoPixelFormat video_FormatARGB8888();
VideoPixelFormat video_FormatXRGB8888();
VideoPixelFormat video_FormatZ(uint32_t depthBits, uint32_t stencilBits);

// Surface capabilities.
enum : uint32_t {
    VIDEO_CAPS_BACKBUFFER = 0x4,
    VIDEO_CAPS_COMPLEX = 0x8,
    VIDEO_CAPS_FLIP = 0x10,
    VIDEO_CAPS_FRONTBUFFER = 0x20,
    VIDEO_CAPS_OFFSCREENPLAIN = 0x40,
    VIDEO_CAPS_PRIMARYSURFACE = 0x200,
    VIDEO_CAPS_SYSTEMMEMORY = 0x800,
    VIDEO_CAPS_TEXTURE = 0x1000,
    VIDEO_CAPS_3DDEVICE = 0x2000,
    VIDEO_CAPS_VIDEOMEMORY = 0x4000,
    VIDEO_CAPS_ZBUFFER = 0x20000,
    VIDEO_CAPS_MIPMAP = 0x400000,
    VIDEO_CAPS_ALLOCONLOAD = 0x4000000,
    VIDEO_CAPS_LOCALVIDMEM = 0x10000000,
    VIDEO_CAPS_NONLOCALVIDMEM = 0x20000000,
};

// Which fields of a surface description are set.
enum : uint32_t {
    VIDEO_SD_CAPS = 0x1,
    VIDEO_SD_HEIGHT = 0x2,
    VIDEO_SD_WIDTH = 0x4,
    VIDEO_SD_PITCH = 0x8,
    VIDEO_SD_BACKBUFFERCOUNT = 0x20,
    VIDEO_SD_PIXELFORMAT = 0x1000,
    VIDEO_SD_MIPMAPCOUNT = 0x20000,
    VIDEO_SD_REFRESHRATE = 0x40000,
    VIDEO_SD_TEXTURESTAGE = 0x100000,
};

struct VideoSurfaceDesc {
    uint32_t flags = 0; // VIDEO_SD_*
    uint32_t width = 0, height = 0;
    int32_t pitch = 0; // bytes a row
    uint32_t backBufferCount = 0;
    uint32_t mipMapCount = 0;
    uint32_t refreshRate = 0; // Hz, display modes only
    uint32_t textureStage = 0;
    void* pixels = nullptr; // set by Lock
    uint32_t caps = 0;      // VIDEO_CAPS_*
    VideoPixelFormat format;
};

// Driver capabilities (the parts the renderer reads).
enum : uint32_t {
    VIDEO_CAPS2_WIDESURFACES = 0x1000,
    VIDEO_CAPS2_FLIPNOVSYNC = 0x200000,
};

struct VideoDriverCaps {
    uint32_t caps = 0;
    uint32_t caps2 = 0; // VIDEO_CAPS2_*
    uint32_t totalVideoMemory = 0;
    uint32_t freeVideoMemory = 0;
};

// Texture capabilities of a 3D device.
enum : uint32_t {
    VIDEO_TEXCAPS_PERSPECTIVE = 0x1,
    VIDEO_TEXCAPS_POW2 = 0x2,
    VIDEO_TEXCAPS_ALPHA = 0x4,
    VIDEO_TEXCAPS_SQUAREONLY = 0x20,
};

struct Video3DCaps {
    uint32_t flags = 0;       // non-zero: this description is valid
    uint32_t textureCaps = 0; // VIDEO_TEXCAPS_*
    uint32_t minTextureWidth = 0, minTextureHeight = 0;
    uint32_t maxTextureWidth = 0, maxTextureHeight = 0;
};

struct VideoGuid {
    uint8_t bytes[16] = {};
};

struct VideoDriverDesc {
    const VideoGuid* guid = nullptr; // null: the primary display driver
    std::string name;
    std::string description;
};

struct Video3DDeviceDesc {
    const VideoGuid* guid = nullptr;
    std::string name;
    std::string description;
    Video3DCaps hardware; // flags 0: no hardware description
    Video3DCaps emulation;
};

// --- What a flip hands on: the front buffer and how it wants to be shown.

struct VideoFrame {
    const void* pixels = nullptr;
    int32_t pitch = 0;
    uint32_t width = 0, height = 0;
    VideoPixelFormat format;
    bool fullScreen = true; // the player's wish: full screen, or a window of the size below
    uint32_t windowWidth = 0, windowHeight = 0;
    bool waitForVSync = false;
};

class VideoPresenter {
public:
    virtual ~VideoPresenter() = default;
    // Shows the frame; the pixels are valid only during the call.
    virtual void Present(const VideoFrame& frame) = 0;
    // The display mode ended: go back to the desktop.
    virtual void RestoreMode() {}
};

// Keeps nothing; tests read the front buffer by locking it.
class HeadlessPresenter : public VideoPresenter {
public:
    void Present(const VideoFrame& frame) override;
    void RestoreMode() override { ++restores; }
    uint32_t presents = 0;
    uint32_t vsyncPresents = 0;
    uint32_t restores = 0;
    uint32_t lastWidth = 0, lastHeight = 0, lastBitCount = 0;
};

// --- Objects.

class VideoObject {
public:
    VideoObject(const VideoObject&) = delete;
    VideoObject& operator=(const VideoObject&) = delete;
    uint32_t AddRef() { return ++m_refs; }
    uint32_t Release();

protected:
    VideoObject() = default;
    virtual ~VideoObject() = default;
    virtual void OnFinalRelease() { delete this; }

private:
    uint32_t m_refs = 1;
};

// Blit flags.
enum : uint32_t {
    VIDEO_BLT_COLORFILL = 0x400,
    VIDEO_BLT_WAIT = 0x1000000,
};

// Flip flags.
enum : uint32_t {
    VIDEO_FLIP_WAIT = 0x1,
    VIDEO_FLIP_NOVSYNC = 0x8,
};

// Lock flags.
enum : uint32_t {
    VIDEO_LOCK_WAIT = 0x1,
    VIDEO_LOCK_READONLY = 0x10,
    VIDEO_LOCK_WRITEONLY = 0x20,
};

struct VideoRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// A 256-entry palette for 8-bit surfaces.
struct VideoPaletteEntry {
    uint8_t red = 0, green = 0, blue = 0, flags = 0;
};

// Palette creation flags.
enum : uint32_t {
    VIDEO_PAL_8BIT = 0x4,
    VIDEO_PAL_ALLOW256 = 0x40,
};

class VideoPalette : public VideoObject {
public:
    virtual VideoResult GetEntries(uint32_t first, uint32_t count, VideoPaletteEntry* out) = 0;
};

class VideoTexture;

class VideoSurface : public VideoObject {
public:
    // Whole surface only: the description gets pixels, pitch, size and format.
    virtual VideoResult Lock(VideoSurfaceDesc* desc, uint32_t flags) = 0;
    virtual VideoResult Unlock() = 0;
    // Colour fill (source null, VIDEO_BLT_COLORFILL, fill colour a raw pixel) or
    // a copy between surfaces of one pixel format. Null rectangles mean whole.
    virtual VideoResult Blt(const VideoRect* dest, VideoSurface* source, const VideoRect* sourceRect, uint32_t flags,
                            uint32_t fillColour) = 0;
    virtual VideoResult Flip(uint32_t flags) = 0;
    virtual VideoResult IsLost() = 0;
    virtual VideoResult Restore() = 0;
    // The next surface of a chain with these caps (back buffer, next mip level).
    virtual VideoResult GetAttachedSurface(uint32_t caps, VideoSurface** out) = 0;
    virtual VideoResult AddAttachedSurface(VideoSurface* surface) = 0;
    virtual VideoResult GetSurfaceDesc(VideoSurfaceDesc* desc) = 0;
    // Palettised surfaces; the surface holds a reference to the palette.
    virtual VideoResult SetPalette(VideoPalette* palette) = 0;
    // The 3D texture interface of a texture surface (a new reference, which
    // keeps the surface alive).
    virtual VideoResult GetTexture(VideoTexture** out) = 0;
};

// The 3D side of a texture surface: what the device draws from.
class VideoTexture : public VideoObject {
public:
    // Copies the pixels of every mip level (and the palette) of the source
    // texture's surface into this one's; both need the same size and format.
    virtual VideoResult Load(VideoTexture* source) = 0;
};

struct VideoViewportData {
    uint32_t x = 0, y = 0, width = 0, height = 0;
    float clipX = 0, clipY = 0, clipWidth = 0, clipHeight = 0;
    float minZ = 0, maxZ = 1;
};

class VideoViewport : public VideoObject {
public:
    virtual VideoResult SetViewport(const VideoViewportData& data) = 0;
    virtual VideoResult GetViewport(VideoViewportData* data) = 0;
};

using VideoTextureFormatCallback = int (*)(const VideoPixelFormat* format, void* context);

// The transformed, lit vertex the renderer hands the 3D device: position in
// pixels, z in 0..1, reciprocal w, colours 0xAARRGGBB (the specular alpha is
// the fog factor, 255 no fog) and one pair of texture coordinates.
struct VideoTLVertex {
    float x, y, z, rhw;
    uint32_t diffuse;
    uint32_t specular;
    float u, v;
};
static_assert(sizeof(VideoTLVertex) == 32);

// Vertex format of VideoTLVertex.
constexpr uint32_t VIDEO_FVF_TLVERTEX = 0x1C4;

// Primitive types.
enum : uint32_t {
    VIDEO_PT_POINTLIST = 1,
    VIDEO_PT_LINELIST = 2,
    VIDEO_PT_LINESTRIP = 3,
    VIDEO_PT_TRIANGLELIST = 4,
    VIDEO_PT_TRIANGLESTRIP = 5,
    VIDEO_PT_TRIANGLEFAN = 6,
};

// Draw flags.
enum : uint32_t {
    VIDEO_DP_WAIT = 0x1,
    VIDEO_DP_DONOTCLIP = 0x4,
    VIDEO_DP_DONOTUPDATEEXTENTS = 0x8,
    VIDEO_DP_DONOTLIGHT = 0x10,
};

// Render states. Numbers and values are those of the 3D interface the
// renderer was written against, so its state tables read the same.
enum : uint32_t {
    VIDEO_RS_TEXTUREADDRESS = 3,
    VIDEO_RS_ZENABLE = 7,
    VIDEO_RS_SHADEMODE = 9,
    VIDEO_RS_ZWRITEENABLE = 14,
    VIDEO_RS_ALPHATESTENABLE = 15,
    VIDEO_RS_SRCBLEND = 19,
    VIDEO_RS_DESTBLEND = 20,
    VIDEO_RS_CULLMODE = 22,
    VIDEO_RS_ZFUNC = 23,
    VIDEO_RS_ALPHAREF = 24,
    VIDEO_RS_ALPHAFUNC = 25,
    VIDEO_RS_DITHERENABLE = 26,
    VIDEO_RS_ALPHABLENDENABLE = 27,
    VIDEO_RS_FOGENABLE = 28,
    VIDEO_RS_SPECULARENABLE = 29,
    VIDEO_RS_SUBPIXEL = 31,
    VIDEO_RS_FOGCOLOR = 34,
    VIDEO_RS_COLORKEYENABLE = 41,
    VIDEO_RS_TEXTUREADDRESSU = 44,
    VIDEO_RS_TEXTUREADDRESSV = 45,
    VIDEO_RS_ZBIAS = 47,
    VIDEO_RS_COUNT = 48,
};

// Texture-stage states.
enum : uint32_t {
    VIDEO_TSS_COLOROP = 1,
    VIDEO_TSS_COLORARG1 = 2,
    VIDEO_TSS_COLORARG2 = 3,
    VIDEO_TSS_ALPHAOP = 4,
    VIDEO_TSS_ALPHAARG1 = 5,
    VIDEO_TSS_ALPHAARG2 = 6,
    VIDEO_TSS_ADDRESS = 12,
    VIDEO_TSS_ADDRESSU = 13,
    VIDEO_TSS_ADDRESSV = 14,
    VIDEO_TSS_MAGFILTER = 16,
    VIDEO_TSS_MINFILTER = 17,
    VIDEO_TSS_MIPFILTER = 18,
    VIDEO_TSS_MIPMAPLODBIAS = 19,
    VIDEO_TSS_MAXMIPLEVEL = 20,
    VIDEO_TSS_COUNT = 21,
    VIDEO_MAX_STAGES = 8,
};

// State values.
enum : uint32_t {
    VIDEO_FALSE = 0,
    VIDEO_TRUE = 1,
    VIDEO_CULL_NONE = 1,
    VIDEO_SHADE_FLAT = 1,
    VIDEO_SHADE_GOURAUD = 2,
    VIDEO_ADDRESS_WRAP = 1,
    VIDEO_ADDRESS_CLAMP = 3,
    VIDEO_CMP_NEVER = 1,
    VIDEO_CMP_LESS = 2,
    VIDEO_CMP_EQUAL = 3,
    VIDEO_CMP_LESSEQUAL = 4,
    VIDEO_CMP_GREATER = 5,
    VIDEO_CMP_NOTEQUAL = 6,
    VIDEO_CMP_GREATEREQUAL = 7,
    VIDEO_CMP_ALWAYS = 8,
    VIDEO_BLEND_ZERO = 1,
    VIDEO_BLEND_ONE = 2,
    VIDEO_BLEND_SRCCOLOR = 3,
    VIDEO_BLEND_INVSRCCOLOR = 4,
    VIDEO_BLEND_SRCALPHA = 5,
    VIDEO_BLEND_INVSRCALPHA = 6,
    VIDEO_BLEND_DESTCOLOR = 9,
    VIDEO_TOP_DISABLE = 1,
    VIDEO_TOP_SELECTARG1 = 2,
    VIDEO_TOP_SELECTARG2 = 3,
    VIDEO_TOP_MODULATE = 4,
    VIDEO_TA_DIFFUSE = 0,
    VIDEO_TA_CURRENT = 1,
    VIDEO_TA_TEXTURE = 2,
    VIDEO_TFG_POINT = 1, // magnification
    VIDEO_TFG_LINEAR = 2,
    VIDEO_TFN_POINT = 1, // minification
    VIDEO_TFN_LINEAR = 2,
    VIDEO_TFP_NONE = 1, // mip filter
    VIDEO_TFP_POINT = 2,
    VIDEO_TFP_LINEAR = 3,
};

class Video3DDevice : public VideoObject {
public:
    virtual VideoResult AddViewport(VideoViewport* viewport) = 0;
    virtual VideoResult DeleteViewport(VideoViewport* viewport) = 0;
    virtual VideoResult SetCurrentViewport(VideoViewport* viewport) = 0;
    virtual VideoResult SetRenderTarget(VideoSurface* target) = 0;
    virtual VideoResult GetRenderTarget(VideoSurface** target) = 0;
    virtual VideoResult EnumTextureFormats(VideoTextureFormatCallback callback, void* context) = 0;

    // A frame's drawing goes between BeginScene and EndScene.
    virtual VideoResult BeginScene() = 0;
    virtual VideoResult EndScene() = 0;
    virtual VideoResult SetRenderState(uint32_t state, uint32_t value) = 0;
    virtual VideoResult GetRenderState(uint32_t state, uint32_t* value) = 0;
    virtual VideoResult SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value) = 0;
    virtual VideoResult GetTextureStageState(uint32_t stage, uint32_t state, uint32_t* value) = 0;
    // The device holds a reference to the bound texture; null unbinds.
    virtual VideoResult SetTexture(uint32_t stage, VideoTexture* texture) = 0;
    virtual VideoResult DrawPrimitive(uint32_t type, uint32_t vertexFormat, const void* vertices, uint32_t count,
                                      uint32_t flags) = 0;
    virtual VideoResult DrawIndexedPrimitive(uint32_t type, uint32_t vertexFormat, const void* vertices, uint32_t count,
                                             const uint16_t* indices, uint32_t indexCount, uint32_t flags) = 0;
    // For a caller that draws again only what moved: from BeginDrawnBounds
    // on, the device gathers a rectangle holding every pixel the draws may
    // write (their vertices' box and a pixel around it, cut to the clip
    // rectangle), whatever their flags; TakeDrawnBounds hands it out (right
    // and bottom exclusive, empty when nothing was drawn) and stops.
    virtual VideoResult BeginDrawnBounds() = 0;
    virtual VideoResult TakeDrawnBounds(VideoRect* out) = 0;
};

using VideoModeCallback = int (*)(const VideoSurfaceDesc* desc, void* context);
using Video3DDeviceCallback = int (*)(const Video3DDeviceDesc* desc, void* context);
using VideoZFormatCallback = int (*)(const VideoPixelFormat* format, void* context);

// Cooperative-level flags.
enum : uint32_t {
    VIDEO_COOP_FULLSCREEN = 0x1,
    VIDEO_COOP_ALLOWREBOOT = 0x2,
    VIDEO_COOP_NORMAL = 0x8,
    VIDEO_COOP_EXCLUSIVE = 0x10,
    VIDEO_COOP_FPUSETUP = 0x800,
};

// One opened display driver with its 3D interface.
class VideoDisplay : public VideoObject {
public:
    // The adapter's own description (empty when it has none).
    virtual VideoResult GetIdentifier(std::string* description) = 0;
    virtual VideoResult GetCaps(VideoDriverCaps* hardware, VideoDriverCaps* emulation) = 0;
    virtual VideoResult EnumDisplayModes(VideoModeCallback callback, void* context) = 0;
    virtual VideoResult Enum3DDevices(Video3DDeviceCallback callback, void* context) = 0;
    virtual VideoResult EnumZBufferFormats(const VideoGuid* device, VideoZFormatCallback callback, void* context) = 0;
    virtual VideoResult SetCooperativeLevel(void* window, uint32_t flags) = 0;
    virtual VideoResult SetDisplayMode(uint32_t width, uint32_t height, uint32_t bitCount) = 0;
    virtual VideoResult RestoreDisplayMode() = 0;
    virtual VideoResult CreateSurface(const VideoSurfaceDesc& desc, VideoSurface** out) = 0;
    // Free and total bytes for surfaces with these caps.
    virtual VideoResult GetAvailableVidMem(uint32_t caps, uint32_t* total, uint32_t* free) = 0;
    virtual VideoResult WaitForVerticalBlank() = 0;
    // Returns once every draw made so far is in its surface's memory. A
    // display that draws as it is asked has nothing to wait for; one that
    // queues its draws draws them here, so a caller that paces its frames
    // can wait for the beat after the drawing instead of before it.
    virtual VideoResult FinishDrawing() { return VIDEO_OK; }
    virtual VideoResult FlipToGDISurface() = 0;
    virtual VideoResult Create3DDevice(const VideoGuid* device, VideoSurface* target, Video3DDevice** out) = 0;
    virtual VideoResult CreateViewport(VideoViewport** out) = 0;
    // entries: 256 for VIDEO_PAL_8BIT.
    virtual VideoResult CreatePalette(uint32_t flags, const VideoPaletteEntry* entries, VideoPalette** out) = 0;
};

using VideoDriverCallback = int (*)(const VideoDriverDesc* desc, void* context);

// The entry point: enumerates drivers and opens one.
class VideoSystem {
public:
    virtual ~VideoSystem() = default;
    virtual VideoResult EnumerateDrivers(VideoDriverCallback callback, void* context) = 0;
    virtual VideoResult CreateDisplay(const VideoGuid* driver, VideoDisplay** out) = 0;
    // The player's wish for how frames are shown; window size 0 means the mode's size.
    virtual void SetPresentation(bool fullScreen, uint32_t windowWidth, uint32_t windowHeight) = 0;
    virtual void SetPresenter(VideoPresenter* presenter) = 0;
    // The program left full screen (the window lost focus): every surface in
    // video memory reports lost until it is restored.
    virtual void LoseSurfaces() = 0;
    // The number of threads the 3D devices draw with, as the game's setting
    // chooses it (0: one per core); systems that draw elsewhere ignore it.
    virtual void SetRasterThreads(int32_t threads) { (void)threads; }
};

// The process-wide video system: the software system with the default
// enumeration and a headless presenter until another is installed.
VideoSystem* video_System();
// Takes over the system (null goes back to the default on next use).
void video_Install(std::unique_ptr<VideoSystem> system);
// Hands back the system installed (null if none was), leaving none: a
// passing user of its own system puts the caller's back afterwards.
std::unique_ptr<VideoSystem> video_Uninstall();

// Grows whenever the texels of any texture may have changed (a lock, a copy,
// a load, a draw into it): a screen that queues the same quads over textures
// that have not changed shows the same picture. Video systems call
// video_NoteTextureChange for each such change.
uint64_t video_TextureContentVersion();
void video_NoteTextureChange();
