// The screen-space quad the effect engines (particles, skidmarks, sprites)
// hand the 3D passes: already transformed and lit, so the passes only set
// states by its kind and draw it as two triangles (0, 1, 2 and 0, 2, 3).
#pragma once
#include "platform_media/video.h"

#include <cstdint>

struct GD_PRIMQUAD {
    uint32_t kind;         // draw mode: the pass chooses the blending by it
    VideoTexture* texture; // null: untextured
    VideoTLVertex vertices[4];
};

// Every effect primitive buffer holds this many quads, whatever their size.
constexpr uint32_t GD_PRIMQUAD_BUFFER_COUNT = 1000;
