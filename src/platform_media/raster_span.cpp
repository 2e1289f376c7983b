// The span fast path of the software rasterizer, for the common case of one
// texture stage taking the texel, the diffuse colour or their product. It
// works out depth, perspective texture coordinates and the mip level four
// pixels at a time, with the very same float operations as the general
// path, so either path gives a pixel the same bits.
#include "platform_media/raster_detail.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace raster::detail {

namespace {

// Which factors of texel x diffuse an operation of stage 0 takes: bit 0 the
// texel, bit 1 the diffuse colour (the current colour is the diffuse one at
// stage 0); -1 when the product cannot express it.
int32_t factorsOf(TextureOp op, TextureArg a1, TextureArg a2)
{
    auto bits = [](TextureArg a) { return a == TextureArg::Texture ? 1 : 2; };
    switch (op) {
    case TextureOp::Disable: return 2;
    case TextureOp::SelectArg1: return bits(a1);
    case TextureOp::SelectArg2: return bits(a2);
    // Equal factors would be a square, which a single texel x diffuse product cannot hold: Texture
    // with Diffuse gives 1 and 2, so 3, while two diffuse arguments give 2 and 2, so -1.
    case TextureOp::Modulate: return bits(a1) != bits(a2) ? 3 : -1;
    }
    return -1;
}

// Lanes run b, g, r, a, so colour fills three and alpha the fourth. With colour 3, alpha 1 and bit
// 2, the colour lanes are set and the alpha lane is clear. A factor of -1 has both bits set and
// would read as 3, so callers must turn it away first.
__m128i laneMask(int32_t colourFactors, int32_t alphaFactors, int32_t bit)
{
    const int16_t c = (colourFactors & bit) ? -1 : 0, a = (alphaFactors & bit) ? -1 : 0;
    return _mm_setr_epi16(c, c, c, a, 0, 0, 0, 0);
}

// floorToInt() on four lanes.
inline __m128i floorToInt4(__m128 f)
{
    // The conversion below is only defined within the int32 range, hence the clamp. A NaN becomes
    // -4.0e8, because the SSE maximum returns its second operand then.
    f = _mm_min_ps(_mm_max_ps(f, _mm_set1_ps(-4.0e8f)), _mm_set1_ps(4.0e8f));
    const __m128i i = _mm_cvttps_epi32(f);
    // Truncation rounds negative fractions up, and the comparison mask is -1 in just those lanes:
    // -1.5 truncates to -1, lies below it, and ends as -2.
    const __m128 below = _mm_cmplt_ps(f, _mm_cvtepi32_ps(i));
    return _mm_add_epi32(i, _mm_castps_si128(below));
}

// The mask is the level's size less one and the size a power of two. For 64 texels, index -1 wraps
// to 63 or clamps to 0, and index 70 wraps to 6 or clamps to 63.
inline int32_t addressFast(int32_t i, int32_t mask, bool wrap)
{
    if (wrap)
        return i & mask;
    return i < 0 ? 0 : (i > mask ? mask : i);
}

// Depth of four pixels quantised as quantiseDepth() does it, for 16- and
// 24-bit buffers.
inline __m128i quantiseDepth4(const Pipeline& p, __m128 z)
{
    const __m128 c = _mm_min_ps(_mm_max_ps(z, _mm_setzero_ps()), _mm_set1_ps(1.0f));
    __m128i q;
    if (p.depthBits == 16) {
        q = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(c, _mm_set1_ps(65535.0f)), _mm_set1_ps(0.5f)));
    } else {
        // The scaling needs double: in float, 16777215 + 0.5 rounds to 16777216, so a depth of 1.0
        // would overflow 24 bits. Each conversion yields two lanes, joined afterwards.
        const __m128d scale = _mm_set1_pd(16777215.0), half = _mm_set1_pd(0.5);
        const __m128i lo = _mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(c), scale), half));
        const __m128i hi = _mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(c, c)), scale), half));
        q = _mm_unpacklo_epi64(lo, hi);
    }
    const __m128i bias = _mm_set1_epi32(static_cast<int32_t>(p.depthBias));
    // Subtracts the bias but stops at 0 instead of going negative: with a bias of 8, 100 becomes
    // 92 and 5 becomes 0.
    return _mm_and_si128(_mm_sub_epi32(q, bias), _mm_cmpgt_epi32(q, bias));
}

