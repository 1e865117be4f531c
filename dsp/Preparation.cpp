#include "plugin/MeridaneProcessor.h"

// Preparation is not built yet: the processor reports no latency and prepares nothing.

void MeridaneProcessor::prepareToPlay (double, int maximumExpectedSamplesPerBlock)
{
    maxChunkSize = juce::jmax (1, maximumExpectedSamplesPerBlock);
    tailLatencySamples.store (0.0, std::memory_order_relaxed);
    setLatencySamples (0);
}

void MeridaneProcessor::releaseResources()
{
    tailLatencySamples.store (0.0, std::memory_order_relaxed);
}
