#include "plugin/MeridaneProcessor.h"

double MeridaneProcessor::getLpfCutoffHz (double sampleRate) const
{
    const float raw = lpfScaleParam != nullptr ? lpfScaleParam->load (std::memory_order_relaxed) : 0.0f;
    return lowPassCornerHz (raw, maxLpfScaleIndex.load (std::memory_order_relaxed), sampleRate);
}

//==================================================================================================
void MeridaneProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    const int preparedBlockSize = juce::jmax (1, maximumExpectedSamplesPerBlock);
    const int outputChannels = juce::jmax (1, getTotalNumOutputChannels());
    const auto settings = readChainSettings();

    maxChunkSize = preparedBlockSize;
    maxOversamplingIndex = 2;
    maxLpfScaleIndex = sampleRate >= 176400.0 ? 2 : (sampleRate >= 88200.0 ? 1 : 0);

    // The factor of the parameter, or the largest when bounces may take it.
    const int factor = settings.bounceAutoOS ? 2 : juce::jlimit (0, 2, juce::roundToInt (settings.oversample));
    oversampling.prepare (sampleRate, preparedBlockSize, outputChannels, factor);
    const double osRate = oversampling.oversampledRate();
    oversampledRate = osRate;

    const int latency = oversampling.reportedLatency();
    requestedLatencySamples = latency;
    pendingLatencySamples = -1;
    setLatencySamples (latency);
    tailLatencySamples.store (oversampling.oversamplerLatency(), std::memory_order_relaxed);

    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) preparedBlockSize, (juce::uint32) outputChannels };
    bypassDelay.prepare (spec, latency);
    outputSection.prepare (spec, latency);
    chainWork.setSize (2, 4 * preparedBlockSize);

    transition.prepare();

    inputSection.prepare (sampleRate);
    tubeStage.prepare (osRate);
    shelves.prepare (osRate);
    transformerStage.prepare (osRate);
    hysteresisStage.prepare (osRate, getTotalNumInputChannels());
    filters.prepare (sampleRate, osRate, maxLpfScaleIndex.load(), settings);
    clipper.prepare (osRate);
    drift.prepare (sampleRate);
    levelTools.prepare (sampleRate);
    loudnessMatchState = 0;
    loudnessMatchResultDb = 0.0f;

    models.prepare (preparedBlockSize, settings.useBank);

    chainWasActive = false;
    needsStateRecovery = false;
    isPreparedToPlay = true;
}

void MeridaneProcessor::releaseResources()
{
    oversampling.release();
    tailLatencySamples.store (0.0, std::memory_order_relaxed);

    bypassDelay.reset();
    outputSection.idleChainDelay.reset();
}

void MeridaneProcessor::pollHandOffs()
{
    const int latency = pendingLatencySamples.exchange (-1);
    if (latency >= 0 && latency != getLatencySamples())
        setLatencySamples (latency);
}
