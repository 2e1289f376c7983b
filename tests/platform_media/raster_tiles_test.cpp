// The rasterizer on several threads against one: the bench scene, a queue
// mixing clears, targets, clip rectangles and every kind of primitive, and
// (with VRAX_RASTER_TILE_AGREEMENT set, as one ctest entry runs the raster
// tests) every draw() call of every raster test, must leave the very same
// bits whatever the number of threads and the height of the bands.
#include "platform_media/raster.h"
#include "platform_media/raster_detail.h"
#include "platform_media/raster_tiles.h"
#include "platform/thread_pool.h"
#include "support/raster_paths.h"
#include "support/raster_scene.h"
#include "support/scoped_env.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cfenv>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include <sched.h>

using namespace raster;

namespace {

// Thread counts and band heights the queued draws are checked with: one
// row bands cut every triangle as finely as can be, odd heights put band
// edges anywhere.
struct Split {
    int32_t threads, bandRows;
};
constexpr Split kSplits[] = {{2, 1}, {3, 3}, {8, 5}, {13, 16}};

// A copy of a target's rows (and its depth buffer's), laid out with the
// same pitch so the rasterizer picks the same routines for it. Its storage
// is kept from one copy to the next: fresh buffers for every draw cost more
// in page faults than the draws themselves.
class Copy {
public:
    void load(const Target& from, const DepthBuffer* depth)
    {
        target = from;
        this->depth = DepthBuffer{};
        m_bytes = target.format == TargetFormat::Rgb565 ? 2 : 4;
        target.pixels = take(m_pixels, from.pixels, from.pitch, from.height, m_bytes * from.width);
        if (depth && depth->data) {
            this->depth = *depth;
            m_depthBytes = depth->bits == 16 ? 2 : 4;
            this->depth.data = take(m_depth, depth->data, depth->pitch, from.height, m_depthBytes * from.width);
        }
    }

    // Whether every row matches the other buffers, byte for byte.
    bool same(const Target& other, const DepthBuffer* otherDepth) const
    {
        for (int32_t y = 0; y < target.height; ++y) {
            if (std::memcmp(row(target.pixels, target.pitch, y), row(other.pixels, other.pitch, y),
                            static_cast<size_t>(m_bytes * target.width)) != 0)
                return false;
            if (depth.data && std::memcmp(row(depth.data, depth.pitch, y), row(otherDepth->data, otherDepth->pitch, y),
                                          static_cast<size_t>(m_depthBytes * target.width)) != 0)
                return false;
        }
        return true;
    }

    Target target;
    DepthBuffer depth;

private:
    static const uint8_t* row(const void* base, int32_t pitch, int32_t y)
    {
        return static_cast<const uint8_t*>(base) + static_cast<ptrdiff_t>(y) * pitch;
    }
    // The rows of a buffer copied into storage; the address row 0 has there.
    static void* take(std::vector<uint8_t>& storage, const void* from, int32_t pitch, int32_t height, int32_t rowBytes)
    {
        const size_t stride = static_cast<size_t>(pitch < 0 ? -pitch : pitch);
        storage.assign(stride * static_cast<size_t>(height), 0);
        uint8_t* base = storage.data() + (pitch < 0 ? stride * static_cast<size_t>(height - 1) : 0);
        for (int32_t y = 0; y < height; ++y)
            std::memcpy(base + static_cast<ptrdiff_t>(y) * pitch, row(from, pitch, y), static_cast<size_t>(rowBytes));
        return base;
    }

