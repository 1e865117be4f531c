#pragma once

// The first layer of a FiLMHybrid network over a run of rows, as an exchangeable kernel like
// FiLMHiddenLayerKernel: the model's own code computes it unless another implementation of the
// same arithmetic is set (FiLMHybridModel::setInputLayerKernel). Its two inputs per row are the
// sample and the conditioning value. With the taps
//     t = (input[r][0], input[r][1], input[r - d][0], input[r - d][1], input[r - 2d][0], input[r - 2d][1]),
// every implementation computes, per row r and channel o,
//     conv = t0 x weights[0][o], then fused multiply-adds of t1 .. t5 with weights[1 .. 5][o] in order;
//     a = tanh ((conv + bias[o]) x gamma[o] + beta[o])    (Eigen's fast single-precision tanh);
//     skip[r][o] += a;
//     next[r][o] = a + ((t0 x projection[0][o] + t1 x projection[1][o]) + projectionBias[o])
//                                                          (when next is not null),
// so every implementation gives the same results bit for bit. Plain data only: this header is
// shared with the AVX-512 translation units.
struct FiLMInputLayerArgs
{
    const float* weights;        // 6 rows of C: row 2k + i holds the weights from input i, k dilations back
    const float* bias;           // C values each
    const float* gamma;
    const float* beta;
    const float* projection;     // 2 rows of C: the residual path from each input
    const float* projectionBias; // C values
    const float* input;          // rows x 2, preceded by at least 2 x dilation rows of history
    float* next;                 // rows x C, or null for a network of one layer
    float* skip;                 // rows x C, added to
    int rows;
    int dilation;
};

using FiLMInputLayerKernel = void (*) (const FiLMInputLayerArgs&) noexcept;
