#include "foundation/sim_math.h"

#if defined(__SSE2__)
#include <immintrin.h>

// SLEEF declares its AVX forms only to code built for AVX; the rest of the
// program is built for every x86-64 processor, so only these calls take AVX,
// and only once the processor is known to have it.
extern "C" {
__attribute__((target("avx"))) __m256 Sleef_cinz_sinf8_u10avx(__m256);
__attribute__((target("avx"))) __m256 Sleef_cinz_cosf8_u10avx(__m256);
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

// Eight values in one AVX call: built for AVX, called only where it is.
template <__m256 (*avx)(__m256)>
__attribute__((target("avx"))) void avx8(float v[8])
{
    _mm256_storeu_ps(v, avx(_mm256_loadu_ps(v)));
}

// Eight values in one AVX call, or in two of the SSE2 form (built for every
// processor: none of it may take AVX).
template <void (*avx)(float*), void (*four)(float*)>
void eight(float v[8])
{
    if (g_avx) {
        avx(v);
        return;
    }
    four(v);
    four(v + 4);
}

} // namespace

void sim_Sin8(float v[8]) { eight<avx8<Sleef_cinz_sinf8_u10avx>, sim_Sin4>(v); }
void sim_Cos8(float v[8]) { eight<avx8<Sleef_cinz_cosf8_u10avx>, sim_Cos4>(v); }
void sim_Atan8(float v[8]) { eight<avx8<Sleef_cinz_atanf8_u10avx>, sim_Atan4>(v); }
void sim_Exp8(float v[8]) { eight<avx8<Sleef_cinz_expf8_u10avx>, sim_Exp4>(v); }
#endif
