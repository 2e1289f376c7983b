#include "platform_media/raster_tiles.h"

#include "platform_media/raster_detail.h"
#include "platform/thread_pool.h"

#include <immintrin.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace raster {

using namespace detail;

namespace {

// The count VRAX2_RASTER_THREADS (a number from 1 to 256) or `chosen` (1 or
// more) names, or 0.
int32_t namedThreads(int32_t chosen)
{
    if (const char* text = std::getenv("VRAX2_RASTER_THREADS")) {
        char* end = nullptr;
        const long n = std::strtol(text, &end, 10);
        if (end != text && *end == '\0' && n >= 1 && n <= 256)
            return static_cast<int32_t>(n);
    }
    return chosen >= 1 ? std::min(chosen, 256) : 0;
}

} // namespace

int32_t chooseThreads(int32_t chosen)
{
    const int32_t named = namedThreads(chosen);
    return named ? named : std::min(usableCores(), 256);
}

int32_t freeCores()
{
    const int32_t usable = usableCores();
    double load = 0;
    if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1)
            load = 0;
        std::fclose(f);
    }
    const unsigned online = std::max(std::thread::hardware_concurrency(), 1u);
    const double busy = load * double(usable) / double(online);
    return std::clamp(usable - static_cast<int32_t>(busy), 1, usable);
}

int32_t chooseThreadsForFrame(int32_t width, int32_t height, int32_t chosen)
{
    if (const int32_t named = namedThreads(chosen))
        return named;
    const int64_t pixels = int64_t(std::max(width, 0)) * int64_t(std::max(height, 0));
    const int64_t bySize = std::max<int64_t>(pixels / RASTER_PIXELS_PER_THREAD, 1);
    return static_cast<int32_t>(std::min<int64_t>({bySize, freeCores(), 256}));
}

int32_t usableCores()
{
    // A process held to some cores (taskset, a container's cpuset) gains
    // nothing from more threads than it may run at once.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count >= 1)
            return count;
    }
    const unsigned cores = std::thread::hardware_concurrency();
    return cores >= 1 ? static_cast<int32_t>(cores) : 1;
}

namespace {

constexpr int32_t kDefaultBandRows = 16;
// The floating-point control word without its sticky exception flags.
constexpr uint32_t kControlBits = ~0x3Fu;
// Triangles set up as one work item; a bit each in a band's mask.
constexpr size_t kSetUpChunk = 64;

// A queued draw call or clear, in the order queued.
struct Call {
    enum class Kind : uint8_t { Triangles, Primitives, ClearColour, ClearDepth } kind = Kind::Triangles;
    int32_t top = 0, bottom = -1; // the rows it may reach
    // Draws: the pipeline, and the vertices and indices copied at queue time.
    uint32_t pipeline = 0;
    Primitive primitive = Primitive::TriangleList;
    size_t firstVertex = 0, vertexCount = 0;
    size_t firstIndex = 0, indexCount = 0;
    bool indexed = false;
    // Triangles: where their set-ups go, and the work items setting them up.
    size_t firstTriangle = 0, triangleCount = 0;
    uint32_t firstChunk = 0, endChunk = 0;
    // Clears.
    Target target;
    DepthBuffer depth;
    Rect rect;
    uint32_t argb = 0;
    float z = 0;
    // The caller's floating-point control (rounding, flush to zero) when it
    // queued the call: set-up and drawing must round as they would have there.
    uint32_t control = 0;
};

struct Chunk {
    uint32_t call;
    size_t first, end; // triangles of the call, counted from its first
    // The bands its triangles reach, once set up (none when first > last):
    // the masks of only these are written.
    int32_t firstBand = 0, lastBand = -1;
};

// Flags the threads set as they go, all cleared at the start of a frame;
// they grow with the frame and are never shrunk.
class FrameFlags {
public:
    void clear(size_t count)
    {
        if (m_room < count) {
            m_room = count * 2;
            m_flags = std::make_unique<std::atomic<bool>[]>(m_room);
        }
        for (size_t i = 0; i < count; ++i)
            m_flags[i].store(false, std::memory_order_relaxed);
    }
    std::atomic<bool>& operator[](size_t i) { return m_flags[i]; }

private:
    std::unique_ptr<std::atomic<bool>[]> m_flags;
    size_t m_room = 0;
};

// Starts fetching a set-up triangle into the cache.
void prefetch(const SetUpTriangle* t)
{
    const char* at = reinterpret_cast<const char*>(t);
    for (size_t offset = 0; offset < sizeof(SetUpTriangle); offset += 64)
        _mm_prefetch(at + offset, _MM_HINT_T0);
}

// What one thread keeps while it draws a band: a copy of the pipeline it
// is on, with its own fragment queue and the clip rectangle cut to the band,
// and room for a chunk of triangles set up for itself.
struct Worker {
    Pipeline pipeline;
    FragmentQueue queue;
    uint32_t current = UINT32_MAX;
    SetUpTriangle own[kSetUpChunk];
};

// Pauses a band spends waiting for a chunk another thread is setting up
// before it sets the chunk up itself: about the time the set-up of a chunk
// takes. A thread the system stops in the middle of a set-up would hold up
// every band that needs the chunk for as long as it stays stopped (a time
// slice or more on a busy machine: a late frame); set-up is the same
// arithmetic on the same inputs wherever it runs, so the copy has the very
// same bits.
std::atomic<int32_t> g_setUpPatience{256};

} // namespace

