// The AVX2 and AVX-512 span routines against the portable ones: over random
// triangles and a spread of states, all must leave the very same bits in
// colour and depth, since the game's pictures may not depend on the machine.
#include "platform_media/raster.h"
#include "platform_media/raster_detail.h"
#include "support/canvas.h"
#include "support/raster_paths.h"
#include "support/raster_scene.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace raster;

namespace {

struct Random {
    uint32_t state;
    uint32_t next()
    {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    float unit() { return static_cast<float>(next() & 0xFFFF) / 65536.0f; }
};

Texture patterned(int32_t width, int32_t height, int32_t levels, bool keyed)
{
    std::vector<uint16_t> pixels(static_cast<size_t>(width * height));
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            pixels[static_cast<size_t>(y * width + x)] =
                static_cast<uint16_t>(((x * 7) ^ (y * 13)) * 0x0841u + (((x >> 2) ^ (y >> 2)) & 1 ? 0xF800 : 0x001F));
    Texture t;
    t.create(width, height, levels);
    if (keyed)
        t.setColourKey(true, pixels[5]);
    t.load(0, pixels.data(), width * 2, TextureFormat::Rgb565);
    t.buildMipChain();
    return t;
}

// Small and large triangles in random depth order, with perspective,
// colours, fog factors and texture coordinates running past the edges.
std::vector<Vertex> scene(uint32_t seed, float width, float height)
{
    Random rnd{seed};
    std::vector<Vertex> out;
    for (int32_t i = 0; i < 60; ++i) {
        const float cx = rnd.unit() * width, cy = rnd.unit() * height;
        const float size = (i % 7 == 0 ? 0.6f : 0.15f) * width * (0.2f + rnd.unit());
        const float z = rnd.unit() * 1.1f - 0.05f;
        for (int32_t k = 0; k < 3; ++k) {
            Vertex v;
            v.x = cx + (rnd.unit() - 0.5f) * size * 2;
            v.y = cy + (rnd.unit() - 0.5f) * size * 2;
            v.z = z + (rnd.unit() - 0.5f) * 0.3f;
            v.rhw = 0.1f + rnd.unit() * 2;
            v.diffuse = rnd.next() | (rnd.next() << 8);
            v.specular = rnd.next() | (rnd.next() << 8);
            v.u = rnd.unit() * 6 - 2;
            v.v = rnd.unit() * 6 - 2;
            out.push_back(v);
        }
    }
    return out;
}

// The vector paths this processor has: eight and sixteen lanes.
std::vector<RasterPath> widePaths()
{
    std::vector<RasterPath> paths;
    for (const RasterPath& path : rasterPaths())
        if (path.avx2)
            paths.push_back(path);
    return paths;
}

struct Case {
    TargetFormat format;
    int32_t depthBits; // 0: no depth test
    MipFilter mip;
    Filter filter; // Filter(0): untextured
    bool clamp, fog, blend, alphaTest, colourKey, specular, flat;
    int32_t zBias;
};

void render(const Case& k, const Texture& texture, Canvas& c)
{
    c.clear(0xFF336699, 0.75f);
    State s;
    s.zEnable = k.depthBits != 0;
    s.zBias = k.zBias;
    s.fog = k.fog;
    s.fogColour = 0x8040C0;
    s.specular = k.specular;
    s.shade = k.flat ? Shade::Flat : Shade::Gouraud;
    s.colourKey = k.colourKey;
    s.alphaTest = k.alphaTest;
    s.alphaFunc = Compare::Greater;
    s.alphaRef = 0x60;
    Stage& st = s.stages[0];
    st.colourOp = TextureOp::Modulate;
    st.colourArg1 = k.filter == Filter(0) ? TextureArg::Diffuse : TextureArg::Texture;
    st.colourArg2 = TextureArg::Diffuse;
    st.alphaOp = TextureOp::SelectArg1;
    st.alphaArg1 = k.colourKey ? TextureArg::Texture : TextureArg::Diffuse;
    if (k.filter == Filter(0))
        st.colourOp = TextureOp::SelectArg1;
    st.texture = &texture;
    st.minFilter = st.magFilter = k.filter == Filter(0) ? Filter::Point : k.filter;
    st.mipFilter = k.mip;
    st.addressU = k.clamp ? Address::Clamp : Address::Wrap;
    st.addressV = Address::Wrap;
    const std::vector<Vertex> tris = scene(static_cast<uint32_t>(k.depthBits * 31 + static_cast<int32_t>(k.mip)),
                                           static_cast<float>(c.target.width), static_cast<float>(c.target.height));
    for (size_t i = 0; i < tris.size(); i += 30) {
        const bool blended = k.blend && (i / 30) % 2 == 1;
        s.alphaBlend = blended;
        s.srcBlend = (i / 30) % 4 == 1 ? Blend::SrcAlpha : Blend::DestColor;
        s.destBlend = (i / 30) % 4 == 1 ? Blend::InvSrcAlpha : Blend::SrcAlphaSat;
        s.zWrite = !blended;
        draw(c.target, &c.depth, s, Primitive::TriangleList, &tris[i], 30);
    }
}

// Checks that a wide path's picture and depth are the portable one's, bit
// for bit, naming the first few pixels that differ after what.
void expectSame(const Canvas& wide, const Canvas& portable, const std::string& what)
{
    int32_t bad = 0;
    for (int32_t y = 0; y < 61; ++y)
        for (int32_t x = 0; x < 83; ++x)
            if ((wide.raw(x, y) != portable.raw(x, y) || wide.depthAt(x, y) != portable.depthAt(x, y)) && ++bad <= 3)
                ADD_FAILURE() << what << " pixel " << x << "," << y << ": " << std::hex << wide.raw(x, y) << " against "
                              << portable.raw(x, y);
    EXPECT_EQ(bad, 0) << what;
    EXPECT_TRUE(wide.guardsIntact()) << what;
}

// The triangles drawn over a cleared 83x61 canvas by the portable routines
// and by each wide path the processor has: the same pixels and depths.
void expectPathsAgree(const State& s, const std::vector<Vertex>& tris, TargetFormat format, int32_t depthBits,
                      const std::string& what)
{
    auto drawOn = [&](Canvas& c) {
        c.clear(0xFF336699, 0.75f);
        draw(c.target, &c.depth, s, Primitive::TriangleList, tris.data(), tris.size());
    };
    Canvas portable(83, 61, format, depthBits);
    {
        const UsePaths none(false, false);
        drawOn(portable);
    }
    for (const RasterPath& path : widePaths()) {
        Canvas wide(83, 61, format, depthBits);
        const UsePaths use(true, path.avx512);
        drawOn(wide);
        expectSame(wide, portable, std::string(path.name) + what);
    }
}

} // namespace

TEST(RasterSimd, WideRoutinesMatchPortableOnes)
{
    if (!__builtin_cpu_supports("avx2"))
        GTEST_SKIP() << "no AVX2 on this processor";
    // Square and not: the wide paths keep their own copy of the levels with
    // every row and level one texel longer.
    const Texture plain = patterned(64, 64, 7, false), keyed = patterned(32, 32, 6, true);
    const Texture flatter = patterned(64, 16, 7, false);
    const TargetFormat formats[3] = {TargetFormat::Rgb565, TargetFormat::Xrgb8888, TargetFormat::Argb8888};
    const int32_t depths[4] = {0, 16, 24, 32};
    const MipFilter mips[3] = {MipFilter::None, MipFilter::Point, MipFilter::Linear};
    const Filter filters[3] = {Filter::Point, Filter::Linear, Filter(0)};
    int32_t index = 0;
    for (const TargetFormat format : formats)
        for (const int32_t depth : depths)
            for (const MipFilter mip : mips)
                for (const Filter filter : filters) {
                    // The switches take turns so that each meets every other
                    // setting somewhere in the table.
                    const int32_t n = index++;
                    const Case k{format,    depth,      mip,        filter,     n % 2 == 0, n % 3 != 0,
                                 n % 4 < 2, n % 5 == 1, n % 6 == 2, n % 7 >= 4, n % 9 == 3, n % 8 == 5 ? 3 : 0};
                    const Texture& texture = k.colourKey ? keyed : n % 3 == 2 ? flatter : plain;
                    const int32_t bits = depth == 0 ? 16 : depth;
                    Canvas portable(83, 61, format, bits);
                    {
                        const UsePaths none(false, false);
                        render(k, texture, portable);
                    }
                    // Textured triangles through the fragment queue, then span
                    // by span (the way for targets too large for the queue).
                    for (const RasterPath& path : widePaths())
                        for (const bool queued : {true, false}) {
                            Canvas wide(83, 61, format, bits);
                            const UsePaths use(true, path.avx512);
                            const bool queueBefore = raster::detail::allowFragmentQueue(queued);
                            render(k, texture, wide);
                            raster::detail::allowFragmentQueue(queueBefore);
                            expectSame(wide, portable,
                                       std::string(path.name) + " case " + std::to_string(n) +
                                           (queued ? " queued" : " by span"));
                        }
                }
}

// Triangles with horizontal and vertical edges, and vertices and edges on
// pixel centres, where the fill rule decides single rows and columns: the
// queued path sorts the edges into left, right and horizontal bounds once
// per triangle and must find the very same rows as the portable walker.
TEST(RasterSimd, QueuedEdgesOnPixelCentresMatchPortableOnes)
{
    if (!__builtin_cpu_supports("avx2"))
        GTEST_SKIP() << "no AVX2 on this processor";
    const Texture texture = patterned(64, 64, 7, false);
    std::vector<Vertex> tris;
    auto corner = [](float x, float y, float z, float u, float v) {
        Vertex c;
        c.x = x;
        c.y = y;
        c.z = z;
        c.rhw = 1.0f;
        c.diffuse = 0xFFC08040;
        c.specular = 0x80000000;
        c.u = u;
        c.v = v;
        return c;
    };
    // Flat tops and bottoms, either winding, whole and half pixel offsets.
    for (int32_t i = 0; i < 16; ++i) {
        const float x = 2.0f + static_cast<float>(i % 4) * 19.0f + (i & 4 ? 0.5f : 0.0f);
        const float y = 2.0f + static_cast<float>(i / 4) * 14.0f + (i & 8 ? 0.5f : 0.0f);
        const float w = 9.0f + static_cast<float>(i % 3) * 4.0f, h = 6.0f + static_cast<float>(i % 5);
        const float z = 0.1f + 0.05f * static_cast<float>(i);
        const Vertex a = corner(x, y, z, 0, 0), b = corner(x + w, y, z, 3, 0), c = corner(x, y + h, z, 0, 3),
                     d = corner(x + w, y + h, z, 3, 3);
        const Vertex quad[6] = {a, b, c, b, d, c};
        for (int32_t k = 0; k < 6; ++k)
            tris.push_back(quad[i % 2 == 0 ? k : 5 - k]);
        // A triangle with one vertex above the middle of a flat bottom.
        tris.push_back(corner(x + w * 0.5f, y - 1.0f, z * 0.5f, 1, 0));
        tris.push_back(corner(x + w, y + h, z * 0.5f, 2, 2));
        tris.push_back(corner(x, y + h, z * 0.5f, 0, 2));
    }
    // Both depth sizes into both target sizes, each with the usual depth
    // test and with a sky's (ALWAYS, the texture clamped): each has its own
    // row routine on the queued path.
    for (const TargetFormat format : {TargetFormat::Rgb565, TargetFormat::Xrgb8888})
        for (const int32_t depthBits : {16, 24})
            for (const bool sky : {false, true}) {
                State s;
                s.zEnable = true;
                s.zWrite = true;
                s.zFunc = sky ? Compare::Always : Compare::LessEqual;
                s.fog = true;
                s.fogColour = 0x203040;
                s.stages[0] = raster_scene::modulatedTrilinear(&texture);
                if (sky)
                    s.stages[0].addressU = s.stages[0].addressV = Address::Clamp;
                expectPathsAgree(s, tris, format, depthBits,
                                 ", " + std::to_string(depthBits) + "-bit depth" +
                                     (format == TargetFormat::Rgb565 ? ", 565" : ", 32-bit") + (sky ? ", sky" : ""));
            }
}

// A sky's layer over the frame: a bilinear texture clamped on one axis or
// both, no depth test (ALWAYS) but depth written, taken as it is or
// modulated, with and without mip levels. Its coordinates run past every
// edge, where the queue's drain fetches each footprint's texels for several
// groups at once and must clamp as the portable sampler does.
TEST(RasterSimd, QueuedClampedLayersMatchPortableOnes)
{
    if (!__builtin_cpu_supports("avx2"))
        GTEST_SKIP() << "no AVX2 on this processor";
    const Texture texture = patterned(64, 32, 6, false);
    const std::pair<Address, Address> addressing[3] = {
        {Address::Clamp, Address::Clamp}, {Address::Clamp, Address::Wrap}, {Address::Wrap, Address::Clamp}};
    int32_t n = 0;
    for (const TargetFormat format : {TargetFormat::Rgb565, TargetFormat::Xrgb8888})
        for (const int32_t depthBits : {16, 24})
            for (const MipFilter mip : {MipFilter::None, MipFilter::Linear})
                for (const auto& [u, v] : addressing) {
                    const int32_t k = n++;
                    State s;
                    s.zEnable = true;
                    s.zWrite = true;
                    s.zFunc = Compare::Always;
                    s.fog = k % 2 == 1;
                    s.fogColour = 0x203040;
                    s.stages[0] = raster_scene::modulatedTrilinear(&texture);
                    s.stages[0].mipFilter = mip;
                    s.stages[0].addressU = u;
                    s.stages[0].addressV = v;
                    if (k % 3 == 0)
                        s.stages[0].colourOp = TextureOp::SelectArg1;
                    const std::vector<Vertex> tris = scene(static_cast<uint32_t>(k * 17 + 5), 83, 61);
                    expectPathsAgree(s, tris, format, depthBits, " clamped layer " + std::to_string(k));
                }
}
