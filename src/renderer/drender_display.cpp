// Opening the chosen device, putting the screen into a display mode with its
// flipping chain, z-buffer and viewport, and the way back.
#include "foundation/error_reporter.h"
#include "foundation/memory.h"
#include "renderer/drender_detail.h"
#include "renderer/dx_errors.h"
#include "shell/window_handle.h"

#include <cstring>

namespace {

// Texts the player must see go to the window's error box, shown when the
// program ends; the box keeps the pointer, so the texts are static.
void showUserMessage(const char* text) { windows_SetErrorMessage(text); }

// Shown both when SetDisplayMode is refused and when the primary chain cannot be created.
const char kDrenderDisplayOutOfVideoMemory[] = "Out of VideoMemory. Try a lower resolution.";
const char kNoZBuffer[] = "Couldn't create Z-Buffer. Try a lower resolution.";
const char kDefaultSettings[] = "ERROR. Try to set 'default-settings' in the Device-Setup.";

// Takes the pointer by reference so the slot itself becomes null. A second release of the same
// slot then does nothing, which lets the clean-up code run on a half-built mode.
template <typename T>
void releaseObject(T*& object)
{
    if (object) {
        object->Release();
        object = nullptr;
    }
}

// Viewport, device, z-buffer and the chain (which ends the back buffer too).
void releaseModeObjects()
{
    // Safe to reach at any stage of a mode's set-up, since empty slots are skipped. Viewport and
    // device go before the surfaces they draw to, and the primary goes last because it owns the
    // chain. The display object is left alone; callers release it afterwards if they want it gone.
    DRenderState& s = drender_state;
    releaseObject(s.viewport);
    releaseObject(s.device);
    releaseObject(s.zBuffer);
    if (s.backBuffer) {
        s.backBuffer->Release(); // the reference GetAttachedSurface gave; the chain owns it
        s.backBuffer = nullptr;
    }
    releaseObject(s.primary);
}

DRENDER_DISPLAYMODE* findMode(uint32_t width, uint32_t height, uint32_t depth)
{
    // Only an exact match of width, height and depth counts, and the first one in list order wins.
    // No nearby size is substituted: the caller gets null and has to fail. The caller must have
    // checked currentDriver.
    for (DRENDER_DISPLAYMODE* m = drender_state.currentDriver->displayModes; m; m = m->next)
        if (m->screen.width == width && m->screen.height == height && m->screen.bitDepth == depth)
            return m;
    return nullptr;
}

// The z-buffer format the flags ask for, from the device's list in order.
const VideoPixelFormat* chooseZBufferFormat(uint32_t flags)
{
    const DRENDER_ZBUFFERFORMAT* best = nullptr;
    // With both flags set, the first entry that has stencil bits and more than 16 z bits is taken.
    // In the other cases the whole list is searched for the shallowest entry that still qualifies.
    bool deep = flags & DRENDER_DEEP_ZBUFFER, stencil = flags & DRENDER_STENCIL;
    for (const DRENDER_ZBUFFERFORMAT* z = drender_state.currentDevice->zBufferFormats; z; z = z->next) {
        const VideoPixelFormat& f = z->format;
        if (!(f.flags & VIDEO_PF_ZBUFFER))
            continue;
        bool hasStencil = (f.flags & VIDEO_PF_STENCILBUFFER) && f.stencilBitDepth > 0;
        if (deep && stencil) {
            if (hasStencil && f.zBitDepth > 16)
                return &f;
            continue;
        }
        bool qualifies = deep ? f.zBitDepth > 16 : stencil ? hasStencil && f.zBitDepth >= 16 : f.zBitDepth >= 16;
        // The strict comparison keeps the earlier of two equally deep entries. For depths 16, 32,
        // 24 in that order, a plain request ends with 16, while a deep request first takes 32 and
        // then replaces it with 24.
        if (qualifies && (!best || f.zBitDepth < best->format.zBitDepth))
            best = z;
    }
    return best ? &best->format : nullptr;
}

int createZBuffer(uint32_t flags)
{
    DRenderState& s = drender_state;
    // Needs currentMode and backBuffer to be set already. A missing format is only logged, while a
    // failed creation or attachment is also shown to the player.
    const VideoPixelFormat* format = chooseZBufferFormat(flags);
    if (!format) {
        LOG_ERROR("drender_InitDisplayMode: Couldn't find a suitable z-bufferformat.");
        return 0;
    }
    VideoSurfaceDesc desc;
    desc.flags = VIDEO_SD_CAPS | VIDEO_SD_WIDTH | VIDEO_SD_HEIGHT | VIDEO_SD_PIXELFORMAT;
    desc.caps = VIDEO_CAPS_ZBUFFER | VIDEO_CAPS_VIDEOMEMORY;
    // The z-buffer takes the size of the mode, so it matches the back buffer it is attached to.
    desc.width = s.currentMode->screen.width;
    desc.height = s.currentMode->screen.height;
    desc.format = *format;
    VideoResult r = s.display->CreateSurface(desc, &s.zBuffer);
    if (r != VIDEO_OK) {
        LOG_ERROR("drender_InitDisplayMode: CreateSurface Z Buffer failed.", drender_DDrawErrorText(r));
        showUserMessage(kNoZBuffer);
        return 0;
    }
    // Attached before the 3D device is created and before this back buffer becomes its render
    // target. If attaching fails, the surface stays in the state and the next releaseModeObjects
    // ends it.
    r = s.backBuffer->AddAttachedSurface(s.zBuffer);
    if (r != VIDEO_OK) {
        LOG_ERROR("drender_InitDisplayMode: Attach Z Buffer failed.", drender_DDrawErrorText(r));
        showUserMessage(kNoZBuffer);
        return 0;
    }
    return 1;
}

int createDeviceAndViewport()
{
    DRenderState& s = drender_state;
    // The device is created on the primary surface and only turned to the back buffer by
    // SetRenderTarget at the end. Whatever was made before a failure stays in the state for
    // releaseModeObjects.
    VideoResult r = s.display->Create3DDevice(s.currentDevice->guidPointer, s.primary, &s.device);
    if (r != VIDEO_OK) {
        LOG_ERROR("drender_InitDisplayMode: D3D CreateDevice failed.", drender_D3DErrorText(r));
        showUserMessage(kDefaultSettings);
        return 0;
    }
    r = s.display->CreateViewport(&s.viewport);
    if (r != VIDEO_OK) {
        LOG_ERROR("drender_InitDisplayMode: CreateViewport failed.", drender_D3DErrorText(r));
        showUserMessage(kDefaultSettings);
        return 0;
    }
    // The viewport has to belong to the device before it can be filled in and made current below.
    r = s.device->AddViewport(s.viewport);
    if (r != VIDEO_OK) {
        LOG_ERROR("drender_InitDisplayMode: AddViewport failed.", drender_D3DErrorText(r));
        showUserMessage(kDefaultSettings);
        return 0;
    }
    VideoViewportData& v = s.viewportData;
    // Starting from a fresh value drops a rectangle that drender_SetViewPort may have left from an
    // earlier mode. In a 640 by 480 mode the width becomes 640 and clipWidth 640.0, so the whole
    // screen is covered.
    v = VideoViewportData();
    v.width = s.currentMode->screen.width;
    v.height = s.currentMode->screen.height;
    v.clipWidth = float(v.width);
    v.clipHeight = float(v.height);
    v.minZ = 0.0f;
    v.maxZ = 1.0f;
    // Kept apart from viewportData, which later rectangles overwrite, so the drender_SetViewPort
    // without arguments can go back to the full screen.
    s.fullViewport = v;
    r = s.viewport->SetViewport(v);
    if (r != VIDEO_OK) {
        LOG_ERROR("drender_InitDisplayMode: SetViewport failed.", drender_D3DErrorText(r));
        return 0;
    }
    r = s.device->SetCurrentViewport(s.viewport);
    if (r != VIDEO_OK) {
        LOG_ERROR("drender_InitDisplayMode: SetCurrentViewport failed.", drender_D3DErrorText(r));
        return 0;
    }
    // From here on drawing goes to the back buffer and becomes visible with the next flip.
    r = s.device->SetRenderTarget(s.backBuffer);
    if (r != VIDEO_OK) {
        LOG_ERROR("drender_InitDisplayMode: SetRenderTarget failed.", drender_D3DErrorText(r));
        showUserMessage(kDefaultSettings);
        return 0;
    }
    return 1;
}

void freeTextureFormats(DRENDER_D3DDEVICE* device)
{
    DRENDER_TEXTUREFORMAT* t = device->textureFormats;
    while (t) {
        // The link must be read before the node is wiped and freed.
        DRENDER_TEXTUREFORMAT* next = t->next;
        std::memset(static_cast<void*>(t), 0, sizeof *t);
        mem_Free(t);
        t = next;
    }
    device->textureFormats = nullptr;
}

int enumTextureFormats()
{
    DRenderState& s = drender_state;
    // A second display mode on the same device would otherwise add every format again.
    freeTextureFormats(s.currentDevice);
    // The list head is handed to the callback as its context, so it must be empty at this point
    // for the new list to stand alone.
    VideoResult r = s.device->EnumTextureFormats(TextureFormatEnumCallback, &s.currentDevice->textureFormats);
    if (r != VIDEO_OK) {
        LOG_ERROR("drender_InitDisplayMode: Enumerate TextureFormats failed.", drender_D3DErrorText(r));
        return 0;
    }
    // The callback prepends: back into the device's order, which ranks them.
    DRENDER_TEXTUREFORMAT* node = s.currentDevice->textureFormats;
    // Each node swaps its two links, so this relies on prev being set as well as next. If the
    // device reports A, B, C, the list arrives as C, B, A; the walk ends on A, which becomes the
    // new head and leads to B and C. An empty list leaves the head null.
    DRENDER_TEXTUREFORMAT* last = nullptr;
    while (node) {
        DRENDER_TEXTUREFORMAT* next = node->next;
        node->next = node->prev;
        node->prev = next;
        last = node;
        node = next;
    }
    s.currentDevice->textureFormats = last;
    return 1;
}

} // namespace

