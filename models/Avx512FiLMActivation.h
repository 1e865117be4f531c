#pragma once

// The FiLMHybrid activation on 512-bit vectors, for the AVX-512 translation units only (it holds
// AVX-512 intrinsics; everything is internal to the including unit).

#include <immintrin.h>

namespace avx512
{
namespace
{
    inline __m512 splat (float v) noexcept { return _mm512_set1_ps (v); }

    // Eigen's generic_fast_tanh_float as compiled with FMA: clamp to +-7.99881172, a rational
    // function of degree 13 over 6, and the input itself below 0.0004 in magnitude.
    inline __m512 fastTanh (__m512 a) noexcept
    {
        const __m512 x = _mm512_max_ps (splat (-7.99881172180175781f), _mm512_min_ps (splat (7.99881172180175781f), a));
        const __m512 magnitude = _mm512_castsi512_ps (_mm512_and_si512 (_mm512_castps_si512 (a), _mm512_set1_epi32 (0x7fffffff)));
        const __mmask16 tiny = _mm512_cmp_ps_mask (magnitude, splat (0.0004f), _CMP_LT_OQ);

        const __m512 x2 = _mm512_mul_ps (x, x);
        __m512 p = _mm512_fmadd_ps (x2, splat (-2.76076847742355e-16f), splat (2.00018790482477e-13f));
        p = _mm512_fmadd_ps (x2, p, splat (-8.60467152213735e-11f));
        p = _mm512_fmadd_ps (x2, p, splat (5.12229709037114e-08f));
        p = _mm512_fmadd_ps (x2, p, splat (1.48572235717979e-05f));
        p = _mm512_fmadd_ps (x2, p, splat (6.37261928875436e-04f));
        p = _mm512_fmadd_ps (x2, p, splat (4.89352455891786e-03f));
        p = _mm512_mul_ps (x, p);

        __m512 q = _mm512_fmadd_ps (x2, splat (1.19825839466702e-06f), splat (1.18534705686654e-04f));
        q = _mm512_fmadd_ps (x2, q, splat (2.26843463243900e-03f));
        q = _mm512_fmadd_ps (x2, q, splat (4.89352518554385e-03f));

        return _mm512_mask_blend_ps (tiny, _mm512_div_ps (p, q), x);
    }

    // tanh ((conv + bias) x gamma + beta), each step rounded on its own.
    inline __m512 activate (__m512 conv, __m512 bias, __m512 gamma, __m512 beta) noexcept
    {
        return fastTanh (_mm512_add_ps (_mm512_mul_ps (_mm512_add_ps (conv, bias), gamma), beta));
    }
}
}
