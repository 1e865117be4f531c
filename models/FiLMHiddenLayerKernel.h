#pragma once

// One hidden layer of a FiLMHybrid network over a run of rows, as an exchangeable kernel: the
// model's own code computes it unless another implementation of the same arithmetic is set
// (FiLMHybridModel::setHiddenLayerKernel), such as the AVX-512 build's. Every implementation
// computes, per row r and channel o,
//     conv = sum over taps k = 0, 1, 2 and inputs i of input[r - k x dilation][i] x weights[k C + i][o],
//            fused multiply-adds from zero in the order k, then i;
//     a = tanh ((conv + bias[o]) x gamma[o] + beta[o])    (Eigen's fast single-precision tanh);
//     skip[r][o] += a;  next[r][o] = a + input[r][o]  (when next is not null),
// so every implementation gives the same results bit for bit. Plain data only: this header is
// shared with the AVX-512 translation unit.
struct FiLMHiddenLayerArgs
{
    const float* weights; // 3C rows of C: row k x C + i holds the weights from input i, k dilations back
    const float* bias;    // C values each
    const float* gamma;
    const float* beta;
    const float* input;   // rows x C, preceded by at least 2 x dilation rows of history
    float* next;          // rows x C, or null for the last layer
    float* skip;          // rows x C, added to
    int rows;
    int dilation;
};

using FiLMHiddenLayerKernel = void (*) (const FiLMHiddenLayerArgs&) noexcept;