void drender_FreeModeBuffers()
{
    // Frees the arrays handed out to callers, so pointers from drender_GetTexturePixelFormats end
    // here. Clearing the pointers matters because drender_Exit calls this and then reaches it
    // again through drender_ExitDisplayMode.
    DRenderState& s = drender_state;
    if (s.pixelFormats)
        mem_Free(s.pixelFormats);
    s.pixelFormats = nullptr;
    s.pixelFormatCount = 0;
    if (s.modeList)
        mem_Free(s.modeList);
    s.modeList = nullptr;
}

int drender_Init(void* window, uint32_t deviceIndex, uint32_t)
{
    DRenderState& s = drender_state;
    s.window = window;
    // The device list is built once and kept for later start-ups. The selection that follows must
    // succeed before currentDriver can be used.
    if (!s.devices)
        drender_Enum(nullptr);
    if (!drender_SetDevicePointers(deviceIndex))
        return 0;
    // A second start-up without shut-down would lose the first display.
    if (s.display) {
        // The objects made by the display are released before the display itself.
        releaseModeObjects();
        releaseObject(s.display);
        s.displayModeSet = 0;
    }
    VideoResult r = video_System()->CreateDisplay(s.currentDriver->guidPointer, &s.display);
    if (r != VIDEO_OK) {
        LOG_ERROR("drender_Init: DirectDrawCreate failed.", drender_DDrawErrorText(r));
        return 0;
    }
    // Exclusive full-screen access has to be held before drender_InitDisplayMode can switch the
    // mode.
    r = s.display->SetCooperativeLevel(window, VIDEO_COOP_FULLSCREEN | VIDEO_COOP_ALLOWREBOOT | VIDEO_COOP_EXCLUSIVE |
                                                   VIDEO_COOP_FPUSETUP);
    if (r != VIDEO_OK) {
        LOG_ERROR("drender_Init: SetCooperativeLevel failed.", drender_DDrawErrorText(r));
        // With the display null again, drender_InitDisplayMode refuses to run after this failure.
        releaseObject(s.display);
        return 0;
    }
    s.initiated = 1;
    return 1;
}

