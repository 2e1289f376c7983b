// Rasterizer cases whose expected pixels are worked out by hand in the
// comments, not taken from the code under test.
#include "platform_media/raster.h"
#include "support/canvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace raster;

namespace {

Vertex vtx(float x, float y, uint32_t diffuse = 0xFFFFFFFF, float z = 0.5f, float rhw = 1.0f, float u = 0, float v = 0,
           uint32_t specular = 0xFF000000)
{
    return Vertex{x, y, z, rhw, diffuse, specular, u, v};
}

// Untextured: the pixel is the diffuse colour.
State diffuseState()
{
    State s;
    s.stages[0].colourOp = TextureOp::SelectArg1;
    s.stages[0].colourArg1 = TextureArg::Diffuse;
    s.stages[0].alphaOp = TextureOp::SelectArg1;
    s.stages[0].alphaArg1 = TextureArg::Diffuse;
    return s;
}

// Adds 1 to each channel per coverage, so the red channel counts draws.
State countingState()
{
    State s = diffuseState();
    s.alphaBlend = true;
    s.srcBlend = Blend::One;
    s.destBlend = Blend::One;
    return s;
}

State textureState(const Texture* t, Filter filter, Address address)
{
    State s;
    s.stages[0].colourOp = TextureOp::SelectArg1;
    s.stages[0].colourArg1 = TextureArg::Texture;
    s.stages[0].alphaOp = TextureOp::SelectArg1;
    s.stages[0].alphaArg1 = TextureArg::Texture;
    s.stages[0].texture = t;
    s.stages[0].minFilter = s.stages[0].magFilter = filter;
    s.stages[0].addressU = s.stages[0].addressV = address;
    return s;
}

void drawQuad(Canvas& c, const State& s, Vertex a, Vertex b, Vertex d, Vertex e)
{
    const Vertex quad[4] = {a, b, d, e};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    draw(c.target, &c.depth, s, Primitive::TriangleList, quad, 4, indices, 6);
}

void drawRect(Canvas& c, const State& s, float x0, float y0, float x1, float y1, uint32_t colour, float z = 0.5f,
              uint32_t specular = 0xFF000000)
{
    drawQuad(c, s, vtx(x0, y0, colour, z, 1, 0, 0, specular), vtx(x1, y0, colour, z, 1, 0, 0, specular),
             vtx(x1, y1, colour, z, 1, 0, 0, specular), vtx(x0, y1, colour, z, 1, 0, 0, specular));
}

uint32_t red(uint32_t argb) { return (argb >> 16) & 0xFF; }

} // namespace

// A square split along its diagonal, and a fan of eight triangles around an
// off-centre point filling an 8 x 8 square: pixel (x, y) is inside exactly
// when 0 <= x < 8 and 0 <= y < 8 (left and top edges own their centres,
// right and bottom edges do not), and every inner edge is shared.
TEST(RasterFillRule, SharedEdgesDrawEveryPixelOnce)
{
    Canvas c(12, 12, TargetFormat::Xrgb8888);
    c.clear(0xFF000000);
    const uint32_t one = 0xFF010101;
    drawRect(c, countingState(), 0, 0, 8, 8, one);
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < 12; ++x)
            EXPECT_EQ(red(c.pixel(x, y)), (x < 8 && y < 8) ? 1u : 0u) << x << "," << y;

    c.clear(0xFF000000);
    const Vertex fan[10] = {vtx(3.3f, 4.7f, one), vtx(0, 0, one),    vtx(4, 0, one), vtx(8, 0, one), vtx(8, 3, one),
                            vtx(8, 8, one),       vtx(2.5f, 8, one), vtx(0, 8, one), vtx(0, 5, one), vtx(0, 0, one)};
    draw(c.target, &c.depth, countingState(), Primitive::TriangleFan, fan, 10);
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < 12; ++x)
            EXPECT_EQ(red(c.pixel(x, y)), (x < 8 && y < 8) ? 1u : 0u) << x << "," << y;
    EXPECT_TRUE(c.guardsIntact());
}

