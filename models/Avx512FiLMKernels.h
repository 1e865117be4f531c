#pragma once

#include "models/FiLMHiddenLayerKernel.h"
#include "models/FiLMInputLayerKernel.h"

// The AVX-512 implementation of a FiLMHybrid network's layers (FiLMInputLayerKernel and
// FiLMHiddenLayerKernel: the same results as the model's own code, bit for bit), for 8, 16 and 24
// channels. Compiled for
// AVX-512 in its own translation unit; only for processors that support AVX-512F and AVX-512BW.
namespace avx512
{
    // The kernel for networks of this many channels, or null for a count it does not serve.
    FiLMHiddenLayerKernel filmHiddenLayerKernel (int channels) noexcept;

    // The first layer's kernel (FiLMInputLayerKernel) for networks of this many channels, or null
    // for a count it does not serve.
    FiLMInputLayerKernel filmInputLayerKernel (int channels) noexcept;

    // The 8-channel kernels, which live in their own translation unit; take them through
    // filmHiddenLayerKernel (8) and filmInputLayerKernel (8).
    void filmHiddenLayer8 (const FiLMHiddenLayerArgs& args) noexcept;
    void filmInputLayer8 (const FiLMInputLayerArgs& args) noexcept;

    // The 16- and 24-channel first layers, in their own translation unit; take them through
    // filmInputLayerKernel.
    void filmInputLayer16 (const FiLMInputLayerArgs& args) noexcept;
    void filmInputLayer24 (const FiLMInputLayerArgs& args) noexcept;
}