int drender_InitDisplayMode(uint32_t width, uint32_t height, uint32_t flags)
{
    // Builds the mode in a fixed order: mode switch, chain, z-buffer, device and viewport, texture
    // formats, memory figures. Any failure returns 0 with displayModeSet still 0, and the partly
    // built objects stay in the state until the next attempt or drender_ExitDisplayMode releases
    // them.
    DRenderState& s = drender_state;
    if (!s.initiated || !s.display || !s.currentDriver || !s.currentDevice)
        return 0;
    // Zero flags stand for the defaults. The fallback in drender_ChangeDisplayMode passes three
    // zeros and so gets the default mode with the default flags.
    if (flags == 0)
        flags = s.defaultFlags;
    // What a failed attempt left behind goes before the next one.
    releaseModeObjects();
    s.displayModeSet = 0;

    DRENDER_DISPLAYMODE* mode = nullptr;
    // A zero width or height selects the driver's default mode. A given size also needs a depth
    // flag: 16 bit wins if both are set, and with neither the mode stays null and the call fails.
    if (width && height) {
        if (flags & DRENDER_16BIT)
            mode = findMode(width, height, 16);
        else if (flags & DRENDER_32BIT)
            mode = findMode(width, height, 32);
    } else {
        mode = s.currentDriver->defaultMode;
    }
    if (!mode)
        return 0;
    s.currentMode = mode;
    // Read back from the mode, because the caller may have passed zeros.
    width = mode->screen.width;
    height = mode->screen.height;

    VideoResult r = s.display->SetDisplayMode(width, height, mode->screen.bitDepth);
    if (r != VIDEO_OK) {
        s.currentMode = nullptr;
        LOG_ERROR("drender_InitDisplayMode: SetDisplayMode failed.", drender_DDrawErrorText(r));
        showUserMessage(kDrenderDisplayOutOfVideoMemory);
        return 0;
    }
    // Recorded only once the switch has succeeded. The flags are the ones in effect, after zero
    // was replaced by the defaults.
    s.modeWidth = width;
    s.modeHeight = height;
    s.modeFlags = flags;

    VideoSurfaceDesc& desc = s.primaryDesc;
    desc = VideoSurfaceDesc();
    desc.flags = VIDEO_SD_CAPS | VIDEO_SD_BACKBUFFERCOUNT;
    desc.caps =
        VIDEO_CAPS_PRIMARYSURFACE | VIDEO_CAPS_FLIP | VIDEO_CAPS_COMPLEX | VIDEO_CAPS_3DDEVICE | VIDEO_CAPS_VIDEOMEMORY;
    // The request for two back buffers wins if both flags are set.
    desc.backBufferCount = (flags & DRENDER_TWO_BACKBUFFERS) ? 2 : (flags & DRENDER_ONE_BACKBUFFER) ? 1 : 0;
    r = s.display->CreateSurface(desc, &s.primary);
    if (r != VIDEO_OK) {
        LOG_ERROR("drender_InitDisplayMode: CreateSurface Primary failed.", drender_DDrawErrorText(r));
        showUserMessage(kDrenderDisplayOutOfVideoMemory);
        return 0;
    }
    // This hands over a reference of its own, which is why releaseModeObjects releases the back
    // buffer separately from the primary.
    r = s.primary->GetAttachedSurface(VIDEO_CAPS_BACKBUFFER, &s.backBuffer);
    if (r != VIDEO_OK) {
        LOG_ERROR("drender_InitDisplayMode: GetAttachedSurface failed.", drender_DDrawErrorText(r));
        return 0;
    }
    // Every buffer of the chain starts black. This is the device being made,
    // not a frame of the game: the chain is flipped directly, and no frame is
    // counted or captured. Black buffers cannot tear, so they do not wait for
    // the retrace: a mode started with vsync on would otherwise wait three.
    const uint32_t vsync = s.vsync;
    s.vsync = 0;
    // Three rounds cover the longest chain, two back buffers and the front one: each round clears
    // the current back buffer and flips it away. The results are not checked, so a failed clear or
    // flip is logged but does not stop the set-up.
    for (int i = 0; i < 3; ++i) {
        drender_ClearBackBuffer(nullptr, 0);
        drender_Flip();
    }
    s.vsync = vsync;

    // Flags that say a z-buffer is needed without asking for one to be created make the call fail.
    if (flags & DRENDER_ZBUFFER) {
        if (!createZBuffer(flags))
            return 0;
    } else if (flags & DRENDER_NEEDS_ZBUFFER) {
        return 0;
    }
    // The texture formats are asked from the device, so it must exist first; the short circuit
    // keeps that order.
    if (!createDeviceAndViewport() || !enumTextureFormats())
        return 0;

    // Measured after the chain and the z-buffer were created, so the memory they occupy is no
    // longer counted as free.
    if (!drender_AvailableLocalTextureMemory(&s.freeLocalTextureMemory) ||
        !drender_AvailableTextureMemory(&s.freeTextureMemory))
        return 0;
    // With 12 MB free in all and 8 MB of it local, 4 MB are non-local. The start figure is then 12
    // MB if non-local textures are allowed and 8 MB otherwise.
    s.nonLocalTextureMemory = s.freeTextureMemory - s.freeLocalTextureMemory;
    s.startTextureMemory = (flags & DRENDER_NONLOCAL_TEXTURES) ? s.freeTextureMemory : s.freeLocalTextureMemory;
    // Set last, because the getters and viewport calls take it as the sign that the whole mode is
    // ready.
    s.displayModeSet = 1;
    return 1;
}

