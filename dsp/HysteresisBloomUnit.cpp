#include "dsp/HysteresisBloomUnit.h"

namespace
{
    using CoefficientsF = juce::dsp::IIR::Coefficients<float>;
    using DesignF = juce::dsp::IIR::ArrayCoefficients<float>;

    // A second-order filter that passes its input unchanged, until prepare() designs the bands:
    // the storage every later design is written into.
    constexpr std::array<float, 6> secondOrderPassThrough { 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f };
}

HysteresisBloomUnit::HysteresisBloomUnit()
    : highPassCoefficients (new CoefficientsF()),
      lowPassCoefficients (new CoefficientsF())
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
    attackCoefficient = 1.0f - std::exp (-1.0f / (r * 0.0002f));
    releaseCoefficient = 1.0f - std::exp (-1.0f / (r * 0.002f));
    signPole = std::exp (-1.0f / (r * 0.0005f));

    *highPassCoefficients = DesignF::makeHighPass (newSampleRate, 31.5f);
    *lowPassCoefficients = DesignF::makeLowPass (newSampleRate, 63.2f);
    lastLowPassCutoff = -1.0f;

    for (auto& corner : bloomCornerSmoothers)
    {
        corner.reset (newSampleRate, 0.02);
        corner.setCurrentAndTargetValue (5.0);
    }
    lastBloomCorner[0] = lastBloomCorner[1] = -1.0;

    reset();
}

void HysteresisBloomUnit::reset() noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        smoothedSign[c] = 1.0f;
        sign[c] = 1.0f;
        previousBand[c] = 0.0f;
        envelope[c] = 0.0f;
        gateOpen[c] = false;
        polarityArmed[c] = false;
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
    if (std::abs (hz - lastLowPassCutoff) < 0.1f)
        return;

    lastLowPassCutoff = hz;
    *lowPassCoefficients = DesignF::makeLowPass (sampleRate, hz);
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