// Pixel (x, y) is sampled at (x, y): a rectangle from (0.5, 0.5) to (2.5, 1.5)
// holds the centres (1, 1) and (2, 1) only. A strip of sub-pixel triangles
// off the centres draws nothing.
TEST(RasterFillRule, PixelCentresAreIntegers)
{
    Canvas c(4, 4, TargetFormat::Xrgb8888);
    drawRect(c, countingState(), 0.5f, 0.5f, 2.5f, 1.5f, 0xFF010101);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(red(c.pixel(x, y)), (y == 1 && (x == 1 || x == 2)) ? 1u : 0u) << x << "," << y;

    c.clear(0xFF000000);
    drawRect(c, countingState(), 0.1f, 0.1f, 0.9f, 3.9f, 0xFF010101);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(red(c.pixel(x, y)), 0u);
}

// The depth test between two rectangles on the same pixels: first red at
// z 0.5, then green at the second z with the function under test.
TEST(RasterDepth, CompareFunctions)
{
    struct Case {
        Compare func;
        float z;
        bool greenWins;
    } cases[] = {
        {Compare::LessEqual, 0.5f, true}, {Compare::Less, 0.5f, false},        {Compare::Equal, 0.5f, true},
        {Compare::Less, 0.25f, true},     {Compare::Greater, 0.5f, false},     {Compare::Greater, 0.75f, true},
        {Compare::NotEqual, 0.5f, false}, {Compare::GreaterEqual, 0.5f, true}, {Compare::Never, 0.0f, false},
        {Compare::Always, 1.0f, true},
    };
    for (const Case& k : cases) {
        Canvas c(6, 6, TargetFormat::Xrgb8888);
        State s = diffuseState();
        s.zEnable = true;
        s.zFunc = Compare::Always;
        drawRect(c, s, 0, 0, 6, 6, 0xFFFF0000, 0.5f);
        s.zFunc = k.func;
        drawRect(c, s, 0, 0, 6, 6, 0xFF00FF00, k.z);
        EXPECT_EQ(c.pixel(3, 3), k.greenWins ? 0xFF00FF00u : 0xFFFF0000u) << static_cast<int>(k.func) << " " << k.z;
        // A winning draw also writes its depth: 0.5 is 32768 of 65535.
        EXPECT_EQ(c.depthAt(3, 3), k.greenWins ? static_cast<uint32_t>(std::lrint(k.z * 65535.0)) : 32768u);
    }
}

TEST(RasterDepth, WriteOffAndBiasAndNoDepthBuffer)
{
    Canvas c(4, 4, TargetFormat::Xrgb8888);
    State s = diffuseState();
    s.zEnable = true;
    s.zWrite = false;
    drawRect(c, s, 0, 0, 4, 4, 0xFFFF0000, 0.5f);
    EXPECT_EQ(c.pixel(1, 1), 0xFFFF0000u);
    EXPECT_EQ(c.depthAt(1, 1), 65535u); // still the clear value

    // A bias of 8 moves equal depths 8 units nearer, so LESS passes.
    s.zWrite = true;
    drawRect(c, s, 0, 0, 4, 4, 0xFFFF0000, 0.5f);
    s.zFunc = Compare::Less;
    s.zBias = 8;
    drawRect(c, s, 0, 0, 4, 4, 0xFF0000FF, 0.5f);
    EXPECT_EQ(c.pixel(1, 1), 0xFF0000FFu);
    EXPECT_EQ(c.depthAt(1, 1), 32768u - 8u);

    // 24-bit depth keeps the top byte of each word (the canvas canary 0xA5)
    // and biases in steps of 256: 0xFFFFFF - 8 * 256.
    Canvas d(2, 2, TargetFormat::Xrgb8888, 24);
    drawRect(d, s, 0, 0, 2, 2, 0xFFFFFFFF, 1.0f);
    EXPECT_EQ(d.depthAt(0, 0), 0xA5FFF7FFu);
}

