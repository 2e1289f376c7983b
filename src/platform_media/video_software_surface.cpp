// Surfaces, palettes and textures of the software video system: memory
// that is locked, blitted, flipped, lost and restored as a display's would be.
#include "platform_media/video_software_detail.h"
#include "platform_media/flip_changed.h"
#include "platform_media/window_changed.h"

#include "platform_media/raster.h"

#include <algorithm>
#include <cstring>

namespace video_software_detail {

// Emulates a display's surfaces, palettes and textures in ordinary memory. Each surface holds its
// pixels through a shared block that is copied only when written while shared, so Flip and
// SwTexture::Load pass blocks around instead of copying bytes. The head of a chain owns its
// members, which are back buffers or smaller texture levels. Changes go through Touch, whose
// version count tells SwTexture::Sampled when its converted copy is out of date. Calls such as
// Lock, Blt, Flip and Load first ask State::Enter, and return its non-zero result before doing
// their work.
SwSurface::SwSurface(std::shared_ptr<DisplayCore> core, const char* kind, uint32_t caps, uint32_t width,
                     uint32_t height, const VideoPixelFormat& format)
    : m_core(std::move(core)), m_kind(kind), m_caps(caps), m_width(width), m_height(height), m_format(format)
{
    m_pitch = int32_t(surfacePitch(width, format));
    m_pixels = std::make_shared<std::vector<uint8_t>>(size_t(m_pitch) * height, 0);
    m_core->state->live++;
    // The list holds a plain pointer and no reference, so the destructor has to take it out again.
    m_core->state->surfaces.push_back(this);
}

SwSurface::~SwSurface()
{
    // Draws still queued may read or write this surface, so they are settled before any memory
    // goes.
    m_core->state->Settle();
    // Members are deleted outright: OnFinalRelease does nothing for a surface with a head, so
    // releasing them would not free them.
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

// A chain member outlives its last outside reference, since its head still lists it and deletes it
// in its own destructor. Only a surface without a head deletes itself here.
void SwSurface::OnFinalRelease()
{
    if (!m_head)
        delete this;
}

// Gives this surface a block of its own before a write: while another holder shares the block, the
// contents are copied and the others keep the old one. The address may therefore change, and a
// pointer taken earlier may point at the block left behind.
uint8_t* SwSurface::WritePixels()
{
    if (m_pixels.use_count() > 1)
        m_pixels = std::make_shared<std::vector<uint8_t>>(*m_pixels);
    return m_pixels->data();
}

// Takes over the other surface's block without copying. The version is left alone, so the caller
// must follow with Touch or a texture would go on using its old texels.
void SwSurface::SharePixels(const SwSurface& from) { m_pixels = from.m_pixels; }

void SwSurface::Touch()
{
    ++m_version;
    // The back buffers change every frame; only what is drawn from counts.
    if (Head()->Caps() & VIDEO_CAPS_TEXTURE)
        video_NoteTextureChange();
}

VideoResult SwSurface::Lock(VideoSurfaceDesc* desc, uint32_t flags)
{
    if (VideoResult r = m_core->state->Enter("Lock", std::string(m_kind) + " " + hex(flags)))
        return r;
    if (!desc)
        return VIDEO_ERR_INVALIDPARAMS;
    if (m_lost)
        return VIDEO_ERR_SURFACELOST;
    if (m_locked)
        return VIDEO_ERR_SURFACEBUSY;
    // The lock stays until Unlock or MarkLost clears it; meanwhile a second Lock, a Blt to or from
    // this surface and a Flip of it are refused as busy.
    m_locked = true;
    Describe(desc);
    // Set after Describe, which resets the whole description and would wipe the pointer.
    desc->pixels = WritePixels();
    return VIDEO_OK;
}

VideoResult SwSurface::Unlock()
{
    if (VideoResult r = m_core->state->Enter("Unlock", m_kind))
        return r;
    if (m_lost)
        return VIDEO_ERR_SURFACELOST;
    if (!m_locked)
        return VIDEO_ERR_NOTLOCKED;
    m_locked = false;
    // The caller wrote through a bare pointer, so the change can only be counted here, once the
    // writing is over.
    Touch();
    return VIDEO_OK;
}

// Fills or copies a rectangle without scaling or converting: the source must have the same pixel
// format and the two rectangles the same size. A null rectangle means the whole surface. With the
// colour fill flag the source's pixels are not used, though a source that is passed must still be
// neither lost nor locked.
VideoResult SwSurface::Blt(const VideoRect* dest, VideoSurface* sourceBase, const VideoRect* sourceRect, uint32_t flags,
                           uint32_t fillColour)
{
    auto* source = static_cast<SwSurface*>(sourceBase);
    std::string detail = std::string(m_kind) + ((flags & VIDEO_BLT_COLORFILL) ? " colorfill " + hex(fillColour)
                                                : source                      ? std::string(" from ") + source->m_kind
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
    Touch();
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
    // Read through a hold of its own on the source's pixels: a source that
    // holds the same block as this surface (itself, or a texture loaded from
    // or into it) keeps it as it was while this one writes into its copy,
    // so a blit within one surface may overlap.
    const std::shared_ptr<const std::vector<uint8_t>> read = source->m_pixels;
    for (int32_t y = 0; y < d.bottom - d.top; ++y) {
        const uint8_t* src = read->data() + size_t(s.top + y) * size_t(source->m_pitch) + size_t(s.left) * bpp;
        std::memcpy(Row(d.top + y) + size_t(d.left) * bpp, src, rowBytes);
    }
    return VIDEO_OK;
}

namespace {

// What video_NextFlipChanged was told, for the next flip.
struct FlipChanged {
    // Compared by address only and never read through, so no reference is held.
    const SwSurface* surface = nullptr;
    const uint8_t* pixels = nullptr;
    uint64_t version = 0;
    VideoRect changed{};
};

FlipChanged g_flipChanged;

} // namespace

// Shows the first back buffer by rotating the pixel blocks through the chain. Only a head with the
// flip capability and at least one member can flip, and all surfaces of the chain must be unlocked
// and not lost.
VideoResult SwSurface::Flip(uint32_t flags)
{
    // The word about the back buffer holds only when it is the one that was
    // said and nothing touched it since.
    const FlipChanged said = g_flipChanged;
    // Cleared before any check, so a flip that fails uses up the word too and it cannot reach a
    // later frame.
    g_flipChanged = FlipChanged{};
    std::string detail =
        std::string((flags & VIDEO_FLIP_WAIT) ? "wait" : "nowait") + ((flags & VIDEO_FLIP_NOVSYNC) ? " novsync" : "");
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
    const SwSurface* back = m_members[0];
    // The address catches a block that was swapped for another, the version a write made in place.
    // The word is passed on under the block's address, which still fits after the rotation because
    // that same block becomes the front's.
    if (said.surface == back && said.pixels == back->m_pixels->data() && said.version == back->Version())
        platform::window_NextFrameChanged(said.pixels, said.changed.left, said.changed.top, said.changed.right,
                                          said.changed.bottom);
    // The surfaces keep their roles; their memory moves one place on.
    std::shared_ptr<std::vector<uint8_t>> front = std::move(m_pixels);
    // With front A and back buffers B and C, the front gets B, the first back buffer C and the
    // last one A. With a single back buffer this is a plain swap.
    m_pixels = std::move(m_members[0]->m_pixels);
    for (size_t i = 0; i + 1 < m_members.size(); ++i)
        m_members[i]->m_pixels = std::move(m_members[i + 1]->m_pixels);
    m_members.back()->m_pixels = std::move(front);

    bool canSkipRetrace = (m_core->spec->hardware.caps2 & VIDEO_CAPS2_FLIPNOVSYNC) != 0;
    // The retrace is skipped only when the caller asks for it and the display's capabilities offer
    // it; otherwise the present waits.
    Present(!(flags & VIDEO_FLIP_NOVSYNC) || !canSkipRetrace);
    return VIDEO_OK;
}

VideoResult SwSurface::IsLost()
{
    if (VideoResult r = m_core->state->Enter("IsLost", m_kind))
        return r;
    return m_lost ? VIDEO_ERR_SURFACELOST : VIDEO_OK;
}

VideoResult SwSurface::Restore()
{
    if (VideoResult r = m_core->state->Enter("Restore", m_kind))
        return r;
    if (m_core->state->restoreResult != VIDEO_OK)
        return m_core->state->restoreResult;
    // Any surface of a chain brings back the whole chain.
    SwSurface* head = m_head ? m_head : this;
    // A primary surface comes back only if the display is again in the mode it was made for, with
    // the same width, height and format.
    if (head->m_caps & VIDEO_CAPS_PRIMARYSURFACE) {
        const DisplayCore& c = *m_core;
        if (!c.modeSet || c.mode.width != head->m_width || c.mode.height != head->m_height ||
            !(c.mode.format == head->m_format))
            return VIDEO_ERR_WRONGMODE; // the screen is in another mode now
    }
    // Only the marks are cleared and the pixels are left as they are. An attached depth surface is
    // not a member and needs a Restore of its own.
    head->m_lost = false;
    for (SwSurface* m : head->m_members)
        m->m_lost = false;
    return VIDEO_OK;
}

// Hands out the depth surface or the next surface of the chain, with a reference the caller must
// release. From the head the next is members[0], from members[0] it is members[1], and from the
// last there is none. The found surface must also have the back buffer or mipmap capability asked
// for.
VideoResult SwSurface::GetAttachedSurface(uint32_t caps, VideoSurface** out)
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

VideoResult SwSurface::AddAttachedSurface(VideoSurface* surfaceBase)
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
    // This reference keeps the depth surface alive until the destructor releases it.
    surface->AddRef();
    m_attachedZ = surface;
    return VIDEO_OK;
}

VideoResult SwSurface::GetSurfaceDesc(VideoSurfaceDesc* desc)
{
    if (!desc)
        return VIDEO_ERR_INVALIDPARAMS;
    Describe(desc);
    return VIDEO_OK;
}

VideoResult SwSurface::SetPalette(VideoPalette* palette)
{
    if (VideoResult r = m_core->state->Enter("SetPalette", std::string(m_kind) + (palette ? "" : " null")))
        return r;
    if (palette && !(m_format.flags & VIDEO_PF_PALETTEINDEXED8))
        return VIDEO_ERR_INVALIDPIXELFORMAT;
    AttachPalette(palette);
    return VIDEO_OK;
}

// The new palette gains its reference before the old one loses its own: setting the same palette
// again could otherwise free it in between. Null detaches. Touch is needed because other colours
// change the texels even where the pixel bytes stay the same.
void SwSurface::AttachPalette(VideoPalette* palette)
{
    if (palette)
        palette->AddRef();
    if (m_palette)
        m_palette->Release();
    m_palette = palette;
    Touch();
}

// The order of calls is the order of the chain: Flip shows the first member next, and a texture
// takes member i as level i + 1. The head owns the member from here on.
void SwSurface::AddMember(SwSurface* member)
{
    member->m_head = this;
    m_members.push_back(member);
}

// The amounts are remembered so that the destructor gives back exactly what was taken. This
// expects one call per surface, as a second would overwrite the first amounts while the totals
// keep both.
void SwSurface::Charge(uint32_t local, uint32_t nonLocal)
{
    m_chargedLocal = local;
    m_chargedNonLocal = nonLocal;
    m_core->usedLocal += local;
    m_core->usedNonLocal += nonLocal;
}

void SwSurface::MarkLost()
{
    if (!(m_caps & VIDEO_CAPS_VIDEOMEMORY))
        return; // system memory survives
    m_lost = true;
    // The loss ends the lock as well, so an Unlock after Restore reports that nothing is locked.
    m_locked = false;
}

void SwSurface::Describe(VideoSurfaceDesc* desc) const
{
    *desc = VideoSurfaceDesc();
    desc->flags = VIDEO_SD_CAPS | VIDEO_SD_WIDTH | VIDEO_SD_HEIGHT | VIDEO_SD_PITCH | VIDEO_SD_PIXELFORMAT;
    desc->width = m_width;
    desc->height = m_height;
    desc->pitch = m_pitch;
    desc->caps = m_caps;
    desc->format = m_format;
}

// Right and bottom are exclusive and empty rectangles are refused. On a 640 by 480 surface,
// 0,0,640,480 is inside, while a right edge of 641 or equal to the left one is not.
bool SwSurface::Inside(const VideoRect& r) const
{
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && r.right <= int32_t(m_width) &&
           r.bottom <= int32_t(m_height);
}

void SwSurface::PutPixel(uint8_t* p, uint32_t bpp, uint32_t v)
{
    // The lowest byte goes first: with two bytes per pixel, 0xF800 is stored as 00 F8.
    for (uint32_t i = 0; i < bpp; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

void SwSurface::Present(bool waitForVSync)
{
    State& st = *m_core->state;
    if (!st.presenter)
        return;
    VideoFrame f;
    f.pixels = m_pixels->data();
    f.pitch = m_pitch;
    f.width = m_width;
    f.height = m_height;
    f.format = m_format;
    f.fullScreen = st.fullScreen;
    // A window size of zero counts as not set, and the surface's own size stands in.
    f.windowWidth = st.windowWidth ? st.windowWidth : m_width;
    f.windowHeight = st.windowHeight ? st.windowHeight : m_height;
    f.waitForVSync = waitForVSync;
    st.presenter->Present(f);
}

SwPalette::SwPalette(std::shared_ptr<State> state, const VideoPaletteEntry* entries) : m_state(std::move(state))
{
    // Reads 256 entries whatever the caller has, so the array must be that long and not null.
    std::copy(entries, entries + 256, m_entries);
    m_state->live++;
}

VideoResult SwPalette::GetEntries(uint32_t first, uint32_t count, VideoPaletteEntry* out)
{
    // Checking first before subtracting keeps 256 - first from wrapping, and no sum is formed that
    // could overflow. From 200, a count of 56 passes and 57 fails.
    if (!out || first > 256 || count > 256 - first)
        return VIDEO_ERR_INVALIDPARAMS;
    std::copy(m_entries + first, m_entries + first + count, out);
    return VIDEO_OK;
}

SwTexture::SwTexture(std::shared_ptr<DisplayCore> core, SwSurface* surface)
    : m_core(std::move(core)), m_surface(surface)
{
    // The texture keeps its surface alive even after the caller has released it.
    m_surface->AddRef();
    m_serial = ++m_core->state->textureSerial;
    m_core->state->live++;
}

SwTexture::~SwTexture()
{
    m_core->state->Settle();
    m_surface->Release();
    m_core->state->live--;
}

// Makes the destination share the source's blocks rather than copying texels; whichever side is
// written later gets its own copy through WritePixels.
VideoResult SwTexture::Load(VideoTexture* sourceBase)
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
    to->SharePixels(*from);
    // With three members on one side and two on the other, two are shared besides the top level,
    // and the third keeps its old contents.
    size_t levels = std::min(to->Members().size(), from->Members().size());
    for (size_t i = 0; i < levels; ++i) {
        to->Members()[i]->SharePixels(*from->Members()[i]);
        to->Members()[i]->Touch();
    }
    // A source without a palette leaves the destination's own in place.
    if (from->Palette())
        to->AttachPalette(from->Palette());
    to->Touch();
    return VIDEO_OK;
}

// Returns the converted texels, rebuilding them only when something changed, or null if they
// cannot be built. The pointer leads into this texture, and a later rebuild changes what it points
// at.
const raster::Texture* SwTexture::Sampled()
{
    uint64_t version = m_surface->Version();
    // Versions only count up, so one sum covers the whole chain: levels at 5, 2 and 1 give 8, and
    // a touch of any one makes it 9.
    for (const SwSurface* level : m_surface->Members())
        version += level->Version();
    if (m_sampled.valid() && version == m_sampledVersion)
        return &m_sampled;
    // Queued draws may still read the old texels, or draw into this surface.
    m_core->state->Settle();
    if (!BuildSampled())
        return nullptr;
    m_sampledVersion = version;
    return &m_sampled;
}

bool SwTexture::sampleFormat(const VideoPixelFormat& f, raster::TextureFormat* out)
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

// Hands formats the rasterizer knows straight over with the surface's own pitch. Palette surfaces
// and 32-bit ones without a known alpha layout are first widened to opaque ARGB; anything else
// fails.
bool SwTexture::LoadLevel(int32_t index, const SwSurface& level)
{
    const VideoPixelFormat& f = level.Format();
    raster::TextureFormat format;
    if (sampleFormat(f, &format))
        return m_sampled.load(index, level.Pixels().data(), level.Pitch(), format);
    std::vector<uint32_t> argb(size_t(level.Width()) * level.Height());
    if (f.flags & VIDEO_PF_PALETTEINDEXED8) {
        // Zeroed so that a surface without a palette comes out opaque black.
        VideoPaletteEntry entries[256] = {};
        if (level.Palette())
            level.Palette()->GetEntries(0, 256, entries);
        for (uint32_t y = 0; y < level.Height(); ++y)
            for (uint32_t x = 0; x < level.Width(); ++x) {
                // Each byte picks an entry: red 0x12, green 0x34 and blue 0x56 become 0xFF123456.
                const VideoPaletteEntry& e = entries[level.Pixels()[size_t(y) * size_t(level.Pitch()) + x]];
                argb[size_t(y) * level.Width() + x] =
                    0xFF000000u | uint32_t(e.red) << 16 | uint32_t(e.green) << 8 | e.blue;
            }
    } else if (f.bitCount == 32 && f.redMask == 0x00FF0000 && f.greenMask == 0x0000FF00 && f.blueMask == 0x000000FF) {
        for (uint32_t y = 0; y < level.Height(); ++y)
            for (uint32_t x = 0; x < level.Width(); ++x) {
                uint32_t v;
                std::memcpy(&v, level.Pixels().data() + size_t(y) * size_t(level.Pitch()) + size_t(x) * 4, 4);
                // The top byte is no alpha in this format, so it is forced to opaque whatever it
                // holds.
                argb[size_t(y) * level.Width() + x] = v | 0xFF000000u;
            }
    } else {
        return false;
    }
    // The converted rows are packed without padding, so the pitch is width times four and not the
    // surface's.
    return m_sampled.load(index, argb.data(), int32_t(level.Width() * 4), raster::TextureFormat::Argb8888);
}

bool SwTexture::BuildSampled()
{
    const auto& members = m_surface->Members();
    if (!m_sampled.create(int32_t(m_surface->Width()), int32_t(m_surface->Height()), int32_t(1 + members.size())))
        return false;
    if (!LoadLevel(0, *m_surface))
        return false;
    // Only the top level decides whether the build succeeds; the result of the smaller ones is not
    // looked at.
    for (size_t i = 0; i < members.size(); ++i)
        LoadLevel(int32_t(i + 1), *members[i]);
    return true;
}

VideoResult SwSurface::GetTexture(VideoTexture** out)
{
    if (VideoResult r = m_core->state->Enter("GetTexture", m_kind))
        return r;
    if (!out)
        return VIDEO_ERR_INVALIDPARAMS;
    *out = nullptr;
    // Only the head of a chain can become a texture, because the texture reaches the smaller
    // levels through the head's members.
    if (!(m_caps & VIDEO_CAPS_TEXTURE) || m_head)
        return VIDEO_ERR_INVALIDOBJECT;
    *out = new SwTexture(m_core, this);
    return VIDEO_OK;
}

} // namespace video_software_detail

namespace platform {

// Call this after the last write to the back buffer and before the flip: it records the block's
// address and version as they are now, and any later change makes Flip ignore the word. Null, or a
// surface of another kind, clears what was said before.
void video_NextFlipChanged(VideoSurface* back, const VideoRect& changed)
{
    using namespace video_software_detail;
    const auto* surface = dynamic_cast<const SwSurface*>(back);
    g_flipChanged = surface ? FlipChanged{surface, surface->Pixels().data(), surface->Version(), changed} : FlipChanged{};
}

} // namespace platform
