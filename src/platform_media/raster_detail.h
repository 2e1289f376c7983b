// Internals of the software rasterizer shared by its source files: the
// resolved state of one draw call and the per-pixel pipeline.
#pragma once
#include "platform_media/raster.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace raster::detail {

// Colours travel as four 16-bit lanes b, g, r, a (the byte order of
// 0xAARRGGBB in memory) in the low half of an SSE register.
inline __m128i unpack(uint32_t argb)
{
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int32_t>(argb)), _mm_setzero_si128());
}
inline uint32_t pack(__m128i c) { return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(c, c))); }
inline __m128i kRgbMask() { return _mm_setr_epi16(-1, -1, -1, 0, 0, 0, 0, 0); }
inline __m128i k255() { return _mm_set1_epi16(255); }
inline __m128i broadcastAlpha(__m128i c) { return _mm_shufflelo_epi16(c, 0xFF); }
inline uint32_t alphaOf(__m128i c) { return static_cast<uint32_t>(_mm_extract_epi16(c, 3)); }

// a * b / 255 rounded to nearest, exact for all 8-bit a and b.
inline __m128i mul255(__m128i a, __m128i b)
{
    const __m128i t = _mm_add_epi16(_mm_mullo_epi16(a, b), _mm_set1_epi16(128));
    return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
}
// a * fa + b * fb divided by 255 and rounded once, for fa + fb <= 255.
inline __m128i mix255(__m128i a, __m128i fa, __m128i b, __m128i fb)
{
    const __m128i t = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(a, fa), _mm_mullo_epi16(b, fb)), _mm_set1_epi16(128));
    return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
}
// (a * (256 - w) + b * w) / 256 rounded, w in 0 .. 256.
inline __m128i lerp256(__m128i a, __m128i b, int32_t w)
{
    const __m128i t = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(a, _mm_set1_epi16(static_cast<int16_t>(256 - w))),
                                                  _mm_mullo_epi16(b, _mm_set1_epi16(static_cast<int16_t>(w)))),
                                    _mm_set1_epi16(128));
    return _mm_srli_epi16(t, 8);
}
// The bilinear mix of four texels (top left, top right, bottom left, bottom
// right) with fractions wu, wv in 0 .. 255; the weights sum to 256.
inline __m128i bilinear(uint32_t t00, uint32_t t10, uint32_t t01, uint32_t t11, int32_t wu, int32_t wv)
{
    const int32_t w11 = (wu * wv) >> 8;
    const int32_t w10 = (wu * (256 - wv)) >> 8;
    const int32_t w01 = ((256 - wu) * wv) >> 8;
    const int32_t w00 = 256 - w11 - w10 - w01;
    const __m128i zero = _mm_setzero_si128();
    const __m128i top = _mm_unpacklo_epi8(
        _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int32_t>(t00)), _mm_cvtsi32_si128(static_cast<int32_t>(t10))),
        zero);
    const __m128i bottom = _mm_unpacklo_epi8(
        _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int32_t>(t01)), _mm_cvtsi32_si128(static_cast<int32_t>(t11))),
        zero);
    // [w00 x4, w10 x4] and [w01 x4, w11 x4] from two words each.
    __m128i wTop = _mm_cvtsi32_si128(w00 | w10 << 16);
    __m128i wBottom = _mm_cvtsi32_si128(w01 | w11 << 16);
    wTop = _mm_unpacklo_epi16(wTop, wTop);
    wBottom = _mm_unpacklo_epi16(wBottom, wBottom);
    wTop = _mm_unpacklo_epi32(wTop, wTop);
    wBottom = _mm_unpacklo_epi32(wBottom, wBottom);
    __m128i sum = _mm_add_epi16(_mm_mullo_epi16(top, wTop), _mm_mullo_epi16(bottom, wBottom));
    sum = _mm_add_epi16(sum, _mm_srli_si128(sum, 8));
    return _mm_srli_epi16(_mm_add_epi16(sum, _mm_set1_epi16(128)), 8);
}

// Saturating 8-bit add of two channel vectors.
inline __m128i add255(__m128i a, __m128i b) { return _mm_min_epi16(_mm_add_epi16(a, b), k255()); }

// A float to int32 that never overflows: NaN goes to the low limit.
inline int32_t saturateToInt(float f)
{
    if (!(f >= -2.0e9f))
        return -2000000000;
    if (f > 2.0e9f)
        return 2000000000;
    return static_cast<int32_t>(f);
}
// floor() for texture coordinates, limited to +-4e8.
inline int32_t floorToInt(float f)
{
    if (!(f >= -4.0e8f))
        f = -4.0e8f;
    if (f > 4.0e8f)
        f = 4.0e8f;
    const int32_t i = static_cast<int32_t>(f);
    return i - (f < static_cast<float>(i) ? 1 : 0);
}