    int32_t m_bytes = 2, m_depthBytes = 2;
    std::vector<uint8_t> m_pixels, m_depth;
};

// The renderers the draw hook checks against, made once.
std::vector<std::unique_ptr<TiledRenderer>>& hookRenderers()
{
    static std::vector<std::unique_ptr<TiledRenderer>> renderers;
    if (renderers.empty())
        for (const Split& s : kSplits) {
            renderers.push_back(std::make_unique<TiledRenderer>(s.threads));
            renderers.back()->setBandRows(s.bandRows);
        }
    return renderers;
}

// Draws each call on copies of the buffers on every split, then for real
// on one thread, and reports any copy that differs.
void checkEveryDraw(const Target& target, const DepthBuffer* depth, const State& state, Primitive primitive,
                    const Vertex* vertices, size_t count, const uint16_t* indices, size_t indexCount)
{
    static std::vector<Copy> copies(std::size(kSplits));
    const bool buffers = target.pixels && target.width > 0 && target.height > 0;
    if (buffers)
        for (size_t i = 0; i < std::size(kSplits); ++i) {
            Copy& c = copies[i];
            c.load(target, depth);
            hookRenderers()[i]->draw(c.target, depth && depth->data ? &c.depth : depth, state, primitive, vertices,
                                     count, indices, indexCount);
            hookRenderers()[i]->finish();
        }
    detail::drawNow(target, depth, state, primitive, vertices, count, indices, indexCount);
    for (size_t i = 0; buffers && i < copies.size(); ++i)
        EXPECT_TRUE(copies[i].same(target, depth))
            << "draw of " << count << " vertices (primitive " << static_cast<int>(primitive) << ") on "
            << kSplits[i].threads << " threads in bands of " << kSplits[i].bandRows << " rows differs from one thread";
}

class DrawHookEnvironment : public ::testing::Environment {
public:
    void SetUp() override { detail::setDrawHook(checkEveryDraw); }
    void TearDown() override
    {
        detail::setDrawHook(nullptr);
        hookRenderers().clear();
    }
};

[[maybe_unused]] const bool g_hookInstalled = [] {
    if (std::getenv("VRAX_RASTER_TILE_AGREEMENT"))
        ::testing::AddGlobalTestEnvironment(new DrawHookEnvironment);
    return true;
}();

} // namespace

TEST(RasterTiles, BenchSceneMatchesOneThreadOnEveryPath)
{
    const std::vector<Texture> textures = raster_scene::makeTextures();
    const std::vector<Vertex> scene = raster_scene::makeScene();
    const struct {
        int32_t width, height;
        bool wide;
    } screens[] = {{640, 480, false}, {640, 480, true}, {1024, 768, false}, {1024, 768, true}};
    for (const RasterPath& path : rasterPaths()) {
        const UsePaths use(path.avx2, path.avx512);
        for (const auto& size : screens) {
            raster_scene::Screen one(scene, size.width, size.height, size.wide);
            one.frame(textures, nullptr);
            for (const int32_t threads : {2, 3, 8, 13}) {
                TiledRenderer tiles(threads);
                raster_scene::Screen many(scene, size.width, size.height, size.wide);
                many.frame(textures, &tiles);
                EXPECT_TRUE(many.pixels == one.pixels && many.depth == one.depth)
                    << path.name << " " << size.width << "x" << size.height << "x" << (size.wide ? 32 : 16) << " on "
                    << threads << " threads";
            }
        }
    }
}

// Clears of parts of the screen, two targets of different sizes and formats
// (one upside down in memory) in turn, clip rectangles, points, lines,
// strips and fans, blending over what earlier calls left: the queue must
// keep the order of everything that lands on a pixel.
class MixedScene {
public:
    MixedScene()
    {
        std::vector<uint16_t> texels(32 * 32);
        for (size_t i = 0; i < texels.size(); ++i)
            texels[i] = static_cast<uint16_t>(i * 2654435761u >> 13);
        texture.create(32, 32, 6);
        texture.load(0, texels.data(), 64, TextureFormat::Rgb565);
        texture.buildMipChain();

        raster_scene::Random rnd{77};
        auto vertex = [&](float w, float h) {
            Vertex v;
            v.x = rnd.unit() * w * 1.2f - w * 0.1f;
            v.y = rnd.unit() * h * 1.2f - h * 0.1f;
            v.z = rnd.unit();
            v.rhw = 0.2f + rnd.unit();
            v.diffuse = rnd.next() | rnd.next() << 8;
            v.specular = rnd.next() | rnd.next() << 8;
            v.u = rnd.unit() * 3;
            v.v = rnd.unit() * 3;
            return v;
        };
        for (int32_t i = 0; i < 90; ++i) {
            a.push_back(vertex(97, 71));
            b.push_back(vertex(50, 40));
        }
    }