struct TiledRenderer::Impl {
    int32_t threadCount = 1;
    int32_t chosenBandRows = 0;          // by setBandRows(); 0: chosen to suit the threads
    int32_t bandRows = kDefaultBandRows; // of this frame's bands
    std::unique_ptr<platform::ThreadPool> pool;
    std::vector<std::unique_ptr<Worker>> workers;

    std::vector<Pipeline> pipelines;
    std::vector<Call> calls;
    std::vector<Vertex> vertices;
    std::vector<uint16_t> indices;
    size_t triangleCount = 0; // of the queued calls
    int32_t lastRow = -1;     // the lowest row any call reaches

    // Filled by finish(): the set-up triangles and the work items.
    std::vector<SetUpTriangle> setUps;
    std::vector<Chunk> chunks;
    // For each chunk and band, which of the chunk's triangles reach the band.
    std::vector<uint64_t> bandMasks;
    FrameFlags chunkDone;
    std::atomic<uint32_t> nextChunk{0}; // the next chunk no thread has taken
    int32_t bandCount = 0;
    FrameFlags bandTaken;

    // The threads start with the first queued call, so a renderer that
    // never draws costs none.
    void start(int32_t threads)
    {
        threadCount = threads;
        pool.reset();
        workers.clear();
    }

    // False when calls are drawn at once.
    bool queues()
    {
        if (threadCount <= 1)
            return false;
        if (!pool) {
            pool = std::make_unique<platform::ThreadPool>(threadCount);
            for (int32_t i = 0; i < threadCount; ++i)
                workers.push_back(std::make_unique<Worker>());
        }
        return true;
    }

    void add(Call call)
    {
        if (call.top > call.bottom)
            return;
        call.control = _mm_getcsr() & kControlBits;
        calls.push_back(call);
        lastRow = std::max(lastRow, call.bottom);
    }

    void setUpChunk(int32_t item)
    {
        Chunk& chunk = chunks[static_cast<size_t>(item)];
        const Call& call = calls[chunk.call];
        useControl(call.control);
        const Pipeline& p = pipelines[call.pipeline];
        const Vertex* v = vertices.data() + call.firstVertex;
        const uint16_t* idx = call.indexed ? indices.data() + call.firstIndex : nullptr;
        SetUpTriangle* first = setUps.data() + call.firstTriangle + chunk.first;
        uint64_t drawn = 0; // the triangles that cover a pixel
        int32_t top = INT32_MAX, bottom = -1;
        for (size_t i = chunk.first; i < chunk.end; ++i) {
            SetUpTriangle& t = first[i - chunk.first];
            if (setUpNth(p, call.primitive, v, call.vertexCount, idx, i, t)) {
                drawn |= uint64_t{1} << (i - chunk.first);
                top = std::min(top, t.yStart);
                bottom = std::max(bottom, t.yEnd);
            }
        }
        if (drawn == 0)
            return;
        // A small draw call reaches few bands: its chunk writes few masks.
        chunk.firstBand = top / bandRows;
        chunk.lastBand = bottom / bandRows;
        uint64_t* mask = bandMasks.data() + static_cast<size_t>(item) * static_cast<size_t>(bandCount);
        std::fill(mask + chunk.firstBand, mask + chunk.lastBand + 1, 0);
        for (uint64_t m = drawn; m != 0; m &= m - 1) {
            const int32_t i = __builtin_ctzll(m);
            for (int32_t b = first[i].yStart / bandRows, last = first[i].yEnd / bandRows; b <= last; ++b)
                mask[b] |= uint64_t{1} << i;
        }
    }

