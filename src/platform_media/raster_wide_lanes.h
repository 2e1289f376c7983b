// The lane operations of the span fast path (raster_wide.h), written once
// for any lane count: colours two channels to a 32-bit word, texture
// addressing and sampling, the combine and blend stages, the span's colour
// and depth lanes. Included by raster_wide.h only, after the including file
// opened the target options of its instruction set and defined, in
// raster::detail's anonymous namespace, kLanes, kLaneShift, the vector types
// Vi, Vf and Vh, and the operations on them used below.
//
// The same float operations in the same order as the four-pixel routine
// (single IEEE operations, no fused multiply-add), and all colour work in
// exact integer arithmetic, so every lane count gives every pixel the same
// bits on any machine. Colours travel as two vectors of 32-bit words, each
// word holding two 8-bit channels in its 16-bit halves: blue and red ("rb"),
// green and alpha ("ag"). One 16-bit multiply then works on two channels of
// a pixel.

namespace raster::detail {

namespace {

struct Colour {
    Vi rb, ag;
};

kInline Vi k255x2() { return iset(0x00FF00FF); }
kInline Colour split(Vi argb) { return {band(argb, k255x2()), srli16(argb, 8)}; }
kInline Colour splitConstant(uint32_t argb) { return split(iset(static_cast<int32_t>(argb))); }
// A value 0 .. 256 in both 16-bit halves.
kInline Vi twice(Vi v) { return bor(v, slli32(v, 16)); }

// (t + (t >> 8)) >> 8 for a 16-bit t, in one multiply as t * 257 >> 16:
// with t = 256q + r both are q plus the carry of r + q past 256, since
// (256(r + q) + r) / 65536 reaches a whole number only where (r + q) / 256
// does (r < 256).
kInline Vi div255x2(Vi t) { return mulhiu16(t, set16(257)); }
// a * b / 255 rounded, as mul255() on 16-bit lanes (operands at most 255,
// so the sum with 128 fits in 16 bits).
kInline Vi mul255x2(Vi a, Vi b) { return div255x2(add16(mullo16(a, b), set16(128))); }
// (a * fa + b * fb) / 255 rounded, where fa + fb is at most 255.
kInline Vi mix255x2(Vi a, Vi fa, Vi b, Vi fb)
{
    return div255x2(add16(add16(mullo16(a, fa), mullo16(b, fb)), set16(128)));
}
kInline Vi add255x2(Vi a, Vi b) { return minu16(add16(a, b), set16(255)); }
kInline Colour mul255(Colour a, Colour b) { return {mul255x2(a.rb, b.rb), mul255x2(a.ag, b.ag)}; }

// 16.16 fixed point to a channel 0 .. 255.
kInline Vi channel(Vi fixed, Vi top) { return min32(max32(srai32(fixed, 16), zeroi()), top); }
kInline Vi channel(Vi fixed) { return channel(fixed, iset(255)); }

kInline Vi compareLanes(Compare func, Vi value, Vi reference)
{
    switch (func) {
    case Compare::Never: return zeroi();
    case Compare::Less: return cmpgt32(reference, value);
    case Compare::Equal: return cmpeq32(value, reference);
    case Compare::LessEqual: return bandNot(cmpgt32(value, reference), iset(-1));
    case Compare::Greater: return cmpgt32(value, reference);
    case Compare::NotEqual: return bandNot(cmpeq32(value, reference), iset(-1));
    case Compare::GreaterEqual: return bandNot(cmpgt32(reference, value), iset(-1));
    case Compare::Always: break;
    }
    return iset(-1);
}

// floorToInt() on every lane.
kInline Vi floorToIntLanes(Vf f)
{
    // (NaN takes the lower bound, as in floorToInt(); every clamped value
    // has an exact integer floor that converts without rounding.)
    f = fmin(fmax(f, fset(-4.0e8f)), fset(4.0e8f));
    return truncate(floorf(f));
}

// The depth settings the wide loops use, copied out of the pipeline into
// values the compiler can keep in registers (stores through byte pointers
// could otherwise change them, as far as it knows).
struct DepthMode {
    int32_t bits, bytes;
    uint32_t bias;
    Compare func;
};
kInline DepthMode depthMode(const Pipeline& p) { return {p.depthBits, p.depthBytes, p.depthBias, p.zFunc}; }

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
        void next()
        {
            r += dr;
            const int64_t carry = (d - 1 - r) >> 63; // -1 where r >= d (r < 2d)
            q += dq - carry;
            r -= d & carry;
        }
    };
    static constexpr Bound kNever{int64_t{1} << 60, 0, 0, 0, 1};
    Bound left[kLefts], right[kRights];
    int64_t k = 0, dk = 0; // the horizontal edge's value, and its change per row
    int64_t xMin, xMax;

