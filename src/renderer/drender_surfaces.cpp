// Direct access to the front and back buffers, clears, flips and the free
// video-memory figures. Lost surfaces are restored on the spot by the lock,
// unlock and flip operations.
#include "foundation/error_reporter.h"
#include "renderer/drender_detail.h"
#include "renderer/dx_errors.h"

namespace {

// Operations on a surface that is missing fail like a call on a dead object
// instead of crashing.
VideoResult lockSurface(VideoSurface* surface, VideoSurfaceDesc* desc)
{
    // The wait flag makes the lock wait for a busy surface instead of failing at once.
    return surface ? surface->Lock(desc, VIDEO_LOCK_WAIT) : VIDEO_ERR_INVALIDOBJECT;
}

VideoResult restoreSurface(VideoSurface* surface) { return surface ? surface->Restore() : VIDEO_ERR_INVALIDOBJECT; }

void fillScreen(DRENDER_SCREEN* screen, const VideoSurfaceDesc& desc)
{
    // Address, size and pitch come from the locked surface, bit counts and shifts from its pixel
    // format. Rows must be stepped by pitch, which may be larger than the visible width needs, and
    // the pixel pointer is good only until the unlock.
    DRENDER_PIXELFORMAT p = drender_PixelFormatOf(desc.format);
    screen->pixels = desc.pixels;
    screen->width = desc.width;
    screen->height = desc.height;
    screen->pitch = desc.pitch;
    screen->bitDepth = p.bitDepth;
    screen->redBits = p.redBits;
    screen->greenBits = p.greenBits;
    screen->blueBits = p.blueBits;
    screen->alphaBits = p.alphaBits;
    screen->redShift = p.redShift;
    screen->greenShift = p.greenShift;
    screen->blueShift = p.blueShift;
    screen->alphaShift = p.alphaShift;
}

// The front and back buffer calls share one path; the texts let the log still name the public
// function that failed.
struct LockTexts {
    const char* restoreFailed;
    const char* lockFailed;
};

int lockBuffer(VideoSurface* surface, DRENDER_SCREEN* screen, const LockTexts& texts)
{
    if (!screen) {
        LOG_NULL_ARG();
        return 0;
    }
    // On success the surface stays locked, so each successful call needs its matching unlock. On
    // failure the caller's screen description is not touched.
    VideoSurfaceDesc desc;
    VideoResult r = lockSurface(surface, &desc);
    // A lost surface gets one restore and one more lock. If that second lock fails too, even
    // through another loss, it is reported as a lock failure and not tried again.
    if (r == VIDEO_ERR_SURFACELOST) {
        r = restoreSurface(surface);
        if (r != VIDEO_OK) {
            LOG_ERROR(texts.restoreFailed, drender_DDrawErrorText(r));
            return 0;
        }
        r = lockSurface(surface, &desc);
    }
    if (r != VIDEO_OK) {
        LOG_ERROR(texts.lockFailed, drender_DDrawErrorText(r));
        return 0;
    }
    fillScreen(screen, desc);
    return 1;
}

struct UnlockTexts {
    const char* restoreFailed;
    const char* other;
};

int unlockBuffer(VideoSurface* surface, const UnlockTexts& texts)
{
    VideoResult r = surface ? surface->Unlock() : VIDEO_ERR_INVALIDOBJECT;
    // Unlocking a buffer that is not locked counts as success, so a surplus unlock does no harm.
    if (r == VIDEO_OK || r == VIDEO_ERR_NOTLOCKED)
        return 1;
    if (r == VIDEO_ERR_SURFACELOST) {
        // A lost surface holds no lock any more.
        r = restoreSurface(surface);
        if (r != VIDEO_OK) {
            LOG_ERROR(texts.restoreFailed, drender_DDrawErrorText(r));
            return 0;
        }
        return 1;
    }
    LOG_ERROR(texts.other, drender_DDrawErrorText(r));
    return 0;
}

int clearBuffer(VideoSurface* surface, const VideoRect* rect, uint32_t colour, const char* failed)
{
    // A null rectangle fills the whole surface, and the fill needs no source surface. Unlike lock
    // and flip, a lost surface is not restored here: the clear is logged as failed and returns 0.
    VideoResult r = surface ? surface->Blt(rect, nullptr, nullptr, VIDEO_BLT_COLORFILL | VIDEO_BLT_WAIT, colour)
                            : VIDEO_ERR_INVALIDOBJECT;
    if (r != VIDEO_OK) {
        LOG_ERROR(failed, drender_DDrawErrorText(r));
        return 0;
    }
    return 1;
}

// A flip can fail in three places: in the restore, in the second flip after it, or in the first
// flip for a reason other than a lost surface.
struct FlipTexts {
    const char* restoreFailed;
    const char* flipAfterRestoreFailed;
    const char* other;
};

int flipChain(uint32_t flags, const FlipTexts& texts)
{
    VideoSurface* primary = drender_state.primary;
    VideoResult r = primary ? primary->Flip(flags) : VIDEO_ERR_INVALIDOBJECT;
    if (r == VIDEO_OK)
        return 1;
    if (r == VIDEO_ERR_SURFACELOST) {
        // No null check is needed, since a missing primary gives the invalid object error and
        // never reaches this branch. The flip is repeated once, with the same flags.
        r = primary->Restore();
        if (r != VIDEO_OK) {
            LOG_ERROR(texts.restoreFailed, drender_DDrawErrorText(r));
            return 0;
        }
        r = primary->Flip(flags);
        if (r != VIDEO_OK) {
            LOG_ERROR(texts.flipAfterRestoreFailed, drender_DDrawErrorText(r));
            return 0;
        }
        return 1;
    }
    LOG_ERROR(texts.other, drender_DDrawErrorText(r));
    return 0;
}

int availableMemory(uint32_t* out, uint32_t caps, const char* failed)
{
    if (!out) {
        LOG_NULL_ARG();
        return 0;
    }
    *out = 0;
    VideoDisplay* display = drender_state.display;
    // The output was zeroed above, so a failed query leaves 0 and not an old figure. The total is
    // filled in by the call but not passed on.
    uint32_t total = 0, free = 0;
    VideoResult r = display ? display->GetAvailableVidMem(caps, &total, &free) : VIDEO_ERR_INVALIDOBJECT;
    if (r != VIDEO_OK) {
        LOG_ERROR(failed, drender_DDrawErrorText(r));
        return 0;
    }
    *out = free;
    return 1;
}

// One display call with no arguments; a missing display fails as an invalid object.
int displayCall(VideoResult (VideoDisplay::*call)(), const char* failure)
{
    VideoDisplay* display = drender_state.display;
    // The member pointer lets the vertical blank wait, the finish and the flip to GDI share one
    // null check and one way of logging.
    VideoResult r = display ? (display->*call)() : VIDEO_ERR_INVALIDOBJECT;
    if (r != VIDEO_OK) {
        LOG_ERROR(failure, drender_DDrawErrorText(r));
        return 0;
    }
    return 1;
}

} // namespace

