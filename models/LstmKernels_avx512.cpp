// The LSTM step of the model bank's AVX-512 build (see models/Avx512LstmUnit.h). This translation
// unit is compiled with AVX-512 enabled: it includes only the intrinsics and the unit's plain
// layout, and everything but the exported functions has internal linkage, so none of its code can
// stand in for code of the baseline build.
//
// Intrinsics only, and only AVX-512F (the build's selection test guarantees F and BW): the step
// must reproduce the 8-float step's results bit for bit, which needs fused multiply-adds exactly
// where xsimd's fma3<avx2> kernels use them, and nowhere else.

#include "models/Avx512LstmUnit.h"

#include <immintrin.h>

// GCC 12's AVX-512 intrinsics fill their unused pass-through operands with a deliberately
// uninitialised value, which its own -Wuninitialized then reports at every use.
#pragma GCC diagnostic ignored "-Wuninitialized"

namespace avx512
{
namespace
{
    using V = __m512;

    inline V splat (float v) noexcept { return _mm512_set1_ps (v); }
    inline V bits (int pattern) noexcept { return _mm512_castsi512_ps (_mm512_set1_epi32 (pattern)); }
    inline V load (const float* p) noexcept { return _mm512_load_ps (p); }
    inline void store (float* p, V v) noexcept { _mm512_store_ps (p, v); }

    inline V bitAnd (V a, V b) noexcept { return _mm512_castsi512_ps (_mm512_and_si512 (_mm512_castps_si512 (a), _mm512_castps_si512 (b))); }
    inline V bitXor (V a, V b) noexcept { return _mm512_castsi512_ps (_mm512_xor_si512 (_mm512_castps_si512 (a), _mm512_castps_si512 (b))); }

    // xsimd's exp for single precision: k = nearest(x / ln 2), a two-part reduction, a degree-5
    // polynomial, scaling by 2^k through the exponent bits; 0 at or below -88.3762626647949 and
    // +infinity at or above +88.3762626647949. The range ends are chosen before the scaling and
    // the scaling itself is masked: the same values as a blend after it, one step fewer on the
    // chain.
    inline V expOf (V a) noexcept
    {
        const __mmask16 low = _mm512_cmp_ps_mask (a, splat (-88.3762626647949f), _CMP_LE_OQ);
        const __mmask16 high = _mm512_cmp_ps_mask (a, splat (88.3762626647949f), _CMP_GE_OQ);
        const V edge = _mm512_mask_blend_ps (high, splat (0.0f), bits (0x7f800000));
        const V k = _mm512_roundscale_ps (_mm512_mul_ps (splat (1.442695040888963407359924681001892137426645954152986f), a),
                                          _MM_FROUND_TO_NEAREST_INT);
        V x = _mm512_fnmadd_ps (k, bits (0x3f318000), a);
        x = _mm512_fnmadd_ps (k, bits ((int) 0xb95e8083u), x);

        V y = _mm512_fmadd_ps (x, bits (0x3ab778cf), bits (0x3c098d8b));
        y = _mm512_fmadd_ps (x, y, bits (0x3d2aa957));
        y = _mm512_fmadd_ps (x, y, bits (0x3e2aa9a5));
        y = _mm512_fmadd_ps (x, y, bits (0x3f000000));
        const V r = _mm512_add_ps (_mm512_fmadd_ps (y, _mm512_mul_ps (x, x), x), splat (1.0f));

        __m512i e = _mm512_add_epi32 (_mm512_cvttps_epi32 (k), _mm512_set1_epi32 (127));
        e = _mm512_slli_epi32 (e, 23);
        return _mm512_mask_mul_ps (edge, (__mmask16) ~(low | high), r, _mm512_castsi512_ps (e));
    }

    // The array forms step independent values one after another in one stretch of code, so that
    // their dependent chains overlap; unrolled, so that the values stay in registers.
    template <size_t N>
    inline void expOf (V (&a)[N]) noexcept
    {
        #pragma GCC unroll 32
        for (size_t n = 0; n < N; ++n)
            a[n] = expOf (a[n]);
    }

