// The hidden layers of the FiLMHybrid networks on 512-bit vectors (see models/Avx512FiLMKernels.h).
// Compiled with AVX-512 enabled: it includes only the intrinsics and plain declarations, and all
// but the exported function has internal linkage, so none of its code can stand in for code of
// the baseline build.
//
// Each output value goes through exactly the operations of the model's own 8-float code, in the
// same order (fused multiply-adds over taps and inputs, then bias, gamma and beta unfused, then
// Eigen's fast tanh), so the results are the same bit for bit; only more of them share an
// instruction. A row's channels fill 512-bit vectors 16 at a time; where 8 channels are left over
// (24 channels), the leftovers of two consecutive rows share one vector. Networks of 8 channels
// alone have their own kernel (FiLMKernel8_avx512.cpp).

#include "models/Avx512FiLMActivation.h"
#include "models/Avx512FiLMKernels.h"
#include "models/Avx512FiLMRows.h"

#include <immintrin.h>

// GCC 12's AVX-512 intrinsics fill their unused pass-through operands with a deliberately
// uninitialised value, which its own -Wuninitialized then reports at every use.
#pragma GCC diagnostic ignored "-Wuninitialized"

namespace avx512
{
namespace
{
    using V = __m512;

    template <int C>
    struct Layer
    {
        static constexpr int full = C / 16;         // 16-channel vectors per row
        static constexpr bool shared = C % 16 == 8;  // 8 channels left over, shared by two rows
        static constexpr int perPair = 2 * full + (shared ? 1 : 0);
        static constexpr int rest = C - 8;           // first of the leftover channels

        // Vector v of a row pair: 2f and 2f + 1 are row 0's and row 1's channels 16f .. 16f + 15;
        // the last (when shared) holds channels rest .. C - 1 of row 0, then of row 1.

        // The convolution of Pairs consecutive row pairs from rows (row 0 of the first pair) into
        // acc, every accumulator in a register for the whole sum.
        template <int Pairs>
        static void accumulate (const FiLMHiddenLayerArgs& a, const float* rows, V (&acc)[size_t (Pairs)][size_t (perPair)]) noexcept
        {
            for (int p = 0; p < Pairs; ++p)
                for (int v = 0; v < perPair; ++v)
                    acc[p][v] = _mm512_setzero_ps();

            for (int k = 0; k < 3; ++k)
            {
                const float* xk = rows - k * a.dilation * C;
                for (int i = 0; i < C; ++i)
                {
                    const float* w = a.weights + (k * C + i) * C;
                    V weight[size_t (full + 1)];
                    for (int f = 0; f < full; ++f)
                        weight[f] = _mm512_loadu_ps (w + 16 * f);
                    if constexpr (shared)
                        weight[full] = twice (w + rest);

                    for (int p = 0; p < Pairs; ++p)
                    {
                        const float* tap = xk + 2 * p * C + i;
                        const V t0 = splat (tap[0]);
                        const V t1 = splat (tap[C]);
                        for (int f = 0; f < full; ++f)
                        {
                            acc[p][2 * f] = _mm512_fmadd_ps (t0, weight[f], acc[p][2 * f]);
                            acc[p][2 * f + 1] = _mm512_fmadd_ps (t1, weight[f], acc[p][2 * f + 1]);
                        }
                        if constexpr (shared)
                        {
                            // Row 0's tap in the lower half, row 1's in the upper: from the two
                            // broadcasts, without another load.
                            const V mixed = _mm512_shuffle_f32x4 (t0, t1, 0x44);
                            acc[p][perPair - 1] = _mm512_fmadd_ps (mixed, weight[full], acc[p][perPair - 1]);
                        }
                    }
                }
            }
        }

        // Activation, skip sum and residual of one vector of values at the given places.
        static void finish (const FiLMHiddenLayerArgs& a, V conv, V bias, V gamma, V beta, const float* in, float* next,
                            float* skip) noexcept
        {
            const V act = activate (conv, bias, gamma, beta);
            _mm512_storeu_ps (skip, _mm512_add_ps (_mm512_loadu_ps (skip), act));
            if (a.next != nullptr)
                _mm512_storeu_ps (next, _mm512_add_ps (act, _mm512_loadu_ps (in)));
        }

        static void finishShared (const FiLMHiddenLayerArgs& a, V conv, V bias, V gamma, V beta, const float* in,
                                  float* next, float* skip) noexcept
        {
            const V act = activate (conv, bias, gamma, beta);
            storeHalves (skip, skip + C, _mm512_add_ps (halves (skip, skip + C), act));
            if (a.next != nullptr)
                storeHalves (next, next + C, _mm512_add_ps (act, halves (in, in + C)));
        }