    // The worker's pipeline made the queued one, cut to the band.
    void usePipeline(Worker& w, uint32_t index, int32_t top, int32_t bottom) const
    {
        if (w.current == index)
            return;
        w.pipeline = pipelines[index];
        w.pipeline.queue = &w.queue;
        w.pipeline.clipTop = std::max(w.pipeline.clipTop, top);
        w.pipeline.clipBottom = std::min(w.pipeline.clipBottom, bottom);
        w.current = index;
    }

    // Sets up the next chunk no thread has taken; false when there is none.
    bool setUpNext()
    {
        uint32_t k = nextChunk.load(std::memory_order_relaxed);
        do {
            if (k >= chunks.size())
                return false;
        } while (!nextChunk.compare_exchange_weak(k, k + 1, std::memory_order_relaxed));
        setUpChunk(static_cast<int32_t>(k));
        chunkDone[k].store(true, std::memory_order_release);
        return true;
    }

    // Whether chunk k is set up (for all to read), setting up those still
    // untaken up to it here: chunks are taken in the order queued. False
    // when another thread is on it and has not finished within the
    // patience: the band then sets it up for itself.
    bool awaitChunk(uint32_t k)
    {
        const int32_t patience = g_setUpPatience.load(std::memory_order_relaxed);
        if (patience < 0)
            return false;
        for (int32_t spins = 0; !chunkDone[k].load(std::memory_order_acquire);)
            if (!setUpNext()) {
                if (spins++ >= patience)
                    return false;
                _mm_pause();
            }
        return true;
    }

    // Sets chunk k up into the worker's own room; the mask of its triangles
    // that reach the band, as setUpChunk() gives it.
    uint64_t setUpOwn(uint32_t k, int32_t band, Worker& w) const
    {
        const Chunk& chunk = chunks[k];
        const Call& call = calls[chunk.call];
        const Pipeline& p = pipelines[call.pipeline];
        const Vertex* v = vertices.data() + call.firstVertex;
        const uint16_t* idx = call.indexed ? indices.data() + call.firstIndex : nullptr;
        uint64_t mask = 0;
        for (size_t i = chunk.first; i < chunk.end; ++i) {
            SetUpTriangle& t = w.own[i - chunk.first];
            if (setUpNth(p, call.primitive, v, call.vertexCount, idx, i, t) && t.yStart / bandRows <= band &&
                band <= t.yEnd / bandRows)
                mask |= uint64_t{1} << (i - chunk.first);
        }
        return mask;
    }

    void drawBand(int32_t band, Worker& w)
    {
        const int32_t top = band * bandRows, bottom = top + bandRows; // bottom exclusive
        w.current = UINT32_MAX;
        for (const Call& call : calls) {
            if (call.bottom < top || call.top >= bottom)
                continue;
            useControl(call.control);
            Rect cut = call.rect;
            cut.top = std::max(cut.top, top);
            cut.bottom = std::min(cut.bottom, bottom);
            switch (call.kind) {
            case Call::Kind::Triangles: {
                // The set-ups were mostly written on other cores and only a
                // few of them reach the band: each is fetched while the one
                // before it is drawn.
                const SetUpTriangle* pending = nullptr;
                for (uint32_t k = call.firstChunk; k < call.endChunk; ++k) {
                    const Chunk& chunk = chunks[k];
                    const SetUpTriangle* first = nullptr;
                    uint64_t mask = 0;
                    const bool shared = awaitChunk(k);
                    // (Setting up other calls' chunks may have switched it.)
                    useControl(call.control);
                    if (shared) {
                        if (band < chunk.firstBand || band > chunk.lastBand)
                            continue;
                        first = setUps.data() + call.firstTriangle + chunk.first;
                        mask = bandMasks[k * static_cast<size_t>(bandCount) + static_cast<size_t>(band)];
                    } else {
                        // The room is refilled: the triangle still pending
                        // may lie in it.
                        if (pending) {
                            usePipeline(w, call.pipeline, top, bottom);
                            drawRows(w.pipeline, *pending, top, bottom - 1);
                            pending = nullptr;
                        }
                        mask = setUpOwn(k, band, w);
                        first = w.own;
                    }
                    for (uint64_t m = mask; m != 0; m &= m - 1) {
                        const SetUpTriangle* next = first + __builtin_ctzll(m);
                        prefetch(next);
                        if (pending) {
                            usePipeline(w, call.pipeline, top, bottom);
                            drawRows(w.pipeline, *pending, top, bottom - 1);
                        }
                        pending = next;
                    }
                }
                if (pending) {
                    usePipeline(w, call.pipeline, top, bottom);
                    drawRows(w.pipeline, *pending, top, bottom - 1);
                }
                break;
            }
            case Call::Kind::Primitives:
                // Points and lines are drawn again in every band they reach,
                // with the clip rectangle cut to the band: the same pixels.
                usePipeline(w, call.pipeline, top, bottom);
                drawPrimitive(w.pipeline, call.primitive, vertices.data() + call.firstVertex, call.vertexCount,
                              call.indexed ? indices.data() + call.firstIndex : nullptr, call.indexCount);
                break;
            case Call::Kind::ClearColour: raster::clearColour(call.target, cut, call.argb); break;
            case Call::Kind::ClearDepth: raster::clearDepth(call.target, call.depth, cut, call.z); break;
            }
        }
    }

