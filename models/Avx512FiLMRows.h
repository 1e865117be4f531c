#pragma once

// Loads and stores of a row's leftover 8 channels on 512-bit vectors, for the AVX-512 translation
// units only (it holds AVX-512 intrinsics; everything is internal to the including unit). Where a
// network's channels are not a multiple of 16 (24 channels), the last 8 channels of two
// consecutive rows share one vector: the first row's in the lower half, the second's in the upper.

#include <immintrin.h>

namespace avx512
{
namespace
{
    // Eight floats at p into both halves.
    inline __m512 twice (const float* p) noexcept
    {
        return _mm512_castpd_ps (_mm512_broadcast_f64x4 (_mm256_castps_pd (_mm256_loadu_ps (p))));
    }

    // Eight floats at low into the lower half, eight at high into the upper half.
    inline __m512 halves (const float* low, const float* high) noexcept
    {
        return _mm512_castpd_ps (_mm512_insertf64x4 (_mm512_castpd256_pd512 (_mm256_castps_pd (_mm256_loadu_ps (low))),
                                                     _mm256_castps_pd (_mm256_loadu_ps (high)), 1));
    }

    inline void storeHalves (float* low, float* high, __m512 v) noexcept
    {
        _mm256_storeu_ps (low, _mm512_castps512_ps256 (v));
        _mm256_storeu_ps (high, _mm256_castpd_ps (_mm512_extractf64x4_pd (_mm512_castps_pd (v), 1)));
    }
}
}