int drender_ExitDisplayMode()
{
    DRenderState& s = drender_state;
    // The display object survives this call, so another mode can be set without a new
    // drender_Init. The surfaces are released before the desktop mode is restored.
    drender_FreeModeBuffers();
    releaseModeObjects();
    if (s.display) {
        VideoResult r = s.display->RestoreDisplayMode();
        if (r != VIDEO_OK) {
            LOG_ERROR("drender_ExitDisplayMode: RestoreDisplayMode failed.", drender_DDrawErrorText(r));
            return 0;
        }
    }
    s.displayModeSet = 0;
    return 1;
}

int drender_ChangeDisplayMode(uint32_t width, uint32_t height, uint32_t flags)
{
    DRenderState& s = drender_state;
    if (!s.initiated || !s.currentDriver)
        return 0;
    // Tries the requested mode and then the default one. It also returns 1 when only the default
    // could be set, so a caller that depends on the size must ask drender_GetCurrentDisplayMode
    // which mode it got.
    if (s.displayModeSet) {
        releaseModeObjects();
        s.displayModeSet = 0;
    }
    if (!drender_InitDisplayMode(width, height, flags)) {
        LOG_WARNING("drender_ChangeDisplayMode: Couldn't change DisplayMode");
        if (!drender_InitDisplayMode(0, 0, 0)) {
            LOG_ERROR("drender_ChangeDisplayMode: Couldn't set default DisplayMode");
            return 0;
        }
    }
    // The 3D device has been rebuilt, so the textures have to be brought back before drawing goes
    // on.
    if (!drender_RestoreTextures()) {
        LOG_ERROR("drender_ChangeDisplayMode: Couldn't restore textures");
        return 0;
    }
    return 1;
}

