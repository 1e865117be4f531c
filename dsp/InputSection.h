#pragma once

#include "dsp/ChainSettings.h"
#include "dsp/LevelMeter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// The input section, at the host rate: the input trim (ramped over 5 ms in equal steps of dB) and
// the polarity switch, one gain sequence for every channel, and the input meters of the trimmed
// signal. It keeps the gains of its last block, so that what compensates the trim later in the
// path follows the very ramp the signal was trimmed with.
class InputSection
{
public:
    // The trim settles at the settings' value; the meters at rest. Allocates.
    void prepare (double hostRate, int maxBlockSize, const ChainSettings& settings);

    template <typename S>
    void process (S* const* channels, int numChannels, int numSamples, const ChainSettings& settings) noexcept;

    // The input trim's gain at each sample of the last block (without the polarity).
    const double* appliedGains() const noexcept { return gains.data(); }
    // The gain the trim ramps to (or rests at).
    double targetGain() const noexcept { return inputGainSmoother.getTargetValue(); }

    template <typename S>
    MeterReading meter (const S* const* channels, int numChannels, int numSamples) noexcept
    {
        return inputMeter.measure (channels, numChannels, numSamples);
    }

    static double trimGain (const ChainSettings& settings) noexcept
    {
        return juce::Decibels::decibelsToGain ((double) settings.inputTrim, -100.0);
    }

    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Multiplicative> inputGainSmoother { 1.0 };
    LevelMeter inputMeter;

private:
    std::vector<double> gains;
};
