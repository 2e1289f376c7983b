// The software video system: the drivers it offers, the displays it opens
// and what tests set on it. Its displays, devices and surfaces live in
// video_software_display.cpp, video_software_device.cpp and
// video_software_surface.cpp.
#include "platform/video_software_detail.h"

#include <algorithm>
#include <cstring>

using namespace video_software_detail;

const char VIDEO_SOFTWARE_DEVICE_NAME[] = "Software 3D Device";

// The state is shared with the displays created from it. The presenter is only pointed to and must
// outlive its use here.
SoftwareVideoSystem::SoftwareVideoSystem(VideoEnumeration enumeration, VideoPresenter* presenter)
    : m_state(std::make_shared<State>())
{
    m_state->enumeration = std::move(enumeration);
    m_state->presenter = presenter;
}

// The state can outlive this object while something else shares it, so the pointers to the
// caller's recorder and presenter are cleared, not left dangling.
SoftwareVideoSystem::~SoftwareVideoSystem()
{
    m_state->recorder = nullptr;
    m_state->presenter = nullptr;
}

VideoResult SoftwareVideoSystem::EnumerateDrivers(VideoDriverCallback callback, void* context)
{
    // Any result other than zero from Enter() is handed straight back, before the arguments are
    // looked at.
    if (VideoResult r = m_state->Enter("EnumerateDrivers"))
        return r;
    if (!callback)
        return VIDEO_ERR_INVALIDPARAMS;
    for (const VideoDriverSpec& s : m_state->enumeration.drivers) {
        VideoDriverDesc d;
        // The primary driver is announced with a null GUID, the same value that selects it in
        // CreateDisplay(). For the others the pointer leads into the stored enumeration.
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
        // A null GUID matches only a primary driver, and a primary driver is not found by its
        // GUID. The first match wins.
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
    // The cast is unchecked: the texture must be one of this system's own. 0 stands for no
    // texture.
    return texture ? static_cast<SwTexture*>(texture)->Serial() : 0;
}
