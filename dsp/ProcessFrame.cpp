#include "plugin/MeridaneProcessor.h"

#include <cmath>

// The signal chain is not built yet: the frame passes the input through, with its channel
// handling and non-finite samples silenced.

void MeridaneProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    processBlockInChunks (buffer, midi);
}

void MeridaneProcessor::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi)
{
    processBlockInChunks (buffer, midi);
}

template <typename SampleType>
void MeridaneProcessor::processBlockInChunks (juce::AudioBuffer<SampleType>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto numSamples = buffer.getNumSamples();
    const auto numInputs = getTotalNumInputChannels();
    const auto numOutputs = getTotalNumOutputChannels();

    if (numSamples <= 0)
        return;

    if (getSampleRate() <= 0.0)
    {
        buffer.clear();
        return;
    }

    // A mono input feeding a stereo output is heard on both sides.
    if (numInputs == 1 && numOutputs > 1 && buffer.getNumChannels() > 1)
        buffer.copyFrom (1, 0, buffer, 0, 0, numSamples);

    for (int ch = juce::jmax (numInputs, numOutputs == 2 && numInputs == 1 ? 2 : 0); ch < buffer.getNumChannels(); ++ch)
        buffer.clear (ch, 0, numSamples);

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        auto* samples = buffer.getWritePointer (ch);
        for (int i = 0; i < numSamples; ++i)
            if (! std::isfinite (samples[i]))
                samples[i] = SampleType (0);
    }
}

template void MeridaneProcessor::processBlockInChunks (juce::AudioBuffer<float>&, juce::MidiBuffer&);
template void MeridaneProcessor::processBlockInChunks (juce::AudioBuffer<double>&, juce::MidiBuffer&);
