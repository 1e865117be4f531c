#pragma once

#include "models/LstmLayerWeights.h"

#include <cstddef>

// The LSTM units of the model bank's AVX-512 build and the functions that step them.
//
// A unit holds the arrays of an LstmModel in the same order and with the same values (per gate f,
// i, o, g; recurrent row j holds the weights from h[j]), grouped in 16-float batches and aligned to
// 64 bytes; the single-batch members are 16 floats wide. The recurrent layer's weights are the
// network's one shared copy (LstmLayerWeights), which the unit only points to; whoever loads the
// unit keeps that copy alive. It is plain data: the build's
// baseline-compiled half creates, loads, copies and resets units, and only the functions declared
// here, compiled for AVX-512 in their own translation unit, step them. That unit includes nothing
// but the intrinsics and this header, so no inline or template code of the rest of the product is
// ever compiled there with AVX-512 enabled (the linker keeps one copy of such code for every
// caller, and an AVX-512 copy would fault on a processor without it).
//
// Every lane performs the operations of the corresponding lane of LstmModel's 8-float step in the
// same order, with the same exp and tanh (xsimd's algorithms, fused where xsimd fuses them), and
// the output's horizontal sum adds its products in the 8-float step's grouping: hidden and cell
// states, gate values and outputs equal the baseline's bit for bit.
//
// Nothing here may be called unless the processor supports AVX-512F and AVX-512BW and the
// operating system saves their registers (isAvx512Available).
namespace avx512
{
    constexpr int lanes = 16;

    template <int H>
    struct alignas (64) LstmUnit
    {
        static_assert (H > 0 && H % lanes == 0, "hidden sizes are whole 16-float batches");
        static constexpr int hiddenSize = H;

        alignas (64) float inputBatch[size_t (lanes)];  // lane 0 the sample, lane 1 the conditioning value, the rest 0
        alignas (64) float outputBatch[size_t (lanes)]; // the last output, in every lane

        struct alignas (64) Linear
        {
            alignas (64) float outputBatch[size_t (lanes)];
            float bias;
            alignas (64) float weights[size_t (H)];
        } linear;

        struct alignas (64) Layer
        {
            alignas (64) float hidden[size_t (H)];
            alignas (64) float inputProduct[size_t (H)];
            alignas (64) float gateValues[4][size_t (H)];
            alignas (64) float cell[size_t (H)];
            const LstmLayerWeights<H>* weights = &unloadedLstmLayerWeights<H>;
        } lstm;
    };

    // One step on lanes 0 (sample) and 1 (conditioning) of batch; nothing beyond them is read. A
    // non-finite sample or conditioning value counts as 0; a state that turns NaN restarts from 0.
    // Returns the output sample.
    float lstmStep (LstmUnit<32>& unit, const float* batch) noexcept;
    float lstmStep (LstmUnit<64>& unit, const float* batch) noexcept;
    float lstmStep (LstmUnit<96>& unit, const float* batch) noexcept;

    // One step of two units holding the same weights (second's recurrent weights are not read),
    // each on its own batch: outputs[0] and outputs[1] equal lstmStep on each, bit for bit.
    void lstmStepPair (LstmUnit<32>& first, LstmUnit<32>& second, const float* batch0, const float* batch1, float* outputs) noexcept;
    void lstmStepPair (LstmUnit<64>& first, LstmUnit<64>& second, const float* batch0, const float* batch1, float* outputs) noexcept;
    void lstmStepPair (LstmUnit<96>& first, LstmUnit<96>& second, const float* batch0, const float* batch1, float* outputs) noexcept;

    // steps steps on silence (sample 0) at a conditioning value; nothing for steps <= 0.
    void lstmWarmUp (LstmUnit<32>& unit, int steps, float conditioning) noexcept;
    void lstmWarmUp (LstmUnit<64>& unit, int steps, float conditioning) noexcept;
    void lstmWarmUp (LstmUnit<96>& unit, int steps, float conditioning) noexcept;

    // The activation functions of the step over n values, for tests: 0 exp, 1 sigmoid, 2 tanh.
    void activationsForTesting (int function, const float* input, float* output, int n) noexcept;
}
