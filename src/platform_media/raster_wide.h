// The span fast path many pixels at a time, written once for any lane
// count. A source file that includes it has already opened the target
// options of its instruction set and defined, in raster::detail's
// anonymous namespace, kLanes, kLaneShift, the vector types Vi (kLanes
// 32-bit integers), Vf (kLanes floats) and Vh (kLanes 16-bit integers), and
// the operations on them used below.
//
// It makes the same float operations in the same order as the four-pixel
// routine (single IEEE operations, no fused multiply-add) and does all
// colour work in exact integer arithmetic, so every lane count gives every
// pixel the same bits on any machine.
//
// Everything here has internal linkage and is only reached through the
// including file's entry, after its processor check.

// The lane operations are in raster_wide_lanes.h; here the routines over
// them: the fragment queue and its drain, the rows, the straight spans, and
// the choice of routine for a pipeline's state.
#include "platform_media/raster_wide_lanes.h"

namespace raster::detail {

namespace {

// The texel of the queued fragments at..at+n-1 (n 1 .. kLanes).
template <int kMip, bool kLinear, PathKind kKind>
kInline Colour queuedTexel(const Pipeline& p, const Triangle& tri, const FragmentQueue& q, int32_t at, int32_t n)
{
    const QueuedRows r = queuedRows(tri, q, at);
    return textureLanes<kMip, kLinear, kKind == PathKind::Common>(p, tri, r.q, r.s, r.t, r.fx, firstLive(n));
}

// What the shading of a group reads from the pipeline, read once a drain or
// a span.
struct ShadeState {
    CombineState combine;
    Vi alphaBits; // set in a 32-bit target's pixels
    BlendMode blend;
    uint8_t* pixels;
    bool rgb565, blended, colourKey, alphaTest, specular, depthAfter;
};
kInline ShadeState shadeState(const Pipeline& p)
{
    return {combineState(p),
            iset(p.format == TargetFormat::Xrgb8888 ? static_cast<int32_t>(0xFF000000u) : 0),
            blendMode(p),
            p.pixels,
            p.format == TargetFormat::Rgb565,
            p.blend,
            p.colourKey,
            p.alphaTest,
            p.specular,
            p.depth && p.zWrite && (p.colourKey || p.alphaTest)};
}

// The queued fragments at..at+n-1 with their texel: combine, and write.
template <PathKind kKind>
kInline void shadeQueued(const Pipeline& p, const ShadeState& state, const FragmentQueue& q, int32_t at, int32_t n,
                         const Colour& texel)
{
    const bool common = kKind == PathKind::Common;
    const bool colourKey = !common && state.colourKey, alphaTest = !common && state.alphaTest;
    const bool specularOn = !common && state.specular;
    Vi live = firstLive(n);
    if (colourKey)
        live = bandNot(cmpeq32(alphaOf(texel), zeroi()), live);
    auto load = [&](const int32_t* stream) { return loadi(stream + at); };
    const Colour diffuse{load(q.diffuseRb), load(q.diffuseAg)};
    Colour specular{};
    if (specularOn)
        specular = {load(q.specularRb), load(q.specularG)};
    Colour current = combineLanes(state.combine, &texel, diffuse, specular, load(q.fog), live, specularOn, alphaTest);
    const uint32_t lanes = bitsOf(live);
    if (lanes == 0)
        return;
    const int32_t* pixel = q.pixel + at;
    if (!common && state.depthAfter) {
        // Depth waits for the texel when the texel can still drop the pixel.
        const int32_t* depth = q.depth + at;
        for (uint32_t m = lanes; m != 0; m &= m - 1) {
            const int32_t i = __builtin_ctz(m);
            writeDepth(p, p.depth + q.depthAt[at + i], static_cast<uint32_t>(depth[i]));
        }
    }
    uint8_t* const pixels = state.pixels;
    constexpr uint32_t kAll = (1u << kLanes) - 1;
    // A blended full group of one row's neighbouring pixels (most of a
    // layer drawn without a depth test) is read and written whole, where any
    // other goes pixel by pixel (shift: the pixel's bytes as a power of
    // two). Unblended groups are not checked: over small triangles the check
    // fails as often as not, and its branch cost more than the stores saved.
    auto oneRun = [&](int32_t shift) {
        return n == kLanes && bitsOf(cmpeq32(load(q.pixel), add(iset(pixel[0]), slli32(laneIndex(), shift)))) == kAll;
    };
    if (state.rgb565) {
        const bool run = state.blended && oneRun(1);
        if (state.blended) {
            Vi old;
            if (run) {
                old = widen16(loadRun16(pixels + pixel[0]));
            } else {
                alignas(64) int32_t each[kLanes] = {};
                for (uint32_t m = lanes; m != 0; m &= m - 1) {
                    const int32_t i = __builtin_ctz(m);
                    uint16_t v;
                    std::memcpy(&v, pixels + pixel[i], 2);
                    each[i] = v;
                }
                old = loadi(each);
            }
            current = blendLanes(state.blend, current, widen565Lanes(old));
        }
        const Vh out = narrow16(narrow565Lanes(current));
        if (run && lanes == kAll)
            storeRun16(pixels + pixel[0], out);
        else
            scatter16(pixels, pixel, out, lanes);
    } else {
        const Vi alphaBits = state.alphaBits;
        const bool run = state.blended && oneRun(2);
        if (state.blended)
            current = blendLanes(
                state.blend, current,
                split(bor(run ? loadRun(pixels + pixel[0]) : gatherBytes(pixels, load(q.pixel), live), alphaBits)));
        const Vi joined = bor(join(current), alphaBits);
        if (run && lanes == kAll) {
            storeRun(pixels + pixel[0], joined);
            return;
        }
        alignas(64) uint32_t out[kLanes];
        storei(reinterpret_cast<int32_t*>(out), joined);
        if (lanes == kAll) {
            // A full group (all but a queue's last) without a branch per
            // pixel; a masked store per run of a row measured slower.
#pragma GCC unroll 16
            for (int32_t i = 0; i < kLanes; ++i)
                std::memcpy(pixels + pixel[i], &out[i], 4);
            return;
        }
        for (uint32_t m = lanes; m != 0; m &= m - 1) {
            const int32_t i = __builtin_ctz(m);
            std::memcpy(pixels + pixel[i], &out[i], 4);
        }
    }
}

// Shades the queue's whole groups of lanes, or everything with all, and
// keeps the rest at its front.
template <int kMip, bool kLinear, PathKind kKind>
void drainQueue(const Pipeline& p, const Triangle& tri, bool all)
{
    FragmentQueue& q = *p.queue;
    const int32_t at = all ? q.count : q.count - q.count % kLanes;
    if (at == 0)
        return;
    // Texel fetches are mostly waits for memory: working out where every
    // group's texels lie before fetching any, or fetching every group's
    // texels before the rest of the work, lets the fetches of several
    // groups overlap.
    constexpr int32_t kGroups = FragmentQueue::kRoom / kLanes + 1;
    const ShadeState state = shadeState(p);
    if constexpr (kLinear) {
        // The common state wraps on both axes; any other addresses its
        // texels as the pipeline says (the sky's clamped layer over the
        // whole frame comes this way).
        constexpr bool kWrapped = isCommon(kKind);
        constexpr int32_t kLevels = kMip == 2 ? 2 : 1;
        using Pair = std::conditional_t<kWrapped, PairPlace, EdgePairPlace>;
        struct Place {
            Pair level[kLevels];
            Vi frac;
        };
        Place places[kGroups];
        int32_t groups = 0;
        for (int32_t i = 0; i < at; i += kLanes) {
            const QueuedRows r = queuedRows(tri, q, i);
            const TexelPlace t = texelPlace<kMip>(p, tri, r.q, r.s, r.t, r.fx);
            Place& place = places[groups++];
            place.level[0] = pairPlace<kWrapped>(p, t.level, t.us, t.vs);
            if constexpr (kLevels == 2) {
                // (Where the fraction is 0 the blend gives the first sample.)
                place.level[1] = pairPlace<kWrapped>(p, min32(add(t.level, iset(1)), iset(p.lastLevel)), t.us, t.vs);
                place.frac = t.frac;
            }
        }
        const int32_t* base = reinterpret_cast<const int32_t*>(p.allTexels);
        Vi fetched[kGroups][kLevels][4];
        for (int32_t g = 0; g < groups; ++g)
            for (int32_t l = 0; l < kLevels; ++l) {
                gatherPairs(base, places[g].level[l].at, fetched[g][l][0], fetched[g][l][1]);
                gatherPairs(base, places[g].level[l].below, fetched[g][l][2], fetched[g][l][3]);
            }
        for (int32_t g = 0; g < groups; ++g) {
            if constexpr (!kWrapped)
                for (int32_t l = 0; l < kLevels; ++l) {
                    Vi(&texel)[4] = fetched[g][l];
                    const Vi same = places[g].level[l].same;
                    texel[1] = bor(band(same, texel[0]), bandNot(same, texel[1]));
                    texel[3] = bor(band(same, texel[2]), bandNot(same, texel[3]));
                }
            Colour texel = bilinearLanes(fetched[g][0], places[g].level[0].fu, places[g].level[0].fv);
            if constexpr (kLevels == 2)
                texel = lerpLanes(texel, bilinearLanes(fetched[g][1], places[g].level[1].fu, places[g].level[1].fv),
                                  places[g].frac);
            shadeQueued<kKind>(p, state, q, g * kLanes, std::min(kLanes, at - g * kLanes), texel);
        }
    } else {
        Colour texels[kGroups];
        int32_t groups = 0;
        for (int32_t i = 0; i < at; i += kLanes)
            texels[groups++] = queuedTexel<kMip, kLinear, kKind>(p, tri, q, i, std::min(kLanes, at - i));
        for (int32_t g = 0; g < groups; ++g)
            shadeQueued<kKind>(p, state, q, g * kLanes, std::min(kLanes, at - g * kLanes), texels[g]);
    }
    q.count -= at;
    if (q.count > 0) {
        float* floats[2] = {q.fx, q.fy};
        for (float* f : floats)
            storef(f, loadf(f + at));
        int32_t* ints[8] = {q.pixel, q.depthAt, q.depth, q.diffuseRb, q.diffuseAg, q.fog, q.specularRb, q.specularG};
        for (int32_t* s : ints)
            storei(s, loadi(s + at));
    }
}

// Fetches a row's depth or colour from at, span pixels of pixelBytes: its
// first cache line, and for 32-bit pixels every line up to its last (a span
// of them often covers two or three lines and the loads of the lines between
// were the row's main wait, where 16-bit ones mostly fit in one; fetching the
// end of those measured slower). Up to 32 pixels reach at most three lines,
// which the first, middle and last pixel's lines are: fetched without a loop,
// whose varying count of turns was a mispredicted branch most rows.
kInline void prefetchRow(const uint8_t* at, int32_t span, int32_t pixelBytes)
{
    _mm_prefetch(reinterpret_cast<const char*>(at), _MM_HINT_T0);
    if (pixelBytes == 4) {
        if (span <= 32) {
            _mm_prefetch(reinterpret_cast<const char*>(at + span * 2), _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char*>(at + span * 4), _MM_HINT_T0);
            return;
        }
        const uintptr_t line = ~uintptr_t{63};
        const uintptr_t first = reinterpret_cast<uintptr_t>(at) & line;
        const uintptr_t last = reinterpret_cast<uintptr_t>(at + span * 4) & line;
        for (uintptr_t l = first + 64; l <= last; l += 64)
            _mm_prefetch(reinterpret_cast<const char*>(l), _MM_HINT_T0);
    }
}

// A textured triangle row by row: the depth test a group of lanes at a
// time, and the pixels that pass go to the queue to be textured in full
// groups.
template <int kMip, bool kLinear, PathKind kKind>
void queueRows(const Pipeline& p, const Triangle& tri, Rows& rows)
{
    FragmentQueue& q = *p.queue;
    const Vf dz = fset(tri.z.dx);
    const bool common = isCommon(kKind);
    const bool deferDepth = !common && (p.colourKey || p.alphaTest);
    // Locals for what the loops read, which stores cannot touch.
    const DepthMode mode = kKind == PathKind::Common     ? DepthMode{16, 2, 0, Compare::LessEqual}
                           : kKind == PathKind::Common24 ? DepthMode{24, 4, 0, Compare::LessEqual}
                           : kKind == PathKind::Always   ? DepthMode{16, 2, 0, Compare::Always}
                           : kKind == PathKind::Always24 ? DepthMode{24, 4, 0, Compare::Always}
                                                         : depthMode(p);
    const bool depthWrite = p.zWrite && !deferDepth, specularOn = !common && p.specular;
    const bool flat = !common && tri.flat;
    const int32_t clipRight = p.clipRight, clipBottom = p.clipBottom, pixelBytes = p.pixelBytes;
    const int32_t depthBytes = mode.bytes;
    const ptrdiff_t pitch = p.pitch, depthPitch = p.depthPitch;
    uint8_t* const pixels = p.pixels;
    uint8_t* const depthBuffer = p.depth;
    const bool hasDepth = common || depthBuffer != nullptr;
    const float y0 = tri.y0, xRef = tri.x0;
    const Plane zPlane = tri.z;
    // The queue is shaded by the drain the pipeline names (it may have
    // more lanes than these rows).
    const DrainFn drain = p.drain;
    int32_t queued = q.count;
    int32_t step[8];
    channelSteps(tri, step);
    // Channels by name rather than in an array, so they stay in registers:
    // diffuse b, g, r, a and the fog factor always, the specular colour
    // only when it is added.
    enum { B, G, R, A, SB, SG, SR, Fog };
    const Vi laneB = laneStep(step[B]), laneG = laneStep(step[G]), laneR = laneStep(step[R]);
    const Vi laneA = laneStep(step[A]), laneFog = laneStep(step[Fog]);
    const Vi laneSb = laneStep(step[SB]), laneSg = laneStep(step[SG]), laneSr = laneStep(step[SR]);
    const Vi stepB = groupStep(step[B]), stepG = groupStep(step[G]), stepR = groupStep(step[R]);
    const Vi stepA = groupStep(step[A]), stepFog = groupStep(step[Fog]);
    const Vi stepSb = groupStep(step[SB]), stepSg = groupStep(step[SG]), stepSr = groupStep(step[SR]);
    const Vi pixelLanes = mullo32(laneIndex(), iset(pixelBytes));
    const Vi depthLanes = mullo32(laneIndex(), iset(depthBytes));
    const Vi pixelStep = iset(kLanes * pixelBytes), depthStep = iset(kLanes * depthBytes);
    const Colour flatDiffuse = splitConstant(pack(tri.flatDiffuse));
    const Vi zero = zeroi();
    const Vf one = opaque(fset(1.0f)), groupX = opaque(fset(static_cast<float>(kLanes)));
    const Vi highHalves = opaque(iset(static_cast<int32_t>(0xFFFF0000u))), top16 = opaque(set16(255));
    const Vi top32 = opaque(iset(255)), topByte = opaque(iset(static_cast<int32_t>(0xFF000000u)));

    // The rows below fetch the buffers four rows ahead; the first four are
    // fetched here, at both ends of the triangle's box.
    if (hasDepth)
        for (int32_t y = rows.yStart; y < rows.yStart + 4 && y <= rows.yEnd; ++y)
            for (const int32_t x : {rows.xMin, rows.xMax}) {
                _mm_prefetch(reinterpret_cast<const char*>(depthBuffer + static_cast<ptrdiff_t>(y) * depthPitch +
                                                           static_cast<ptrdiff_t>(x) * depthBytes),
                             _MM_HINT_T0);
                _mm_prefetch(reinterpret_cast<const char*>(pixels + static_cast<ptrdiff_t>(y) * pitch +
                                                           static_cast<ptrdiff_t>(x) * pixelBytes),
                             _MM_HINT_T0);
            }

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
            int32_t start[8];
            channelStarts(tri, fy, x0, start);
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
            Vi depthAt = zeroi();
            if (hasDepth) {
                const ptrdiff_t depthRow =
                    static_cast<ptrdiff_t>(y) * depthPitch + static_cast<ptrdiff_t>(xl) * depthBytes;
                zp = depthBuffer + depthRow;
                depthAt = add(iset(static_cast<int32_t>(depthRow)), depthLanes);
                // The next rows mostly cover the same columns: fetch their depth
                // and colour early, as the buffers rarely stay in cache.
                if (y + 4 < clipBottom) {
                    prefetchRow(zp + 4 * depthPitch, xr - xl, depthBytes);
                    prefetchRow(pixels + pixelRow + 4 * pitch, xr - xl, pixelBytes);
                }
            }

            Vf fx = fadd(fset(x0), laneFloats());
            for (int32_t x = xl; x <= xr; x += kLanes) {
                const int32_t count = std::min(kLanes, xr - x + 1);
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
                fx = fadd(fx, groupX);
                pixelAt = add(pixelAt, pixelStep);
                if (hasDepth) {
                    zp += kLanes * depthBytes;
                    depthAt = add(depthAt, depthStep);
                }

                Vi live = cmpgt32(iset(count), laneIndex());
                Vi depth = zeroi();
                if (hasDepth) {
                    depth = quantiseDepthLanes(mode, fadd(zRow, fmul(dz, fxNow)), one);
                    DepthBlock block{zeroi(), Vh{}};
                    const int32_t reach = x + kLanes <= clipRight ? kLanes : count;
                    // No branch on whether any pixel passed: that is as good
                    // as random, and a group that queues nothing costs less
                    // than a mispredicted branch.
                    live = testDepth(mode, zNow, reach, depth, live, block);
                    if (depthWrite)
                        writeDepthLanes(mode, zNow, reach, depth, live, block, topByte);
                }

                const uint32_t lanes = bitsOf(live);
                const Order order = orderOf(lanes);
                auto put = [&](int32_t* stream, Vi v) { storeui(stream + queued, compact(v, order)); };
                storeuf(q.fx + queued, compactf(fxNow, order));
                storeuf(q.fy + queued, fyLanes);
                put(q.pixel, pixelNow);
                if (deferDepth) {
                    put(q.depthAt, depthAtNow);
                    put(q.depth, depth);
                }
                const Colour diffuse = flat ? flatDiffuse
                                             : Colour{channelPair(bNow, rNow, highHalves, top16),
                                                      channelPair(gNow, aNow, highHalves, top16)};
                put(q.diffuseRb, diffuse.rb);
                put(q.diffuseAg, diffuse.ag);
                put(q.fog, channel(fogNow, top32));
                if (specularOn) {
                    const Vi both[8] = {zero, zero, zero, zero, sbNow, sgNow, srNow, zero};
                    const Colour specular = specularOf(tri, both);
                    put(q.specularRb, specular.rb);
                    put(q.specularG, specular.ag);
                }
                queued += __builtin_popcount(lanes);
                if (queued >= FragmentQueue::kCapacity) {
                    q.count = queued;
                    drain(p, tri, false);
                    queued = q.count;
                }
            }
        }
    });
    q.count = queued;
    drain(p, tri, true);
}

