#include "dsp/TubeStage.h"

#include "dsp/ChainPrimitives.h"

#include <cmath>

namespace
{
    template <typename T>
    inline T denormalGuard (T y) noexcept
    {
        return std::abs (y) < T (1.0e-15) ? T (0) : y;
    }

    // The analog expansion's even-order term, added on one channel.
    inline float expansionTerm (float v, float amount) noexcept
    {
        return (0.047f * v - 0.014f * v * v) * amount;
    }
}

void TubeStage::prepare (double oversampledRate, const ChainSettings& settings, bool doublePrecision) noexcept
{
    tubeMixSmoother.reset (oversampledRate, 0.005);
    tubeMixSmoother.setCurrentAndTargetValue (doublePrecision ? (float) mixFor<double> (settings) : mixFor<float> (settings));
    expansionSmoother.reset (oversampledRate, 0.005);
    expansionSmoother.setCurrentAndTargetValue (expansionFor (settings));
    reset();
}

void TubeStage::setRate (double oversampledRate) noexcept
{
    tubeMixSmoother.reset (oversampledRate, 0.005);
    expansionSmoother.reset (oversampledRate, 0.005);
}

void TubeStage::reset() noexcept
{
    for (int ch = 0; ch < 2; ++ch)
    {
        tubePreviousInput[ch] = 0.0f;
        std::fill (std::begin (tubeFirHistory[ch]), std::end (tubeFirHistory[ch]), 0.0);
        std::fill (std::begin (tubeDryDelay[ch]), std::end (tubeDryDelay[ch]), 0.0);
    }
    tubeStageInMidSide = false;
}

void TubeStage::settle() noexcept
{
    tubeMixSmoother.setCurrentAndTargetValue (0.0f);
    expansionSmoother.setCurrentAndTargetValue (0.0f);
}

// The stage's linear histories follow the signal into and out of mid/side, so a switch of the
// domain never mixes left and right with mid and side. The networks cannot be converted: they
// start again from rest, so that neither carries the memory of one domain into the other.
void TubeStage::setDomain (bool midSide, int numChannels, ModelEngines& models, const EngineChoice& engines,
                           bool useBank) noexcept
{
    if (numChannels < 2 || midSide == tubeStageInMidSide)
        return;

    models.restartTubeNetworks (engines, useBank);

    if (midSide)
    {
        chain::leftRightToMidSide (tubeDryDelay[0], tubeDryDelay[1], 32);
        chain::leftRightToMidSide (tubeFirHistory[0], tubeFirHistory[1], 63);
        chain::leftRightToMidSide (&tubePreviousInput[0], &tubePreviousInput[1], 1);
    }
    else
    {
        chain::midSideToLeftRight (tubeDryDelay[0], tubeDryDelay[1], 32);
        chain::midSideToLeftRight (tubeFirHistory[0], tubeFirHistory[1], 63);
        chain::midSideToLeftRight (&tubePreviousInput[0], &tubePreviousInput[1], 1);
    }
    tubeStageInMidSide = midSide;
}

