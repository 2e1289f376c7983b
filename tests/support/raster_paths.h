// The rasterizer's vector paths, for tests that hold them to each other.
#pragma once
#include "platform_media/raster_detail.h"

#include <vector>

// Which vector routines the rasterizer may use while it lives.
class UsePaths {
public:
    UsePaths(bool avx2, bool avx512)
        : m_avx2(raster::detail::allowAvx2(avx2)), m_avx512(raster::detail::allowAvx512(avx512))
    {
    }
    ~UsePaths()
    {
        raster::detail::allowAvx2(m_avx2);
        raster::detail::allowAvx512(m_avx512);
    }
    UsePaths(const UsePaths&) = delete;
    UsePaths& operator=(const UsePaths&) = delete;

private:
    bool m_avx2, m_avx512;
};

struct RasterPath {
    const char* name;
    bool avx2, avx512;
};

// The paths this processor has: the portable one, then eight lanes (AVX2)
// and sixteen (AVX-512 F, BW, VL and DQ) where it has them.
inline std::vector<RasterPath> rasterPaths()
{
    std::vector<RasterPath> paths{{"portable", false, false}};
    if (__builtin_cpu_supports("avx2"))
        paths.push_back({"AVX2", true, false});
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
        __builtin_cpu_supports("avx512dq"))
        paths.push_back({"AVX-512", true, true});
    return paths;
}