int drender_Exit()
{
    DRenderState& s = drender_state;
    drender_FreeModeBuffers();
    if (s.deviceNames)
        mem_Free(s.deviceNames);
    s.deviceNames = nullptr;
    // These point into the device lists, which are freed just below, so they are cleared first.
    s.currentDriver = nullptr;
    s.currentDevice = nullptr;
    s.currentMode = nullptr;
    if (s.enumerated || s.devices)
        drender_FreeDevices();
    drender_ExitDisplayMode();
    drender_TextExit();
    drender_TextureFreeAll();
    // Has to come after drender_ExitDisplayMode, which restores the desktop mode through this
    // object.
    releaseObject(s.display);
    s.initiated = 0;
    s.vsync = 0;
    return 1;
}

// Both steps are required: after drender_Init alone, without a display mode, the answer is still
// 0.
int drender_IsInitiated() { return drender_state.initiated && drender_state.displayModeSet ? 1 : 0; }

int drender_GetCurrentDisplayMode(uint32_t* width, uint32_t* height, uint32_t* flags)
{
    // Any of the three pointers may be null if the caller does not want that value. The values are
    // those recorded at the last successful mode switch.
    DRenderState& s = drender_state;
    if (!s.initiated) {
        LOG_WARNING("drender_GetCurrentDisplayMode: DRender not initiated");
        return 0;
    }
    if (width)
        *width = s.modeWidth;
    if (height)
        *height = s.modeHeight;
    if (flags)
        *flags = s.modeFlags;
    return 1;
}

int drender_GetScreen(DRENDER_SCREEN* screen)
{
    // Hands out a copy of the mode's description, taken from the mode list and not from a locked
    // surface. For access to pixels a buffer must be locked.
    DRenderState& s = drender_state;
    if (!screen || !s.displayModeSet || !s.currentMode)
        return 0;
    *screen = s.currentMode->screen;
    return 1;
}

namespace {

// Lends the pointer without adding a reference, so the caller must not release it, and must fetch
// it again after a mode change. On failure the caller's variable is left as it was.
template <typename T>
int handOut(T** out, T* object)
{
    if (!out || !object)
        return 0;
    *out = object;
    return 1;
}

} // namespace