    // Switches the thread's floating-point control word (the SSE one, which
    // every float operation here follows) only where it differs.
    static void useControl(uint32_t control)
    {
        const uint32_t now = _mm_getcsr();
        if ((now & kControlBits) != control)
            _mm_setcsr(control | (now & ~kControlBits));
    }

    static void work(void* self, int32_t item, int32_t thread)
    {
        const uint32_t own = _mm_getcsr() & kControlBits;
        workItem(self, item, thread);
        useControl(own);
    }

    // Each item draws one band, the one claimBand() picks for the thread.
    static void workItem(void* self, int32_t /*item*/, int32_t thread)
    {
        auto* impl = static_cast<Impl*>(self);
        const int32_t band = impl->claimBand(thread);
        if (band >= 0)
            impl->drawBand(band, *impl->workers[static_cast<size_t>(thread)]);
    }

    // About kDefaultBandRows rows a band, so many that every thread gets as
    // many bands as the others: when all take about as long, none waits for
    // another's last band at the end.
    int32_t bandRowsFor(int32_t rows) const
    {
        if (chosenBandRows > 0)
            return chosenBandRows;
        const int32_t perThread =
            std::max((rows + threadCount * kDefaultBandRows / 2) / (threadCount * kDefaultBandRows), 1);
        const int32_t bands = perThread * threadCount;
        return std::max((rows + bands - 1) / bands, kDefaultBandRows / 2);
    }

    // Each thread has its own run of bands, the same every frame, so the
    // rows it drew last time are mostly still in its cache; a thread done
    // with its run takes the last untaken band of another's.
    int32_t claimBand(int32_t thread)
    {
        auto take = [&](int32_t band) {
            return !bandTaken[band].load(std::memory_order_relaxed) &&
                   !bandTaken[band].exchange(true, std::memory_order_relaxed);
        };
        auto first = [&](int32_t t) { return static_cast<int32_t>(int64_t(bandCount) * t / threadCount); };
        for (int32_t b = first(thread), end = first(thread + 1); b < end; ++b)
            if (take(b))
                return b;
        for (int32_t i = 1; i < threadCount; ++i) {
            const int32_t t = (thread + i) % threadCount;
            for (int32_t b = first(t + 1) - 1, start = first(t); b >= start; --b)
                if (take(b))
                    return b;
        }
        return -1; // none left (not reached: the job has an item for every band)
    }

    void finish()
    {
        if (calls.empty())
            return;
        if (setUps.size() < triangleCount)
            setUps.resize(triangleCount);
        chunks.clear();
        bandRows = bandRowsFor(lastRow + 1);
        bandCount = lastRow / bandRows + 1;
        for (size_t c = 0; c < calls.size(); ++c) {
            Call& call = calls[c];
            call.firstChunk = static_cast<uint32_t>(chunks.size());
            for (size_t first = 0; first < call.triangleCount; first += kSetUpChunk)
                chunks.push_back({static_cast<uint32_t>(c), first, std::min(first + kSetUpChunk, call.triangleCount)});
            call.endChunk = static_cast<uint32_t>(chunks.size());
        }
        if (bandMasks.size() < chunks.size() * static_cast<size_t>(bandCount))
            bandMasks.resize(chunks.size() * static_cast<size_t>(bandCount));
        chunkDone.clear(chunks.size());
        nextChunk.store(0, std::memory_order_relaxed);
        // Only bands are handed out: the triangles are set up by whichever
        // band needs them first, in the order queued, so set-up and drawing
        // overlap and the threads wake once.
        bandTaken.clear(static_cast<size_t>(bandCount));
        pool->run(bandCount, work, this);
        calls.clear();
        pipelines.clear();
        vertices.clear();
        indices.clear();
        triangleCount = 0;
        lastRow = -1;
    }
};

