// The span fast path eight pixels at a time with AVX2, chosen at run time
// where the processor has it. It makes the same float operations in the
// same order as the four-pixel routine (single IEEE operations, no fused
// multiply-add) and does all colour work in exact integer arithmetic, so
// both give every pixel the same bits on any machine.
//
// Colours travel as two vectors of eight 32-bit words, each word holding
// two 8-bit channels in its 16-bit halves: blue and red ("rb"), green and
// alpha ("ag"). One 16-bit multiply then works on two channels of a pixel.
#include "platform/raster_detail.h"

#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

namespace raster::detail {

namespace {

std::atomic<bool> g_avx2Allowed{true};
std::atomic<bool> g_queueAllowed{true};

bool processorHasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

// For each set of lanes (a bit each), the indices of those lanes in order,
// a byte each, and how many there are: packs the passing fragments of eight.
struct Compaction {
    uint64_t lanes[256];
    uint8_t count[256];
    constexpr Compaction() : lanes(), count() {
        for (int32_t m = 0; m < 256; ++m) {
            int32_t n = 0;
            for (int32_t i = 0; i < 8; ++i)
                if (m >> i & 1)
                    lanes[m] |= static_cast<uint64_t>(i) << (8 * n++);
            count[m] = static_cast<uint8_t>(n);
        }
    }
};
constexpr Compaction kCompaction;

}  // namespace

}  // namespace raster::detail

// Everything from here to the matching pop is compiled for AVX2 and is only
// reached through avx2Span(), after the processor check. It has internal
// linkage and calls only code defined above, so no AVX2 instruction can end
// up in a function shared with the rest of the program.
#pragma GCC push_options
#pragma GCC target("avx2")

namespace raster::detail {

namespace {

using Vi = __m256i;
// For the helpers of the per-pixel loops, which must be inlined to keep
// their values in registers and their pipeline tests out of the loops.
#define kInline __attribute__((always_inline)) inline
using Vf = __m256;

inline Vi iset(int32_t v) { return _mm256_set1_epi32(v); }
inline Vf fset(float v) { return _mm256_set1_ps(v); }
inline Vi laneIndex() { return _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7); }
inline int32_t bitsOf(Vi m) { return _mm256_movemask_ps(_mm256_castsi256_ps(m)); }
inline Vi add(Vi a, Vi b) { return _mm256_add_epi32(a, b); }
inline Vi sub(Vi a, Vi b) { return _mm256_sub_epi32(a, b); }
inline Vi band(Vi a, Vi b) { return _mm256_and_si256(a, b); }
inline Vi bor(Vi a, Vi b) { return _mm256_or_si256(a, b); }
inline Vi bandNot(Vi notThis, Vi b) { return _mm256_andnot_si256(notThis, b); }
inline Vf fadd(Vf a, Vf b) { return _mm256_add_ps(a, b); }
inline Vf fsub(Vf a, Vf b) { return _mm256_sub_ps(a, b); }
inline Vf fmul(Vf a, Vf b) { return _mm256_mul_ps(a, b); }

struct Colour {
    Vi rb, ag;
};

inline Vi k255x2() { return iset(0x00FF00FF); }
inline Colour split(Vi argb) { return {band(argb, k255x2()), _mm256_srli_epi16(argb, 8)}; }
inline Colour splitConstant(uint32_t argb) { return split(iset(static_cast<int32_t>(argb))); }
// A value 0 .. 256 in both 16-bit halves.
inline Vi twice(Vi v) { return bor(v, _mm256_slli_epi32(v, 16)); }

// a * b / 255 rounded, as mul255() on 16-bit lanes.
inline Vi mul255x2(Vi a, Vi b) {
    const Vi t = _mm256_add_epi16(_mm256_mullo_epi16(a, b), _mm256_set1_epi16(128));
    return _mm256_srli_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), 8);
}
inline Vi mix255x2(Vi a, Vi fa, Vi b, Vi fb) {
    const Vi t = _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(a, fa), _mm256_mullo_epi16(b, fb)),
                                  _mm256_set1_epi16(128));
    return _mm256_srli_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), 8);
}
inline Vi add255x2(Vi a, Vi b) { return _mm256_min_epu16(_mm256_add_epi16(a, b), _mm256_set1_epi16(255)); }
inline Colour mul255(Colour a, Colour b) { return {mul255x2(a.rb, b.rb), mul255x2(a.ag, b.ag)}; }

// 16.16 fixed point to a channel 0 .. 255.
inline Vi channel(Vi fixed) {
    return _mm256_min_epi32(_mm256_max_epi32(_mm256_srai_epi32(fixed, 16), _mm256_setzero_si256()), iset(255));
}

inline Vi compare8(Compare func, Vi value, Vi reference) {
    switch (func) {
    case Compare::Never: return _mm256_setzero_si256();
    case Compare::Less: return _mm256_cmpgt_epi32(reference, value);
    case Compare::Equal: return _mm256_cmpeq_epi32(value, reference);
    case Compare::LessEqual: return bandNot(_mm256_cmpgt_epi32(value, reference), iset(-1));
    case Compare::Greater: return _mm256_cmpgt_epi32(value, reference);
    case Compare::NotEqual: return bandNot(_mm256_cmpeq_epi32(value, reference), iset(-1));
    case Compare::GreaterEqual: return bandNot(_mm256_cmpgt_epi32(reference, value), iset(-1));
    case Compare::Always: break;
    }
    return iset(-1);
}

// floorToInt() on eight lanes.
inline Vi floorToInt8(Vf f) {
    // (NaN takes the lower bound, as in floorToInt(); every clamped value
    // has an exact integer floor that converts without rounding.)
    f = _mm256_min_ps(_mm256_max_ps(f, fset(-4.0e8f)), fset(4.0e8f));
    return _mm256_cvttps_epi32(_mm256_floor_ps(f));
}

// The depth settings the eight-pixel loops use, copied out of the pipeline
// into values the compiler can keep in registers (stores through byte
// pointers could otherwise change them, as far as it knows).
struct DepthMode {
    int32_t bits, bytes;
    uint32_t bias;
    Compare func;
};
inline DepthMode depthMode(const Pipeline& p) { return {p.depthBits, p.depthBytes, p.depthBias, p.zFunc}; }

