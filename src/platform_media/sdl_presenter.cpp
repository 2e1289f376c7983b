/*
 * Shows a frame in the window, setting the display mode again only when the wanted size or
 * full-screen choice differs from the last one set, and counts each attempt as a present or a
 * failure.
 */
#include "platform_media/sdl_presenter.h"

#include "platform_media/window.h"

namespace platform {

void WindowPresenter::Present(const VideoFrame& frame)
{
    if (!frame.pixels || !window_Exists()) {
        ++failures;
        return;
    }
    // The window size counts only outside full screen, and each zero side falls back to the
    // frame's: a windowed 640x480 frame with windowWidth 1280 and windowHeight 0 gives 1280x480.
    const uint32_t width = frame.fullScreen || !frame.windowWidth ? frame.width : frame.windowWidth;
    const uint32_t height = frame.fullScreen || !frame.windowHeight ? frame.height : frame.windowHeight;
    if (!m_modeSet || m_fullScreen != frame.fullScreen || m_width != width || m_height != height) {
        window_SetDisplayMode(static_cast<int32_t>(width), static_cast<int32_t>(height), frame.fullScreen ? 1 : 0);
        m_modeSet = true;
        m_fullScreen = frame.fullScreen;
        m_width = width;
        m_height = height;
    }
    window_SetVSync(frame.waitForVSync ? 1 : 0);
    const VideoPixelFormat& f = frame.format;
    if (window_PresentMasks(frame.pixels, frame.pitch, static_cast<int32_t>(frame.width),
                            static_cast<int32_t>(frame.height), static_cast<int32_t>(f.bitCount), f.redMask,
                            f.greenMask, f.blueMask, f.alphaMask))
        ++presents;
    else
        ++failures;
}

void WindowPresenter::RestoreMode()
{
    window_LeaveFullScreen();
    // Makes the next Present set the mode again, even for an unchanged size.
    m_modeSet = false;
}

} // namespace platform
