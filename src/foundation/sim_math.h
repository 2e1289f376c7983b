// The simulation's transcendental functions. glibc picks different code for
// sinf, cosf, expf and every double function on processors with and without
// FMA, so their last bits differ between machines; SLEEF's consistent forms
// ("cinz": no FMA) give the same bits everywhere and in every vector width.
// Everything that feeds physics, track data, computer drivers, race logic or
// replays takes them from here. sqrtf and the basic operations are exact and
// need no wrapper.
//
// Every x86-64 processor has SSE2, and SLEEF's four-lane SSE2 form costs about
// half its portable scalar one for a single value, so one value goes through
// all four lanes (the same value in each: a lane's result is the scalar
// one's, tests/physics/sim_math_test.cpp compares them over a sweep of every
// float's bit patterns). sim_Sin4 and the like take four values in place, in
// one call; sim_Sin8, sim_Cos8, sim_Atan8 and sim_Exp8 take eight, in one call of SLEEF's AVX
// form where the processor has AVX (its lanes give the SSE2 form's bits: the
// consistent forms are the same in every vector width), else in two.
#pragma once
#include <cfloat>
#include <cmath>
#include <cstdint>

// The remainder of x / y as std::fmod gives it, bit for bit (the remainder
// is always exact, so any exact method gives the same float), without the
// library call: for a quotient below 2^24, in doubles, where the quotient's
// multiple of y and the difference are exact; the rounded quotient may be one
// too large in size, which one step back puts right. Anything else (a NaN, an
// infinity, y not a finite positive, a huge quotient) goes to the library.
inline float sim_Fmod(float x, float y)
{
    if (!(y > 0.0f && y <= FLT_MAX) || !(std::fabs(x) < 16777216.0f * y))
        return std::fmod(x, y);
    const double dx = x, dy = y;
    double r = dx - double(int64_t(dx / dy)) * dy;
    if (x >= 0.0f ? r < 0.0 : r > 0.0)
        r += x >= 0.0f ? dy : -dy;
    return r == 0.0 ? std::copysign(0.0f, x) : float(r);
}

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <sleef.h>

#if defined(__SSE2__)
#define SIM_MATH_1(name, vec)                                                                                          \
    inline float name(float x) { return _mm_cvtss_f32(vec(_mm_set1_ps(x))); }
#define SIM_MATH_2(name, vec)                                                                                          \
    inline float name(float a, float b) { return _mm_cvtss_f32(vec(_mm_set1_ps(a), _mm_set1_ps(b))); }
SIM_MATH_1(sim_Sin, Sleef_cinz_sinf4_u10sse2)
SIM_MATH_1(sim_Cos, Sleef_cinz_cosf4_u10sse2)
SIM_MATH_1(sim_Tan, Sleef_cinz_tanf4_u10sse2)
SIM_MATH_1(sim_Asin, Sleef_cinz_asinf4_u10sse2)
SIM_MATH_1(sim_Acos, Sleef_cinz_acosf4_u10sse2)
SIM_MATH_1(sim_Atan, Sleef_cinz_atanf4_u10sse2)
SIM_MATH_2(sim_Atan2, Sleef_cinz_atan2f4_u10sse2)
SIM_MATH_1(sim_Exp, Sleef_cinz_expf4_u10sse2)
SIM_MATH_1(sim_Log, Sleef_cinz_logf4_u10sse2)
SIM_MATH_2(sim_Pow, Sleef_cinz_powf4_u10sse2)
#define SIM_MATH_4(name, vec)                                                                                          \
    inline void name(float v[4]) { _mm_storeu_ps(v, vec(_mm_loadu_ps(v))); }
SIM_MATH_4(sim_Sin4, Sleef_cinz_sinf4_u10sse2)
SIM_MATH_4(sim_Cos4, Sleef_cinz_cosf4_u10sse2)
SIM_MATH_4(sim_Atan4, Sleef_cinz_atanf4_u10sse2)
SIM_MATH_4(sim_Exp4, Sleef_cinz_expf4_u10sse2)
#undef SIM_MATH_1
#undef SIM_MATH_2
#undef SIM_MATH_4
void sim_Sin8(float v[8]);
void sim_Cos8(float v[8]);
void sim_Atan8(float v[8]);
void sim_Exp8(float v[8]);
#else
inline float sim_Sin(float x) { return Sleef_cinz_sinf1_u10purec(x); }
inline float sim_Cos(float x) { return Sleef_cinz_cosf1_u10purec(x); }
inline float sim_Tan(float x) { return Sleef_cinz_tanf1_u10purec(x); }
inline float sim_Asin(float x) { return Sleef_cinz_asinf1_u10purec(x); }
inline float sim_Acos(float x) { return Sleef_cinz_acosf1_u10purec(x); }
inline float sim_Atan(float x) { return Sleef_cinz_atanf1_u10purec(x); }
inline float sim_Atan2(float y, float x) { return Sleef_cinz_atan2f1_u10purec(y, x); }
inline float sim_Exp(float x) { return Sleef_cinz_expf1_u10purec(x); }
inline float sim_Log(float x) { return Sleef_cinz_logf1_u10purec(x); }
inline float sim_Pow(float x, float y) { return Sleef_cinz_powf1_u10purec(x, y); }
#define SIM_MATH_4(name, one)                                                                                          \
    inline void name(float v[4])                                                                                       \
    {                                                                                                                  \
        for (int i = 0; i < 4; ++i)                                                                                    \
            v[i] = one(v[i]);                                                                                          \
    }
SIM_MATH_4(sim_Sin4, sim_Sin)
SIM_MATH_4(sim_Cos4, sim_Cos)
SIM_MATH_4(sim_Atan4, sim_Atan)
SIM_MATH_4(sim_Exp4, sim_Exp)
#undef SIM_MATH_4
#define SIM_MATH_8(name, four)                                                                                         \
    inline void name(float v[8])                                                                                       \
    {                                                                                                                  \
        four(v);                                                                                                       \
        four(v + 4);                                                                                                   \
    }
SIM_MATH_8(sim_Sin8, sim_Sin4)
SIM_MATH_8(sim_Cos8, sim_Cos4)
SIM_MATH_8(sim_Atan8, sim_Atan4)
SIM_MATH_8(sim_Exp8, sim_Exp4)
#undef SIM_MATH_8
#endif
