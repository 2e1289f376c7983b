/*
 * Splits drawing into horizontal bands of rows so that several threads can draw without sharing a
 * row. With a thread pool, draw, clearColour and clearDepth only queue: each adds its records to
 * the shared lists and an entry to the bands it reaches. finish then hands one band at a time to a
 * worker and empties the queue. Entries in a band are replayed in the order queued, so later work
 * still covers earlier work. Targets are written as late as finish, so they must outlive it. With
 * one thread there is no pool and calls draw at once.
 */
#include "platform/raster_tiles.h"

#include "platform/raster_detail.h"
#include "platform/thread_pool.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace raster {

using namespace detail;

// The environment variable wins over the argument, but only when the whole text is a number from 1
// to 256: "8" is taken, while "8x", "0" and "300" fall through to the argument, then to the core
// count.
int32_t chooseThreads(int32_t chosen)
{
    if (const char* text = std::getenv("VRAX2_RASTER_THREADS")) {
        char* end = nullptr;
        const long n = std::strtol(text, &end, 10);
        if (end != text && *end == '\0' && n >= 1 && n <= 256)
            return static_cast<int32_t>(n);
    }
    if (chosen >= 1)
        return std::min(chosen, 256);
    // hardware_concurrency may return 0 when the count is unknown, which gives one thread.
    const unsigned cores = std::thread::hardware_concurrency();
    return cores >= 1 ? static_cast<int32_t>(std::min(cores, 256u)) : 1;
}

namespace {

constexpr int32_t kDefaultBandRows = 16;
// A band entry with this bit set names an operation; without it, a triangle.
constexpr uint32_t kOperationBit = 0x80000000u;

// Set up once and then read by each band the triangle reaches; pipeline is an index into
// Impl::pipelines, as pointers would break when that vector grows.
struct QueuedTriangle {
    SetUpTriangle setUp;
    uint32_t pipeline = 0;
};

// Whatever a band does besides drawing triangles.
struct Operation {
    enum class Kind : uint8_t { Primitives, ClearColour, ClearDepth } kind = Kind::Primitives;
    // Primitives: points or lines, drawn again in every band they reach
    // with the clip rectangle cut to the band, which picks the same pixels.
    uint32_t pipeline = 0;
    Primitive primitive = Primitive::PointList;
    // Offsets into the shared vertex and index lists, not pointers, since later draws may move
    // those lists.
    size_t firstVertex = 0, vertexCount = 0;
    size_t firstIndex = 0, indexCount = 0;
    bool indexed = false;
    // Clears.
    Target target;
    DepthBuffer depth;
    Rect rect;
    uint32_t argb = 0;
    float z = 0;
};

// What one thread keeps while it draws a band: a copy of the pipeline it
// is on, with its own fragment queue and the clip rectangle cut to the band.
struct Worker {
    Pipeline pipeline;
    FragmentQueue queue;
    // Index of the queued pipeline that the copy was made from; UINT32_MAX stands for none.
    uint32_t current = UINT32_MAX;
};

} // namespace

// The queue is also the sink that drawPrimitive fills: slot lends the next free record, keep
// queues it.
struct TiledRenderer::Impl final : TriangleSink {
    int32_t threadCount = 1;
    int32_t bandRows = kDefaultBandRows;
    std::unique_ptr<platform::ThreadPool> pool;
    std::vector<std::unique_ptr<Worker>> workers;

    std::vector<Pipeline> pipelines;
    std::vector<QueuedTriangle> triangles; // the first `used` are queued
    size_t used = 0;
    std::vector<Operation> operations;
    std::vector<Vertex> vertices;
    std::vector<uint16_t> indices;
    std::vector<std::vector<uint32_t>> bands; // entries in the order queued
    // Bands from this number on hold no entries, so finish need not look at them.
    int32_t bandsUsed = 0;
    uint32_t settingUp = 0; // the pipeline of the draw call being set up

    // Replaces the pool and the workers, so the queue has to be finished first. Workers exist only
    // with a pool, one for each thread number that work can be given.
    void start(int32_t threads)
    {
        threadCount = threads;
        pool = threads > 1 ? std::make_unique<platform::ThreadPool>(threads) : nullptr;
        workers.clear();
        if (pool)
            for (int32_t i = 0; i < threads; ++i)
                workers.push_back(std::make_unique<Worker>());
    }

    // The same record is lent again until keep counts it, so a triangle that is dropped after
    // set-up costs no space. The reference may dangle once a later call grows the vector.
    SetUpTriangle& slot() override
    {
        if (used == triangles.size())
            triangles.emplace_back();
        return triangles[used].setUp;
    }

