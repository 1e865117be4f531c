#include "plugin/MeridaneProcessor.h"

// The stages that run at the oversampled rate, in their order. Each works on the whole block
// before the next; from the shelves after the transformer on, the block continues in the chain's
// double-precision work buffer, so that the output section sees the shelves' values unrounded.
template <typename SampleType>
void MeridaneProcessor::processOversampledChain (juce::dsp::AudioBlock<SampleType>& block, const ChainSettings& settings,
                                                 float outputGain)
{
    const int n = (int) block.getNumSamples();
    const int C = juce::jmin ((int) block.getNumChannels(), 2);
    if (n <= 0 || C <= 0 || n > chainWork.getNumSamples())
        return;

    SampleType* const signal[2] = { block.getChannelPointer (0), C > 1 ? block.getChannelPointer (1) : nullptr };
    double* const work[2] = { chainWork.getWritePointer (0), chainWork.getWritePointer (1) };

    const int mode = models.engageMode (settings.modelMode, settings.offline, settings.bounceModel, settings.useBank);
    const auto engines = models.chooseEngines (mode);
    const auto compensation = oversampling.compensation();
    shelves.updateDesigns (settings);

    tubeStage.process (signal, n, C, settings, models, engines, compensation);
    shelves.processBeforeTransformer (signal, n, C, settings);
    const bool transformerActive = transformerStage.process (signal, n, C, settings, models, engines, compensation);
    hysteresisStage.process (signal, n, C, settings, transformerActive);
    shelves.processAfterTransformer (signal, work, n, C, settings);
    const double* unityCompensation = trimLink.chainCompensation (n, 1 << oversampling.factorIndex(),
                                                                  oversampling.chainDelayAfter (ClipperStage::delayingStagesBeforeOutputTrim (settings)));
    const auto reduction = clipper.process (work, n, C, settings, outputGain, filters, compensation, unityCompensation);
    oversampling.alignChain (work, n, C);

    for (int c = 0; c < C; ++c)
        for (int i = 0; i < n; ++i)
            signal[c][i] = (SampleType) work[c][i];

    for (int c = 0; c < C; ++c)
        if (reduction.peak[c] > clipGainReduction[c].load (std::memory_order_relaxed))
            clipGainReduction[c].store (reduction.peak[c], std::memory_order_relaxed);
}

template void MeridaneProcessor::processOversampledChain (juce::dsp::AudioBlock<float>&, const ChainSettings&, float);
template void MeridaneProcessor::processOversampledChain (juce::dsp::AudioBlock<double>&, const ChainSettings&, float);
