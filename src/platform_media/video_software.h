// The software video system: surfaces in system memory, a stated video-memory
// budget, and an enumeration that tests may replace (several drivers, devices
// without the hardware description, other mode lists).
#pragma once
#include "platform_media/video.h"

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct VideoDeviceSpec {
    bool hasGuid = true;
    VideoGuid guid;
    std::string name;
    std::string description;
    Video3DCaps hardware; // flags 0: the device is emulated only
    Video3DCaps emulation;
    std::vector<VideoPixelFormat> zBufferFormats;
    std::vector<VideoPixelFormat> textureFormats;
};

struct VideoDriverSpec {
    bool primary = true; // enumerated without a GUID
    VideoGuid guid;
    std::string name;
    std::string description;
    std::string identifier; // the adapter's own description
    VideoDriverCaps hardware;
    VideoDriverCaps emulation;
    std::vector<VideoSurfaceDesc> modes; // in enumeration order, repeats allowed
    std::vector<VideoDeviceSpec> devices;
    uint32_t localVideoMemory = 0;    // bytes
    uint32_t nonLocalVideoMemory = 0; // bytes
};

struct VideoEnumeration {
    std::vector<VideoDriverSpec> drivers;
};

// The stable name under which the software 3D device is stored in the settings.
extern const char VIDEO_SOFTWARE_DEVICE_NAME[];
// Video memory of the default driver: 64 MiB local, 64 MiB non-local.
constexpr uint32_t VIDEO_DEFAULT_LOCAL_MEMORY = 64u << 20;
constexpr uint32_t VIDEO_DEFAULT_NONLOCAL_MEMORY = 64u << 20;

// A display mode of the enumeration.
VideoSurfaceDesc video_ModeDesc(uint32_t width, uint32_t height, uint32_t bitCount, uint32_t refreshRate = 60);
// One driver with the software 3D device, modes of 16 (565) and 32 bits at the
// usual sizes plus the desktop size (0 x 0: none added).
VideoEnumeration video_DefaultEnumeration(uint32_t desktopWidth, uint32_t desktopHeight);

// Logs every call of the system and its objects as one text line each
// ("Flip wait novsync", "Blt back colorfill 0x0"), and can make chosen calls
// fail: each queued result is returned once by the next call of that name.
class VideoRecorder {
public:
    std::vector<std::string> calls;
    std::map<std::string, std::deque<VideoResult>> failures;
    bool recording = true;

    void FailNext(const std::string& call, VideoResult result) { failures[call].push_back(result); }
    // Lines starting with the prefix (a call name), in order.
    std::vector<std::string> Matching(const std::string& prefix) const;
    void Clear() { calls.clear(); }
};

class SoftwareVideoSystem : public VideoSystem {
public:
    SoftwareVideoSystem(VideoEnumeration enumeration, VideoPresenter* presenter);
    ~SoftwareVideoSystem() override;

    VideoResult EnumerateDrivers(VideoDriverCallback callback, void* context) override;
    VideoResult CreateDisplay(const VideoGuid* driver, VideoDisplay** out) override;
    void SetPresentation(bool fullScreen, uint32_t windowWidth, uint32_t windowHeight) override;
    void SetPresenter(VideoPresenter* presenter) override;

    // Null stops recording.
    void SetRecorder(VideoRecorder* recorder);
    void LoseSurfaces() override;
    // Every Restore gives this result while it is not VIDEO_OK (the surfaces stay lost).
    void SetRestoreResult(VideoResult result);
    // The number of threads the 3D devices draw with, as a setting chooses
    // it (0: one per core); VRAX2_RASTER_THREADS, when set, wins.
    void SetRasterThreads(int32_t threads) override;
    int32_t RasterThreads() const;
    // Live objects (surfaces, displays, devices, viewports) for leak checks.
    uint32_t LiveObjects() const;
    // The number a texture interface goes by in the call log ("SetTexture 0 #3"):
    // texture interfaces are counted from 1 in the order they are made.
    static uint32_t TextureNumber(VideoTexture* texture);

    struct State;

private:
    std::shared_ptr<State> m_state;
};