    // 1 / (1 + v) in place: the sigmoid's last step, and the tanh's.
    template <size_t N>
    inline void reciprocalOfOnePlus (V (&v)[N]) noexcept
    {
        #pragma GCC unroll 32
        for (size_t n = 0; n < N; ++n)
            v[n] = _mm512_div_ps (splat (1.0f), _mm512_add_ps (splat (1.0f), v[n]));
    }

    template <size_t N>
    inline void sigmoidOf (V (&v)[N]) noexcept
    {
        #pragma GCC unroll 32
        for (size_t n = 0; n < N; ++n)
            v[n] = _mm512_sub_ps (splat (0.0f), v[n]);
        expOf (v);
        reciprocalOfOnePlus (v);
    }

    // xsimd's tanh for single precision: an odd polynomial below |v| = 0.625, else
    // 1 - 2 / (e^{2|v|} + 1); the sign follows v. Split in two around the exp and the divide, so
    // that a caller can run those together with a sigmoid's: tanhStart leaves 2|v| in twice and
    // what the end needs in the rest; tanhEnd takes 1 / (e^{2|v|} + 1) in q.
    struct TanhParts
    {
        V polynomial, sign;
        __mmask16 large;
    };

    inline TanhParts tanhStart (V v, V& twice) noexcept
    {
        const V x = bitAnd (v, bits (0x7fffffff));
        TanhParts t;
        t.sign = bitAnd (v, bits ((int) 0x80000000u));
        t.large = (__mmask16) ~_mm512_cmp_ps_mask (x, splat (0.625f), _CMP_LT_OQ);

        const V x2 = _mm512_mul_ps (x, x);
        V p = _mm512_fmadd_ps (x2, bits ((int) 0xbbbaf0eau), bits (0x3ca9134e));
        p = _mm512_fmadd_ps (x2, p, bits ((int) 0xbd5c1e2du));
        p = _mm512_fmadd_ps (x2, p, bits (0x3e088393));
        p = _mm512_fmadd_ps (x2, p, bits ((int) 0xbeaaaa99u));
        // The small-argument result, signed already: the large one takes its sign in the same
        // instruction that picks it.
        t.polynomial = bitXor (_mm512_fmadd_ps (_mm512_mul_ps (p, x2), x, x), t.sign);
        twice = _mm512_add_ps (x, x);
        return t;
    }

    inline V tanhEnd (const TanhParts& t, V q) noexcept
    {
        const V r = _mm512_fmadd_ps (splat (-2.0f), q, splat (1.0f));
        return _mm512_castsi512_ps (_mm512_mask_xor_epi32 (_mm512_castps_si512 (t.polynomial), t.large,
                                                           _mm512_castps_si512 (r), _mm512_castps_si512 (t.sign)));
    }

    template <size_t N>
    inline void tanhOf (V (&v)[N]) noexcept
    {
        TanhParts t[N];
        #pragma GCC unroll 32
        for (size_t n = 0; n < N; ++n)
            t[n] = tanhStart (v[n], v[n]);
        expOf (v);
        reciprocalOfOnePlus (v);
        #pragma GCC unroll 32
        for (size_t n = 0; n < N; ++n)
            v[n] = tanhEnd (t[n], v[n]);
    }

    inline bool isFinite (float v) noexcept
    {
        return v - v == 0.0f;
    }

    template <int H>
    void takeInput (LstmUnit<H>& unit, const float* batch) noexcept
    {
        store (unit.inputBatch, splat (0.0f));
        unit.inputBatch[0] = isFinite (batch[0]) ? batch[0] : 0.0f;
        unit.inputBatch[1] = isFinite (batch[1]) ? batch[1] : 0.0f;
    }

    // Gates per pass over the recurrent rows, so that the accumulators of every channel stepped
    // together stay in registers (at most 16 of the 32).
    template <int H, int Channels>
    constexpr int gatesPerPass()
    {
        constexpr int perGate = Channels * (H / lanes);
        return perGate * 4 <= 16 ? 4 : (perGate * 2 <= 16 ? 2 : 1);
    }