// Bit i set when pixel i passes the depth test against the buffer.
inline int32_t depthMask4(const Pipeline& p, __m128i q, const uint8_t* zp, int32_t count)
{
    __m128i d;
    if (count == 4) {
        if (p.depthBytes == 2)
            d = _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(zp)), _mm_setzero_si128());
        else
            d = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(zp)), _mm_set1_epi32(0xFFFFFF));
    } else {
        // A whole load for the last one to three pixels would read beyond the span, perhaps beyond
        // the buffer. The unused lanes stay 0, and their results are dropped by the mask at the
        // return.
        alignas(16) uint32_t stored[4] = {0, 0, 0, 0};
        for (int32_t i = 0; i < count; ++i)
            stored[i] = readDepth(p, zp + i * p.depthBytes);
        d = _mm_load_si128(reinterpret_cast<const __m128i*>(stored));
    }
    __m128i pass;
    // Signed comparisons order these values correctly because both sides fit in 24 bits. SSE2 has
    // no "less or equal", "greater or equal" or "not equal" for integers, so those invert the
    // opposite test.
    switch (p.zFunc) {
    case Compare::Never: pass = _mm_setzero_si128(); break;
    case Compare::Less: pass = _mm_cmplt_epi32(q, d); break;
    case Compare::Equal: pass = _mm_cmpeq_epi32(q, d); break;
    case Compare::LessEqual: pass = _mm_xor_si128(_mm_cmpgt_epi32(q, d), _mm_set1_epi32(-1)); break;
    case Compare::Greater: pass = _mm_cmpgt_epi32(q, d); break;
    case Compare::NotEqual: pass = _mm_xor_si128(_mm_cmpeq_epi32(q, d), _mm_set1_epi32(-1)); break;
    case Compare::GreaterEqual: pass = _mm_xor_si128(_mm_cmplt_epi32(q, d), _mm_set1_epi32(-1)); break;
    default: pass = _mm_set1_epi32(-1); break;
    }
    return _mm_movemask_ps(_mm_castsi128_ps(pass)) & ((1 << count) - 1);
}

// Coordinates come in as level 0 texels with 8 fraction bits, and shifting by the level rescales
// them: 2560 is texel 10.0 at level 0 and becomes 640, texel 2.5, at level 2. A side that has
// shrunk to one texel has mask 0, so its index is 0 whatever the coordinate.
template <bool kLinear>
inline __m128i sampleFast(const Pipeline& p, int32_t level, int32_t u, int32_t v)
{
    const FastLevel& l = p.levels[level];
    const int32_t cu = u >> level, cv = v >> level;
    if constexpr (kLinear) {
        // Texel centres lie at a half, so taking off 128 makes the whole part the left or upper
        // neighbour and the low 8 bits the weight of the other: 640 gives 512, texel 2 with weight
        // 0. Each neighbour is addressed on its own, so that the pair can straddle a wrapped edge.
        const int32_t fu = cu - 128, fv = cv - 128;
        const int32_t x0 = addressFast(fu >> 8, l.widthMask, p.wrapU);
        const int32_t x1 = addressFast((fu >> 8) + 1, l.widthMask, p.wrapU);
        const int32_t y0 = addressFast(fv >> 8, l.heightMask, p.wrapV);
        const int32_t y1 = addressFast((fv >> 8) + 1, l.heightMask, p.wrapV);
        const uint32_t* row0 = l.texels + static_cast<ptrdiff_t>(y0) * l.stride;
        const uint32_t* row1 = l.texels + static_cast<ptrdiff_t>(y1) * l.stride;
        return bilinear(row0[x0], row0[x1], row1[x0], row1[x1], fu & 255, fv & 255);
    } else {
        const int32_t x = addressFast(cu >> 8, l.widthMask, p.wrapU);
        const int32_t y = addressFast(cv >> 8, l.heightMask, p.wrapV);
        return unpack(l.texels[static_cast<ptrdiff_t>(y) * l.stride + x]);
    }
}

