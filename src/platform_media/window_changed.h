// What the next frame shown changes: a frame that differs from the one shown
// before it only inside a rectangle is uploaded to the window's texture
// there alone. Uploading the whole frame every frame at 60 a second costs an
// idle menu more than drawing what moved in it.
#pragma once
#include <cstdint>

namespace platform {

// The frame in `pixels` (its memory as the next present will hand it over)
// differs from the frame shown last only inside left..right, top..bottom
// (right and bottom excluded; an empty rectangle: not at all). It holds for
// the next present alone, and only when that present shows these pixels and
// nothing was shown since this call; anything else uploads the whole frame.
void window_NextFrameChanged(const void* pixels, int32_t left, int32_t top, int32_t right, int32_t bottom);

} // namespace platform