// Rows::span() with the triangle's edges sorted once into those that bound
// a row's left end, those that bound its right end, and a horizontal one.
// It gives the same integers with no choices per row. A triangle with area
// has three edges: two on one side and one on the other, or one on either
// side and a horizontal one; the walker is built for the sides' counts, so
// that it steps no edge that never binds (kLefts or kRights 2 with places
// left over, which hold edges that never bind, serve any other case).
template <int kLefts, int kRights, bool kHorizontal>
struct SortedRows {
    struct Bound {
        int64_t q, r, dq, dr, d;
        // As EdgeWalk::next(), without a branch.
        void next() {
            r += dr;
            const int64_t carry = (d - 1 - r) >> 63;  // -1 where r >= d (r < 2d)
            q += dq - carry;
            r -= d & carry;
        }
    };
    static constexpr Bound kNever{int64_t{1} << 60, 0, 0, 0, 1};
    Bound left[kLefts], right[kRights];
    int64_t k = 0, dk = 0;  // the horizontal edge's value, and its change per row
    int64_t xMin, xMax;

    explicit SortedRows(const Rows& rows) : xMin(rows.xMin), xMax(rows.xMax) {
        int32_t lefts = 0, rights = 0;
        for (Bound& b : left)
            b = kNever;
        for (Bound& b : right)
            b = kNever;
        for (const EdgeWalk& w : rows.walk) {
            const Bound b{w.q, w.r, w.dq, w.dr, w.d};
            if (w.sign > 0 && lefts < kLefts) {
                left[lefts++] = b;
            } else if (w.sign < 0 && rights < kRights) {
                right[rights++] = b;
            } else if (w.sign == 0) {
                k = w.k;
                dk = w.dk;
            }
        }
    }
    // The next row's pixels; false when it has none.
    bool span(int32_t& xl, int32_t& xr) {
        int64_t l = xMin, r = xMax;
        for (const Bound& b : left)
            l = std::max(l, -b.q);
        for (const Bound& b : right)
            r = std::min(r, b.q);
        const bool none = kHorizontal && k < 0;
        for (Bound& b : left)
            b.next();
        for (Bound& b : right)
            b.next();
        if (kHorizontal)
            k += dk;
        xl = static_cast<int32_t>(l);
        xr = static_cast<int32_t>(r);
        return l <= r && !none;
    }
};

// Calls f with the walker built for the rows' edges.
template <typename F>
kInline void withSortedRows(const Rows& rows, F&& f) {
    int32_t lefts = 0, rights = 0, horizontals = 0;
    for (const EdgeWalk& w : rows.walk) {
        lefts += w.sign > 0;
        rights += w.sign < 0;
        horizontals += w.sign == 0;
    }
    if (lefts == 2 && rights == 1)
        f(SortedRows<2, 1, false>(rows));
    else if (lefts == 1 && rights == 2)
        f(SortedRows<1, 2, false>(rows));
    else if (lefts == 1 && rights == 1 && horizontals == 1)
        f(SortedRows<1, 1, true>(rows));
    else
        f(SortedRows<2, 2, true>(rows));
}

// The states the queued path is built for: any (read from the pipeline), or
// the common one fixed at compile time, so that its loops make no choices
// and keep fewer values live: a 16-bit depth buffer with LESSEQUAL and no
// bias, Gouraud shading, texture coordinates wrapping on both axes, and no
// specular, alpha test or colour key.
enum class PathKind { Any, Common };

// quantiseDepth() for 16- and 24-bit buffers.
inline Vi quantiseDepth8(DepthMode p, Vf z) {
    const Vf c = _mm256_min_ps(_mm256_max_ps(z, _mm256_setzero_ps()), fset(1.0f));
    Vi q;
    if (p.bits == 16) {
        q = _mm256_cvttps_epi32(fadd(fmul(c, fset(65535.0f)), fset(0.5f)));
    } else {
        const __m256d scale = _mm256_set1_pd(16777215.0), half = _mm256_set1_pd(0.5);
        const __m128i lo = _mm256_cvttpd_epi32(
            _mm256_add_pd(_mm256_mul_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(c)), scale), half));
        const __m128i hi = _mm256_cvttpd_epi32(
            _mm256_add_pd(_mm256_mul_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(c, 1)), scale), half));
        q = _mm256_set_m128i(hi, lo);
    }
    if (p.bias != 0) {
        const Vi bias = iset(static_cast<int32_t>(p.bias));
        q = band(sub(q, bias), _mm256_cmpgt_epi32(q, bias));
    }
    return q;
}

// Eight 16-bit values of a span, of which count may be read and written
// (written back unchanged outside the span: the caller passes 8 whenever
// all eight are inside the clip rectangle, which saves a detour through
// memory for most short spans).
inline __m128i load16(const uint8_t* at, int32_t count) {
    if (count == 8)
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    alignas(16) uint16_t part[8] = {};
    std::memcpy(part, at, static_cast<size_t>(count) * 2);
    return _mm_load_si128(reinterpret_cast<const __m128i*>(part));
}
inline void store16(uint8_t* at, int32_t count, __m128i v) {
    if (count == 8) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at), v);
        return;
    }
    alignas(16) uint16_t part[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(part), v);
    std::memcpy(at, part, static_cast<size_t>(count) * 2);
}
inline __m128i narrow16(Vi v) {
    return _mm_packus_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
}
inline __m128i mask16(Vi m) { return _mm_packs_epi32(_mm256_castsi256_si128(m), _mm256_extracti128_si256(m, 1)); }

inline Vi address(Vi i, Vi mask, bool wrap) {
    if (wrap)
        return band(i, mask);
    return _mm256_min_epi32(_mm256_max_epi32(i, _mm256_setzero_si256()), mask);
}

// Where each lane's level starts in the block that holds every level.
inline Vi levelStart(const Pipeline& p, Vi level) {
    // Up to sixteen levels: the permutes read the low three bits.
    const Vi low = _mm256_permutevar8x32_epi32(_mm256_load_si256(reinterpret_cast<const Vi*>(p.levelOffsets)), level);
    const Vi high =
        _mm256_permutevar8x32_epi32(_mm256_load_si256(reinterpret_cast<const Vi*>(p.levelOffsets + 8)), level);
    return _mm256_blendv_epi8(low, high, _mm256_cmpgt_epi32(level, iset(7)));
}