// kMip: 0 none, 1 point, 2 linear; kTextured false for a stage that takes
// the diffuse colour only (the texel then reads as white).
template <int kMip, bool kLinear, bool kTextured = true>
void fastSpan(const Pipeline& p, const Triangle& tri, int32_t y, int32_t xl, int32_t xr)
{
    // Attributes are planes anchored at (tri.x0, tri.y0): row(fy) gives the value at x0 on this
    // row, and dx times the distance from x0 is added per pixel. Both xl and xr are drawn.
    const float fy = static_cast<float>(y) - tri.y0;
    const __m128 zRow = _mm_set1_ps(tri.z.row(fy)), qRow = _mm_set1_ps(tri.q.row(fy));
    const __m128 sRow = _mm_set1_ps(tri.s.row(fy)), tRow = _mm_set1_ps(tri.t.row(fy));
    const __m128 dz = _mm_set1_ps(tri.z.dx), dq = _mm_set1_ps(tri.q.dx);
    const __m128 ds = _mm_set1_ps(tri.s.dx), dt = _mm_set1_ps(tri.t.dx);
    const __m128 width = _mm_set1_ps(p.textureWidth), height = _mm_set1_ps(p.textureHeight);
    const __m128 k256 = _mm_set1_ps(256.0f), one = _mm_set1_ps(1.0f);
    const Derivatives& d = tri.deriv;
    __m128 fx = _mm_add_ps(_mm_set1_ps(static_cast<float>(xl) - tri.x0), _mm_setr_ps(0, 1, 2, 3));

    const float x0 = static_cast<float>(xl) - tri.x0;
    __m128i diff = _mm_setzero_si128(), spec = _mm_setzero_si128();
    {
        int32_t dOut[4], sOut[4];
        for (int i = 0; i < 4; ++i) {
            // Colours are evaluated in float just once, at xl, as 16.16 fixed point plus a half
            // (10.0 gives 655360 + 32768). From there they move by integer steps, so a pixel that
            // is skipped must still add its step.
            dOut[i] = saturateToInt((tri.diffuse[i].row(fy) + tri.diffuse[i].dx * x0) * 65536.0f + 32768.0f);
            sOut[i] = saturateToInt((tri.specular[i].row(fy) + tri.specular[i].dx * x0) * 65536.0f + 32768.0f);
        }
        diff = _mm_setr_epi32(dOut[0], dOut[1], dOut[2], dOut[3]);
        spec = _mm_setr_epi32(sOut[0], sOut[1], sOut[2], sOut[3]);
    }
    uint8_t* pix = p.pixels + static_cast<ptrdiff_t>(y) * p.pitch + static_cast<ptrdiff_t>(xl) * p.pixelBytes;
    uint8_t* zp = p.depth
                      ? p.depth + static_cast<ptrdiff_t>(y) * p.depthPitch + static_cast<ptrdiff_t>(xl) * p.depthBytes
                      : nullptr;
    const __m128i white = k255();

    // Depths 16 and 24 are tested four at a time; 32-bit depth per pixel.
    const bool blockDepth = zp && p.depthBits != 32;
    // Shifting by 2 gives the same 32-bit result as four single additions, even on wrap-around, so
    // skipping a block leaves the colours exactly where the pixel loop would.
    const __m128i diffStep4 = _mm_slli_epi32(tri.diffuseStep, 2), specStep4 = _mm_slli_epi32(tri.specularStep, 2);

    for (int32_t x = xl; x <= xr; x += 4) {
        alignas(16) float zs[4];
        alignas(16) uint32_t zq[4];
        alignas(16) int32_t us[4], vs[4], lods[4];
        // The last block may be short: from 10 to 15 the blocks hold four pixels and then two.
        const int32_t count = std::min(4, xr - x + 1);
        const __m128 z4 = _mm_add_ps(zRow, _mm_mul_ps(dz, fx));
        int32_t live = (1 << count) - 1;
        if (blockDepth) {
            const __m128i q = quantiseDepth4(p, z4);
            live = depthMask4(p, q, zp, count);
            // With no pixel passing, the division and texturing are saved. Everything the rest of
            // the loop would have moved has to be moved here too, or later pixels would take the
            // wrong position or colour. Stepping zp needs no null check, as blockDepth implies a
            // depth buffer.
            if (live == 0) {
                fx = _mm_add_ps(fx, _mm_set1_ps(4.0f));
                diff = _mm_add_epi32(diff, diffStep4);
                spec = _mm_add_epi32(spec, specStep4);
                pix += 4 * p.pixelBytes;
                zp += 4 * p.depthBytes;
                continue;
            }
            _mm_store_si128(reinterpret_cast<__m128i*>(zq), q);
        } else {
            _mm_store_ps(zs, z4);
        }
        if constexpr (kTextured) {
            // s, t and q are linear on screen while u and v are not, so each pixel divides by its
            // own q.
            const __m128 w = _mm_div_ps(one, _mm_add_ps(qRow, _mm_mul_ps(dq, fx)));
            const __m128 u = _mm_mul_ps(_mm_add_ps(sRow, _mm_mul_ps(ds, fx)), w);
            const __m128 v = _mm_mul_ps(_mm_add_ps(tRow, _mm_mul_ps(dt, fx)), w);
            // Gives texels with 8 fraction bits: u = 0.5 on a width of 64 is 8192, texel 32.0.
            // Keep the order of the multiplications, since the result must match the general path
            // bit for bit.
            _mm_store_si128(reinterpret_cast<__m128i*>(us), floorToInt4(_mm_mul_ps(_mm_mul_ps(u, width), k256)));
            _mm_store_si128(reinterpret_cast<__m128i*>(vs), floorToInt4(_mm_mul_ps(_mm_mul_ps(v, height), k256)));
            if constexpr (kMip != 0) {
                // The quotient rule for u = s / q: du/dx = (ds/dx - u * dq/dx) / q, scaled to
                // texels. The three below do the same for v and for the y direction.
                const __m128 ux = _mm_mul_ps(
                    _mm_mul_ps(_mm_sub_ps(_mm_set1_ps(d.dsdx), _mm_mul_ps(u, _mm_set1_ps(d.dqdx))), w), width);
                const __m128 vx = _mm_mul_ps(
                    _mm_mul_ps(_mm_sub_ps(_mm_set1_ps(d.dtdx), _mm_mul_ps(v, _mm_set1_ps(d.dqdx))), w), height);
                const __m128 uy = _mm_mul_ps(
                    _mm_mul_ps(_mm_sub_ps(_mm_set1_ps(d.dsdy), _mm_mul_ps(u, _mm_set1_ps(d.dqdy))), w), width);
                const __m128 vy = _mm_mul_ps(
                    _mm_mul_ps(_mm_sub_ps(_mm_set1_ps(d.dtdy), _mm_mul_ps(v, _mm_set1_ps(d.dqdy))), w), height);
                const __m128 rx = _mm_add_ps(_mm_mul_ps(ux, ux), _mm_mul_ps(vx, vx));
                const __m128 ry = _mm_add_ps(_mm_mul_ps(uy, uy), _mm_mul_ps(vy, vy));
                // The bits of a float, less those of 1.0, approximate its log2 with 23 fraction
                // bits. A shift by 16 leaves log2 x 128, which for a squared length is the log2 of
                // the length x 256, the level with 8 fraction bits. Two texels per pixel give a
                // square of 4, exponent 2, and so 256, level 1.0. A zero footprint comes out
                // negative and selects level 0.
                const __m128i bits = _mm_and_si128(_mm_castps_si128(_mm_max_ps(rx, ry)), _mm_set1_epi32(0x7FFFFFFF));
                _mm_store_si128(reinterpret_cast<__m128i*>(lods),
                                _mm_srai_epi32(_mm_sub_epi32(bits, _mm_set1_epi32(127 << 23)), 16));
            }
        }
        fx = _mm_add_ps(fx, _mm_set1_ps(4.0f));

        for (int32_t i = 0; i < count; ++i) {
            // This pixel's values are kept and the running ones advanced before any test, so that
            // each continue below leaves the next pixel in the right place.
            const __m128i dNow = diff, sNow = spec;
            uint8_t* pixNow = pix;
            uint8_t* zNow = zp;
            diff = _mm_add_epi32(diff, tri.diffuseStep);
            spec = _mm_add_epi32(spec, tri.specularStep);
            pix += p.pixelBytes;
            if (zp)
                zp += p.depthBytes;

            if (!(live >> i & 1))
                continue;
            uint32_t depth = 0;
            if (blockDepth) {
                depth = zq[i];
            } else if (zNow) {
                // Reached for 32-bit depth only, which is tested here pixel by pixel. Without a
                // depth buffer there is no test and depth stays 0.
                depth = quantiseDepth(p, zs[i]);
                if (!compare(p.zFunc, depth, readDepth(p, zNow)))
                    continue;
            }
            int32_t level = 0, frac = 0;
            if constexpr (kMip != 0) {
                const int32_t lod = lods[i];
                if (lod > 0) {
                    if constexpr (kMip == 1) {
                        // Adding 128 rounds to the nearest level: 383 gives level 1 and 384 gives
                        // level 2.
                        level = std::min((lod + 128) >> 8, p.lastLevel);
                    } else {
                        level = lod >> 8;
                        frac = lod & 255;
                        // At the last level the fraction is cleared, so level + 1 is never sampled
                        // past the end. Below it, 640 means level 2 blended halfway with level 3.
                        if (level >= p.lastLevel) {
                            level = p.lastLevel;
                            frac = 0;
                        }
                    }
                }
            }
            __m128i texel = white;
            if constexpr (kTextured) {
                texel = sampleFast<kLinear>(p, level, us[i], vs[i]);
                if (kMip == 2 && frac != 0)
                    texel = lerp256(texel, sampleFast<kLinear>(p, level + 1, us[i], vs[i]), frac);
                // Tested after filtering, so a blended texel is dropped only if its alpha comes to
                // exactly 0. Leaving here skips finishPixel() and with it the depth it is handed.
                if (p.colourKey && alphaOf(texel) == 0)
                    continue;
            }
            __m128i dv = fixedToChannels(dNow);
            __m128i sv = fixedToChannels(sNow);
            if (tri.flat) {
                dv = tri.flatDiffuse;
                // Flat shading replaces only the colour lanes of the specular value; its alpha
                // lane is still the interpolated one.
                sv = _mm_or_si128(_mm_and_si128(tri.flatSpecular, kRgbMask()), _mm_andnot_si128(kRgbMask(), sv));
            }
            // A factor that a lane does not take is set to 255, which stands for one in the
            // product, so a single multiplication serves every accepted combination.
            const __m128i a = _mm_or_si128(_mm_and_si128(p.texelLanes, texel), _mm_andnot_si128(p.texelLanes, white));
            const __m128i b = _mm_or_si128(_mm_and_si128(p.diffuseLanes, dv), _mm_andnot_si128(p.diffuseLanes, white));
            finishPixel(p, mul255(a, b), sv, depth, pixNow, zNow);
        }
    }
}

