// Frame rate of the software rasterizer on a fixed scene: 5000 triangles
// with about 3x overdraw, mip-mapped 256 x 256 textures with bilinear and
// linear mip filtering, Gouraud shading, fog, depth test and write, and one
// triangle in five alpha-blended; into 565 with 16-bit depth and into 32-bit
// with 24-bit depth, at 640 x 480 and 1024 x 768; straight through draw(),
// then on the tiled renderer with several thread counts.
#include "platform/raster.h"
#include "platform/raster_detail.h"
#include "platform/raster_tiles.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace raster;

namespace {

struct Random {
    uint32_t state = 12345;
    uint32_t next()
    {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    float unit() { return static_cast<float>(next() & 0xFFFF) / 65536.0f; }
};

constexpr int kTriangles = 5000;
constexpr int kBatch = 100;
constexpr int kTextures = 4;

std::vector<Texture> makeTextures()
{
    std::vector<Texture> textures(kTextures);
    std::vector<uint16_t> pixels(256 * 256);
    for (int t = 0; t < kTextures; ++t) {
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                const bool check = ((x >> (3 + t)) ^ (y >> (3 + t))) & 1;
                const uint32_t r = check ? 31 : (x * 31 / 255),
                               g = static_cast<uint32_t>((y * 63 / 255) ^ (t * 9)) & 63;
                const uint32_t b = check ? (t * 7) & 31 : 31 - (x + y) / 17;
                pixels[static_cast<size_t>(y * 256 + x)] = static_cast<uint16_t>(r << 11 | g << 5 | b);
            }
        textures[t].create(256, 256, 9);
        textures[t].load(0, pixels.data(), 512, TextureFormat::Rgb565);
        textures[t].buildMipChain();
    }
    return textures;
}

// The scene in unit coordinates (0 .. 1 across the screen), scaled per size.
std::vector<Vertex> makeScene()
{
    Random rnd;
    std::vector<Vertex> tris;
    double area = 0;
    for (int i = 0; i < kTriangles; ++i) {
        const float cx = rnd.unit() * 1.1f - 0.05f, cy = rnd.unit() * 1.1f - 0.05f;
        const float size = 0.012f + rnd.unit() * 0.03f;
        const float z = 0.05f + rnd.unit() * 0.9f;
        const float u0 = rnd.unit() * 4, v0 = rnd.unit() * 4;
        Vertex v[3];
        for (int k = 0; k < 3; ++k) {
            const float angle = 2.0944f * static_cast<float>(k) + rnd.unit() * 0.8f;
            v[k].x = cx + std::cos(angle) * size * (0.7f + rnd.unit() * 0.6f);
            v[k].y = cy + std::sin(angle) * size * (0.7f + rnd.unit() * 0.6f) * 1.333f;
            v[k].z = z + (rnd.unit() - 0.5f) * 0.02f;
            v[k].rhw = 0.5f + rnd.unit();
            const uint32_t shade = 128 + (rnd.next() & 127);
            const uint32_t alpha = (i / kBatch) % 5 == 4 ? 96 + (rnd.next() & 63) : 255;
            v[k].diffuse = alpha << 24 | shade << 16 | shade << 8 | (shade * 3 / 4);
            v[k].specular = (64 + (rnd.next() & 191)) << 24;
            // Texture density between about one and three texels per pixel
            // at 640 x 480.
            v[k].u = u0 + (v[k].x - cx) * 640.0f / 256.0f * (1.0f + z * 2.0f);
            v[k].v = v0 + (v[k].y - cy) * 480.0f / 256.0f * (1.0f + z * 2.0f);
            tris.push_back(v[k]);
        }
        const Vertex* t = &tris[tris.size() - 3];
        area += std::fabs((t[1].x - t[0].x) * (t[2].y - t[0].y) - (t[2].x - t[0].x) * (t[1].y - t[0].y)) * 0.5;
    }
    // Scale every triangle about its centre to an overdraw of exactly 3,
    // keeping its texel density.
    const float scale = static_cast<float>(std::sqrt(3.0 / area));
    for (size_t i = 0; i < tris.size(); i += 3) {
        Vertex* t = &tris[i];
        const float cx = (t[0].x + t[1].x + t[2].x) / 3, cy = (t[0].y + t[1].y + t[2].y) / 3;
        const float cu = (t[0].u + t[1].u + t[2].u) / 3, cv = (t[0].v + t[1].v + t[2].v) / 3;
        for (int k = 0; k < 3; ++k) {
            t[k].x = cx + (t[k].x - cx) * scale;
            t[k].y = cy + (t[k].y - cy) * scale;
            t[k].u = cu + (t[k].u - cu) * scale;
            t[k].v = cv + (t[k].v - cv) * scale;
        }
    }
    std::printf("raster scene: %d triangles, overdraw %.2f\n", kTriangles, area * scale * scale);
    return tris;
}

// A 64-bit FNV-1a hash of a buffer, to check that a change to the
// rasterizer keeps every bit of its output.
uint64_t hashBytes(const std::vector<uint8_t>& bytes, uint64_t h = 1469598103934665603ull)
{
    for (const uint8_t b : bytes)
        h = (h ^ b) * 1099511628211ull;
    return h;
}

// With RASTER_BENCH_FRAMES=n each case draws exactly n frames (for
// instruction counts) and prints a hash of its colour and depth buffers.
// With tiles, the frame is drawn through them (and finished) instead of
// straight through draw().
double run(const std::vector<Vertex>& scene, const std::vector<Texture>& textures, int32_t width, int32_t height,
           bool wide, TiledRenderer* tiles)
{
    const int32_t bytes = wide ? 4 : 2;
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * bytes);
    std::vector<uint8_t> depth(static_cast<size_t>(width) * height * bytes);
    Target target{pixels.data(), width * bytes, width, height, wide ? TargetFormat::Xrgb8888 : TargetFormat::Rgb565};
    DepthBuffer zbuf{depth.data(), width * bytes, wide ? 24 : 16};

