// The raster bench's scene: 5000 triangles with about 3x overdraw,
// mip-mapped 256 x 256 textures with bilinear and linear mip filtering,
// Gouraud shading, fog, depth test and write, and one batch of triangles in
// five alpha-blended. Header-only, so the bench (which links no test code)
// and the tests draw the very same frames.
#pragma once
#include "platform_media/raster.h"
#include "platform_media/raster_tiles.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace raster_scene {

constexpr int kTriangles = 5000;
constexpr int kBatch = 100;
constexpr int kTextures = 4;

struct Random {
    uint32_t state = 12345;
    uint32_t next()
    {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    float unit() { return static_cast<float>(next() & 0xFFFF) / 65536.0f; }
};

// Texture t's top level: 256 x 256 texels of 565, row by row.
inline std::vector<uint16_t> texturePixels(int t)
{
    std::vector<uint16_t> pixels(256 * 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const bool check = ((x >> (3 + t)) ^ (y >> (3 + t))) & 1;
            const uint32_t r = check ? 31 : (x * 31 / 255), g = static_cast<uint32_t>((y * 63 / 255) ^ (t * 9)) & 63;
            const uint32_t b = check ? (t * 7) & 31 : 31 - (x + y) / 17;
            pixels[static_cast<size_t>(y * 256 + x)] = static_cast<uint16_t>(r << 11 | g << 5 | b);
        }
    return pixels;
}

inline std::vector<raster::Texture> makeTextures()
{
    std::vector<raster::Texture> textures(kTextures);
    for (int t = 0; t < kTextures; ++t) {
        const std::vector<uint16_t> pixels = texturePixels(t);
        textures[t].create(256, 256, 9);
        textures[t].load(0, pixels.data(), 512, raster::TextureFormat::Rgb565);
        textures[t].buildMipChain();
    }
    return textures;
}

// The scene in unit coordinates (0 .. 1 across the screen); overdraw, when
// asked for, is the covered area over the screen's.
inline std::vector<raster::Vertex> makeScene(double* overdraw = nullptr)
{
    Random rnd;
    std::vector<raster::Vertex> tris;
    double area = 0;
    for (int i = 0; i < kTriangles; ++i) {
        const float cx = rnd.unit() * 1.1f - 0.05f, cy = rnd.unit() * 1.1f - 0.05f;
        const float size = 0.012f + rnd.unit() * 0.03f;
        const float z = 0.05f + rnd.unit() * 0.9f;
        const float u0 = rnd.unit() * 4, v0 = rnd.unit() * 4;
        raster::Vertex v[3];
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
        const raster::Vertex* t = &tris[tris.size() - 3];
        area += std::fabs((t[1].x - t[0].x) * (t[2].y - t[0].y) - (t[2].x - t[0].x) * (t[1].y - t[0].y)) * 0.5;
    }
    // Scale every triangle about its centre to an overdraw of exactly 3,
    // keeping its texel density.
    const float scale = static_cast<float>(std::sqrt(3.0 / area));
    for (size_t i = 0; i < tris.size(); i += 3) {
        raster::Vertex* t = &tris[i];
        const float cx = (t[0].x + t[1].x + t[2].x) / 3, cy = (t[0].y + t[1].y + t[2].y) / 3;
        const float cu = (t[0].u + t[1].u + t[2].u) / 3, cv = (t[0].v + t[1].v + t[2].v) / 3;
        for (int k = 0; k < 3; ++k) {
            t[k].x = cx + (t[k].x - cx) * scale;
            t[k].y = cy + (t[k].y - cy) * scale;
            t[k].u = cu + (t[k].u - cu) * scale;
            t[k].v = cv + (t[k].v - cv) * scale;
        }
    }
    if (overdraw)
        *overdraw = area * scale * scale;
    return tris;
}

// The scene's vertices in pixels of a screen of the given size, with the
// texel density of 640 x 480.
inline void scaleScene(std::vector<raster::Vertex>& vertices, int32_t width, int32_t height)
{
    for (raster::Vertex& v : vertices) {
        v.x *= static_cast<float>(width);
        v.y *= static_cast<float>(height);
        v.u *= static_cast<float>(width) / 640.0f;
        v.v *= static_cast<float>(height) / 480.0f;
    }
}

// Stage 0 as the scene draws: the texture times the diffuse colour, the
// diffuse alpha, bilinear filtering and linear mip-mapping.
inline raster::Stage modulatedTrilinear(const raster::Texture* texture)
{
    raster::Stage st;
    st.colourOp = raster::TextureOp::Modulate;
    st.colourArg1 = raster::TextureArg::Texture;
    st.colourArg2 = raster::TextureArg::Diffuse;
    st.alphaOp = raster::TextureOp::SelectArg1;
    st.alphaArg1 = raster::TextureArg::Diffuse;
    st.texture = texture;
    st.minFilter = st.magFilter = raster::Filter::Linear;
    st.mipFilter = raster::MipFilter::Linear;
    return st;
}

// The benches' figure: frames a second of the median frame drawn by frame()
// over two seconds, so other load on the machine skews less (the best frame
// with RASTER_BENCH_BEST=1: on a loaded machine the median frame suffers
// most from threads waiting for a core). With cpuMs, the process's
// processor time a frame (all its threads) goes there too.
template <typename F>
double frameRate(F&& frame, double* cpuMs = nullptr)
{
    using Clock = std::chrono::steady_clock;
    const auto processSeconds = [] {
        rusage use{};
        getrusage(RUSAGE_SELF, &use);
        return double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
               double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
    };
    const auto start = Clock::now();
    const double cpuStart = processSeconds();
    std::vector<double> times;
    do {
        const auto before = Clock::now();
        frame();
        times.push_back(std::chrono::duration<double>(Clock::now() - before).count());
    } while (std::chrono::duration<double>(Clock::now() - start).count() < 2.0);
    if (cpuMs)
        *cpuMs = (processSeconds() - cpuStart) * 1000.0 / double(times.size());
    std::sort(times.begin(), times.end());
    if (std::getenv("RASTER_BENCH_BEST"))
        return 1.0 / times.front();
    return 1.0 / times[times.size() / 2];
}

// Calls f(width, height, wide, name) for each of the benches' cases (640 x
// 480 and 1024 x 768, 16 and 32 bits; name as "640x480x16"), or only the
// one RASTER_BENCH_CASE names.
template <typename F>
void forEachCase(F&& f)
{
    const char* only = std::getenv("RASTER_BENCH_CASE");
    const struct {
        int32_t width, height;
    } sizes[] = {{640, 480}, {1024, 768}};
    for (const auto& size : sizes)
        for (const bool wide : {false, true}) {
            char name[32];
            std::snprintf(name, sizeof name, "%dx%dx%d", size.width, size.height, wide ? 32 : 16);
            if (!only || std::strcmp(only, name) == 0)
                f(size.width, size.height, wide, static_cast<const char*>(name));
        }
}

// One screen size and format of the scene: its buffers and its vertices
// scaled to the size.
class Screen {
public:
    Screen(const std::vector<raster::Vertex>& scene, int32_t width, int32_t height, bool wide)
        : pixels(static_cast<size_t>(width) * height * (wide ? 4 : 2)),
          depth(static_cast<size_t>(width) * height * (wide ? 4 : 2)), vertices(scene)
    {
        const int32_t bytes = wide ? 4 : 2;
        target = {pixels.data(), width * bytes, width, height,
                  wide ? raster::TargetFormat::Xrgb8888 : raster::TargetFormat::Rgb565};
        zbuf = {depth.data(), width * bytes, wide ? 24 : 16};
        scaleScene(vertices, width, height);
    }