    struct Buffers {
        std::vector<uint8_t> pixelsA, depthA, pixelsB, depthB;
        bool operator==(const Buffers&) const = default;
    };

    // Runs the whole sequence straight through or on the tiles.
    void draw(TiledRenderer* tiles, Buffers& out) const
    {
        const uint16_t fan[] = {0, 3, 5, 9, 12, 15, 20, 22, 31};
        out.pixelsA.assign(97 * 2 * 71, 0);
        out.depthA.assign(97 * 4 * 71, 0);
        out.pixelsB.assign(52 * 4 * 40, 0);
        out.depthB.assign(50 * 2 * 40, 0);
        const Target ta{out.pixelsA.data(), 97 * 2, 97, 71, TargetFormat::Rgb565};
        const DepthBuffer da{out.depthA.data(), 97 * 4, 24};
        // Rows bottom up, with a pitch wider than the row.
        const Target tb{out.pixelsB.data() + 52 * 4 * 39, -52 * 4, 50, 40, TargetFormat::Argb8888};
        const DepthBuffer db{out.depthB.data() + 50 * 2 * 39, -50 * 2, 16};
        auto drawOn = [&](const Target& t, const DepthBuffer* d, const State& s, Primitive p, const Vertex* v, size_t n,
                          const uint16_t* idx = nullptr, size_t idxCount = 0) {
            if (tiles)
                tiles->draw(t, d, s, p, v, n, idx, idxCount);
            else
                detail::drawNow(t, d, s, p, v, n, idx, idxCount);
        };
        auto clear = [&](const Target& t, const DepthBuffer& d, const Rect& r, uint32_t argb, float z) {
            if (tiles) {
                tiles->clearColour(t, r, argb);
                tiles->clearDepth(t, d, r, z);
            } else {
                clearColour(t, r, argb);
                clearDepth(t, d, r, z);
            }
        };
        clear(ta, da, Rect{}, 0xFF102030, 1.0f);
        clear(tb, db, Rect{}, 0x80405060, 1.0f);
        State s;
        s.zEnable = true;
        s.fog = true;
        s.fogColour = 0x305070;
        s.specular = true;
        s.stages[0] = raster_scene::modulatedTrilinear(&texture);
        drawOn(ta, &da, s, Primitive::TriangleList, a.data(), 45);
        drawOn(tb, &db, s, Primitive::TriangleStrip, b.data(), 30);
        clear(ta, da, Rect{10, 5, 60, 33}, 0xFF806040, 0.5f);
        s.alphaBlend = true;
        s.srcBlend = Blend::SrcAlpha;
        s.destBlend = Blend::InvSrcAlpha;
        s.zWrite = false;
        s.clip = Rect{7, 9, 80, 60};
        drawOn(ta, &da, s, Primitive::TriangleFan, a.data(), a.size(), fan, std::size(fan));
        drawOn(tb, &db, s, Primitive::TriangleList, b.data() + 30, 60);
        s.alphaBlend = false;
        s.zWrite = true;
        s.shade = Shade::Flat;
        s.clip = Rect{};
        drawOn(ta, &da, s, Primitive::LineStrip, a.data() + 45, 40);
        drawOn(ta, &da, s, Primitive::PointList, b.data(), b.size());
        drawOn(tb, &db, s, Primitive::LineList, a.data(), 30);
        s.stages[0].colourOp = TextureOp::SelectArg1;
        s.stages[0].colourArg1 = TextureArg::Diffuse;
        s.alphaBlend = true;
        s.srcBlend = Blend::DestColor;
        s.destBlend = Blend::SrcAlphaSat;
        drawOn(ta, &da, s, Primitive::TriangleStrip, a.data() + 20, 50);
        if (tiles)
            tiles->finish();
    }

private:
    Texture texture;
    std::vector<Vertex> a, b;
};

