#include "dsp/HysteresisStage.h"

void HysteresisStage::prepare (double oversampledRate, int numChannels, const ChainSettings& settings) noexcept
{
    hysteresisSmoother.reset (oversampledRate, 0.005);
    hysteresisSmoother.setCurrentAndTargetValue (amountFor (settings));
    hysteresisBloomUnit.prepare (oversampledRate, numChannels);
    hysteresisBloomUnit.reset();
}

void HysteresisStage::setRate (double oversampledRate) noexcept
{
    hysteresisSmoother.reset (oversampledRate, 0.005);
    hysteresisBloomUnit.prepare (oversampledRate, hysteresisBloomUnit.numChannels);
}

void HysteresisStage::reset() noexcept
{
    hysteresisBloomUnit.reset();
}

void HysteresisStage::settle() noexcept
{
    hysteresisSmoother.setCurrentAndTargetValue (0.0f);
}

template <typename S>
void HysteresisStage::process (S* const* ch, int n, int C, const ChainSettings& settings, bool transformerActive) noexcept
{
    // The raw dry/wet control counts, even while the editor has switched it off.
    const bool notFullWet = ! fullyWet (settings);

    const float bloom = (notFullWet || settings.transBypass || settings.hysteresisBypass || settings.muteBloom)
                            ? 0.0f
                            : settings.hysteresisBloom / 10.0f;
    if (bloom <= 0.0f)
        hysteresisBloomUnit.resetBloomAllPass();

    const float target = amountFor (settings);
    const bool active = ! settings.hysteresisBypass && transformerActive;
    hysteresisSmoother.setTargetValue (target);

    if (active)
        hysteresisBloomUnit.setLowPassCutoff ((target + 1.0f) * 63.2f);

    for (int i = 0; i < n; ++i)
    {
        const float amount = hysteresisSmoother.getNextValue();
        if (active && amount > 0.0f)
            for (int c = 0; c < C; ++c)
                ch[c][i] = (S) hysteresisBloomUnit.processSample (c, (float) ch[c][i], amount, bloom, settings.hystSubLPF, C);
    }
}

template void HysteresisStage::process (float* const*, int, int, const ChainSettings&, bool) noexcept;
template void HysteresisStage::process (double* const*, int, int, const ChainSettings&, bool) noexcept;
