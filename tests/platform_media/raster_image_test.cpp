// Whole scenes against reference images in tests/data/raster, at most 1 off
// per channel. Set VRAX_UPDATE_REFERENCE=1 to rewrite the references (and
// look at every changed one before committing it).
#include "platform_media/raster.h"
#include "support/canvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

using namespace raster;

namespace {

Vertex vtx(float x, float y, float z, float rhw, uint32_t diffuse, float u = 0, float v = 0,
           uint32_t specular = 0xFF000000)
{
    return Vertex{x, y, z, rhw, diffuse, specular, u, v};
}

Stage textured(const Texture* t, TextureOp colourOp = TextureOp::Modulate)
{
    Stage s;
    s.colourOp = colourOp;
    s.colourArg1 = TextureArg::Texture;
    s.colourArg2 = TextureArg::Diffuse;
    s.alphaOp = TextureOp::SelectArg1;
    s.alphaArg1 = TextureArg::Diffuse;
    s.texture = t;
    s.minFilter = s.magFilter = Filter::Linear;
    return s;
}

Stage untextured()
{
    Stage s;
    s.colourOp = TextureOp::SelectArg1;
    s.colourArg1 = TextureArg::Diffuse;
    s.alphaOp = TextureOp::SelectArg1;
    s.alphaArg1 = TextureArg::Diffuse;
    return s;
}

// 16 x 16 checker of two colours with a diagonal stripe, in 565.
Texture checker(uint16_t a, uint16_t b, int32_t levels = 1)
{
    std::vector<uint16_t> pixels(64 * 64);
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x)
            pixels[static_cast<size_t>(y * 64 + x)] = (((x >> 3) ^ (y >> 3)) & 1) ? a : (x == y ? 0xFFFF : b);
    Texture t;
    t.create(64, 64, levels);
    t.load(0, pixels.data(), 128, TextureFormat::Rgb565);
    t.buildMipChain();
    return t;
}

// A floor plane receding to a horizon: rhw falls from 1 at the bottom to
// 1/8 at the top, and the far edge is 1/8 as wide as the near one, so the
// quad is a true projection of a rectangle (both triangles share one
// mapping); u and v repeat the texture.
void drawFloor(Canvas& c, const State& s, float repeat)
{
    const float w = static_cast<float>(c.target.width), h = static_cast<float>(c.target.height);
    const float far = 0.125f;
    const Vertex quad[4] = {
        vtx(w * 0.4f, 0, 0.9f, far, 0xFFFFFFFF, 0, 0, 0x40000000),
        vtx(w * 0.6f, 0, 0.9f, far, 0xFFFFFFFF, repeat, 0, 0x40000000),
        vtx(w * 1.3f, h, 0.1f, 1.0f, 0xFFFFFFFF, repeat, repeat, 0xFF000000),
        vtx(-w * 0.3f, h, 0.1f, 1.0f, 0xFFFFFFFF, 0, repeat, 0xFF000000),
    };
    draw(c.target, &c.depth, s, Primitive::TriangleFan, quad, 4);
}

void compareWithReference(const Canvas& c, const std::string& name)
{
    const std::string path = std::string(VRAX_TEST_DATA_DIR) + "/raster/" + name + ".ppm";
    const char* update = std::getenv("VRAX_UPDATE_REFERENCE");
    if (update && std::string(update) == "1") {
        ASSERT_TRUE(c.writePpm(path));
        return;
    }
    PpmImage ref;
    ASSERT_TRUE(readPpm(path, ref)) << path;
    ASSERT_EQ(ref.width, c.target.width);
    ASSERT_EQ(ref.height, c.target.height);
    int32_t bad = 0;
    for (int32_t y = 0; y < ref.height; ++y)
        for (int32_t x = 0; x < ref.width; ++x) {
            const uint32_t got = c.pixel(x, y);
            const uint8_t* want = &ref.rgb[static_cast<size_t>((y * ref.width + x) * 3)];
            for (int ch = 0; ch < 3; ++ch) {
                const int g = static_cast<int>((got >> (16 - 8 * ch)) & 0xFF);
                if (std::abs(g - want[ch]) > 1 && ++bad <= 5)
                    ADD_FAILURE() << name << " pixel " << x << "," << y << " channel " << ch << ": " << g << " against "
                                  << static_cast<int>(want[ch]);
            }
        }
    EXPECT_EQ(bad, 0) << name;
    EXPECT_TRUE(c.guardsIntact());
}

} // namespace

