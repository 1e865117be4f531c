#pragma once

// The processor's FiLMHybrid models of one size (channels x layers) with their output stages,
// norm factors, loaded flags and block buffers.
template <int Channels, int Layers>
struct FiLMVariantSet
{
    static constexpr int channels = Channels;
    static constexpr int layers = Layers;

    bool tubeLoaded = false;
    bool transformerLoaded = false;
    float tubeNormFactor = 1.0f;
    float transformerANormFactor = 1.0f;
    float transformerBNormFactor = 1.0f;
};
