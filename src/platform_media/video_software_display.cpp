// The software display: cooperative level, display modes, surface and
// device creation and the video-memory figures.
#include "platform_media/video_software_detail.h"

#include <algorithm>
#include <cstring>

namespace video_software_detail {

// Creates the surfaces, devices, viewports and palettes a program draws with, and keeps the
// display mode and video-memory account behind them. DisplayCore holds that account and is shared
// with the surfaces and devices made here. A full-screen start runs in order: exclusive
// cooperative level, display mode, primary surface with its back buffers, then other surfaces and
// a device. The public calls pass through Enter first and return its error before they look at
// their arguments. A change of mode calls MarkLost on the registered surfaces.
const VideoDeviceSpec* findDevice(const VideoDriverSpec& driver, const VideoGuid* guid)
{
    for (const VideoDeviceSpec& d : driver.devices) {
        // A null guid picks the first device without one; otherwise the 16 bytes must match.
        // Enum3DDevices reports such a device with a null guid, which can be passed back as it is.
        if (!guid ? !d.hasGuid : (d.hasGuid && std::memcmp(d.guid.bytes, guid->bytes, 16) == 0))
            return &d;
    }
    return nullptr;
}

SwDisplay::SwDisplay(std::shared_ptr<State> state, const VideoDriverSpec* spec)
    : m_core(std::make_shared<DisplayCore>())
{
    m_core->state = std::move(state);
    m_core->spec = spec;
    m_core->state->live++;
}

VideoResult SwDisplay::GetIdentifier(std::string* description)
{
    if (VideoResult r = Enter("GetIdentifier"))
        return r;
    if (!description)
        return VIDEO_ERR_INVALIDPARAMS;
    *description = m_core->spec->identifier;
    return VIDEO_OK;
}

VideoResult SwDisplay::GetCaps(VideoDriverCaps* hardware, VideoDriverCaps* emulation)
{
    if (VideoResult r = Enter("GetCaps"))
        return r;
    if (!hardware && !emulation)
        return VIDEO_ERR_INVALIDPARAMS;
    if (hardware) {
        *hardware = m_core->spec->hardware;
        // Live figures replace those of the spec: with 8 MB of local memory and 2 MB used, 6 MB is
        // free. Non-local memory is left out.
        hardware->totalVideoMemory = m_core->spec->localVideoMemory;
        hardware->freeVideoMemory = m_core->spec->localVideoMemory - m_core->usedLocal;
    }
    if (emulation)
        *emulation = m_core->spec->emulation;
    return VIDEO_OK;
}

VideoResult SwDisplay::EnumDisplayModes(VideoModeCallback callback, void* context)
{
    if (VideoResult r = Enter("EnumDisplayModes"))
        return r;
    if (!callback)
        return VIDEO_ERR_INVALIDPARAMS;
    // Taken by value because caps and flags are altered for the callback and the spec must stay
    // unchanged.
    for (VideoSurfaceDesc d : m_core->spec->modes) {
        d.caps = VIDEO_CAPS_PRIMARYSURFACE | VIDEO_CAPS_VIDEOMEMORY;
        d.flags |= VIDEO_SD_CAPS;
        if (!callback(&d, context))
            break;
    }
    return VIDEO_OK;
}

VideoResult SwDisplay::Enum3DDevices(Video3DDeviceCallback callback, void* context)
{
    if (VideoResult r = Enter("Enum3DDevices"))
        return r;
    if (!callback)
        return VIDEO_ERR_INVALIDPARAMS;
    for (const VideoDeviceSpec& s : m_core->spec->devices) {
        Video3DDeviceDesc d;
        d.guid = s.hasGuid ? &s.guid : nullptr;
        d.name = s.name;
        d.description = s.description;
        d.hardware = s.hardware;
        d.emulation = s.emulation;
        if (!callback(&d, context))
            break;
    }
    return VIDEO_OK;
}

VideoResult SwDisplay::EnumZBufferFormats(const VideoGuid* device, VideoZFormatCallback callback, void* context)
{
    if (VideoResult r = Enter("EnumZBufferFormats"))
        return r;
    const VideoDeviceSpec* spec = findDevice(*m_core->spec, device);
    if (!spec)
        return VIDEO_ERR_INVALID_DEVICE;
    if (!callback)
        return VIDEO_ERR_INVALIDPARAMS;
    for (const VideoPixelFormat& f : spec->zBufferFormats)
        if (!callback(&f, context))
            break;
    return VIDEO_OK;
}

VideoResult SwDisplay::SetCooperativeLevel(void*, uint32_t flags)
{
    if (VideoResult r = Enter("SetCooperativeLevel", hex(flags)))
        return r;
    bool full = flags & VIDEO_COOP_FULLSCREEN, excl = flags & VIDEO_COOP_EXCLUSIVE;
    // Full screen and exclusive come together or not at all, and full screen rules out the normal
    // level.
    if (full != excl || (full && (flags & VIDEO_COOP_NORMAL)))
        return VIDEO_ERR_INVALIDPARAMS;
    m_core->cooperative = flags;
    return VIDEO_OK;
}

VideoResult SwDisplay::SetDisplayMode(uint32_t width, uint32_t height, uint32_t bitCount)
{
    char detail[48];
    std::snprintf(detail, sizeof detail, "%ux%ux%u", width, height, bitCount);
    if (VideoResult r = Enter("SetDisplayMode", detail))
        return r;
    if (!(m_core->cooperative & VIDEO_COOP_EXCLUSIVE))
        return VIDEO_ERR_NOEXCLUSIVEMODE;
    for (const VideoSurfaceDesc& m : m_core->spec->modes) {
        if (m.width == width && m.height == height && m.format.bitCount == bitCount) {
            // Must be worked out before the mode is overwritten. The first mode counts as a
            // change; setting the same one again skips LoseVideoSurfaces.
            bool change = !m_core->modeSet || m_core->mode.width != width || m_core->mode.height != height ||
                          m_core->mode.format.bitCount != bitCount;
            m_core->modeSet = true;
            m_core->mode = m;
            if (change)
                LoseVideoSurfaces();
            return VIDEO_OK;
        }
    }
    return VIDEO_ERR_INVALIDMODE;
}

VideoResult SwDisplay::RestoreDisplayMode()
{
    if (VideoResult r = Enter("RestoreDisplayMode"))
        return r;
    // Without a set mode this succeeds and does nothing. Afterwards a new primary surface needs
    // SetDisplayMode again.
    if (m_core->modeSet) {
        m_core->modeSet = false;
        LoseVideoSurfaces();
        if (m_core->state->presenter)
            m_core->state->presenter->RestoreMode();
    }
    return VIDEO_OK;
}

VideoResult SwDisplay::GetAvailableVidMem(uint32_t caps, uint32_t* total, uint32_t* free)
{
    if (VideoResult r = Enter("GetAvailableVidMem", hex(caps)))
        return r;
    if (!total && !free)
        return VIDEO_ERR_INVALIDPARAMS;
    const VideoDriverSpec& s = *m_core->spec;
    uint32_t t = 0, f = 0;
    bool local = caps & VIDEO_CAPS_LOCALVIDMEM, nonLocal = caps & VIDEO_CAPS_NONLOCALVIDMEM;
    // With no pool named, local memory counts, plus non-local for textures. For 8 MB local and 4
    // MB non-local, VIDEO_CAPS_TEXTURE alone gives a total of 12 MB and 0 gives 8 MB.
    if (!local && !nonLocal) {
        local = true;
        nonLocal = (caps & VIDEO_CAPS_TEXTURE) != 0; // only textures may live in non-local memory
    }
    if (local) {
        t += s.localVideoMemory;
        f += s.localVideoMemory - m_core->usedLocal;
    }
    if (nonLocal) {
        t += s.nonLocalVideoMemory;
        f += s.nonLocalVideoMemory - m_core->usedNonLocal;
    }
    if (total)
        *total = t;
    if (free)
        *free = f;
    return VIDEO_OK;
}

VideoResult SwDisplay::FlipToGDISurface()
{
    if (VideoResult r = Enter("FlipToGDISurface"))
        return r;
    // Only the presence of a primary surface is reported; no buffer changes.
    return m_core->primary ? VIDEO_OK : VIDEO_ERR_NOTFOUND;
}

VideoResult SwDisplay::Create3DDevice(const VideoGuid* device, VideoSurface* target, Video3DDevice** out)
{
    if (VideoResult r = Enter("Create3DDevice"))
        return r;
    if (!out)
        return VIDEO_ERR_INVALIDPARAMS;
    *out = nullptr;
    const VideoDeviceSpec* spec = findDevice(*m_core->spec, device);
    if (!spec)
        return VIDEO_ERR_INVALID_DEVICE;
    auto* t = static_cast<SwSurface*>(target);
    if (!t || !(t->Caps() & VIDEO_CAPS_3DDEVICE))
        return VIDEO_ERR_INVALIDPARAMS;
    *out = new SwDevice(m_core, spec, t);
    return VIDEO_OK;
}

// The viewport takes no data until SwDevice::AddViewport has given it a device.
VideoResult SwDisplay::CreateViewport(VideoViewport** out)
{
    if (VideoResult r = Enter("CreateViewport"))
        return r;
    if (!out)
        return VIDEO_ERR_INVALIDPARAMS;
    *out = new SwViewport(m_core->state);
    return VIDEO_OK;
}

VideoResult SwDisplay::CreatePalette(uint32_t flags, const VideoPaletteEntry* entries, VideoPalette** out)
{
    if (VideoResult r = Enter("CreatePalette", hex(flags)))
        return r;
    if (!out)
        return VIDEO_ERR_INVALIDPARAMS;
    *out = nullptr;
    if (!entries || !(flags & VIDEO_PAL_8BIT))
        return VIDEO_ERR_INVALIDPARAMS;
    *out = new SwPalette(m_core->state, entries);
    return VIDEO_OK;
}

VideoResult SwDisplay::Enter(const char* name, const std::string& detail) { return m_core->state->Enter(name, detail); }

void SwDisplay::LoseVideoSurfaces()
{
    for (SwSurface* s : m_core->state->surfaces)
        s->MarkLost();
}

// Picks a pool but books nothing; the caller hands the two figures to Charge. A request is not
// split: with 8 MB local and 7 MB used, 2 MB goes whole to non-local memory if allowed and free
// there, or fails. The 64-bit sums keep a large request from wrapping and seeming to fit.
bool SwDisplay::Reserve(uint32_t bytes, bool mayUseNonLocal, uint32_t* local, uint32_t* nonLocal)
{
    const VideoDriverSpec& s = *m_core->spec;
    *local = *nonLocal = 0;
    if (uint64_t(m_core->usedLocal) + bytes <= s.localVideoMemory) {
        *local = bytes;
        return true;
    }
    if (mayUseNonLocal && uint64_t(m_core->usedNonLocal) + bytes <= s.nonLocalVideoMemory) {
        *nonLocal = bytes;
        return true;
    }
    return false;
}

// A primary surface takes size and format from the display mode and gets its flip chain; other
// kinds follow the descriptor and may get mip levels. Once cleared, *out stays null unless the
// surface is complete.
VideoResult SwDisplay::CreateSurface(const VideoSurfaceDesc& d, VideoSurface** out)
{
    const char* kind = (d.caps & VIDEO_CAPS_PRIMARYSURFACE) ? "primary"
                       : (d.caps & VIDEO_CAPS_ZBUFFER)      ? "zbuffer"
                       : (d.caps & VIDEO_CAPS_TEXTURE)      ? "texture"
                                                            : "offscreen";
    char detail[96];
    std::snprintf(detail, sizeof detail, "%s %ux%u caps=0x%X backbuffers=%u", kind, d.width, d.height, d.caps,
                  (d.flags & VIDEO_SD_BACKBUFFERCOUNT) ? d.backBufferCount : 0u);
    if (VideoResult r = Enter("CreateSurface", detail))
        return r;
    if (!out)
        return VIDEO_ERR_INVALIDPARAMS;
    *out = nullptr;
    // Without VIDEO_SD_CAPS the choices below run on 0, which means a plain offscreen surface.
    uint32_t caps = (d.flags & VIDEO_SD_CAPS) ? d.caps : 0;

    if (caps & VIDEO_CAPS_PRIMARYSURFACE) {
        if (!m_core->cooperative)
            return VIDEO_ERR_NOCOOPERATIVELEVELSET;
        if (!m_core->modeSet)
            return VIDEO_ERR_WRONGMODE;
        if (m_core->primary)
            return VIDEO_ERR_PRIMARYSURFACEALREADYEXISTS;
        uint32_t backs = (d.flags & VIDEO_SD_BACKBUFFERCOUNT) ? d.backBufferCount : 0;
        // VIDEO_CAPS_FLIP and back buffers require each other: the flag with none, or one buffer
        // without the flag, is refused.
        if (backs > 3 || ((caps & VIDEO_CAPS_FLIP) != 0) != (backs > 0))
            return VIDEO_ERR_INVALIDPARAMS;
        const VideoSurfaceDesc& m = m_core->mode;
        // The chain goes into local video memory, so a request for system memory is dropped.
        uint32_t frontCaps = (caps & ~VIDEO_CAPS_SYSTEMMEMORY) | VIDEO_CAPS_VIDEOMEMORY | VIDEO_CAPS_LOCALVIDMEM |
                             (backs ? VIDEO_CAPS_FRONTBUFFER : 0u);
        auto* primary = new SwSurface(m_core, "primary", frontCaps, m.width, m.height, m.format);
        uint32_t backCaps = (frontCaps & ~(VIDEO_CAPS_PRIMARYSURFACE | VIDEO_CAPS_FRONTBUFFER)) | VIDEO_CAPS_BACKBUFFER;
        // With backs = 2 the chain is the front, a member marked VIDEO_CAPS_BACKBUFFER and one
        // without that mark.
        for (uint32_t i = 0; i < backs; ++i)
            primary->AddMember(new SwSurface(m_core, "back", i == 0 ? backCaps : backCaps & ~VIDEO_CAPS_BACKBUFFER,
                                             m.width, m.height, m.format));
        // Members share the front's size and format, so 614400 bytes with two back buffers make
        // 1843200.
        uint32_t bytes = uint32_t(primary->Bytes() * (1 + backs));
        uint32_t local, nonLocal;
        // On failure the chain is released before it is charged or entered as m_core->primary, so
        // the memory account stays as it was.
        if (!Reserve(bytes, false, &local, &nonLocal)) {
            primary->Release();
            return VIDEO_ERR_OUTOFVIDEOMEMORY;
        }
        primary->Charge(local, nonLocal);
        m_core->primary = primary;
        m_core->state->frameWidth = m.width;
        m_core->state->frameHeight = m.height;
        m_core->state->FitThreads();
        *out = primary;
        return VIDEO_OK;
    }

    if (!(d.flags & VIDEO_SD_WIDTH) || !(d.flags & VIDEO_SD_HEIGHT) || d.width == 0 || d.height == 0 ||
        d.width > 16384 || d.height > 16384)
        return VIDEO_ERR_INVALIDPARAMS;

    VideoPixelFormat format;
    // A missing format is taken from the display mode, except for a depth buffer, which cannot use
    // a colour format.
    if (d.flags & VIDEO_SD_PIXELFORMAT)
        format = d.format;
    else if (m_core->modeSet && !(caps & VIDEO_CAPS_ZBUFFER))
        format = m_core->mode.format;
    else
        return VIDEO_ERR_INVALIDPIXELFORMAT;

    if (caps & VIDEO_CAPS_ZBUFFER) {
        if (!(format.flags & VIDEO_PF_ZBUFFER) || (format.bitCount != 16 && format.bitCount != 32))
            return VIDEO_ERR_INVALIDPIXELFORMAT;
        // Forced into local video memory, so a depth buffer that does not fit fails below instead
        // of falling back to system memory.
        caps = (caps & ~VIDEO_CAPS_SYSTEMMEMORY) | VIDEO_CAPS_VIDEOMEMORY | VIDEO_CAPS_LOCALVIDMEM;
    } else if (caps & VIDEO_CAPS_TEXTURE) {
        // One device listing the format is enough, as the surface is not tied to a device here.
        bool known = false;
        for (const VideoDeviceSpec& dev : m_core->spec->devices)
            for (const VideoPixelFormat& f : dev.textureFormats)
                known = known || f == format;
        if (!known)
            return VIDEO_ERR_INVALIDPIXELFORMAT;
    } else if (!(format.flags & VIDEO_PF_RGB) || (format.bitCount != 16 && format.bitCount != 32)) {
        return VIDEO_ERR_INVALIDPIXELFORMAT;
    }

    uint32_t levels = 1;
    if ((caps & VIDEO_CAPS_MIPMAP) && (d.flags & VIDEO_SD_MIPMAPCOUNT)) {
        if (!(caps & VIDEO_CAPS_COMPLEX) || d.mipMapCount == 0)
            return VIDEO_ERR_INVALIDPARAMS;
        levels = d.mipMapCount;
        // Counts halvings down to 1x1, with the shorter side held at 1: 256x64 allows 9 levels.
        uint32_t w = d.width, h = d.height, possible = 1;
        while (w > 1 || h > 1) {
            w = std::max(1u, w / 2);
            h = std::max(1u, h / 2);
            ++possible;
        }
        if (levels > possible)
            return VIDEO_ERR_INVALIDPARAMS;
    }

    bool wantsVideo = caps & VIDEO_CAPS_VIDEOMEMORY, wantsSystem = caps & VIDEO_CAPS_SYSTEMMEMORY;
    if (wantsVideo && wantsSystem)
        return VIDEO_ERR_INVALIDPARAMS;
    uint64_t bytes = 0;
    for (uint32_t i = 0, w = d.width, h = d.height; i < levels; ++i, w = std::max(1u, w / 2), h = std::max(1u, h / 2))
        bytes += surfaceBytes(w, h, format);
    uint32_t local = 0, nonLocal = 0;
    if (!wantsSystem) {
        // Only a texture that does not insist on local memory may go to the non-local pool, and
        // Reserve still tries local first.
        bool mayUseNonLocal = (caps & VIDEO_CAPS_TEXTURE) && !(caps & VIDEO_CAPS_LOCALVIDMEM);
        // The size test guards the cast, which would cut a larger sum to a small one. The pool
        // found is written to caps.
        if (bytes <= UINT32_MAX && Reserve(uint32_t(bytes), mayUseNonLocal, &local, &nonLocal))
            caps |= VIDEO_CAPS_VIDEOMEMORY | (local ? VIDEO_CAPS_LOCALVIDMEM : VIDEO_CAPS_NONLOCALVIDMEM);
        else if (wantsVideo)
            return VIDEO_ERR_OUTOFVIDEOMEMORY;
        else
            caps |= VIDEO_CAPS_SYSTEMMEMORY; // no memory asked for: system memory when video memory is full
    }
    auto* surface = new SwSurface(m_core, kind, caps, d.width, d.height, format);
    // The top level carries the charge for the whole mip chain, so the levels below are added
    // without one. Both figures are 0 in system memory.
    surface->Charge(local, nonLocal);
    // Level 0 exists already, so sizes are halved before a level is made: 256x64 is followed by
    // 128x32.
    for (uint32_t i = 1, w = d.width, h = d.height; i < levels; ++i) {
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
        surface->AddMember(new SwSurface(m_core, kind, caps, w, h, format));
    }
    *out = surface;
    return VIDEO_OK;
}

} // namespace video_software_detail