// Two 16-bit lanes of a channel vector (b, g, r, a) as one word.
int32_t lanePair(__m128i v, int32_t low, int32_t high)
{
    alignas(16) uint16_t lanes[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), v);
    return static_cast<int32_t>(lanes[low] | static_cast<uint32_t>(lanes[high]) << 16);
}

// Repacks the lane masks and the fog colour as 32-bit words, blue with red and green with alpha,
// for the wider routines. texelLanes, diffuseLanes and fogColour must be set before this runs.
void setWideFields(Pipeline& p)
{
    p.texelRb = lanePair(p.texelLanes, 0, 2);
    p.texelAg = lanePair(p.texelLanes, 1, 3);
    p.diffuseRb = lanePair(p.diffuseLanes, 0, 2);
    p.diffuseAg = lanePair(p.diffuseLanes, 1, 3);
    // Puts 255 in each half whose mask is clear: 0x0000FFFF gives 0x00FF0000.
    auto fill = [](int32_t mask) { return ~mask & 0x00FF00FF; };
    p.texelFillRb = fill(p.texelRb);
    p.texelFillAg = fill(p.texelAg);
    p.diffuseFillRb = fill(p.diffuseRb);
    p.diffuseFillAg = fill(p.diffuseAg);
    p.fogRb = lanePair(p.fogColour, 0, 2);
    p.fogAg = lanePair(p.fogColour, 1, 3);
}

