#pragma once

#include <cstddef>
#include <cstring>

// Everything a step leaves in a unit apart from its weights: the recurrent state (hidden output and
// cell), the gate values, the input product and the three batches. Restoring it makes a unit what
// it was when it was captured, as far as any later step or reading can tell.
template <class Unit>
struct alignas (64) LstmUnitState
{
    static constexpr int H = Unit::hiddenSize;
    static constexpr size_t lanes = sizeof (Unit::inputBatch) / sizeof (float);

    float hidden[size_t (H)];
    float cell[size_t (H)];
    float gateValues[4][size_t (H)];
    float inputProduct[size_t (H)];
    float inputBatch[lanes];
    float outputBatch[lanes];
    float linearOutputBatch[lanes];

    void capture (const Unit& unit) noexcept
    {
        std::memcpy (hidden, unit.lstm.hidden, sizeof (hidden));
        std::memcpy (cell, unit.lstm.cell, sizeof (cell));
        std::memcpy (gateValues, unit.lstm.gateValues, sizeof (gateValues));
        std::memcpy (inputProduct, unit.lstm.inputProduct, sizeof (inputProduct));
        std::memcpy (inputBatch, unit.inputBatch, sizeof (inputBatch));
        std::memcpy (outputBatch, unit.outputBatch, sizeof (outputBatch));
        std::memcpy (linearOutputBatch, unit.linear.outputBatch, sizeof (linearOutputBatch));
    }

    void restore (Unit& unit) const noexcept
    {
        std::memcpy (unit.lstm.hidden, hidden, sizeof (hidden));
        std::memcpy (unit.lstm.cell, cell, sizeof (cell));
        std::memcpy (unit.lstm.gateValues, gateValues, sizeof (gateValues));
        std::memcpy (unit.lstm.inputProduct, inputProduct, sizeof (inputProduct));
        std::memcpy (unit.inputBatch, inputBatch, sizeof (inputBatch));
        std::memcpy (unit.outputBatch, outputBatch, sizeof (outputBatch));
        std::memcpy (unit.linear.outputBatch, linearOutputBatch, sizeof (linearOutputBatch));
    }
};