int drender_LockFrontBuffer(DRENDER_SCREEN* screen)
{
    // The caller must pair this with drender_UnlockFrontBuffer before the pixels are used in any
    // other way.
    return lockBuffer(drender_state.primary, screen,
                      {"drender_LockFrontBuffer: Restore failed", "drender_LockFrontBuffer: Lock Frontbuffer failed"});
}

int drender_LockBackBuffer(DRENDER_SCREEN* screen)
{
    return lockBuffer(drender_state.backBuffer, screen,
                      {"drender_LockBackBuffer: Restore failed", "drender_LockBackBuffer: Lock Backbuffer failed"});
}

int drender_UnlockFrontBuffer()
{
    return unlockBuffer(drender_state.primary,
                        {"drender_UnlockFrontBuffer: Unlock Frontbuffer failed", "drender_UnlockFrontBuffer: "});
}

int drender_UnlockBackBuffer()
{
    return unlockBuffer(drender_state.backBuffer,
                        {"drender_UnlockBackBuffer: Unlock Backbuffer failed", "drender_UnlockBackBuffer: "});
}

int drender_ClearFrontBuffer(const VideoRect* rect, uint32_t colour)
{
    return clearBuffer(drender_state.primary, rect, colour, "drender_ClearFrontBuffer: Blitt failed");
}

