#include "platform/video_software.h"

#include "platform/raster.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

const char VIDEO_SOFTWARE_DEVICE_NAME[] = "Software 3D Device";

// ---------------------------------------------------------------------------

namespace {

class SwSurface;
class SwDevice;
class SwTexture;

std::string hex(uint32_t v)
{
    char b[16];
    std::snprintf(b, sizeof b, "0x%X", v);
    return b;
}

} // namespace

struct SoftwareVideoSystem::State {
    VideoEnumeration enumeration;
    VideoPresenter* presenter = nullptr;
    VideoRecorder* recorder = nullptr;
    bool fullScreen = true;
    uint32_t windowWidth = 0, windowHeight = 0;
    VideoResult restoreResult = VIDEO_OK;
    uint32_t live = 0;
    uint32_t textureSerial = 0;
    std::vector<SwSurface*> surfaces;

    // Logs the call and hands out a failure queued for it.
    VideoResult Enter(const char* name, const std::string& detail = std::string())
    {
        if (!recorder)
            return VIDEO_OK;
        if (recorder->recording)
            recorder->calls.push_back(detail.empty() ? std::string(name) : std::string(name) + " " + detail);
        auto it = recorder->failures.find(name);
        if (it != recorder->failures.end() && !it->second.empty()) {
            VideoResult r = it->second.front();
            it->second.pop_front();
            return r;
        }
        return VIDEO_OK;
    }
};

namespace {

using State = SoftwareVideoSystem::State;

// What a display's surfaces share with it; outlives the display object while
// surfaces remain.
struct DisplayCore {
    std::shared_ptr<State> state;
    const VideoDriverSpec* spec = nullptr;
    uint32_t cooperative = 0;
    bool modeSet = false;
    VideoSurfaceDesc mode;
    uint32_t usedLocal = 0, usedNonLocal = 0;
    SwSurface* primary = nullptr;
};

uint32_t bytesPerPixel(const VideoPixelFormat& f) { return (f.bitCount + 7) / 8; }

// Rows start on 8-byte boundaries, so the pitch may exceed the row's pixels.
uint32_t surfacePitch(uint32_t width, const VideoPixelFormat& f) { return (width * bytesPerPixel(f) + 7u) & ~7u; }

uint64_t surfaceBytes(uint32_t width, uint32_t height, const VideoPixelFormat& f)
{
    return uint64_t(surfacePitch(width, f)) * height;
}

class SwSurface final : public VideoSurface {
public:
    SwSurface(std::shared_ptr<DisplayCore> core, const char* kind, uint32_t caps, uint32_t width, uint32_t height,
              const VideoPixelFormat& format)
        : m_core(std::move(core)), m_kind(kind), m_caps(caps), m_width(width), m_height(height), m_format(format)
    {
        m_pitch = int32_t(surfacePitch(width, format));
        m_pixels.assign(size_t(m_pitch) * height, 0);
        m_core->state->live++;
        m_core->state->surfaces.push_back(this);
    }

    ~SwSurface() override
    {
        for (SwSurface* member : m_members)
            delete member;
        if (m_attachedZ)
            m_attachedZ->Release();
        if (m_palette)
            m_palette->Release();
        m_core->usedLocal -= m_chargedLocal;
        m_core->usedNonLocal -= m_chargedNonLocal;
        if (m_core->primary == this)
            m_core->primary = nullptr;
        auto& list = m_core->state->surfaces;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        m_core->state->live--;
    }

    // Members of a chain live as long as the chain's head.
    void OnFinalRelease() override
    {
        if (!m_head)
            delete this;
    }

    VideoResult Lock(VideoSurfaceDesc* desc, uint32_t flags) override
    {
        if (VideoResult r = m_core->state->Enter("Lock", std::string(m_kind) + " " + hex(flags)))
            return r;
        if (!desc)
            return VIDEO_ERR_INVALIDPARAMS;
        if (m_lost)
            return VIDEO_ERR_SURFACELOST;
        if (m_locked)
            return VIDEO_ERR_SURFACEBUSY;
        m_locked = true;
        Describe(desc);
        desc->pixels = m_pixels.data();
        return VIDEO_OK;
    }

    VideoResult Unlock() override
    {
        if (VideoResult r = m_core->state->Enter("Unlock", m_kind))
            return r;
        if (m_lost)
            return VIDEO_ERR_SURFACELOST;
        if (!m_locked)
            return VIDEO_ERR_NOTLOCKED;
        m_locked = false;
        ++m_version;
        return VIDEO_OK;
    }

    VideoResult Blt(const VideoRect* dest, VideoSurface* sourceBase, const VideoRect* sourceRect, uint32_t flags,
                    uint32_t fillColour) override
    {
        auto* source = static_cast<SwSurface*>(sourceBase);
        std::string detail = std::string(m_kind) + ((flags & VIDEO_BLT_COLORFILL) ? " colorfill " + hex(fillColour)
                                                    : source ? std::string(" from ") + source->m_kind
                                                             : std::string(" nothing"));
        if (VideoResult r = m_core->state->Enter("Blt", detail))
            return r;
        if (m_lost || (source && source->m_lost))
            return VIDEO_ERR_SURFACELOST;
        if (m_locked || (source && source->m_locked))
            return VIDEO_ERR_SURFACEBUSY;
        VideoRect d = dest ? *dest : Whole();
        if (!Inside(d))
            return VIDEO_ERR_INVALIDRECT;
        uint32_t bpp = bytesPerPixel(m_format);
        ++m_version;
        if (flags & VIDEO_BLT_COLORFILL) {
            for (int32_t y = d.top; y < d.bottom; ++y) {
                uint8_t* p = Row(y) + size_t(d.left) * bpp;
                for (int32_t x = d.left; x < d.right; ++x, p += bpp)
                    PutPixel(p, bpp, fillColour);
            }
            return VIDEO_OK;
        }
        if (!source)
            return VIDEO_ERR_INVALIDPARAMS;
        VideoRect s = sourceRect ? *sourceRect : source->Whole();
        if (!source->Inside(s))
            return VIDEO_ERR_INVALIDRECT;
        if (!(source->m_format == m_format))
            return VIDEO_ERR_UNSUPPORTEDFORMAT;
        if (s.right - s.left != d.right - d.left || s.bottom - s.top != d.bottom - d.top)
            return VIDEO_ERR_UNSUPPORTED; // no stretching
        size_t rowBytes = size_t(d.right - d.left) * bpp;
        std::vector<uint8_t> copy; // a blit within one surface may overlap
        const SwSurface* from = source;
        if (source == this)
            copy = m_pixels;
        for (int32_t y = 0; y < d.bottom - d.top; ++y) {
            const uint8_t* src = (source == this ? copy.data() + size_t(s.top + y) * size_t(m_pitch)
                                                 : from->m_pixels.data() + size_t(s.top + y) * size_t(from->m_pitch)) +
                                 size_t(s.left) * bpp;
            std::memcpy(Row(d.top + y) + size_t(d.left) * bpp, src, rowBytes);
        }
        return VIDEO_OK;
    }

