// The operations of the wide span routines (raster_wide.h) on eight lanes,
// for a source file that has opened AVX2's target options (or a wider set)
// and defined kInline.
#pragma once

#include <immintrin.h>

#include <cstring>
#include <utility>

namespace raster::detail {

namespace {

// For each set of lanes (a bit each), the indices of those lanes in order,
// a byte each: packs the passing fragments of eight.
struct Compaction {
    uint64_t lanes[256];
    constexpr Compaction() : lanes()
    {
        for (int32_t m = 0; m < 256; ++m) {
            int32_t n = 0;
            for (int32_t i = 0; i < 8; ++i)
                if (m >> i & 1)
                    lanes[m] |= static_cast<uint64_t>(i) << (8 * n++);
        }
    }
};
constexpr Compaction kCompaction;

constexpr int32_t kLanes = 8, kLaneShift = 3;
using Vi = __m256i;
using Vf = __m256;
using Vh = __m128i; // eight 16-bit values

kInline Vi iset(int32_t v) { return _mm256_set1_epi32(v); }
kInline Vi zeroi() { return _mm256_setzero_si256(); }
kInline Vf fset(float v) { return _mm256_set1_ps(v); }
kInline Vf zerof() { return _mm256_setzero_ps(); }
kInline Vi laneIndex() { return _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7); }
kInline Vf laneFloats() { return _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7); }
kInline uint32_t bitsOf(Vi m) { return static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(m))); }
kInline Vi add(Vi a, Vi b) { return _mm256_add_epi32(a, b); }
kInline Vi sub(Vi a, Vi b) { return _mm256_sub_epi32(a, b); }
kInline Vi band(Vi a, Vi b) { return _mm256_and_si256(a, b); }
kInline Vi bor(Vi a, Vi b) { return _mm256_or_si256(a, b); }
kInline Vi bandNot(Vi notThis, Vi b) { return _mm256_andnot_si256(notThis, b); }
kInline Vi mullo32(Vi a, Vi b) { return _mm256_mullo_epi32(a, b); }
kInline Vi min32(Vi a, Vi b) { return _mm256_min_epi32(a, b); }
kInline Vi max32(Vi a, Vi b) { return _mm256_max_epi32(a, b); }
kInline Vi cmpgt32(Vi a, Vi b) { return _mm256_cmpgt_epi32(a, b); }
kInline Vi cmpeq32(Vi a, Vi b) { return _mm256_cmpeq_epi32(a, b); }
kInline Vi srli32(Vi a, int n) { return _mm256_srli_epi32(a, n); }
kInline Vi slli32(Vi a, int n) { return _mm256_slli_epi32(a, n); }
kInline Vi srai32(Vi a, int n) { return _mm256_srai_epi32(a, n); }
kInline Vi srav32(Vi a, Vi n) { return _mm256_srav_epi32(a, n); }
kInline Vi srlv32(Vi a, Vi n) { return _mm256_srlv_epi32(a, n); }
kInline Vi sllv32(Vi a, Vi n) { return _mm256_sllv_epi32(a, n); }
kInline Vi set16(int16_t v) { return _mm256_set1_epi16(v); }
kInline Vi add16(Vi a, Vi b) { return _mm256_add_epi16(a, b); }
kInline Vi sub16(Vi a, Vi b) { return _mm256_sub_epi16(a, b); }
kInline Vi mullo16(Vi a, Vi b) { return _mm256_mullo_epi16(a, b); }
kInline Vi mulhiu16(Vi a, Vi b) { return _mm256_mulhi_epu16(a, b); }
kInline Vi srli16(Vi a, int n) { return _mm256_srli_epi16(a, n); }
kInline Vi min16(Vi a, Vi b) { return _mm256_min_epi16(a, b); }
kInline Vi max16(Vi a, Vi b) { return _mm256_max_epi16(a, b); }
kInline Vi minu16(Vi a, Vi b) { return _mm256_min_epu16(a, b); }
kInline Vf fadd(Vf a, Vf b) { return _mm256_add_ps(a, b); }
kInline Vf fsub(Vf a, Vf b) { return _mm256_sub_ps(a, b); }
kInline Vf fmul(Vf a, Vf b) { return _mm256_mul_ps(a, b); }
kInline Vf fdiv(Vf a, Vf b) { return _mm256_div_ps(a, b); }
kInline Vf fmin(Vf a, Vf b) { return _mm256_min_ps(a, b); }
kInline Vf fmax(Vf a, Vf b) { return _mm256_max_ps(a, b); }
kInline Vf floorf(Vf a) { return _mm256_floor_ps(a); }
kInline Vi truncate(Vf a) { return _mm256_cvttps_epi32(a); }
kInline Vi floatBits(Vf a) { return _mm256_castps_si256(a); }
kInline Vf loadf(const float* at) { return _mm256_load_ps(at); }
kInline Vi loadi(const int32_t* at) { return _mm256_load_si256(reinterpret_cast<const Vi*>(at)); }
kInline void storef(float* at, Vf v) { _mm256_store_ps(at, v); }
kInline void storei(int32_t* at, Vi v) { _mm256_store_si256(reinterpret_cast<Vi*>(at), v); }
kInline void storeuf(float* at, Vf v) { _mm256_storeu_ps(at, v); }
kInline void storeui(int32_t* at, Vi v) { _mm256_storeu_si256(reinterpret_cast<Vi*>(at), v); }

