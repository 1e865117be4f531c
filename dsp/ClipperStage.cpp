#include "dsp/ClipperStage.h"

#include "dsp/ChainPrimitives.h"

#include <algorithm>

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
    lastPlace = Place::unknown;
}

ClipperStage::Place ClipperStage::placeFor (const ChainSettings& settings) noexcept
{
    if (settings.clipBypass)
        return Place::bypassed;
    return settings.clipPostOutput ? Place::afterOutputTrim : Place::beforeOutputTrim;
}

void ClipperStage::clearMemoryOf (Place place) noexcept
{
    for (int ch = 0; ch < 2; ++ch)
    {
        switch (place)
        {
            case Place::bypassed:
                std::fill (std::begin (clipBypassDelay[ch]), std::end (clipBypassDelay[ch]), 0.0);
                break;
            case Place::beforeOutputTrim:
                clipMemory[ch].clear();
                std::fill (std::begin (clipFirHistory[ch]), std::end (clipFirHistory[ch]), 0.0);
                break;
            case Place::afterOutputTrim:
                clipPostOutputMemory[ch].clear();
                std::fill (std::begin (clipPostOutputFirHistory[ch]), std::end (clipPostOutputFirHistory[ch]), 0.0);
                break;
            case Place::unknown:
                break;
        }
    }
}

void ClipperStage::clearSwitchedMemory() noexcept
{
    for (int ch = 0; ch < 2; ++ch)
    {
        clipMemory[ch].clear();
        clipPostOutputMemory[ch].clear();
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

    // A switch usually arrives with a span of silence that flushes the place it moves to; one that
    // arrives while that span or its fade is still running would otherwise bring back old audio.
    const auto place = placeFor (settings);
    if (place != lastPlace)
    {
        clearMemoryOf (place);
        lastPlace = place;
    }

    const bool hpfOn = ! settings.hpfBypass;
    const bool clipAfterOutput = settings.clipPostOutput;
    const bool clipAfterHpf = settings.clipperPos;
    const bool clipOff = settings.clipBypass;
    const bool oversampled = compensation.oversampled;
    const int taps = compensation.tapCount;
    const double* coefficients = compensation.coefficients;

    Reduction reduction;

    for (int start = 0; start < n; start += chain::runLength)
    {
        const int count = std::min (chain::runLength, n - start);

        float g[chain::runLength];
        ClipperValues clip[chain::runLength];
        for (int i = 0; i < count; ++i)
        {
            g[i] = chainOutputGainSmoother.getNextValue();
            clip[i].preGain = clipPreGainSmoother.getNextValue();
            clip[i].positiveGain = clipPositiveGainSmoother.getNextValue();
            clip[i].negativeGain = clipNegativeGainSmoother.getNextValue();
            clip[i].negativeCeiling = clipNegativeCeilingSmoother.getNextValue();
            clip[i].positiveKnee = clipPositiveKneeSmoother.getNextValue();
            clip[i].negativeKnee = clipNegativeKneeSmoother.getNextValue();
        }

        for (int c = 0; c < C; ++c)
        {
            double* const v = work[c] + start;
            auto highPass = [&]
            {
                if (hpfOn)
                    filters.highPassOversampledRun (c, v, count);
            };
            auto outputTrim = [&]
            {
                for (int i = 0; i < count; ++i)
                    v[i] *= (double) g[i];
            };

            if (clipOff)
            {
                if (compensation.delaysOtherPaths())
                    chain::delayRun (clipBypassDelay[c], compensation.delay, v, v, count);
                highPass();
                outputTrim();
            }
            else if (clipAfterOutput)
            {
                highPass();
                outputTrim();
                clipRun (v, count, clip, clipPostOutputMemory[c], clipPostOutputFirHistory[c], taps, coefficients,
                         oversampled, reduction.peak[c]);
            }
            else if (clipAfterHpf)
            {
                highPass();
                clipRun (v, count, clip, clipMemory[c], clipFirHistory[c], taps, coefficients, oversampled,
                         reduction.peak[c]);
                outputTrim();
            }
            else
            {
                clipRun (v, count, clip, clipMemory[c], clipFirHistory[c], taps, coefficients, oversampled,
                         reduction.peak[c]);
                highPass();
                outputTrim();
            }
        }
    }
    return reduction;
}