    VideoResult Flip(uint32_t flags) override
    {
        std::string detail = std::string((flags & VIDEO_FLIP_WAIT) ? "wait" : "nowait") +
                             ((flags & VIDEO_FLIP_NOVSYNC) ? " novsync" : "");
        if (VideoResult r = m_core->state->Enter("Flip", detail))
            return r;
        if (!(m_caps & VIDEO_CAPS_FLIP) || m_head || m_members.empty())
            return VIDEO_ERR_NOTFLIPPABLE;
        if (m_lost)
            return VIDEO_ERR_SURFACELOST;
        for (SwSurface* m : m_members) {
            if (m->m_lost)
                return VIDEO_ERR_SURFACELOST;
            if (m->m_locked)
                return VIDEO_ERR_SURFACEBUSY;
        }
        if (m_locked)
            return VIDEO_ERR_SURFACEBUSY;
        // The surfaces keep their roles; their memory moves one place on.
        std::vector<uint8_t> front = std::move(m_pixels);
        m_pixels = std::move(m_members[0]->m_pixels);
        for (size_t i = 0; i + 1 < m_members.size(); ++i)
            m_members[i]->m_pixels = std::move(m_members[i + 1]->m_pixels);
        m_members.back()->m_pixels = std::move(front);

        bool canSkipRetrace = (m_core->spec->hardware.caps2 & VIDEO_CAPS2_FLIPNOVSYNC) != 0;
        Present(!(flags & VIDEO_FLIP_NOVSYNC) || !canSkipRetrace);
        return VIDEO_OK;
    }

    VideoResult IsLost() override
    {
        if (VideoResult r = m_core->state->Enter("IsLost", m_kind))
            return r;
        return m_lost ? VIDEO_ERR_SURFACELOST : VIDEO_OK;
    }

    VideoResult Restore() override
    {
        if (VideoResult r = m_core->state->Enter("Restore", m_kind))
            return r;
        if (m_core->state->restoreResult != VIDEO_OK)
            return m_core->state->restoreResult;
        // Any surface of a chain brings back the whole chain.
        SwSurface* head = m_head ? m_head : this;
        if (head->m_caps & VIDEO_CAPS_PRIMARYSURFACE) {
            const DisplayCore& c = *m_core;
            if (!c.modeSet || c.mode.width != head->m_width || c.mode.height != head->m_height ||
                !(c.mode.format == head->m_format))
                return VIDEO_ERR_WRONGMODE; // the screen is in another mode now
        }
        head->m_lost = false;
        for (SwSurface* m : head->m_members)
            m->m_lost = false;
        return VIDEO_OK;
    }

    VideoResult GetAttachedSurface(uint32_t caps, VideoSurface** out) override
    {
        if (VideoResult r = m_core->state->Enter("GetAttachedSurface", std::string(m_kind) + " " + hex(caps)))
            return r;
        if (!out)
            return VIDEO_ERR_INVALIDPARAMS;
        *out = nullptr;
        SwSurface* found = nullptr;
        if (caps & VIDEO_CAPS_ZBUFFER) {
            found = m_attachedZ;
        } else if (caps & (VIDEO_CAPS_BACKBUFFER | VIDEO_CAPS_MIPMAP)) {
            // The next surface of the chain after this one.
            SwSurface* head = m_head ? m_head : this;
            auto& members = head->m_members;
            if (head == this)
                found = members.empty() ? nullptr : members[0];
            else {
                auto it = std::find(members.begin(), members.end(), this);
                if (it != members.end() && it + 1 != members.end())
                    found = *(it + 1);
            }
            if (found && (caps & VIDEO_CAPS_BACKBUFFER) && !(found->m_caps & VIDEO_CAPS_BACKBUFFER))
                found = nullptr;
            if (found && (caps & VIDEO_CAPS_MIPMAP) && !(found->m_caps & VIDEO_CAPS_MIPMAP))
                found = nullptr;
        }
        if (!found)
            return VIDEO_ERR_NOTFOUND;
        found->AddRef();
        *out = found;
        return VIDEO_OK;
    }

    VideoResult AddAttachedSurface(VideoSurface* surfaceBase) override
    {
        auto* surface = static_cast<SwSurface*>(surfaceBase);
        if (VideoResult r = m_core->state->Enter("AddAttachedSurface",
                                                 std::string(m_kind) + " " + (surface ? surface->m_kind : "null")))
            return r;
        if (!surface || !(surface->m_caps & VIDEO_CAPS_ZBUFFER))
            return VIDEO_ERR_INVALIDPARAMS;
        if (m_attachedZ)
            return VIDEO_ERR_SURFACEALREADYATTACHED;
        if (surface->m_width != m_width || surface->m_height != m_height)
            return VIDEO_ERR_INVALIDPARAMS;
        surface->AddRef();
        m_attachedZ = surface;
        return VIDEO_OK;
    }

    VideoResult GetSurfaceDesc(VideoSurfaceDesc* desc) override
    {
        if (!desc)
            return VIDEO_ERR_INVALIDPARAMS;
        Describe(desc);
        return VIDEO_OK;
    }

    VideoResult SetPalette(VideoPalette* palette) override
    {
        if (VideoResult r = m_core->state->Enter("SetPalette", std::string(m_kind) + (palette ? "" : " null")))
            return r;
        if (palette && !(m_format.flags & VIDEO_PF_PALETTEINDEXED8))
            return VIDEO_ERR_INVALIDPIXELFORMAT;
        AttachPalette(palette);
        return VIDEO_OK;
    }

    VideoResult GetTexture(VideoTexture** out) override;

    // --- Used by the texture interface and the device.

    void AttachPalette(VideoPalette* palette)
    {
        if (palette)
            palette->AddRef();
        if (m_palette)
            m_palette->Release();
        m_palette = palette;
        ++m_version;
    }
    VideoPalette* Palette() const { return m_palette; }
    const VideoPixelFormat& Format() const { return m_format; }
    bool Lost() const { return m_lost; }
    bool Locked() const { return m_locked; }
    int32_t Pitch() const { return m_pitch; }
    const std::vector<SwSurface*>& Members() const { return m_members; }
    std::vector<uint8_t>& Pixels() { return m_pixels; }
    const std::vector<uint8_t>& Pixels() const { return m_pixels; }
    SwSurface* AttachedZ() const { return m_attachedZ; }
    // Grows whenever the pixels or the palette may have changed.
    uint64_t Version() const { return m_version; }
    void Touch() { ++m_version; }

    // --- Used by the display and the device.

    void AddMember(SwSurface* member)
    {
        member->m_head = this;
        m_members.push_back(member);
    }

    void Charge(uint32_t local, uint32_t nonLocal)
    {
        m_chargedLocal = local;
        m_chargedNonLocal = nonLocal;
        m_core->usedLocal += local;
        m_core->usedNonLocal += nonLocal;
    }

    void MarkLost()
    {
        if (!(m_caps & VIDEO_CAPS_VIDEOMEMORY))
            return; // system memory survives
        m_lost = true;
        m_locked = false;
    }

    SwSurface* Head() { return m_head ? m_head : this; }
    uint32_t Width() const { return m_width; }
    uint32_t Height() const { return m_height; }
    uint32_t Caps() const { return m_caps; }
    size_t Bytes() const { return m_pixels.size(); }

private:
    void Describe(VideoSurfaceDesc* desc) const
    {
        *desc = VideoSurfaceDesc();
        desc->flags = VIDEO_SD_CAPS | VIDEO_SD_WIDTH | VIDEO_SD_HEIGHT | VIDEO_SD_PITCH | VIDEO_SD_PIXELFORMAT;
        desc->width = m_width;
        desc->height = m_height;
        desc->pitch = m_pitch;
        desc->caps = m_caps;
        desc->format = m_format;
    }

