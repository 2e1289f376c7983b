// Shows the video service's flipped front buffers in the game window, sized
// to the display mode, full screen or as a window as the player wishes.
#pragma once
#include "platform_media/video.h"

namespace platform {

class WindowPresenter : public VideoPresenter {
public:
    void Present(const VideoFrame& frame) override;
    void RestoreMode() override;

    uint32_t presents = 0;
    uint32_t failures = 0;

private:
    bool m_modeSet = false;
    bool m_fullScreen = false;
    uint32_t m_width = 0, m_height = 0;
};

} // namespace platform
