#include "plugin/MeridaneProcessor.h"

#include "models/FiLMEngine.h"

// The processor's own FiLMHybrid sets run on the shared engine (models/FiLMEngine.h).

template <int C, int L>
void MeridaneProcessor::loadTubeFiLM (FiLMVariantSet<C, L>& set, const nlohmann::json& document)
{
    loadTubeFiLMDocument (set, document);
}

template <int C, int L>
void MeridaneProcessor::loadTransformerFiLM (FiLMVariantSet<C, L>& set, const nlohmann::json& documentA,
                                             const nlohmann::json& documentB)
{
    loadTransformerFiLMDocuments (set, documentA, documentB);
}

template <int C, int L>
void MeridaneProcessor::prepareFiLMBuffers (FiLMVariantSet<C, L>& set, int n)
{
    prepareFiLMVariantSet (set, n);
    restFiLMVariantSet (set);
}

template <int C, int L>
void MeridaneProcessor::resetFiLMBuffers (FiLMVariantSet<C, L>& set)
{
    restFiLMVariantSet (set);
}

template <int C, int L, typename Sample>
void MeridaneProcessor::processTubeFiLM (FiLMVariantSet<C, L>& set, const Sample* const* input, int numSamples,
                                         int numChannels, float stageGain, float conditioning)
{
    runTubeFiLM (set, input, numSamples, numChannels, stageGain, conditioning);
}

template <int C, int L, typename Sample>
void MeridaneProcessor::processTransformerFiLM (FiLMVariantSet<C, L>& set, const Sample* const* input,
                                                int numSamples, int numChannels, float stageGain,
                                                float conditioning, bool modelB)
{
    runTransformerFiLM (set, input, numSamples, numChannels, stageGain, conditioning, modelB);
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
