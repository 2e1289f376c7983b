// The eight-lane routines again, compiled for AVX-512 (which gives them
// twice the registers): the sixteen-lane path walks a triangle's rows with
// these, as most rows are shorter than sixteen pixels, and shades the
// queue sixteen at a time.
#include "platform_media/raster_detail.h"

// clang ignores GCC's target pragma; its own attribute pragma gives every
// function of the region the same target.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,avx512f,avx512bw,avx512vl,avx512dq"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,avx512f,avx512bw,avx512vl,avx512dq")
#endif
#pragma GCC diagnostic push
#ifndef __clang__
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#define kInline __attribute__((always_inline)) inline

#define RASTER_LANES8_AVX512 1
#include "platform_media/raster_lanes8.h"
#include "platform_media/raster_wide.h"

#undef kInline

#pragma GCC diagnostic pop
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

namespace raster::detail {

// Only called from avx512Span(), after its processor check.
RowsFn eightLaneRows(const Pipeline& p, int32_t mip, bool linear) { return chooseRows(p, mip, linear); }

} // namespace raster::detail