// Gathers the texels at the given indices into the block (levelStart()
// included). Every lane is gathered, live or not: all indices are inside
// their level whatever the lane holds (levels are clamped and coordinates
// wrapped or clamped), and what dead lanes return is never written.
template <int N>
kInline void gatherTexels(const Pipeline& p, const Vi (&index)[N], Vi (&out)[N]) {
    const int* base = reinterpret_cast<const int*>(p.allTexels);
    for (int k = 0; k < N; ++k)
        out[k] = _mm256_i32gather_epi32(base, index[k], 4);
}

// sampleFast() on eight lanes, each at its own level, coordinates in 1/256
// texel of the top level; kWrapped where both axes are known to wrap.
template <bool kLinear, bool kWrapped>
kInline Colour sample8(const Pipeline& p, Vi level, Vi u, Vi v) {
    const bool wrapU = kWrapped || p.wrapU, wrapV = kWrapped || p.wrapV;
    const Vi cu = _mm256_srav_epi32(u, level), cv = _mm256_srav_epi32(v, level);
    const Vi one = iset(1);
    // A level's size less one: the sides are powers of two, so that is the
    // top level's size less one shifted down (and 0 once a side is 1).
    const Vi widthMask = _mm256_srlv_epi32(iset(p.textureWidthInt - 1), level);
    const Vi heightMask = _mm256_srlv_epi32(iset(p.textureHeightInt - 1), level);
    const Vi shift = _mm256_max_epi32(sub(iset(p.widthShift), level), _mm256_setzero_si256());
    if constexpr (kLinear) {
        const Vi fu = sub(cu, iset(128)), fv = sub(cv, iset(128));
        const Vi xi = _mm256_srai_epi32(fu, 8), yi = _mm256_srai_epi32(fv, 8);
        const Vi x0 = address(xi, widthMask, wrapU), x1 = address(add(xi, one), widthMask, wrapU);
        const Vi start = levelStart(p, level);
        const Vi row0 = add(_mm256_sllv_epi32(address(yi, heightMask, wrapV), shift), start);
        const Vi row1 = add(_mm256_sllv_epi32(address(add(yi, one), heightMask, wrapV), shift), start);
        const Vi index[4] = {add(row0, x0), add(row0, x1), add(row1, x0), add(row1, x1)};
        Vi texel[4];
        gatherTexels(p, index, texel);
        // The weights of bilinear(), worked out in both 16-bit halves at
        // once (every product fits in 16 bits).
        const Vi k256 = _mm256_set1_epi16(256);
        const Vi wu = twice(band(fu, iset(255))), wv = twice(band(fv, iset(255)));
        const Vi w11 = _mm256_srli_epi16(_mm256_mullo_epi16(wu, wv), 8);
        const Vi w10 = _mm256_srli_epi16(_mm256_mullo_epi16(wu, _mm256_sub_epi16(k256, wv)), 8);
        const Vi w01 = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_sub_epi16(k256, wu), wv), 8);
        const Vi w00 = _mm256_sub_epi16(_mm256_sub_epi16(_mm256_sub_epi16(k256, w11), w10), w01);
        const Vi weight[4] = {w00, w10, w01, w11};
        Vi rb = _mm256_setzero_si256(), ag = _mm256_setzero_si256();
        for (int k = 0; k < 4; ++k) {
            rb = _mm256_add_epi16(rb, _mm256_mullo_epi16(band(texel[k], k255x2()), weight[k]));
            ag = _mm256_add_epi16(ag, _mm256_mullo_epi16(_mm256_srli_epi16(texel[k], 8), weight[k]));
        }
        const Vi half = _mm256_set1_epi16(128);
        return {_mm256_srli_epi16(_mm256_add_epi16(rb, half), 8), _mm256_srli_epi16(_mm256_add_epi16(ag, half), 8)};
    } else {
        const Vi x = address(_mm256_srai_epi32(cu, 8), widthMask, wrapU);
        const Vi y = address(_mm256_srai_epi32(cv, 8), heightMask, wrapV);
        const Vi index[1] = {add(add(_mm256_sllv_epi32(y, shift), x), levelStart(p, level))};
        Vi texel[1];
        gatherTexels(p, index, texel);
        return split(texel[0]);
    }
}

// lerp256() between two samples, w in 0 .. 255.
inline Colour lerp8(Colour a, Colour b, Vi w) {
    const Vi wb = twice(w), wa = _mm256_sub_epi16(_mm256_set1_epi16(256), wb);
    const Vi half = _mm256_set1_epi16(128);
    auto mix = [&](Vi x, Vi y) {
        return _mm256_srli_epi16(
            _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(x, wa), _mm256_mullo_epi16(y, wb)), half), 8);
    };
    return {mix(a.rb, b.rb), mix(a.ag, b.ag)};
}

// An alpha (0 .. 255 in a word's low half) in both halves of both vectors.
inline Colour alphaFactor(Vi alpha) {
    const Vi a = twice(alpha);
    return {a, a};
}
inline Vi alphaOf(const Colour& c) { return _mm256_srli_epi32(c.ag, 16); }
inline Colour inverse(const Colour& c) { return {sub(k255x2(), c.rb), sub(k255x2(), c.ag)}; }

inline Colour blendFactor8(Blend b, const Colour& src, const Colour& dst) {
    switch (b) {
    case Blend::Zero: return {_mm256_setzero_si256(), _mm256_setzero_si256()};
    case Blend::One: return {k255x2(), k255x2()};
    case Blend::SrcColor: return src;
    case Blend::InvSrcColor: return inverse(src);
    case Blend::SrcAlpha: return alphaFactor(alphaOf(src));
    case Blend::InvSrcAlpha: return inverse(alphaFactor(alphaOf(src)));
    case Blend::DestAlpha: return alphaFactor(alphaOf(dst));
    case Blend::InvDestAlpha: return inverse(alphaFactor(alphaOf(dst)));
    case Blend::DestColor: return dst;
    case Blend::InvDestColor: return inverse(dst);
    case Blend::SrcAlphaSat: {
        const Vi f = _mm256_min_epi32(alphaOf(src), sub(iset(255), alphaOf(dst)));
        return {twice(f), bor(f, iset(0x00FF0000))};
    }
    }
    return {k255x2(), k255x2()};
}