    VideoRect Whole() const { return VideoRect{0, 0, int32_t(m_width), int32_t(m_height)}; }

    bool Inside(const VideoRect& r) const
    {
        return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && r.right <= int32_t(m_width) &&
               r.bottom <= int32_t(m_height);
    }

    uint8_t* Row(int32_t y) { return m_pixels.data() + size_t(y) * size_t(m_pitch); }

    static void PutPixel(uint8_t* p, uint32_t bpp, uint32_t v)
    {
        for (uint32_t i = 0; i < bpp; ++i)
            p[i] = uint8_t(v >> (8 * i));
    }

    void Present(bool waitForVSync)
    {
        State& st = *m_core->state;
        if (!st.presenter)
            return;
        VideoFrame f;
        f.pixels = m_pixels.data();
        f.pitch = m_pitch;
        f.width = m_width;
        f.height = m_height;
        f.format = m_format;
        f.fullScreen = st.fullScreen;
        f.windowWidth = st.windowWidth ? st.windowWidth : m_width;
        f.windowHeight = st.windowHeight ? st.windowHeight : m_height;
        f.waitForVSync = waitForVSync;
        st.presenter->Present(f);
    }

    std::shared_ptr<DisplayCore> m_core;
    const char* m_kind;
    uint32_t m_caps;
    uint32_t m_width, m_height;
    int32_t m_pitch = 0;
    VideoPixelFormat m_format;
    std::vector<uint8_t> m_pixels;
    bool m_locked = false;
    bool m_lost = false;
    uint32_t m_chargedLocal = 0, m_chargedNonLocal = 0;
    SwSurface* m_head = nullptr;       // owner chain, for members
    std::vector<SwSurface*> m_members; // back buffers or mip levels, owned
    SwSurface* m_attachedZ = nullptr;  // one reference held
    VideoPalette* m_palette = nullptr; // one reference held
    uint64_t m_version = 0;
};

class SwPalette final : public VideoPalette {
public:
    SwPalette(std::shared_ptr<State> state, const VideoPaletteEntry* entries) : m_state(std::move(state))
    {
        std::copy(entries, entries + 256, m_entries);
        m_state->live++;
    }
    ~SwPalette() override { m_state->live--; }

    VideoResult GetEntries(uint32_t first, uint32_t count, VideoPaletteEntry* out) override
    {
        if (!out || first > 256 || count > 256 - first)
            return VIDEO_ERR_INVALIDPARAMS;
        std::copy(m_entries + first, m_entries + first + count, out);
        return VIDEO_OK;
    }

    const VideoPaletteEntry* Entries() const { return m_entries; }

private:
    std::shared_ptr<State> m_state;
    VideoPaletteEntry m_entries[256];
};

class SwTexture final : public VideoTexture {
public:
    SwTexture(std::shared_ptr<DisplayCore> core, SwSurface* surface) : m_core(std::move(core)), m_surface(surface)
    {
        m_surface->AddRef();
        m_serial = ++m_core->state->textureSerial;
        m_core->state->live++;
    }
    ~SwTexture() override
    {
        m_surface->Release();
        m_core->state->live--;
    }

    VideoResult Load(VideoTexture* sourceBase) override
    {
        auto* source = static_cast<SwTexture*>(sourceBase);
        char detail[48];
        std::snprintf(detail, sizeof detail, "#%u from #%u", m_serial, source ? source->m_serial : 0u);
        if (VideoResult r = m_core->state->Enter("Load", detail))
            return r;
        if (!source)
            return VIDEO_ERR_INVALIDPARAMS;
        SwSurface* to = m_surface;
        SwSurface* from = source->m_surface;
        if (to->Lost() || from->Lost())
            return VIDEO_ERR_SURFACELOST;
        if (to->Locked() || from->Locked())
            return VIDEO_ERR_SURFACEBUSY;
        if (to->Width() != from->Width() || to->Height() != from->Height() || !(to->Format() == from->Format()))
            return VIDEO_ERR_WRONGTEXTUREFORMAT;
        // Level by level, as far as both chains go; pitches match for one size and format.
        to->Pixels() = from->Pixels();
        size_t levels = std::min(to->Members().size(), from->Members().size());
        for (size_t i = 0; i < levels; ++i) {
            to->Members()[i]->Pixels() = from->Members()[i]->Pixels();
            to->Members()[i]->Touch();
        }
        if (from->Palette())
            to->AttachPalette(from->Palette());
        to->Touch();
        return VIDEO_OK;
    }

    SwSurface* Surface() const { return m_surface; }
    uint32_t Serial() const { return m_serial; }

    // The pixels as the rasterizer samples them, rebuilt when the surface changed.
    const raster::Texture* Sampled()
    {
        uint64_t version = m_surface->Version();
        for (const SwSurface* level : m_surface->Members())
            version += level->Version();
        if (m_sampled.valid() && version == m_sampledVersion)
            return &m_sampled;
        if (!BuildSampled())
            return nullptr;
        m_sampledVersion = version;
        return &m_sampled;
    }

private:
    static bool sampleFormat(const VideoPixelFormat& f, raster::TextureFormat* out)
    {
        if (f == video_FormatRGB565())
            *out = raster::TextureFormat::Rgb565;
        else if (f == video_FormatRGB555())
            *out = raster::TextureFormat::Rgb555;
        else if (f == video_FormatARGB1555())
            *out = raster::TextureFormat::Argb1555;
        else if (f == video_FormatARGB4444())
            *out = raster::TextureFormat::Argb4444;
        else if (f == video_FormatARGB8888())
            *out = raster::TextureFormat::Argb8888;
        else
            return false;
        return true;
    }

    // One level in a form the rasterizer reads: as stored, or widened to
    // 8888 for palettised and alpha-less 32-bit formats.
    bool LoadLevel(int32_t index, const SwSurface& level)
    {
        const VideoPixelFormat& f = level.Format();
        raster::TextureFormat format;
        if (sampleFormat(f, &format))
            return m_sampled.load(index, level.Pixels().data(), level.Pitch(), format);
        std::vector<uint32_t> argb(size_t(level.Width()) * level.Height());
        if (f.flags & VIDEO_PF_PALETTEINDEXED8) {
            VideoPaletteEntry entries[256] = {};
            if (level.Palette())
                level.Palette()->GetEntries(0, 256, entries);
            for (uint32_t y = 0; y < level.Height(); ++y)
                for (uint32_t x = 0; x < level.Width(); ++x) {
                    const VideoPaletteEntry& e = entries[level.Pixels()[size_t(y) * size_t(level.Pitch()) + x]];
                    argb[size_t(y) * level.Width() + x] =
                        0xFF000000u | uint32_t(e.red) << 16 | uint32_t(e.green) << 8 | e.blue;
                }
        } else if (f.bitCount == 32 && f.redMask == 0x00FF0000 && f.greenMask == 0x0000FF00 &&
                   f.blueMask == 0x000000FF) {
            for (uint32_t y = 0; y < level.Height(); ++y)
                for (uint32_t x = 0; x < level.Width(); ++x) {
                    uint32_t v;
                    std::memcpy(&v, level.Pixels().data() + size_t(y) * size_t(level.Pitch()) + size_t(x) * 4, 4);
                    argb[size_t(y) * level.Width() + x] = v | 0xFF000000u;
                }
        } else {
            return false;
        }
        return m_sampled.load(index, argb.data(), int32_t(level.Width() * 4), raster::TextureFormat::Argb8888);
    }