    void keep() override
    {
        QueuedTriangle& t = triangles[used];
        t.pipeline = settingUp;
        addToBands(t.setUp.yStart, t.setUp.yEnd, static_cast<uint32_t>(used));
        ++used;
    }

    // Both rows are inclusive and must not be negative, as they become vector indices. With 16
    // rows to a band, rows 10 to 40 give bands 0 to 2; top > bottom adds nothing.
    void addToBands(int32_t top, int32_t bottom, uint32_t entry)
    {
        if (top > bottom)
            return;
        const int32_t first = top / bandRows, last = bottom / bandRows;
        if (last >= static_cast<int32_t>(bands.size()))
            bands.resize(static_cast<size_t>(last) + 1);
        bandsUsed = std::max(bandsUsed, last + 1);
        for (int32_t b = first; b <= last; ++b)
            bands[static_cast<size_t>(b)].push_back(entry);
    }

    void addOperation(const Operation& op, int32_t top, int32_t bottom)
    {
        operations.push_back(op);
        addToBands(top, bottom, static_cast<uint32_t>(operations.size() - 1) | kOperationBit);
    }

    // The worker's pipeline made the queued one, cut to the band.
    static void usePipeline(Worker& w, const std::vector<Pipeline>& pipelines, uint32_t index, int32_t top,
                            int32_t bottom)
    {
        // Consecutive entries of one draw call share the copy. This holds within one band only,
        // because the copy's clip rectangle is cut to it.
        if (w.current == index)
            return;
        w.pipeline = pipelines[index];
        // The copy must push to this worker's own queue, or threads would mix their fragments.
        w.pipeline.queue = &w.queue;
        w.pipeline.clipTop = std::max(w.pipeline.clipTop, top);
        w.pipeline.clipBottom = std::min(w.pipeline.clipBottom, bottom);
        w.current = index;
    }

    void drawBand(int32_t band, Worker& w)
    {
        // Band 2 of 16 rows covers rows 32 to 47, with bottom at 48.
        const int32_t top = band * bandRows, bottom = top + bandRows; // bottom exclusive
        // The worker may come from another band, or from an earlier finish whose pipeline numbers
        // meant other pipelines, so its copy can't be reused.
        w.current = UINT32_MAX;
        for (const uint32_t entry : bands[static_cast<size_t>(band)]) {
            if (!(entry & kOperationBit)) {
                const QueuedTriangle& t = triangles[entry];
                usePipeline(w, pipelines, t.pipeline, top, bottom);
                // drawRows is given the last row itself, hence the - 1.
                drawRows(w.pipeline, t.setUp, top, bottom - 1);
                continue;
            }
            const Operation& op = operations[entry & ~kOperationBit];
            Rect cut = op.rect;
            // Clears are cut to the band too; otherwise two threads would write the same rows, and
            // out of order with other entries.
            cut.top = std::max(cut.top, top);
            cut.bottom = std::min(cut.bottom, bottom);
            switch (op.kind) {
            case Operation::Kind::Primitives:
                usePipeline(w, pipelines, op.pipeline, top, bottom);
                // The pointers are formed only now, when the lists no longer grow. No sink is
                // passed, because this call draws instead of queueing.
                drawPrimitive(w.pipeline, op.primitive, vertices.data() + op.firstVertex, op.vertexCount,
                              op.indexed ? indices.data() + op.firstIndex : nullptr, op.indexCount, nullptr);
                break;
            case Operation::Kind::ClearColour: raster::clearColour(op.target, cut, op.argb); break;
            case Operation::Kind::ClearDepth: raster::clearDepth(op.target, op.depth, cut, op.z); break;
            }
        }
    }

    // Indexing workers by thread number keeps each Worker to one thread at a time, so drawBand
    // needs no lock.
    static void work(void* context, int32_t item, int32_t thread)
    {
        auto* self = static_cast<Impl*>(context);
        self->drawBand(item, *self->workers[static_cast<size_t>(thread)]);
    }

    void finish()
    {
        // The clearing below relies on run returning only after the bands are drawn. With no band
        // used, records that reached no row are simply dropped.
        if (bandsUsed > 0)
            pool->run(bandsUsed, work, this);
        for (int32_t b = 0; b < bandsUsed; ++b)
            bands[static_cast<size_t>(b)].clear();
        bandsUsed = 0;
        // The triangle records stay allocated and are overwritten by the next draws; the band
        // lists likewise keep their memory.
        used = 0;
        pipelines.clear();
        operations.clear();
        vertices.clear();
        indices.clear();
    }
};

namespace {
// A count asked for directly bypasses the environment variable; only 0 or less consults it.
int32_t threadsFor(int32_t asked) { return asked >= 1 ? std::min(asked, 256) : chooseThreads(); }
} // namespace