inline Colour widen565x8(Vi v) {
    const Vi r = _mm256_srli_epi32(v, 11), g = band(_mm256_srli_epi32(v, 5), iset(63)), b = band(v, iset(31));
    const Vi r8 = bor(_mm256_slli_epi32(r, 3), _mm256_srli_epi32(r, 2));
    const Vi g8 = bor(_mm256_slli_epi32(g, 2), _mm256_srli_epi32(g, 4));
    const Vi b8 = bor(_mm256_slli_epi32(b, 3), _mm256_srli_epi32(b, 2));
    return {bor(b8, _mm256_slli_epi32(r8, 16)), bor(g8, iset(0x00FF0000))};
}
inline Vi narrow565x8(const Colour& c) {
    return bor(bor(band(_mm256_srli_epi32(c.rb, 8), iset(0xF800)), band(_mm256_srli_epi32(c.rb, 3), iset(0x1F))),
               band(_mm256_slli_epi32(c.ag, 3), iset(0x07E0)));
}
inline Vi join(const Colour& c) { return bor(c.rb, _mm256_slli_epi32(c.ag, 8)); }

// The texel of eight fragments (lanes in live) at fx, fy: perspective
// division, level of detail, filtering and the blend between levels, as
// fastSpan() does them.
template <int kMip, bool kLinear, bool kWrapped = false>
kInline Colour texture8(const Pipeline& p, const Triangle& tri, Vf qRow, Vf sRow, Vf tRow, Vf fx, Vi live) {
    const Vf width = fset(p.textureWidth), height = fset(p.textureHeight);
    const Derivatives& d = tri.deriv;
    const Vf w = _mm256_div_ps(fset(1.0f), fadd(qRow, fmul(fset(tri.q.dx), fx)));
    const Vf u = fmul(fadd(sRow, fmul(fset(tri.s.dx), fx)), w);
    const Vf v = fmul(fadd(tRow, fmul(fset(tri.t.dx), fx)), w);
    const Vi us = floorToInt8(fmul(fmul(u, width), fset(256.0f)));
    const Vi vs = floorToInt8(fmul(fmul(v, height), fset(256.0f)));
    const Vi lastLevel = iset(p.lastLevel);
    Vi level = _mm256_setzero_si256(), frac = _mm256_setzero_si256();
    if constexpr (kMip != 0) {
        const Vf ux = fmul(fmul(fsub(fset(d.dsdx), fmul(u, fset(d.dqdx))), w), width);
        const Vf vx = fmul(fmul(fsub(fset(d.dtdx), fmul(v, fset(d.dqdx))), w), height);
        const Vf uy = fmul(fmul(fsub(fset(d.dsdy), fmul(u, fset(d.dqdy))), w), width);
        const Vf vy = fmul(fmul(fsub(fset(d.dtdy), fmul(v, fset(d.dqdy))), w), height);
        const Vf rx = fadd(fmul(ux, ux), fmul(vx, vx));
        const Vf ry = fadd(fmul(uy, uy), fmul(vy, vy));
        const Vi bits = band(_mm256_castps_si256(_mm256_max_ps(rx, ry)), iset(0x7FFFFFFF));
        const Vi lod = _mm256_srai_epi32(sub(bits, iset(127 << 23)), 16);
        const Vi positive = _mm256_cmpgt_epi32(lod, _mm256_setzero_si256());
        if constexpr (kMip == 1) {
            level = band(positive, _mm256_min_epi32(_mm256_srai_epi32(add(lod, iset(128)), 8), lastLevel));
        } else {
            const Vi whole = _mm256_srai_epi32(lod, 8);
            const Vi atLast = _mm256_cmpgt_epi32(whole, sub(lastLevel, iset(1)));
            level = band(positive, _mm256_min_epi32(whole, lastLevel));
            frac = bandNot(atLast, band(positive, band(lod, iset(255))));
        }
    }
    Colour texel = sample8<kLinear, kWrapped>(p, level, us, vs);
    if constexpr (kMip == 2) {
        const Vi blended = bandNot(_mm256_cmpeq_epi32(frac, _mm256_setzero_si256()), live);
        if (bitsOf(blended) != 0) {
            const Vi next = _mm256_min_epi32(add(level, iset(1)), lastLevel);
            texel = lerp8(texel, sample8<kLinear, kWrapped>(p, next, us, vs), frac);
        }
    }
    return texel;
}

// Stage 0 (texel times diffuse in the lanes the pipeline says), specular,
// the alpha test (clearing lanes of live) and fog.
kInline Colour combine8(const Pipeline& p, const Colour* texel, const Colour& diffuse, const Colour& specular,
                       Vi fogFactor, Vi& live, bool specularOn, bool alphaTest) {
    const Colour b{bor(diffuse.rb, iset(p.diffuseFillRb)), bor(diffuse.ag, iset(p.diffuseFillAg))};
    Colour current = b;
    if (texel) {
        const Colour a{bor(texel->rb, iset(p.texelFillRb)), bor(texel->ag, iset(p.texelFillAg))};
        current = mul255(a, b);
    }
    // (A white texel times the diffuse colour is the diffuse colour.)
    if (specularOn)
        current = {add255x2(current.rb, specular.rb), add255x2(current.ag, specular.ag)};
    if (alphaTest)
        live = band(live, compare8(p.alphaFunc, alphaOf(current), iset(static_cast<int32_t>(p.alphaRef))));
    if (p.fog) {
        const Colour factor{twice(fogFactor), bor(fogFactor, iset(0x00FF0000))};
        const Colour rest = inverse(factor);
        current = {mix255x2(current.rb, factor.rb, iset(p.fogRb), rest.rb),
                   mix255x2(current.ag, factor.ag, iset(p.fogAg), rest.ag)};
    }
    return current;
}

kInline Colour blend8(const Pipeline& p, const Colour& src, const Colour& dst) {
    const Colour sf = blendFactor8(p.srcBlend, src, dst);
    const Colour df = blendFactor8(p.destBlend, src, dst);
    const Colour a = mul255(src, sf), b = mul255(dst, df);
    return {add255x2(a.rb, b.rb), add255x2(a.ag, b.ag)};
}

