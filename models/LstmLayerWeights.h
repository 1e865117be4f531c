#pragma once

#include <cstddef>

// The recurrent layer's weights of one LSTM network of hidden size H, in the order every LSTM unit
// steps them (per gate f, i, o, g; recurrent row j holds the weights from h[j]). They never change
// once loaded: every unit that runs the network reads one copy, whatever the width of its batches
// (the 8-float units and the model bank's 16-float units alike), in this plug-in instance or in
// another one. The linear output stage is small and stays in each unit.
//
// Plain data: this header is shared with the AVX-512 translation unit.
template <int H>
struct alignas (64) LstmLayerWeights
{
    alignas (64) float inputWeights[4][2][size_t (H)];          // per gate: row 0 weighs the sample, row 1 the conditioning
    alignas (64) float recurrentWeights[4][size_t (H)][size_t (H)]; // per gate: row j holds the weights from h[j]
    alignas (64) float gateBiases[4][size_t (H)];               // input-side plus recurrent-side bias
};

// The weights of a network that was never loaded: all zero, one copy for the process.
template <int H>
inline constexpr LstmLayerWeights<H> unloadedLstmLayerWeights {};
