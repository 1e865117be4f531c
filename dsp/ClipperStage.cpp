#include "dsp/ClipperStage.h"

#include "dsp/ChainPrimitives.h"

void ClipperStage::prepare (double oversampledRate, const ChainSettings& settings, float outputGain) noexcept
{
    chainOutputGainSmoother.reset (oversampledRate, 0.005);
    forEachClipSmoother ([oversampledRate] (auto& s) { s.reset (oversampledRate, 0.005); });
    settleAt (outputGain, targetsFor (settings));
    reset();
}

ClipperValues ClipperStage::targetsFor (const ChainSettings& settings) noexcept
{
    return mapClipperParameters (settings.analogClipCeil, settings.analogClipChar, settings.clipSymmetry,
                                 settings.analogClipTone, settings.muteClipCh, settings.muteClipSym, settings.clipBiasMode);
}

void ClipperStage::setRate (double oversampledRate) noexcept
{
    chainOutputGainSmoother.reset (oversampledRate, 0.005);
    forEachClipSmoother ([oversampledRate] (auto& s) { s.reset (oversampledRate, 0.005); });
}

void ClipperStage::reset() noexcept
{
    for (int ch = 0; ch < 2; ++ch)
    {
        std::fill (std::begin (clipFirHistory[ch]), std::end (clipFirHistory[ch]), 0.0);
        std::fill (std::begin (clipPostOutputFirHistory[ch]), std::end (clipPostOutputFirHistory[ch]), 0.0);
    }
    clearSwitchedMemory();
}

void ClipperStage::clearSwitchedMemory() noexcept
{
    for (int ch = 0; ch < 2; ++ch)
    {
        clipPreviousInput[ch] = clipPostOutputPreviousInput[ch] = 0.0;
        std::fill (std::begin (clipBypassDelay[ch]), std::end (clipBypassDelay[ch]), 0.0);
    }
}

void ClipperStage::settle (float outputGain) noexcept
{
    // The clipper's values at rest: unity gains, knees at 0.501.
    settleAt (outputGain, ClipperValues {});
}

void ClipperStage::settleAt (float outputGain, const ClipperValues& values) noexcept
{
    chainOutputGainSmoother.setCurrentAndTargetValue (outputGain);
    clipPreGainSmoother.setCurrentAndTargetValue (values.preGain);
    clipPositiveGainSmoother.setCurrentAndTargetValue (values.positiveGain);
    clipNegativeGainSmoother.setCurrentAndTargetValue (values.negativeGain);
    clipNegativeCeilingSmoother.setCurrentAndTargetValue (values.negativeCeiling);
    clipPositiveKneeSmoother.setCurrentAndTargetValue (values.positiveKnee);
    clipNegativeKneeSmoother.setCurrentAndTargetValue (values.negativeKnee);
}

MERIDANE_BLOCK_LOOP ClipperStage::Reduction ClipperStage::process (double* const* work, int n, int C, const ChainSettings& settings,
                                               float outputGain, ResonantFilters& filters,
                                               const ChainCompensation& compensation) noexcept
{
    const auto targets = targetsFor (settings);
    chainOutputGainSmoother.setTargetValue (outputGain);
    clipPreGainSmoother.setTargetValue (targets.preGain);
    clipPositiveGainSmoother.setTargetValue (targets.positiveGain);
    clipNegativeGainSmoother.setTargetValue (targets.negativeGain);
    clipNegativeCeilingSmoother.setTargetValue (targets.negativeCeiling);
    clipPositiveKneeSmoother.setTargetValue (targets.positiveKnee);
    clipNegativeKneeSmoother.setTargetValue (targets.negativeKnee);

    const bool hpfOn = ! settings.hpfBypass;
    const bool clipAfterOutput = settings.clipPostOutput;
    const bool clipAfterHpf = settings.clipperPos;
    const bool clipOff = settings.clipBypass;
    const bool oversampled = compensation.oversampled;
    const int taps = compensation.tapCount;
    const double* coefficients = compensation.coefficients;

    Reduction reduction;

    for (int i = 0; i < n; ++i)
    {
        const float g = chainOutputGainSmoother.getNextValue();

        ClipperValues clip;
        clip.preGain = clipPreGainSmoother.getNextValue();
        clip.positiveGain = clipPositiveGainSmoother.getNextValue();
        clip.negativeGain = clipNegativeGainSmoother.getNextValue();
        clip.negativeCeiling = clipNegativeCeilingSmoother.getNextValue();
        clip.positiveKnee = clipPositiveKneeSmoother.getNextValue();
        clip.negativeKnee = clipNegativeKneeSmoother.getNextValue();

        for (int c = 0; c < C; ++c)
        {
            double v = work[c][i];
            auto highPass = [&] (double value) { return hpfOn ? filters.highPassOversampled (c, value) : value; };

            if (clipOff)
            {
                if (compensation.delaysOtherPaths())
                    v = chain::delayRegister (clipBypassDelay[c], compensation.delay, v);
                v = highPass (v) * (double) g;
            }
            else if (clipAfterOutput)
            {
                v = highPass (v) * (double) g;
                v = clipStep (v, clip, clipPostOutputPreviousInput[c], clipPostOutputFirHistory[c], taps, coefficients,
                              oversampled, reduction.peak[c]);
            }
            else if (clipAfterHpf)
            {
                v = highPass (v);
                v = clipStep (v, clip, clipPreviousInput[c], clipFirHistory[c], taps, coefficients, oversampled,
                              reduction.peak[c]);
                v *= (double) g;
            }
            else
            {
                v = clipStep (v, clip, clipPreviousInput[c], clipFirHistory[c], taps, coefficients, oversampled,
                              reduction.peak[c]);
                v = highPass (v) * (double) g;
            }

            work[c][i] = v;
        }
    }
    return reduction;
}
