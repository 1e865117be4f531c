// The hidden layers of the 8-channel FiLMHybrid networks on 512-bit vectors (see
// models/Avx512FiLMKernels.h). Compiled with AVX-512 enabled, like FiLMKernels_avx512.cpp, and for
// the same reason everything but the exported function has internal linkage.
//
// A row of 8 channels fills only half a vector, and two rows sharing one vector pay a shuffle for
// every multiply-add. Here a vector holds one channel of 16 consecutive rows instead: the layer's
// input is transposed into channel-major scratch once per call, every multiply-add then takes a
// plain load of 16 rows and one broadcast weight, and the activations are transposed back into
// rows for the skip sum and the next layer. The first layer, whose two inputs come as pairs,
// splits them the same way. Each output value still goes through exactly the
// model's own operations in the same order (fused multiply-adds from zero over taps, then inputs;
// bias, gamma and beta unfused; Eigen's fast tanh), so the results are the same bit for bit.

#include "models/Avx512FiLMActivation.h"
#include "models/Avx512FiLMKernels.h"

#include <immintrin.h>

#include <algorithm>

#pragma GCC diagnostic ignored "-Wuninitialized"

namespace avx512
{
namespace
{
    using V = __m512;

    constexpr int C = 8;
    constexpr int blockRows = 16;

    // Rows per pass over a call; one pass's scratch holds three windows of this many rows per
    // channel (or one window reaching two dilations back, whichever is shorter).
    constexpr int passRows = 256;
    constexpr int scratchStride = 3 * passRows;

    //==============================================================================================
    // A 16 x 8 block of rows (eight vectors, rows 2j and 2j + 1 in vector j) to 8 x 16 (vector c
    // holds channel c of the 16 rows) and back, in three rounds of two-source permutes. The
    // indices name lanes of the pair (0-15 the first vector, 16-31 the second).
    struct LaneIndex
    {
        int lane[16];
    };

    template <typename F>
    constexpr LaneIndex lanes (F f)
    {
        LaneIndex x {};
        for (int l = 0; l < 16; ++l)
            x.lane[l] = f (l);
        return x;
    }

    // Forward. Round 1: rows 4m..4m+3 (vectors 2m, 2m+1) to channels 0-3 and 4-7 of those rows.
    // Round 2: rows 8q..8q+7 of four channels to channels {0,1} and {2,3} of the eight rows.
    // Round 3: rows 0-7 and 8-15 of two channels to each channel's 16 rows.
    constexpr LaneIndex rowsToQuads = lanes ([] (int l) { return 8 * (l % 4) + l / 4; });
    constexpr LaneIndex quadsToPairs = lanes ([] (int l) { return 16 * ((l % 8) / 4) + l % 4 + 4 * (l / 8); });
    constexpr LaneIndex halvesToChannel = lanes ([] (int l) { return 16 * (l / 8) + l % 8; });

    // Backward, each the inverse of its forward round (round 3 is its own inverse).
    constexpr LaneIndex pairsToQuads = lanes ([] (int l) { return 16 * (l / 8) + l % 4 + 8 * ((l / 4) % 2); });
    constexpr LaneIndex quadsToRows = lanes ([] (int l) { return 16 * ((l % 8) / 4) + l / 8 + 4 * (l % 4); });

    inline __m512i indexVector (const LaneIndex& x, int add) noexcept
    {
        return _mm512_add_epi32 (_mm512_loadu_si512 (x.lane), _mm512_set1_epi32 (add));
    }

    // Pairs (in[a[n]], in[b[n]]) through the index, and the index shifted by the second output's
    // offset, into out[2n], out[2n + 1].
    inline void permuteRound (const V (&in)[8], V (&out)[8], const int (&first)[4], const int (&second)[4],
                              const LaneIndex& index, int shift) noexcept
    {
        const __m512i i0 = indexVector (index, 0), i1 = indexVector (index, shift);
        for (int n = 0; n < 4; ++n)
        {
            out[2 * n] = _mm512_permutex2var_ps (in[first[n]], i0, in[second[n]]);
            out[2 * n + 1] = _mm512_permutex2var_ps (in[first[n]], i1, in[second[n]]);
        }
    }

    // rows[j]: rows 2j, 2j + 1  ->  channels[c]: channel c of rows 0-15.
    inline void rowsToChannels (const V (&rows)[8], V (&channels)[8]) noexcept
    {
        V quads[8], pairs[8];
        // quads: 2m = rows 4m.. channels 0-3, 2m + 1 = channels 4-7.
        permuteRound (rows, quads, { 0, 2, 4, 6 }, { 1, 3, 5, 7 }, rowsToQuads, 4);
        // pairs: channels {0,1} rows 0-7, {2,3} rows 0-7, {0,1} rows 8-15, {2,3} rows 8-15,
        // then the same for channels 4-7.
        permuteRound (quads, pairs, { 0, 4, 1, 5 }, { 2, 6, 3, 7 }, quadsToPairs, 8);
        V out[8];
        permuteRound (pairs, out, { 0, 1, 4, 5 }, { 2, 3, 6, 7 }, halvesToChannel, 8);
        // out: channels 0, 1, 2, 3, 4, 5, 6, 7.
        for (int c = 0; c < 8; ++c)
            channels[c] = out[c];
    }