// Overlapping Gouraud triangles cutting through each other in depth, in 565.
TEST(RasterImage, GouraudTriangles16)
{
    Canvas c(96, 72, TargetFormat::Rgb565);
    c.clear(0xFF102030);
    State s;
    s.zEnable = true;
    s.stages[0] = untextured();
    const Vertex tris[9] = {
        vtx(4, 4, 0.2f, 1, 0xFFFF0000),          vtx(90, 20, 0.8f, 1, 0xFF00FF00),
        vtx(20, 68, 0.5f, 1, 0xFF0000FF),        vtx(92, 70, 0.2f, 1, 0xFFFFFF00),
        vtx(10, 30, 0.8f, 1, 0xFF00FFFF),        vtx(70, 2, 0.5f, 1, 0xFFFF00FF),
        vtx(48.5f, 10.25f, 0.0f, 1, 0xFFFFFFFF), vtx(60.75f, 40.5f, 0.0f, 1, 0xFF808080),
        vtx(36.3f, 40.5f, 0.0f, 1, 0xFF000000),
    };
    draw(c.target, &c.depth, s, Primitive::TriangleList, tris, 9);
    compareWithReference(c, "gouraud16");
}

// A perspective-textured floor with bilinear filtering and fog towards the
// horizon, and a flat-shaded translucent triangle on top, in 32-bit.
TEST(RasterImage, TexturedFloor32)
{
    const Texture t = checker(0xF800, 0x07FF);
    Canvas c(96, 72, TargetFormat::Xrgb8888, 24);
    c.clear(0xFF405060);
    State s;
    s.zEnable = true;
    s.fog = true;
    s.fogColour = 0x405060;
    s.stages[0] = textured(&t);
    drawFloor(c, s, 4);
    s.fog = false;
    s.shade = Shade::Flat;
    s.alphaBlend = true;
    s.srcBlend = Blend::SrcAlpha;
    s.destBlend = Blend::InvSrcAlpha;
    s.stages[0] = untextured();
    const Vertex tri[3] = {vtx(10, 50, 0.05f, 1, 0x80FFFF00), vtx(50, 20, 0.05f, 1, 0x800000FF),
                           vtx(80, 60, 0.05f, 1, 0x80FF00FF)};
    draw(c.target, &c.depth, s, Primitive::TriangleList, tri, 3);
    compareWithReference(c, "textured32");
}

// The same floor with a mip chain whose levels are tinted apart, point mip
// (bands) on the left half, linear mip (smooth) on the right, in 565.
TEST(RasterImage, MipMapping16)
{
    Texture t = checker(0xFFFF, 0x0000, 7);
    const uint32_t tints[7] = {0, 0xFFFF4040, 0xFF40FF40, 0xFF4040FF, 0xFFFFFF40, 0xFF40FFFF, 0xFFFF40FF};
    for (int32_t level = 1; level < t.levels(); ++level) {
        const Texture::Level l = t.level(level);
        std::vector<uint32_t> texels(size_t(l.width) * size_t(l.height), tints[level]);
        t.load(level, texels.data(), l.width * 4, TextureFormat::Argb8888);
    }
    Canvas c(96, 72, TargetFormat::Rgb565);
    State s;
    s.zEnable = true;
    s.stages[0] = textured(&t, TextureOp::SelectArg1);
    s.stages[0].mipFilter = MipFilter::Point;
    s.clip = Rect{0, 0, 48, 72};
    drawFloor(c, s, 2);
    s.stages[0].mipFilter = MipFilter::Linear;
    s.clip = Rect{48, 0, 96, 72};
    drawFloor(c, s, 2);
    compareWithReference(c, "mipmap16");
}

