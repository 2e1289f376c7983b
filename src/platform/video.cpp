// The helpers every video back end shares: pixel formats, display-mode
// records, the default mode list, the recorder and the headless presenter,
// and the one installed video system.
#include "platform/video.h"

#include "platform/video_software.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// The flags take part, so formats with equal masks but different kinds are different. XRGB8888 and
// ARGB8888 differ in both the flags and the alpha mask.
bool operator==(const VideoPixelFormat& a, const VideoPixelFormat& b)
{
    return a.flags == b.flags && a.bitCount == b.bitCount && a.redMask == b.redMask && a.greenMask == b.greenMask &&
           a.blueMask == b.blueMask && a.alphaMask == b.alphaMask && a.zBitDepth == b.zBitDepth &&
           a.stencilBitDepth == b.stencilBitDepth && a.zMask == b.zMask && a.stencilMask == b.stencilMask;
}

namespace {

// A mask of 0 for a means that the format has no alpha, and the alpha flag is then left out. The
// depth and stencil fields keep their defaults.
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
VideoPixelFormat video_FormatARGB1555() { return rgb(16, 0x7C00, 0x03E0, 0x001F, 0x8000); }
VideoPixelFormat video_FormatARGB4444() { return rgb(16, 0x0F00, 0x00F0, 0x000F, 0xF000); }
VideoPixelFormat video_FormatARGB8888() { return rgb(32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000); }
VideoPixelFormat video_FormatXRGB8888() { return rgb(32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0); }

// Depth takes the low bits and stencil the bits right above it. 24 and 8 give 32 bits with masks
// 0x00FFFFFF and 0xFF000000; 24 and 0 also take 32 bits, with the top byte unused. With a stencil,
// depthBits must be below 32.
VideoPixelFormat video_FormatZ(uint32_t depthBits, uint32_t stencilBits)
{
    VideoPixelFormat f;
    f.flags = VIDEO_PF_ZBUFFER | (stencilBits ? VIDEO_PF_STENCILBUFFER : 0u);
    f.bitCount = depthBits + stencilBits <= 16 ? 16 : 32;
    f.zBitDepth = depthBits;
    f.stencilBitDepth = stencilBits;
    // Shifting a 32-bit value by 32 is undefined, so a full 32-bit depth gets its mask directly.
    f.zMask = depthBits >= 32 ? 0xFFFFFFFFu : (1u << depthBits) - 1u;
    f.stencilMask = stencilBits ? ((1u << stencilBits) - 1u) << depthBits : 0u;
    return f;
}

// Shows nothing: it counts the frames and notes the size and depth of the last one, so that a run
// without a window can still be checked.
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
    // A release too many is answered with 0 and does not run OnFinalRelease() a second time.
    if (m_refs == 0)
        return 0;
    // Kept in a local, so the return does not read the object after OnFinalRelease(), which may
    // have destroyed it.
    uint32_t left = --m_refs;
    if (left == 0)
        OnFinalRelease();
    return left;
}

std::vector<std::string> VideoRecorder::Matching(const std::string& prefix) const
{
    std::vector<std::string> out;
    // A call shorter than the prefix does not match, and an empty prefix matches every call. The
    // order of recording is kept.
    for (const std::string& c : calls)
        if (c.compare(0, prefix.size(), prefix) == 0)
            out.push_back(c);
    return out;
}

VideoSurfaceDesc video_ModeDesc(uint32_t width, uint32_t height, uint32_t bitCount, uint32_t refreshRate)
{
    VideoSurfaceDesc d;
    d.flags = VIDEO_SD_WIDTH | VIDEO_SD_HEIGHT | VIDEO_SD_PITCH | VIDEO_SD_PIXELFORMAT | VIDEO_SD_REFRESHRATE;
    d.width = width;
    d.height = height;
    // The pitch is in bytes with no padding: 640 pixels at 16 bits give 1280, at 32 bits 2560.
    d.pitch = int32_t(width * (bitCount / 8));
    d.refreshRate = refreshRate;
    switch (bitCount) {
    case 16: d.format = video_FormatRGB565(); break;
    case 24: d.format = rgb(24, 0x00FF0000, 0x0000FF00, 0x000000FF, 0); break;
    case 32: d.format = video_FormatXRGB8888(); break;
    // Depths other than 16, 24 and 32 are described as palette modes with the given bit count.
    default:
        d.format.flags = VIDEO_PF_RGB | VIDEO_PF_PALETTEINDEXED8;
        d.format.bitCount = bitCount;
        break;
    }
    return d;
}

