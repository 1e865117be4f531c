#pragma once

#include "models/LstmWeights.h"

#include <array>
#include <vector>

// One single-layer LSTM unit of hidden size H (input size 2) with its linear output, held inline
// (no heap), its state in 8-float batches on 32-byte boundaries. One forward() advances the
// network by one audio sample.
//
// The recurrent step itself is not implemented yet: forward() returns 0.
template <int H>
class alignas (32) LstmModel
{
public:
    static_assert (H % 8 == 0, "hidden sizes are whole 8-float batches");

    // One step; inputBatch holds 8 floats: lane 0 the normalised sample, lane 1 the conditioning
    // value, lanes 2-7 zero. Returns the output sample.
    float forward (const float* inputBatch) noexcept
    {
        (void) inputBatch;
        return 0.0f;
    }

    void warmUp (int steps, const float* inputBatch) noexcept
    {
        for (int i = 0; i < steps; ++i)
            forward (inputBatch);
    }

    void resetAndWarmUp (int steps, const float* inputBatch) noexcept
    {
        reset();
        warmUp (steps, inputBatch);
    }

    // Zeroes the recurrent state (hidden output and cell), nothing else.
    void reset() noexcept
    {
        hidden.fill (0.0f);
        cell.fill (0.0f);
    }

private:
    alignas (32) std::array<float, H> hidden {};
    alignas (32) std::array<float, H> cell {};
};
