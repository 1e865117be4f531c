// The first layer of the 16- and 24-channel FiLMHybrid networks on 512-bit vectors (see
// models/Avx512FiLMKernels.h). Compiled with AVX-512 enabled, like FiLMKernels_avx512.cpp, and for
// the same reason everything but the exported functions has internal linkage.
//
// A row's channels fill a vector 16 at a time, as in the hidden layers; the leftover 8 channels of
// a 24-channel row share a vector with the next row's. Every value goes through the model's own
// operations in its order (a multiply, then five fused multiply-adds over the taps; bias, gamma and
// beta unfused; Eigen's fast tanh; the residual projection's two products summed, then its bias),
// so the results are the same bit for bit.

#include "models/Avx512FiLMActivation.h"
#include "models/Avx512FiLMKernels.h"
#include "models/Avx512FiLMRows.h"

#include <immintrin.h>

#pragma GCC diagnostic ignored "-Wuninitialized"

namespace avx512
{
namespace
{
    using V = __m512;

    // One vector of channels' share of the layer: the six tap weights, the modulation and the
    // residual projection.
    struct Channels
    {
        V weight[6], bias, gamma, beta, fromSample, fromConditioning, projectionBias;

        // load (p) reads the vector of channels at p.
        template <typename Load>
        Channels (const FiLMInputLayerArgs& a, int channels, int first, Load load) noexcept
        {
            for (int k = 0; k < 6; ++k)
                weight[k] = load (a.weights + k * channels + first);
            bias = load (a.bias + first);
            gamma = load (a.gamma + first);
            beta = load (a.beta + first);
            fromSample = load (a.projection + first);
            fromConditioning = load (a.projection + channels + first);
            projectionBias = load (a.projectionBias + first);
        }

        V activation (const V (&taps)[6]) const noexcept
        {
            V conv = _mm512_mul_ps (taps[0], weight[0]);
            for (int k = 1; k < 6; ++k)
                conv = _mm512_fmadd_ps (taps[k], weight[k], conv);
            return activate (conv, bias, gamma, beta);
        }

        V residual (const V (&taps)[6], V act) const noexcept
        {
            const V projected = _mm512_add_ps (_mm512_add_ps (_mm512_mul_ps (taps[0], fromSample),
                                                              _mm512_mul_ps (taps[1], fromConditioning)),
                                               projectionBias);
            return _mm512_add_ps (act, projected);
        }
    };

    // The taps of row r, each in every lane: the two inputs now, one and two dilations back.
    inline void rowTaps (const FiLMInputLayerArgs& a, int r, V (&taps)[6]) noexcept
    {
        const float* now = a.input + 2 * r;
        for (int k = 0; k < 3; ++k)
        {
            const float* pair = now - 2 * k * a.dilation;
            taps[2 * k] = splat (pair[0]);
            taps[2 * k + 1] = splat (pair[1]);
        }
    }

    // Activation, skip sum and residual of 16 channels of row r from channel first.
    inline void fullRow (const FiLMInputLayerArgs& a, const Channels& w, const V (&taps)[6], int r, int channels,
                         int first) noexcept
    {
        const V act = w.activation (taps);
        const auto at = (size_t) r * (size_t) channels + (size_t) first;
        _mm512_storeu_ps (a.skip + at, _mm512_add_ps (_mm512_loadu_ps (a.skip + at), act));
        if (a.next != nullptr)
            _mm512_storeu_ps (a.next + at, w.residual (taps, act));
    }

    void inputLayer16 (const FiLMInputLayerArgs& a) noexcept
    {
        const Channels w (a, 16, 0, [] (const float* p) { return _mm512_loadu_ps (p); });

        for (int r = 0; r < a.rows; ++r)
        {
            V taps[6];
            rowTaps (a, r, taps);
            fullRow (a, w, taps, r, 16, 0);
        }
    }

    void inputLayer24 (const FiLMInputLayerArgs& a) noexcept
    {
        constexpr int C = 24, rest = 16;
        const Channels low (a, C, 0, [] (const float* p) { return _mm512_loadu_ps (p); });
        const Channels leftover (a, C, rest, [] (const float* p) { return twice (p); });

        int r = 0;
        for (; r + 2 <= a.rows; r += 2)
        {
            V first[6], second[6], mixed[6];
            rowTaps (a, r, first);
            rowTaps (a, r + 1, second);
            fullRow (a, low, first, r, C, 0);
            fullRow (a, low, second, r + 1, C, 0);

            // The leftover channels of both rows: the first row's taps in the lower half, the
            // second's in the upper.
            for (int k = 0; k < 6; ++k)
                mixed[k] = _mm512_shuffle_f32x4 (first[k], second[k], 0x44);

            const V act = leftover.activation (mixed);
            float* skip = a.skip + (size_t) r * C + rest;
            storeHalves (skip, skip + C, _mm512_add_ps (halves (skip, skip + C), act));
            if (a.next != nullptr)
            {
                float* next = a.next + (size_t) r * C + rest;
                storeHalves (next, next + C, leftover.residual (mixed, act));
            }
        }

        if (r < a.rows)
        {
            // A last, unpaired row: both halves hold it, only the lower one is stored.
            V taps[6];
            rowTaps (a, r, taps);
            fullRow (a, low, taps, r, C, 0);

            const V act = leftover.activation (taps);
            float* skip = a.skip + (size_t) r * C + rest;
            _mm256_storeu_ps (skip, _mm256_add_ps (_mm256_loadu_ps (skip), _mm512_castps512_ps256 (act)));
            if (a.next != nullptr)
                _mm256_storeu_ps (a.next + (size_t) r * C + rest, _mm512_castps512_ps256 (leftover.residual (taps, act)));
        }
    }
}

void filmInputLayer16 (const FiLMInputLayerArgs& a) noexcept { inputLayer16 (a); }
void filmInputLayer24 (const FiLMInputLayerArgs& a) noexcept { inputLayer24 (a); }
}
