// The helpers every video back end shares: pixel formats, the recorder, the
// headless presenter and the one installed video system.
#include "platform_media/video.h"

#include "platform_media/video_software.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// Compares masks as well as sizes, so ARGB8888 and XRGB8888 differ although both take 32 bits.
bool operator==(const VideoPixelFormat& a, const VideoPixelFormat& b)
{
    return a.flags == b.flags && a.bitCount == b.bitCount && a.redMask == b.redMask && a.greenMask == b.greenMask &&
           a.blueMask == b.blueMask && a.alphaMask == b.alphaMask && a.zBitDepth == b.zBitDepth &&
           a.stencilBitDepth == b.stencilBitDepth && a.zMask == b.zMask && a.stencilMask == b.stencilMask;
}

namespace {

// A zero alpha mask means no alpha, and the ALPHAPIXELS flag is then left off.
VideoPixelFormat rgb(uint32_t bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    VideoPixelFormat f;
    f.flags = VIDEO_PF_RGB | (a ? VIDEO_PF_ALPHAPIXELS : 0u);
    f.bitCount = bits;
    f.redMask = r;
    f.greenMask = g;
    f.blueMask = b;
    f.alphaMask = a;
    return f;
}

} // namespace

VideoPixelFormat video_FormatRGB565() { return rgb(16, 0xF800, 0x07E0, 0x001F, 0); }
VideoPixelFormat video_FormatRGB555() { return rgb(16, 0x7C00, 0x03E0, 0x001F, 0); }
// Same colour masks as RGB555, with the bit left over there, 0x8000, used as alpha.
VideoPixelFormat video_FormatARGB1555() { return rgb(16, 0x7C00, 0x03E0, 0x001F, 0x8000); }
VideoPixelFormat video_FormatARGB4444() { return rgb(16, 0x0F00, 0x00F0, 0x000F, 0xF000); }
VideoPixelFormat video_FormatARGB8888() { return rgb(32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000); }
VideoPixelFormat video_FormatXRGB8888() { return rgb(32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0); }

// Depth takes the low bits and stencil the bits just above: 24 and 8 give 32 bits of storage,
// zMask 0x00FFFFFF and stencilMask 0xFF000000.
VideoPixelFormat video_FormatZ(uint32_t depthBits, uint32_t stencilBits)
{
    VideoPixelFormat f;
    f.flags = VIDEO_PF_ZBUFFER | (stencilBits ? VIDEO_PF_STENCILBUFFER : 0u);
    f.bitCount = depthBits + stencilBits <= 16 ? 16 : 32;
    f.zBitDepth = depthBits;
    f.stencilBitDepth = stencilBits;
    // Shifting a 32-bit value by 32 is undefined, so full depth gets its mask spelled out.
    f.zMask = depthBits >= 32 ? 0xFFFFFFFFu : (1u << depthBits) - 1u;
    f.stencilMask = stencilBits ? ((1u << stencilBits) - 1u) << depthBits : 0u;
    return f;
}

void HeadlessPresenter::Present(const VideoFrame& frame)
{
    ++presents;
    if (frame.waitForVSync)
        ++vsyncPresents;
    lastWidth = frame.width;
    lastHeight = frame.height;
    lastBitCount = frame.format.bitCount;
}

uint32_t VideoObject::Release()
{
    // A count already at zero stays there, so it cannot wrap and OnFinalRelease does not run
    // twice.
    if (m_refs == 0)
        return 0;
    // The count is copied first because OnFinalRelease may delete this object, after which m_refs
    // must not be read.
    uint32_t left = --m_refs;
    if (left == 0)
        OnFinalRelease();
    return left;
}

// Returns copies in the order of calls; an empty prefix matches every entry.
std::vector<std::string> VideoRecorder::Matching(const std::string& prefix) const
{
    std::vector<std::string> out;
    for (const std::string& c : calls)
        if (c.compare(0, prefix.size(), prefix) == 0)
            out.push_back(c);
    return out;
}

namespace {

// The static sits in a function so it is built on first use, whatever order other files' globals
// start in.
std::unique_ptr<VideoSystem>& installed()
{
    static std::unique_ptr<VideoSystem> system;
    return system;
}

HeadlessPresenter& headless()
{
    static HeadlessPresenter presenter;
    return presenter;
}

} // namespace

// Builds the default system on the first call after none is installed. The desktop size is read
// only at that moment, and 0 x 0 is passed on when it is unknown.
VideoSystem* video_System()
{
    auto& system = installed();
    if (!system) {
        uint32_t w = 0, h = 0;
        // The desktop size joins the mode list when the window service has
        // started SDL's video part; headless runs go without it.
        SDL_DisplayMode desktop;
        if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetDesktopDisplayMode(0, &desktop) == 0 && desktop.w > 0 &&
            desktop.h > 0) {
            w = uint32_t(desktop.w);
            h = uint32_t(desktop.h);
        }
        system = std::make_unique<SoftwareVideoSystem>(video_DefaultEnumeration(w, h), &headless());
    }
    return system.get();
}

// Replacing a system destroys the old one, so pointers taken earlier from video_System() must no
// longer be used.
void video_Install(std::unique_ptr<VideoSystem> system) { installed() = std::move(system); }

// Moving out leaves the holder null, so the next video_System() call builds a fresh default.
std::unique_ptr<VideoSystem> video_Uninstall() { return std::move(installed()); }

namespace {
std::atomic<uint64_t> g_textureContentVersion{0};
} // namespace

// Relaxed order suffices for a bare change count; reading it does not make another thread's texel
// writes visible.
uint64_t video_TextureContentVersion() { return g_textureContentVersion.load(std::memory_order_relaxed); }

// The atomic add keeps changes noted on several threads at once from being lost.
void video_NoteTextureChange() { g_textureContentVersion.fetch_add(1, std::memory_order_relaxed); }