inline bool compare(Compare func, uint32_t value, uint32_t reference)
{
    switch (func) {
    case Compare::Never: return false;
    case Compare::Less: return value < reference;
    case Compare::Equal: return value == reference;
    case Compare::LessEqual: return value <= reference;
    case Compare::Greater: return value > reference;
    case Compare::NotEqual: return value != reference;
    case Compare::GreaterEqual: return value >= reference;
    case Compare::Always: return true;
    }
    return true;
}

// An attribute as a plane over the screen, relative to the triangle's
// reference vertex. Every path evaluates it the same way, row part first,
// so the same pixel gets the same bits whichever path draws it.
struct Plane {
    float a0 = 0, dx = 0, dy = 0;
    float row(float fy) const { return a0 + dy * fy; }
};

// Screen-space gradients of rhw, u * rhw and v * rhw, for the mip level.
struct Derivatives {
    float dqdx = 0, dqdy = 0, dsdx = 0, dsdy = 0, dtdx = 0, dtdy = 0;
};

struct Triangle {
    float x0 = 0, y0 = 0; // reference vertex, pixels
    Plane z, q, s, t;
    Plane diffuse[4], specular[4];         // b, g, r, a lanes
    __m128i diffuseStep{}, specularStep{}; // 16.16 per pixel in x
    Derivatives deriv;
    bool flat = false;
    __m128i flatDiffuse{}, flatSpecular{};
    // The eight colour planes (diffuse b, g, r, a, then specular) side by
    // side, for span routines that start all eight lanes at once.
    alignas(32) float colourA0[8] = {}, colourDy[8] = {}, colourDx[8] = {};
};

// Narrows a row's [left, right] to the pixels inside one edge of a
// triangle. The bound is the edge value at x = 0 divided by the edge's step
// per pixel, rounded towards the inside; rather than divide on every row,
// the quotient and remainder are carried from row to row, which gives the
// same integers.
struct EdgeWalk {
    int64_t q = 0, r = 0;   // floor(k / d) and the remainder, 0 <= r < d
    int64_t dq = 0, dr = 0; // the same for the change of k per row
    int64_t d = 1;          // |step per pixel|; unused for a horizontal edge
    int64_t k = 0, dk = 0;  // the edge value at x = 0, and its change per row
    int32_t sign = 0;       // of the step per pixel

    void cut(int64_t& left, int64_t& right) const
    {
        if (sign > 0)
            left = std::max(left, -q);
        else if (sign < 0)
            right = std::min(right, q);
        else if (k < 0)
            right = left - 1;
    }
    // The carry without a branch: from row to row it is as good as random,
    // so a branch would often be mispredicted.
    void next()
    {
        k += dk;
        r += dr;
        const int64_t carry = (d - 1 - r) >> 63; // -1 where r >= d (r < 2d)
        q += dq - carry;
        r -= d & carry;
    }
};

// The rows of a triangle, yStart .. yEnd, each cut to xMin .. xMax.
struct Rows {
    EdgeWalk walk[3];
    int32_t yStart, yEnd, xMin, xMax;
    // The next row's pixels; false when it has none.
    bool span(int32_t& xl, int32_t& xr)
    {
        int64_t left = xMin, right = xMax;
        for (EdgeWalk& w : walk) {
            w.cut(left, right);
            w.next();
        }
        xl = static_cast<int32_t>(left);
        xr = static_cast<int32_t>(right);
        return left <= right;
    }
};

// One edge of a triangle as an exact integer function of the pixel.
struct Edge {
    int64_t a16; // change of the edge function per pixel in x
    int64_t b;   // per sub-pixel in y
    int64_t c;   // constant, including the fill-rule bias
};

// A triangle after set-up: its attribute planes, its edges and the rows and
// columns it may cover, already cut to the clip rectangle.
struct SetUpTriangle {
    Triangle tri;
    Edge edges[3];
    int32_t yStart = 0, yEnd = -1, xMin = 0, xMax = -1;
};

