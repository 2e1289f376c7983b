// The software video system: the drivers it offers, the displays it opens
// and what tests set on it. Its displays, devices and surfaces live in
// video_software_display.cpp, video_software_device.cpp and
// video_software_surface.cpp.
#include "platform_media/video_software_detail.h"

#include <algorithm>
#include <cstring>

using namespace video_software_detail;

// Offers software display drivers and opens displays on them. A VideoEnumeration, either the
// default built here or a caller's own, describes drivers, modes and devices; EnumerateDrivers
// reports from it and CreateDisplay hands the matching entry to a new display. The system and its
// displays share one State, which holds the enumeration, presenter, recorder and draw threads.
// Calls that begin with State::Enter can be logged or made to fail; the plain setters write
// straight to State.
const char VIDEO_SOFTWARE_DEVICE_NAME[] = "Software 3D Device";

VideoSurfaceDesc video_ModeDesc(uint32_t width, uint32_t height, uint32_t bitCount, uint32_t refreshRate)
{
    VideoSurfaceDesc d;
    d.flags = VIDEO_SD_WIDTH | VIDEO_SD_HEIGHT | VIDEO_SD_PITCH | VIDEO_SD_PIXELFORMAT | VIDEO_SD_REFRESHRATE;
    d.width = width;
    d.height = height;
    // Rows are packed here: 640 pixels at 16 bits give 1280 bytes. Surfaces round their own pitch
    // up to 8 bytes, so the two can differ.
    d.pitch = int32_t(width * (bitCount / 8));
    d.refreshRate = refreshRate;
    switch (bitCount) {
    case 16: d.format = video_FormatRGB565(); break;
    case 24:
        d.format = video_FormatXRGB8888();
        // Keeps the channel layout of the 32-bit format and changes only the pixel size.
        d.format.bitCount = 24;
        break;
    case 32: d.format = video_FormatXRGB8888(); break;
    default:
        d.format.flags = VIDEO_PF_RGB | VIDEO_PF_PALETTEINDEXED8;
        d.format.bitCount = bitCount;
        break;
    }
    return d;
}

VideoEnumeration video_DefaultEnumeration(uint32_t desktopWidth, uint32_t desktopHeight)
{
    static const uint32_t sizes[][2] = {{640, 480},  {800, 600},   {1024, 768}, {1152, 864},
                                        {1280, 960}, {1280, 1024}, {1600, 1200}};
    VideoDriverSpec driver;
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
    // A zero desktop side adds nothing, and a listed size is not repeated: 1024 x 768 leaves 14
    // modes, while 1920 x 1080 is appended last and makes 16.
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
    // Nonzero marks the device as having a hardware description; 0 would make it emulated only.
    device.hardware.flags = 1;
    device.hardware.textureCaps = VIDEO_TEXCAPS_PERSPECTIVE | VIDEO_TEXCAPS_POW2 | VIDEO_TEXCAPS_ALPHA;
    device.hardware.minTextureWidth = 1;
    device.hardware.minTextureHeight = 1;
    device.hardware.maxTextureWidth = 2048;
    device.hardware.maxTextureHeight = 2048;
    device.zBufferFormats = {video_FormatZ(16, 0), video_FormatZ(24, 0)};
    device.textureFormats = {video_FormatRGB565(), video_FormatRGB555(), video_FormatARGB1555(), video_FormatARGB4444(),
                             video_FormatARGB8888()};
    // This copies the device, so it must be complete by now; the same holds for the driver pushed
    // below.
    driver.devices.push_back(device);

    VideoEnumeration e;
    e.drivers.push_back(driver);
    return e;
}

// The presenter is not owned: it must stay alive until it is replaced or this system is destroyed.
SoftwareVideoSystem::SoftwareVideoSystem(VideoEnumeration enumeration, VideoPresenter* presenter)
    : m_state(std::make_shared<State>())
{
    m_state->enumeration = std::move(enumeration);
    m_state->presenter = presenter;
}

SoftwareVideoSystem::~SoftwareVideoSystem()
{
    // Displays hold the shared state too and may outlive the system, so the borrowed pointers are
    // cleared to keep them from reaching a recorder or presenter that is gone.
    m_state->recorder = nullptr;
    m_state->presenter = nullptr;
}

VideoResult SoftwareVideoSystem::EnumerateDrivers(VideoDriverCallback callback, void* context)
{
    // Entering comes before the argument check, so even a call with a null callback is logged and
    // uses up a queued failure.
    if (VideoResult r = m_state->Enter("EnumerateDrivers"))
        return r;
    if (!callback)
        return VIDEO_ERR_INVALIDPARAMS;
    for (const VideoDriverSpec& s : m_state->enumeration.drivers) {
        VideoDriverDesc d;
        // A null guid stands for the primary driver, and CreateDisplay accepts it back as such.
        // Otherwise the pointer refers into the enumeration, not to a copy.
        d.guid = s.primary ? nullptr : &s.guid;
        d.name = s.name;
        d.description = s.description;
        // A callback that returns false ends the listing early, which still counts as success.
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
        // A null guid matches only a primary driver, and a given guid only a non-primary one, even
        // if a primary entry holds the same bytes. The first match wins.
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
    // MarkLost must not add or remove entries of this list while the loop walks it.
    for (SwSurface* s : m_state->surfaces)
        s->MarkLost();
}

void SoftwareVideoSystem::SetRestoreResult(VideoResult result) { m_state->restoreResult = result; }

uint32_t SoftwareVideoSystem::LiveObjects() const { return m_state->live; }

void SoftwareVideoSystem::SetRasterThreads(int32_t threads)
{
    // Stored before refitting because FitThreads reads it, and kept so that a later refit for
    // another frame size still honours the setting.
    m_state->chosenThreads = threads;
    m_state->FitThreads();
}

// Gives the count in use, not the setting: after a setting of 0 it is the number chosen.
int32_t SoftwareVideoSystem::RasterThreads() const { return m_state->tiles.threads(); }

uint32_t SoftwareVideoSystem::TextureNumber(VideoTexture* texture)
{
    // The cast requires a texture made by this software system. Real numbers start at 1, so 0 can
    // only mean null.
    return texture ? static_cast<SwTexture*>(texture)->Serial() : 0;
}
