#include "plugin/MeridaneProcessor.h"

// The FiLMHybrid networks are not implemented yet: loading leaves the sets unloaded and the
// runners produce silence (the chain only calls them for loaded sets).

template <int C, int L>
void MeridaneProcessor::loadTubeFiLM (FiLMVariantSet<C, L>&, const nlohmann::json&)
{
}

template <int C, int L>
void MeridaneProcessor::loadTransformerFiLM (FiLMVariantSet<C, L>&, const nlohmann::json&, const nlohmann::json&)
{
}

template <int C, int L>
void MeridaneProcessor::prepareFiLMBuffers (FiLMVariantSet<C, L>& set, int n)
{
    for (int ch = 0; ch < 2; ++ch)
    {
        set.tubeOutput[ch].assign ((size_t) n, 0.0f);
        set.transformerOutput[ch].assign ((size_t) n, 0.0f);
    }
}

template <int C, int L>
void MeridaneProcessor::resetFiLMBuffers (FiLMVariantSet<C, L>&)
{
}

template <int C, int L, typename Sample>
void MeridaneProcessor::processTubeFiLM (FiLMVariantSet<C, L>& set, const Sample* const*, int numSamples,
                                         int numChannels, float, float)
{
    for (int ch = 0; ch < juce::jmin (numChannels, 2); ++ch)
        std::fill_n (set.tubeOutput[ch].begin(), juce::jmin ((size_t) numSamples, set.tubeOutput[ch].size()), 0.0f);
}

template <int C, int L, typename Sample>
void MeridaneProcessor::processTransformerFiLM (FiLMVariantSet<C, L>& set, const Sample* const*, int numSamples,
                                                int numChannels, float, float, bool)
{
    for (int ch = 0; ch < juce::jmin (numChannels, 2); ++ch)
        std::fill_n (set.transformerOutput[ch].begin(), juce::jmin ((size_t) numSamples, set.transformerOutput[ch].size()), 0.0f);
}

#define MERIDANE_INSTANTIATE_FILM(C, L)                                                                       \
    template void MeridaneProcessor::loadTubeFiLM (FiLMVariantSet<C, L>&, const nlohmann::json&);            \
    template void MeridaneProcessor::loadTransformerFiLM (FiLMVariantSet<C, L>&, const nlohmann::json&,      \
                                                          const nlohmann::json&);                             \
    template void MeridaneProcessor::prepareFiLMBuffers (FiLMVariantSet<C, L>&, int);                         \
    template void MeridaneProcessor::resetFiLMBuffers (FiLMVariantSet<C, L>&);                                \
    template void MeridaneProcessor::processTubeFiLM (FiLMVariantSet<C, L>&, const float* const*, int, int,  \
                                                      float, float);                                          \
    template void MeridaneProcessor::processTubeFiLM (FiLMVariantSet<C, L>&, const double* const*, int, int, \
                                                      float, float);                                          \
    template void MeridaneProcessor::processTransformerFiLM (FiLMVariantSet<C, L>&, const float* const*, int, \
                                                             int, float, float, bool);                        \
    template void MeridaneProcessor::processTransformerFiLM (FiLMVariantSet<C, L>&, const double* const*,    \
                                                             int, int, float, float, bool);

MERIDANE_INSTANTIATE_FILM (16, 10)
MERIDANE_INSTANTIATE_FILM (24, 20)
MERIDANE_INSTANTIATE_FILM (8, 10)
