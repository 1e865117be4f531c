/*
 * Multiplies every channel by one trim gain per sample, with the polarity sign, and records the
 * trim alone, for appliedGains().
 */
#include "dsp/InputSection.h"

void InputSection::prepare (double hostRate, int maxBlockSize, const ChainSettings& settings)
{
    inputGainSmoother.reset (hostRate, 0.005);
    inputGainSmoother.setCurrentAndTargetValue (trimGain (settings));
    inputMeter.prepare (hostRate);
    gains.assign ((size_t) juce::jmax (1, maxBlockSize), inputGainSmoother.getCurrentValue());
}

template <typename S>
void InputSection::process (S* const* x, int numChannels, int n, const ChainSettings& settings) noexcept
{
    inputGainSmoother.setTargetValue (trimGain (settings));
    const double polarity = settings.invertPolarity ? -1.0 : 1.0;
    // A block longer than the prepared size records only its first gains.size() trims. The rest
    // are applied but not kept.
    const int kept = juce::jmin (n, (int) gains.size());

    for (int i = 0; i < n; ++i)
    {
        const double trim = inputGainSmoother.getNextValue();
        if (i < kept)
            gains[(size_t) i] = trim;
        // The gain is computed in double and cast to S only once, so float and double channels get
        // the same rounded gain.
        const auto gain = (S) (trim * polarity);
        for (int c = 0; c < numChannels; ++c)
            x[c][i] *= gain;
    }
}

template void InputSection::process (float* const*, int, int, const ChainSettings&) noexcept;
template void InputSection::process (double* const*, int, int, const ChainSettings&) noexcept;