// The start of a span: colour lanes (start + lane x step, wrapping as the
// per-pixel additions of the other paths do) and their step per eight.
struct SpanColours {
    Vi value[8], step[8];
};
inline void startColours(const Triangle& tri, float fy, float x0, SpanColours& out) {
    alignas(32) int32_t start[8];
    const Vf a0 = _mm256_load_ps(tri.colourA0), dy = _mm256_load_ps(tri.colourDy);
    const Vf dx = _mm256_load_ps(tri.colourDx);
    Vf c = fadd(fadd(a0, fmul(dy, fset(fy))), fmul(dx, fset(x0)));
    c = fadd(fmul(c, fset(65536.0f)), fset(32768.0f));
    c = _mm256_min_ps(_mm256_max_ps(c, fset(-2.0e9f)), fset(2.0e9f));
    _mm256_store_si256(reinterpret_cast<Vi*>(start), _mm256_cvttps_epi32(c));
    alignas(16) int32_t step[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(step), tri.diffuseStep);
    _mm_store_si128(reinterpret_cast<__m128i*>(step + 4), tri.specularStep);
    for (int c8 = 0; c8 < 8; ++c8) {
        out.value[c8] = add(iset(start[c8]), _mm256_mullo_epi32(iset(step[c8]), laneIndex()));
        out.step[c8] = iset(static_cast<int32_t>(static_cast<uint32_t>(step[c8]) << 3));
    }
}

// Two 16.16 channels as 0 .. 255 in the halves of a word. The whole part
// of a 32-bit fixed-point value always fits in 16 bits, so the clamp can
// come after the two are put together.
inline Vi channelPair(Vi low, Vi high) {
    const Vi both = bor(_mm256_srli_epi32(low, 16), band(high, iset(static_cast<int32_t>(0xFFFF0000u))));
    return _mm256_min_epi16(_mm256_max_epi16(both, _mm256_setzero_si256()), _mm256_set1_epi16(255));
}

inline Colour diffuseOf(const Triangle& tri, const Vi* colour) {
    if (tri.flat)
        return splitConstant(pack(tri.flatDiffuse));
    return {channelPair(colour[0], colour[2]), channelPair(colour[1], colour[3])};
}
// The specular colour without its alpha (the fog factor).
inline Colour specularOf(const Triangle& tri, const Vi* colour) {
    if (tri.flat) {
        const Colour c = splitConstant(pack(tri.flatSpecular));
        return {c.rb, band(c.ag, iset(0xFFFF))};
    }
    return {bor(channel(colour[4]), _mm256_slli_epi32(channel(colour[6]), 16)), channel(colour[5])};
}

// Depth of the eight pixels at zp (count of them in the span) against
// depth: the lanes that pass, and the stored values for writing back.
struct DepthBlock {
    Vi stored;
    __m128i stored16;
};
inline Vi testDepth(DepthMode p, const uint8_t* zp, int32_t count, Vi depth, Vi live, DepthBlock& block) {
    Vi current;
    if (p.bytes == 2) {
        block.stored16 = load16(zp, count);
        current = _mm256_cvtepu16_epi32(block.stored16);
    } else {
        block.stored = _mm256_maskload_epi32(reinterpret_cast<const int*>(zp), live);
        current = band(block.stored, iset(0xFFFFFF));
    }
    return band(live, compare8(p.func, depth, current));
}
inline void writeDepth8(DepthMode p, uint8_t* zp, int32_t count, Vi depth, Vi live, const DepthBlock& block) {
    if (p.bytes == 2) {
        store16(zp, count, _mm_blendv_epi8(block.stored16, narrow16(depth), mask16(live)));
    } else {
        const Vi value = bor(band(block.stored, iset(static_cast<int32_t>(0xFF000000u))), depth);
        _mm256_maskstore_epi32(reinterpret_cast<int*>(zp), live, value);
    }
}

// The queued fragments at..at+n-1 (n 1 .. 8): texture, combine, and write.
template <int kMip, bool kLinear, PathKind kKind>
kInline void shadeQueued(const Pipeline& p, const Triangle& tri, const FragmentQueue& q, int32_t at, int32_t n) {
    const bool common = kKind == PathKind::Common;
    const bool colourKey = !common && p.colourKey, alphaTest = !common && p.alphaTest;
    const bool specularOn = !common && p.specular;
    Vi live = n == 8 ? iset(-1) : _mm256_cmpgt_epi32(iset(n), laneIndex());
    const Vf fx = _mm256_load_ps(q.fx + at), fy = _mm256_load_ps(q.fy + at);
    const Vf qRow = fadd(fset(tri.q.a0), fmul(fset(tri.q.dy), fy));
    const Vf sRow = fadd(fset(tri.s.a0), fmul(fset(tri.s.dy), fy));
    const Vf tRow = fadd(fset(tri.t.a0), fmul(fset(tri.t.dy), fy));
    const Colour texel = texture8<kMip, kLinear, common>(p, tri, qRow, sRow, tRow, fx, live);
    if (colourKey)
        live = bandNot(_mm256_cmpeq_epi32(alphaOf(texel), _mm256_setzero_si256()), live);
    auto load = [&](const int32_t* stream) { return _mm256_load_si256(reinterpret_cast<const Vi*>(stream + at)); };
    const Colour diffuse{load(q.diffuseRb), load(q.diffuseAg)};
    Colour specular{};
    if (specularOn)
        specular = {load(q.specularRb), load(q.specularG)};
    Colour current = combine8(p, &texel, diffuse, specular, load(q.fog), live, specularOn, alphaTest);
    int32_t lanes = bitsOf(live);
    if (lanes == 0)
        return;
    const int32_t* pixel = q.pixel + at;
    if (p.depth && p.zWrite && (colourKey || alphaTest)) {
        // Depth waits for the texel when the texel can still drop the pixel.
        const int32_t* depth = q.depth + at;
        for (int32_t m = lanes; m != 0; m &= m - 1) {
            const int32_t i = __builtin_ctz(static_cast<uint32_t>(m));
            writeDepth(p, p.depth + q.depthAt[at + i], static_cast<uint32_t>(depth[i]));
        }
    }
    uint8_t* const pixels = p.pixels;
    alignas(32) uint32_t out[8];
    if (p.format == TargetFormat::Rgb565) {
        if (p.blend) {
            alignas(32) uint32_t old[8] = {};
            for (int32_t m = lanes; m != 0; m &= m - 1) {
                const int32_t i = __builtin_ctz(static_cast<uint32_t>(m));
                uint16_t v;
                std::memcpy(&v, pixels + pixel[i], 2);
                old[i] = v;
            }
            current = blend8(p, current, widen565x8(_mm256_load_si256(reinterpret_cast<const Vi*>(old))));
        }
        const __m128i packed = narrow16(narrow565x8(current));
        if (lanes == 0xFF) {
            // Each pixel straight from its lane of the register.
            auto put = [&](auto i) {
                const uint16_t v = static_cast<uint16_t>(_mm_extract_epi16(packed, decltype(i)::value));
                std::memcpy(pixels + pixel[decltype(i)::value], &v, 2);
            };
            [&]<int... I>(std::integer_sequence<int, I...>) {
                (put(std::integral_constant<int, I>{}), ...);
            }(std::make_integer_sequence<int, 8>{});
        } else {
            alignas(16) uint16_t out16[8];
            _mm_store_si128(reinterpret_cast<__m128i*>(out16), packed);
            for (int32_t m = lanes; m != 0; m &= m - 1) {
                const int32_t i = __builtin_ctz(static_cast<uint32_t>(m));
                std::memcpy(pixels + pixel[i], &out16[i], 2);
            }
        }
    } else {
        const Vi alphaBits = iset(p.format == TargetFormat::Xrgb8888 ? static_cast<int32_t>(0xFF000000u) : 0);
        if (p.blend) {
            const Vi old = _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), reinterpret_cast<const int*>(pixels),
                                                       load(q.pixel), live, 1);
            current = blend8(p, current, split(bor(old, alphaBits)));
        }
        _mm256_store_si256(reinterpret_cast<Vi*>(out), bor(join(current), alphaBits));
        for (int32_t m = lanes; m != 0; m &= m - 1) {
            const int32_t i = __builtin_ctz(static_cast<uint32_t>(m));
            std::memcpy(pixels + pixel[i], &out[i], 4);
        }
    }
}