int32_t detail::setSetUpPatience(int32_t pauses)
{
    return g_setUpPatience.exchange(pauses, std::memory_order_relaxed);
}

namespace {
int32_t threadsFor(int32_t asked) { return asked >= 1 ? std::min(asked, 256) : chooseThreads(); }
} // namespace

TiledRenderer::TiledRenderer(int32_t threads) : m(std::make_unique<Impl>()) { m->start(threadsFor(threads)); }

TiledRenderer::~TiledRenderer() { finish(); }

void TiledRenderer::setThreads(int32_t threads)
{
    finish();
    const int32_t n = threadsFor(threads);
    if (n != m->threadCount)
        m->start(n);
}

int32_t TiledRenderer::threads() const { return m->threadCount; }

void TiledRenderer::setBandRows(int32_t rows)
{
    finish();
    m->chosenBandRows = std::max(rows, 1);
}

void TiledRenderer::draw(const Target& target, const DepthBuffer* depth, const State& state, Primitive primitive,
                         const Vertex* vertices, size_t count, const uint16_t* indices, size_t indexCount)
{
    std::vector<Vertex> cut;
    if (cutToGuardBand(primitive, vertices, count, indices, indexCount, cut)) {
        primitive = Primitive::TriangleList;
        vertices = cut.data();
        count = cut.size();
        indices = nullptr;
        indexCount = 0;
    }
    if (!m->queues()) {
        drawNow(target, depth, state, primitive, vertices, count, indices, indexCount);
        return;
    }
    if (!vertices)
        return;
    Impl& q = *m;
    q.pipelines.emplace_back();
    Pipeline& p = q.pipelines.back();
    if (!setUpPipeline(p, target, depth, state)) {
        q.pipelines.pop_back();
        return;
    }
    Call call;
    call.pipeline = static_cast<uint32_t>(q.pipelines.size() - 1);
    call.primitive = primitive;
    call.top = p.clipTop;
    call.bottom = p.clipBottom - 1;
    call.firstVertex = q.vertices.size();
    call.vertexCount = count;
    q.vertices.insert(q.vertices.end(), vertices, vertices + count);
    call.indexed = indices != nullptr;
    if (indices) {
        call.firstIndex = q.indices.size();
        call.indexCount = indexCount;
        q.indices.insert(q.indices.end(), indices, indices + indexCount);
    }
    call.triangleCount = trianglesIn(primitive, indices ? indexCount : count);
    if (call.triangleCount > 0) {
        call.kind = Call::Kind::Triangles;
        call.firstTriangle = q.triangleCount;
        q.triangleCount += call.triangleCount;
    } else {
        call.kind = Call::Kind::Primitives;
    }
    q.add(call);
}

namespace {

// A clear of the rectangle's rows inside the target (none when it is empty).
Call clearCall(Call::Kind kind, const Target& target, const Rect& rect)
{
    Call call;
    call.kind = kind;
    call.target = target;
    call.rect = rect;
    call.top = std::max(rect.top, 0);
    call.bottom = std::min(rect.bottom, target.height) - 1;
    if (rect.left >= rect.right || std::max(rect.left, 0) >= target.width || rect.right <= 0)
        call.bottom = call.top - 1;
    return call;
}

} // namespace

void TiledRenderer::clearColour(const Target& target, const Rect& rect, uint32_t argb)
{
    if (!m->queues()) {
        raster::clearColour(target, rect, argb);
        return;
    }
    Call call = clearCall(Call::Kind::ClearColour, target, rect);
    call.argb = argb;
    m->add(call);
}

void TiledRenderer::clearDepth(const Target& target, const DepthBuffer& depth, const Rect& rect, float z)
{
    if (!m->queues()) {
        raster::clearDepth(target, depth, rect, z);
        return;
    }
    Call call = clearCall(Call::Kind::ClearDepth, target, rect);
    call.depth = depth;
    call.z = z;
    m->add(call);
}

void TiledRenderer::finish() { m->finish(); }

bool TiledRenderer::idle() const { return m->calls.empty(); }

} // namespace raster
