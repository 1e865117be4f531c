/*
 * Drives the hysteresis unit from the settings through two smoothers at the oversampled rate: one
 * ramps the amount over 5 ms, the other ramps the share through the bloom's all-pass over
 * bloomFadeSeconds. process() feeds both to the unit, sample by sample and channel by channel.
 * prepare() settles both at the settings' values and clears the unit. setRate() only re-times them
 * and redesigns the unit, and settle() drops both to 0 at once.
 */
#include "dsp/HysteresisStage.h"

void HysteresisStage::prepare (double oversampledRate, int numChannels, const ChainSettings& settings) noexcept
{
    hysteresisSmoother.reset (oversampledRate, 0.005);
    hysteresisSmoother.setCurrentAndTargetValue (amountFor (settings));
    // prepare() has no block to ask, so the transformer stage being switched on stands in for it
    // having run.
    const bool heard = bloomHeard (bloomFor (settings), amountFor (settings), ! settings.hysteresisBypass && settings.transformerStageOn);
    bloomPathSmoother.reset (oversampledRate, bloomFadeSeconds);
    bloomPathSmoother.setCurrentAndTargetValue (heard ? 1.0f : 0.0f);
    hysteresisBloomUnit.prepare (oversampledRate, numChannels);
    hysteresisBloomUnit.reset();
}

void HysteresisStage::setRate (double oversampledRate) noexcept
{
    hysteresisSmoother.reset (oversampledRate, 0.005);
    bloomPathSmoother.reset (oversampledRate, bloomFadeSeconds);
    hysteresisBloomUnit.prepare (oversampledRate, hysteresisBloomUnit.numChannels);
}

void HysteresisStage::reset() noexcept
{
    hysteresisBloomUnit.reset();
}

void HysteresisStage::settle() noexcept
{
    hysteresisSmoother.setCurrentAndTargetValue (0.0f);
    bloomPathSmoother.setCurrentAndTargetValue (0.0f);
    hysteresisBloomUnit.resetBloomAllPass();
}

template <typename S>
void HysteresisStage::process (S* const* ch, int n, int C, const ChainSettings& settings, bool transformerActive) noexcept
{
    const float bloom = bloomFor (settings);
    const float target = amountFor (settings);
    const bool active = ! settings.hysteresisBypass && transformerActive;
    hysteresisSmoother.setTargetValue (target);
    bloomPathSmoother.setTargetValue (bloomHeard (bloom, target, active) ? 1.0f : 0.0f);

    // Out of the path altogether: the all-pass starts from rest when it is next faded in.
    if (! bloomPathSmoother.isSmoothing() && bloomPathSmoother.getCurrentValue() <= 0.0f)
        hysteresisBloomUnit.resetBloomAllPass();

    // The corner follows the target, not the smoothed amount: a target of 0.5 gives 1.5 × 63.2 =
    // 94.8 Hz, and 0 gives 63.2 Hz.
    if (active)
        hysteresisBloomUnit.setLowPassCutoff ((target + 1.0f) * 63.2f);

    for (int i = 0; i < n; ++i)
    {
        const float amount = hysteresisSmoother.getNextValue();
        const float bloomPath = bloomPathSmoother.getNextValue();
        // Both smoothers advance on every sample, even when the unit is skipped, so their ramps
        // keep time. Channels run 0 then 1, the order the unit needs for its shared polarity.
        if (active && (amount > 0.0f || bloomPath > 0.0f))
            for (int c = 0; c < C; ++c)
                ch[c][i] = (S) hysteresisBloomUnit.processSample (c, (float) ch[c][i], amount, bloom, settings.hystSubLPF, C,
                                                                  bloomPath);
    }
}

template void HysteresisStage::process (float* const*, int, int, const ChainSettings&, bool) noexcept;
template void HysteresisStage::process (double* const*, int, int, const ChainSettings&, bool) noexcept;