// VRAX2_RASTER_PATH=avx2 holds a program to the eight-lane routines on a
// processor with AVX-512, to time it as it runs where AVX2 is the widest
// (the bits are the same either way).
bool heldToAvx2()
{
    // The environment is read once, on the first call; changing the variable later has no effect.
    static const bool held = [] {
        const char* path = std::getenv("VRAX2_RASTER_PATH");
        return path && std::strcmp(path, "avx2") == 0;
    }();
    return held;
}

// The widest routine the processor runs for the state, or null.
SpanFn vectorSpan(Pipeline& p, int32_t mip, bool linear, bool textured)
{
    if (!heldToAvx2())
        if (const SpanFn wide = avx512Span(p, mip, linear, textured))
            return wide;
    return avx2Span(p, mip, linear, textured);
}

} // namespace

// Chooses the span routine for the pipeline's state and fills in the fields it reads, or returns
// null if the state does not fit. Every null return comes before the first write to p, so a
// refused pipeline is left unchanged. The levels keep pointers to the texture's own texels, which
// must stay in place while the routine is in use.
SpanFn prepareFastSpan(Pipeline& p)
{
    const Texture* t = p.stageTexture[0];
    if (p.stageCount == 0 || (p.stageCount == 1 && !t)) {
        // Untextured: the pixel starts as the diffuse colour.
        const Stage& st = p.stages[0];
        const int32_t colour = p.stageCount == 0 ? 2 : factorsOf(st.colourOp, st.colourArg1, st.colourArg2);
        const int32_t alpha = p.stageCount == 0 ? 2 : factorsOf(st.alphaOp, st.alphaArg1, st.alphaArg2);
        // With no texture bound, only the plain diffuse colour is accepted; an operation that
        // takes the texel is refused.
        if (colour != 2 || alpha != 2)
            return nullptr;
        p.texelLanes = _mm_setzero_si128();
        p.diffuseLanes = laneMask(colour, alpha, 2);
        setWideFields(p);
        if (const SpanFn wide = vectorSpan(p, 0, false, false))
            return wide;
        return fastSpan<0, false, false>;
    }
    // The index masks need power-of-two sides, and the sixteen-lane level lookup holds at most
    // sixteen offsets.
    if (p.stageCount != 1 || !t->powerOfTwo() || t->levels() > 16)
        return nullptr;
    const Stage& st = p.stages[0];
    // A routine is built for one filter and does not choose per pixel between minifying and
    // magnifying. addressFast() knows only wrapping and clamping.
    if (st.minFilter != st.magFilter || st.addressU == Address::Mirror || st.addressV == Address::Mirror)
        return nullptr;
    const int32_t colour = factorsOf(st.colourOp, st.colourArg1, st.colourArg2);
    const int32_t alpha = factorsOf(st.alphaOp, st.alphaArg1, st.alphaArg2);
    if (colour < 0 || alpha < 0)
        return nullptr;
    p.texelLanes = laneMask(colour, alpha, 1);
    p.diffuseLanes = laneMask(colour, alpha, 2);
    p.wrapU = st.addressU == Address::Wrap;
    p.wrapV = st.addressV == Address::Wrap;
    p.lastLevel = t->levels() - 1;
    p.textureWidth = static_cast<float>(t->width());
    p.textureHeight = static_cast<float>(t->height());
    p.allTexels = t->allLevels();
    for (int32_t i = 0; i < t->levels(); ++i) {
        const Texture::Level l = t->level(i);
        FastLevel& f = p.levels[i];
        f.texels = l.texels;
        f.stride = l.stride;
        p.levelOffsets[i] = static_cast<int32_t>(t->levelOffset(i));
        f.widthMask = l.width - 1;
        f.heightMask = l.height - 1;
    }
    const bool linear = st.minFilter == Filter::Linear;
    // A texture with a single level takes the routine without mipmaps, which skips the level
    // calculation.
    const int32_t mip = p.lastLevel == 0 ? 0
                                         : (st.mipFilter == MipFilter::Linear  ? 2
                                            : st.mipFilter == MipFilter::Point ? 1
                                                                               : 0);
    p.textureWidthInt = t->width();
    p.textureHeightInt = t->height();
    p.widthShift = 0;
    // Ends as the log2 of the width, exact for a power of two: 256 gives 8.
    while ((1 << p.widthShift) < p.textureWidthInt)
        ++p.widthShift;
    setWideFields(p);
    // The four-lane table is the fallback when neither wider build supplies a routine.
    if (const SpanFn wide = vectorSpan(p, mip, linear, true))
        return wide;
    static constexpr SpanFn table[3][2] = {{fastSpan<0, false>, fastSpan<0, true>},
                                           {fastSpan<1, false>, fastSpan<1, true>},
                                           {fastSpan<2, false>, fastSpan<2, true>}};
    return table[mip][linear ? 1 : 0];
}

} // namespace raster::detail