struct Pipeline;
// Draws pixels xl .. xr of row y of a triangle.
using SpanFn = void (*)(const Pipeline& p, const Triangle& tri, int32_t y, int32_t xl, int32_t xr);
// Draws every row of a triangle, in place of a span routine.
using RowsFn = void (*)(const Pipeline& p, const Triangle& tri, Rows& rows);
// Shades the fragment queue's whole groups, or all of it.
using DrainFn = void (*)(const Pipeline& p, const Triangle& tri, bool all);

// Fragments of one triangle that passed the depth test, waiting to be
// textured and written a group of lanes at a time. A triangle covers each pixel at most
// once, so deferring its fragments until its end changes nothing.
struct FragmentQueue {
    static constexpr int32_t kCapacity = 128;
    static constexpr int32_t kRoom = kCapacity + 16; // a group of up to sixteen lanes past the capacity
    int32_t count = 0;
    alignas(64) float fx[kRoom]; // x and y relative to the reference vertex
    alignas(64) float fy[kRoom];
    alignas(64) int32_t pixel[kRoom]; // byte offsets in the target and depth buffer
    alignas(64) int32_t depthAt[kRoom];
    alignas(64) int32_t depth[kRoom];
    alignas(64) int32_t diffuseRb[kRoom]; // channels two to a word, as the wide routines keep them
    alignas(64) int32_t diffuseAg[kRoom];
    alignas(64) int32_t fog[kRoom];
    alignas(64) int32_t specularRb[kRoom];
    alignas(64) int32_t specularG[kRoom];
};

// Precomputed addressing of one mip level for the span fast path.
struct FastLevel {
    const uint32_t* texels = nullptr;
    int32_t stride = 0; // texels from a row to the next
    int32_t widthMask = 0, heightMask = 0;
};

struct Pipeline {
    SpanFn span = nullptr;
    RowsFn rows = nullptr;   // when set, draws whole triangles instead of span
    DrainFn drain = nullptr; // shades the queue that rows fill; set with it
    FragmentQueue* queue = nullptr;
    uint8_t* pixels = nullptr;
    ptrdiff_t pitch = 0;
    int32_t pixelBytes = 2;
    TargetFormat format = TargetFormat::Rgb565;

    uint8_t* depth = nullptr; // null: no depth test and no depth write
    ptrdiff_t depthPitch = 0;
    int32_t depthBytes = 2;
    int32_t depthBits = 16;
    Compare zFunc = Compare::Always;
    bool zWrite = false;
    uint32_t depthBias = 0;

    int32_t clipLeft = 0, clipTop = 0, clipRight = 0, clipBottom = 0;

    bool flat = false;
    int32_t stageCount = 0;
    Stage stages[2];
    const Texture* stageTexture[2] = {nullptr, nullptr};
    bool needLod[2] = {false, false};

    bool specular = false, fog = false, alphaTest = false, blend = false, colourKey = false;
    Compare alphaFunc = Compare::Always;
    uint32_t alphaRef = 0;
    __m128i fogColour{};
    Blend srcBlend = Blend::One, destBlend = Blend::Zero;

    // The fast path's view of stage 0: which lanes of the product
    // texel x diffuse take the texel and which the diffuse (255 elsewhere).
    __m128i texelLanes{}, diffuseLanes{};
    bool wrapU = true, wrapV = true;
    int32_t lastLevel = 0;
    float textureWidth = 0, textureHeight = 0;
    FastLevel levels[16];
    // Texture::allLevels() and where each level starts in it.
    const uint32_t* allTexels = nullptr;
    alignas(64) int32_t levelOffsets[16] = {};

    // The same for the wide routines: the lane masks as two 16-bit
    // channels per 32-bit word (blue and red, green and alpha), the fog
    // colour likewise, and the top level's size.
    int32_t texelRb = 0, texelAg = 0, diffuseRb = 0, diffuseAg = 0;
    // 255 in the halves those masks leave out, 0 in the rest: OR-ed into a
    // channel pair (each half at most 255), the same as taking the masked
    // halves and 255 elsewhere.
    int32_t texelFillRb = 0, texelFillAg = 0, diffuseFillRb = 0, diffuseFillAg = 0;
    int32_t fogRb = 0, fogAg = 0;
    int32_t textureWidthInt = 0, textureHeightInt = 0, widthShift = 0;
};

// What the span or line walker hands the pixel pipeline.
struct Fragment {
    uint32_t depth = 0;
    __m128i diffuse{}, specular{};
    float u = 0, v = 0, w = 1;
};

bool setUpPipeline(Pipeline& p, const Target& target, const DepthBuffer* depth, const State& state);
uint32_t sampleTexture(const Texture& texture, const Stage& stage, float u, float v, int32_t lod);