// 565 blending: the destination widens by repeating its top bits, the
// result narrows by truncation.
TEST(RasterBlend, Rgb565Arithmetic)
{
    struct Case {
        uint16_t dest;
        uint32_t source;
        Blend src, dst;
        uint16_t expected;
    } cases[] = {
        // red under half-transparent blue: r = 255 * 127 / 255 = 127 -> 15,
        // b = 255 * 128 / 255 = 128 -> 16.
        {0xF800, 0x800000FF, Blend::SrcAlpha, Blend::InvSrcAlpha, (15 << 11) | 16},
        // additive saturates: green + a quarter white = full green, r and b 255 * 64 / 255 = 64 -> 8.
        {0x07E0, 0x40FFFFFF, Blend::SrcAlpha, Blend::One, (8 << 11) | (63 << 5) | 8},
        // 2 x source x destination with source 128 leaves grey 16/32/16 (132/130/132)
        // as it is: 128 * 132 / 255 = 66.3 -> 66, twice 132 -> 16; 128 * 130 / 255 = 65.3 -> 130 -> 32.
        {(16 << 11) | (32 << 5) | 16, 0xFF808080, Blend::DestColor, Blend::SrcColor, (16 << 11) | (32 << 5) | 16},
        // ZERO / INVSRCCOLOR: dest white x (255 - 0x40) = 191 -> 23, 47, 23.
        {0xFFFF, 0xFF404040, Blend::Zero, Blend::InvSrcColor, (23 << 11) | (47 << 5) | 23},
    };
    for (const Case& k : cases) {
        Canvas c(2, 2, TargetFormat::Rgb565);
        uint16_t* p = static_cast<uint16_t*>(c.target.pixels);
        p[0] = k.dest;
        State s = countingState();
        s.srcBlend = k.src;
        s.destBlend = k.dst;
        drawRect(c, s, 0, 0, 1, 1, k.source);
        EXPECT_EQ(c.raw(0, 0), k.expected) << std::hex << k.dest << " " << k.source;
    }
}

// Fog factor 255 keeps the colour, 0 gives the fog colour, 128 weighs
// white 128 : blue 127, so red and green are 255 * 128 / 255 = 128 and
// blue (255 * 128 + 255 * 127) / 255 = 255.
TEST(RasterFog, FactorFromSpecularAlpha)
{
    struct Case {
        uint32_t specular, expected;
    } cases[] = {{0xFF000000, 0xFFFFFFFF}, {0x00000000, 0xFF0000FF}, {0x80000000, 0xFF8080FF}};
    for (const Case& k : cases) {
        Canvas c(3, 3, TargetFormat::Xrgb8888);
        State s = diffuseState();
        s.fog = true;
        s.fogColour = 0x000000FF;
        drawRect(c, s, 0, 0, 3, 3, 0xFFFFFFFF, 0.5f, k.specular);
        EXPECT_EQ(c.pixel(1, 1), k.expected) << std::hex << k.specular;
    }
    // In 565, half fog of white towards black is 128: 16, 32, 16.
    Canvas c(3, 3, TargetFormat::Rgb565);
    State s = diffuseState();
    s.fog = true;
    drawRect(c, s, 0, 0, 3, 3, 0xFFFFFFFF, 0.5f, 0x80000000);
    EXPECT_EQ(c.raw(1, 1), (16u << 11) | (32u << 5) | 16u);
}

TEST(RasterAlphaTest, AtTheReference)
{
    struct Case {
        Compare func;
        uint32_t alpha;
        bool drawn;
    } cases[] = {
        {Compare::Greater, 0x80, false},  {Compare::GreaterEqual, 0x80, true}, {Compare::Equal, 0x80, true},
        {Compare::Less, 0x80, false},     {Compare::Greater, 0x81, true},      {Compare::LessEqual, 0x80, true},
        {Compare::NotEqual, 0x80, false}, {Compare::Greater, 0x00, false},
    };
    for (const Case& k : cases) {
        Canvas c(2, 2, TargetFormat::Xrgb8888);
        State s = diffuseState();
        s.zEnable = true;
        s.alphaTest = true;
        s.alphaFunc = k.func;
        s.alphaRef = 0x80;
        drawRect(c, s, 0, 0, 2, 2, (k.alpha << 24) | 0x00FF00);
        EXPECT_EQ(c.pixel(0, 0), k.drawn ? 0xFF00FF00u : 0xFF000000u) << static_cast<int>(k.func) << " " << k.alpha;
        // A pixel that fails the alpha test leaves the depth alone.
        EXPECT_EQ(c.depthAt(0, 0), k.drawn ? 32768u : 65535u);
    }
}