    explicit SortedRows(const Rows& rows) : xMin(rows.xMin), xMax(rows.xMax)
    {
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
    bool span(int32_t& xl, int32_t& xr)
    {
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
kInline void withSortedRows(const Rows& rows, F&& f)
{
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
// and keep fewer values live: a depth test of LESSEQUAL with no bias,
// Gouraud shading, texture coordinates wrapping on both axes, and no
// specular, alpha test or colour key; the depth buffer of 16 bits (the
// 16-bit modes) or of 24 bits in 32-bit words (the 32-bit modes). The rows
// also come with a depth test of ALWAYS (the sky's). The queue is drained
// the same way after any of them: its drains are built for Common.
enum class PathKind { Any, Common, Common24, Always, Always24 };
constexpr bool isCommon(PathKind kind) { return kind != PathKind::Any; }

// quantiseDepth() for 16- and 24-bit buffers.
kInline Vi quantiseDepthLanes(DepthMode p, Vf z, Vf one)
{
    const Vf c = fmin(fmax(z, zerof()), one);
    Vi q = p.bits == 16 ? truncate(fadd(fmul(c, fset(65535.0f)), fset(0.5f))) : quantise24(c);
    if (p.bias != 0) {
        const Vi bias = iset(static_cast<int32_t>(p.bias));
        q = band(sub(q, bias), cmpgt32(q, bias));
    }
    return q;
}

kInline Vi quantiseDepthLanes(DepthMode p, Vf z) { return quantiseDepthLanes(p, z, fset(1.0f)); }

kInline Vi address(Vi i, Vi mask, bool wrap)
{
    if (wrap)
        return band(i, mask);
    return min32(max32(i, zeroi()), mask);
}

// Where a lane's level starts in the block of every level, and its size.
struct LevelShape {
    Vi widthMask, heightMask, shift, start;
};
kInline LevelShape levelShape(const Pipeline& p, Vi level)
{
    // A level's size less one: the sides are powers of two, so that is the
    // top level's size less one shifted down (and 0 once a side is 1).
    return {srlv32(iset(p.textureWidthInt - 1), level), srlv32(iset(p.textureHeightInt - 1), level),
            max32(sub(iset(p.widthShift), level), zeroi()), levelStart(p.levelOffsets, level)};
}
// Where row y starts: the block's rows are one texel longer than the
// level's.
kInline Vi rowAt(const LevelShape& l, Vi y) { return add(add(sllv32(y, l.shift), y), l.start); }

// A bilinear footprint in a level: the index of its top left texel, whose
// right neighbour is the next texel, and of its bottom left one, and the
// coordinates whose low eight bits are the fractions. Where both axes wrap
// (kWrapped) the lower neighbours are a block row further on (see
// Texture::allLevels()); else the rows are addressed as the pipeline says,
// and same marks the lanes whose right neighbour, clamped at an edge, is the
// left texel again (as sampleLanes() does it).
struct PairPlace {
    Vi at, below, fu, fv;
};
struct EdgePairPlace : PairPlace {
    Vi same;
};
template <bool kWrapped = true>
kInline std::conditional_t<kWrapped, PairPlace, EdgePairPlace> pairPlace(const Pipeline& p, Vi level, Vi u, Vi v)
{
    const LevelShape l = levelShape(p, level);
    const Vi fu = sub(srav32(u, level), iset(128)), fv = sub(srav32(v, level), iset(128));
    if constexpr (kWrapped) {
        const Vi at = add(rowAt(l, band(srai32(fv, 8), l.heightMask)), band(srai32(fu, 8), l.widthMask));
        return {at, add(at, add(l.widthMask, iset(2))), fu, fv};
    } else {
        const Vi xi = srai32(fu, 8), yi = srai32(fv, 8), one = iset(1);
        const Vi x0 = address(xi, l.widthMask, p.wrapU), x1 = address(add(xi, one), l.widthMask, p.wrapU);
        const Vi row0 = rowAt(l, address(yi, l.heightMask, p.wrapV));
        const Vi row1 = rowAt(l, address(add(yi, one), l.heightMask, p.wrapV));
        return {{add(row0, x0), add(row1, x0), fu, fv}, cmpeq32(x1, x0)};
    }
}

// bilinear() of four texels (top left, top right, bottom left, bottom
// right) with the fractions in the low eight bits of fu, fv.
kInline Colour bilinearLanes(const Vi (&texel)[4], Vi fu, Vi fv)
{
    // The weights worked out in both 16-bit halves at once (every product
    // fits in 16 bits).
    const Vi k256 = set16(256);
    const Vi wu = twice(band(fu, iset(255))), wv = twice(band(fv, iset(255)));
    const Vi w11 = srli16(mullo16(wu, wv), 8);
    const Vi w10 = srli16(mullo16(wu, sub16(k256, wv)), 8);
    const Vi w01 = srli16(mullo16(sub16(k256, wu), wv), 8);
    const Vi w00 = sub16(sub16(sub16(k256, w11), w10), w01);
    const Vi weight[4] = {w00, w10, w01, w11};
    Vi rb = zeroi(), ag = zeroi();
    for (int k = 0; k < 4; ++k) {
        rb = add16(rb, mullo16(band(texel[k], k255x2()), weight[k]));
        ag = add16(ag, mullo16(srli16(texel[k], 8), weight[k]));
    }
    const Vi half = set16(128);
    return {srli16(add16(rb, half), 8), srli16(add16(ag, half), 8)};
}

// sampleFast() on every lane, each at its own level, coordinates in 1/256
// texel of the top level; kWrapped where both axes are known to wrap.
// Every lane is gathered, live or not: all indices are inside their level
// whatever the lane holds (levels are clamped and coordinates wrapped or
// clamped), and what dead lanes return is never written.
template <bool kLinear, bool kWrapped>
kInline Colour sampleLanes(const Pipeline& p, Vi level, Vi u, Vi v)
{
    const bool wrapU = kWrapped || p.wrapU, wrapV = kWrapped || p.wrapV;
    const LevelShape l = levelShape(p, level);
    const Vi cu = srav32(u, level), cv = srav32(v, level);
    const int32_t* base = reinterpret_cast<const int32_t*>(p.allTexels);
    if constexpr (kLinear) {
        const Vi fu = sub(cu, iset(128)), fv = sub(cv, iset(128));
        const Vi xi = srai32(fu, 8), yi = srai32(fv, 8), one = iset(1);
        const Vi x0 = address(xi, l.widthMask, wrapU), x1 = address(add(xi, one), l.widthMask, wrapU);
        const Vi row0 = rowAt(l, address(yi, l.heightMask, wrapV));
        const Vi row1 = rowAt(l, address(add(yi, one), l.heightMask, wrapV));
        // The right neighbour x1 is either the next texel (a row's last one
        // wraps to the copy of its first that ends each row of the block) or,
        // clamped at an edge, x0 again: each row's two texels come as a pair.
        const Vi same = cmpeq32(x1, x0);
        Vi texel[4];
        gatherPairs(base, add(row0, x0), texel[0], texel[1]);
        gatherPairs(base, add(row1, x0), texel[2], texel[3]);
        texel[1] = bor(band(same, texel[0]), bandNot(same, texel[1]));
        texel[3] = bor(band(same, texel[2]), bandNot(same, texel[3]));
        return bilinearLanes(texel, fu, fv);
    } else {
        const Vi x = address(srai32(cu, 8), l.widthMask, wrapU);
        const Vi y = address(srai32(cv, 8), l.heightMask, wrapV);
        return split(gather(base, add(rowAt(l, y), x)));
    }
}

// lerp256() between two samples, w in 0 .. 255.
kInline Colour lerpLanes(Colour a, Colour b, Vi w)
{
    const Vi wb = twice(w), wa = sub16(set16(256), wb);
    const Vi half = set16(128);
    auto mix = [&](Vi x, Vi y) { return srli16(add16(add16(mullo16(x, wa), mullo16(y, wb)), half), 8); };
    return {mix(a.rb, b.rb), mix(a.ag, b.ag)};
}

// An alpha (0 .. 255 in a word's low half) in both halves of both vectors.
kInline Colour alphaFactor(Vi alpha)
{
    const Vi a = twice(alpha);
    return {a, a};
}
kInline Vi alphaOf(const Colour& c) { return srli32(c.ag, 16); }
kInline Colour inverse(const Colour& c) { return {sub(k255x2(), c.rb), sub(k255x2(), c.ag)}; }

kInline Colour blendFactorLanes(Blend b, const Colour& src, const Colour& dst)
{
    switch (b) {
    case Blend::Zero: return {zeroi(), zeroi()};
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
        const Vi f = min32(alphaOf(src), sub(iset(255), alphaOf(dst)));
        return {twice(f), bor(f, iset(0x00FF0000))};
    }
    }
    return {k255x2(), k255x2()};
}

kInline Colour widen565Lanes(Vi v)
{
    const Vi r = srli32(v, 11), g = band(srli32(v, 5), iset(63)), b = band(v, iset(31));
    const Vi r8 = bor(slli32(r, 3), srli32(r, 2));
    const Vi g8 = bor(slli32(g, 2), srli32(g, 4));
    const Vi b8 = bor(slli32(b, 3), srli32(b, 2));
    return {bor(b8, slli32(r8, 16)), bor(g8, iset(0x00FF0000))};
}
kInline Vi narrow565Lanes(const Colour& c)
{
    return bor(bor(band(srli32(c.rb, 8), iset(0xF800)), band(srli32(c.rb, 3), iset(0x1F))),
               band(slli32(c.ag, 3), iset(0x07E0)));
}
kInline Vi join(const Colour& c) { return bor(c.rb, slli32(c.ag, 8)); }

// The texel of the fragments (lanes in live) at fx, fy: perspective
// division, level of detail, filtering and the blend between levels, as
// fastSpan() does them.
// Where the fragments' texel lies: coordinates in 1/256 texel of the top
// level, the level, and the fraction towards the next level (0 .. 255).
struct TexelPlace {
    Vi us, vs, level, frac;
};
// Perspective division and level of detail, as fastSpan() does them.
template <int kMip>
kInline TexelPlace texelPlace(const Pipeline& p, const Triangle& tri, Vf qRow, Vf sRow, Vf tRow, Vf fx)
{
    const Vf width = fset(p.textureWidth), height = fset(p.textureHeight);
    const Derivatives& d = tri.deriv;
    const Vf w = fdiv(fset(1.0f), fadd(qRow, fmul(fset(tri.q.dx), fx)));
    const Vf u = fmul(fadd(sRow, fmul(fset(tri.s.dx), fx)), w);
    const Vf v = fmul(fadd(tRow, fmul(fset(tri.t.dx), fx)), w);
    TexelPlace at{floorToIntLanes(fmul(fmul(u, width), fset(256.0f))),
                  floorToIntLanes(fmul(fmul(v, height), fset(256.0f))), zeroi(), zeroi()};
    const Vi lastLevel = iset(p.lastLevel);
    if constexpr (kMip != 0) {
        const Vf ux = fmul(fmul(fsub(fset(d.dsdx), fmul(u, fset(d.dqdx))), w), width);
        const Vf vx = fmul(fmul(fsub(fset(d.dtdx), fmul(v, fset(d.dqdx))), w), height);
        const Vf uy = fmul(fmul(fsub(fset(d.dsdy), fmul(u, fset(d.dqdy))), w), width);
        const Vf vy = fmul(fmul(fsub(fset(d.dtdy), fmul(v, fset(d.dqdy))), w), height);
        const Vf rx = fadd(fmul(ux, ux), fmul(vx, vx));
        const Vf ry = fadd(fmul(uy, uy), fmul(vy, vy));
        const Vi bits = band(floatBits(fmax(rx, ry)), iset(0x7FFFFFFF));
        const Vi lod = srai32(sub(bits, iset(127 << 23)), 16);
        const Vi positive = cmpgt32(lod, zeroi());
        if constexpr (kMip == 1) {
            at.level = band(positive, min32(srai32(add(lod, iset(128)), 8), lastLevel));
        } else {
            const Vi whole = srai32(lod, 8);
            const Vi atLast = cmpgt32(whole, sub(lastLevel, iset(1)));
            at.level = band(positive, min32(whole, lastLevel));
            at.frac = bandNot(atLast, band(positive, band(lod, iset(255))));
        }
    }
    return at;
}

// The texel of the fragments (lanes in live) at fx, fy: perspective
// division, level of detail, filtering and the blend between levels, as
// fastSpan() does them.
template <int kMip, bool kLinear, bool kWrapped = false>
kInline Colour textureLanes(const Pipeline& p, const Triangle& tri, Vf qRow, Vf sRow, Vf tRow, Vf fx, Vi live)
{
    const TexelPlace at = texelPlace<kMip>(p, tri, qRow, sRow, tRow, fx);
    const Vi level = at.level, frac = at.frac, us = at.us, vs = at.vs;
    const Vi lastLevel = iset(p.lastLevel);
    Colour texel = sampleLanes<kLinear, kWrapped>(p, level, us, vs);
    if constexpr (kMip == 2) {
        const Vi blended = bandNot(cmpeq32(frac, zeroi()), live);
        if (bitsOf(blended) != 0) {
            const Vi next = min32(add(level, iset(1)), lastLevel);
            texel = lerpLanes(texel, sampleLanes<kLinear, kWrapped>(p, next, us, vs), frac);
        }
    }
    return texel;
}

// What the combine stage reads from the pipeline, read once: the queue's
// drain shades many groups with it, and its stores through byte pointers
// would otherwise have each group read the pipeline again.
struct CombineState {
    Vi texelFillRb, texelFillAg, diffuseFillRb, diffuseFillAg, fogRb, fogAg, alphaRef;
    Compare alphaFunc;
    bool fog;
};
kInline CombineState combineState(const Pipeline& p)
{
    return {iset(p.texelFillRb),
            iset(p.texelFillAg),
            iset(p.diffuseFillRb),
            iset(p.diffuseFillAg),
            iset(p.fogRb),
            iset(p.fogAg),
            iset(static_cast<int32_t>(p.alphaRef)),
            p.alphaFunc,
            p.fog};
}

// Stage 0 (texel times diffuse in the lanes the pipeline says), specular,
// the alpha test (clearing lanes of live) and fog.
kInline Colour combineLanes(const CombineState& p, const Colour* texel, const Colour& diffuse, const Colour& specular,
                            Vi fogFactor, Vi& live, bool specularOn, bool alphaTest)
{
    const Colour b{bor(diffuse.rb, p.diffuseFillRb), bor(diffuse.ag, p.diffuseFillAg)};
    Colour current = b;
    if (texel) {
        const Colour a{bor(texel->rb, p.texelFillRb), bor(texel->ag, p.texelFillAg)};
        current = mul255(a, b);
    }
    // (A white texel times the diffuse colour is the diffuse colour.)
    if (specularOn)
        current = {add255x2(current.rb, specular.rb), add255x2(current.ag, specular.ag)};
    if (alphaTest)
        live = band(live, compareLanes(p.alphaFunc, alphaOf(current), p.alphaRef));
    if (p.fog) {
        const Colour factor{twice(fogFactor), bor(fogFactor, iset(0x00FF0000))};
        const Colour rest = inverse(factor);
        current = {mix255x2(current.rb, factor.rb, p.fogRb, rest.rb),
                   mix255x2(current.ag, factor.ag, p.fogAg, rest.ag)};
    }
    return current;
}

// The blend's factors, read once a span or drain: the pixels' stores through
// byte pointers would otherwise have every group read them again.
struct BlendMode {
    Blend src, dest;
};
kInline BlendMode blendMode(const Pipeline& p) { return {p.srcBlend, p.destBlend}; }
kInline Colour blendLanes(BlendMode mode, const Colour& src, const Colour& dst)
{
    const Colour sf = blendFactorLanes(mode.src, src, dst);
    const Colour df = blendFactorLanes(mode.dest, src, dst);
    const Colour a = mul255(src, sf), b = mul255(dst, df);
    return {add255x2(a.rb, b.rb), add255x2(a.ag, b.ag)};
}

// The eight colour channels (diffuse b, g, r, a, then specular) at the
// start of a span in 16.16, as spanColour() makes them; this works on the
// channels side by side, so it is the same for every lane count.
kInline void channelStarts(const Triangle& tri, float fy, float x0, int32_t (&out)[8])
{
    const __m256 a0 = _mm256_load_ps(tri.colourA0), dy = _mm256_load_ps(tri.colourDy);
    const __m256 dx = _mm256_load_ps(tri.colourDx);
    __m256 c =
        _mm256_add_ps(_mm256_add_ps(a0, _mm256_mul_ps(dy, _mm256_set1_ps(fy))), _mm256_mul_ps(dx, _mm256_set1_ps(x0)));
    c = _mm256_add_ps(_mm256_mul_ps(c, _mm256_set1_ps(65536.0f)), _mm256_set1_ps(32768.0f));
    c = _mm256_min_ps(_mm256_max_ps(c, _mm256_set1_ps(-2.0e9f)), _mm256_set1_ps(2.0e9f));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_cvttps_epi32(c));
}
// The colour channels' steps per pixel in 16.16.
kInline void channelSteps(const Triangle& tri, int32_t (&out)[8])
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), tri.diffuseStep);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4), tri.specularStep);
}
// Lane i of a channel holds start + i * step, wrapping as the per-pixel
// additions of the other paths do; a group of lanes steps by kLanes times
// the step.
kInline Vi laneStep(int32_t step) { return mullo32(iset(step), laneIndex()); }
kInline Vi groupStep(int32_t step) { return iset(static_cast<int32_t>(static_cast<uint32_t>(step) << kLaneShift)); }

