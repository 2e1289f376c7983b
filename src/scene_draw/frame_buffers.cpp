// The frame's working memory, allocated once when the engine starts so no
// frame allocates: the polygon buffer, the vertex buffer and colour cache
// of one level of detail, the light lists and the frame record's lists.
#include "foundation/error_reporter.h"
#include "foundation/memory.h"
#include "platform/heap.h"
#include "scene/cameras.h"
#include "scene_draw/frame_detail.h"

#include <cmath>
#include <cstring>

namespace {

// Static storage starts zeroed, so every buffer pointer is null before the first allocation, and
// the free-before-allocate step in each function below then finds nothing to release.
GE_FRAME_STATE g_frameBuffersFrame;

// Capacities of the lists of words 10 to 25 and 33 to 40.
const uint32_t kEdgeCapacity[8] = {250, 150, GE_FRAME_SORTED_HEADS, 250, 250, 150, 250, 150};
// Entry i belongs to word 33 + 2i, as entry i of the row above belongs to word 10 + 2i. A texture
// number used as an index must stay below the capacity: 250 in the world lists, 150 in the object
// lists.
const uint32_t kInsideCapacity[4] = {250, 150, 250, 150};

// Takes the pointer by reference so the owner's copy becomes null, which makes a second release do
// nothing.
template <typename T>
void frameBuffersRelease(T*& block)
{
    if (block)
        mem_Free(block);
    block = nullptr;
}

// Drops the old block first, so calling an allocator again does not leak. On failure the pointer
// stays null and the result is 0. The contents are not cleared here; callers that depend on zeroes
// clear them.
template <typename T>
uint32_t frameBuffersAllocate(T*& block, uint32_t bytes, int32_t alignment)
{
    frameBuffersRelease(block);
    block = static_cast<T*>(mem_Alloc(nullptr, bytes, alignment));
    return block != nullptr;
}

bool listAlloc(GE_FRAME_LIST& list, uint32_t capacity)
{
    // Set before the allocation, so a failed list has a capacity but null heads. Readers must
    // therefore test heads, not capacity.
    list.capacity = capacity;
    if (!frameBuffersAllocate(list.heads, capacity * uint32_t(sizeof(GE_POLYGON*)), 1))
        return false;
    // A null head means an empty chain, so the heads must be zero before the first polygon is
    // linked: ge_Link copies the old head into the new polygon's link.
    std::memset(list.heads, 0, capacity * sizeof(GE_POLYGON*));
    return true;
}

void listFree(GE_FRAME_LIST& list)
{
    frameBuffersRelease(list.heads);
    list.capacity = 0;
}

} // namespace

GE_FRAME_STATE& ge_FrameState() { return g_frameBuffersFrame; }
GE_FRAME* ge_FrameGet() { return &g_frameBuffersFrame.frame; }
// The pointer difference counts whole polygons, not bytes. Without a buffer the count is 0.
uint32_t ge_FramePolygonCount() { return g_frameBuffersFrame.polygons ? uint32_t(g_frameBuffersFrame.write - g_frameBuffersFrame.polygons) : 0; }

// Words count from 1 and the arrays from 0: word 9 gives edge[8], word 26 gives inside[0] and word
// 32 gives inside[6].
GE_POLYGON** ge_FrameHead(GE_FRAME* frame, uint32_t word)
{
    if (word >= 1 && word <= 9)
        return &frame->edge[word - 1];
    if (word >= 26 && word <= 32)
        return &frame->inside[word - 26];
    return nullptr;
}

// A list takes two words, capacity then heads, and only the first is accepted. Word 14 gives
// edgeLists[2], the depth-sorted list; word 15 gives null. The second block starts at an odd word,
// so word 37 gives insideLists[2].
GE_FRAME_LIST* ge_FrameList(GE_FRAME* frame, uint32_t word)
{
    if (word >= 10 && word <= 24 && word % 2 == 0)
        return &frame->edgeLists[(word - 10) / 2];
    if (word >= 33 && word <= 39 && word % 2 == 1)
        return &frame->insideLists[(word - 33) / 2];
    return nullptr;
}

// Stops at the first list that fails and leaves the earlier ones allocated. ge_FrameListsFree
// releases such a partial set, since listFree accepts null heads.
uint32_t ge_FrameListsAlloc()
{
    GE_FRAME& f = g_frameBuffersFrame.frame;
    std::memset(f.edge, 0, sizeof f.edge);
    for (uint32_t i = 0; i < 8; ++i)
        if (!listAlloc(f.edgeLists[i], kEdgeCapacity[i]))
            return 0;
    for (uint32_t i = 0; i < 4; ++i)
        if (!listAlloc(f.insideLists[i], kInsideCapacity[i]))
            return 0;
    std::memset(f.inside, 0, sizeof f.inside);
    return 1;
}

uint32_t ge_FrameListsFree()
{
    GE_FRAME& f = g_frameBuffersFrame.frame;
    for (GE_FRAME_LIST& l : f.edgeLists)
        listFree(l);
    for (GE_FRAME_LIST& l : f.insideLists)
        listFree(l);
    std::memset(f.edge, 0, sizeof f.edge);
    std::memset(f.inside, 0, sizeof f.inside);
    return 1;
}

// The polygon room is sized for the busiest race frame (6.4 MB); a menu's
// turning car fills a sliver of it. Its own mapping makes only the pages a
// frame has written memory.
constexpr size_t kPolygonBytes = size_t(GE_FRAME_MAX_POLYGONS) * sizeof(GE_POLYGON);