    // The recurrent products of gates q0 .. q0 + Gates - 1 for every unit, read from units[0]'s
    // weights: cleared, then one row at a time, each product rounded before it is added. Left in
    // acc, batch b of unit c in acc[c][g][b].
    template <int H, int Channels, int Gates>
    inline void multiplyRecurrentWeights (LstmUnit<H>* const* units, int q0, V (&acc)[size_t (Channels)][size_t (Gates)][size_t (H / lanes)]) noexcept
    {
        constexpr int B = H / lanes;
        for (int c = 0; c < Channels; ++c)
            for (int g = 0; g < Gates; ++g)
                for (int b = 0; b < B; ++b)
                    acc[c][g][b] = splat (0.0f);

        const auto& weights = units[0]->lstm.weights->recurrentWeights;
        for (int j = 0; j < H; ++j)
        {
            V h[size_t (Channels)];
            for (int c = 0; c < Channels; ++c)
                h[c] = splat (units[c]->lstm.hidden[j]);

            for (int g = 0; g < Gates; ++g)
                for (int b = 0; b < B; ++b)
                {
                    V w = load (weights[q0 + g][j] + b * lanes);
                    // One load per weight batch, however many units use it: folded into each
                    // multiply as a memory operand, the loads alone would outnumber what the
                    // load ports pass while the multiplies and adds run.
                    if constexpr (Channels > 1)
                        asm ("" : "+v" (w));
                    for (int c = 0; c < Channels; ++c)
                        acc[c][g][b] = _mm512_add_ps (acc[c][g][b], _mm512_mul_ps (h[c], w));
                }
        }
    }

    // Every gate's recurrent products, in gateValues, for the steps whose accumulators do not all
    // fit in registers at once.
    template <int H, int Channels>
    void multiplyRecurrentWeightsInPasses (LstmUnit<H>* const* units) noexcept
    {
        constexpr int B = H / lanes, Gates = gatesPerPass<H, Channels>();
        for (int q0 = 0; q0 < 4; q0 += Gates)
        {
            V acc[size_t (Channels)][size_t (Gates)][size_t (B)];
            multiplyRecurrentWeights<H, Channels, Gates> (units, q0, acc);
            for (int c = 0; c < Channels; ++c)
                for (int g = 0; g < Gates; ++g)
                    for (int b = 0; b < B; ++b)
                        store (units[c]->lstm.gateValues[q0 + g] + b * lanes, acc[c][g][b]);
        }
    }

    // Input product of gate q for batch b: (0 + x0 w0) + x1 w1.
    template <int H>
    inline V multiplyInputWeights (const LstmUnit<H>& unit, int q, int b, V x0, V x1) noexcept
    {
        const int o = b * lanes;
        return _mm512_add_ps (_mm512_add_ps (splat (0.0f), _mm512_mul_ps (x0, load (unit.lstm.weights->inputWeights[q][0] + o))),
                              _mm512_mul_ps (x1, load (unit.lstm.weights->inputWeights[q][1] + o)));
    }