// quantiseDepth()'s 24-bit scaling, in double as there (with AVX-512 all
// eight in one register).
kInline Vi quantise24(Vf c)
{
#ifdef RASTER_LANES8_AVX512
    const __m512d d = _mm512_cvtps_pd(c);
    return _mm512_cvttpd_epi32(_mm512_add_pd(_mm512_mul_pd(d, _mm512_set1_pd(16777215.0)), _mm512_set1_pd(0.5)));
#else
    const __m256d scale = _mm256_set1_pd(16777215.0), half = _mm256_set1_pd(0.5);
    const __m128i lo =
        _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_mul_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(c)), scale), half));
    const __m128i hi =
        _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_mul_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(c, 1)), scale), half));
    return _mm256_set_m128i(hi, lo);
#endif
}

// Where each lane's level starts in the block that holds every level.
kInline Vi levelStart(const int32_t* offsets, Vi level)
{
    // Up to sixteen levels: the permutes read the low three bits.
    const Vi low = _mm256_permutevar8x32_epi32(_mm256_load_si256(reinterpret_cast<const Vi*>(offsets)), level);
    const Vi high = _mm256_permutevar8x32_epi32(_mm256_load_si256(reinterpret_cast<const Vi*>(offsets + 8)), level);
    return _mm256_blendv_epi8(low, high, _mm256_cmpgt_epi32(level, iset(7)));
}
kInline Vi gather(const int32_t* base, Vi index) { return _mm256_i32gather_epi32(base, index, 4); }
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
    alignas(32) int32_t at[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), index);
    auto pairs = [&](int k, int l) {
        const __m128i low = _mm_insert_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(base + at[k])),
                                             unaligned64(base + at[k + 1]), 1);
        const __m128i high = _mm_insert_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(base + at[l])),
                                              unaligned64(base + at[l + 1]), 1);
        return _mm256_castsi256_ps(_mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1));
    };
    // Lanes 0, 1, 4, 5 in the first half and 2, 3, 6, 7 in the second
    // bring the pairs' halves into lane order with one shuffle each.
    const __m256 a = pairs(0, 4), b = pairs(2, 6);
    first = _mm256_castps_si256(_mm256_shuffle_ps(a, b, 0x88));
    second = _mm256_castps_si256(_mm256_shuffle_ps(a, b, 0xDD));
}
// The 32-bit values at byte offsets from base in the live lanes, 0 in the rest.
kInline Vi gatherBytes(const uint8_t* base, Vi offsets, Vi live)
{
    return _mm256_mask_i32gather_epi32(zeroi(), reinterpret_cast<const int*>(base), offsets, live, 1);
}
kInline Vi loadMasked(const uint8_t* at, Vi live)
{
    return _mm256_maskload_epi32(reinterpret_cast<const int*>(at), live);
}
kInline void storeMasked(uint8_t* at, Vi live, Vi v) { _mm256_maskstore_epi32(reinterpret_cast<int*>(at), live, v); }
// Eight 32-bit pixels in a row, or eight 16-bit ones.
kInline Vi loadRun(const uint8_t* at) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)); }
kInline void storeRun(uint8_t* at, Vi v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), v); }
kInline Vh loadRun16(const uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }
kInline void storeRun16(uint8_t* at, Vh v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(at), v); }