// A 2 x 1 texture (red, green) across 8 pixels with u from 0 to 2: pixel x
// has u = x / 4. Point: texel floor(u * 2) = floor(x / 2), so pixel 4 reads
// texel 2, which wraps to red and clamps to green. Bilinear at pixel 0
// (u = 0): the sample point -0.5 lies half-way between texel -1 and texel 0,
// so wrap mixes green and red 128 : 128 -> (128, 128, 0), clamp gives red.
TEST(RasterTexture, ClampAndWrapAtTheEdge)
{
    Texture t;
    ASSERT_TRUE(t.create(2, 1));
    const uint32_t texels[2] = {0xFFFF0000, 0xFF00FF00};
    ASSERT_TRUE(t.load(0, texels, 8, TextureFormat::Argb8888));
    struct Case {
        Filter filter;
        Address address;
        int32_t x;
        uint32_t expected;
    } cases[] = {
        {Filter::Point, Address::Wrap, 3, 0xFF00FF00},
        {Filter::Point, Address::Wrap, 4, 0xFFFF0000},
        {Filter::Point, Address::Clamp, 4, 0xFF00FF00},
        {Filter::Point, Address::Clamp, 7, 0xFF00FF00},
        {Filter::Linear, Address::Wrap, 0, 0xFF808000},
        {Filter::Linear, Address::Clamp, 0, 0xFFFF0000},
        // u = 0.25 is the centre of texel 0 exactly.
        {Filter::Linear, Address::Wrap, 1, 0xFFFF0000},
    };
    for (const Case& k : cases) {
        Canvas c(8, 1, TargetFormat::Xrgb8888);
        drawQuad(c, textureState(&t, k.filter, k.address), vtx(0, 0, ~0u, 0.5f, 1, 0, 0), vtx(8, 0, ~0u, 0.5f, 1, 2, 0),
                 vtx(8, 1, ~0u, 0.5f, 1, 2, 1), vtx(0, 1, ~0u, 0.5f, 1, 0, 1));
        EXPECT_EQ(c.pixel(k.x, 0), k.expected)
            << static_cast<int>(k.filter) << static_cast<int>(k.address) << " " << k.x;
    }
}

// Across 8 pixels u goes 0 .. 1 while rhw goes 1 .. 0.25. At screen
// fraction f = x / 8: rhw = 1 - 0.75 f, u * rhw = 0.25 f, so
// u = 0.25 f / (1 - 0.75 f): pixel 2 -> 0.0769, pixel 4 -> 0.2, pixel 6 ->
// 0.4286. A 16-texel ramp (red = 16 x texel) gives texels 1, 3 and 6
// (affine mapping would give 2, 8 and 12).
TEST(RasterTexture, PerspectiveCorrectU)
{
    Texture t;
    ASSERT_TRUE(t.create(16, 1));
    uint32_t ramp[16];
    for (uint32_t i = 0; i < 16; ++i)
        ramp[i] = 0xFF000000 | (i * 16) << 16;
    ASSERT_TRUE(t.load(0, ramp, 64, TextureFormat::Argb8888));
    Canvas c(8, 2, TargetFormat::Xrgb8888);
    drawQuad(c, textureState(&t, Filter::Point, Address::Clamp), vtx(0, 0, ~0u, 0.5f, 1.0f, 0, 0),
             vtx(8, 0, ~0u, 0.5f, 0.25f, 1, 0), vtx(8, 2, ~0u, 0.5f, 0.25f, 1, 1), vtx(0, 2, ~0u, 0.5f, 1.0f, 0, 1));
    EXPECT_EQ(red(c.pixel(2, 0)), 16u);
    EXPECT_EQ(red(c.pixel(4, 0)), 48u);
    EXPECT_EQ(red(c.pixel(6, 1)), 96u);
}