    // Clears and draws the whole scene, straight through draw() or queued
    // on the tiles and finished.
    void frame(const std::vector<raster::Texture>& textures, raster::TiledRenderer* tiles)
    {
        raster::State state;
        state.zEnable = true;
        state.zWrite = true;
        state.zFunc = raster::Compare::LessEqual;
        state.fog = true;
        state.fogColour = 0x8090A0;
        state.shade = raster::Shade::Gouraud;
        raster::Stage& st = state.stages[0];
        st = modulatedTrilinear(nullptr);
        if (tiles) {
            tiles->clearColour(target, raster::Rect{}, 0xFF203040);
            tiles->clearDepth(target, zbuf, raster::Rect{}, 1.0f);
        } else {
            raster::clearColour(target, raster::Rect{}, 0xFF203040);
            raster::clearDepth(target, zbuf, raster::Rect{}, 1.0f);
        }
        for (int b = 0; b < kTriangles / kBatch; ++b) {
            st.texture = &textures[static_cast<size_t>(b % kTextures)];
            state.alphaBlend = b % 5 == 4;
            state.srcBlend = raster::Blend::SrcAlpha;
            state.destBlend = raster::Blend::InvSrcAlpha;
            state.zWrite = !state.alphaBlend;
            const raster::Vertex* batch = &vertices[static_cast<size_t>(b) * kBatch * 3];
            if (tiles)
                tiles->draw(target, &zbuf, state, raster::Primitive::TriangleList, batch, kBatch * 3);
            else
                raster::draw(target, &zbuf, state, raster::Primitive::TriangleList, batch, kBatch * 3);
        }
        if (tiles)
            tiles->finish();
    }

    std::vector<uint8_t> pixels, depth;
    raster::Target target;
    raster::DepthBuffer zbuf;

private:
    std::vector<raster::Vertex> vertices;
};

} // namespace raster_scene
