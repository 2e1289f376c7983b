// The software rasterizer: triangle set-up with exact integer edge
// functions, spans found per row by integer division (so the fill rule holds
// to the last sub-pixel), and a per-pixel pipeline of texture stages,
// specular, alpha test, fog, depth and blending in 8-bit channels.
//
// Channel arithmetic: a product of two 8-bit values is a * b / 255 rounded to
// nearest, so 255 is an exact one; sums saturate at 255. 565 targets are
// widened by repeating the top bits and narrowed by truncation.
#include "platform_media/raster.h"
#include "platform_media/raster_detail.h"

#include <emmintrin.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

namespace raster {

using namespace detail;

namespace {

// Vertices are snapped to 1/16 pixel, and triangles reaching further than
// the guard band from the origin are dropped, which keeps every edge product
// well inside 64 bits.
constexpr int32_t kSubBits = 4;
constexpr int32_t kSub = 1 << kSubBits;
constexpr float kGuard = 16384.0f;

int64_t floorDiv(int64_t n, int64_t d)
{ // d > 0
    // A remainder below zero (n negative and not a multiple) rounds down;
    // as arithmetic rather than a branch, which would be mispredicted often.
    return n / d - static_cast<int64_t>(n % d < 0);
}
int64_t ceilDiv(int64_t n, int64_t d) { return -floorDiv(-n, d); }

// lrint() of a value well inside the int32 range: to nearest (or as the
// rounding mode says), in one instruction instead of a library call.
int32_t roundToInt(float f) { return _mm_cvtss_si32(_mm_set_ss(f)); }

bool usable(const Vertex& v) { return std::fabs(v.x) <= kGuard && std::fabs(v.y) <= kGuard; }

Edge makeEdge(int32_t ax, int32_t ay, int32_t bx, int32_t by)
{
    const int64_t dx = static_cast<int64_t>(bx) - ax, dy = static_cast<int64_t>(by) - ay;
    // Top edges run in +x with the triangle below; left edges run upwards.
    const bool topLeft = (dy == 0 && dx > 0) || dy < 0;
    Edge e;
    e.a16 = -dy * kSub;
    e.b = dx;
    e.c = dy * ax - dx * ay - (topLeft ? 0 : 1);
    return e;
}

__m128i colourVector(uint32_t argb) { return unpack(argb); }

__m128i stepLanes(const float v[4])
{
    int32_t out[4];
    for (int i = 0; i < 4; ++i)
        out[i] = saturateToInt(v[i] * 65536.0f);
    return _mm_setr_epi32(out[0], out[1], out[2], out[3]);
}

EdgeWalk startWalk(const Edge& e, int64_t py)
{
    EdgeWalk w;
    w.k = e.b * py + e.c;
    w.dk = e.b * kSub;
    w.sign = e.a16 > 0 ? 1 : (e.a16 < 0 ? -1 : 0);
    if (w.sign == 0)
        return w;
    w.d = e.a16 > 0 ? e.a16 : -e.a16;
    w.q = floorDiv(w.k, w.d);
    w.r = w.k - w.q * w.d;
    w.dq = floorDiv(w.dk, w.d);
    w.dr = w.dk - w.dq * w.d;
    return w;
}

} // namespace

namespace detail {

// The walkers start from the exact edge values at the first row, so a
// triangle drawn in several bands of rows gets the very same spans.
void drawRows(const Pipeline& p, const SetUpTriangle& t, int32_t yStart, int32_t yEnd)
{
    yStart = std::max(yStart, t.yStart);
    yEnd = std::min(yEnd, t.yEnd);
    if (yStart > yEnd)
        return;
    const Edge* edges = t.edges;
    const int64_t py = static_cast<int64_t>(yStart) * kSub;
    Rows rows{
        {startWalk(edges[0], py), startWalk(edges[1], py), startWalk(edges[2], py)}, yStart, yEnd, t.xMin, t.xMax};
    if (p.rows) {
        p.rows(p, t.tri, rows);
        return;
    }
    for (int32_t y = yStart; y <= yEnd; ++y) {
        int32_t left, right;
        if (rows.span(left, right))
            p.span(p, t.tri, y, left, right);
    }
}

bool setUpTriangle(const Pipeline& p, const Vertex* v0, const Vertex* v1, const Vertex* v2, const Vertex* flat,
                   SetUpTriangle& out)
{
    if (!usable(*v0) || !usable(*v1) || !usable(*v2))
        return false;
    const Vertex* v[3] = {v0, v1, v2};
    int32_t X[3], Y[3];
    for (int i = 0; i < 3; ++i) {
        X[i] = roundToInt(v[i]->x * static_cast<float>(kSub));
        Y[i] = roundToInt(v[i]->y * static_cast<float>(kSub));
    }
    const int64_t area =
        static_cast<int64_t>(X[1] - X[0]) * (Y[2] - Y[0]) - static_cast<int64_t>(Y[1] - Y[0]) * (X[2] - X[0]);
    if (area == 0)
        return false;
    if (area < 0) {
        std::swap(v[1], v[2]);
        std::swap(X[1], X[2]);
        std::swap(Y[1], Y[2]);
    }
    const int32_t minX = std::min({X[0], X[1], X[2]}), maxX = std::max({X[0], X[1], X[2]});
    const int32_t minY = std::min({Y[0], Y[1], Y[2]}), maxY = std::max({Y[0], Y[1], Y[2]});
    const int32_t xMin = std::max(static_cast<int32_t>(ceilDiv(minX, kSub)), p.clipLeft);
    const int32_t xMax = std::min(static_cast<int32_t>(floorDiv(maxX, kSub)), p.clipRight - 1);
    const int32_t yStart = std::max(static_cast<int32_t>(ceilDiv(minY, kSub)), p.clipTop);
    const int32_t yEnd = std::min(static_cast<int32_t>(floorDiv(maxY, kSub)), p.clipBottom - 1);
    if (xMin > xMax || yStart > yEnd)
        return false;

    out.edges[0] = makeEdge(X[0], Y[0], X[1], Y[1]);
    out.edges[1] = makeEdge(X[1], Y[1], X[2], Y[2]);
    out.edges[2] = makeEdge(X[2], Y[2], X[0], Y[0]);
    out.yStart = yStart;
    out.yEnd = yEnd;
    out.xMin = xMin;
    out.xMax = xMax;

    // Attribute planes relative to vertex 0, from the snapped positions.
    Triangle& tri = out.tri;
    tri = Triangle();
    const double x0 = X[0] / static_cast<double>(kSub), y0 = Y[0] / static_cast<double>(kSub);
    const double dx1 = X[1] / static_cast<double>(kSub) - x0, dy1 = Y[1] / static_cast<double>(kSub) - y0;
    const double dx2 = X[2] / static_cast<double>(kSub) - x0, dy2 = Y[2] / static_cast<double>(kSub) - y0;
    const double det = dx1 * dy2 - dx2 * dy1;
    tri.x0 = static_cast<float>(x0);
    tri.y0 = static_cast<float>(y0);
    auto plane = [&](double a0, double a1, double a2) {
        const double d1 = a1 - a0, d2 = a2 - a0;
        Plane pl;
        pl.a0 = static_cast<float>(a0);
        pl.dx = static_cast<float>((d1 * dy2 - d2 * dy1) / det);
        pl.dy = static_cast<float>((d2 * dx1 - d1 * dx2) / det);
        return pl;
    };
    tri.z = plane(v[0]->z, v[1]->z, v[2]->z);
    if (p.stageTexture[0] || p.stageTexture[1]) {
        // Without a usable rhw the texture is mapped affinely.
        bool perspective = true;
        for (const Vertex* vx : v)
            perspective = perspective && std::isfinite(vx->rhw) && vx->rhw > 0.0f;
        double q[3], s[3], t[3];
        for (int i = 0; i < 3; ++i) {
            q[i] = perspective ? v[i]->rhw : 1.0;
            s[i] = static_cast<double>(v[i]->u) * q[i];
            t[i] = static_cast<double>(v[i]->v) * q[i];
        }
        tri.q = plane(q[0], q[1], q[2]);
        tri.s = plane(s[0], s[1], s[2]);
        tri.t = plane(t[0], t[1], t[2]);
    }
    // Only the planes some path reads: flat shading takes the diffuse colour
    // from one vertex, and the specular colour is unused unless it is added
    // (its alpha, the fog factor, is always needed).
    for (int lane = 0; lane < 4; ++lane) {
        const int shift = lane * 8;
        if (!p.flat)
            tri.diffuse[lane] = plane((v[0]->diffuse >> shift) & 0xFF, (v[1]->diffuse >> shift) & 0xFF,
                                      (v[2]->diffuse >> shift) & 0xFF);
        if (p.specular || lane == 3)
            tri.specular[lane] = plane((v[0]->specular >> shift) & 0xFF, (v[1]->specular >> shift) & 0xFF,
                                       (v[2]->specular >> shift) & 0xFF);
    }
    float dDiff[4], dSpec[4];
    for (int i = 0; i < 4; ++i) {
        dDiff[i] = tri.diffuse[i].dx;
        dSpec[i] = tri.specular[i].dx;
        const Plane* planes[2] = {&tri.diffuse[i], &tri.specular[i]};
        for (int k = 0; k < 2; ++k) {
            tri.colourA0[k * 4 + i] = planes[k]->a0;
            tri.colourDy[k * 4 + i] = planes[k]->dy;
            tri.colourDx[k * 4 + i] = planes[k]->dx;
        }
    }
    tri.diffuseStep = stepLanes(dDiff);
    tri.specularStep = stepLanes(dSpec);
    tri.deriv.dqdx = tri.q.dx;
    tri.deriv.dqdy = tri.q.dy;
    tri.deriv.dsdx = tri.s.dx;
    tri.deriv.dsdy = tri.s.dy;
    tri.deriv.dtdx = tri.t.dx;
    tri.deriv.dtdy = tri.t.dy;
    if (p.flat) {
        tri.flat = true;
        tri.flatDiffuse = colourVector(flat->diffuse);
        tri.flatSpecular = colourVector(flat->specular);
    }
    return true;
}

} // namespace detail

namespace {

void drawTriangle(const Pipeline& p, const Vertex* v0, const Vertex* v1, const Vertex* v2, const Vertex* flat)
{
    SetUpTriangle t;
    if (setUpTriangle(p, v0, v1, v2, flat, t))
        drawRows(p, t, t.yStart, t.yEnd);
}

// Lines cover the pixels along their major axis from the first end up to,
// but not including, the last, so the segments of a strip never overlap.
void drawLine(const Pipeline& p, const Vertex* a, const Vertex* b)
{
    if (!usable(*a) || !usable(*b))
        return;
    const float dx = b->x - a->x, dy = b->y - a->y;
    const bool xMajor = std::fabs(dx) >= std::fabs(dy);
    const float major = xMajor ? dx : dy;
    if (major == 0.0f)
        return;
    const float startMajor = xMajor ? a->x : a->y;
    const float endMajor = xMajor ? b->x : b->y;
    // Pixels with centres in [start, end) (or (end, start] going back).
    int32_t first, last, stepDir;
    if (major > 0) {
        first = static_cast<int32_t>(std::ceil(startMajor));
        last = static_cast<int32_t>(std::ceil(endMajor)) - 1;
        stepDir = 1;
    } else {
        first = static_cast<int32_t>(std::floor(startMajor));
        last = static_cast<int32_t>(std::floor(endMajor)) + 1;
        stepDir = -1;
    }
    const bool perspective = std::isfinite(a->rhw) && std::isfinite(b->rhw) && a->rhw > 0 && b->rhw > 0;
    const float qa = perspective ? a->rhw : 1.0f, qb = perspective ? b->rhw : 1.0f;
    const __m128i da = colourVector(a->diffuse), db = colourVector(b->diffuse);
    const __m128i sa = colourVector(a->specular), sb = colourVector(b->specular);
    Derivatives deriv; // lines sample the top level
    for (int32_t m = first; stepDir > 0 ? m <= last : m >= last; m += stepDir) {
        const float t = (static_cast<float>(m) - startMajor) / major;
        const float minorPos = xMajor ? a->y + dy * t : a->x + dx * t;
        const int32_t minor = static_cast<int32_t>(std::floor(minorPos + 0.5f));
        const int32_t x = xMajor ? m : minor, y = xMajor ? minor : m;
        if (x < p.clipLeft || x >= p.clipRight || y < p.clipTop || y >= p.clipBottom)
            continue;
        const int32_t wt = std::clamp(static_cast<int32_t>(t * 256.0f + 0.5f), 0, 256);
        Fragment f;
        f.depth = quantiseDepth(p, a->z + (b->z - a->z) * t);
        uint8_t* pix = p.pixels + static_cast<ptrdiff_t>(y) * p.pitch + static_cast<ptrdiff_t>(x) * p.pixelBytes;
        uint8_t* zp =
            p.depth ? p.depth + static_cast<ptrdiff_t>(y) * p.depthPitch + static_cast<ptrdiff_t>(x) * p.depthBytes
                    : nullptr;
        if (!depthPasses(p, zp, f.depth))
            continue;
        f.diffuse = p.flat ? da : lerp256(da, db, wt);
        f.specular =
            p.flat ? _mm_or_si128(_mm_and_si128(sa, kRgbMask()), _mm_andnot_si128(kRgbMask(), lerp256(sa, sb, wt)))
                   : lerp256(sa, sb, wt);
        const float q = qa + (qb - qa) * t;
        f.w = 1.0f / q;
        f.u = (a->u * qa + (b->u * qb - a->u * qa) * t) * f.w;
        f.v = (a->v * qa + (b->v * qb - a->v * qa) * t) * f.w;
        shadePixel(p, f, deriv, pix, zp);
    }
}

void drawPoint(const Pipeline& p, const Vertex* a)
{
    if (!usable(*a))
        return;
    const int32_t x = static_cast<int32_t>(std::floor(a->x + 0.5f)), y = static_cast<int32_t>(std::floor(a->y + 0.5f));
    if (x < p.clipLeft || x >= p.clipRight || y < p.clipTop || y >= p.clipBottom)
        return;
    Fragment f;
    f.depth = quantiseDepth(p, a->z);
    uint8_t* pix = p.pixels + static_cast<ptrdiff_t>(y) * p.pitch + static_cast<ptrdiff_t>(x) * p.pixelBytes;
    uint8_t* zp = p.depth
                      ? p.depth + static_cast<ptrdiff_t>(y) * p.depthPitch + static_cast<ptrdiff_t>(x) * p.depthBytes
                      : nullptr;
    if (!depthPasses(p, zp, f.depth))
        return;
    f.diffuse = colourVector(a->diffuse);
    f.specular = colourVector(a->specular);
    f.u = a->u;
    f.v = a->v;
    f.w = 1.0f;
    Derivatives deriv;
    shadePixel(p, f, deriv, pix, zp);
}

} // namespace

namespace detail {

// 16.16 colour lanes at the start of a span.
__m128i spanColour(const Plane planes[4], float fx, float fy)
{
    int32_t out[4];
    for (int i = 0; i < 4; ++i)
        out[i] = saturateToInt((planes[i].row(fy) + planes[i].dx * fx) * 65536.0f + 32768.0f);
    return _mm_setr_epi32(out[0], out[1], out[2], out[3]);
}

void genericSpan(const Pipeline& p, const Triangle& tri, int32_t y, int32_t xl, int32_t xr)
{
    const bool needUv = p.stageTexture[0] || p.stageTexture[1];
    const float fy = static_cast<float>(y) - tri.y0;
    const float zRow = tri.z.row(fy), qRow = tri.q.row(fy), sRow = tri.s.row(fy), tRow = tri.t.row(fy);
    __m128i diff = spanColour(tri.diffuse, static_cast<float>(xl) - tri.x0, fy);
    __m128i spec = spanColour(tri.specular, static_cast<float>(xl) - tri.x0, fy);
    uint8_t* pix = p.pixels + static_cast<ptrdiff_t>(y) * p.pitch + static_cast<ptrdiff_t>(xl) * p.pixelBytes;
    uint8_t* zp = p.depth
                      ? p.depth + static_cast<ptrdiff_t>(y) * p.depthPitch + static_cast<ptrdiff_t>(xl) * p.depthBytes
                      : nullptr;
    for (int32_t x = xl; x <= xr; ++x) {
        const float fx = static_cast<float>(x) - tri.x0;
        Fragment f;
        f.depth = quantiseDepth(p, zRow + tri.z.dx * fx);
        if (depthPasses(p, zp, f.depth)) {
            __m128i dv = fixedToChannels(diff);
            __m128i sv = fixedToChannels(spec);
            if (tri.flat) {
                // Flat shading keeps the first vertex's colours; the fog
                // factor still follows the surface.
                dv = tri.flatDiffuse;
                sv = _mm_or_si128(_mm_and_si128(tri.flatSpecular, kRgbMask()), _mm_andnot_si128(kRgbMask(), sv));
            }
            f.diffuse = dv;
            f.specular = sv;
            if (needUv) {
                const float w = 1.0f / (qRow + tri.q.dx * fx);
                f.u = (sRow + tri.s.dx * fx) * w;
                f.v = (tRow + tri.t.dx * fx) * w;
                f.w = w;
            }
            shadePixel(p, f, tri.deriv, pix, zp);
        }
        diff = _mm_add_epi32(diff, tri.diffuseStep);
        spec = _mm_add_epi32(spec, tri.specularStep);
        pix += p.pixelBytes;
        if (zp)
            zp += p.depthBytes;
    }
}

// Asks for the buffers' lines under the top of a triangle drawn soon: a
// triangle's first rows are the ones the row walkers cannot fetch ahead.
void prefetchTop(const Pipeline& p, const Vertex* a, const Vertex* b, const Vertex* c)
{
    if (!p.depth || !a || !b || !c || p.clipRight <= 0 || p.clipBottom <= 0)
        return;
    const Vertex* top = a->y < b->y ? a : b;
    top = c->y < top->y ? c : top;
    if (!(top->y >= 0.0f && top->x >= 0.0f))
        return;
    const int32_t y = static_cast<int32_t>(std::min(top->y, static_cast<float>(p.clipBottom - 1)));
    const int32_t x = static_cast<int32_t>(std::min(top->x, static_cast<float>(p.clipRight - 1)));
    for (int32_t row = y; row < y + 4 && row < p.clipBottom; ++row) {
        _mm_prefetch(reinterpret_cast<const char*>(p.depth + row * p.depthPitch + x * p.depthBytes), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(p.pixels + row * p.pitch + x * p.pixelBytes), _MM_HINT_T0);
    }
}

} // namespace detail

namespace detail {

namespace {
std::atomic<DrawHook> g_drawHook{nullptr};
} // namespace

DrawHook setDrawHook(DrawHook hook) { return g_drawHook.exchange(hook); }

void drawPrimitive(const Pipeline& p, Primitive primitive, const Vertex* vertices, size_t count,
                   const uint16_t* indices, size_t indexCount)
{
    const size_t n = indices ? indexCount : count;
    auto fetch = [&](size_t i) -> const Vertex* {
        if (!indices)
            return i < count ? &vertices[i] : nullptr;
        return indices[i] < count ? &vertices[indices[i]] : nullptr;
    };
    switch (primitive) {
    case Primitive::PointList:
        for (size_t i = 0; i < n; ++i)
            if (const Vertex* a = fetch(i))
                drawPoint(p, a);
        break;
    case Primitive::LineList:
    case Primitive::LineStrip: {
        const bool strip = primitive == Primitive::LineStrip;
        for (size_t i = 0; i + 1 < n; i += strip ? 1 : 2) {
            const Vertex *a = fetch(i), *b = fetch(i + 1);
            if (a && b)
                drawLine(p, a, b);
        }
        break;
    }
    case Primitive::TriangleList:
    case Primitive::TriangleStrip:
    case Primitive::TriangleFan: {
        const size_t triangles = trianglesIn(primitive, n);
        for (size_t i = 0; i < triangles; ++i) {
            const Corners k = cornersOf(primitive, i);
            const Vertex *a = fetch(k.a), *b = fetch(k.b), *c = fetch(k.c);
            if (primitive == Primitive::TriangleList && i + 1 < triangles) {
                const Corners next = cornersOf(primitive, i + 1);
                prefetchTop(p, fetch(next.a), fetch(next.b), fetch(next.c));
            }
            if (a && b && c)
                drawTriangle(p, a, b, c, fetch(k.flat));
        }
        break;
    }
    }
}

bool setUpNth(const Pipeline& p, Primitive primitive, const Vertex* vertices, size_t count, const uint16_t* indices,
              size_t nth, SetUpTriangle& out)
{
    auto fetch = [&](size_t i) -> const Vertex* {
        if (!indices)
            return i < count ? &vertices[i] : nullptr;
        return indices[i] < count ? &vertices[indices[i]] : nullptr;
    };
    const Corners k = cornersOf(primitive, nth);
    const Vertex *a = fetch(k.a), *b = fetch(k.b), *c = fetch(k.c);
    return a && b && c && setUpTriangle(p, a, b, c, fetch(k.flat), out);
}

void drawNow(const Target& target, const DepthBuffer* depth, const State& state, Primitive primitive,
             const Vertex* vertices, size_t count, const uint16_t* indices, size_t indexCount)
{
    Pipeline p;
    if (!vertices || !setUpPipeline(p, target, depth, state))
        return;
    FragmentQueue queue;
    p.queue = &queue;
    drawPrimitive(p, primitive, vertices, count, indices, indexCount);
}

} // namespace detail

namespace {

bool finite(const Vertex& v) { return std::isfinite(v.x) && std::isfinite(v.y); }

uint32_t lerpColour(uint32_t a, uint32_t b, float t)
{
    uint32_t out = 0;
    for (uint32_t shift = 0; shift < 32; shift += 8) {
        const float ca = float((a >> shift) & 0xFF), cb = float((b >> shift) & 0xFF);
        out |= (uint32_t(std::lround(ca + (cb - ca) * t)) & 0xFF) << shift;
    }
    return out;
}

// The point at t from a to b in screen space: z, rhw and the colours are
// affine there, the texture coordinates follow the perspective.
Vertex lerpVertex(const Vertex& a, const Vertex& b, float t)
{
    Vertex v;
    v.x = a.x + (b.x - a.x) * t;
    v.y = a.y + (b.y - a.y) * t;
    v.z = a.z + (b.z - a.z) * t;
    v.rhw = a.rhw + (b.rhw - a.rhw) * t;
    v.diffuse = lerpColour(a.diffuse, b.diffuse, t);
    v.specular = lerpColour(a.specular, b.specular, t);
    const bool perspective =
        std::isfinite(a.rhw) && std::isfinite(b.rhw) && a.rhw > 0.0f && b.rhw > 0.0f && v.rhw > 0.0f;
    if (perspective) {
        v.u = (a.u * a.rhw + (b.u * b.rhw - a.u * a.rhw) * t) / v.rhw;
        v.v = (a.v * a.rhw + (b.v * b.rhw - a.v * a.rhw) * t) / v.rhw;
    } else {
        v.u = a.u + (b.u - a.u) * t;
        v.v = a.v + (b.v - a.v) * t;
    }
    return v;
}

// A triangle reaching past the guard band (a corner cut at a near plane
// close to the eye lands far off the screen) cut to the band, as a fan of
// list triangles, as a device clips what its caller did not.
void cutToGuard(const Vertex* v0, const Vertex* v1, const Vertex* v2, std::vector<Vertex>& list)
{
    if (!finite(*v0) || !finite(*v1) || !finite(*v2))
        return;
    constexpr float kEdge = kGuard - 1.0f;
    Vertex polygon[2][9] = {{*v0, *v1, *v2}};
    int n = 3, from = 0;
    for (int plane = 0; plane < 4; ++plane) {
        const Vertex* in = polygon[from];
        Vertex* out = polygon[1 - from];
        auto inside = [plane](const Vertex& v) {
            const float c = plane < 2 ? v.x : v.y;
            return plane % 2 ? kEdge + c : kEdge - c; // >= 0 inside
        };
        int m = 0;
        for (int i = 0; i < n; ++i) {
            const Vertex& a = in[i];
            const Vertex& b = in[(i + 1) % n];
            const float da = inside(a), db = inside(b);
            if (da >= 0.0f)
                out[m++] = a;
            // Always from the corner inside to the one outside: an edge two
            // triangles share is cut at the same point in both, or the
            // pixels along it fall between them (or into both).
            if ((da >= 0.0f) != (db >= 0.0f))
                out[m++] = da >= 0.0f ? lerpVertex(a, b, da / (da - db)) : lerpVertex(b, a, db / (db - da));
        }
        n = m;
        from = 1 - from;
        if (n < 3)
            return;
    }
    const Vertex* fan = polygon[from];
    for (int i = 1; i + 1 < n; ++i)
        list.insert(list.end(), {fan[0], fan[i], fan[i + 1]});
}

} // namespace

bool detail::cutToGuardBand(Primitive primitive, const Vertex* vertices, size_t count, const uint16_t* indices,
                            size_t indexCount, std::vector<Vertex>& list)
{
    if (!vertices || (primitive != Primitive::TriangleList && primitive != Primitive::TriangleStrip &&
                      primitive != Primitive::TriangleFan))
        return false;
    auto fetch = [&](size_t i) -> const Vertex* {
        if (!indices)
            return i < count ? &vertices[i] : nullptr;
        return indices[i] < count ? &vertices[indices[i]] : nullptr;
    };
    const size_t triangles = detail::trianglesIn(primitive, indices ? indexCount : count);
    auto reaching = [](const Vertex* a, const Vertex* b, const Vertex* c) {
        return a && b && c && finite(*a) && finite(*b) && finite(*c) && !(usable(*a) && usable(*b) && usable(*c));
    };
    size_t first = triangles;
    for (size_t i = 0; i < triangles && first == triangles; ++i) {
        const detail::Corners k = detail::cornersOf(primitive, i);
        if (reaching(fetch(k.a), fetch(k.b), fetch(k.c)))
            first = i;
    }
    if (first == triangles)
        return false;
    list.reserve(triangles * 3 + 16);
    for (size_t i = 0; i < triangles; ++i) {
        const detail::Corners k = detail::cornersOf(primitive, i);
        const Vertex *a = fetch(k.a), *b = fetch(k.b), *c = fetch(k.c);
        if (!a || !b || !c)
            continue;
        if (reaching(a, b, c))
            cutToGuard(a, b, c, list);
        else
            list.insert(list.end(), {*a, *b, *c});
    }
    return true;
}

void draw(const Target& target, const DepthBuffer* depth, const State& state, Primitive primitive,
          const Vertex* vertices, size_t count, const uint16_t* indices, size_t indexCount)
{
    std::vector<Vertex> cut;
    if (detail::cutToGuardBand(primitive, vertices, count, indices, indexCount, cut)) {
        primitive = Primitive::TriangleList;
        vertices = cut.data();
        count = cut.size();
        indices = nullptr;
        indexCount = 0;
    }
    if (const DrawHook hook = g_drawHook.load(std::memory_order_relaxed))
        hook(target, depth, state, primitive, vertices, count, indices, indexCount);
    else
        drawNow(target, depth, state, primitive, vertices, count, indices, indexCount);
}

} // namespace raster
