#pragma once

#include <array>

// One single-layer LSTM unit of hidden size H with its linear output, held inline (no heap), its
// state in 8-float batches on 32-byte boundaries.
template <int H>
class alignas (32) LstmModel
{
public:
    static_assert (H % 8 == 0, "hidden sizes are whole 8-float batches");

    void reset() noexcept
    {
        hidden.fill (0.0f);
        cell.fill (0.0f);
    }

private:
    alignas (32) std::array<float, H> hidden {};
    alignas (32) std::array<float, H> cell {};
};
