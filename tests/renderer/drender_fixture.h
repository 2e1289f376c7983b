// A device layer over a software video system with a chosen enumeration and a
// recorder; tear-down shuts the layer down and checks that nothing is left.
#pragma once
#include "foundation/memory.h"
#include "platform_media/video_software.h"
#include "renderer/drender.h"
#include "shell/window_handle.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

inline VideoDeviceSpec testDevice(const char* name, bool hardware, uint8_t id,
                                  std::vector<VideoPixelFormat> zFormats = {video_FormatZ(16, 0), video_FormatZ(24, 0)})
{
    VideoDeviceSpec d = video_DefaultEnumeration(0, 0).drivers[0].devices[0];
    d.name = name;
    d.description = name;
    d.guid.bytes[0] = id;
    d.hardware.flags = hardware ? 1 : 0;
    d.emulation = d.hardware;
    d.emulation.flags = 1;
    d.zBufferFormats = std::move(zFormats);
    return d;
}

inline VideoDriverSpec testDriver(const char* description, bool primary, uint8_t id,
                                  std::vector<VideoSurfaceDesc> modes, std::vector<VideoDeviceSpec> devices)
{
    VideoDriverSpec d = video_DefaultEnumeration(0, 0).drivers[0];
    d.primary = primary;
    d.guid.bytes[0] = id;
    d.description = description;
    d.identifier.clear();
    d.modes = std::move(modes);
    d.devices = std::move(devices);
    return d;
}

class DRenderTest : public ::testing::Test {
protected:
    void SetUp() override { Install(video_DefaultEnumeration(0, 0)); }

    void Install(VideoEnumeration e)
    {
        drender_Exit();
        auto s = std::make_unique<SoftwareVideoSystem>(std::move(e), &presenter);
        system = s.get();
        system->SetRecorder(&recorder);
        video_Install(std::move(s));
    }

    void InstallDrivers(std::vector<VideoDriverSpec> drivers)
    {
        VideoEnumeration e;
        e.drivers = std::move(drivers);
        Install(std::move(e));
    }

    // Start-up into a display mode, as the shell does it.
    void Start(uint32_t width = 640, uint32_t height = 480, uint32_t flags = 0x16)
    {
        ASSERT_EQ(drender_Init(nullptr, 0), 1);
        ASSERT_EQ(drender_InitDisplayMode(width, height, flags), 1);
    }

    // The pixel format of the z-buffer attached to the back buffer.
    static VideoPixelFormat AttachedZFormat()
    {
        VideoSurface* back = nullptr;
        VideoSurface* z = nullptr;
        VideoSurfaceDesc d;
        EXPECT_EQ(drender_GetBackBuffer(&back), 1);
        if (back && back->GetAttachedSurface(VIDEO_CAPS_ZBUFFER, &z) == VIDEO_OK) {
            z->GetSurfaceDesc(&d);
            z->Release();
        }
        return d.format;
    }

    void TearDown() override
    {
        drender_Exit();
        windows_ClearErrorMessage();
        EXPECT_EQ(system->LiveObjects(), 0u);
        EXPECT_EQ(mem_RootHead(), nullptr);
        video_Install(nullptr);
        mem_FreeAll();
    }

    static uint32_t ReadPixel(const DRENDER_SCREEN& s, uint32_t x, uint32_t y)
    {
        const uint8_t* p =
            static_cast<const uint8_t*>(s.pixels) + size_t(y) * size_t(s.pitch) + size_t(x) * (s.bitDepth / 8);
        uint32_t v = 0;
        std::memcpy(&v, p, s.bitDepth / 8);
        return v;
    }

    // The layer clears the list pointer it was given when it frees the list,
    // so the pointer lives as long as the fixture.
    DRENDER_DDRAWDEVICE* list = nullptr;
    LogCapture log;
    HeadlessPresenter presenter;
    VideoRecorder recorder;
    SoftwareVideoSystem* system = nullptr;
};
