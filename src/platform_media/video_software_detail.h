// Inside the software video system only: its shared state and the classes
// of its surfaces, textures, devices and displays, whose bodies lie in
// video_software_surface.cpp, video_software_device.cpp and
// video_software_display.cpp.
#pragma once
#include "platform_media/raster.h"
#include "platform_media/raster_tiles.h"
#include "platform_media/video_software.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace video_software_detail {

class SwSurface;
class SwDevice;
class SwTexture;

// Calls that only queue draws or change what the next draw captures: they
// need not wait for the draws in flight.
inline bool queuesOnly(const char* call)
{
    static const char* const calls[] = {"DrawPrimitive",      "DrawIndexedPrimitive",
                                        "SetRenderState",     "SetTextureStageState",
                                        "SetTexture",         "BeginScene",
                                        "EndScene",           "SetViewport",
                                        "SetCurrentViewport", "IsLost",
                                        "BeginDrawnBounds",   "TakeDrawnBounds"};
    for (const char* c : calls)
        if (std::strcmp(c, call) == 0)
            return true;
    return false;
}

inline std::string hex(uint32_t v)
{
    char b[16];
    std::snprintf(b, sizeof b, "0x%X", v);
    return b;
}

} // namespace video_software_detail

struct SoftwareVideoSystem::State {
    VideoEnumeration enumeration;
    VideoPresenter* presenter = nullptr;
    VideoRecorder* recorder = nullptr;
    bool fullScreen = true;
    uint32_t windowWidth = 0, windowHeight = 0;
    VideoResult restoreResult = VIDEO_OK;
    uint32_t live = 0;
    uint32_t textureSerial = 0;
    std::vector<video_software_detail::SwSurface*> surfaces;
    // Every device's draws, drawn on several threads when something needs
    // their pixels.
    raster::TiledRenderer tiles{raster::chooseThreads()};
    // The thread count the setting names (0: chosen here), and the size of
    // the frames drawn (0 until a primary surface is made): small frames
    // cost more CPU on several threads than on one.
    int32_t chosenThreads = 0;
    uint32_t frameWidth = 0, frameHeight = 0;

    void FitThreads()
    {
        tiles.setThreads(frameWidth && frameHeight
                             ? raster::chooseThreadsForFrame(int32_t(frameWidth), int32_t(frameHeight), chosenThreads)
                             : raster::chooseThreads(chosenThreads));
    }

    // Waits for the draws in flight. Every call but those that only queue
    // draws or change the state a draw captures does so first, so locks,
    // blits, flips, texture uploads and releases see the pixels in order.
    void Settle()
    {
        if (!tiles.idle())
            tiles.finish();
    }