// Shades the queue's whole batches of eight, or everything with all, and
// keeps the rest at its front.
template <int kMip, bool kLinear, PathKind kKind>
void drainQueue(const Pipeline& p, const Triangle& tri, bool all) {
    FragmentQueue& q = *p.queue;
    int32_t at = 0;
    for (; q.count - at >= 8; at += 8)
        shadeQueued<kMip, kLinear, kKind>(p, tri, q, at, 8);
    if (all && at < q.count) {
        shadeQueued<kMip, kLinear, kKind>(p, tri, q, at, q.count - at);
        at = q.count;
    }
    if (at == 0)
        return;
    q.count -= at;
    if (q.count > 0) {
        float* floats[2] = {q.fx, q.fy};
        for (float* f : floats)
            _mm256_store_ps(f, _mm256_load_ps(f + at));
        int32_t* ints[8] = {q.pixel, q.depthAt, q.depth, q.diffuseRb, q.diffuseAg, q.fog, q.specularRb, q.specularG};
        for (int32_t* s : ints)
            _mm256_store_si256(reinterpret_cast<Vi*>(s), _mm256_load_si256(reinterpret_cast<const Vi*>(s + at)));
    }
}

// A textured triangle row by row: the depth test eight pixels at a time,
// and the pixels that pass go to the queue to be textured in full batches.
template <int kMip, bool kLinear, PathKind kKind>
void queueRows(const Pipeline& p, const Triangle& tri, Rows& rows) {
    FragmentQueue& q = *p.queue;
    const Vf dz = fset(tri.z.dx);
    const bool common = kKind == PathKind::Common;
    const bool deferDepth = !common && (p.colourKey || p.alphaTest);
    // Locals for what the loops read, which stores cannot touch.
    const DepthMode mode =
        kKind == PathKind::Common ? DepthMode{16, 2, 0, Compare::LessEqual} : depthMode(p);
    const bool depthWrite = p.zWrite && !deferDepth, specularOn = !common && p.specular;
    const bool flat = !common && tri.flat;
    const int32_t clipRight = p.clipRight, clipBottom = p.clipBottom, pixelBytes = p.pixelBytes;
    const int32_t depthBytes = mode.bytes;
    const ptrdiff_t pitch = p.pitch, depthPitch = p.depthPitch;
    uint8_t* const pixels = p.pixels;
    uint8_t* const depthBuffer = p.depth;
    const bool hasDepth = kKind == PathKind::Common || depthBuffer != nullptr;
    const float y0 = tri.y0, xRef = tri.x0;
    const Plane zPlane = tri.z;
    int32_t queued = q.count;
    alignas(16) int32_t step[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(step), tri.diffuseStep);
    _mm_store_si128(reinterpret_cast<__m128i*>(step + 4), tri.specularStep);
    // Lane i of a channel holds start + i * step, wrapping as the per-pixel
    // additions of the other paths do.
    // Channels by name rather than in an array, so they stay in registers:
    // diffuse b, g, r, a and the fog factor always, the specular colour
    // only when it is added.
    enum { B, G, R, A, SB, SG, SR, Fog };
    auto laneStep = [&](int32_t c) { return _mm256_mullo_epi32(iset(step[c]), laneIndex()); };
    auto groupStep = [&](int32_t c) { return iset(static_cast<int32_t>(static_cast<uint32_t>(step[c]) << 3)); };
    const Vi laneB = laneStep(B), laneG = laneStep(G), laneR = laneStep(R), laneA = laneStep(A);
    const Vi laneFog = laneStep(Fog), laneSb = laneStep(SB), laneSg = laneStep(SG), laneSr = laneStep(SR);
    const Vi stepB = groupStep(B), stepG = groupStep(G), stepR = groupStep(R), stepA = groupStep(A);
    const Vi stepFog = groupStep(Fog), stepSb = groupStep(SB), stepSg = groupStep(SG), stepSr = groupStep(SR);
    const Vf colourA0 = _mm256_load_ps(tri.colourA0), colourDy = _mm256_load_ps(tri.colourDy);
    const Vf colourDx = _mm256_load_ps(tri.colourDx);
    const Vi pixelLanes = _mm256_mullo_epi32(laneIndex(), iset(pixelBytes));
    const Vi depthLanes = _mm256_mullo_epi32(laneIndex(), iset(depthBytes));
    const Vi pixelStep = iset(8 * pixelBytes), depthStep = iset(8 * depthBytes);
    const Vf lanes8 = _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7);
    const Colour flatDiffuse = splitConstant(pack(tri.flatDiffuse));
    const Vi zero = _mm256_setzero_si256();

    // The edge walkers as a local copy, which the queue's stores cannot
    // touch, so they can stay in registers from row to row.
    withSortedRows(rows, [&](auto walker) {
        for (int32_t y = rows.yStart; y <= rows.yEnd; ++y) {
            int32_t xl, xr;
            if (!walker.span(xl, xr))
                continue;
            const float fy = static_cast<float>(y) - y0;
            const float x0 = static_cast<float>(xl) - xRef;
            const Vf zRow = fset(zPlane.row(fy)), fyLanes = fset(fy);
            // The colour lanes at the span start, as spanColour() makes them.
            alignas(32) int32_t start[8];
            {
                Vf c = fadd(fadd(colourA0, fmul(colourDy, fyLanes)), fmul(colourDx, fset(x0)));
                c = fadd(fmul(c, fset(65536.0f)), fset(32768.0f));
                _mm256_store_si256(reinterpret_cast<Vi*>(start), _mm256_cvttps_epi32(_mm256_min_ps(
                                                                     _mm256_max_ps(c, fset(-2.0e9f)), fset(2.0e9f))));
            }
            auto startOf = [&](int32_t ch, Vi lanes) { return add(iset(start[ch]), lanes); };
            Vi cB = startOf(B, laneB), cG = startOf(G, laneG), cR = startOf(R, laneR), cA = startOf(A, laneA);
            Vi cFog = startOf(Fog, laneFog);
            Vi cSb = zero, cSg = zero, cSr = zero;
            if (specularOn) {
                cSb = startOf(SB, laneSb);
                cSg = startOf(SG, laneSg);
                cSr = startOf(SR, laneSr);
            }
            // Offsets fit in 32 bits (checked when the routine was chosen).
            const ptrdiff_t pixelRow = static_cast<ptrdiff_t>(y) * pitch + static_cast<ptrdiff_t>(xl) * pixelBytes;
            Vi pixelAt = add(iset(static_cast<int32_t>(pixelRow)), pixelLanes);
            uint8_t* zp = nullptr;
            Vi depthAt = _mm256_setzero_si256();
            if (hasDepth) {
                const ptrdiff_t depthRow =
                    static_cast<ptrdiff_t>(y) * depthPitch + static_cast<ptrdiff_t>(xl) * depthBytes;
                zp = depthBuffer + depthRow;
                depthAt = add(iset(static_cast<int32_t>(depthRow)), depthLanes);
                // The next rows mostly cover the same columns: fetch their depth
                // and colour early, as the buffers rarely stay in cache.
                if (y + 4 < clipBottom) {
                    _mm_prefetch(reinterpret_cast<const char*>(zp + 4 * depthPitch), _MM_HINT_T0);
                    _mm_prefetch(reinterpret_cast<const char*>(pixels + pixelRow + 4 * pitch), _MM_HINT_T0);
                }
            }

            Vf fx = fadd(fset(x0), lanes8);
            for (int32_t x = xl; x <= xr; x += 8) {
                const int32_t count = std::min(8, xr - x + 1);
                const Vf fxNow = fx;
                const Vi bNow = cB, gNow = cG, rNow = cR, aNow = cA, fogNow = cFog;
                const Vi sbNow = cSb, sgNow = cSg, srNow = cSr;
                cB = add(cB, stepB);
                cG = add(cG, stepG);
                cR = add(cR, stepR);
                cA = add(cA, stepA);
                cFog = add(cFog, stepFog);
                if (specularOn) {
                    cSb = add(cSb, stepSb);
                    cSg = add(cSg, stepSg);
                    cSr = add(cSr, stepSr);
                }
                const Vi pixelNow = pixelAt, depthAtNow = depthAt;
                uint8_t* zNow = zp;
                fx = fadd(fx, fset(8.0f));
                pixelAt = add(pixelAt, pixelStep);
                if (hasDepth) {
                    zp += 8 * depthBytes;
                    depthAt = add(depthAt, depthStep);
                }

                Vi live = _mm256_cmpgt_epi32(iset(count), laneIndex());
                Vi depth = _mm256_setzero_si256();
                if (hasDepth) {
                    depth = quantiseDepth8(mode, fadd(zRow, fmul(dz, fxNow)));
                    DepthBlock block{_mm256_setzero_si256(), _mm_setzero_si128()};
                    const int32_t reach = x + 8 <= clipRight ? 8 : count;
                    live = testDepth(mode, zNow, reach, depth, live, block);
                    if (bitsOf(live) == 0)
                        continue;
                    if (depthWrite)
                        writeDepth8(mode, zNow, reach, depth, live, block);
                }

                const int32_t lanes = bitsOf(live);
                const Vi order =
                    _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&kCompaction.lanes[lanes])));
                auto put = [&](int32_t* stream, Vi v) {
                    _mm256_storeu_si256(reinterpret_cast<Vi*>(stream + queued), _mm256_permutevar8x32_epi32(v, order));
                };
                _mm256_storeu_ps(q.fx + queued, _mm256_permutevar8x32_ps(fxNow, order));
                _mm256_storeu_ps(q.fy + queued, fyLanes);
                put(q.pixel, pixelNow);
                if (deferDepth) {
                    put(q.depthAt, depthAtNow);
                    put(q.depth, depth);
                }
                const Colour diffuse = flat ? flatDiffuse : Colour{channelPair(bNow, rNow), channelPair(gNow, aNow)};
                put(q.diffuseRb, diffuse.rb);
                put(q.diffuseAg, diffuse.ag);
                put(q.fog, channel(fogNow));
                if (specularOn) {
                    const Vi both[8] = {zero, zero, zero, zero, sbNow, sgNow, srNow, zero};
                    const Colour specular = specularOf(tri, both);
                    put(q.specularRb, specular.rb);
                    put(q.specularG, specular.ag);
                }
                queued += kCompaction.count[lanes];
                if (queued >= FragmentQueue::kCapacity) {
                    q.count = queued;
                    drainQueue<kMip, kLinear, kKind>(p, tri, false);
                    queued = q.count;
                }
            }
        }
    });
    q.count = queued;
    drainQueue<kMip, kLinear, kKind>(p, tri, true);
}

