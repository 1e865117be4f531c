/*
 * Prepares and clears a two-channel unit. prepare turns the sample rate into one-pole smoothing
 * coefficients, writes a 31.5 Hz high-pass and a 63.2 Hz low-pass into the coefficient objects the
 * constructor created, and ends with reset, which returns every channel's state to rest.
 * setLowPassCutoff rewrites the low-pass in place, and resetBloomAllPass clears only the bloom
 * state. setLowPassCutoff reads sampleRate, so prepare must run first.
 */
#include "dsp/HysteresisBloomUnit.h"

namespace
{
    using Coefficients = juce::dsp::IIR::Coefficients<double>;
    using Design = juce::dsp::IIR::ArrayCoefficients<double>;

    // A second-order filter that passes its input unchanged, until prepare() designs the bands:
    // the storage every later design is written into.
    constexpr std::array<double, 6> secondOrderPassThrough { 1.0, 0.0, 0.0, 1.0, 0.0, 0.0 };
}

HysteresisBloomUnit::HysteresisBloomUnit()
    : highPassCoefficients (new Coefficients()),
      lowPassCoefficients (new Coefficients())
{
    *highPassCoefficients = secondOrderPassThrough;
    *lowPassCoefficients = secondOrderPassThrough;
}

void HysteresisBloomUnit::prepare (double newSampleRate, int newNumChannels) noexcept
{
    sampleRate = newSampleRate;
    numChannels = newNumChannels;
    inverseSampleRate = 1.0 / newSampleRate;

    const float r = (float) newSampleRate;
    // A one-pole step for a time constant in samples: at 48000 Hz, 0.2 ms is 9.6 samples, so the
    // coefficient is 1 - exp(-1/9.6), about 0.099.
    attackCoefficient = 1.0f - std::exp (-1.0f / (r * 0.0002f));
    releaseCoefficient = 1.0f - std::exp (-1.0f / (r * 0.002f));
    signPole = std::exp (-1.0f / (r * 0.0005f));
    bandLevelHold = std::exp (-1.0f / (r * levelHoldSeconds));

    *highPassCoefficients = Design::makeHighPass (newSampleRate, 31.5);
    *lowPassCoefficients = Design::makeLowPass (newSampleRate, 63.2);
    // No cutoff of zero or above lies within 0.1 of -1, so the first setLowPassCutoff after
    // prepare always redesigns.
    lastLowPassCutoff = -1.0f;
    restHoldSamples = (int) std::ceil (restHoldSeconds * newSampleRate);

    for (auto& corner : bloomCornerSmoothers)
    {
        corner.reset (newSampleRate, 0.02);
        corner.setCurrentAndTargetValue (5.0);
    }
    lastBloomCorner[0] = lastBloomCorner[1] = -1.0;

    // reset copies restHoldSamples into gateClosedSamples, so it must come after restHoldSamples
    // is computed.
    reset();
}

void HysteresisBloomUnit::reset() noexcept
{
    phraseAtRest = true;
    lead = 0;

    for (int c = 0; c < 2; ++c)
    {
        smoothedSign[c] = 1.0f;
        sign[c] = 1.0f;
        previousBand[c] = 0.0f;
        envelope[c] = 0.0f;
        gateOpen[c] = false;
        gateClosedSamples[c] = restHoldSamples;   // a prepared unit starts at rest
        polarityArmed[c] = true;
        flippedSinceArmed[c] = false;
        bandLevel[c] = 0.0f;
        restInput[c] = 0.0f;
        quietSamples[c] = 0;
        for (auto& stage : subLowPassState)
            stage[c] = 0.0f;

        for (auto* f : { &highPass1[c], &highPass2[c], &lowPass1[c], &lowPass2[c] })
            f->reset();

        bloomPreviousInput[c] = 0.0;
        lastBloomCorner[c] = -1.0;
        bloomPreviousOutput[c] = 0.0;
    }
}

void HysteresisBloomUnit::setLowPassCutoff (float hz) noexcept
{
    // Changes under 0.1 Hz keep the old design; 1000.05 after 1000 redesigns nothing.
    if (std::abs (hz - lastLowPassCutoff) < 0.1f)
        return;

    lastLowPassCutoff = hz;
    *lowPassCoefficients = Design::makeLowPass (sampleRate, (double) hz);
    // At 48000 Hz and 1000 Hz this is 1 - exp(-0.1309), about 0.123.
    onePoleCoefficient = 1.0f - std::exp (hz * -6.2831855f / (float) sampleRate);
}

void HysteresisBloomUnit::resetBloomAllPass() noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        lastBloomCorner[c] = -1.0;
        bloomPreviousInput[c] = 0.0;
        bloomPreviousOutput[c] = 0.0;
    }
}