// The start of a span: colour lanes and their step per group.
struct SpanColours {
    Vi value[8], step[8];
};
kInline void startColours(const Triangle& tri, float fy, float x0, SpanColours& out)
{
    int32_t start[8], step[8];
    channelStarts(tri, fy, x0, start);
    channelSteps(tri, step);
    for (int c = 0; c < 8; ++c) {
        out.value[c] = add(iset(start[c]), laneStep(step[c]));
        out.step[c] = groupStep(step[c]);
    }
}

// Two 16.16 channels as 0 .. 255 in the halves of a word. The whole part
// of a 32-bit fixed-point value always fits in 16 bits, so the clamp can
// come after the two are put together.
kInline Vi channelPair(Vi low, Vi high, Vi highHalves, Vi top)
{
    const Vi both = bor(srli32(low, 16), band(high, highHalves));
    return min16(max16(both, zeroi()), top);
}
kInline Vi channelPair(Vi low, Vi high)
{
    return channelPair(low, high, iset(static_cast<int32_t>(0xFFFF0000u)), set16(255));
}

kInline Colour diffuseOf(const Triangle& tri, const Vi* colour)
{
    if (tri.flat)
        return splitConstant(pack(tri.flatDiffuse));
    return {channelPair(colour[0], colour[2]), channelPair(colour[1], colour[3])};
}
// The specular colour without its alpha (the fog factor).
kInline Colour specularOf(const Triangle& tri, const Vi* colour)
{
    if (tri.flat) {
        const Colour c = splitConstant(pack(tri.flatSpecular));
        return {c.rb, band(c.ag, iset(0xFFFF))};
    }
    return {bor(channel(colour[4]), slli32(channel(colour[6]), 16)), channel(colour[5])};
}