// A colour-keyed sprite (magenta keyed out, point and bilinear) over a
// Gouraud background, with an additive line strip, in 32-bit.
TEST(RasterImage, ColourKey32)
{
    std::vector<uint16_t> sprite(16 * 16);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x) {
            const int32_t dx = x - 8, dy = y - 8;
            sprite[static_cast<size_t>(y * 16 + x)] =
                dx * dx + dy * dy < 40 ? static_cast<uint16_t>(((y * 2) << 11) | ((x * 4) << 5) | 31) : 0xF81F;
        }
    Texture t;
    t.create(16, 16);
    t.setColourKey(true, 0xF81F);
    t.load(0, sprite.data(), 32, TextureFormat::Rgb565);

    Canvas c(96, 72, TargetFormat::Argb8888, 32);
    State s;
    s.stages[0] = untextured();
    const Vertex bg[4] = {vtx(0, 0, 0.9f, 1, 0xFF000040), vtx(96, 0, 0.9f, 1, 0xFF004000),
                          vtx(96, 72, 0.9f, 1, 0xFF400000), vtx(0, 72, 0.9f, 1, 0xFF404040)};
    draw(c.target, &c.depth, s, Primitive::TriangleFan, bg, 4);

    s.colourKey = true;
    s.alphaBlend = true;
    s.srcBlend = Blend::SrcAlpha;
    s.destBlend = Blend::InvSrcAlpha;
    s.stages[0] = textured(&t, TextureOp::SelectArg1);
    s.stages[0].alphaOp = TextureOp::SelectArg1;
    s.stages[0].alphaArg1 = TextureArg::Texture;
    s.stages[0].addressU = s.stages[0].addressV = Address::Clamp;
    for (int i = 0; i < 2; ++i) {
        const float x0 = 6.0f + 46.0f * static_cast<float>(i);
        s.stages[0].minFilter = s.stages[0].magFilter = i == 0 ? Filter::Point : Filter::Linear;
        const Vertex quad[4] = {vtx(x0, 14, 0.5f, 1, ~0u, 0, 0), vtx(x0 + 40, 14, 0.5f, 1, ~0u, 1, 0),
                                vtx(x0 + 40, 54, 0.5f, 1, ~0u, 1, 1), vtx(x0, 54, 0.5f, 1, ~0u, 0, 1)};
        draw(c.target, &c.depth, s, Primitive::TriangleFan, quad, 4);
    }
    s = State{};
    s.stages[0] = untextured();
    s.alphaBlend = true;
    s.destBlend = Blend::One;
    const Vertex line[4] = {vtx(2, 66, 0, 1, 0xFFFF8000), vtx(48, 60.5f, 0, 1, 0xFF00FF80),
                            vtx(93.5f, 68, 0, 1, 0xFF8000FF), vtx(50, 3, 0, 1, 0xFFFFFFFF)};
    draw(c.target, &c.depth, s, Primitive::LineStrip, line, 4);
    compareWithReference(c, "colourkey32");
}

// The span fast path (one texture stage) and the general path (forced here
// by a second stage that passes the colour through) give the same bits in
// colour and depth, across filters, mip modes, depth formats, fog, blending
// and untextured drawing.
TEST(RasterImage, FastPathMatchesGeneralPath)
{
    Texture t = checker(0xF800, 0x07FF, 7);
    for (const int32_t bits : {0, 16, 24, 32})
        for (const MipFilter mip : {MipFilter::None, MipFilter::Point, MipFilter::Linear})
            for (const Filter filter : {Filter::Point, Filter::Linear, Filter(0)}) {
                Canvas fast(64, 48, TargetFormat::Rgb565, bits == 0 ? 16 : bits);
                Canvas general(64, 48, TargetFormat::Rgb565, bits == 0 ? 16 : bits);
                State s;
                s.zEnable = bits != 0;
                s.fog = true;
                s.fogColour = 0x405060;
                // Filter 0 stands for an untextured stage.
                s.stages[0] = filter == Filter(0) ? untextured() : textured(&t);
                s.stages[0].minFilter = s.stages[0].magFilter = filter;
                s.stages[0].mipFilter = mip;
                s.stages[0].addressV = Address::Clamp;
                State g = s;
                g.stages[1].colourOp = TextureOp::SelectArg1;
                g.stages[1].colourArg1 = TextureArg::Current;
                for (Canvas* c : {&fast, &general}) {
                    const State& st = c == &fast ? s : g;
                    drawFloor(*c, st, 3);
                    State blended = st;
                    blended.alphaBlend = true;
                    blended.srcBlend = Blend::SrcAlpha;
                    blended.destBlend = Blend::InvSrcAlpha;
                    const Vertex tri[3] = {vtx(3.3f, 40, 0.3f, 0.9f, 0x80FFC040, 0, 0, 0x80000000),
                                           vtx(30.6f, 2.2f, 0.3f, 0.3f, 0x40FFFFFF, 2, 0.5f, 0xFF000000),
                                           vtx(61, 45.5f, 0.7f, 0.6f, 0xC0204080, 1, 3, 0x20000000)};
                    draw(c->target, &c->depth, blended, Primitive::TriangleList, tri, 3);
                }
                for (int32_t y = 0; y < 48; ++y)
                    for (int32_t x = 0; x < 64; ++x) {
                        ASSERT_EQ(fast.raw(x, y), general.raw(x, y))
                            << x << "," << y << " bits " << bits << " mip " << static_cast<int>(mip);
                        ASSERT_EQ(fast.depthAt(x, y), general.depthAt(x, y)) << x << "," << y;
                    }
            }
}