    bool BuildSampled()
    {
        const auto& members = m_surface->Members();
        if (!m_sampled.create(int32_t(m_surface->Width()), int32_t(m_surface->Height()), int32_t(1 + members.size())))
            return false;
        if (!LoadLevel(0, *m_surface))
            return false;
        for (size_t i = 0; i < members.size(); ++i)
            LoadLevel(int32_t(i + 1), *members[i]);
        return true;
    }

    std::shared_ptr<DisplayCore> m_core;
    SwSurface* m_surface;
    uint32_t m_serial = 0;
    raster::Texture m_sampled;
    uint64_t m_sampledVersion = 0;
};

VideoResult SwSurface::GetTexture(VideoTexture** out)
{
    if (VideoResult r = m_core->state->Enter("GetTexture", m_kind))
        return r;
    if (!out)
        return VIDEO_ERR_INVALIDPARAMS;
    *out = nullptr;
    if (!(m_caps & VIDEO_CAPS_TEXTURE) || m_head)
        return VIDEO_ERR_INVALIDOBJECT;
    *out = new SwTexture(m_core, this);
    return VIDEO_OK;
}

class SwViewport final : public VideoViewport {
public:
    explicit SwViewport(std::shared_ptr<State> state) : m_state(std::move(state)) { m_state->live++; }
    ~SwViewport() override { m_state->live--; }

    VideoResult SetViewport(const VideoViewportData& data) override;
    VideoResult GetViewport(VideoViewportData* data) override
    {
        if (!data)
            return VIDEO_ERR_INVALIDPARAMS;
        if (!m_hasData)
            return VIDEO_ERR_VIEWPORTDATANOTSET;
        *data = m_data;
        return VIDEO_OK;
    }

    SwDevice* device = nullptr;
    bool HasData() const { return m_hasData; }

private:
    std::shared_ptr<State> m_state;
    VideoViewportData m_data;
    bool m_hasData = false;
};

class SwDevice final : public Video3DDevice {
public:
    SwDevice(std::shared_ptr<DisplayCore> core, const VideoDeviceSpec* spec, SwSurface* target)
        : m_core(std::move(core)), m_spec(spec)
    {
        m_core->state->live++;
        Retarget(target);
        ResetStates();
    }

    ~SwDevice() override
    {
        for (SwTexture*& t : m_textures) {
            if (t)
                t->Release();
            t = nullptr;
        }
        for (SwViewport* v : m_viewports) {
            v->device = nullptr;
            v->Release();
        }
        Retarget(nullptr);
        m_core->state->live--;
    }

    VideoResult AddViewport(VideoViewport* base) override
    {
        auto* v = static_cast<SwViewport*>(base);
        if (VideoResult r = m_core->state->Enter("AddViewport"))
            return r;
        if (!v || v->device)
            return VIDEO_ERR_INVALIDPARAMS;
        v->AddRef();
        v->device = this;
        m_viewports.push_back(v);
        return VIDEO_OK;
    }

    VideoResult DeleteViewport(VideoViewport* base) override
    {
        auto* v = static_cast<SwViewport*>(base);
        if (VideoResult r = m_core->state->Enter("DeleteViewport"))
            return r;
        auto it = std::find(m_viewports.begin(), m_viewports.end(), v);
        if (it == m_viewports.end())
            return VIDEO_ERR_INVALIDPARAMS;
        m_viewports.erase(it);
        if (m_current == v)
            m_current = nullptr;
        v->device = nullptr;
        v->Release();
        return VIDEO_OK;
    }

    VideoResult SetCurrentViewport(VideoViewport* base) override
    {
        auto* v = static_cast<SwViewport*>(base);
        if (VideoResult r = m_core->state->Enter("SetCurrentViewport"))
            return r;
        if (!v || v->device != this)
            return VIDEO_ERR_INVALIDPARAMS;
        if (!v->HasData())
            return VIDEO_ERR_VIEWPORTDATANOTSET;
        m_current = v;
        return VIDEO_OK;
    }

    VideoResult SetRenderTarget(VideoSurface* base) override
    {
        auto* target = static_cast<SwSurface*>(base);
        if (VideoResult r = m_core->state->Enter("SetRenderTarget"))
            return r;
        if (!target || !(target->Caps() & VIDEO_CAPS_3DDEVICE))
            return VIDEO_ERR_INVALIDPARAMS;
        Retarget(target);
        return VIDEO_OK;
    }

    VideoResult GetRenderTarget(VideoSurface** out) override
    {
        if (!out)
            return VIDEO_ERR_INVALIDPARAMS;
        *out = m_target;
        if (m_target)
            m_target->AddRef();
        return m_target ? VIDEO_OK : VIDEO_ERR_NOTFOUND;
    }

    VideoResult EnumTextureFormats(VideoTextureFormatCallback callback, void* context) override
    {
        if (VideoResult r = m_core->state->Enter("EnumTextureFormats"))
            return r;
        if (!callback)
            return VIDEO_ERR_INVALIDPARAMS;
        for (const VideoPixelFormat& f : m_spec->textureFormats)
            if (!callback(&f, context))
                break;
        return VIDEO_OK;
    }

    VideoResult BeginScene() override
    {
        if (VideoResult r = m_core->state->Enter("BeginScene"))
            return r;
        if (m_inScene)
            return VIDEO_ERR_SCENE_IN_SCENE;
        m_inScene = true;
        return VIDEO_OK;
    }

    VideoResult EndScene() override
    {
        if (VideoResult r = m_core->state->Enter("EndScene"))
            return r;
        if (!m_inScene)
            return VIDEO_ERR_SCENE_NOT_IN_SCENE;
        m_inScene = false;
        return VIDEO_OK;
    }

    VideoResult SetRenderState(uint32_t state, uint32_t value) override
    {
        if (VideoResult r = m_core->state->Enter("SetRenderState", std::to_string(state) + " " + hex(value)))
            return r;
        if (state >= VIDEO_RS_COUNT)
            return VIDEO_ERR_INVALIDPARAMS;
        m_renderStates[state] = value;
        // The render-state addressing modes are stage 0's.
        if (state == VIDEO_RS_TEXTUREADDRESS || state == VIDEO_RS_TEXTUREADDRESSU)
            m_stageStates[0][VIDEO_TSS_ADDRESSU] = value;
        if (state == VIDEO_RS_TEXTUREADDRESS || state == VIDEO_RS_TEXTUREADDRESSV)
            m_stageStates[0][VIDEO_TSS_ADDRESSV] = value;
        return VIDEO_OK;
    }

    VideoResult GetRenderState(uint32_t state, uint32_t* value) override
    {
        if (state >= VIDEO_RS_COUNT || !value)
            return VIDEO_ERR_INVALIDPARAMS;
        *value = m_renderStates[state];
        return VIDEO_OK;
    }