TEST(RasterTexture, FormatsWidenAndKeyedTexelsAreTransparent)
{
    struct Case {
        TextureFormat format;
        uint32_t texel, expected;
    } cases[] = {
        {TextureFormat::Rgb565, 0xF800, 0xFFFF0000},       {TextureFormat::Rgb565, 0x0410, 0xFF008284},
        {TextureFormat::Rgb555, 0x7C1F, 0xFFFF00FF},       {TextureFormat::Argb1555, 0x03E0, 0x0000FF00},
        {TextureFormat::Argb1555, 0x8001, 0xFF000008},     {TextureFormat::Argb4444, 0x8F21, 0x88FF2211},
        {TextureFormat::Argb8888, 0x12345678, 0x12345678},
    };
    for (const Case& k : cases) {
        Texture t;
        ASSERT_TRUE(t.create(1, 1));
        const uint8_t bytes[4] = {static_cast<uint8_t>(k.texel), static_cast<uint8_t>(k.texel >> 8),
                                  static_cast<uint8_t>(k.texel >> 16), static_cast<uint8_t>(k.texel >> 24)};
        ASSERT_TRUE(t.load(0, bytes, 4, k.format));
        EXPECT_EQ(t.level(0).texels[0], k.expected) << std::hex << k.texel;
    }
    // Keyed: magenta in 565 reads as transparent black, and with the key
    // enabled in the state such texels draw nothing.
    Texture t;
    ASSERT_TRUE(t.create(2, 1));
    t.setColourKey(true, 0xF81F);
    const uint16_t texels[2] = {0xF81F, 0x001F};
    ASSERT_TRUE(t.load(0, texels, 4, TextureFormat::Rgb565));
    EXPECT_EQ(t.level(0).texels[0], 0u);
    Canvas c(2, 1, TargetFormat::Xrgb8888);
    c.clear(0xFF123456);
    State s = textureState(&t, Filter::Point, Address::Clamp);
    s.colourKey = true;
    drawQuad(c, s, vtx(0, 0, ~0u, 0.5f, 1, 0, 0), vtx(2, 0, ~0u, 0.5f, 1, 1, 0), vtx(2, 1, ~0u, 0.5f, 1, 1, 1),
             vtx(0, 1, ~0u, 0.5f, 1, 0, 1));
    EXPECT_EQ(c.pixel(0, 0), 0xFF123456u);
    EXPECT_EQ(c.pixel(1, 0), 0xFF0000FFu);
}

// A 4 x 4 texture with red, green and blue levels drawn over squares of 2, 1
// and 8 pixels per full u range: two texels per pixel is a minification of 2
// (level 1), four texels 4 (level 2), half a texel stays at level 0. With u
// and v running to sqrt(2) over 2 pixels the minification is 2 sqrt(2),
// half-way between levels 1 and 2.
TEST(RasterTexture, MipLevelFollowsMinification)
{
    Texture t;
    ASSERT_TRUE(t.create(4, 4, 3));
    const uint32_t colours[3] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
    for (int32_t level = 0; level < 3; ++level) {
        std::vector<uint32_t> texels(16, colours[level]);
        ASSERT_TRUE(t.load(level, texels.data(), 16, TextureFormat::Argb8888));
    }
    struct Case {
        float size, uv;
        MipFilter mip;
        uint32_t expected;
    } cases[] = {
        {2, 1, MipFilter::Point, 0xFF00FF00},  {1, 1, MipFilter::Point, 0xFF0000FF},
        {8, 1, MipFilter::Point, 0xFFFF0000},  {2, 1, MipFilter::None, 0xFFFF0000},
        {2, 1, MipFilter::Linear, 0xFF00FF00}, {2, std::sqrt(2.0f), MipFilter::Linear, 0xFF008080},
    };
    for (const Case& k : cases) {
        Canvas c(8, 8, TargetFormat::Xrgb8888);
        State s = textureState(&t, Filter::Point, Address::Wrap);
        s.stages[0].mipFilter = k.mip;
        drawQuad(c, s, vtx(0, 0, ~0u, 0.5f, 1, 0, 0), vtx(k.size, 0, ~0u, 0.5f, 1, k.uv, 0),
                 vtx(k.size, k.size, ~0u, 0.5f, 1, k.uv, k.uv), vtx(0, k.size, ~0u, 0.5f, 1, 0, k.uv));
        const uint32_t got = c.pixel(0, 0);
        for (int shift = 0; shift < 24; shift += 8)
            EXPECT_NEAR(static_cast<int>((got >> shift) & 0xFF), static_cast<int>((k.expected >> shift) & 0xFF), 1)
                << k.size << " " << static_cast<int>(k.mip);
    }
}