inline uint32_t quantiseDepth(const Pipeline& p, float z)
{
    if (!p.depth)
        return 0;
    float c = z;
    if (!(c > 0.0f))
        c = 0.0f;
    if (c > 1.0f)
        c = 1.0f;
    uint32_t q;
    if (p.depthBits == 16)
        q = static_cast<uint32_t>(c * 65535.0f + 0.5f);
    else if (p.depthBits == 24)
        q = static_cast<uint32_t>(static_cast<double>(c) * 16777215.0 + 0.5);
    else
        q = static_cast<uint32_t>(static_cast<double>(c) * 4294967295.0 + 0.5);
    return q > p.depthBias ? q - p.depthBias : 0;
}

inline uint32_t readDepth(const Pipeline& p, const uint8_t* zp)
{
    if (p.depthBytes == 2) {
        uint16_t v;
        std::memcpy(&v, zp, 2);
        return v;
    }
    uint32_t v;
    std::memcpy(&v, zp, 4);
    return p.depthBits == 24 ? (v & 0xFFFFFFu) : v;
}

inline void writeDepth(const Pipeline& p, uint8_t* zp, uint32_t value)
{
    if (p.depthBytes == 2) {
        const uint16_t v = static_cast<uint16_t>(value);
        std::memcpy(zp, &v, 2);
        return;
    }
    uint32_t v = value;
    if (p.depthBits == 24) {
        uint32_t old;
        std::memcpy(&old, zp, 4);
        v = (old & 0xFF000000u) | (value & 0xFFFFFFu);
    }
    std::memcpy(zp, &v, 4);
}

inline bool depthPasses(const Pipeline& p, const uint8_t* zp, uint32_t depth)
{
    return !zp || compare(p.zFunc, depth, readDepth(p, zp));
}

inline uint32_t widen565(uint32_t c)
{
    const uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    return 0xFF000000u | ((r << 3) | (r >> 2)) << 16 | ((g << 2) | (g >> 4)) << 8 | ((b << 3) | (b >> 2));
}
inline uint32_t narrow565(uint32_t argb)
{
    return ((argb >> 8) & 0xF800) | ((argb >> 5) & 0x07E0) | ((argb >> 3) & 0x001F);
}

inline uint32_t readTarget(TargetFormat format, const uint8_t* pix)
{
    if (format == TargetFormat::Rgb565) {
        uint16_t v;
        std::memcpy(&v, pix, 2);
        return widen565(v);
    }
    uint32_t v;
    std::memcpy(&v, pix, 4);
    return format == TargetFormat::Xrgb8888 ? (v | 0xFF000000u) : v;
}

inline void writeTarget(TargetFormat format, uint8_t* pix, uint32_t argb)
{
    if (format == TargetFormat::Rgb565) {
        const uint16_t v = static_cast<uint16_t>(narrow565(argb));
        std::memcpy(pix, &v, 2);
        return;
    }
    const uint32_t v = format == TargetFormat::Xrgb8888 ? (argb | 0xFF000000u) : argb;
    std::memcpy(pix, &v, 4);
}

inline __m128i blendFactor(Blend b, __m128i src, __m128i dst)
{
    switch (b) {
    case Blend::Zero: return _mm_setzero_si128();
    case Blend::One: return k255();
    case Blend::SrcColor: return src;
    case Blend::InvSrcColor: return _mm_sub_epi16(k255(), src);
    case Blend::SrcAlpha: return broadcastAlpha(src);
    case Blend::InvSrcAlpha: return _mm_sub_epi16(k255(), broadcastAlpha(src));
    case Blend::DestAlpha: return broadcastAlpha(dst);
    case Blend::InvDestAlpha: return _mm_sub_epi16(k255(), broadcastAlpha(dst));
    case Blend::DestColor: return dst;
    case Blend::InvDestColor: return _mm_sub_epi16(k255(), dst);
    case Blend::SrcAlphaSat: {
        const __m128i f = _mm_min_epi16(broadcastAlpha(src), _mm_sub_epi16(k255(), broadcastAlpha(dst)));
        return _mm_or_si128(_mm_and_si128(kRgbMask(), f), _mm_andnot_si128(kRgbMask(), k255()));
    }
    }
    return k255();
}

inline __m128i stageArg(TextureArg arg, __m128i diffuse, __m128i current, __m128i texel)
{
    switch (arg) {
    case TextureArg::Diffuse: return diffuse;
    case TextureArg::Current: return current;
    case TextureArg::Texture: return texel;
    }
    return current;
}

