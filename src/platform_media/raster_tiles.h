// The rasterizer on several threads. Draw calls are set up at once on the
// calling thread, and their triangles sorted into bands of whole rows across
// the screen; finish() then draws the bands on a pool of threads. Each pixel
// belongs to one band, a band is drawn by one thread, and within a band
// everything is drawn in the order it was queued, so blending, depth and fog
// come out with the very same bits as draw() gives on one thread.
//
// The bands span whole rows because the span routines start their colour
// steps at a span's left end: cutting a span in two would change the last
// bit of some colours.
//
// Everything a queued call refers to (target and depth memory, textures)
// must stay as it is until finish() returns; vertices and indices are read
// at once.
#pragma once
#include "platform_media/raster.h"

#include <memory>

namespace raster {

// The number of threads to draw with: VRAX2_RASTER_THREADS when it holds a
// number from 1 to 256, else chosen when it is 1 or more (a setting), else
// one per processor core the program may run on.
int32_t chooseThreads(int32_t chosen = 0);

// The processor cores the calling thread may run on (at least 1).
int32_t usableCores();

// Those of them the rest of the machine leaves free: the usable cores less
// their share of the load (the last minute's average, spread evenly over the
// machine's cores), at least 1.
int32_t freeCores();

// The number of threads for frames of width x height pixels: as
// chooseThreads() when VRAX2_RASTER_THREADS or `chosen` names one, else one
// for every RASTER_PIXELS_PER_THREAD pixels (a smaller frame costs more in
// the threads' waits and the bands' repeated work than they save), at most
// the free cores, at least 1.
constexpr int32_t RASTER_PIXELS_PER_THREAD = 384 * 1024;
int32_t chooseThreadsForFrame(int32_t width, int32_t height, int32_t chosen = 0);

class TiledRenderer {
public:
    // The number of threads (at most 256), or 0 for chooseThreads(); with
    // one thread every call draws at once, the same way draw() does.
    explicit TiledRenderer(int32_t threads = 0);
    ~TiledRenderer();
    TiledRenderer(const TiledRenderer&) = delete;
    TiledRenderer& operator=(const TiledRenderer&) = delete;

    // Finishes what is queued, then draws with that many threads (0 as
    // for the constructor).
    void setThreads(int32_t threads);
    int32_t threads() const;
    // Rows in a band (1 or more), for tests that cut triangles into many
    // bands; by default about 16, as many bands for each thread. Finishes
    // what is queued.
    void setBandRows(int32_t rows);

    // As draw(), clearColour() and clearDepth(), queued.
    void draw(const Target& target, const DepthBuffer* depth, const State& state, Primitive primitive,
              const Vertex* vertices, size_t count, const uint16_t* indices = nullptr, size_t indexCount = 0);
    void clearColour(const Target& target, const Rect& rect, uint32_t argb);
    void clearDepth(const Target& target, const DepthBuffer& depth, const Rect& rect, float z);

    // Draws everything queued and returns when it is all in memory.
    void finish();
    // True when nothing is queued.
    bool idle() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

namespace detail {
// The pauses a band waits for a chunk of triangles another thread is
// setting up before it sets them up itself (0: at once; below 0: every band
// sets up every chunk it meets itself), for tests that make the bands take
// that way; returns the previous count.
int32_t setSetUpPatience(int32_t pauses);
} // namespace detail

} // namespace raster
