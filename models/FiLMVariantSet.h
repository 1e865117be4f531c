#pragma once

#include <vector>

// The FiLMHybrid models of one size (channels x layers) with their output stages, norm factors,
// loaded flags and block buffers. Results of a block run stay here, per channel, in normalised
// units.
//
// The models themselves are not implemented yet.
template <int Channels, int Layers>
struct FiLMVariantSet
{
    static constexpr int channels = Channels;
    static constexpr int layers = Layers;

    std::vector<float> tubeOutput[2];
    std::vector<float> transformerOutput[2];

    bool tubeLoaded = false;
    bool transformerLoaded = false;
    float tubeNormFactor = 1.0f;
    float transformerANormFactor = 1.0f;
    float transformerBNormFactor = 1.0f;
};