// A span drawn straight through, a group of lanes at a time: for untextured
// spans, and textured ones where the queue's offsets would not fit.
template <int kMip, bool kLinear, bool kTextured>
void wideSpan(const Pipeline& p, const Triangle& tri, int32_t y, int32_t xl, int32_t xr)
{
    const float fy = static_cast<float>(y) - tri.y0;
    const float x0 = static_cast<float>(xl) - tri.x0;
    const Vf zRow = fset(tri.z.row(fy)), dz = fset(tri.z.dx);
    const Vf qRow = fset(tri.q.row(fy)), sRow = fset(tri.s.row(fy)), tRow = fset(tri.t.row(fy));
    SpanColours colours;
    startColours(tri, fy, x0, colours);
    // Locals for what the loop reads, which its stores through byte
    // pointers cannot touch.
    const DepthMode mode = depthMode(p);
    const int32_t clipRight = p.clipRight, pixelBytes = p.pixelBytes, depthBytes = p.depthBytes;
    const bool zWrite = p.zWrite, blend = p.blend, specularOn = p.specular, alphaTest = p.alphaTest;
    const bool colourKey = p.colourKey, rgb565 = p.format == TargetFormat::Rgb565;
    uint8_t* pix = p.pixels + static_cast<ptrdiff_t>(y) * p.pitch + static_cast<ptrdiff_t>(xl) * pixelBytes;
    uint8_t* zp = p.depth
                      ? p.depth + static_cast<ptrdiff_t>(y) * p.depthPitch + static_cast<ptrdiff_t>(xl) * depthBytes
                      : nullptr;
    // The triangle's next rows mostly cover the same columns and come next:
    // fetch their colour and depth early, as the queued rows do (a blended
    // layer's spans waited on their pixels' reads).
    if (y + 4 < p.clipBottom) {
        prefetchRow(pix + 4 * p.pitch, xr - xl, pixelBytes);
        if (zp)
            prefetchRow(zp + 4 * p.depthPitch, xr - xl, depthBytes);
    }
    const ShadeState state = shadeState(p);

    Vf fx = fadd(fset(x0), laneFloats());
    for (int32_t x = xl; x <= xr; x += kLanes) {
        const int32_t count = std::min(kLanes, xr - x + 1);
        const Vf fxNow = fx;
        Vi colourNow[8];
        for (int c = 0; c < 8; ++c) {
            colourNow[c] = colours.value[c];
            colours.value[c] = add(colours.value[c], colours.step[c]);
        }
        uint8_t* pixNow = pix;
        uint8_t* zNow = zp;
        fx = fadd(fx, fset(static_cast<float>(kLanes)));
        pix += kLanes * pixelBytes;
        if (zp)
            zp += kLanes * depthBytes;

        Vi live = cmpgt32(iset(count), laneIndex());
        const int32_t reach = x + kLanes <= clipRight ? kLanes : count;
        Vi depth = zeroi();
        DepthBlock block{zeroi(), Vh{}};
        if (zNow) {
            depth = quantiseDepthLanes(mode, fadd(zRow, fmul(dz, fxNow)));
            live = testDepth(mode, zNow, reach, depth, live, block);
            if (bitsOf(live) == 0)
                continue;
        }
        Colour texel{};
        if constexpr (kTextured) {
            texel = textureLanes<kMip, kLinear>(p, tri, qRow, sRow, tRow, fxNow, live);
            if (colourKey)
                live = bandNot(cmpeq32(alphaOf(texel), zeroi()), live);
        }
        const Colour specular = specularOn ? specularOf(tri, colourNow) : Colour{};
        const Colour current = combineLanes(state.combine, kTextured ? &texel : nullptr, diffuseOf(tri, colourNow),
                                            specular, channel(colourNow[7]), live, specularOn, alphaTest);
        if (bitsOf(live) == 0)
            continue;
        if (zNow && zWrite)
            writeDepthLanes(mode, zNow, reach, depth, live, block);
        if (rgb565) {
            const Vh old = load16(pixNow, reach);
            const Colour out = blend ? blendLanes(state.blend, current, widen565Lanes(widen16(old))) : current;
            storeLive16(pixNow, reach, narrow16(narrow565Lanes(out)), old, live);
        } else {
            const Vi alphaBits = state.alphaBits;
            Colour out = current;
            if (blend)
                out = blendLanes(state.blend, current, split(bor(loadMasked(pixNow, live), alphaBits)));
            storeMasked(pixNow, live, bor(join(out), alphaBits));
        }
    }
}

