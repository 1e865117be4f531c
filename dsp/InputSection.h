#pragma once

#include "dsp/ChainSettings.h"
#include "dsp/LevelMeter.h"

#include <juce_audio_basics/juce_audio_basics.h>

// The input section, at the host rate: the input trim (ramped over 5 ms) and the polarity switch,
// one gain sequence for every channel, and the input meters of the trimmed signal.
class InputSection
{
public:
    // The trim settles at the settings' value; the meters at rest.
    void prepare (double hostRate, const ChainSettings& settings) noexcept;

    template <typename S>
    void process (S* const* channels, int numChannels, int numSamples, const ChainSettings& settings) noexcept;

    template <typename S>
    MeterReading meter (const S* const* channels, int numChannels, int numSamples) noexcept
    {
        return inputMeter.measure (channels, numChannels, numSamples);
    }

    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Multiplicative> inputGainSmoother { 1.0 };
    LevelMeter inputMeter;
};