// Stage 0 modulates texture and diffuse: white texel x (128, 64, 255) is the
// diffuse; stage 1 selecting the diffuse as colour overrides it; alpha
// DISABLE keeps the diffuse alpha. Specular adds and saturates.
TEST(RasterStages, ModulateSelectAndSpecular)
{
    Texture t;
    ASSERT_TRUE(t.create(1, 1));
    const uint32_t texel = 0xFF808080;
    ASSERT_TRUE(t.load(0, &texel, 4, TextureFormat::Argb8888));
    Canvas c(2, 2, TargetFormat::Argb8888);
    State s = textureState(&t, Filter::Point, Address::Wrap);
    s.stages[0].colourOp = TextureOp::Modulate;
    s.stages[0].colourArg2 = TextureArg::Diffuse;
    s.stages[0].alphaOp = TextureOp::Disable;
    // 128 * 255 / 255 = 128, 128 * 64 / 255 = 32.1 -> 32, 128 * 2 / 255 = 1.
    drawRect(c, s, 0, 0, 2, 2, 0x40FF4002);
    EXPECT_EQ(c.pixel(0, 0), 0x40802001u);
    s.stages[1].colourOp = TextureOp::SelectArg2;
    s.stages[1].colourArg2 = TextureArg::Diffuse;
    drawRect(c, s, 0, 0, 2, 2, 0x40FF4002);
    EXPECT_EQ(c.pixel(0, 0), 0x40FF4002u);
    s.stages[1].colourOp = TextureOp::Disable;
    s.specular = true;
    drawRect(c, s, 0, 0, 2, 2, 0x40FF4002, 0.5f, 0xFF80FF10);
    EXPECT_EQ(c.pixel(0, 0), 0x40FFFF11u);
    // Colour DISABLE on stage 0 leaves the diffuse colour.
    s = diffuseState();
    s.stages[0].colourOp = TextureOp::Disable;
    drawRect(c, s, 0, 0, 2, 2, 0xFF102030);
    EXPECT_EQ(c.pixel(0, 0), 0xFF102030u);
}

// Flat shading takes the first vertex of each triangle; Gouraud gives the
// midpoint of a 0 .. 255 ramp over 0 .. 8 the value 4 * 255 / 8 = 127.5,
// so pixel 4 is 127 or 128.
TEST(RasterShading, FlatAndGouraud)
{
    Canvas c(8, 1, TargetFormat::Xrgb8888);
    State s = diffuseState();
    s.shade = Shade::Flat;
    drawQuad(c, s, vtx(0, 0, 0xFF000000), vtx(8, 0, 0xFFFF0000), vtx(8, 1, 0xFFFF0000), vtx(0, 1, 0xFF000000));
    EXPECT_EQ(c.pixel(6, 0), 0xFF000000u);
    s.shade = Shade::Gouraud;
    drawQuad(c, s, vtx(0, 0, 0xFF000000), vtx(8, 0, 0xFFFF0000), vtx(8, 1, 0xFFFF0000), vtx(0, 1, 0xFF000000));
    EXPECT_NEAR(static_cast<int>(red(c.pixel(4, 0))), 128, 1);
    EXPECT_EQ(red(c.pixel(0, 0)), 0u);
}