TEST(RasterTiles, MixedQueueMatchesOneThread)
{
    const MixedScene scene;
    using Buffers = MixedScene::Buffers;

    for (const RasterPath& path : rasterPaths()) {
        const UsePaths use(path.avx2, path.avx512);
        Buffers one;
        scene.draw(nullptr, one);
        for (const Split& split : kSplits) {
            TiledRenderer tiles(split.threads);
            tiles.setBandRows(split.bandRows);
            // Twice on the same renderer: nothing of one frame may leak
            // into the next.
            for (const int32_t frame : {1, 2}) {
                Buffers many;
                scene.draw(&tiles, many);
                EXPECT_TRUE(many.pixelsA == one.pixelsA && many.depthA == one.depthA)
                    << path.name << ", first target, " << split.threads << " threads, frame " << frame;
                EXPECT_TRUE(many.pixelsB == one.pixelsB && many.depthB == one.depthB)
                    << path.name << ", second target, " << split.threads << " threads, frame " << frame;
            }
        }
    }
}

// A band that finds a chunk of triangles still being set up on another
// thread (stopped there by the system, say) sets the chunk up itself rather
// than wait: its own set-ups must draw the very same bits. Every band takes
// that way here, on every thread count and band height, on the bench scene
// and on the mixed queue.
TEST(RasterTiles, BandsSettingUpTheirOwnTrianglesMatchOneThread)
{
    struct Patience {
        Patience() : previous(detail::setSetUpPatience(-1)) {}
        ~Patience() { detail::setSetUpPatience(previous); }
        int32_t previous;
    } own;
    const std::vector<Texture> textures = raster_scene::makeTextures();
    const std::vector<Vertex> scene = raster_scene::makeScene();
    const MixedScene mixed;
    for (const RasterPath& path : rasterPaths()) {
        const UsePaths use(path.avx2, path.avx512);
        raster_scene::Screen one(scene, 640, 480, true);
        one.frame(textures, nullptr);
        MixedScene::Buffers mixedOne;
        mixed.draw(nullptr, mixedOne);
        for (const Split& split : kSplits) {
            TiledRenderer tiles(split.threads);
            tiles.setBandRows(split.bandRows);
            // (Bands of one row would set up the bench scene's every
            // triangle once a row: the mixed queue covers them.)
            if (split.bandRows > 1) {
                raster_scene::Screen many(scene, 640, 480, true);
                many.frame(textures, &tiles);
                EXPECT_TRUE(many.pixels == one.pixels && many.depth == one.depth)
                    << path.name << ", bench scene, " << split.threads << " threads, bands of " << split.bandRows;
            }
            MixedScene::Buffers mixedMany;
            mixed.draw(&tiles, mixedMany);
            EXPECT_TRUE(mixedMany.pixelsA == mixedOne.pixelsA && mixedMany.depthA == mixedOne.depthA &&
                        mixedMany.pixelsB == mixedOne.pixelsB && mixedMany.depthB == mixedOne.depthB)
                << path.name << ", mixed queue, " << split.threads << " threads, bands of " << split.bandRows;
        }
    }
}

// The game switches the rounding mode now and then; the threads must draw
// with the mode of the thread that queued the calls, as one thread would.
TEST(RasterTiles, CallersRoundingModeHolds)
{
    const MixedScene scene;
    MixedScene::Buffers nearest;
    scene.draw(nullptr, nearest);
    // Its threads start (and take the creator's mode) before the switch.
    TiledRenderer tiles(8);
    MixedScene::Buffers first;
    scene.draw(&tiles, first);
    EXPECT_TRUE(first == nearest);
    bool anyDiffers = false;
    for (const int mode : {FE_TOWARDZERO, FE_UPWARD, FE_DOWNWARD}) {
        ASSERT_EQ(std::fesetround(mode), 0);
        MixedScene::Buffers one, many;
        scene.draw(nullptr, one);
        scene.draw(&tiles, many);
        std::fesetround(FE_TONEAREST);
        anyDiffers = anyDiffers || !(one == nearest);
        EXPECT_TRUE(many == one) << "rounding mode " << mode;
    }
    EXPECT_TRUE(anyDiffers) << "the scene does not show the rounding mode";
}

