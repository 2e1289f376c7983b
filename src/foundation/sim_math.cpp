#include "foundation/sim_math.h"

#if defined(__SSE2__)
#include <immintrin.h>

// SLEEF declares its AVX forms only to code built for AVX; the rest of the
// program is built for every x86-64 processor, so only these calls take AVX,
// and only once the processor is known to have it.
extern "C" {
__attribute__((target("avx"))) __m256 Sleef_cinz_atanf8_u10avx(__m256);
__attribute__((target("avx"))) __m256 Sleef_cinz_expf8_u10avx(__m256);
}

namespace {

// Asked while the program's objects are made: the processor's description
// may not be read yet, so it is read here first.
const bool g_avx = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") != 0;
}();

__attribute__((target("avx"))) void atan8Avx(float v[8])
{
    _mm256_storeu_ps(v, Sleef_cinz_atanf8_u10avx(_mm256_loadu_ps(v)));
}

__attribute__((target("avx"))) void exp8Avx(float v[8])
{
    _mm256_storeu_ps(v, Sleef_cinz_expf8_u10avx(_mm256_loadu_ps(v)));
}

} // namespace

void sim_Atan8(float v[8])
{
    if (g_avx) {
        atan8Avx(v);
        return;
    }
    sim_Atan4(v);
    sim_Atan4(v + 4);
}

void sim_Exp8(float v[8])
{
    if (g_avx) {
        exp8Avx(v);
        return;
    }
    sim_Exp4(v);
    sim_Exp4(v + 4);
}
#endif