        template <int Pairs>
        static void pairs (const FiLMHiddenLayerArgs& a, int row) noexcept
        {
            V acc[size_t (Pairs)][size_t (perPair)];
            const size_t offset = (size_t) row * C;
            accumulate<Pairs> (a, a.input + offset, acc);

            for (int p = 0; p < Pairs; ++p)
            {
                const size_t o = offset + (size_t) (2 * p * C);
                float* next = a.next != nullptr ? a.next + o : nullptr;
                for (int f = 0; f < full; ++f)
                {
                    const int c = 16 * f;
                    const V bias = _mm512_loadu_ps (a.bias + c), gamma = _mm512_loadu_ps (a.gamma + c), beta = _mm512_loadu_ps (a.beta + c);
                    for (int r = 0; r < 2; ++r)
                        finish (a, acc[p][2 * f + r], bias, gamma, beta, a.input + o + r * C + c,
                                next != nullptr ? next + r * C + c : nullptr, a.skip + o + r * C + c);
                }
                if constexpr (shared)
                    finishShared (a, acc[p][perPair - 1], twice (a.bias + rest), twice (a.gamma + rest), twice (a.beta + rest),
                                  a.input + o + rest, next != nullptr ? next + rest : nullptr, a.skip + o + rest);
            }
        }

        // Fewer pairs than a group, still in one register block.
        template <int Pairs>
        static void tail (const FiLMHiddenLayerArgs& a, int pairCount, int row) noexcept
        {
            if constexpr (Pairs > 0)
            {
                if (pairCount == Pairs)
                    pairs<Pairs> (a, row);
                else
                    tail<Pairs - 1> (a, pairCount, row);
            }
        }

        // A last, unpaired row: the 16-channel vectors alone, the leftover 8 channels in 256 bits
        // (the same operations per value).
        static void single (const FiLMHiddenLayerArgs& a, int row) noexcept
        {
            const size_t o = (size_t) row * C;
            V acc[size_t (full + 1)];
            __m256 leftover = _mm256_setzero_ps();
            for (int f = 0; f < full; ++f)
                acc[f] = _mm512_setzero_ps();

            for (int k = 0; k < 3; ++k)
            {
                const float* xk = a.input + o - (size_t) (k * a.dilation * C);
                for (int i = 0; i < C; ++i)
                {
                    const float* w = a.weights + (k * C + i) * C;
                    const V t = splat (xk[i]);
                    for (int f = 0; f < full; ++f)
                        acc[f] = _mm512_fmadd_ps (t, _mm512_loadu_ps (w + 16 * f), acc[f]);
                    if constexpr (shared)
                        leftover = _mm256_fmadd_ps (_mm512_castps512_ps256 (t), _mm256_loadu_ps (w + rest), leftover);
                }
            }

            float* next = a.next != nullptr ? a.next + o : nullptr;
            for (int f = 0; f < full; ++f)
            {
                const int c = 16 * f;
                finish (a, acc[f], _mm512_loadu_ps (a.bias + c), _mm512_loadu_ps (a.gamma + c), _mm512_loadu_ps (a.beta + c),
                        a.input + o + c, next != nullptr ? next + c : nullptr, a.skip + o + c);
            }

            if constexpr (shared)
            {
                // Both halves the same row; only the lower one is stored.
                const V act = activate (_mm512_castps256_ps512 (leftover), twice (a.bias + rest), twice (a.gamma + rest),
                                        twice (a.beta + rest));
                const __m256 low = _mm512_castps512_ps256 (act);
                float* skip = a.skip + o + rest;
                _mm256_storeu_ps (skip, _mm256_add_ps (_mm256_loadu_ps (skip), low));
                if (next != nullptr)
                    _mm256_storeu_ps (next + rest, _mm256_add_ps (low, _mm256_loadu_ps (a.input + o + rest)));
            }
        }

        // About twelve accumulators per group of pairs.
        static constexpr int pairsPerGroup = perPair >= 12 ? 1 : 12 / perPair;

        static void run (const FiLMHiddenLayerArgs& a) noexcept
        {
            int row = 0;
            for (; row + 2 * pairsPerGroup <= a.rows; row += 2 * pairsPerGroup)
                pairs<pairsPerGroup> (a, row);

            const int pairsLeft = (a.rows - row) / 2;
            tail<pairsPerGroup - 1> (a, pairsLeft, row);
            row += 2 * pairsLeft;

            if (row < a.rows)
                single (a, row);
        }
    };

    void hiddenLayer16 (const FiLMHiddenLayerArgs& a) noexcept { Layer<16>::run (a); }
    void hiddenLayer24 (const FiLMHiddenLayerArgs& a) noexcept { Layer<24>::run (a); }
}

FiLMHiddenLayerKernel filmHiddenLayerKernel (int channels) noexcept
{
    switch (channels)
    {
        case 8: return &filmHiddenLayer8;
        case 16: return &hiddenLayer16;
        case 24: return &hiddenLayer24;
        default: return nullptr;
    }
}

FiLMInputLayerKernel filmInputLayerKernel (int channels) noexcept
{
    switch (channels)
    {
        case 8: return &filmInputLayer8;
        case 16: return &filmInputLayer16;
        case 24: return &filmInputLayer24;
        default: return nullptr;
    }
}
}
