// Arbitrary vertices and states through the rasterizer: it must never write
// outside the target, the clip rectangle or the depth buffer, nor crash.
// Layout: 8 state bytes, then vertices of 32 bytes (x, y, z, rhw, diffuse,
// specular, u, v, little-endian).
#include "foundation/byte_io.h"
#include "platform_media/raster.h"
#include "support/canvas.h"

#include <cstdlib>
#include <vector>

using namespace raster;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ByteReader in(data, size);
    const uint8_t b0 = in.u8(), b1 = in.u8(), b2 = in.u8(), b3 = in.u8();
    const uint8_t ref = in.u8(), bias = in.u8(), clipA = in.u8(), clipB = in.u8();
    // One test after all eight reads is enough to turn away inputs shorter than the state bytes.
    if (in.failed())
        return 0;
    std::vector<Vertex> vertices;
    // A tail shorter than 32 bytes is dropped: 100 bytes after the state give three vertices and
    // leave 4 unread.
    while (in.has(32) && vertices.size() < 64) {
        Vertex v;
        v.x = in.f32le();
        v.y = in.f32le();
        v.z = in.f32le();
        v.rhw = in.f32le();
        v.diffuse = in.u32le();
        v.specular = in.u32le();
        v.u = in.f32le();
        v.v = in.f32le();
        vertices.push_back(v);
    }
    if (vertices.empty())
        return 0;

    static const TargetFormat formats[3] = {TargetFormat::Rgb565, TargetFormat::Xrgb8888, TargetFormat::Argb8888};
    static const int32_t depthBits[3] = {16, 24, 32};
    // One byte picks both formats: b0 = 9 gives Rgb565 from 9 % 3 = 0 and 32 depth bits from (9 >>
    // 2) % 3 = 2.
    Canvas canvas(24, 18, formats[b0 % 3], depthBits[(b0 >> 2) % 3]);

    Texture texture;
    texture.create(8 << (b1 & 1), 8, 4);
    texture.setColourKey(b1 & 2, 0);
    texture.buildMipChain();

    State s;
    s.zEnable = b1 & 4;
    s.zWrite = b1 & 8;
    // The remainder plus 1 keeps the cast within 1 to 8, whatever the byte: b1 = 0xF0 gives 15 % 8
    // + 1 = 8. The other enum casts with a leading 1 work alike, each with its own count.
    s.zFunc = static_cast<Compare>(1 + (b1 >> 4) % 8);
    s.zBias = bias;
    s.alphaBlend = b2 & 1;
    s.srcBlend = static_cast<Blend>(1 + (b2 >> 1) % 11);
    s.destBlend = static_cast<Blend>(1 + (b2 >> 4) % 11);
    s.alphaTest = b3 & 1;
    s.alphaFunc = static_cast<Compare>(1 + (b3 >> 1) % 8);
    s.alphaRef = ref;
    s.fog = b3 & 16;
    s.specular = b3 & 32;
    s.colourKey = b3 & 64;
    s.shade = (b3 & 128) ? Shade::Flat : Shade::Gouraud;
    Stage& st = s.stages[0];
    // These bits also drive the blend settings above, so the states are not independent of each
    // other; changing a shift or modulus changes what existing inputs exercise.
    st.colourOp = static_cast<TextureOp>(1 + b2 % 4);
    st.alphaOp = static_cast<TextureOp>(1 + (b2 >> 2) % 4);
    st.colourArg1 = static_cast<TextureArg>(b0 % 3);
    st.colourArg2 = static_cast<TextureArg>((b0 >> 4) % 3);
    st.alphaArg1 = TextureArg::Texture;
    st.alphaArg2 = TextureArg::Diffuse;
    st.texture = &texture;
    st.minFilter = (b1 & 1) ? Filter::Linear : Filter::Point;
    st.magFilter = (b2 & 64) ? Filter::Linear : Filter::Point;
    st.mipFilter = static_cast<MipFilter>(1 + (b3 >> 2) % 3);
    st.addressU = static_cast<Address>(1 + (clipA >> 6) % 3);
    st.addressV = static_cast<Address>(1 + (clipB >> 6) % 3);
    // Copied only once stage 0 is complete, so stage 1 shares its texture, filters and addressing
    // and differs in colourOp alone.
    s.stages[1] = st;
    s.stages[1].colourOp = (b0 & 128) ? TextureOp::Modulate : TextureOp::Disable;
    // The first pair of values spans -8 to 55 and the second 10 to 41, so the clip can reach
    // beyond the 24 by 18 canvas on either side.
    s.clip = Rect{static_cast<int8_t>(clipA & 0x3F) - 8, static_cast<int8_t>(clipB & 0x3F) - 8,
                  static_cast<int8_t>(clipA & 0x1F) + 10, static_cast<int8_t>(clipB & 0x1F) + 10};

    const Primitive primitive = static_cast<Primitive>(1 + (b0 >> 3) % 6);
    draw(canvas.target, &canvas.depth, s, primitive, vertices.data(), vertices.size());
    std::vector<uint16_t> indices;
    // Indices go up to 127 while at most 64 vertices exist, so draw also gets indices past the
    // array: a diffuse of 0xFF000045 gives 69.
    for (size_t i = 0; i < vertices.size(); ++i)
        indices.push_back(static_cast<uint16_t>(vertices[i].diffuse & 0x7F));
    // Draws over the colour and depth left by the first call, so depth tests meet earlier values.
    draw(canvas.target, &canvas.depth, s, primitive, vertices.data(), vertices.size(), indices.data(), indices.size());
    // Checked once, after both draws, so a failure may come from either.
    if (!canvas.guardsIntact())
        std::abort();
    return 0;
}