TiledRenderer::TiledRenderer(int32_t threads) : m(std::make_unique<Impl>()) { m->start(threadsFor(threads)); }

TiledRenderer::~TiledRenderer() { finish(); }

void TiledRenderer::setThreads(int32_t threads)
{
    // Queued work has to be drawn before start throws away the pool and workers that would draw
    // it.
    finish();
    const int32_t n = threadsFor(threads);
    if (n != m->threadCount)
        m->start(n);
}

int32_t TiledRenderer::threads() const { return m->threadCount; }

void TiledRenderer::setBandRows(int32_t rows)
{
    // Entries already queued were sorted by the old band height and would land on the wrong rows
    // under a new one.
    finish();
    // At least 1, since addToBands divides by it.
    m->bandRows = std::max(rows, 1);
}

void TiledRenderer::draw(const Target& target, const DepthBuffer* depth, const State& state, Primitive primitive,
                         const Vertex* vertices, size_t count, const uint16_t* indices, size_t indexCount)
{
    if (!m->pool) {
        drawNow(target, depth, state, primitive, vertices, count, indices, indexCount);
        return;
    }
    if (!vertices)
        return;
    Impl& q = *m;
    q.pipelines.emplace_back();
    // A pipeline that can't be set up is taken off again, so it leaves no trace in the queue.
    if (!setUpPipeline(q.pipelines.back(), target, depth, state)) {
        q.pipelines.pop_back();
        return;
    }
    const Pipeline& p = q.pipelines.back();
    const uint32_t index = static_cast<uint32_t>(q.pipelines.size() - 1);
    const bool triangles = primitive == Primitive::TriangleList || primitive == Primitive::TriangleStrip ||
                           primitive == Primitive::TriangleFan;
    if (triangles) {
        q.settingUp = index;
        // Triangles are set up here on the calling thread, through slot and keep; the threads
        // later only fill rows.
        drawPrimitive(p, primitive, vertices, count, indices, indexCount, &q);
        return;
    }
    Operation op;
    op.kind = Operation::Kind::Primitives;
    op.pipeline = index;
    op.primitive = primitive;
    // Taken before the insert: with 30 vertices queued, this draw starts at 30. Its indices are
    // stored unchanged, as they count from firstVertex.
    op.firstVertex = q.vertices.size();
    op.vertexCount = count;
    q.vertices.insert(q.vertices.end(), vertices, vertices + count);
    op.indexed = indices != nullptr;
    if (indices) {
        op.firstIndex = q.indices.size();
        op.indexCount = indexCount;
        q.indices.insert(q.indices.end(), indices, indices + indexCount);
    }
    // Points and lines go to every band of the clip rectangle, without working out which rows they
    // touch. clipBottom is exclusive, addToBands wants the last row.
    q.addOperation(op, p.clipTop, p.clipBottom - 1);
}

namespace {

// The rows of a rectangle inside the target, or top > bottom for none.
void rowsOf(const Target& target, const Rect& rect, int32_t& top, int32_t& bottom)
{
    // A rectangle from row -5 to 40 on a target 30 rows high gives 0 to 29. One that misses
    // sideways is forced to top > bottom, which addToBands skips.
    top = std::max(rect.top, 0);
    bottom = std::min(rect.bottom, target.height) - 1;
    if (rect.left >= rect.right || std::max(rect.left, 0) >= target.width || rect.right <= 0)
        bottom = top - 1;
}

} // namespace

void TiledRenderer::clearColour(const Target& target, const Rect& rect, uint32_t argb)
{
    if (!m->pool) {
        raster::clearColour(target, rect, argb);
        return;
    }
    Operation op;
    op.kind = Operation::Kind::ClearColour;
    op.target = target;
    op.rect = rect;
    op.argb = argb;
    int32_t top, bottom;
    rowsOf(target, rect, top, bottom);
    m->addOperation(op, top, bottom);
}

void TiledRenderer::clearDepth(const Target& target, const DepthBuffer& depth, const Rect& rect, float z)
{
    if (!m->pool) {
        raster::clearDepth(target, depth, rect, z);
        return;
    }
    Operation op;
    op.kind = Operation::Kind::ClearDepth;
    op.target = target;
    op.depth = depth;
    op.rect = rect;
    op.z = z;
    int32_t top, bottom;
    rowsOf(target, rect, top, bottom);
    m->addOperation(op, top, bottom);
}

void TiledRenderer::finish()
{
    if (m->pool)
        m->finish();
}

// Looks at band entries alone: a clear that misses its target leaves this true.
bool TiledRenderer::idle() const { return m->bandsUsed == 0; }

} // namespace raster
