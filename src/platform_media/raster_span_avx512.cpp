// The span fast path sixteen pixels at a time with AVX-512, chosen at run
// time where the processor has it (the routines themselves are in
// raster_wide.h). Comparisons keep giving lanes of all ones or zeros, as in
// the eight-pixel build, so that both share every routine.
#include "platform_media/raster_detail.h"

#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace raster::detail {

namespace {

std::atomic<bool> g_avx512Allowed{true};

bool processorHasAvx512()
{
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                            __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq") &&
                            __builtin_cpu_supports("avx2");
    return has;
}

} // namespace

} // namespace raster::detail

// Compiled for AVX-512 and only reached through avx512Span(), after the
// processor check; internal linkage, as in the AVX2 file.
// clang ignores GCC's target pragma; its own attribute pragma gives every
// function of the region the same target.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,avx512f,avx512bw,avx512vl,avx512dq"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,avx512f,avx512bw,avx512vl,avx512dq")
#endif
// GCC 12's AVX-512 headers start many intrinsics from an undefined vector,
// which this warning takes for an uninitialised read once inlined.
#pragma GCC diagnostic push
#ifdef __clang__
// Helpers of the shared lane code that this width's paths do not call.
#pragma clang diagnostic ignored "-Wunneeded-internal-declaration"
#else
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#define kInline __attribute__((always_inline)) inline

namespace raster::detail {

namespace {

constexpr int32_t kLanes = 16, kLaneShift = 4;
using Vi = __m512i;
using Vf = __m512;
using Vh = __m256i; // sixteen 16-bit values
using Mask = __mmask16;

kInline Mask maskOf(Vi m) { return _mm512_movepi32_mask(m); }
kInline Vi lanesOf(Mask m) { return _mm512_movm_epi32(m); }

kInline Vi iset(int32_t v) { return _mm512_set1_epi32(v); }
kInline Vi zeroi() { return _mm512_setzero_si512(); }
kInline Vf fset(float v) { return _mm512_set1_ps(v); }
kInline Vf zerof() { return _mm512_setzero_ps(); }
kInline Vi laneIndex() { return _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15); }
kInline Vf laneFloats() { return _mm512_setr_ps(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15); }
kInline uint32_t bitsOf(Vi m) { return maskOf(m); }
kInline Vi add(Vi a, Vi b) { return _mm512_add_epi32(a, b); }
kInline Vi sub(Vi a, Vi b) { return _mm512_sub_epi32(a, b); }
kInline Vi band(Vi a, Vi b) { return _mm512_and_si512(a, b); }
kInline Vi bor(Vi a, Vi b) { return _mm512_or_si512(a, b); }
kInline Vi bandNot(Vi notThis, Vi b) { return _mm512_andnot_si512(notThis, b); }
kInline Vi mullo32(Vi a, Vi b) { return _mm512_mullo_epi32(a, b); }
kInline Vi min32(Vi a, Vi b) { return _mm512_min_epi32(a, b); }
kInline Vi max32(Vi a, Vi b) { return _mm512_max_epi32(a, b); }
kInline Vi cmpgt32(Vi a, Vi b) { return lanesOf(_mm512_cmpgt_epi32_mask(a, b)); }
kInline Vi cmpeq32(Vi a, Vi b) { return lanesOf(_mm512_cmpeq_epi32_mask(a, b)); }
kInline Vi srli32(Vi a, int n) { return _mm512_srli_epi32(a, n); }
kInline Vi slli32(Vi a, int n) { return _mm512_slli_epi32(a, n); }
kInline Vi srai32(Vi a, int n) { return _mm512_srai_epi32(a, n); }
kInline Vi srav32(Vi a, Vi n) { return _mm512_srav_epi32(a, n); }
kInline Vi srlv32(Vi a, Vi n) { return _mm512_srlv_epi32(a, n); }
kInline Vi sllv32(Vi a, Vi n) { return _mm512_sllv_epi32(a, n); }
kInline Vi set16(int16_t v) { return _mm512_set1_epi16(v); }
kInline Vi add16(Vi a, Vi b) { return _mm512_add_epi16(a, b); }
kInline Vi sub16(Vi a, Vi b) { return _mm512_sub_epi16(a, b); }
kInline Vi mullo16(Vi a, Vi b) { return _mm512_mullo_epi16(a, b); }
kInline Vi mulhiu16(Vi a, Vi b) { return _mm512_mulhi_epu16(a, b); }
kInline Vi srli16(Vi a, int n) { return _mm512_srli_epi16(a, n); }
kInline Vi min16(Vi a, Vi b) { return _mm512_min_epi16(a, b); }
kInline Vi max16(Vi a, Vi b) { return _mm512_max_epi16(a, b); }
kInline Vi minu16(Vi a, Vi b) { return _mm512_min_epu16(a, b); }
kInline Vf fadd(Vf a, Vf b) { return _mm512_add_ps(a, b); }
kInline Vf fsub(Vf a, Vf b) { return _mm512_sub_ps(a, b); }
kInline Vf fmul(Vf a, Vf b) { return _mm512_mul_ps(a, b); }
kInline Vf fdiv(Vf a, Vf b) { return _mm512_div_ps(a, b); }
kInline Vf fmin(Vf a, Vf b) { return _mm512_min_ps(a, b); }
kInline Vf fmax(Vf a, Vf b) { return _mm512_max_ps(a, b); }
kInline Vf floorf(Vf a) { return _mm512_roundscale_ps(a, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC); }
kInline Vi truncate(Vf a) { return _mm512_cvttps_epi32(a); }
kInline Vi floatBits(Vf a) { return _mm512_castps_si512(a); }
kInline Vf loadf(const float* at) { return _mm512_loadu_ps(at); }
kInline Vi loadi(const int32_t* at) { return _mm512_loadu_si512(at); }
kInline void storef(float* at, Vf v) { _mm512_storeu_ps(at, v); }
kInline void storei(int32_t* at, Vi v) { _mm512_storeu_si512(at, v); }
kInline void storeuf(float* at, Vf v) { _mm512_storeu_ps(at, v); }
kInline void storeui(int32_t* at, Vi v) { _mm512_storeu_si512(at, v); }

// quantiseDepth()'s 24-bit scaling, in double as there.
kInline Vi quantise24(Vf c)
{
    const __m512d scale = _mm512_set1_pd(16777215.0), half = _mm512_set1_pd(0.5);
    const __m256 low = _mm512_castps512_ps256(c);
    const __m256 high = _mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(c), 1));
    const __m256i lo = _mm512_cvttpd_epi32(_mm512_add_pd(_mm512_mul_pd(_mm512_cvtps_pd(low), scale), half));
    const __m256i hi = _mm512_cvttpd_epi32(_mm512_add_pd(_mm512_mul_pd(_mm512_cvtps_pd(high), scale), half));
    return _mm512_inserti64x4(_mm512_castsi256_si512(lo), hi, 1);
}