// Whether every byte offset of a pixel inside the clip rectangle fits in
// 32 bits, as the queue keeps them.
bool offsetsFit(const Pipeline& p, ptrdiff_t pitch, int32_t bytes)
{
    const int64_t rows = static_cast<int64_t>(std::max(p.clipBottom - 1, 0));
    const int64_t far = (pitch < 0 ? -static_cast<int64_t>(pitch) : static_cast<int64_t>(pitch)) * rows +
                        static_cast<int64_t>(p.clipRight) * bytes;
    return far < INT32_MAX;
}

// The common kind (see PathKind) the pipeline's state is, or Any. The rows
// never sample the texture: for them (forRows) its addressing does not
// matter, so clamped textures (sprites, particles) take the common rows and
// the general drain.
kInline PathKind commonState(const Pipeline& p, bool forRows)
{
    const bool always = forRows && p.zFunc == Compare::Always;
    if (!p.depth || p.depthBias != 0 || (p.zFunc != Compare::LessEqual && !always) || p.flat || p.specular ||
        p.alphaTest || p.colourKey || (!forRows && (!p.wrapU || !p.wrapV)))
        return PathKind::Any;
    if (p.depthBits == 16 && p.depthBytes == 2)
        return always ? PathKind::Always : PathKind::Common;
    if (p.depthBits == 24 && p.depthBytes == 4)
        return always ? PathKind::Always24 : PathKind::Common24;
    return PathKind::Any;
}