    // Gates from their recurrent products (batch b of unit c in recurrent[q][c][b]), then the cell
    // and the hidden output, for N batches of units at once: the sigmoids of f, i and o and the
    // tanh of g go through one exp and one divide, interleaved, and so do the N tanhs of the
    // cells. gateValues and inputProduct are left as the 8-float step leaves them (sigmoid of f,
    // i, o; raw recurrent product of g; g's input product), though no later step reads them.
    template <int H, int Channels>
    inline void activateAndUpdate (LstmUnit<H>* const* units, const V (&recurrent)[4][size_t (Channels)][size_t (H / lanes)]) noexcept
    {
        constexpr int B = H / lanes;
        constexpr int forget = 0, candidate = 3;

        // gates[(q * Channels + c) * B + b]; g's slots hold 2|v| until the divide is done.
        constexpr int N = Channels * B;
        V gates[size_t (4 * N)];
        TanhParts candidateParts[size_t (N)];
        for (int q = forget; q <= candidate; ++q)
            for (int c = 0; c < Channels; ++c)
                for (int b = 0; b < B; ++b)
                {
                    const int n = c * B + b;
                    const V x0 = splat (units[c]->inputBatch[0]), x1 = splat (units[c]->inputBatch[1]);
                    const V p = multiplyInputWeights (*units[c], q, b, x0, x1);
                    if (q == candidate)
                        store (units[c]->lstm.inputProduct + b * lanes, p);
                    const V v = _mm512_add_ps (_mm512_add_ps (recurrent[q][c][b], load (units[c]->lstm.weights->gateBiases[q] + b * lanes)), p);
                    if (q == candidate)
                        candidateParts[n] = tanhStart (v, gates[q * N + n]);
                    else
                        gates[q * N + n] = _mm512_sub_ps (splat (0.0f), v);
                }
        expOf (gates);
        reciprocalOfOnePlus (gates);

        V cells[size_t (N)];
        for (int c = 0; c < Channels; ++c)
            for (int b = 0; b < B; ++b)
            {
                const int n = c * B + b;
                const V t = tanhEnd (candidateParts[n], gates[3 * N + n]);
                const V kept = _mm512_mul_ps (gates[0 * N + n], load (units[c]->lstm.cell + b * lanes));
                cells[n] = _mm512_fmadd_ps (t, gates[1 * N + n], kept);
            }

        V hidden[size_t (N)];
        for (int n = 0; n < N; ++n)
            hidden[n] = cells[n];
        tanhOf (hidden);

        for (int c = 0; c < Channels; ++c)
        {
            auto& l = units[c]->lstm;
            __mmask16 broken = 0;
            for (int b = 0; b < B; ++b)
            {
                const int n = c * B + b, o = b * lanes;
                const V h = _mm512_mul_ps (gates[2 * N + n], hidden[n]);
                store (l.cell + o, cells[n]);
                store (l.hidden + o, h);
                broken |= _mm512_cmp_ps_mask (cells[n], cells[n], _CMP_UNORD_Q) | _mm512_cmp_ps_mask (h, h, _CMP_UNORD_Q);
            }

            for (int q = forget; q < candidate; ++q)
                for (int b = 0; b < B; ++b)
                    store (l.gateValues[q] + b * lanes, gates[q * N + c * B + b]);
            for (int b = 0; b < B; ++b)
            {
                store (l.gateValues[candidate] + b * lanes, recurrent[candidate][c][b]);
            }

            // A NaN state would silence the network for good; it starts again from rest instead.
            if (broken != 0)
                for (int b = 0; b < B; ++b)
                {
                    store (l.hidden + b * lanes, splat (0.0f));
                    store (l.cell + b * lanes, splat (0.0f));
                }
        }
    }

    // The output stage, summed as the 8-float step sums it: eight lane sums over the hidden
    // vector's 8-float halves in order, then the lanes pairwise ((0+4)+(1+5)) + ((2+6)+(3+7)),
    // then the bias.
    template <int H>
    float linearOutput (LstmUnit<H>& unit) noexcept
    {
        constexpr int B = H / lanes;
        __m256 s = _mm256_setzero_ps();
        for (int b = 0; b < B; ++b)
        {
            const V product = _mm512_mul_ps (load (unit.linear.weights + b * lanes), load (unit.lstm.hidden + b * lanes));
            const __m256 low = _mm512_castps512_ps256 (product);
            const __m256 high = _mm256_castpd_ps (_mm512_extractf64x4_pd (_mm512_castps_pd (product), 1));
            s = b == 0 ? low : _mm256_add_ps (s, low);
            s = _mm256_add_ps (s, high);
        }

        __m128 t = _mm_add_ps (_mm256_castps256_ps128 (s), _mm256_extractf128_ps (s, 1));
        t = _mm_hadd_ps (t, t);
        t = _mm_hadd_ps (t, t);
        const float y = _mm_cvtss_f32 (t) + unit.linear.bias;

        store (unit.linear.outputBatch, splat (y));
        store (unit.outputBatch, splat (y));
        return y;
    }