// A line strip covers each segment's pixels from its start up to but not
// including its end, so the shared vertex is drawn once and the last end
// not at all: (0,1)-(4,1)-(4,5) draws x 0..3 on row 1 and y 1..4 on column 4.
TEST(RasterLines, StripSegmentsMeetWithoutOverlap)
{
    Canvas c(8, 8, TargetFormat::Xrgb8888);
    const Vertex strip[3] = {vtx(0, 1, 0xFF010101), vtx(4, 1, 0xFF010101), vtx(4, 5, 0xFF010101)};
    draw(c.target, &c.depth, countingState(), Primitive::LineStrip, strip, 3);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x) {
            const bool on = (y == 1 && x < 4) || (x == 4 && y >= 1 && y < 5);
            EXPECT_EQ(red(c.pixel(x, y)), on ? 1u : 0u) << x << "," << y;
        }
}

// Hostile input: nothing is written outside the clip rectangle or the
// buffers, and nothing crashes.
TEST(RasterRobustness, HostileVerticesStayInBounds)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<std::vector<Vertex>> sets = {
        {vtx(nan, 0), vtx(10, 0), vtx(0, 10)},
        {vtx(0, 0), vtx(inf, 0), vtx(0, 10)},
        {vtx(-1e9f, -1e9f), vtx(1e9f, 0), vtx(0, 1e9f)},
        {vtx(-16000, -16000), vtx(16000, -16000), vtx(0, 16000)},
        {vtx(0, 0), vtx(5, 5), vtx(10, 10)},
        {vtx(3, 3), vtx(3, 3), vtx(3, 3)},
        {vtx(-5, -5, ~0u, nan, nan, nan, nan), vtx(40, -5, ~0u, -3, 0, inf, -inf), vtx(-5, 40, ~0u, 7, -1, 1e30f, 1)},
        {vtx(0, 0, ~0u, 0.5f, 1e-30f, 1e30f, 0), vtx(30, 0, ~0u, 0.5f, 1, 0, 0), vtx(0, 30, ~0u, 0.5f, 1, 0, 1e30f)},
    };
    Texture t;
    ASSERT_TRUE(t.create(4, 4, 3));
    t.buildMipChain();
    for (const TargetFormat format : {TargetFormat::Rgb565, TargetFormat::Argb8888})
        for (const int32_t bits : {16, 24, 32})
            for (const auto& vs : sets) {
                Canvas c(16, 16, format, bits);
                State s = textureState(&t, Filter::Linear, Address::Wrap);
                s.stages[0].mipFilter = MipFilter::Linear;
                s.zEnable = true;
                s.fog = true;
                s.alphaBlend = true;
                s.srcBlend = Blend::SrcAlpha;
                s.destBlend = Blend::InvSrcAlpha;
                s.clip = Rect{2, 3, 12, 13};
                c.clear(0xFF000000, 1.0f);
                for (const Primitive prim : {Primitive::TriangleList, Primitive::TriangleStrip, Primitive::TriangleFan,
                                             Primitive::LineStrip, Primitive::LineList, Primitive::PointList})
                    draw(c.target, &c.depth, s, prim, vs.data(), vs.size());
                // Indices past the vertex count drop their triangle.
                const uint16_t indices[6] = {0, 1, 2, 0, 2, 999};
                draw(c.target, &c.depth, s, Primitive::TriangleList, vs.data(), vs.size(), indices, 6);
                EXPECT_TRUE(c.guardsIntact());
                for (int32_t y = 0; y < 16; ++y)
                    for (int32_t x = 0; x < 16; ++x)
                        if (x < 2 || x >= 12 || y < 3 || y >= 13) {
                            EXPECT_EQ(c.pixel(x, y), 0xFF000000u) << x << "," << y;
                            EXPECT_EQ(c.depthAt(x, y) & 0xFFFF, 0xFFFFu);
                        }
            }
}