    VideoResult SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value) override
    {
        if (VideoResult r = m_core->state->Enter("SetTextureStageState", std::to_string(stage) + " " +
                                                                             std::to_string(state) + " " + hex(value)))
            return r;
        if (stage >= VIDEO_MAX_STAGES || state >= VIDEO_TSS_COUNT)
            return VIDEO_ERR_INVALIDPARAMS;
        m_stageStates[stage][state] = value;
        return VIDEO_OK;
    }

    VideoResult GetTextureStageState(uint32_t stage, uint32_t state, uint32_t* value) override
    {
        if (stage >= VIDEO_MAX_STAGES || state >= VIDEO_TSS_COUNT || !value)
            return VIDEO_ERR_INVALIDPARAMS;
        *value = m_stageStates[stage][state];
        return VIDEO_OK;
    }

    VideoResult SetTexture(uint32_t stage, VideoTexture* base) override
    {
        auto* texture = static_cast<SwTexture*>(base);
        std::string detail = std::to_string(stage) + " " + (texture ? "#" + std::to_string(texture->Serial()) : "null");
        if (VideoResult r = m_core->state->Enter("SetTexture", detail))
            return r;
        if (stage >= VIDEO_MAX_STAGES)
            return VIDEO_ERR_INVALIDPARAMS;
        if (texture)
            texture->AddRef();
        if (m_textures[stage])
            m_textures[stage]->Release();
        m_textures[stage] = texture;
        return VIDEO_OK;
    }

    VideoResult DrawPrimitive(uint32_t type, uint32_t vertexFormat, const void* vertices, uint32_t count,
                              uint32_t flags) override
    {
        if (VideoResult r = m_core->state->Enter("DrawPrimitive",
                                                 DrawDetail(type, vertexFormat, vertices, count, nullptr, 0, flags)))
            return r;
        return Draw(type, vertexFormat, vertices, count, nullptr, 0);
    }

    VideoResult DrawIndexedPrimitive(uint32_t type, uint32_t vertexFormat, const void* vertices, uint32_t count,
                                     const uint16_t* indices, uint32_t indexCount, uint32_t flags) override
    {
        if (VideoResult r = m_core->state->Enter(
                "DrawIndexedPrimitive", DrawDetail(type, vertexFormat, vertices, count, indices, indexCount, flags)))
            return r;
        if (!indices || !indexCount)
            return VIDEO_ERR_INVALIDPARAMS;
        return Draw(type, vertexFormat, vertices, count, indices, indexCount);
    }

    SwSurface* Target() const { return m_target; }

private:
    // Type, format, vertex count, index count (indexed draws), flags and the
    // first vertex's position and the far corner of the vertices' bounding
    // box, which tell draws apart in a call log.
    static std::string DrawDetail(uint32_t type, uint32_t vertexFormat, const void* vertices, uint32_t count,
                                  const uint16_t* indices, uint32_t indexCount, uint32_t flags)
    {
        char b[128];
        int n = std::snprintf(b, sizeof b, "%u %s %u", type, hex(vertexFormat).c_str(), count);
        if (indices)
            n += std::snprintf(b + n, sizeof b - size_t(n), " %u", indexCount);
        n += std::snprintf(b + n, sizeof b - size_t(n), " %s", hex(flags).c_str());
        if (vertices && count && vertexFormat == VIDEO_FVF_TLVERTEX) {
            VideoTLVertex first, v;
            std::memcpy(&first, vertices, sizeof first);
            float right = first.x, bottom = first.y;
            for (uint32_t i = 1; i < count; ++i) {
                std::memcpy(&v, static_cast<const uint8_t*>(vertices) + size_t(i) * sizeof v, sizeof v);
                right = std::max(right, v.x);
                bottom = std::max(bottom, v.y);
            }
            std::snprintf(b + n, sizeof b - size_t(n), " at %g,%g to %g,%g", double(first.x), double(first.y),
                          double(right), double(bottom));
        }
        return b;
    }

    VideoResult Draw(uint32_t type, uint32_t vertexFormat, const void* vertices, uint32_t count,
                     const uint16_t* indices, uint32_t indexCount)
    {
        if (!m_inScene)
            return VIDEO_ERR_SCENE_NOT_IN_SCENE;
        if (vertexFormat != VIDEO_FVF_TLVERTEX)
            return VIDEO_ERR_INVALIDVERTEXFORMAT;
        if (type < VIDEO_PT_POINTLIST || type > VIDEO_PT_TRIANGLEFAN)
            return VIDEO_ERR_INVALIDPRIMITIVETYPE;
        if (!vertices || !count)
            return VIDEO_ERR_INVALIDPARAMS;
        if (!m_target || m_target->Lost())
            return VIDEO_ERR_SURFACELOST;
        if (m_target->Locked())
            return VIDEO_ERR_SURFACEBUSY;
        SwSurface* z = m_target->AttachedZ();
        if (z && (z->Lost() || z->Locked()))
            return z->Lost() ? VIDEO_ERR_SURFACELOST : VIDEO_ERR_SURFACEBUSY;

        raster::Target target;
        target.pixels = m_target->Pixels().data();
        target.pitch = m_target->Pitch();
        target.width = int32_t(m_target->Width());
        target.height = int32_t(m_target->Height());
        const VideoPixelFormat& f = m_target->Format();
        if (f.bitCount == 16 && f.redMask == 0xF800)
            target.format = raster::TargetFormat::Rgb565;
        else if (f.bitCount == 32 && f.redMask == 0x00FF0000)
            target.format = f.alphaMask ? raster::TargetFormat::Argb8888 : raster::TargetFormat::Xrgb8888;
        else
            return VIDEO_ERR_UNSUPPORTEDFORMAT;
        raster::DepthBuffer depth;
        if (z) {
            depth.data = z->Pixels().data();
            depth.pitch = z->Pitch();
            depth.bits = z->Format().bitCount == 16 ? 16 : z->Format().zBitDepth >= 32 ? 32 : 24;
        }
        raster::State state;
        if (!RasterState(&state))
            return VIDEO_OK; // a texture the rasterizer cannot read draws nothing
        m_scratch.resize(count);
        std::memcpy(m_scratch.data(), vertices, size_t(count) * sizeof(raster::Vertex));
        raster::draw(target, z ? &depth : nullptr, state, static_cast<raster::Primitive>(type), m_scratch.data(), count,
                     indices, indexCount);
        m_target->Touch();
        return VIDEO_OK;
    }