    // The inverse of rowsToChannels.
    inline void channelsToRows (const V (&channels)[8], V (&rows)[8]) noexcept
    {
        V pairs[8], quads[8];
        // pairs: channels {0,1} rows 0-7 and 8-15, {2,3} ..., {4,5} ..., {6,7} ...
        permuteRound (channels, pairs, { 0, 2, 4, 6 }, { 1, 3, 5, 7 }, halvesToChannel, 8);
        // quads: rows 0-3 and 4-7 of channels 0-3, rows 8-11 and 12-15 of channels 0-3, then 4-7.
        permuteRound (pairs, quads, { 0, 1, 4, 5 }, { 2, 3, 6, 7 }, pairsToQuads, 4);
        V out[8];
        // out: rows 0-1 and 2-3 from quads of rows 0-3, and so on; channels 0-3 come from the
        // first four quads, 4-7 from the last four.
        permuteRound (quads, out, { 0, 1, 2, 3 }, { 4, 5, 6, 7 }, quadsToRows, 2);
        // out pairs n hold rows 4n.. : out[2n] rows 4n, 4n + 1 and out[2n + 1] rows 4n + 2, 4n + 3.
        for (int j = 0; j < 8; ++j)
            rows[j] = out[j];
    }

    // The lanes of rows 2j and 2j + 1 of a 16-row block that lie among the first have rows.
    inline __mmask16 rowPairMask (int j, int have) noexcept
    {
        return (__mmask16) ((2 * j < have ? 0x00ffu : 0u) | (2 * j + 1 < have ? 0xff00u : 0u));
    }

    //==============================================================================================
    // Transposes count rows of time-major input (rows at or past valid read as zeros) into
    // channel-major scratch; count is a multiple of 16.
    void transposeRows (const float* rows, int valid, int count, float* scratch) noexcept
    {
        for (int b = 0; b < count; b += blockRows)
        {
            V in[8];
            const int have = std::clamp (valid - b, 0, blockRows);
            for (int j = 0; j < 8; ++j)
                in[j] = _mm512_maskz_loadu_ps (rowPairMask (j, have), rows + (b + 2 * j) * C);

            V out[8];
            rowsToChannels (in, out);
            for (int c = 0; c < C; ++c)
                _mm512_storeu_ps (scratch + c * scratchStride + b, out[c]);
        }
    }

    // The convolution, activation, skip sum and residual of Blocks consecutive 16-row blocks from
    // row (of the pass). taps[k]: channel 0 of the scratch column holding the pass's row 0 seen k
    // dilations back. Rows from valid on are computed but not stored.
    template <int Blocks>
    void computeBlocks (const FiLMHiddenLayerArgs& a, const float* input, float* next, float* skip,
                        const float* const (&taps)[3], int row, int valid) noexcept
    {
        V acc[size_t (Blocks)][size_t (C)];
        for (int b = 0; b < Blocks; ++b)
            for (int o = 0; o < C; ++o)
                acc[b][o] = _mm512_setzero_ps();

        for (int k = 0; k < 3; ++k)
            for (int i = 0; i < C; ++i)
            {
                const float* column = taps[k] + i * scratchStride + row;
                const float* w = a.weights + (k * C + i) * C;
                V x[size_t (Blocks)];
                for (int b = 0; b < Blocks; ++b)
                    x[b] = _mm512_loadu_ps (column + b * blockRows);

                for (int o = 0; o < C; ++o)
                {
                    const V weight = splat (w[o]);
                    for (int b = 0; b < Blocks; ++b)
                        acc[b][o] = _mm512_fmadd_ps (x[b], weight, acc[b][o]);
                }
            }

        for (int b = 0; b < Blocks; ++b)
        {
            V act[C];
            for (int o = 0; o < C; ++o)
                act[o] = activate (acc[b][o], splat (a.bias[o]), splat (a.gamma[o]), splat (a.beta[o]));

            V rows[8];
            channelsToRows (act, rows);

            const int first = row + b * blockRows;
            const int have = std::min (valid - first, blockRows);
            for (int j = 0; j < 8; ++j)
            {
                const __mmask16 mask = rowPairMask (j, have);
                const int at = (first + 2 * j) * C;
                _mm512_mask_storeu_ps (skip + at, mask, _mm512_add_ps (_mm512_maskz_loadu_ps (mask, skip + at), rows[j]));
                if (next != nullptr)
                    _mm512_mask_storeu_ps (next + at, mask, _mm512_add_ps (rows[j], _mm512_maskz_loadu_ps (mask, input + at)));
            }
        }
    }