inline __m128i stageOp(TextureOp op, TextureArg a1, TextureArg a2, __m128i diffuse, __m128i current, __m128i texel)
{
    switch (op) {
    case TextureOp::SelectArg1: return stageArg(a1, diffuse, current, texel);
    case TextureOp::SelectArg2: return stageArg(a2, diffuse, current, texel);
    case TextureOp::Modulate:
        return mul255(stageArg(a1, diffuse, current, texel), stageArg(a2, diffuse, current, texel));
    case TextureOp::Disable: break;
    }
    return current;
}

inline int32_t levelOfDetail(const Texture& texture, const Fragment& f, const Derivatives& d)
{
    const float w = f.w;
    const float width = static_cast<float>(texture.width()), height = static_cast<float>(texture.height());
    const float ux = (d.dsdx - f.u * d.dqdx) * w * width, vx = (d.dtdx - f.v * d.dqdx) * w * height;
    const float uy = (d.dsdy - f.u * d.dqdy) * w * width, vy = (d.dtdy - f.v * d.dqdy) * w * height;
    const float rx = ux * ux + vx * vx, ry = uy * uy + vy * vy;
    const float r = rx > ry ? rx : ry;
    uint32_t bits;
    std::memcpy(&bits, &r, 4);
    // Half the base-2 logarithm of r in 1/256 steps, from the float's bits
    // (the mantissa stands in for its own logarithm).
    return (static_cast<int32_t>(bits & 0x7FFFFFFFu) - (127 << 23)) >> 16;
}

// Specular, alpha test, fog, depth write and blending of a combined colour.
inline void finishPixel(const Pipeline& p, __m128i current, __m128i specular, uint32_t depth, uint8_t* pix, uint8_t* zp)
{
    if (p.specular)
        current = add255(current, _mm_and_si128(kRgbMask(), specular));
    if (p.alphaTest && !compare(p.alphaFunc, alphaOf(current), p.alphaRef))
        return;
    if (p.fog) {
        // The fog factor weighs the colour against the fog colour; alpha keeps.
        const __m128i factor =
            _mm_or_si128(_mm_and_si128(kRgbMask(), broadcastAlpha(specular)), _mm_andnot_si128(kRgbMask(), k255()));
        current = mix255(current, factor, p.fogColour, _mm_sub_epi16(k255(), factor));
    }
    if (zp && p.zWrite)
        writeDepth(p, zp, depth);
    if (p.blend) {
        const __m128i dst = unpack(readTarget(p.format, pix));
        const __m128i sf = blendFactor(p.srcBlend, current, dst);
        const __m128i df = blendFactor(p.destBlend, current, dst);
        current = add255(mul255(current, sf), mul255(dst, df));
    }
    writeTarget(p.format, pix, pack(current));
}

// Runs one fragment that passed the depth test through the texture stages,
// specular, alpha test, fog and blending, and writes it.
inline void shadePixel(const Pipeline& p, const Fragment& f, const Derivatives& d, uint8_t* pix, uint8_t* zp)
{
    __m128i texel[2] = {_mm_set1_epi16(255), _mm_set1_epi16(255)};
    for (int i = 0; i < 2; ++i) {
        if (const Texture* t = p.stageTexture[i]) {
            const int32_t lod = p.needLod[i] ? levelOfDetail(*t, f, d) : 0;
            texel[i] = unpack(sampleTexture(*t, p.stages[i], f.u, f.v, lod));
        }
    }
    if (p.colourKey && p.stageTexture[0] && alphaOf(texel[0]) == 0)
        return;
    __m128i current = f.diffuse;
    for (int i = 0; i < p.stageCount; ++i) {
        const Stage& st = p.stages[i];
        const __m128i colour = stageOp(st.colourOp, st.colourArg1, st.colourArg2, f.diffuse, current, texel[i]);
        const __m128i alpha = stageOp(st.alphaOp, st.alphaArg1, st.alphaArg2, f.diffuse, current, texel[i]);
        current = _mm_or_si128(_mm_and_si128(kRgbMask(), colour), _mm_andnot_si128(kRgbMask(), alpha));
    }
    finishPixel(p, current, f.specular, f.depth, pix, zp);
}

// 16.16 fixed-point colour lanes to 8-bit channels, clamped.
inline __m128i fixedToChannels(__m128i fixed)
{
    __m128i c = _mm_srai_epi32(fixed, 16);
    c = _mm_packs_epi32(c, c);
    return _mm_min_epi16(_mm_max_epi16(c, _mm_setzero_si128()), k255());
}