    std::vector<Vertex> vertices(scene);
    for (Vertex& v : vertices) {
        v.x *= static_cast<float>(width);
        v.y *= static_cast<float>(height);
        v.u *= static_cast<float>(width) / 640.0f;
        v.v *= static_cast<float>(height) / 480.0f;
    }

    State state;
    state.zEnable = true;
    state.zWrite = true;
    state.zFunc = Compare::LessEqual;
    state.fog = true;
    state.fogColour = 0x8090A0;
    state.shade = Shade::Gouraud;
    Stage& st = state.stages[0];
    st.colourOp = TextureOp::Modulate;
    st.colourArg1 = TextureArg::Texture;
    st.colourArg2 = TextureArg::Diffuse;
    st.alphaOp = TextureOp::SelectArg1;
    st.alphaArg1 = TextureArg::Diffuse;
    st.minFilter = st.magFilter = Filter::Linear;
    st.mipFilter = MipFilter::Linear;

    auto frame = [&] {
        if (tiles) {
            tiles->clearColour(target, Rect{}, 0xFF203040);
            tiles->clearDepth(target, zbuf, Rect{}, 1.0f);
        } else {
            clearColour(target, Rect{}, 0xFF203040);
            clearDepth(target, zbuf, Rect{}, 1.0f);
        }
        for (int b = 0; b < kTriangles / kBatch; ++b) {
            st.texture = &textures[static_cast<size_t>(b % kTextures)];
            state.alphaBlend = b % 5 == 4;
            state.srcBlend = Blend::SrcAlpha;
            state.destBlend = Blend::InvSrcAlpha;
            state.zWrite = !state.alphaBlend;
            const Vertex* batch = &vertices[static_cast<size_t>(b) * kBatch * 3];
            if (tiles)
                tiles->draw(target, &zbuf, state, Primitive::TriangleList, batch, kBatch * 3);
            else
                draw(target, &zbuf, state, Primitive::TriangleList, batch, kBatch * 3);
        }
        if (tiles)
            tiles->finish();
    };
    frame();
    if (const char* frames = std::getenv("RASTER_BENCH_FRAMES")) {
        const int n = std::atoi(frames);
        for (int i = 1; i < n; ++i)
            frame();
        const unsigned long long hash = hashBytes(depth, hashBytes(pixels));
        if (tiles)
            std::printf("raster %dx%dx%d %d threads: hash %016llx\n", width, height, wide ? 32 : 16, tiles->threads(),
                        hash);
        else
            std::printf("raster %dx%dx%d: hash %016llx\n", width, height, wide ? 32 : 16, hash);
        return 0;
    }
    // The median frame time, so other load on the machine skews less.
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    std::vector<double> times;
    do {
        const auto before = Clock::now();
        frame();
        times.push_back(std::chrono::duration<double>(Clock::now() - before).count());
    } while (std::chrono::duration<double>(Clock::now() - start).count() < 2.0);
    std::sort(times.begin(), times.end());
    if (std::getenv("RASTER_BENCH_BEST"))
        return 1.0 / times.front();
    return 1.0 / times[times.size() / 2];
}

} // namespace

int main()
{
    // RASTER_BENCH_PATH=avx2 or portable measures a narrower path than the
    // processor's widest.
    if (const char* path = std::getenv("RASTER_BENCH_PATH")) {
        const bool portable = std::strcmp(path, "portable") == 0;
        raster::detail::allowAvx512(false);
        raster::detail::allowAvx2(!portable);
        std::printf("raster path: %s\n", portable ? "portable" : "avx2");
    }
    const std::vector<Texture> textures = makeTextures();
    const std::vector<Vertex> scene = makeScene();
    const struct {
        int32_t width, height;
    } sizes[] = {{640, 480}, {1024, 768}};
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
    const char* only = std::getenv("RASTER_BENCH_CASE");
    for (const auto& size : sizes)
        for (const bool wide : {false, true}) {
            char name[32];
            std::snprintf(name, sizeof name, "%dx%dx%d", size.width, size.height, wide ? 32 : 16);
            if (only && std::strcmp(only, name) != 0)
                continue;
            const double fps = run(scene, textures, size.width, size.height, wide, nullptr);
            if (!std::getenv("RASTER_BENCH_FRAMES"))
                std::printf("raster %dx%dx%d: %.1f fps\n", size.width, size.height, wide ? 32 : 16, fps);
            for (const int32_t n : threadCounts) {
                TiledRenderer tiles(n);
                const double tiled = run(scene, textures, size.width, size.height, wide, &tiles);
                if (!std::getenv("RASTER_BENCH_FRAMES"))
                    std::printf("raster %dx%dx%d %d threads: %.1f fps\n", size.width, size.height, wide ? 32 : 16, n,
                                tiled);
            }
        }
    return 0;
}