// Depth of the pixels at zp (count of them in the span) against depth: the
// lanes that pass, and the stored values for writing back.
struct DepthBlock {
    Vi stored;
    Vh stored16;
};
kInline Vi testDepth(DepthMode p, const uint8_t* zp, int32_t count, Vi depth, Vi live, DepthBlock& block)
{
    Vi current;
    if (p.bytes == 2) {
        block.stored16 = load16(zp, count);
        current = widen16(block.stored16);
    } else {
        block.stored = loadMasked(zp, live);
        current = band(block.stored, iset(0xFFFFFF));
    }
    return band(live, compareLanes(p.func, depth, current));
}
kInline void writeDepthLanes(DepthMode p, uint8_t* zp, int32_t count, Vi depth, Vi live, const DepthBlock& block,
                             Vi topByte)
{
    if (p.bytes == 2) {
        storeLive16(zp, count, narrow16(depth), block.stored16, live);
    } else {
        const Vi value = bor(band(block.stored, topByte), depth);
        storeMasked(zp, live, value);
    }
}
kInline void writeDepthLanes(DepthMode p, uint8_t* zp, int32_t count, Vi depth, Vi live, const DepthBlock& block)
{
    writeDepthLanes(p, zp, count, depth, live, block, iset(static_cast<int32_t>(0xFF000000u)));
}

// A value the compiler must take as it is, not as the constant it was made
// from: the rows' constants made so once a triangle stay where they were
// put, where the compiler, short of registers, wrote each again before every
// row's groups.
template <typename V>
kInline V opaque(V v)
{
    __asm__("" : "+v"(v));
    return v;
}

kInline Vi firstLive(int32_t n) { return n == kLanes ? iset(-1) : cmpgt32(iset(n), laneIndex()); }

// The texture plane rows at the queued fragments at..at+kLanes-1, and
// their x.
struct QueuedRows {
    Vf q, s, t, fx;
};
kInline QueuedRows queuedRows(const Triangle& tri, const FragmentQueue& q, int32_t at)
{
    const Vf fy = loadf(q.fy + at);
    return {fadd(fset(tri.q.a0), fmul(fset(tri.q.dy), fy)), fadd(fset(tri.s.a0), fmul(fset(tri.s.dy), fy)),
            fadd(fset(tri.t.a0), fmul(fset(tri.t.dy), fy)), loadf(q.fx + at)};
}

} // namespace

} // namespace raster::detail
