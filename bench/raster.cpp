// Frame rate of the software rasterizer on a fixed scene: 5000 triangles
// with about 3x overdraw, mip-mapped 256 x 256 textures with bilinear and
// linear mip filtering, Gouraud shading, fog, depth test and write, and one
// triangle in five alpha-blended; into 565 with 16-bit depth and into 32-bit
// with 24-bit depth, at 640 x 480 and 1024 x 768; straight through draw(),
// then on the tiled renderer with several thread counts, closing with how
// the frame rate scales with the threads. On a loaded machine the median
// frame suffers most from threads waiting for a core: RASTER_BENCH_BEST=1
// reports the best frame instead. Beside each frame rate, the processor time
// a frame costs (all threads): a thread count the renderer picks by itself
// ("auto", for the frame's size and the cores free) must not cost a frame
// more than a fifth over one thread. That check sets the two side by side
// in one process, in short interleaved rounds, so both meet the same load
// and clock: separate runs moved the ratio by a fifth between identical
// binaries, as much as the margin itself.
#include "platform_media/raster.h"
#include "platform_media/raster_detail.h"
#include "platform_media/raster_tiles.h"
#include "support/raster_scene.h"
#include "bench_help.h"

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

using namespace raster;

namespace {

using namespace raster_scene;

// A 64-bit FNV-1a hash of a buffer, to check that a change to the
// rasterizer keeps every bit of its output.
uint64_t hashBytes(const std::vector<uint8_t>& bytes, uint64_t h = 1469598103934665603ull)
{
    for (const uint8_t b : bytes)
        h = (h ^ b) * 1099511628211ull;
    return h;
}

// With RASTER_BENCH_TAIL=n, each thread count's case draws n more frames,
// each timed, and prints their median, 99th percentile and worst: on a
// loaded machine the late frames come from threads the system stops (a
// band or a set-up waiting on one), which the median frame hides.
void printTail(const char* name, int32_t threads, Screen& screen, const std::vector<Texture>& textures,
               TiledRenderer* tiles)
{
    const char* text = std::getenv("RASTER_BENCH_TAIL");
    const int n = text ? std::clamp(std::atoi(text), 0, 100000) : 0;
    if (n < 2)
        return;
    std::vector<double> ms;
    for (int i = 0; i < n; ++i) {
        timespec a{}, b{};
        clock_gettime(CLOCK_MONOTONIC, &a);
        screen.frame(textures, tiles);
        clock_gettime(CLOCK_MONOTONIC, &b);
        ms.push_back(double(b.tv_sec - a.tv_sec) * 1e3 + double(b.tv_nsec - a.tv_nsec) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    std::printf("raster %s %d threads: %d frames, median %.2f ms, p99 %.2f ms, worst %.2f ms\n", name, threads, n,
                ms[ms.size() / 2], ms[static_cast<size_t>(0.99 * double(ms.size() - 1) + 0.5)], ms.back());
}

struct Cost {
    double fps = 0;      // of the median frame (the best with RASTER_BENCH_BEST=1)
    double cpuMs = 0;    // processor time of a frame, all threads
};

// With RASTER_BENCH_FRAMES=n each case draws exactly n frames (for
// instruction counts) and prints a hash of its colour and depth buffers.
// With tiles, the frame is drawn through them (and finished) instead of
// straight through draw().
Cost run(const std::vector<Vertex>& scene, const std::vector<Texture>& textures, int32_t width, int32_t height,
         bool wide, TiledRenderer* tiles)
{
    Screen screen(scene, width, height, wide);
    auto frame = [&] { screen.frame(textures, tiles); };
    frame();
    // RASTER_BENCH_SHOT=FILE keeps a 32-bit case's first frame straight
    // through draw() as a binary PPM (to set beside the llvmpipe bench's).
    if (const char* shot = std::getenv("RASTER_BENCH_SHOT"); shot && wide && !tiles)
        if (FILE* f = std::fopen(shot, "wb")) {
            std::fprintf(f, "P6\n%d %d\n255\n", width, height);
            for (size_t i = 0; i < screen.pixels.size(); i += 4) {
                const uint8_t rgb[3] = {screen.pixels[i + 2], screen.pixels[i + 1], screen.pixels[i]};
                std::fwrite(rgb, 1, 3, f);
            }
            std::fclose(f);
        }
    if (const char* frames = std::getenv("RASTER_BENCH_FRAMES")) {
        const int n = std::atoi(frames);
        for (int i = 1; i < n; ++i)
            frame();
        const unsigned long long hash = hashBytes(screen.depth, hashBytes(screen.pixels));
        if (tiles)
            std::printf("raster %dx%dx%d %d threads: hash %016llx\n", width, height, wide ? 32 : 16, tiles->threads(),
                        hash);
        else
            std::printf("raster %dx%dx%d: hash %016llx\n", width, height, wide ? 32 : 16, hash);
        return {};
    }
    Cost cost;
    cost.fps = frameRate(frame, &cost.cpuMs);
    char name[32];
    std::snprintf(name, sizeof name, "%dx%dx%d", width, height, wide ? 32 : 16);
    printTail(name, tiles ? tiles->threads() : 1, screen, textures, tiles);
    return cost;
}

// The processor time of the whole process so far (all threads), seconds.
double processSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

struct AutoCheck {
    int32_t threads = 1;
    double median = 0, low = 0, high = 0; // of the rounds' ratios
    int32_t rounds = 0;
};

// The auto thread count's CPU a frame over one thread's: rounds of a few
// frames drawn straight through draw() and a few on the renderer with the
// count the game would take, the order swapped every round (so a load that
// rises or falls across a round weighs on both alike); each round gives a
// ratio, and their median, lowest and highest are reported
// (RASTER_BENCH_AUTO_ROUNDS rounds, 15 by default).
AutoCheck checkAuto(const std::vector<Vertex>& scene, const std::vector<Texture>& textures, int32_t width,
                    int32_t height, bool wide)
{
    int32_t rounds = 15;
    if (const char* text = std::getenv("RASTER_BENCH_AUTO_ROUNDS"))
        rounds = std::clamp(std::atoi(text), 1, 1000);
    constexpr int kFrames = 3;
    TiledRenderer tiles(chooseThreadsForFrame(width, height));
    Screen straight(scene, width, height, wide), tiled(scene, width, height, wide);
    straight.frame(textures, nullptr);
    tiled.frame(textures, &tiles);
    auto cpuOf = [&](TiledRenderer* renderer) {
        Screen& screen = renderer ? tiled : straight;
        const double start = processSeconds();
        for (int i = 0; i < kFrames; ++i)
            screen.frame(textures, renderer);
        return processSeconds() - start;
    };
    std::vector<double> ratios;
    for (int32_t r = 0; r < rounds; ++r) {
        double one = 0, picked = 0;
        if (r % 2 == 0) {
            one = cpuOf(nullptr);
            picked = cpuOf(&tiles);
        } else {
            picked = cpuOf(&tiles);
            one = cpuOf(nullptr);
        }
        if (one > 0)
            ratios.push_back(picked / one);
    }
    AutoCheck check;
    check.threads = tiles.threads();
    if (ratios.empty())
        return check;
    std::sort(ratios.begin(), ratios.end());
    const size_t n = ratios.size();
    check.median = n % 2 ? ratios[n / 2] : (ratios[n / 2 - 1] + ratios[n / 2]) / 2;
    check.low = ratios.front();
    check.high = ratios.back();
    check.rounds = static_cast<int32_t>(n);
    return check;
}

} // namespace

constexpr char kUsage[] =
    "usage: bench_raster\n"
    "The software rasterizer on a fixed scene at 640x480 and 1024x768, 16 and 32 bits:\n"
    "straight through draw(), then on the tiled renderer with each thread count and with the\n"
    "count it picks itself (at most 1.20x one thread's CPU a frame). No arguments; its\n"
    "settings are variables:\n"
    "  RASTER_BENCH_THREADS=LIST      the tiled renderer's thread counts (1,2,4,8; \"\" for none)\n"
    "  RASTER_BENCH_CASE=CASE         one case only (say 640x480x16)\n"
    "  RASTER_BENCH_BEST=1            the best frame instead of the median\n"
    "  RASTER_BENCH_TAIL=N            N frames more for each thread count: median, 99th\n"
    "                                 percentile and worst\n"
    "  RASTER_BENCH_FRAMES=N          N frames a case, untimed, and a hash of its buffers\n"
    "  RASTER_BENCH_SHOT=FILE         a 32-bit case's first frame as a binary PPM\n"
    "  RASTER_BENCH_AUTO_ROUNDS=N     rounds of the picked count against one thread (15)\n"
    "  RASTER_BENCH_PATH=avx2|portable  a narrower path than the processor's widest\n"
    "  VRAX2_RASTER_THREADS=N         the count the renderer picks itself, as in the game\n";

int main(int argc, char** argv)
{
    if (help_Answer(argc, argv, kUsage,
                    {kHelpMediaVariables, kHelpClockVariables, kHelpSettingsVariables, kHelpStartClockVariables}))
        return 0;
    // RASTER_BENCH_PATH=avx2 or portable measures a narrower path than the
    // processor's widest (set but empty, as a script's unset option passes
    // on, it is the widest).
    if (const char* path = std::getenv("RASTER_BENCH_PATH"); path && *path) {
        const bool portable = std::strcmp(path, "portable") == 0;
        raster::detail::allowAvx512(false);
        raster::detail::allowAvx2(!portable);
        std::printf("raster path: %s\n", portable ? "portable" : "avx2");
    }
    const std::vector<Texture> textures = makeTextures();
    double overdraw = 0;
    const std::vector<Vertex> scene = makeScene(&overdraw);
    std::printf("raster scene: %d triangles, overdraw %.2f\n", kTriangles, overdraw);
    // The same scene on the tiled renderer with each thread count of
    // RASTER_BENCH_THREADS (say "1,2,4,8"; "" for none).
    std::vector<int32_t> threadCounts{1, 2, 4, 8};
    if (const char* list = std::getenv("RASTER_BENCH_THREADS")) {
        threadCounts.clear();
        for (const char* at = list; *at;) {
            char* end = nullptr;
            const long n = std::strtol(at, &end, 10);
            if (end == at)
                break;
            if (n >= 1 && n <= 256)
                threadCounts.push_back(static_cast<int32_t>(n));
            at = *end == ',' ? end + 1 : end;
        }
    }
    // RASTER_BENCH_CASE runs one case only (say 640x480x16).
    std::string scaling;
    const bool timed = !std::getenv("RASTER_BENCH_FRAMES");
    double worstAuto = 0;
    forEachCase([&](int32_t width, int32_t height, bool wide, const char* name) {
        const Cost straight = run(scene, textures, width, height, wide, nullptr);
        if (timed)
            std::printf("raster %s: %.1f fps, %.2f ms CPU a frame\n", name, straight.fps, straight.cpuMs);
        double first = 0, last = 0;
        for (const int32_t n : threadCounts) {
            TiledRenderer tiles(n);
            const Cost cost = run(scene, textures, width, height, wide, &tiles);
            const double tiled = cost.fps;
            if (timed)
                std::printf("raster %s %d threads: %.1f fps, %.2f ms CPU a frame\n", name, n, tiled, cost.cpuMs);
            first = first == 0 ? tiled : first;
            last = tiled;
        }
        // The count the game's renderer takes for this frame by itself.
        TiledRenderer tiles(chooseThreadsForFrame(width, height));
        const Cost picked = run(scene, textures, width, height, wide, &tiles);
        if (timed) {
            const AutoCheck check = checkAuto(scene, textures, width, height, wide);
            worstAuto = std::max(worstAuto, check.median);
            std::printf("raster %s auto (%d threads): %.1f fps, %.2f ms CPU a frame; beside one thread in %d "
                        "interleaved rounds (%d threads): median %.2fx one thread's CPU, rounds %.2fx-%.2fx\n",
                        name, tiles.threads(), picked.fps, picked.cpuMs, check.rounds, check.threads, check.median,
                        check.low, check.high);
        }
        if (threadCounts.size() >= 2 && first > 0)
            scaling += std::string(scaling.empty() ? "" : ", ") + name + " " +
                       std::to_string(static_cast<int>(last / first * 100.0 + 0.5)) + "%";
    });
    if (timed && worstAuto > 0)
        std::printf("raster auto threads: at most %.2fx one thread's CPU a frame, the median of interleaved rounds "
                    "(target 1.20x)\n",
                    worstAuto);
    // The closing note: how the frame rate grows from the first thread
    // count to the last.
    if (!scaling.empty() && !std::getenv("RASTER_BENCH_FRAMES"))
        std::printf("raster scaling from %d to %d threads (frame rate, first = 100%%): %s\n", threadCounts.front(),
                    threadCounts.back(), scaling.c_str());
    return 0;
}