// A span drawn straight through, eight pixels at a time: for untextured
// spans, and textured ones where the queue's offsets would not fit.
template <int kMip, bool kLinear, bool kTextured>
void wideSpan(const Pipeline& p, const Triangle& tri, int32_t y, int32_t xl, int32_t xr) {
    const float fy = static_cast<float>(y) - tri.y0;
    const float x0 = static_cast<float>(xl) - tri.x0;
    const Vf zRow = fset(tri.z.row(fy)), dz = fset(tri.z.dx);
    const Vf qRow = fset(tri.q.row(fy)), sRow = fset(tri.s.row(fy)), tRow = fset(tri.t.row(fy));
    SpanColours colours;
    startColours(tri, fy, x0, colours);
    uint8_t* pix = p.pixels + static_cast<ptrdiff_t>(y) * p.pitch + static_cast<ptrdiff_t>(xl) * p.pixelBytes;
    uint8_t* zp =
        p.depth ? p.depth + static_cast<ptrdiff_t>(y) * p.depthPitch + static_cast<ptrdiff_t>(xl) * p.depthBytes
                : nullptr;

    Vf fx = fadd(fset(x0), _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7));
    for (int32_t x = xl; x <= xr; x += 8) {
        const int32_t count = std::min(8, xr - x + 1);
        const Vf fxNow = fx;
        Vi colourNow[8];
        for (int c = 0; c < 8; ++c) {
            colourNow[c] = colours.value[c];
            colours.value[c] = add(colours.value[c], colours.step[c]);
        }
        uint8_t* pixNow = pix;
        uint8_t* zNow = zp;
        fx = fadd(fx, fset(8.0f));
        pix += 8 * p.pixelBytes;
        if (zp)
            zp += 8 * p.depthBytes;

        Vi live = _mm256_cmpgt_epi32(iset(count), laneIndex());
        const int32_t reach = x + 8 <= p.clipRight ? 8 : count;
        Vi depth = _mm256_setzero_si256();
        DepthBlock block{_mm256_setzero_si256(), _mm_setzero_si128()};
        if (zNow) {
            depth = quantiseDepth8(depthMode(p), fadd(zRow, fmul(dz, fxNow)));
            live = testDepth(depthMode(p), zNow, reach, depth, live, block);
            if (bitsOf(live) == 0)
                continue;
        }
        Colour texel{};
        if constexpr (kTextured) {
            texel = texture8<kMip, kLinear>(p, tri, qRow, sRow, tRow, fxNow, live);
            if (p.colourKey)
                live = bandNot(_mm256_cmpeq_epi32(alphaOf(texel), _mm256_setzero_si256()), live);
        }
        const Colour specular = p.specular ? specularOf(tri, colourNow) : Colour{};
        const Colour current =
            combine8(p, kTextured ? &texel : nullptr, diffuseOf(tri, colourNow), specular, channel(colourNow[7]), live,
                     p.specular, p.alphaTest);
        if (bitsOf(live) == 0)
            continue;
        if (zNow && p.zWrite)
            writeDepth8(depthMode(p), zNow, reach, depth, live, block);
        if (p.format == TargetFormat::Rgb565) {
            const __m128i old = load16(pixNow, reach);
            const Colour out = p.blend ? blend8(p, current, widen565x8(_mm256_cvtepu16_epi32(old))) : current;
            store16(pixNow, reach, _mm_blendv_epi8(old, narrow16(narrow565x8(out)), mask16(live)));
        } else {
            const Vi alphaBits = iset(p.format == TargetFormat::Xrgb8888 ? static_cast<int32_t>(0xFF000000u) : 0);
            Colour out = current;
            if (p.blend) {
                const Vi old = _mm256_maskload_epi32(reinterpret_cast<const int*>(pixNow), live);
                out = blend8(p, current, split(bor(old, alphaBits)));
            }
            _mm256_maskstore_epi32(reinterpret_cast<int*>(pixNow), live, bor(join(out), alphaBits));
        }
    }
}

}  // namespace

}  // namespace raster::detail