    // The device's states as the rasterizer takes them; false when a bound
    // texture cannot be sampled.
    bool RasterState(raster::State* out)
    {
        const uint32_t* rs = m_renderStates;
        auto compare = [](uint32_t v) {
            return v >= VIDEO_CMP_NEVER && v <= VIDEO_CMP_ALWAYS ? static_cast<raster::Compare>(v)
                                                                 : raster::Compare::Always;
        };
        auto blend = [](uint32_t v, raster::Blend otherwise) {
            return v >= 1 && v <= 11 ? static_cast<raster::Blend>(v) : otherwise;
        };
        raster::State& s = *out;
        s.zEnable = rs[VIDEO_RS_ZENABLE] != 0 && m_target->AttachedZ();
        s.zWrite = rs[VIDEO_RS_ZWRITEENABLE] != 0;
        s.zFunc = compare(rs[VIDEO_RS_ZFUNC]);
        s.zBias = int32_t(std::min<uint32_t>(rs[VIDEO_RS_ZBIAS], 16));
        s.alphaBlend = rs[VIDEO_RS_ALPHABLENDENABLE] != 0;
        s.srcBlend = blend(rs[VIDEO_RS_SRCBLEND], raster::Blend::One);
        s.destBlend = blend(rs[VIDEO_RS_DESTBLEND], raster::Blend::Zero);
        s.alphaTest = rs[VIDEO_RS_ALPHATESTENABLE] != 0;
        s.alphaFunc = compare(rs[VIDEO_RS_ALPHAFUNC]);
        s.alphaRef = uint8_t(std::min<uint32_t>(rs[VIDEO_RS_ALPHAREF], 255));
        s.fog = rs[VIDEO_RS_FOGENABLE] != 0;
        s.fogColour = rs[VIDEO_RS_FOGCOLOR];
        s.specular = rs[VIDEO_RS_SPECULARENABLE] != 0;
        s.colourKey = rs[VIDEO_RS_COLORKEYENABLE] != 0;
        s.shade = rs[VIDEO_RS_SHADEMODE] == VIDEO_SHADE_FLAT ? raster::Shade::Flat : raster::Shade::Gouraud;
        for (uint32_t i = 0; i < 2; ++i) {
            const uint32_t* st = m_stageStates[i];
            raster::Stage& stage = s.stages[i];
            auto op = [](uint32_t v) {
                return v == 0                    ? raster::TextureOp::Disable
                       : v <= VIDEO_TOP_MODULATE ? static_cast<raster::TextureOp>(v)
                                                 : raster::TextureOp::Modulate;
            };
            auto arg = [](uint32_t v) {
                v &= 0x0F;
                return v <= VIDEO_TA_TEXTURE ? static_cast<raster::TextureArg>(v) : raster::TextureArg::Current;
            };
            stage.colourOp = op(st[VIDEO_TSS_COLOROP]);
            stage.colourArg1 = arg(st[VIDEO_TSS_COLORARG1]);
            stage.colourArg2 = arg(st[VIDEO_TSS_COLORARG2]);
            stage.alphaOp = op(st[VIDEO_TSS_ALPHAOP]);
            stage.alphaArg1 = arg(st[VIDEO_TSS_ALPHAARG1]);
            stage.alphaArg2 = arg(st[VIDEO_TSS_ALPHAARG2]);
            stage.minFilter =
                st[VIDEO_TSS_MINFILTER] == VIDEO_TFN_POINT ? raster::Filter::Point : raster::Filter::Linear;
            stage.magFilter =
                st[VIDEO_TSS_MAGFILTER] == VIDEO_TFG_POINT ? raster::Filter::Point : raster::Filter::Linear;
            stage.mipFilter = st[VIDEO_TSS_MIPFILTER] == VIDEO_TFP_POINT    ? raster::MipFilter::Point
                              : st[VIDEO_TSS_MIPFILTER] == VIDEO_TFP_LINEAR ? raster::MipFilter::Linear
                                                                            : raster::MipFilter::None;
            auto address = [](uint32_t v) {
                return v == VIDEO_ADDRESS_CLAMP ? raster::Address::Clamp
                       : v == 2                 ? raster::Address::Mirror
                                                : raster::Address::Wrap;
            };
            stage.addressU = address(st[VIDEO_TSS_ADDRESSU]);
            stage.addressV = address(st[VIDEO_TSS_ADDRESSV]);
            stage.texture = nullptr;
            if (m_textures[i] && stage.colourOp != raster::TextureOp::Disable) {
                if (m_textures[i]->Surface()->Lost())
                    return false;
                stage.texture = m_textures[i]->Sampled();
                if (!stage.texture)
                    return false;
            }
        }
        if (m_current) {
            VideoViewportData v;
            if (m_current->GetViewport(&v) == VIDEO_OK) {
                s.clip.left = int32_t(v.x);
                s.clip.top = int32_t(v.y);
                s.clip.right = int32_t(v.x + v.width);
                s.clip.bottom = int32_t(v.y + v.height);
            }
        }
        return true;
    }

    // The states a new device starts with.
    void ResetStates()
    {
        std::fill(std::begin(m_renderStates), std::end(m_renderStates), 0u);
        m_renderStates[VIDEO_RS_TEXTUREADDRESS] = VIDEO_ADDRESS_WRAP;
        m_renderStates[VIDEO_RS_TEXTUREADDRESSU] = VIDEO_ADDRESS_WRAP;
        m_renderStates[VIDEO_RS_TEXTUREADDRESSV] = VIDEO_ADDRESS_WRAP;
        m_renderStates[VIDEO_RS_ZENABLE] = (m_target && m_target->AttachedZ()) ? VIDEO_TRUE : VIDEO_FALSE;
        m_renderStates[VIDEO_RS_ZWRITEENABLE] = VIDEO_TRUE;
        m_renderStates[VIDEO_RS_ZFUNC] = VIDEO_CMP_LESSEQUAL;
        m_renderStates[VIDEO_RS_SHADEMODE] = VIDEO_SHADE_GOURAUD;
        m_renderStates[VIDEO_RS_CULLMODE] = 3; // counter-clockwise faces culled
        m_renderStates[VIDEO_RS_SRCBLEND] = VIDEO_BLEND_ONE;
        m_renderStates[VIDEO_RS_DESTBLEND] = VIDEO_BLEND_ZERO;
        m_renderStates[VIDEO_RS_ALPHAFUNC] = VIDEO_CMP_ALWAYS;
        m_renderStates[VIDEO_RS_SUBPIXEL] = VIDEO_TRUE;
        for (uint32_t stage = 0; stage < VIDEO_MAX_STAGES; ++stage) {
            uint32_t* st = m_stageStates[stage];
            std::fill(st, st + VIDEO_TSS_COUNT, 0u);
            st[VIDEO_TSS_COLOROP] = stage == 0 ? VIDEO_TOP_MODULATE : VIDEO_TOP_DISABLE;
            st[VIDEO_TSS_COLORARG1] = VIDEO_TA_TEXTURE;
            st[VIDEO_TSS_COLORARG2] = VIDEO_TA_CURRENT;
            st[VIDEO_TSS_ALPHAOP] = stage == 0 ? VIDEO_TOP_SELECTARG1 : VIDEO_TOP_DISABLE;
            st[VIDEO_TSS_ALPHAARG1] = VIDEO_TA_TEXTURE;
            st[VIDEO_TSS_ALPHAARG2] = VIDEO_TA_CURRENT;
            st[VIDEO_TSS_ADDRESS] = st[VIDEO_TSS_ADDRESSU] = st[VIDEO_TSS_ADDRESSV] = VIDEO_ADDRESS_WRAP;
            st[VIDEO_TSS_MAGFILTER] = VIDEO_TFG_POINT;
            st[VIDEO_TSS_MINFILTER] = VIDEO_TFN_POINT;
            st[VIDEO_TSS_MIPFILTER] = VIDEO_TFP_NONE;
        }
    }

    // Holds the target's chain so that the surface outlives the device's use of it.
    void Retarget(SwSurface* target)
    {
        if (target)
            target->Head()->AddRef();
        if (m_target)
            m_target->Head()->Release();
        m_target = target;
    }