int drender_ClearBackBuffer(const VideoRect* rect, uint32_t colour)
{
    // Fills the current back buffer of the chain; after a flip the same call reaches a different
    // buffer. The mode set-up uses this to blacken the chain one buffer at a time.
    return clearBuffer(drender_state.backBuffer, rect, colour, "drender_ClearBackBuffer: Blitt failed");
}

int drender_WaitForVerticalBlank()
{
    return displayCall(&VideoDisplay::WaitForVerticalBlank, "drender_WaitForVerticalBlank: failed");
}

int drender_FinishDrawing() { return displayCall(&VideoDisplay::FinishDrawing, "drender_FinishDrawing: failed"); }

int drender_SetVSync(uint32_t on)
{
    DRenderState& s = drender_state;
    // Turning vsync on works with any selected driver. Turning it off depends on the driver's
    // capability, and a refusal returns 0 and leaves the setting as it was.
    if (!s.currentDriver)
        return 0;
    if (on) {
        s.vsync = 1;
        return 1;
    }
    if (!(s.currentDriver->hardwareCaps.caps2 & VIDEO_CAPS2_FLIPNOVSYNC))
        return 0;
    s.vsync = 0;
    return 1;
}

int drender_Flip()
{
    // Both forms wait until the flip can be accepted; the vsync setting only decides whether it is
    // tied to the retrace. The mode set-up relies on this being read at each call when it clears
    // the setting for its black flips.
    uint32_t flags = drender_state.vsync ? VIDEO_FLIP_WAIT : VIDEO_FLIP_WAIT | VIDEO_FLIP_NOVSYNC;
    return flipChain(flags, {"drender_Flip: Surface Lost, Restore failed",
                             "drender_Flip: Surface Lost, Restore succeeded, flip failed", "drender_Flip: "});
}

int drender_FlipWithVSync()
{
    // Ignores the vsync setting and leaves it unchanged, for a single flip that must be in step
    // with the retrace.
    return flipChain(VIDEO_FLIP_WAIT, {"drender_FlipWithVSync: Surface Lost, Restore failed",
                                       "drender_FlipWithVSync: Surface Lost, Restore succeeded, flip failed",
                                       "drender_FlipWithVSync: "});
}

int drender_FlipToGDI() { return displayCall(&VideoDisplay::FlipToGDISurface, "drender_FlipToGDI: failed"); }

int drender_AvailableLocalVideoMemory(uint32_t* out)
{
    return availableMemory(out, VIDEO_CAPS_VIDEOMEMORY | VIDEO_CAPS_LOCALVIDMEM,
                           "drender_AvailableLocalVideoMemory: failed.");
}

int drender_AvailableTextureMemory(uint32_t* out)
{
    // Local memory is not singled out here, so the figure can include non-local texture memory.
    // The mode set-up subtracts the local figure from it to get the non-local share.
    return availableMemory(out, VIDEO_CAPS_TEXTURE | VIDEO_CAPS_VIDEOMEMORY, "drender_AvailableTextureMemory: failed.");
}

int drender_AvailableLocalTextureMemory(uint32_t* out)
{
    // The same query narrowed to local video memory. It is the start figure for textures unless
    // the mode's flags allow non-local ones.
    return availableMemory(out, VIDEO_CAPS_TEXTURE | VIDEO_CAPS_VIDEOMEMORY | VIDEO_CAPS_LOCALVIDMEM,
                           "drender_AvailableLocalTextureMemory: failed.");
}
