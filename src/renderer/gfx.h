// The 2D back end's two per-frame queues: four-cornered primitives and line
// strips, already in screen pixels as transformed vertices, which the 2D pass
// draws and empties each frame. Both buffers are allocated once at start.
#pragma once
#include "platform_media/video.h"

#include <cstdint>

// One queued four-cornered primitive. Corners in the order top-left,
// top-right, bottom-right, bottom-left (drawn as 0, 1, 2 and 0, 2, 3).
struct GFX_PRIMITIVE {
    uint32_t header;       // not written by the queueing calls
    uint32_t layer;        // 0..7, lower layers drawn first
    VideoTexture* texture; // null: untextured
    uint32_t blend;        // GFX_BLEND_*
    VideoTLVertex vertices[4];
};

enum : uint32_t {
    GFX_BLEND_OPAQUE = 0,
    GFX_BLEND_ALPHA = 1,
    GFX_BLEND_ADDITIVE = 2,
    GFX_MAX_LAYER = 7,
    GFX_MAX_PRIMITIVES = 1000,
    // Line strips back to back: a u32 point count, then that many vertices.
    GFX_LINE_BUFFER_BYTES = 32036,
};

int gfx_InitPlatform();
int gfx_ExitPlatform();
int gfx_IsInitiated();

// Appends a ready-made primitive (the layer is taken as it is).
int gfx_DisplayPrimPlatform(const GFX_PRIMITIVE* primitive);
// Appends one strip of count screen-space vertices; fewer than 2 queue
// nothing and succeed. When the strip does not fit, the caller's name goes
// into the "LineBuffer Full." note and the strip is dropped.
bool prim_LineQueue(const VideoTLVertex* vertices, uint32_t count, const char* caller);

// The frame's queues; 0 when the back end is not initiated.
int gfx_PrimitivesGet(uint32_t* count, GFX_PRIMITIVE** primitives);
int gfx_LinesGet(uint32_t* segments, uint8_t** strips);
int gfx_PrimitivesReset();
int gfx_LinesReset();
// Primitives queued this frame.
uint32_t prim_Count();
// A primitive refused for want of room: the message goes to the log once,
// and again only after a frame whose queue did not fill.
void prim_Full(const char* message);
// Room for one strip of count vertices at the end of the line queue, or null
// (the caller's "LineBuffer Full." note given); prim_LineCommit then takes the
// strip in once its vertices are written.
VideoTLVertex* prim_LineReserve(uint32_t count, const char* caller);
void prim_LineCommit(uint32_t count);