    // Where every gate's accumulators fit in registers together (hidden size 32, and 64 alone),
    // the activations take the recurrent products straight from them; otherwise the passes leave
    // them in gateValues and the activations read them from there one unit at a time (both units'
    // batches together would hold more values than there are registers, and measure slower).
    template <int H, int Channels>
    void stepUnits (LstmUnit<H>* const* units) noexcept
    {
        constexpr int B = H / lanes;
        if constexpr (gatesPerPass<H, Channels>() == 4)
        {
            V acc[size_t (Channels)][4][size_t (B)];
            multiplyRecurrentWeights<H, Channels, 4> (units, 0, acc);
            V recurrent[4][size_t (Channels)][size_t (B)];
            for (int c = 0; c < Channels; ++c)
                for (int q = 0; q < 4; ++q)
                    for (int b = 0; b < B; ++b)
                        recurrent[q][c][b] = acc[c][q][b];
            activateAndUpdate<H, Channels> (units, recurrent);
        }
        else
        {
            multiplyRecurrentWeightsInPasses<H, Channels> (units);
            for (int c = 0; c < Channels; ++c)
            {
                V recurrent[4][1][size_t (B)];
                for (int q = 0; q < 4; ++q)
                    for (int b = 0; b < B; ++b)
                        recurrent[q][0][b] = load (units[c]->lstm.gateValues[q] + b * lanes);
                activateAndUpdate<H, 1> (units + c, recurrent);
            }
        }
    }

    template <int H>
    float step (LstmUnit<H>& unit, const float* batch) noexcept
    {
        takeInput (unit, batch);
        LstmUnit<H>* units[1] = { &unit };
        stepUnits<H, 1> (units);
        return linearOutput (unit);
    }

    template <int H>
    void stepPair (LstmUnit<H>& first, LstmUnit<H>& second, const float* batch0, const float* batch1, float* outputs) noexcept
    {
        takeInput (first, batch0);
        takeInput (second, batch1);
        LstmUnit<H>* units[2] = { &first, &second };
        stepUnits<H, 2> (units);
        outputs[0] = linearOutput (first);
        outputs[1] = linearOutput (second);
    }

    template <int H>
    void warmUp (LstmUnit<H>& unit, int steps, float conditioning) noexcept
    {
        alignas (64) const float silence[lanes] { 0.0f, conditioning };
        for (int i = 0; i < steps; ++i)
            step (unit, silence);
    }
}

float lstmStep (LstmUnit<32>& unit, const float* batch) noexcept { return step (unit, batch); }
float lstmStep (LstmUnit<64>& unit, const float* batch) noexcept { return step (unit, batch); }
float lstmStep (LstmUnit<96>& unit, const float* batch) noexcept { return step (unit, batch); }

void lstmStepPair (LstmUnit<32>& first, LstmUnit<32>& second, const float* batch0, const float* batch1, float* outputs) noexcept
{
    stepPair (first, second, batch0, batch1, outputs);
}

void lstmStepPair (LstmUnit<64>& first, LstmUnit<64>& second, const float* batch0, const float* batch1, float* outputs) noexcept
{
    stepPair (first, second, batch0, batch1, outputs);
}

void lstmStepPair (LstmUnit<96>& first, LstmUnit<96>& second, const float* batch0, const float* batch1, float* outputs) noexcept
{
    stepPair (first, second, batch0, batch1, outputs);
}

void lstmWarmUp (LstmUnit<32>& unit, int steps, float conditioning) noexcept { warmUp (unit, steps, conditioning); }
void lstmWarmUp (LstmUnit<64>& unit, int steps, float conditioning) noexcept { warmUp (unit, steps, conditioning); }
void lstmWarmUp (LstmUnit<96>& unit, int steps, float conditioning) noexcept { warmUp (unit, steps, conditioning); }

void activationsForTesting (int function, const float* input, float* output, int n) noexcept
{
    for (int i = 0; i < n; i += lanes)
    {
        const int count = n - i < lanes ? n - i : lanes;
        const __mmask16 mask = (__mmask16) ((1u << count) - 1u);
        const V v = _mm512_maskz_loadu_ps (mask, input + i);
        V r[1] = { v };
        if (function == 0)
            expOf (r);
        else if (function == 1)
            sigmoidOf (r);
        else
            tanhOf (r);
        _mm512_mask_storeu_ps (output + i, mask, r[0]);
    }
}
}