// The size passed here must be the one used for mapping, hence the shared constant. With write and
// end both null, ge_FrameRoom sees a difference of 0 and refuses any polygon.
uint32_t ge_PolygonBufferFree()
{
    platform::heap_UnmapPages(g_frameBuffersFrame.polygons, kPolygonBytes);
    g_frameBuffersFrame.polygons = nullptr;
    g_frameBuffersFrame.write = g_frameBuffersFrame.end = nullptr;
    return 1;
}

uint32_t ge_PolygonBufferAlloc()
{
    ge_PolygonBufferFree();
    g_frameBuffersFrame.polygons = static_cast<GE_POLYGON*>(platform::heap_MapPages(kPolygonBytes));
    if (!g_frameBuffersFrame.polygons) {
        LOG_ERROR("Couldn't allocate memory");
        return 0;
    }
    g_frameBuffersFrame.write = g_frameBuffersFrame.polygons;
    // One past the last polygon. With 49,999 polygons written, ge_FrameRoom still grants one but
    // not two.
    g_frameBuffersFrame.end = g_frameBuffersFrame.polygons + GE_FRAME_MAX_POLYGONS;
    return 1;
}

uint32_t ge_VertexBufferAlloc()
{
    return frameBuffersAllocate(g_frameBuffersFrame.vertices, GE_FRAME_MAX_VERTICES * uint32_t(sizeof(GE_VERTEX)), 32);
}

uint32_t ge_VertexBufferFree()
{
    frameBuffersRelease(g_frameBuffersFrame.vertices);
    return 1;
}

// Both blocks are tried even if the first fails, and the result is 1 only when both exist. A block
// left from a half failure is released by ge_ColourCacheFree.
uint32_t ge_ColourCacheAlloc()
{
    // The second vertex buffer has no pass that reads it; it is kept with the
    // cache so the engine's memory is what the game always had.
    const uint32_t colours = frameBuffersAllocate(g_frameBuffersFrame.colours, GE_FRAME_MAX_VERTICES * 4, 32);
    const uint32_t second = frameBuffersAllocate(g_frameBuffersFrame.secondVertices, 32000, 32);
    return colours && second;
}

uint32_t ge_ColourCacheFree()
{
    frameBuffersRelease(g_frameBuffersFrame.colours);
    frameBuffersRelease(g_frameBuffersFrame.secondVertices);
    return 1;
}

uint32_t ge_LightListsAlloc()
{
    const uint32_t bytes = GE_FRAME_MAX_LIGHTS * uint32_t(sizeof(GE_LIGHT*));
    const uint32_t a = frameBuffersAllocate(g_frameBuffersFrame.listA, bytes, 1);
    const uint32_t b = frameBuffersAllocate(g_frameBuffersFrame.listB, bytes, 1);
    const uint32_t o = frameBuffersAllocate(g_frameBuffersFrame.objectLights, bytes, 1);
    // The new arrays hold no valid entries, so the counts must return to 0 with them; only the
    // counts tell how much of each list may be read.
    g_frameBuffersFrame.countA = g_frameBuffersFrame.countB = g_frameBuffersFrame.objectLightCount = 0;
    return a && b && o;
}

uint32_t ge_LightListsFree()
{
    frameBuffersRelease(g_frameBuffersFrame.listA);
    frameBuffersRelease(g_frameBuffersFrame.listB);
    frameBuffersRelease(g_frameBuffersFrame.objectLights);
    g_frameBuffersFrame.countA = g_frameBuffersFrame.countB = g_frameBuffersFrame.objectLightCount = 0;
    return 1;
}

// Heads and write position must be reset together: a surviving head would lead into polygons that
// the next frame overwrites. The old polygon data is left in place, merely unreachable.
void ge_FrameReset(GE_FRAME_STATE& f)
{
    GE_FRAME& r = f.frame;
    std::memset(r.edge, 0, sizeof r.edge);
    std::memset(r.inside, 0, sizeof r.inside);
    for (GE_FRAME_LIST& l : r.edgeLists)
        if (l.heads)
            std::memset(l.heads, 0, l.capacity * sizeof(GE_POLYGON*));
    for (GE_FRAME_LIST& l : r.insideLists)
        if (l.heads)
            std::memset(l.heads, 0, l.capacity * sizeof(GE_POLYGON*));
    f.write = f.polygons;
}

// Near and far must be nonzero because their reciprocals are stored. Zoom is folded into both
// scales, so a zoom of 2 doubles them.
void ge_FrameTakeProjection(GE_FRAME_STATE& f, const GE_CAMERA* camera)
{
    const GE_VIEWPORT* v = ge_ViewportGetState();
    f.nearClip = camera->nearClip;
    f.invNear = 1.0f / camera->nearClip;
    f.farClip = camera->farClip;
    f.invFar = 1.0f / camera->farClip;
    f.scaleX = v->scaleX * camera->zoom;
    f.scaleY = v->scaleY * camera->zoom;
    f.centreX = v->centreX;
    f.centreY = v->centreY;
    f.left = v->left;
    f.top = v->top;
    f.right = v->right;
    f.bottom = v->bottom;
}

// Depths 0.2, 0.3 and 0.4 average 0.3, and 0.7 x 199 = 139.3 gives head 139. A mean of 0 gives
// 199, the nearest head.
uint32_t ge_SortedIndex(const float depth[3])
{
    float d = (depth[0] + depth[1] + depth[2]) / 3.0f;
    // Triangles reaching beyond the far distance share head 0 instead of producing a negative
    // index.
    if (d > 1.0f)
        d = 1.0f;
    const long i = lrintf((1.0f - d) * float(GE_FRAME_SORTED_HEADS - 1));
    return i < 0 ? 0 : i > long(GE_FRAME_SORTED_HEADS - 1) ? GE_FRAME_SORTED_HEADS - 1 : uint32_t(i);
}