// The queued row routine and queue drain for a textured state with the
// given mip mode (0 none, 1 point, 2 linear) and filter. (Templates, so
// that a file builds only the routines it uses.)
template <int32_t kWidth = kLanes>
RowsFn chooseRows(const Pipeline& p, int32_t mip, bool linear)
{
    using enum PathKind;
    static constexpr RowsFn rows[3][2][5] = {
        {{queueRows<0, false, Any>, queueRows<0, false, Common>, queueRows<0, false, Common24>,
          queueRows<0, false, Always>, queueRows<0, false, Always24>},
         {queueRows<0, true, Any>, queueRows<0, true, Common>, queueRows<0, true, Common24>, queueRows<0, true, Always>,
          queueRows<0, true, Always24>}},
        {{queueRows<1, false, Any>, queueRows<1, false, Common>, queueRows<1, false, Common24>,
          queueRows<1, false, Always>, queueRows<1, false, Always24>},
         {queueRows<1, true, Any>, queueRows<1, true, Common>, queueRows<1, true, Common24>, queueRows<1, true, Always>,
          queueRows<1, true, Always24>}},
        {{queueRows<2, false, Any>, queueRows<2, false, Common>, queueRows<2, false, Common24>,
          queueRows<2, false, Always>, queueRows<2, false, Always24>},
         {queueRows<2, true, Any>, queueRows<2, true, Common>, queueRows<2, true, Common24>, queueRows<2, true, Always>,
          queueRows<2, true, Always24>}}};
    return rows[mip][linear ? 1 : 0][static_cast<int>(commonState(p, true))];
}
template <int32_t kWidth = kLanes>
DrainFn chooseDrain(const Pipeline& p, int32_t mip, bool linear)
{
    using enum PathKind;
    static constexpr DrainFn drains[3][2][2] = {{{drainQueue<0, false, Any>, drainQueue<0, false, Common>},
                                                 {drainQueue<0, true, Any>, drainQueue<0, true, Common>}},
                                                {{drainQueue<1, false, Any>, drainQueue<1, false, Common>},
                                                 {drainQueue<1, true, Any>, drainQueue<1, true, Common>}},
                                                {{drainQueue<2, false, Any>, drainQueue<2, false, Common>},
                                                 {drainQueue<2, true, Any>, drainQueue<2, true, Common>}}};
    return drains[mip][linear ? 1 : 0][isCommon(commonState(p, false)) ? 1 : 0];
}

// Whether a textured state may go through the fragment queue.
[[maybe_unused]] bool queueFits(const Pipeline& p)
{
    return fragmentQueueAllowed() && offsetsFit(p, p.pitch, p.pixelBytes) &&
           (!p.depth || offsetsFit(p, p.depthPitch, p.depthBytes));
}

// The span routine for the pipeline's state (see avx2Span()), or null.
[[maybe_unused]] SpanFn chooseWideSpan(const Pipeline& p, int32_t mip, bool linear, bool textured)
{
    // 32-bit depth keeps to the four-pixel routine.
    if (p.depth && p.depthBits == 32)
        return nullptr;
    if (!textured)
        return wideSpan<0, false, false>;
    static constexpr SpanFn table[3][2] = {{wideSpan<0, false, true>, wideSpan<0, true, true>},
                                           {wideSpan<1, false, true>, wideSpan<1, true, true>},
                                           {wideSpan<2, false, true>, wideSpan<2, true, true>}};
    return table[mip][linear ? 1 : 0];
}

} // namespace

} // namespace raster::detail
