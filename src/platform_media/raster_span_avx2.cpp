// The span fast path eight pixels at a time with AVX2, chosen at run time
// where the processor has it (the routines themselves are in raster_wide.h).
#include "platform_media/raster_detail.h"

#include <immintrin.h>

#include <algorithm>
#include <atomic>

namespace raster::detail {

namespace {

std::atomic<bool> g_avx2Allowed{true};
std::atomic<bool> g_queueAllowed{true};

bool processorHasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

} // namespace

} // namespace raster::detail

// Everything from here to the matching pop is compiled for AVX2 and is only
// reached through avx2Span(), after the processor check. It has internal
// linkage and calls only code defined above, so no AVX2 instruction can end
// up in a function shared with the rest of the program.
// clang ignores GCC's target pragma; its own attribute pragma gives every
// function of the region the same target.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

// For the helpers of the per-pixel loops, which must be inlined to keep
// their values in registers and their pipeline tests out of the loops.
#define kInline __attribute__((always_inline)) inline

#include "platform_media/raster_lanes8.h"
#include "platform_media/raster_wide.h"

#undef kInline

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

namespace raster::detail {

bool allowAvx2(bool allowed) { return g_avx2Allowed.exchange(allowed); }
bool allowFragmentQueue(bool allowed) { return g_queueAllowed.exchange(allowed); }
bool fragmentQueueAllowed() { return g_queueAllowed.load(std::memory_order_relaxed); }

SpanFn avx2Span(Pipeline& p, int32_t mip, bool linear, bool textured)
{
    if (!g_avx2Allowed.load(std::memory_order_relaxed) || !processorHasAvx2())
        return nullptr;
    const SpanFn span = chooseWideSpan(p, mip, linear, textured);
    if (span && textured && queueFits(p)) {
        p.rows = chooseRows(p, mip, linear);
        p.drain = chooseDrain(p, mip, linear);
    }
    return span;
}

} // namespace raster::detail