// Where each lane's level starts in the block that holds every level (up
// to sixteen levels, one permute).
kInline Vi levelStart(const int32_t* offsets, Vi level)
{
    return _mm512_permutexvar_epi32(level, _mm512_loadu_si512(offsets));
}
kInline Vi gather(const int32_t* base, Vi index)
{
    const __m256i lo = _mm256_i32gather_epi32(base, _mm512_castsi512_si256(index), 4);
    const __m256i hi = _mm256_i32gather_epi32(base, _mm512_extracti64x4_epi64(index, 1), 4);
    return _mm512_inserti64x4(_mm512_castsi256_si512(lo), hi, 1);
}
kInline long long unaligned64(const int32_t* at)
{
    long long v;
    std::memcpy(&v, at, 8);
    return v;
}
// The texels at index and index + 1, fetched as pairs: a load of each pair
// rather than the gather instruction, which some processors (AMD's) run
// as a microcoded loop that costs more than the loads.
kInline void gatherPairs(const int32_t* base, Vi index, Vi& first, Vi& second)
{
    alignas(64) int32_t at[16];
    _mm512_store_si512(at, index);
    auto pair = [&](int k) {
        return _mm_insert_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(base + at[k])),
                                unaligned64(base + at[k + 1]), 1);
    };
    auto four = [&](int k) { return _mm256_inserti128_si256(_mm256_castsi128_si256(pair(k)), pair(k + 2), 1); };
    auto eight = [&](int k) { return _mm512_inserti64x4(_mm512_castsi256_si512(four(k)), four(k + 4), 1); };
    const Vi low = eight(0), high = eight(8);
    const Vi even = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
    first = _mm512_permutex2var_epi32(low, even, high);
    second = _mm512_permutex2var_epi32(low, add(even, iset(1)), high);
}
// The 32-bit values at byte offsets from base in the live lanes, 0 in the rest.
kInline Vi gatherBytes(const uint8_t* base, Vi offsets, Vi live)
{
    return _mm512_mask_i32gather_epi32(zeroi(), maskOf(live), offsets, base, 1);
}
kInline Vi loadMasked(const uint8_t* at, Vi live) { return _mm512_maskz_loadu_epi32(maskOf(live), at); }
kInline void storeMasked(uint8_t* at, Vi live, Vi v) { _mm512_mask_storeu_epi32(at, maskOf(live), v); }
// Sixteen 32-bit pixels in a row, or sixteen 16-bit ones.
kInline Vi loadRun(const uint8_t* at) { return _mm512_loadu_si512(at); }
kInline void storeRun(uint8_t* at, Vi v) { _mm512_storeu_si512(at, v); }
kInline Vh loadRun16(const uint8_t* at) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)); }
kInline void storeRun16(uint8_t* at, Vh v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), v); }