// Describes one primary driver with one software device. Each size is offered at 16 and 32 bits,
// so the seven fixed sizes make 14 modes. A desktop of 1920 x 1080 adds two more at the end, while
// 1024 x 768 is already listed and adds none. Pass 0 for either side when the desktop size is
// unknown.
VideoEnumeration video_DefaultEnumeration(uint32_t desktopWidth, uint32_t desktopHeight)
{
    static const uint32_t sizes[][2] = {{640, 480},  {800, 600},   {1024, 768}, {1152, 864},
                                        {1280, 960}, {1280, 1024}, {1600, 1200}};
    VideoDriverSpec driver;
    // The primary driver is the one that CreateDisplay() picks for a null GUID.
    driver.primary = true;
    driver.name = "display";
    driver.description = "Primary Display Driver";
    driver.identifier = "Software Display Adapter";
    driver.localVideoMemory = VIDEO_DEFAULT_LOCAL_MEMORY;
    driver.nonLocalVideoMemory = VIDEO_DEFAULT_NONLOCAL_MEMORY;
    driver.hardware.caps2 = VIDEO_CAPS2_FLIPNOVSYNC | VIDEO_CAPS2_WIDESURFACES;
    driver.hardware.totalVideoMemory = VIDEO_DEFAULT_LOCAL_MEMORY;
    driver.emulation.caps2 = VIDEO_CAPS2_FLIPNOVSYNC;

    std::vector<std::pair<uint32_t, uint32_t>> list;
    for (const auto& s : sizes)
        list.emplace_back(s[0], s[1]);
    if (desktopWidth && desktopHeight &&
        std::find(list.begin(), list.end(), std::make_pair(desktopWidth, desktopHeight)) == list.end())
        list.emplace_back(desktopWidth, desktopHeight);
    for (const auto& [w, h] : list) {
        driver.modes.push_back(video_ModeDesc(w, h, 16));
        driver.modes.push_back(video_ModeDesc(w, h, 32));
    }

    VideoDeviceSpec device;
    device.hasGuid = true;
    static const uint8_t guid[16] = {0x56, 0x52, 0x58, 0x32, 0x53, 0x57, 0x33, 0x44,
                                     0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01};
    std::memcpy(device.guid.bytes, guid, sizeof guid);
    device.name = VIDEO_SOFTWARE_DEVICE_NAME;
    device.description = "Software rasterizer";
    device.hardware.flags = 1;
    device.hardware.textureCaps = VIDEO_TEXCAPS_PERSPECTIVE | VIDEO_TEXCAPS_POW2 | VIDEO_TEXCAPS_ALPHA;
    device.hardware.minTextureWidth = 1;
    device.hardware.minTextureHeight = 1;
    device.hardware.maxTextureWidth = 2048;
    device.hardware.maxTextureHeight = 2048;
    device.zBufferFormats = {video_FormatZ(16, 0), video_FormatZ(24, 0)};
    device.textureFormats = {video_FormatRGB565(), video_FormatRGB555(), video_FormatARGB1555(), video_FormatARGB4444(),
                             video_FormatARGB8888()};
    // This stores a copy, so the device must be complete by now; the same holds for the driver
    // below.
    driver.devices.push_back(device);

    VideoEnumeration e;
    e.drivers.push_back(driver);
    return e;
}

namespace {

// The one owner of the current system. It is a function-local static, so it exists before its
// first use whatever the order in which other globals start.
std::unique_ptr<VideoSystem>& installed()
{
    static std::unique_ptr<VideoSystem> system;
    return system;
}

// Static because the system keeps a plain pointer to it and does not own it.
HeadlessPresenter& headless()
{
    static HeadlessPresenter presenter;
    return presenter;
}

} // namespace

// Builds the software system on the first call, or on the first after a null was installed. The
// desktop size is read at that moment only, so starting SDL's video part later does not extend the
// mode list. The pointer stays valid until video_Install() replaces the system. There is no lock
// here.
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

// Destroys the system installed before, so pointers obtained from video_System() must no longer be
// used. Installing null makes the next video_System() build the default again.
void video_Install(std::unique_ptr<VideoSystem> system) { installed() = std::move(system); }
