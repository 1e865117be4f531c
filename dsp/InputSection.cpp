#include "dsp/InputSection.h"

void InputSection::prepare (double hostRate, const ChainSettings& settings) noexcept
{
    inputGainSmoother.reset (hostRate, 0.005);
    inputGainSmoother.setCurrentAndTargetValue (juce::Decibels::decibelsToGain ((double) settings.inputTrim, -100.0));
    inputMeter.prepare (hostRate);
}

template <typename S>
void InputSection::process (S* const* x, int numChannels, int n, const ChainSettings& settings) noexcept
{
    inputGainSmoother.setTargetValue (juce::Decibels::decibelsToGain ((double) settings.inputTrim, -100.0));
    const double polarity = settings.invertPolarity ? -1.0 : 1.0;

    for (int i = 0; i < n; ++i)
    {
        const auto gain = (S) (inputGainSmoother.getNextValue() * polarity);
        for (int c = 0; c < numChannels; ++c)
            x[c][i] *= gain;
    }
}

template void InputSection::process (float* const*, int, int, const ChainSettings&) noexcept;
template void InputSection::process (double* const*, int, int, const ChainSettings&) noexcept;