    std::shared_ptr<DisplayCore> m_core;
    const VideoDeviceSpec* m_spec;
    SwSurface* m_target = nullptr;
    std::vector<SwViewport*> m_viewports;
    SwViewport* m_current = nullptr;
    bool m_inScene = false;
    uint32_t m_renderStates[VIDEO_RS_COUNT] = {};
    uint32_t m_stageStates[VIDEO_MAX_STAGES][VIDEO_TSS_COUNT] = {};
    SwTexture* m_textures[VIDEO_MAX_STAGES] = {}; // one reference each
    std::vector<raster::Vertex> m_scratch;        // the draw's vertices, kept between draws
};

VideoResult SwViewport::SetViewport(const VideoViewportData& data)
{
    char detail[96];
    std::snprintf(detail, sizeof detail, "%u %u %u %u", data.x, data.y, data.width, data.height);
    if (VideoResult r = m_state->Enter("SetViewport", detail))
        return r;
    if (!device)
        return VIDEO_ERR_VIEWPORTHASNODEVICE;
    SwSurface* target = device->Target();
    if (!target || data.width == 0 || data.height == 0 || uint64_t(data.x) + data.width > target->Width() ||
        uint64_t(data.y) + data.height > target->Height() || !(data.minZ <= data.maxZ))
        return VIDEO_ERR_INVALIDPARAMS;
    m_data = data;
    m_hasData = true;
    return VIDEO_OK;
}

const VideoDeviceSpec* findDevice(const VideoDriverSpec& driver, const VideoGuid* guid)
{
    for (const VideoDeviceSpec& d : driver.devices) {
        if (!guid ? !d.hasGuid : (d.hasGuid && std::memcmp(d.guid.bytes, guid->bytes, 16) == 0))
            return &d;
    }
    return nullptr;
}

class SwDisplay final : public VideoDisplay {
public:
    SwDisplay(std::shared_ptr<State> state, const VideoDriverSpec* spec) : m_core(std::make_shared<DisplayCore>())
    {
        m_core->state = std::move(state);
        m_core->spec = spec;
        m_core->state->live++;
    }

    ~SwDisplay() override { m_core->state->live--; }

    VideoResult GetIdentifier(std::string* description) override
    {
        if (VideoResult r = Enter("GetIdentifier"))
            return r;
        if (!description)
            return VIDEO_ERR_INVALIDPARAMS;
        *description = m_core->spec->identifier;
        return VIDEO_OK;
    }

    VideoResult GetCaps(VideoDriverCaps* hardware, VideoDriverCaps* emulation) override
    {
        if (VideoResult r = Enter("GetCaps"))
            return r;
        if (!hardware && !emulation)
            return VIDEO_ERR_INVALIDPARAMS;
        if (hardware) {
            *hardware = m_core->spec->hardware;
            hardware->totalVideoMemory = m_core->spec->localVideoMemory;
            hardware->freeVideoMemory = m_core->spec->localVideoMemory - m_core->usedLocal;
        }
        if (emulation)
            *emulation = m_core->spec->emulation;
        return VIDEO_OK;
    }

    VideoResult EnumDisplayModes(VideoModeCallback callback, void* context) override
    {
        if (VideoResult r = Enter("EnumDisplayModes"))
            return r;
        if (!callback)
            return VIDEO_ERR_INVALIDPARAMS;
        for (VideoSurfaceDesc d : m_core->spec->modes) {
            d.caps = VIDEO_CAPS_PRIMARYSURFACE | VIDEO_CAPS_VIDEOMEMORY;
            d.flags |= VIDEO_SD_CAPS;
            if (!callback(&d, context))
                break;
        }
        return VIDEO_OK;
    }

    VideoResult Enum3DDevices(Video3DDeviceCallback callback, void* context) override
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

    VideoResult EnumZBufferFormats(const VideoGuid* device, VideoZFormatCallback callback, void* context) override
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

    VideoResult SetCooperativeLevel(void*, uint32_t flags) override
    {
        if (VideoResult r = Enter("SetCooperativeLevel", hex(flags)))
            return r;
        bool full = flags & VIDEO_COOP_FULLSCREEN, excl = flags & VIDEO_COOP_EXCLUSIVE;
        if (full != excl || (full && (flags & VIDEO_COOP_NORMAL)))
            return VIDEO_ERR_INVALIDPARAMS;
        m_core->cooperative = flags;
        return VIDEO_OK;
    }