TEST(RasterTiles, ThreadCountFromTheEnvironmentOrTheSetting)
{
    const int32_t cores = usableCores();
    const struct {
        const char* environment; // null: unset
        int32_t chosen, expected;
    } cases[] = {
        {nullptr, 0, cores}, {nullptr, 3, 3},   {"5", 0, 5},  {"5", 3, 5},
        {"0", 3, 3},         {"257", 0, cores}, {"4x", 2, 2}, {"", 0, cores},
    };
    for (const auto& c : cases) {
        const ScopedEnv env("VRAX2_RASTER_THREADS", c.environment);
        EXPECT_EQ(chooseThreads(c.chosen), c.expected) << (c.environment ? c.environment : "unset") << ", " << c.chosen;
    }
}

// A frame's thread count: what the environment or the setting names, else
// one thread for each RASTER_PIXELS_PER_THREAD pixels, at most the cores
// the rest of the machine leaves free, at least one.
TEST(RasterTiles, ThreadCountForAFrameFollowsItsSizeAndTheFreeCores)
{
    const int32_t free = freeCores();
    EXPECT_GE(free, 1);
    EXPECT_LE(free, usableCores());
    const int32_t wide = 4096 * 4096 / RASTER_PIXELS_PER_THREAD;
    const struct {
        const char* environment; // null: unset
        int32_t chosen, width, height, expected;
    } cases[] = {
        {nullptr, 0, 640, 480, 1},
        {nullptr, 0, 0, 0, 1},
        {nullptr, 0, -640, 480, 1},
        {nullptr, 0, 1024, 768, std::min(2, free)},
        {nullptr, 0, 4096, 4096, std::min(wide, free)},
        {"5", 0, 640, 480, 5},
        {nullptr, 3, 640, 480, 3},
        {"junk", 0, 640, 480, 1},
    };
    for (const auto& c : cases) {
        const ScopedEnv env("VRAX2_RASTER_THREADS", c.environment);
        EXPECT_EQ(chooseThreadsForFrame(c.width, c.height, c.chosen), c.expected)
            << (c.environment ? c.environment : "unset") << ", " << c.chosen << ", " << c.width << "x" << c.height;
    }
}

TEST(RasterTiles, ThreadCountFollowsTheCoresTheProgramMayUse)
{
    // Held to one core, as under "taskset -c N", the default is one thread.
    int32_t chosen = 0, large = 0;
    std::thread held([&chosen, &large] {
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(sched_getcpu(), &set);
        if (sched_setaffinity(0, sizeof set, &set) == 0) {
            const ScopedEnv env("VRAX2_RASTER_THREADS", nullptr);
            chosen = chooseThreads(0);
            large = chooseThreadsForFrame(4096, 4096);
        }
    });
    held.join();
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(large, 1) << "a large frame on one core";
}

TEST(ThreadPool, RunsEveryItemOnceOnEveryThreadCount)
{
    for (const int32_t threads : {1, 2, 13}) {
        platform::ThreadPool pool(threads);
        EXPECT_EQ(pool.threads(), threads);
        // Several jobs in a row, so a worker that missed one shows.
        for (const int32_t items : {0, 1, 5, 100}) {
            std::vector<std::atomic<int32_t>> runs(static_cast<size_t>(items));
            std::vector<std::atomic<int32_t>> byThread(static_cast<size_t>(threads));
            struct Job {
                std::vector<std::atomic<int32_t>>* runs;
                std::vector<std::atomic<int32_t>>* byThread;
            } job{&runs, &byThread};
            pool.run(
                items,
                [](void* context, int32_t item, int32_t thread) {
                    auto* j = static_cast<Job*>(context);
                    (*j->runs)[static_cast<size_t>(item)]++;
                    (*j->byThread)[static_cast<size_t>(thread)]++;
                },
                &job);
            for (int32_t i = 0; i < items; ++i)
                EXPECT_EQ(runs[static_cast<size_t>(i)].load(), 1) << threads << " threads, item " << i;
        }
    }
}