// Eight 16-bit values of a span, of which count may be read and written
// (the caller passes 8 whenever all eight are inside the clip rectangle,
// which saves a detour through memory for most short spans). With AVX-512
// the reads and writes are masked instead.
#ifdef RASTER_LANES8_AVX512
kInline __mmask8 firstLanes(int32_t count) { return static_cast<__mmask8>((1u << count) - 1u); }
#endif
kInline Vh load16(const uint8_t* at, int32_t count)
{
    if (count == 8)
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
#ifdef RASTER_LANES8_AVX512
    return _mm_maskz_loadu_epi16(firstLanes(count), at);
#else
    alignas(16) uint16_t part[8] = {};
    std::memcpy(part, at, static_cast<size_t>(count) * 2);
    return _mm_load_si128(reinterpret_cast<const __m128i*>(part));
#endif
}
// Writes the live lanes of the first count; old is what load16() read
// there, written back in the other lanes.
kInline void storeLive16(uint8_t* at, int32_t count, Vh v, Vh old, Vi live)
{
#ifdef RASTER_LANES8_AVX512
    (void)old;
    _mm_mask_storeu_epi16(at, _mm256_movepi32_mask(live) & firstLanes(count), v);
#else
    v = _mm_blendv_epi8(old, v, _mm_packs_epi32(_mm256_castsi256_si128(live), _mm256_extracti128_si256(live, 1)));
    if (count == 8) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at), v);
        return;
    }
    alignas(16) uint16_t part[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(part), v);
    std::memcpy(at, part, static_cast<size_t>(count) * 2);
#endif
}
kInline Vh narrow16(Vi v) { return _mm_packus_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1)); }
kInline Vi widen16(Vh v) { return _mm256_cvtepu16_epi32(v); }
// Writes the 16-bit values of the given lanes at their byte offsets.
kInline void scatter16(uint8_t* pixels, const int32_t* offset, Vh packed, uint32_t lanes)
{
    if (lanes == 0xFF) {
        // Each pixel straight from its lane of the register.
        auto put = [&](auto i) {
            const uint16_t v = static_cast<uint16_t>(_mm_extract_epi16(packed, decltype(i)::value));
            std::memcpy(pixels + offset[decltype(i)::value], &v, 2);
        };
        [&]<int... I>(std::integer_sequence<int, I...>) { (put(std::integral_constant<int, I>{}), ...); }
        (std::make_integer_sequence<int, 8>{});
        return;
    }
    alignas(16) uint16_t out[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(out), packed);
    for (uint32_t m = lanes; m != 0; m &= m - 1) {
        const int32_t i = __builtin_ctz(m);
        std::memcpy(pixels + offset[i], &out[i], 2);
    }
}

// The passing lanes of a group in order, for the queue.
using Order = Vi;
kInline Order orderOf(uint32_t lanes)
{
    return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&kCompaction.lanes[lanes])));
}
kInline Vi compact(Vi v, Order order) { return _mm256_permutevar8x32_epi32(v, order); }
kInline Vf compactf(Vf v, Order order) { return _mm256_permutevar8x32_ps(v, order); }

} // namespace

} // namespace raster::detail