// Sixteen 16-bit values of a span, of which count may be read and written;
// masked, the others are not touched.
kInline __mmask16 firstLanes(int32_t count) { return static_cast<__mmask16>((1u << count) - 1u); }
kInline Vh load16(const uint8_t* at, int32_t count)
{
    if (count == 16)
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    return _mm256_maskz_loadu_epi16(firstLanes(count), at);
}
// Writes the live lanes of the first count (old, what was read there,
// is not needed).
kInline void storeLive16(uint8_t* at, int32_t count, Vh v, Vh /*old*/, Vi live)
{
    _mm256_mask_storeu_epi16(at, maskOf(live) & firstLanes(count), v);
}
// As packus: negative values to 0, above 65535 to 65535.
kInline Vh narrow16(Vi v) { return _mm512_cvtusepi32_epi16(_mm512_max_epi32(v, zeroi())); }
kInline Vi widen16(Vh v) { return _mm512_cvtepu16_epi32(v); }
// Writes the 16-bit values of the given lanes at their byte offsets.
kInline void scatter16(uint8_t* pixels, const int32_t* offset, Vh packed, uint32_t lanes)
{
    alignas(32) uint16_t out[16];
    _mm256_store_si256(reinterpret_cast<__m256i*>(out), packed);
    if (lanes == 0xFFFF) {
        // No branch per pixel for a full group.
#pragma GCC unroll 16
        for (int32_t i = 0; i < 16; ++i)
            std::memcpy(pixels + offset[i], &out[i], 2);
        return;
    }
    for (uint32_t m = lanes; m != 0; m &= m - 1) {
        const int32_t i = __builtin_ctz(m);
        std::memcpy(pixels + offset[i], &out[i], 2);
    }
}

// The passing lanes of a group, packed to the front for the queue.
using Order = Mask;
kInline Order orderOf(uint32_t lanes) { return static_cast<Mask>(lanes); }
kInline Vi compact(Vi v, Order order) { return _mm512_maskz_compress_epi32(order, v); }
kInline Vf compactf(Vf v, Order order) { return _mm512_maskz_compress_ps(order, v); }

} // namespace

} // namespace raster::detail

#include "platform_media/raster_wide.h"

#undef kInline

#pragma GCC diagnostic pop
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

namespace raster::detail {

bool allowAvx512(bool allowed) { return g_avx512Allowed.exchange(allowed); }

SpanFn avx512Span(Pipeline& p, int32_t mip, bool linear, bool textured)
{
    if (!g_avx512Allowed.load(std::memory_order_relaxed) || !processorHasAvx512())
        return nullptr;
    const SpanFn span = chooseWideSpan(p, mip, linear, textured);
    if (span && textured && queueFits(p)) {
        // Rows are mostly shorter than sixteen pixels: their depth test goes
        // eight pixels at a time, and the queue is shaded sixteen at a time.
        p.drain = chooseDrain(p, mip, linear);
        p.rows = eightLaneRows(p, mip, linear);
    }
    return span;
}

} // namespace raster::detail