    // Logs the call and hands out a failure queued for it.
    VideoResult Enter(const char* name, const std::string& detail = std::string())
    {
        if (!video_software_detail::queuesOnly(name))
            Settle();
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

namespace video_software_detail {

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

inline uint32_t bytesPerPixel(const VideoPixelFormat& f) { return (f.bitCount + 7) / 8; }

// Rows start on 8-byte boundaries, so the pitch may exceed the row's pixels.
inline uint32_t surfacePitch(uint32_t width, const VideoPixelFormat& f)
{
    return (width * bytesPerPixel(f) + 7u) & ~7u;
}

inline uint64_t surfaceBytes(uint32_t width, uint32_t height, const VideoPixelFormat& f)
{
    return uint64_t(surfacePitch(width, f)) * height;
}

class SwSurface final : public VideoSurface {
public:
    SwSurface(std::shared_ptr<DisplayCore> core, const char* kind, uint32_t caps, uint32_t width, uint32_t height,
              const VideoPixelFormat& format);

    ~SwSurface() override;

    // Members of a chain live as long as the chain's head.
    void OnFinalRelease() override;
    VideoResult Lock(VideoSurfaceDesc* desc, uint32_t flags) override;
    VideoResult Unlock() override;
    VideoResult Blt(const VideoRect* dest, VideoSurface* sourceBase, const VideoRect* sourceRect, uint32_t flags,
                    uint32_t fillColour) override;

    VideoResult Flip(uint32_t flags) override;
    VideoResult IsLost() override;
    VideoResult Restore() override;
    VideoResult GetAttachedSurface(uint32_t caps, VideoSurface** out) override;
    VideoResult AddAttachedSurface(VideoSurface* surfaceBase) override;
    VideoResult GetSurfaceDesc(VideoSurfaceDesc* desc) override;
    VideoResult SetPalette(VideoPalette* palette) override;
    VideoResult GetTexture(VideoTexture** out) override;

    // --- Used by the texture interface and the device.

    void AttachPalette(VideoPalette* palette);
    VideoPalette* Palette() const { return m_palette; }
    const VideoPixelFormat& Format() const { return m_format; }
    bool Lost() const { return m_lost; }
    bool Locked() const { return m_locked; }
    int32_t Pitch() const { return m_pitch; }
    const std::vector<SwSurface*>& Members() const { return m_members; }
    const std::vector<uint8_t>& Pixels() const { return *m_pixels; }
    // The pixels to write into: a surface that shares its memory with
    // another gets a copy of its own first.
    uint8_t* WritePixels();
    // Takes another surface's pixels (same size and format) without copying
    // them: a texture loaded from its system-memory copy holds the same
    // bytes until either is written.
    void SharePixels(const SwSurface& from);
    SwSurface* AttachedZ() const { return m_attachedZ; }
    // Grows whenever the pixels or the palette may have changed.
    uint64_t Version() const { return m_version; }
    void Touch();

    // --- Used by the display and the device.

    void AddMember(SwSurface* member);
    void Charge(uint32_t local, uint32_t nonLocal);
    void MarkLost();
    SwSurface* Head() { return m_head ? m_head : this; }
    uint32_t Width() const { return m_width; }
    uint32_t Height() const { return m_height; }
    uint32_t Caps() const { return m_caps; }
    size_t Bytes() const { return m_pixels->size(); }

private:
    void Describe(VideoSurfaceDesc* desc) const;
    VideoRect Whole() const { return VideoRect{0, 0, int32_t(m_width), int32_t(m_height)}; }

    bool Inside(const VideoRect& r) const;
    uint8_t* Row(int32_t y) { return WritePixels() + size_t(y) * size_t(m_pitch); }

    static void PutPixel(uint8_t* p, uint32_t bpp, uint32_t v);
    void Present(bool waitForVSync);

    std::shared_ptr<DisplayCore> m_core;
    const char* m_kind;
    uint32_t m_caps;
    uint32_t m_width, m_height;
    int32_t m_pitch = 0;
    VideoPixelFormat m_format;
    std::shared_ptr<std::vector<uint8_t>> m_pixels;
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
    SwPalette(std::shared_ptr<State> state, const VideoPaletteEntry* entries);
    ~SwPalette() override { m_state->live--; }

    VideoResult GetEntries(uint32_t first, uint32_t count, VideoPaletteEntry* out) override;
    const VideoPaletteEntry* Entries() const { return m_entries; }

private:
    std::shared_ptr<State> m_state;
    VideoPaletteEntry m_entries[256];
};

class SwTexture final : public VideoTexture {
public:
    SwTexture(std::shared_ptr<DisplayCore> core, SwSurface* surface);
    ~SwTexture() override;
    VideoResult Load(VideoTexture* sourceBase) override;
    SwSurface* Surface() const { return m_surface; }
    uint32_t Serial() const { return m_serial; }

    // The pixels as the rasterizer samples them, rebuilt when the surface changed.
    const raster::Texture* Sampled();

private:
    static bool sampleFormat(const VideoPixelFormat& f, raster::TextureFormat* out);

    // One level in a form the rasterizer reads: as stored, or widened to
    // 8888 for palettised and alpha-less 32-bit formats.
    bool LoadLevel(int32_t index, const SwSurface& level);
    bool BuildSampled();

    std::shared_ptr<DisplayCore> m_core;
    SwSurface* m_surface;
    uint32_t m_serial = 0;
    raster::Texture m_sampled;
    uint64_t m_sampledVersion = 0;
};

class SwViewport final : public VideoViewport {
public:
    explicit SwViewport(std::shared_ptr<State> state) : m_state(std::move(state)) { m_state->live++; }
    ~SwViewport() override { m_state->live--; }

    VideoResult SetViewport(const VideoViewportData& data) override;
    VideoResult GetViewport(VideoViewportData* data) override;

    SwDevice* device = nullptr;
    bool HasData() const { return m_hasData; }

private:
    std::shared_ptr<State> m_state;
    VideoViewportData m_data;
    bool m_hasData = false;
};

class SwDevice final : public Video3DDevice {
public:
    SwDevice(std::shared_ptr<DisplayCore> core, const VideoDeviceSpec* spec, SwSurface* target);
    ~SwDevice() override;
    VideoResult AddViewport(VideoViewport* base) override;
    VideoResult DeleteViewport(VideoViewport* base) override;
    VideoResult SetCurrentViewport(VideoViewport* base) override;
    VideoResult SetRenderTarget(VideoSurface* base) override;
    VideoResult GetRenderTarget(VideoSurface** out) override;
    VideoResult EnumTextureFormats(VideoTextureFormatCallback callback, void* context) override;
    VideoResult BeginScene() override;
    VideoResult EndScene() override;
    VideoResult SetRenderState(uint32_t state, uint32_t value) override;
    VideoResult GetRenderState(uint32_t state, uint32_t* value) override;
    VideoResult SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value) override;
    VideoResult GetTextureStageState(uint32_t stage, uint32_t state, uint32_t* value) override;
    VideoResult SetTexture(uint32_t stage, VideoTexture* base) override;
    VideoResult DrawPrimitive(uint32_t type, uint32_t vertexFormat, const void* vertices, uint32_t count,
                              uint32_t flags) override;

    VideoResult DrawIndexedPrimitive(uint32_t type, uint32_t vertexFormat, const void* vertices, uint32_t count,
                                     const uint16_t* indices, uint32_t indexCount, uint32_t flags) override;

    VideoResult BeginDrawnBounds() override;
    VideoResult TakeDrawnBounds(VideoRect* out) override;

    SwSurface* Target() const { return m_target; }

private:
    // Type, format, vertex count, index count (indexed draws), flags and the
    // first vertex's position and the far corner of the vertices' bounding
    // box, which tell draws apart in a call log.
    // Only a recording video system logs the calls' details.
    bool Recording() const { return m_core->state->recorder && m_core->state->recorder->recording; }

    static std::string DrawDetail(uint32_t type, uint32_t vertexFormat, const void* vertices, uint32_t count,
                                  const uint16_t* indices, uint32_t indexCount, uint32_t flags);

    VideoResult Draw(uint32_t type, uint32_t vertexFormat, const void* vertices, uint32_t count,
                     const uint16_t* indices, uint32_t indexCount);

    // Widens the drawn bounds by the draw's vertices within the clip.
    void GrowDrawnBounds(const raster::Vertex* vertices, uint32_t count, const raster::Rect& clip, int32_t width,
                         int32_t height);

    // The device's states as the rasterizer takes them; false when a bound
    // texture cannot be sampled.
    bool RasterState(raster::State* out);

    // The states a new device starts with.
    void ResetStates();

    // Holds the target's chain so that the surface outlives the device's use of it.
    void Retarget(SwSurface* target);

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
    bool m_gatherBounds = false;
    VideoRect m_drawnBounds;
};

class SwDisplay final : public VideoDisplay {
public:
    SwDisplay(std::shared_ptr<State> state, const VideoDriverSpec* spec);
    ~SwDisplay() override { m_core->state->live--; }

    VideoResult GetIdentifier(std::string* description) override;
    VideoResult GetCaps(VideoDriverCaps* hardware, VideoDriverCaps* emulation) override;
    VideoResult EnumDisplayModes(VideoModeCallback callback, void* context) override;
    VideoResult Enum3DDevices(Video3DDeviceCallback callback, void* context) override;
    VideoResult EnumZBufferFormats(const VideoGuid* device, VideoZFormatCallback callback, void* context) override;
    VideoResult SetCooperativeLevel(void*, uint32_t flags) override;
    VideoResult SetDisplayMode(uint32_t width, uint32_t height, uint32_t bitCount) override;
    VideoResult RestoreDisplayMode() override;
    VideoResult CreateSurface(const VideoSurfaceDesc& d, VideoSurface** out) override;
    VideoResult GetAvailableVidMem(uint32_t caps, uint32_t* total, uint32_t* free) override;
    VideoResult WaitForVerticalBlank() override { return Enter("WaitForVerticalBlank"); }
    VideoResult FinishDrawing() override { return Enter("FinishDrawing"); }

    VideoResult FlipToGDISurface() override;
    VideoResult Create3DDevice(const VideoGuid* device, VideoSurface* target, Video3DDevice** out) override;
    VideoResult CreateViewport(VideoViewport** out) override;
    VideoResult CreatePalette(uint32_t flags, const VideoPaletteEntry* entries, VideoPalette** out) override;

private:
    VideoResult Enter(const char* name, const std::string& detail = std::string());
    void LoseVideoSurfaces();

    // Takes bytes from local video memory, or for textures allowed to, from
    // non-local memory when local memory is full.
    bool Reserve(uint32_t bytes, bool mayUseNonLocal, uint32_t* local, uint32_t* nonLocal);

    std::shared_ptr<DisplayCore> m_core;
};

// The device a driver offers under a guid; null when it has none such.
const VideoDeviceSpec* findDevice(const VideoDriverSpec& driver, const VideoGuid* guid);

} // namespace video_software_detail
