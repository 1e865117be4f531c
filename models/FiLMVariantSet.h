#pragma once

#include "models/AlignedAllocator.h"
#include "models/FiLMHybridModel.h"

#include <Eigen/Core>

#include <cstddef>
#include <vector>

// The FiLMHybrid models of one size (channels x layers) for the tube stage and for transformer
// models A and B, one model per audio channel, with their linear output stages, norm factors,
// loaded flags and block buffers. The results of a block run stay here, per channel, in
// normalised units, until the next run of the same stage.
//
// The processor holds one set per size, and so does the model bank; both run them through the
// same engine (models/FiLMEngine.h).
//
// The work buffers (activations, input pairs) hold one sub-block of at most
// FiLMHybridModel::maxSubBlock samples, whatever the block size: the runners walk longer blocks
// in sub-blocks. Only the outputs are as long as the prepared block.
template <int Channels, int Layers>
struct FiLMVariantSet
{
    static constexpr int channels = Channels;
    static constexpr int layers = Layers;
    using Model = FiLMHybridModel<Channels, Layers>;

    Model tubeModels[2];
    Model transformerAModels[2];
    Model transformerBModels[2];

    Eigen::VectorXf tubeLinearWeights;
    float tubeLinearBias = 0.0f;
    Eigen::VectorXf transformerALinearWeights;
    Eigen::VectorXf transformerBLinearWeights;
    float transformerALinearBias = 0.0f;
    float transformerBLinearBias = 0.0f;

    // The models' skip sums, written and added to row by row: on cache lines, like the models' own
    // rows.
    AlignedFloats tubeActivations[2];
    AlignedFloats transformerActivations[2]; // shared by models A and B
    std::vector<float> tubeInputPairs[2];
    std::vector<float> transformerInputPairs[2];  // shared by models A and B

    std::vector<float> tubeOutput[2];
    std::vector<float> transformerOutput[2];      // shared by models A and B

    bool tubeLoaded = false;
    bool transformerLoaded = false;
    float tubeNormFactor = 1.0f;
    float transformerANormFactor = 1.0f;
    float transformerBNormFactor = 1.0f;

    // Bytes the set holds, inline and on the heap (buffer capacities included).
    size_t memoryBytes() const noexcept
    {
        size_t bytes = sizeof (*this);

        for (int ch = 0; ch < 2; ++ch)
        {
            bytes += tubeModels[ch].heapBytes() + transformerAModels[ch].heapBytes()
                     + transformerBModels[ch].heapBytes();

            for (const auto* buffer : { &tubeActivations[ch], &transformerActivations[ch] })
                bytes += buffer->capacity() * sizeof (float);

            for (const auto* buffer : { &tubeInputPairs[ch], &transformerInputPairs[ch], &tubeOutput[ch], &transformerOutput[ch] })
                bytes += buffer->capacity() * sizeof (float);
        }

        bytes += (size_t) (tubeLinearWeights.size() + transformerALinearWeights.size()
                           + transformerBLinearWeights.size()) * sizeof (float);
        return bytes;
    }
};
