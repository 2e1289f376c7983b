// What the next flip shows anew. A caller that keeps its frames (the idle
// main menu) knows the back buffer differs from the frame shown last only
// where it drew again; said here, the flip hands the window only that part
// (platform_media/window_changed.h).
#pragma once
#include "platform_media/video.h"

namespace platform {

// `back` (the back buffer of a flipping chain) differs from the frame shown
// last only inside `changed` (an empty rectangle: not at all). The word holds
// for the next flip of its chain, and only when nothing drew on, locked or
// blitted to `back` since; any other flip forgets it.
void video_NextFlipChanged(VideoSurface* back, const VideoRect& changed);

} // namespace platform