    VideoResult SetDisplayMode(uint32_t width, uint32_t height, uint32_t bitCount) override
    {
        char detail[48];
        std::snprintf(detail, sizeof detail, "%ux%ux%u", width, height, bitCount);
        if (VideoResult r = Enter("SetDisplayMode", detail))
            return r;
        if (!(m_core->cooperative & VIDEO_COOP_EXCLUSIVE))
            return VIDEO_ERR_NOEXCLUSIVEMODE;
        for (const VideoSurfaceDesc& m : m_core->spec->modes) {
            if (m.width == width && m.height == height && m.format.bitCount == bitCount) {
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

    VideoResult RestoreDisplayMode() override
    {
        if (VideoResult r = Enter("RestoreDisplayMode"))
            return r;
        if (m_core->modeSet) {
            m_core->modeSet = false;
            LoseVideoSurfaces();
            if (m_core->state->presenter)
                m_core->state->presenter->RestoreMode();
        }
        return VIDEO_OK;
    }

    VideoResult CreateSurface(const VideoSurfaceDesc& d, VideoSurface** out) override;

    VideoResult GetAvailableVidMem(uint32_t caps, uint32_t* total, uint32_t* free) override
    {
        if (VideoResult r = Enter("GetAvailableVidMem", hex(caps)))
            return r;
        if (!total && !free)
            return VIDEO_ERR_INVALIDPARAMS;
        const VideoDriverSpec& s = *m_core->spec;
        uint32_t t = 0, f = 0;
        bool local = caps & VIDEO_CAPS_LOCALVIDMEM, nonLocal = caps & VIDEO_CAPS_NONLOCALVIDMEM;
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

    VideoResult WaitForVerticalBlank() override { return Enter("WaitForVerticalBlank"); }

    VideoResult FlipToGDISurface() override
    {
        if (VideoResult r = Enter("FlipToGDISurface"))
            return r;
        return m_core->primary ? VIDEO_OK : VIDEO_ERR_NOTFOUND;
    }

    VideoResult Create3DDevice(const VideoGuid* device, VideoSurface* target, Video3DDevice** out) override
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

    VideoResult CreateViewport(VideoViewport** out) override
    {
        if (VideoResult r = Enter("CreateViewport"))
            return r;
        if (!out)
            return VIDEO_ERR_INVALIDPARAMS;
        *out = new SwViewport(m_core->state);
        return VIDEO_OK;
    }

    VideoResult CreatePalette(uint32_t flags, const VideoPaletteEntry* entries, VideoPalette** out) override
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

private:
    VideoResult Enter(const char* name, const std::string& detail = std::string())
    {
        return m_core->state->Enter(name, detail);
    }

    void LoseVideoSurfaces()
    {
        for (SwSurface* s : m_core->state->surfaces)
            s->MarkLost();
    }

    // Takes bytes from local video memory, or for textures allowed to, from
    // non-local memory when local memory is full.
    bool Reserve(uint32_t bytes, bool mayUseNonLocal, uint32_t* local, uint32_t* nonLocal)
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

    std::shared_ptr<DisplayCore> m_core;
};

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
    uint32_t caps = (d.flags & VIDEO_SD_CAPS) ? d.caps : 0;

    if (caps & VIDEO_CAPS_PRIMARYSURFACE) {
        if (!m_core->cooperative)
            return VIDEO_ERR_NOCOOPERATIVELEVELSET;
        if (!m_core->modeSet)
            return VIDEO_ERR_WRONGMODE;
        if (m_core->primary)
            return VIDEO_ERR_PRIMARYSURFACEALREADYEXISTS;
        uint32_t backs = (d.flags & VIDEO_SD_BACKBUFFERCOUNT) ? d.backBufferCount : 0;
        if (backs > 3 || ((caps & VIDEO_CAPS_FLIP) != 0) != (backs > 0))
            return VIDEO_ERR_INVALIDPARAMS;
        const VideoSurfaceDesc& m = m_core->mode;
        uint32_t frontCaps = (caps & ~VIDEO_CAPS_SYSTEMMEMORY) | VIDEO_CAPS_VIDEOMEMORY | VIDEO_CAPS_LOCALVIDMEM |
                             (backs ? VIDEO_CAPS_FRONTBUFFER : 0u);
        auto* primary = new SwSurface(m_core, "primary", frontCaps, m.width, m.height, m.format);
        uint32_t backCaps = (frontCaps & ~(VIDEO_CAPS_PRIMARYSURFACE | VIDEO_CAPS_FRONTBUFFER)) | VIDEO_CAPS_BACKBUFFER;
        for (uint32_t i = 0; i < backs; ++i)
            primary->AddMember(new SwSurface(m_core, "back", i == 0 ? backCaps : backCaps & ~VIDEO_CAPS_BACKBUFFER,
                                             m.width, m.height, m.format));
        uint32_t bytes = uint32_t(primary->Bytes() * (1 + backs));
        uint32_t local, nonLocal;
        if (!Reserve(bytes, false, &local, &nonLocal)) {
            primary->Release();
            return VIDEO_ERR_OUTOFVIDEOMEMORY;
        }
        primary->Charge(local, nonLocal);
        m_core->primary = primary;
        *out = primary;
        return VIDEO_OK;
    }

    if (!(d.flags & VIDEO_SD_WIDTH) || !(d.flags & VIDEO_SD_HEIGHT) || d.width == 0 || d.height == 0 ||
        d.width > 16384 || d.height > 16384)
        return VIDEO_ERR_INVALIDPARAMS;

    VideoPixelFormat format;
    if (d.flags & VIDEO_SD_PIXELFORMAT)
        format = d.format;
    else if (m_core->modeSet && !(caps & VIDEO_CAPS_ZBUFFER))
        format = m_core->mode.format;
    else
        return VIDEO_ERR_INVALIDPIXELFORMAT;

    if (caps & VIDEO_CAPS_ZBUFFER) {
        if (!(format.flags & VIDEO_PF_ZBUFFER) || (format.bitCount != 16 && format.bitCount != 32))
            return VIDEO_ERR_INVALIDPIXELFORMAT;
        caps = (caps & ~VIDEO_CAPS_SYSTEMMEMORY) | VIDEO_CAPS_VIDEOMEMORY | VIDEO_CAPS_LOCALVIDMEM;
    } else if (caps & VIDEO_CAPS_TEXTURE) {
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
        bool mayUseNonLocal = (caps & VIDEO_CAPS_TEXTURE) && !(caps & VIDEO_CAPS_LOCALVIDMEM);
        if (bytes <= UINT32_MAX && Reserve(uint32_t(bytes), mayUseNonLocal, &local, &nonLocal))
            caps |= VIDEO_CAPS_VIDEOMEMORY | (local ? VIDEO_CAPS_LOCALVIDMEM : VIDEO_CAPS_NONLOCALVIDMEM);
        else if (wantsVideo)
            return VIDEO_ERR_OUTOFVIDEOMEMORY;
        else
            caps |= VIDEO_CAPS_SYSTEMMEMORY; // no memory asked for: system memory when video memory is full
    }
    auto* surface = new SwSurface(m_core, kind, caps, d.width, d.height, format);
    surface->Charge(local, nonLocal);
    for (uint32_t i = 1, w = d.width, h = d.height; i < levels; ++i) {
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
        surface->AddMember(new SwSurface(m_core, kind, caps, w, h, format));
    }
    *out = surface;
    return VIDEO_OK;
}

} // namespace

// ---------------------------------------------------------------------------

SoftwareVideoSystem::SoftwareVideoSystem(VideoEnumeration enumeration, VideoPresenter* presenter)
    : m_state(std::make_shared<State>())
{
    m_state->enumeration = std::move(enumeration);
    m_state->presenter = presenter;
}

SoftwareVideoSystem::~SoftwareVideoSystem()
{
    m_state->recorder = nullptr;
    m_state->presenter = nullptr;
}

VideoResult SoftwareVideoSystem::EnumerateDrivers(VideoDriverCallback callback, void* context)
{
    if (VideoResult r = m_state->Enter("EnumerateDrivers"))
        return r;
    if (!callback)
        return VIDEO_ERR_INVALIDPARAMS;
    for (const VideoDriverSpec& s : m_state->enumeration.drivers) {
        VideoDriverDesc d;
        d.guid = s.primary ? nullptr : &s.guid;
        d.name = s.name;
        d.description = s.description;
        if (!callback(&d, context))
            break;
    }
    return VIDEO_OK;
}

VideoResult SoftwareVideoSystem::CreateDisplay(const VideoGuid* driver, VideoDisplay** out)
{
    if (VideoResult r = m_state->Enter("CreateDisplay"))
        return r;
    if (!out)
        return VIDEO_ERR_INVALIDPARAMS;
    *out = nullptr;
    for (const VideoDriverSpec& s : m_state->enumeration.drivers) {
        bool match = driver ? (!s.primary && std::memcmp(s.guid.bytes, driver->bytes, 16) == 0) : s.primary;
        if (match) {
            *out = new SwDisplay(m_state, &s);
            return VIDEO_OK;
        }
    }
    return VIDEO_ERR_INVALIDDIRECTDRAWGUID;
}

void SoftwareVideoSystem::SetPresentation(bool fullScreen, uint32_t windowWidth, uint32_t windowHeight)
{
    m_state->fullScreen = fullScreen;
    m_state->windowWidth = windowWidth;
    m_state->windowHeight = windowHeight;
}

void SoftwareVideoSystem::SetPresenter(VideoPresenter* presenter) { m_state->presenter = presenter; }

void SoftwareVideoSystem::SetRecorder(VideoRecorder* recorder) { m_state->recorder = recorder; }

void SoftwareVideoSystem::LoseSurfaces()
{
    for (SwSurface* s : m_state->surfaces)
        s->MarkLost();
}

void SoftwareVideoSystem::SetRestoreResult(VideoResult result) { m_state->restoreResult = result; }

uint32_t SoftwareVideoSystem::LiveObjects() const { return m_state->live; }

uint32_t SoftwareVideoSystem::TextureNumber(VideoTexture* texture)
{
    return texture ? static_cast<SwTexture*>(texture)->Serial() : 0;
}