int drender_GetD3DDevice(Video3DDevice** out) { return handOut(out, drender_state.device); }
int drender_GetDirectDraw(VideoDisplay** out) { return handOut(out, drender_state.display); }
// The same display object serves both the DirectDraw and the Direct3D getter.
int drender_GetDirect3D(VideoDisplay** out) { return handOut(out, drender_state.display); }
int drender_GetFrontBuffer(VideoSurface** out) { return handOut(out, drender_state.primary); }
int drender_GetBackBuffer(VideoSurface** out) { return handOut(out, drender_state.backBuffer); }

uint32_t drender_GetTexturePixelFormats(DRENDER_PIXELFORMAT** out)
{
    // The array is built on the first call and reused afterwards. It stays owned by the renderer,
    // is valid until drender_FreeModeBuffers, and keeps the order of the device's format list. A
    // return of 0 leaves the caller's pointer untouched.
    DRenderState& s = drender_state;
    if (!out || !s.displayModeSet || !s.currentDevice)
        return 0;
    if (!s.pixelFormats) {
        uint32_t count = 0;
        // One pass counts the formats for the allocation and a second one copies them.
        for (DRENDER_TEXTUREFORMAT* t = s.currentDevice->textureFormats; t; t = t->next)
            ++count;
        if (!count)
            return 0;
        auto* array = static_cast<DRENDER_PIXELFORMAT*>(
            mem_Alloc(nullptr, count * uint32_t(sizeof(DRENDER_PIXELFORMAT)), alignof(DRENDER_PIXELFORMAT)));
        if (!array)
            return 0;
        uint32_t i = 0;
        for (DRENDER_TEXTUREFORMAT* t = s.currentDevice->textureFormats; t; t = t->next)
            array[i++] = t->pixelFormat;
        s.pixelFormats = array;
        s.pixelFormatCount = count;
    }
    *out = s.pixelFormats;
    return s.pixelFormatCount;
}

namespace {

int applyViewport(const VideoViewportData& data)
{
    DRenderState& s = drender_state;
    VideoResult r = s.viewport->SetViewport(data);
    if (r != VIDEO_OK) {
        LOG_ERROR("drender_SetViewPort: SetViewport failed.", drender_D3DErrorText(r));
        return 0;
    }
    r = s.device->SetCurrentViewport(s.viewport);
    if (r != VIDEO_OK) {
        LOG_ERROR("drender_SetViewPort: SetCurrentViewport failed.", drender_D3DErrorText(r));
        return 0;
    }
    // Remembered only after both calls succeeded, so a failed change leaves the previous record in
    // place.
    s.viewportData = data;
    return 1;
}

} // namespace

int drender_SetViewPort()
{
    DRenderState& s = drender_state;
    if (!s.displayModeSet || !s.viewport || !s.device)
        return 0;
    // Returns to the full-screen viewport that was saved when the mode was set up.
    return applyViewport(s.fullViewport);
}

int drender_SetViewPort(const DRENDER_RECT* rect)
{
    DRenderState& s = drender_state;
    if (!s.displayModeSet || !s.viewport || !s.device || !s.currentMode)
        return 0;
    // A null rectangle is an error here; the overload without arguments is the one for the full
    // screen. A rectangle may touch the edge but not cross it: on a 640 wide screen, x 600 with
    // width 40 passes and width 41 is refused.
    if (!rect) {
        LOG_NULL_ARG();
        return 0;
    }
    // Computed wide so that a huge width cannot wrap past the check.
    if (uint64_t(rect->x) + rect->width > s.currentMode->screen.width ||
        uint64_t(rect->y) + rect->height > s.currentMode->screen.height)
        return 0;
    VideoViewportData v;
    v.x = rect->x;
    v.y = rect->y;
    v.width = rect->width;
    v.height = rect->height;
    v.clipX = float(rect->x);
    v.clipY = float(rect->y);
    v.clipWidth = float(rect->width);
    v.clipHeight = float(rect->height);
    v.minZ = 0.0f;
    v.maxZ = 1.0f;
    return applyViewport(v);
}

int drender_GetStartTextureMemory(uint32_t* out)
{
    // Reports the figure measured when the mode was set, not what is free now. Without a mode the
    // output is set to 0 as well as the call failing.
    DRenderState& s = drender_state;
    if (!out)
        return 0;
    if (!s.displayModeSet) {
        *out = 0;
        return 0;
    }
    *out = s.startTextureMemory;
    return 1;
}