// A triangle call with a triangle reaching past the guard band (a corner cut
// at a near plane close to the eye), rewritten as a list with those cut to
// the band, as a device clips what its caller did not; false (and the list
// untouched) when no triangle reaches that far.
bool cutToGuardBand(Primitive primitive, const Vertex* vertices, size_t count, const uint16_t* indices,
                    size_t indexCount, std::vector<Vertex>& list);

// Sets up a triangle for the pipeline; false when it covers no pixel.
bool setUpTriangle(const Pipeline& p, const Vertex* v0, const Vertex* v1, const Vertex* v2, const Vertex* flat,
                   SetUpTriangle& out);
// Draws the rows of a set-up triangle that lie in yStart .. yEnd. Every row
// comes out the same whichever band of rows it is drawn in.
void drawRows(const Pipeline& p, const SetUpTriangle& t, int32_t yStart, int32_t yEnd);

// The triangles a draw call of n vertices (or indices) makes.
inline size_t trianglesIn(Primitive primitive, size_t n)
{
    switch (primitive) {
    case Primitive::TriangleList: return n / 3;
    case Primitive::TriangleStrip:
    case Primitive::TriangleFan: return n >= 3 ? n - 2 : 0;
    default: return 0;
    }
}
// Where the corners of a call's nth triangle are in its vertices (or
// indices), and the one that gives a flat-shaded triangle its colours.
struct Corners {
    size_t a, b, c, flat;
};
inline Corners cornersOf(Primitive primitive, size_t nth)
{
    if (primitive == Primitive::TriangleFan)
        return {0, nth + 1, nth + 2, nth + 1};
    const size_t first = primitive == Primitive::TriangleList ? nth * 3 : nth;
    return {first, first + 1, first + 2, first};
}
// Sets up a draw call's nth triangle; false when it covers no pixel or a
// corner's index is past the vertices.
bool setUpNth(const Pipeline& p, Primitive primitive, const Vertex* vertices, size_t count, const uint16_t* indices,
              size_t nth, SetUpTriangle& out);

// The primitives of a draw call through a set-up pipeline (which has its
// fragment queue).
void drawPrimitive(const Pipeline& p, Primitive primitive, const Vertex* vertices, size_t count,
                   const uint16_t* indices, size_t indexCount);
// draw() as it is without a hook.
void drawNow(const Target& target, const DepthBuffer* depth, const State& state, Primitive primitive,
             const Vertex* vertices, size_t count, const uint16_t* indices, size_t indexCount);
// Takes every draw() call in place of drawing it, for tests that check each
// call against other ways of drawing it; null draws again. Returns the
// previous hook.
using DrawHook = void (*)(const Target& target, const DepthBuffer* depth, const State& state, Primitive primitive,
                          const Vertex* vertices, size_t count, const uint16_t* indices, size_t indexCount);
DrawHook setDrawHook(DrawHook hook);

// The fast span routine for the pipeline's state, after filling in its
// fast-path fields; null when the state needs the general path.
SpanFn prepareFastSpan(Pipeline& p);
void genericSpan(const Pipeline& p, const Triangle& tri, int32_t y, int32_t xl, int32_t xr);

// The eight-pixel AVX2 version of the fast span routine with the given mip
// mode (0 none, 1 point, 2 linear), filter and texturing, or null where the
// processor lacks AVX2, it is switched off, or the pipeline's state is one
// it leaves to the four-pixel routine. It gives the very same bits.
// It may set p.rows and p.drain as well, which then need p.queue.
SpanFn avx2Span(Pipeline& p, int32_t mip, bool linear, bool textured);
// The same sixteen pixels at a time with AVX-512 (F, BW, VL and DQ).
SpanFn avx512Span(Pipeline& p, int32_t mip, bool linear, bool textured);
// The eight-pixel queued row routine compiled for AVX-512, which avx512Span()
// pairs with its sixteen-pixel queue drain.
RowsFn eightLaneRows(const Pipeline& p, int32_t mip, bool linear);
// Lets the rasterizer use AVX2 or AVX-512 where the processor has them (the
// default) or not, for tests that compare the paths; returns the previous
// setting.
bool allowAvx2(bool allowed);
bool allowAvx512(bool allowed);
// Lets textured triangles go through the fragment queue where they can (the
// default), or draws them span by span, for tests; returns the previous
// setting.
bool allowFragmentQueue(bool allowed);
bool fragmentQueueAllowed();

} // namespace raster::detail