// A triangle reaching far past the guard band (a corner cut at a near plane
// close to the eye) is cut to the band, not dropped: it fills the clip
// rectangle exactly.
TEST(RasterRobustness, TriangleBeyondTheGuardBandIsCutNotDropped)
{
    const std::vector<std::vector<Vertex>> sets = {
        {vtx(-1e5f, -1e5f, 0xFFFFFFFF), vtx(1e5f, -1e5f, 0xFFFFFFFF), vtx(0, 1e5f, 0xFFFFFFFF)},
        {vtx(-70000, 2300, 0xFFFFFFFF), vtx(8, -40, 0xFFFFFFFF), vtx(70000, 2300, 0xFFFFFFFF)},
    };
    for (const auto& tri : sets) {
        Canvas c(16, 16, TargetFormat::Rgb565);
        State s = diffuseState();
        s.clip = Rect{4, 4, 9, 10};
        draw(c.target, &c.depth, s, Primitive::TriangleList, tri.data(), 3);
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 16; ++x)
                EXPECT_EQ(c.raw(x, y), (x >= 4 && x < 9 && y >= 4 && y < 10) ? 0xFFFFu : 0u) << x << "," << y;
        EXPECT_TRUE(c.guardsIntact());
    }
}

// Two triangles sharing an edge that runs from a point on the screen far
// past the guard band (the sky's cloud layer cut at a near plane close to
// the eye) are both cut to the band: along the edge each pixel is drawn by
// exactly one of them, never by none (a dark speck in the sky) or both.
TEST(RasterRobustness, TrianglesSharingAnEdgeBeyondTheGuardBandMeetExactly)
{
    uint32_t seed = 12345;
    const auto next = [&seed](float low, float high) {
        seed = seed * 1664525u + 1013904223u;
        return low + (high - low) * float(seed >> 8) / float(1u << 24);
    };
    const uint32_t one = 0xFF010101;
    uint32_t specks = 0, twice = 0;
    for (int pair = 0; pair < 400; ++pair) {
        Canvas c(320, 240, TargetFormat::Xrgb8888);
        c.clear(0xFF000000);
        // P on the screen, Q and R far off it, S mirrors R through P: the
        // triangles P Q R and Q P S lie on either side of the edge P Q.
        const Vertex p = vtx(next(0, 320), next(0, 240), one), q = vtx(next(-3e6f, 3e6f), next(-3e6f, 3e6f), one);
        const Vertex r = vtx(next(-3e6f, 3e6f), next(-3e6f, 3e6f), one);
        const Vertex s = vtx(2 * p.x - r.x, 2 * p.y - r.y, one);
        const Vertex first[3] = {p, q, r}, second[3] = {q, p, s};
        draw(c.target, &c.depth, countingState(), Primitive::TriangleList, first, 3);
        draw(c.target, &c.depth, countingState(), Primitive::TriangleList, second, 3);
        for (int32_t y = 1; y + 1 < 240; ++y)
            for (int32_t x = 1; x + 1 < 320; ++x) {
                const uint32_t n = red(c.pixel(x, y));
                twice += n > 1 ? 1u : 0u;
                // Unfilled between filled neighbours on a row.
                specks += n == 0 && red(c.pixel(x - 1, y)) && red(c.pixel(x + 1, y)) ? 1u : 0u;
            }
    }
    EXPECT_EQ(specks, 0u);
    EXPECT_EQ(twice, 0u);
}

// A triangle far larger than the target (inside the guard band) fills the
// clip rectangle exactly.
TEST(RasterRobustness, LargeTriangleFillsClipRectangle)
{
    Canvas c(16, 16, TargetFormat::Rgb565);
    State s = diffuseState();
    s.clip = Rect{4, 4, 9, 10};
    const Vertex tri[3] = {vtx(-9000, -9000, 0xFFFFFFFF), vtx(9000, -9000, 0xFFFFFFFF), vtx(0, 9000, 0xFFFFFFFF)};
    draw(c.target, &c.depth, s, Primitive::TriangleList, tri, 3);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x)
            EXPECT_EQ(c.raw(x, y), (x >= 4 && x < 9 && y >= 4 && y < 10) ? 0xFFFFu : 0u) << x << "," << y;
    EXPECT_TRUE(c.guardsIntact());
}
