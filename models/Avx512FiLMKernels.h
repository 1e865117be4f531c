#pragma once

#include "models/FiLMHiddenLayerKernel.h"

// The AVX-512 implementation of a FiLMHybrid network's hidden layers (FiLMHiddenLayerKernel: the
// same results as the model's own code, bit for bit), for 8, 16 and 24 channels. Compiled for
// AVX-512 in its own translation unit; only for processors that support AVX-512F and AVX-512BW.
namespace avx512
{
    // The kernel for networks of this many channels, or null for a count it does not serve.
    FiLMHiddenLayerKernel filmHiddenLayerKernel (int channels) noexcept;

    // The 8-channel kernel, which lives in its own translation unit; take it through
    // filmHiddenLayerKernel (8).
    void filmHiddenLayer8 (const FiLMHiddenLayerArgs& args) noexcept;
}