    // Up to passRows rows from input (time-major, with 2 x dilation rows of history before it).
    void pass (const FiLMHiddenLayerArgs& a, const float* input, float* next, float* skip, int rows) noexcept
    {
        alignas (64) float scratch[C * scratchStride];

        const int d = a.dilation;
        const int padded = (rows + blockRows - 1) / blockRows * blockRows;
        const int reach = (2 * d + padded + blockRows - 1) / blockRows * blockRows;
        const float* taps[3];

        if (d <= padded)
        {
            // One window from two dilations back covers all three taps, in fewer rows than three
            // windows would (and at most scratchStride of them).
            transposeRows (input - 2 * d * C, rows + 2 * d, reach, scratch);
            for (int k = 0; k < 3; ++k)
                taps[k] = scratch + (2 - k) * d;
        }
        else
        {
            for (int k = 0; k < 3; ++k)
            {
                float* window = scratch + k * passRows;
                transposeRows (input - k * d * C, rows + k * d, padded, window);
                taps[k] = window;
            }
        }

        int row = 0;
        for (; row + 3 * blockRows <= padded; row += 3 * blockRows)
            computeBlocks<3> (a, input, next, skip, taps, row, rows);
        if (row + 2 * blockRows <= padded)
            computeBlocks<2> (a, input, next, skip, taps, row, rows);
        else if (row < padded)
            computeBlocks<1> (a, input, next, skip, taps, row, rows);
    }
}

// The first layer, 16 rows at a time: the two inputs of the rows (and of the rows one and two
// dilations back) split into one vector each, the same way round as the hidden layers.
void filmInputLayer8 (const FiLMInputLayerArgs& a) noexcept
{
    const __m512i evens = _mm512_loadu_si512 (lanes ([] (int l) { return 2 * l; }).lane);
    const __m512i odds = _mm512_add_epi32 (evens, _mm512_set1_epi32 (1));
    const int d = a.dilation;

    for (int row = 0; row < a.rows; row += blockRows)
    {
        V taps[6];
        for (int k = 0; k < 3; ++k)
        {
            // Rows at or past the end of the run read as zeros; history rows are all there.
            const int available = std::min (blockRows, a.rows - row + k * d);
            const float* pairs = a.input + 2 * (row - k * d);
            const auto low = (__mmask16) (available >= 8 ? 0xffffu : (1u << (2 * available)) - 1u);
            const auto high = (__mmask16) (available >= 16 ? 0xffffu : available <= 8 ? 0u : (1u << (2 * (available - 8))) - 1u);
            const V first = _mm512_maskz_loadu_ps (low, pairs), second = _mm512_maskz_loadu_ps (high, pairs + 16);
            taps[2 * k] = _mm512_permutex2var_ps (first, evens, second);
            taps[2 * k + 1] = _mm512_permutex2var_ps (first, odds, second);
        }

        V act[C], next[C];
        for (int o = 0; o < C; ++o)
        {
            V conv = _mm512_mul_ps (taps[0], splat (a.weights[o]));
            for (int t = 1; t < 6; ++t)
                conv = _mm512_fmadd_ps (taps[t], splat (a.weights[t * C + o]), conv);
            act[o] = activate (conv, splat (a.bias[o]), splat (a.gamma[o]), splat (a.beta[o]));

            if (a.next != nullptr)
            {
                const V projected = _mm512_add_ps (_mm512_add_ps (_mm512_mul_ps (taps[0], splat (a.projection[o])),
                                                                  _mm512_mul_ps (taps[1], splat (a.projection[C + o]))),
                                                   splat (a.projectionBias[o]));
                next[o] = _mm512_add_ps (act[o], projected);
            }
        }

        const int have = std::min (blockRows, a.rows - row);
        V rows[8];
        channelsToRows (act, rows);
        for (int j = 0; j < 8; ++j)
        {
            float* skip = a.skip + (row + 2 * j) * C;
            const __mmask16 mask = rowPairMask (j, have);
            _mm512_mask_storeu_ps (skip, mask, _mm512_add_ps (_mm512_maskz_loadu_ps (mask, skip), rows[j]));
        }

        if (a.next != nullptr)
        {
            channelsToRows (next, rows);
            for (int j = 0; j < 8; ++j)
                _mm512_mask_storeu_ps (a.next + (row + 2 * j) * C, rowPairMask (j, have), rows[j]);
        }
    }
}

void filmHiddenLayer8 (const FiLMHiddenLayerArgs& a) noexcept
{
    for (int row = 0; row < a.rows; row += passRows)
    {
        const auto offset = (size_t) row * C;
        pass (a, a.input + offset, a.next != nullptr ? a.next + offset : nullptr, a.skip + offset,
              std::min (passRows, a.rows - row));
    }
}
}
