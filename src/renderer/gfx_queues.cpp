// The 2D back end's primitive and line queues.
#include "foundation/error_reporter.h"
#include "foundation/memory.h"
#include "renderer/drender.h"
#include "renderer/gfx.h"
#include "renderer/gfx_texture.h"

#include <cstring>
#include <string>

namespace {

// One record carries both queues. Each strip in lines is a uint32_t point count followed by that
// many vertices, and lineBytes stays at or below GFX_LINE_BUFFER_BYTES.
struct Queues {
    uint32_t initiated;
    GFX_PRIMITIVE* primitives;
    uint32_t primitiveCount;
    uint8_t* lines;
    uint32_t lineBytes;    // bytes used
    // Strips of 5 and 2 points add 4 + 1 = 5 segments.
    uint32_t lineSegments; // points - 1 of every strip
    // A queue that stays full frame after frame is told once, not at every
    // refused primitive: a run that overflows each frame would fill the log.
    bool fullThisFrame;
    // Outlives the frame that set it: gfx_PrimitivesReset clears it only after a frame without an
    // overflow.
    bool fullReported;
};

Queues queues;

} // namespace

int gfx_InitPlatform()
{
    Queues& q = queues;
    if (q.initiated)
        return 1;
    // texture_Start below reads the texture rules from DRender, so DRender has to be up first.
    if (!drender_IsInitiated()) {
        LOG_WARNING("gfx_InitPlatform: DRender not initiated");
        return 0;
    }
    q.primitives = static_cast<GFX_PRIMITIVE*>(
        mem_Alloc(nullptr, GFX_MAX_PRIMITIVES * uint32_t(sizeof(GFX_PRIMITIVE)), alignof(GFX_PRIMITIVE)));
    if (!q.primitives) {
        LOG_ERROR("gfx_InitPlatform: Couldn't allocate memory for PrimitiveBuffer");
        return 0;
    }
    q.lines = static_cast<uint8_t*>(mem_Alloc(nullptr, GFX_LINE_BUFFER_BYTES, alignof(uint32_t)));
    if (!q.lines) {
        // Undoes the first allocation, so that a later call starts again from empty queues.
        mem_Free(q.primitives);
        q.primitives = nullptr;
        LOG_ERROR("gfx_InitPlatform: Couldn't allocate memory for LineBuffer");
        return 0;
    }
    q.primitiveCount = 0;
    q.lineBytes = 0;
    q.lineSegments = 0;
    q.fullThisFrame = q.fullReported = false;
    texture_Start();
    q.initiated = 1;
    return 1;
}

int gfx_ExitPlatform()
{
    Queues& q = queues;
    if (q.primitives)
        mem_Free(q.primitives);
    if (q.lines)
        mem_Free(q.lines);
    texture_FreeAll();
    // Drops the freed pointers and initiated together, so a second exit finds nothing to free.
    q = Queues();
    return 1;
}

int gfx_IsInitiated() { return queues.initiated ? 1 : 0; }

int gfx_DisplayPrimPlatform(const GFX_PRIMITIVE* primitive)
{
    Queues& q = queues;
    if (!primitive) {
        LOG_NULL_ARG();
        return 0;
    }
    if (!q.initiated) {
        LOG_ERROR("gfx_DisplayPrimPlatform: Gfx not initiated");
        return 0;
    }
    if (q.primitiveCount >= GFX_MAX_PRIMITIVES) {
        prim_Full("gfx_DisplayPlatform: Maximum number of primitives reached");
        return 0;
    }
    // Stored by value: the caller may reuse its primitive at once.
    q.primitives[q.primitiveCount++] = *primitive;
    return 1;
}

bool prim_LineQueue(const VideoTLVertex* vertices, uint32_t count, const char* caller)
{
    Queues& q = queues;
    if (!vertices || !caller) {
        LOG_NULL_ARG();
        return false;
    }
    if (!q.initiated) {
        LOG_ERROR((std::string(caller) + ": GFX not initiated").c_str());
        return false;
    }
    // One point makes no segment, and a count of 0 would wrap count - 1 below; neither is a
    // failure.
    if (count < 2)
        return true;
    // Worked out in 64 bits so that a huge count cannot wrap to a small size and pass the room
    // test.
    const uint64_t bytes = uint64_t(count) * sizeof(VideoTLVertex) + sizeof(uint32_t);
    if (bytes > GFX_LINE_BUFFER_BYTES - q.lineBytes) {
        LOG_INFO((std::string(caller) + ": LineBuffer Full.").c_str());
        return false;
    }
    uint8_t* at = q.lines + q.lineBytes;
    std::memcpy(at, &count, sizeof count);
    std::memcpy(at + sizeof count, vertices, size_t(count) * sizeof(VideoTLVertex));
    q.lineBytes += uint32_t(bytes);
    q.lineSegments += count - 1;
    return true;
}

int gfx_PrimitivesGet(uint32_t* count, GFX_PRIMITIVE** primitives)
{
    Queues& q = queues;
    if (!q.initiated || !count || !primitives)
        return 0;
    *count = q.primitiveCount;
    *primitives = q.primitives;
    return 1;
}

// Gives no byte size: a reader walks from strip to strip by the stored counts and stops when their
// segments add up to the total.
int gfx_LinesGet(uint32_t* segments, uint8_t** strips)
{
    Queues& q = queues;
    if (!q.initiated || !segments || !strips)
        return 0;
    *segments = q.lineSegments;
    *strips = q.lines;
    return 1;
}

int gfx_PrimitivesReset()
{
    Queues& q = queues;
    q.primitiveCount = 0;
    // A frame that had room for all it drew lets the next overflow be told.
    if (!q.fullThisFrame)
        q.fullReported = false;
    q.fullThisFrame = false;
    return 1;
}

// Overflows in frames 1 and 2 log once, in frame 1. If frame 3 has room, its reset clears
// fullReported, and an overflow in frame 4 is logged again.
void prim_Full(const char* message)
{
    Queues& q = queues;
    q.fullThisFrame = true;
    if (q.fullReported)
        return;
    q.fullReported = true;
    LOG_ERROR(message, " (told once while the queue stays full)");
}

int gfx_LinesReset()
{
    queues.lineBytes = 0;
    queues.lineSegments = 0;
    return 1;
}

uint32_t prim_Count() { return queues.primitiveCount; }

// Lets the caller write vertices straight into the buffer, past the room left for the count.
// Nothing is queued until prim_LineCommit, so another reserve or prim_LineQueue before it would
// use the same bytes.
VideoTLVertex* prim_LineReserve(uint32_t count, const char* caller)
{
    Queues& q = queues;
    const uint64_t bytes = uint64_t(count) * sizeof(VideoTLVertex) + sizeof(uint32_t);
    if (!q.initiated || bytes > GFX_LINE_BUFFER_BYTES - q.lineBytes) {
        LOG_INFO((std::string(caller) + ": LineBuffer Full.").c_str());
        return nullptr;
    }
    return reinterpret_cast<VideoTLVertex*>(q.lines + q.lineBytes + sizeof(uint32_t));
}

// Closes the strip begun by prim_LineReserve. The count may be smaller than the one reserved but
// not larger, since room is not tested again, and it must be at least 1 for count - 1 to hold.
void prim_LineCommit(uint32_t count)
{
    Queues& q = queues;
    std::memcpy(q.lines + q.lineBytes, &count, sizeof count);
    q.lineBytes += count * uint32_t(sizeof(VideoTLVertex)) + uint32_t(sizeof(uint32_t));
    q.lineSegments += count - 1;
}
