// Four floats worked side by side, a lane a wheel or a body point: every
// lane does exactly the operation the scalar code does, in the same order
// (add, subtract, multiply, divide and square root are exact per lane, and
// the baseline x86-64 set has no fused multiply-add to contract them into),
// so a lane's result has the scalar code's bits. Branches become both sides
// worked and a choice by mask; min4 and max4 pick as std::min and std::max
// do, NaNs and signed zeros included.
#pragma once
#include "scene/records.h"

#include <emmintrin.h>

struct F4 {
    __m128 v;
};
struct M4 {
    __m128 v;
};

inline F4 f4(float x) { return {_mm_set1_ps(x)}; }
inline F4 f4(float a, float b, float c, float d) { return {_mm_setr_ps(a, b, c, d)}; }
inline F4 load4(const float* p) { return {_mm_loadu_ps(p)}; }
inline void store4(float* p, F4 a) { _mm_storeu_ps(p, a.v); }

inline F4 operator+(F4 a, F4 b) { return {_mm_add_ps(a.v, b.v)}; }
inline F4 operator-(F4 a, F4 b) { return {_mm_sub_ps(a.v, b.v)}; }
inline F4 operator*(F4 a, F4 b) { return {_mm_mul_ps(a.v, b.v)}; }
inline F4 operator/(F4 a, F4 b) { return {_mm_div_ps(a.v, b.v)}; }
inline F4 operator-(F4 a) { return {_mm_xor_ps(a.v, _mm_set1_ps(-0.0f))}; }
inline F4 abs4(F4 a) { return {_mm_andnot_ps(_mm_set1_ps(-0.0f), a.v)}; }
inline F4 sqrt4(F4 a) { return {_mm_sqrt_ps(a.v)}; }
// std::min(a, b) is b < a ? b : a, which minps(b, a) gives; max likewise.
inline F4 min4(F4 a, F4 b) { return {_mm_min_ps(b.v, a.v)}; }
inline F4 max4(F4 a, F4 b) { return {_mm_max_ps(b.v, a.v)}; }

inline M4 operator<(F4 a, F4 b) { return {_mm_cmplt_ps(a.v, b.v)}; }
inline M4 operator<=(F4 a, F4 b) { return {_mm_cmple_ps(a.v, b.v)}; }
inline M4 operator>(F4 a, F4 b) { return {_mm_cmpgt_ps(a.v, b.v)}; }
inline M4 operator>=(F4 a, F4 b) { return {_mm_cmpge_ps(a.v, b.v)}; }
inline M4 operator==(F4 a, F4 b) { return {_mm_cmpeq_ps(a.v, b.v)}; }
inline M4 operator!=(F4 a, F4 b) { return {_mm_cmpneq_ps(a.v, b.v)}; }
inline M4 operator&&(M4 a, M4 b) { return {_mm_and_ps(a.v, b.v)}; }
inline M4 operator||(M4 a, M4 b) { return {_mm_or_ps(a.v, b.v)}; }
inline M4 operator!(M4 a) { return {_mm_xor_ps(a.v, _mm_castsi128_ps(_mm_set1_epi32(-1)))}; }
// Lane i set from bit i of a mask.
inline M4 m4(unsigned bits)
{
    return {
        _mm_castsi128_ps(_mm_setr_epi32(bits & 1 ? -1 : 0, bits & 2 ? -1 : 0, bits & 4 ? -1 : 0, bits & 8 ? -1 : 0))};
}
inline unsigned bits4(M4 m) { return unsigned(_mm_movemask_ps(m.v)); }
// Coordinate k of up to four points side by side; lanes past the last of
// them (left counts the points from p on) read 0.
inline F4 pointLanes4(const float (*p)[3], unsigned left, int k)
{
    return f4(p[0][k], left > 1 ? p[1][k] : 0.0f, left > 2 ? p[2][k] : 0.0f, left > 3 ? p[3][k] : 0.0f);
}
// Lane i from field(items[i]): four records (the wheels) side by side.
template <typename T, typename Field>
F4 lanes4(const T* items, Field field)
{
    return f4(field(items[0]), field(items[1]), field(items[2]), field(items[3]));
}

// m ? a : b, lane by lane.
inline F4 select(M4 m, F4 a, F4 b) { return {_mm_or_ps(_mm_and_ps(m.v, a.v), _mm_andnot_ps(m.v, b.v))}; }
// As std::clamp: v < lo ? lo : hi < v ? hi : v.
inline F4 clamp4(F4 v, F4 lo, F4 hi) { return select(v < lo, lo, select(hi < v, hi, v)); }

// A vector's coordinate k in the world from its body-axes lanes (x, y, z),
// and coordinate k in m's axes of a world vector, each summed as the scalar
// transforms do: the axes' k-th components times the lanes, and the lanes'
// dot with axis k.
inline float axisComponent(const GE_VECTOR& a, int k) { return k == 0 ? a.x : k == 1 ? a.y : a.z; }
inline F4 toWorld4(const TMAT3& m, int k, F4 x, F4 y, F4 z)
{
    return f4(axisComponent(m.xAxis, k)) * x + f4(axisComponent(m.yAxis, k)) * y + f4(axisComponent(m.zAxis, k)) * z;
}
inline F4 toBody4(const TMAT3& m, int k, F4 x, F4 y, F4 z)
{
    const GE_VECTOR& a = k == 0 ? m.xAxis : k == 1 ? m.yAxis : m.zAxis;
    return x * f4(a.x) + y * f4(a.y) + z * f4(a.z);
}
