#pragma once

#include <vector>

// Weights of one LSTM network as its document holds them, already transposed into the order the
// recurrent step reads them (one row per input or hidden value, 4H gate values per row, the gate
// blocks in the document's order: input, forget, candidate, output). An empty member means that
// its tensor was not read.
struct LstmWeights
{
    std::vector<std::vector<float>> inputWeights;     // 2 rows of 4H
    std::vector<std::vector<float>> recurrentWeights; // H rows of 4H
    std::vector<float> bias;                          // 4H, input-side and recurrent-side summed
};

// The linear output stage that turns the hidden state into one sample, as stored in the document.
struct LinearWeights
{
    std::vector<std::vector<float>> weights; // 1 row of H
    std::vector<float> bias;                 // 1 value
};