template <typename S>
void TubeStage::process (S* const* ch, int n, int C, const ChainSettings& settings, ModelEngines& models,
                         const EngineChoice& engines, const ChainCompensation& compensation) noexcept
{
    const S tubeMix = mixFor<S> (settings);
    const float drive = settings.tubeDrive / 100.0f;
    const float expansionTarget = expansionFor (settings);
    const float stageGain = settings.stageGain;
    const float inverseStageGain = 1.0f / stageGain;
    const bool ms = settings.analogExpansionMS;
    const int expansionChannel = ms ? 1 : 0;

    const bool tubeActive = tubeMix > S (0.001) || tubeMixSmoother.getCurrentValue() > 0.001f;
    tubeMixSmoother.setTargetValue ((float) tubeMix);
    expansionSmoother.setTargetValue (expansionTarget);

    const auto& record = models.tubeRecord (engines.tube);
    const auto network = models.tubeNetwork (engines.tube, settings.useBank);
    const bool oversampled = compensation.oversampled;
    const bool delayOtherPaths = compensation.delaysOtherPaths();

    auto toMidSide = [&] (int i)
    {
        const S l = ch[0][i], r = ch[1][i];
        ch[0][i] = (l + r) * S (0.5);
        ch[1][i] = (l - r) * S (0.5);
    };
    auto toLeftRight = [&] (int i)
    {
        const S m = ch[0][i], s = ch[1][i];
        ch[0][i] = m + s;
        ch[1][i] = m - s;
    };

    // A FiLM network runs on the whole block first; the domain is then decided for the block.
    const bool tubeFiLM = engines.tube == StageEngine::film && tubeActive;
    bool blockMs = false;
    FiLMBlockOutput film;

    if (tubeFiLM)
    {
        blockMs = ms && C == 2 && expansionSmoother.getCurrentValue() > 0.001f;
        setDomain (blockMs, C, models, engines, settings.useBank);
        if (blockMs)
            for (int i = 0; i < n; ++i)
                toMidSide (i);

        const S* const inputs[2] = { ch[0], C > 1 ? ch[1] : ch[0] };
        film = models.runTubeFiLM (engines.filmVariant, inputs, n, C, stageGain, drive);
    }

    // Which channels the recurrent network runs on: all of them in the LSTM modes, and in a FiLM
    // mode a channel left without FiLM output.
    const float networkScale = stageGain * record.normFactor;
    bool networkRuns[2] {};
    for (int c = 0; c < C; ++c)
        networkRuns[c] = tubeActive && engines.tube != StageEngine::curve && ! (tubeFiLM && film.channel[c] != nullptr);

    alignas (32) float batches[2][8] {};
    float networkOutput[2] {};

    for (int i = 0; i < n; ++i)
    {
        const float w = tubeMixSmoother.getNextValue();
        const float e = expansionSmoother.getNextValue();

        bool sampleMs = false;
        if (! tubeFiLM)
        {
            sampleMs = ms && tubeActive && C == 2 && e > 0.001f;
            setDomain (sampleMs, C, models, engines, settings.useBank);
            if (sampleMs)
                toMidSide (i);
        }

        for (int c = 0; c < C; ++c)
        {
            batches[c][0] = (float) ch[c][i] / networkScale;
            batches[c][1] = drive;
        }
        network.stepChannels (C, networkRuns, batches, networkOutput);

        for (int c = 0; c < C; ++c)
        {
            const S x = ch[c][i];
            S out = x;
            bool curveRan = false;

            if (tubeActive)
            {
                const bool expand = c == expansionChannel && e > 0.001f;
                S y = x;

                if (engines.tube == StageEngine::curve)
                {
                    const float u = (float) x * inverseStageGain;
                    float shaped;
                    if (oversampled)
                    {
                        shaped = StaticCurveTable::processAntialiased (models.tubeCurveTable, u, tubePreviousInput[c], drive);
                        tubePreviousInput[c] = u;
                    }
                    else
                    {
                        shaped = StaticCurveTable::evaluate (models.tubeCurveTable, u, drive);
                    }
                    shaped *= stageGain;
                    if (expand)
                        shaped += expansionTerm ((float) x / (stageGain * models.expansionDiffCurve.normFactorR), e);

                    y = (S) (oversampled ? chain::compensationFir (tubeFirHistory[c], compensation.tapCount,
                                                                   compensation.coefficients, (double) shaped)
                                         : (double) shaped);
                    curveRan = true;
                }
                else if (tubeFiLM && film.channel[c] != nullptr)
                {
                    const float s = stageGain * film.normFactor;
                    y = denormalGuard ((S) (s * film.channel[c][i]) + x);
                    if (expand)
                        y += (S) expansionTerm ((float) x / s, e);
                }
                else
                {
                    const float s = networkScale;
                    y = (S) (networkOutput[c] * s);
                    if (record.residual)
                        y += x;
                    y = denormalGuard (y);
                    if (expand)
                        y += (S) expansionTerm ((float) x / s, e);
                }

                const S dry = (curveRan && delayOtherPaths)
                                  ? (S) chain::delayRegister (tubeDryDelay[c], compensation.delay, (double) x)
                                  : x;
                out = (S (1) - (S) w) * dry + (S) w * y;
            }

            if (delayOtherPaths && ! curveRan)
                out = (S) chain::delayRegister (tubeDryDelay[c], compensation.delay, (double) out);

            ch[c][i] = out;
        }

        if (sampleMs)
            toLeftRight (i);
    }

    if (blockMs)
        for (int i = 0; i < n; ++i)
            toLeftRight (i);
}

template void TubeStage::process (float* const*, int, int, const ChainSettings&, ModelEngines&, const EngineChoice&,
                                  const ChainCompensation&) noexcept;
template void TubeStage::process (double* const*, int, int, const ChainSettings&, ModelEngines&, const EngineChoice&,
                                  const ChainCompensation&) noexcept;