#undef kInline

#pragma GCC pop_options

namespace raster::detail {

bool allowAvx2(bool allowed) { return g_avx2Allowed.exchange(allowed); }
bool allowFragmentQueue(bool allowed) { return g_queueAllowed.exchange(allowed); }

namespace {

// Whether every byte offset of a pixel inside the clip rectangle fits in
// 32 bits, as the queue keeps them.
bool offsetsFit(const Pipeline& p, ptrdiff_t pitch, int32_t bytes) {
    const int64_t rows = static_cast<int64_t>(std::max(p.clipBottom - 1, 0));
    const int64_t far = (pitch < 0 ? -static_cast<int64_t>(pitch) : static_cast<int64_t>(pitch)) * rows +
                        static_cast<int64_t>(p.clipRight) * bytes;
    return far < INT32_MAX;
}

}  // namespace

SpanFn avx2Span(Pipeline& p, int32_t mip, bool linear, bool textured) {
    if (!g_avx2Allowed.load(std::memory_order_relaxed) || !processorHasAvx2())
        return nullptr;
    // 32-bit depth keeps to the four-pixel routine.
    if (p.depth && p.depthBits == 32)
        return nullptr;
    if (!textured)
        return wideSpan<0, false, false>;
    if (g_queueAllowed.load(std::memory_order_relaxed) && offsetsFit(p, p.pitch, p.pixelBytes) &&
        (!p.depth || offsetsFit(p, p.depthPitch, p.depthBytes))) {
        using enum PathKind;
        static constexpr RowsFn rows[3][2][2] = {
            {{queueRows<0, false, Any>, queueRows<0, false, Common>},
             {queueRows<0, true, Any>, queueRows<0, true, Common>}},
            {{queueRows<1, false, Any>, queueRows<1, false, Common>},
             {queueRows<1, true, Any>, queueRows<1, true, Common>}},
            {{queueRows<2, false, Any>, queueRows<2, false, Common>},
             {queueRows<2, true, Any>, queueRows<2, true, Common>}}};
        const bool common = p.depth && p.depthBits == 16 && p.depthBytes == 2 && p.depthBias == 0 &&
                            p.zFunc == Compare::LessEqual && !p.flat && !p.specular && !p.alphaTest && !p.colourKey &&
                            p.wrapU && p.wrapV;
        p.rows = rows[mip][linear ? 1 : 0][common ? 1 : 0];
    }
    static constexpr SpanFn table[3][2] = {{wideSpan<0, false, true>, wideSpan<0, true, true>},
                                           {wideSpan<1, false, true>, wideSpan<1, true, true>},
                                           {wideSpan<2, false, true>, wideSpan<2, true, true>}};
    return table[mip][linear ? 1 : 0];
}

}  // namespace raster::detail
